// The HTML cutter and HTML-to-text of the utility object: plain regular
// expressions over UTF-16 text, so a page the HTML parser would mend still
// reads the way the site's own markup writes it.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unicode/regex.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"

namespace {

using icu::RegexMatcher;
using icu::RegexPattern;
using icu::UnicodeString;

std::vector<std::string> splitText(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = text.find(sep, from);
    if (at == std::string::npos) {
      parts.push_back(text.substr(from));
      return parts;
    }
    parts.push_back(text.substr(from, at - from));
    from = at + sep.size();
  }
}

std::string toUtf8(const UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The patterns compiled on this thread: the cutter and the cleaning ask the
// same few of every page, and a pattern costs more to compile than to run on
// a short text.
// A compiled pattern only hands out matchers; it is never changed.
struct ThreadPatterns {
  static constexpr std::size_t kMax = 64;
  std::map<std::pair<std::u16string, uint32_t>, std::shared_ptr<const RegexPattern>> byText;
};
thread_local ThreadPatterns t_patterns;

// A compiled pattern, or null when ICU refuses it (logged).
std::shared_ptr<const RegexPattern> compile(const UnicodeString& pattern, uint32_t flags = 0) {
  std::pair<std::u16string, uint32_t> key({}, flags);
  if (pattern.length() > 0) key.first.assign(pattern.getBuffer(), static_cast<std::size_t>(pattern.length()));
  if (auto it = t_patterns.byText.find(key); it != t_patterns.byText.end()) return it->second;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::shared_ptr<const RegexPattern> compiled(RegexPattern::compile(pattern, flags, parseError, status));
  if (U_FAILURE(status)) {
    foundation::logf("HTML cutter: bad pattern \"%s\" (%s)", toUtf8(pattern).c_str(), u_errorName(status));
    return nullptr;
  }
  if (t_patterns.byText.size() < ThreadPatterns::kMax) t_patterns.byText.emplace(std::move(key), compiled);
  return compiled;
}

struct Match {
  int32_t location = -1;
  int32_t length = 0;
  bool found() const { return location >= 0; }
  int32_t end() const { return location + length; }
};

// The first match of pattern in text[from, to). Region bounds anchor "^" and
// "$" and are opaque to look-around, as a ranged search of the platform's own
// regular expressions behaves.
Match firstMatch(const RegexPattern& pattern, const UnicodeString& text, int32_t from, int32_t to) {
  Match m;
  if (from < 0 || from > to || to > text.length()) return m;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<RegexMatcher> matcher(pattern.matcher(text, status));
  if (U_FAILURE(status)) return m;
  matcher->region(from, to, status);
  if (U_FAILURE(status)) return m;
  if (matcher->find(status) && U_SUCCESS(status)) {
    int32_t start = matcher->start(status);
    int32_t end = matcher->end(status);
    if (U_SUCCESS(status)) {
      m.location = start;
      m.length = end - start;
    }
  }
  return m;
}

void replaceAll(UnicodeString& text, const char16_t* pattern, const char16_t* replacement,
                uint32_t flags = 0) {
  auto compiled = compile(UnicodeString(pattern), flags);
  if (!compiled) return;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<RegexMatcher> matcher(compiled->matcher(text, status));
  if (U_FAILURE(status)) return;
  UnicodeString result = matcher->replaceAll(UnicodeString(replacement), status);
  if (U_SUCCESS(status)) text = result;
}

// Replaces every occurrence of a plain text, left to right, as a pattern
// without special characters does: one pass into a new text, so many
// occurrences cost no more than a few.
void replaceText(UnicodeString& text, const char16_t* target, const char16_t* replacement) {
  const UnicodeString find(target);
  const UnicodeString with(replacement);
  int32_t at = text.indexOf(find);
  if (at < 0) return;
  UnicodeString out;
  int32_t from = 0;
  while (at >= 0) {
    out.append(text, from, at - from);
    out.append(with);
    from = at + find.length();
    at = text.indexOf(find, from);
  }
  out.append(text, from, text.length() - from);
  text = std::move(out);
}

// Cuts the fragments of one group; false when the group is malformed.
bool cutGroup(const UnicodeString& page, const std::string& group, std::vector<std::string>& out) {
  std::vector<std::string> pieces = splitText(group, ",,");
  if (pieces.size() < 2) return false;
  const std::string& startText = pieces[0];
  std::vector<std::string> endTexts = splitText(pieces[1], ";;");

  std::shared_ptr<const RegexPattern> start;
  if (!startText.empty()) {
    start = compile(UnicodeString::fromUTF8(startText));
    if (!start) return false;
  }
  std::vector<std::shared_ptr<const RegexPattern>> ends;
  for (const std::string& e : endTexts) {
    if (e.empty()) {
      ends.push_back(nullptr);  // the page's last character
      continue;
    }
    ends.push_back(compile(UnicodeString::fromUTF8(e)));
    if (!ends.back()) return false;
  }

  const int32_t length = page.length();
  int32_t position = 0;
  while (position < length) {
    Match startMatch;
    if (!start) {
      startMatch = {0, 1};
    } else {
      startMatch = firstMatch(*start, page, position, length);
      if (!startMatch.found()) break;
    }

    Match endMatch;
    for (const auto& end : ends) {
      if (!end) {
        endMatch = {length - 1, 1};
        break;
      }
      endMatch = firstMatch(*end, page, startMatch.end(), length);
      if (endMatch.found()) break;
    }
    if (!endMatch.found()) break;
    // A start match that reaches past an "end of page" end would give a
    // fragment of negative length; there is nothing to take.
    if (endMatch.location < startMatch.location) break;

    out.push_back(toUtf8(page.tempSubStringBetween(startMatch.location, endMatch.location)));
    if (!start) break;  // the beginning of the page yields one fragment at most

    // Patterns that can match nothing at all would otherwise cut the same
    // empty fragment for ever.
    int32_t next = endMatch.end();
    position = next > position ? next : position + 1;
  }
  return true;
}

// Deletes every "<img ...>" tag, collecting the path in its src when it names
// a jpg, png or gif picture. One pass: the text before the search point is
// kept aside with its tags deleted, and holds no whole "<img"; a deletion
// joins its last characters to what follows, so a tag may begin up to three
// characters back across the join, as when each tag is deleted and the
// search starts over from the beginning.
void takeImageSources(UnicodeString& text, std::string& sources) {
  auto imgOpen = compile(u"<img", UREGEX_CASE_INSENSITIVE);
  auto src = compile(u"src=\"(.*)\\.[jpg][pni][ggf]\"");
  if (!imgOpen || !src) return;
  const int32_t length = text.length();
  UnicodeString kept;
  int32_t from = 0;
  for (;;) {
    int32_t carry = std::min<int32_t>(kept.length(), 3);
    UnicodeString joint(kept, kept.length() - carry, carry);
    joint.append(text, from, std::min<int32_t>(3, length - from));
    Match across = firstMatch(*imgOpen, joint, 0, joint.length());
    int32_t open = from;  // where the tag's characters in text begin
    int32_t keptPart = 0;  // how many of them lie in kept
    if (across.found() && across.location < carry) {
      keptPart = carry - across.location;
    } else {
      Match m = firstMatch(*imgOpen, text, from, length);
      if (!m.found()) break;
      open = m.location;
    }
    int32_t close = text.indexOf(u'>', open);
    if (close < 0) break;
    int32_t tagEnd = close + 1;
    // The tag's characters in kept are those of "<im": no source starts there.
    Match path = firstMatch(*src, text, open, tagEnd);
    if (path.found() && path.length >= 6) {
      sources += toUtf8(text.tempSubString(path.location + 5, path.length - 6));
      sources += ",,";
    }
    kept.truncate(kept.length() - keptPart);
    kept.append(text, from, open - from);
    from = tagEnd;
  }
  if (from == 0) return;
  kept.append(text, from, length - from);
  text = std::move(kept);
}

// Deletes every "<" up to the next ">" in one pass. What lies before a
// deleted tag holds no "<", so the text after it is where the next tag
// starts, exactly as when each tag is deleted and the search starts over.
void removeTags(UnicodeString& text) {
  int32_t open = text.indexOf(u'<');
  if (open < 0) return;
  UnicodeString kept;
  int32_t from = 0;
  while (open >= 0) {
    int32_t close = text.indexOf(u'>', open);
    if (close < 0) break;
    kept.append(text, from, open - from);
    from = close + 1;
    open = text.indexOf(u'<', from);
  }
  kept.append(text, from, text.length() - from);
  text = std::move(kept);
}

// The characters "\w" of the regular expressions matches; every other code
// point is what "\W" matches.
const icu::UnicodeSet* wordCharacters() {
  static const icu::UnicodeSet* set = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto* s = new icu::UnicodeSet(UnicodeString(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]"), status);
    if (U_FAILURE(status)) {
      foundation::logf("HTML-to-text: no word character set (%s)", u_errorName(status));
      delete s;
      return static_cast<icu::UnicodeSet*>(nullptr);
    }
    s->freeze();
    return s;
  }();
  return set;
}

// Removes the runs of non-word characters at both ends, as replacing "^\W+"
// and then "\W+$" with nothing does, in one pass over each run: the regular
// expression engine tries "\W+$" from every position of a long trailing run.
void trimNonWord(UnicodeString& text) {
  const icu::UnicodeSet* word = wordCharacters();
  if (!word) return;
  int32_t begin = 0;
  const int32_t length = text.length();
  while (begin < length && !word->contains(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
  int32_t end = length;
  while (end > begin) {
    int32_t start = text.moveIndex32(end, -1);
    if (word->contains(text.char32At(start))) break;
    end = start;
  }
  if (begin == 0 && end == length) return;
  text = UnicodeString(text, begin, end - begin);
}

}  // namespace

void ABC::subHtml(const std::string& html, const std::string& tags, std::vector<std::string>& rsubString) {
  const UnicodeString page = UnicodeString::fromUTF8(html);
  for (const std::string& group : splitText(tags, ",,,,")) {
    if (!cutGroup(page, group, rsubString)) {
      foundation::logf("subHtml:Tags:RsubString: skips the malformed group \"%s\"", group.c_str());
      continue;
    }
    if (!rsubString.empty()) return;
  }
}

void ABC::parseHtml(const std::string& html, std::string& rText, std::string* rSrcs) {
  if (html.empty()) return;
  UnicodeString text = UnicodeString::fromUTF8(rText + html);

  if (rSrcs) takeImageSources(text, *rSrcs);

  replaceText(text, u"<p>", u"  ");
  replaceText(text, u"</p>", u"\n");
  replaceText(text, u"<u>", u"  ");
  replaceText(text, u"</u>", u"\n");
  replaceAll(text, u"<br(.?)>", u"\n");

  removeTags(text);

  // In this order: "&amp;lt;" ends as "<", as the site's doubly escaped
  // introductions expect.
  replaceAll(text, u"&#[0-9]{3,5};", u" ");
  replaceText(text, u"&nbsp;", u" ");
  replaceText(text, u"&amp;", u"&");
  replaceText(text, u"&apos;", u"'");
  replaceText(text, u"&quot;", u"\"");
  replaceText(text, u"&gt;", u">");
  replaceText(text, u"&lt;", u"<");

  trimNonWord(text);

  replaceText(text, u"查看原图", u"");

  rText = toUtf8(text);
}
