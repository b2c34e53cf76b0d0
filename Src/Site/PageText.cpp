#include "Src/Site/PageText.h"

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameStart(char c) { return isAsciiLetter(c) || c == '_' || c == ':' || c == '.'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-'; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithFolded(std::string_view text, std::size_t at, std::string_view lowerWord) {
  // Needs at <= text.size(); a larger value would wrap the unsigned subtraction and let the loop
  // read past the end.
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

// Walks from "<" to "<", with i never moving behind the current tag. Kept stretches are appended
// to out only at a cut, so a page without one costs no copy. With a limit of 2, <a x=1 y=2 z=3>
// has its cut at offset 11, the z, and copying resumes at 14, the ">", which gives <a x=1 y=2 >.
std::optional<std::string> PageText::boundAttributes(std::string_view m, std::size_t maxAttributes) {
  std::optional<std::string> out;
  std::size_t copied = 0;  // m[0, copied) is in out (when out is set)
  const std::size_t n = m.size();
  std::size_t i = m.find('<');
  while (i < n) {
    if (i + 1 >= n) break;
    char next = m[i + 1];
    if (next == '!' || next == '?' || next == '/') {
      // A comment has to be skipped to "-->", since a ">" or a tag inside it does not end it. An
      // unclosed one takes i to the end of the text, so the scan stops there.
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
      // The post-increment makes this true exactly once, at the item after the last one allowed,
      // so cutFrom stays on the first dropped item while the loop goes on to find the tag's end.
      // Bogus words count too.
      if (count++ == maxAttributes) cutFrom = i;
      if (!isNameStart(m[i])) {
        while (i < n && !isBlank(m[i]) && m[i] != '>' && !(m[i] == '/' && i + 1 < n && m[i + 1] == '>')) ++i;
        continue;
      }
      while (i < n && isNameChar(m[i])) ++i;
      std::size_t afterName = i;
      while (i < n && isBlank(m[i])) ++i;
      if (i >= n || m[i] != '=') {
        // The word had no value. Going back to its end lets the next turn skip the blanks and
        // count what follows as an item of its own.
        i = afterName;
        continue;
      }
      ++i;
      while (i < n && isBlank(m[i])) ++i;
      if (i < n && (m[i] == '"' || m[i] == '\'')) {
        // Searching for the same quote character lets the value hold ">", blanks and the other
        // quote. If it is never closed, i becomes n and the tag runs to the end of the text.
        i = skipPast(m, i + 1, std::string_view(&m[i], 1));
      } else {
        while (i < n && !isBlank(m[i]) && m[i] != '>') ++i;
      }
    }
    if (cutFrom != std::string_view::npos) {
      if (!out) out.emplace();
      // Copies up to the first dropped item and resumes at the tag's end, so the closing ">" or
      // "/>" is kept.
      out->append(m, copied, cutFrom - copied);
      copied = i;
    }
    // The loop stops before n only on ">" or on "/>", hence one or two characters.
    if (i < n) i += m[i] == '>' ? 1 : 2;
    if (rawText) {
      // The body ends at the first "</" and a letter, whatever the name.
      std::size_t close = i;
      while ((close = m.find("</", close)) != std::string_view::npos &&
             !(close + 2 < n && isAsciiLetter(m[close + 2]))) {
        close += 2;
      }
      // Stops on the "</" itself, so the next turn handles it as an end tag.
      i = close == std::string_view::npos ? n : close;
    }
    i = m.find('<', i);
  }
  if (out) out->append(m, copied, std::string_view::npos);
  return out;
}

namespace {

std::string lowerAsciiText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

// Expects the name already in lower case, as do the other name tests here.
bool isGbFamily(const std::string& lowerName) {
  return lowerName == "gb2312" || lowerName == "gbk" || lowerName == "x-gbk" || lowerName == "gb_2312-80" ||
         lowerName == "euc-cn" || lowerName == "cp936" || lowerName == "chinese" || lowerName == "csgb2312" ||
         lowerName == "gb18030";
}

bool isUtf8Name(const std::string& lowerName) {
  return lowerName.empty() || lowerName == "utf-8" || lowerName == "utf8";
}

// Names that markup written in ASCII cannot truthfully declare.
bool isWideUnicodeName(const std::string& lowerName) {
  // rfind(..., 0) == 0 is a prefix test, so forms such as "utf-16le" match as well.
  return lowerName.rfind("utf-16", 0) == 0 || lowerName.rfind("utf-32", 0) == 0 || lowerName.rfind("utf16", 0) == 0 ||
         lowerName.rfind("utf32", 0) == 0 || lowerName.rfind("ucs-2", 0) == 0 || lowerName.rfind("ucs-4", 0) == 0 ||
         lowerName == "unicode" || lowerName == "iso-10646-ucs-2";
}

bool isCharsetChar(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
}

// What a byte-order mark, or the first characters of markup in UTF-16 or
// UTF-32, say; the mark's length goes to markLength.
const char* byteOrderEncoding(std::string_view b, std::size_t& markLength) {
  struct Sign {
    const char* bytes;
    std::size_t length;
    std::size_t mark;  // how much of it is a mark, not text
    const char* encoding;
  };
  // Longest first: a UTF-32LE mark begins like a UTF-16LE one.
  static const Sign signs[] = {
      {"\xFF\xFE\0\0", 4, 4, "UTF-32LE"}, {"\0\0\xFE\xFF", 4, 4, "UTF-32BE"}, {"<\0\0\0", 4, 0, "UTF-32LE"},
      {"\0\0\0<", 4, 0, "UTF-32BE"},       {"\xEF\xBB\xBF", 3, 3, "UTF-8"},    {"\xFF\xFE", 2, 2, "UTF-16LE"},
      {"\xFE\xFF", 2, 2, "UTF-16BE"},       {"<\0", 2, 0, "UTF-16LE"},         {"\0<", 2, 0, "UTF-16BE"},
  };
  for (const Sign& sign : signs) {
    // The length is passed explicitly because the signs hold zero bytes, which would end a plain C
    // string early. A page shorter than a sign cannot match it.
    if (b.substr(0, sign.length) == std::string_view(sign.bytes, sign.length)) {
      markLength = sign.mark;
      return sign.encoding;
    }
  }
  markLength = 0;
  return nullptr;
}

using Converter = std::unique_ptr<UConverter, void (*)(UConverter*)>;

}  // namespace

bool PageText::isUtf8(std::string_view bytes) {
  if (bytes.size() > INT32_MAX) return false;
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  auto length = static_cast<std::int32_t>(bytes.size());
  for (std::int32_t i = 0; i < length;) {
    // Markup is mostly ASCII: eight bytes at a time while no high bit is set.
    while (length - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= length) break;
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

namespace {

// The converter for an encoding as pages name it ("" means UTF-8); null when
// the name is unknown. The GB names are read as GB 18030, which holds what
// each of them holds.
Converter openConverter(const std::string& encoding) {
  std::string name = lowerAsciiText(encoding);
  if (isGbFamily(name)) name = "GB18030";
  if (name.empty()) name = "UTF-8";
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name.c_str(), &status), ucnv_close);
  if (U_FAILURE(status)) converter.reset();
  return converter;
}

}  // namespace

std::optional<std::string> PageText::convert(std::string_view bytes, const std::string& encoding, Errors errors) {
  if (bytes.size() > INT32_MAX / 4) return std::nullopt;
  if (isUtf8Name(lowerAsciiText(encoding)) && errors == Errors::Refuse) {
    if (!isUtf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  Converter from = openConverter(encoding);
  if (!from) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (errors == Errors::Refuse) {
    ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  Converter to = openConverter("UTF-8");
  if (U_FAILURE(status) || !to) return std::nullopt;
  // Every input byte gives at most one UTF-16 unit, which gives at most three
  // UTF-8 bytes.
  std::string out(bytes.size() * 3 + 16, '\0');
  const char* source = bytes.data();
  const char* sourceLimit = source + bytes.size();
  char* target = out.data();
  char* targetLimit = out.data() + out.size();
  ucnv_convertEx(to.get(), from.get(), &target, targetLimit, &source, sourceLimit, nullptr, nullptr, nullptr,
                 nullptr, true, true, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(target - out.data()));
  out.shrink_to_fit();
  return out;
}

std::optional<std::string> PageText::encode(std::string_view text, const std::string& encoding) {
  if (text.size() > INT32_MAX / 4) return std::nullopt;
  Converter from = openConverter("UTF-8");
  Converter to = openConverter(encoding);
  if (!from || !to) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(to.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // A character of at least one UTF-8 byte takes at most four bytes in any
  // encoding ICU writes.
  std::string out(text.size() * 4 + 16, '\0');
  const char* source = text.data();
  char* target = out.data();
  ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, text.data() + text.size(),
                 nullptr, nullptr, nullptr, nullptr, true, true, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

std::optional<std::string> PageText::replaceNul(std::string_view text) {
  std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return std::nullopt;
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t from = 0;
  for (; at != std::string_view::npos; at = text.find('\0', from)) {
    out.append(text, from, at - from);
    out += kReplacement;
    from = at + 1;
  }
  out.append(text, from, std::string_view::npos);
  return out;
}

std::string PageText::declaredEncoding(std::string_view m) {
  const std::size_t n = m.size();
  // Each byte is looked at once: the search goes on after the end of each
  // meta element, so a page of unclosed meta elements stays linear.
  std::size_t next = 0;
  for (std::size_t i = m.find('<'); i < n; i = m.find('<', next)) {
    next = i + 1;
    // The blank or "/" after the name keeps longer names such as <metadata> out.
    if (!startsWithFolded(m, i + 1, "meta") || i + 5 >= n || !(isBlank(m[i + 5]) || m[i + 5] == '/')) continue;
    std::size_t end = m.find('>', i);
    if (end == std::string_view::npos) end = n;
    next = end;
    // Both forms: charset="gb2312", and content="text/html; charset=gb2312".
    for (std::size_t at = i + 5; at + 7 <= end; ++at) {
      // In <meta charset="gb2312"> the word is found at 6 and "=" at 13; v then passes the quote
      // to 15, and nameEnd stops at the closing quote, 21, which yields gb2312. A "charset"
      // without "=" or without a name after it is passed over and the search goes on.
      if (!startsWithFolded(m, at, "charset")) continue;
      std::size_t v = at + 7;
      while (v < end && isBlank(m[v])) ++v;
      if (v >= end || m[v] != '=') continue;
      ++v;
      while (v < end && (isBlank(m[v]) || m[v] == '"' || m[v] == '\'')) ++v;
      std::size_t nameEnd = v;
      while (nameEnd < end && isCharsetChar(m[nameEnd])) ++nameEnd;
      if (nameEnd > v) return std::string(m.substr(v, nameEnd - v));
    }
  }
  return "";
}

namespace {

// The text with every NUL replaced, as the one decision gives it.
PageText::Decoded withoutNul(PageText::Decoded page, std::string_view bytes) {
  if (auto replaced = PageText::replaceNul(page.textOf(bytes))) {
    page.converted = std::move(*replaced);
    page.asIs = false;
  }
  return page;
}

}  // namespace

std::optional<PageText::Decoded> PageText::decode(const std::uint8_t* data, std::size_t size,
                                                  std::string_view transportCharset) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t mark = 0;
  if (const char* fixed = byteOrderEncoding(bytes, mark)) {
    std::string_view body = bytes.substr(mark);
    std::optional<std::string> text = convert(body, fixed, Errors::Refuse);
    if (!text) text = convert(body, fixed, Errors::Replace);
    if (!text) return std::nullopt;
    return withoutNul(Decoded{false, std::move(*text), fixed}, bytes);
  }
  // The transport's name first, as browsers take it, then the page's own.
  struct Named {
    std::string declared, lower;
  };
  std::vector<Named> names;
  for (std::string declared : {std::string(transportCharset), declaredEncoding(bytes)}) {
    std::string lower = lowerAsciiText(declared);
    if (!lower.empty() && !isWideUnicodeName(lower)) names.push_back({std::move(declared), std::move(lower)});
  }
  const bool utf8 = isUtf8(bytes);
  for (const Named& n : names) {
    if (isUtf8Name(n.lower)) {
      if (utf8) return withoutNul(Decoded{true, {}, n.declared}, bytes);
    } else if (auto text = convert(bytes, n.lower, Errors::Refuse)) {
      return withoutNul(Decoded{false, std::move(*text), n.declared}, bytes);
    }
  }
  if (utf8) return withoutNul(Decoded{true, {}, ""}, bytes);
  for (const Named& n : names) {
    if (auto text = convert(bytes, n.lower, Errors::Replace)) {
      return withoutNul(Decoded{false, std::move(*text), n.declared}, bytes);
    }
  }
  return std::nullopt;
}
