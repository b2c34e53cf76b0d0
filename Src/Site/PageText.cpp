#include "Src/Site/PageText.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameStart(char c) { return isAsciiLetter(c) || c == '_' || c == ':' || c == '.'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-'; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithFolded(std::string_view text, std::size_t at, std::string_view lowerWord) {
  if (text.size() - at < lowerWord.size()) return false;
  for (std::size_t i = 0; i < lowerWord.size(); ++i) {
    if (lowerAscii(text[at + i]) != lowerWord[i]) return false;
  }
  return true;
}

// The end of what starts at `at` and ends with the first `end` after it (the
// text's end when there is none).
std::size_t skipPast(std::string_view text, std::size_t at, std::string_view end) {
  std::size_t found = text.find(end, at);
  return found == std::string_view::npos ? text.size() : found + end.size();
}

}  // namespace

std::optional<std::string> PageText::boundAttributes(std::string_view m, std::size_t maxAttributes) {
  std::optional<std::string> out;
  std::size_t copied = 0;  // m[0, copied) is in out (when out is set)
  const std::size_t n = m.size();
  std::size_t i = m.find('<');
  while (i < n) {
    if (i + 1 >= n) break;
    char next = m[i + 1];
    if (next == '!' || next == '?' || next == '/') {
      i = m.compare(i, 4, "<!--") == 0 ? skipPast(m, i + 4, "-->") : skipPast(m, i + 2, ">");
      i = m.find('<', i);
      continue;
    }
    if (!isAsciiLetter(next)) {
      i = m.find('<', i + 1);
      continue;
    }
    // A start tag: its name, then one attribute (or one bogus word, which
    // libxml2 reads and drops) per turn until ">" or "/>".
    std::size_t nameStart = i + 1;
    i = nameStart;
    while (i < n && isNameChar(m[i])) ++i;
    bool rawText = (i - nameStart == 6 && startsWithFolded(m, nameStart, "script")) ||
                   (i - nameStart == 5 && startsWithFolded(m, nameStart, "style"));
    std::size_t count = 0;
    std::size_t cutFrom = std::string_view::npos;
    while (i < n) {
      while (i < n && isBlank(m[i])) ++i;
      if (i >= n || m[i] == '>' || (m[i] == '/' && i + 1 < n && m[i + 1] == '>')) break;
      if (count++ == maxAttributes) cutFrom = i;
      if (!isNameStart(m[i])) {
        while (i < n && !isBlank(m[i]) && m[i] != '>' && !(m[i] == '/' && i + 1 < n && m[i + 1] == '>')) ++i;
        continue;
      }
      while (i < n && isNameChar(m[i])) ++i;
      std::size_t afterName = i;
      while (i < n && isBlank(m[i])) ++i;
      if (i >= n || m[i] != '=') {
        i = afterName;
        continue;
      }
      ++i;
      while (i < n && isBlank(m[i])) ++i;
      if (i < n && (m[i] == '"' || m[i] == '\'')) {
        i = skipPast(m, i + 1, std::string_view(&m[i], 1));
      } else {
        while (i < n && !isBlank(m[i]) && m[i] != '>') ++i;
      }
    }
    if (cutFrom != std::string_view::npos) {
      if (!out) out.emplace();
      out->append(m, copied, cutFrom - copied);
      copied = i;
    }
    if (i < n) i += m[i] == '>' ? 1 : 2;
    if (rawText) {
      // The body ends at the first "</" and a letter, whatever the name.
      std::size_t close = i;
      while ((close = m.find("</", close)) != std::string_view::npos &&
             !(close + 2 < n && isAsciiLetter(m[close + 2]))) {
        close += 2;
      }
      i = close == std::string_view::npos ? n : close;
    }
    i = m.find('<', i);
  }
  if (out) out->append(m, copied, std::string_view::npos);
  return out;
}
