/*
 * Turns a Value into XML property-list text and turns XML or binary bytes back into a Value.
 * Reading starts in decode, which looks at the first bytes and hands the data to BinaryReader or,
 * after any UTF-16 has become UTF-8, to XmlReader. Both readers work on the caller's bytes without
 * copying them, build the tree by recursion limited by kMaxDepth, and give up on the whole
 * document at the first thing they refuse. Writing starts in encodeXml, which lets appendXml add
 * text piece by piece and drops the partial text if any part of the value cannot be written.
 */
#include "Platform/Foundation/PropertyListCodec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace foundation::plist {
namespace {

// ---- dates ----------------------------------------------------------------------

constexpr std::int64_t kUnixAt2001 = 978307200;
// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z, the years an XML date holds.
constexpr std::int64_t kFirstUnixSecond = -62135596800;
constexpr std::int64_t kLastUnixSecond = 253402300799;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (H. Hinnant's civil-date algorithms).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the last months of the year before, so a leap day falls at the
  // very end of the shifted year and disturbs no later month.
  y -= m <= 2;
  // Integer division rounds toward zero, so negative years are moved down by 399 first: year -1
  // gives -400 / 400 = era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the shifted year, with 1 March as 0. The 153 / 5 step follows the 31 and 30 day months:
  // April (1) gives 155 / 5 = 31, January (10) gives 1532 / 5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years hold 146097 days, and 719468 moves the zero day from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 the shifted year is 1969: era 4, doe 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this is
  // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would come to 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted with the year before, so they get their year back here.
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool appendXmlDate(double secondsSince2001, std::string& out) {
  if (!std::isfinite(secondsSince2001)) return false;
  // Rounds down, not toward zero, so a fraction before 2001 belongs to the second it falls in:
  // -0.5 becomes -1.
  const double unix = std::floor(secondsSince2001) + static_cast<double>(kUnixAt2001);
  // Must come before the cast below, because converting a double outside the integer's range is
  // undefined. It also keeps the year to four digits.
  if (unix < static_cast<double>(kFirstUnixSecond) || unix > static_cast<double>(kLastUnixSecond)) return false;
  const auto seconds = static_cast<std::int64_t>(unix);
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division rounds toward zero, so times before 1970 leave a negative rest. Second -1 gives day 0
  // and rest -1, which becomes day -1 and rest 86399, that is 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(days, y, m, d);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(y), m, d,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  out += text;
  return true;
}

std::string_view trimmed(std::string_view s) {
  const char* blanks = " \t\r\n";
  const std::size_t from = s.find_first_not_of(blanks);
  if (from == std::string_view::npos) return {};
  return s.substr(from, s.find_last_not_of(blanks) - from + 1);
}

// "YYYY-MM-DDTHH:MM:SS", an optional fraction, then "Z".
std::optional<Date> readXmlDate(std::string_view text) {
  text = trimmed(text);
  // Reads exactly the given number of digits at a fixed place; a sign, a blank or a missing digit
  // fails.
  auto number = [&text](std::size_t at, std::size_t digits, unsigned& out) {
    if (at + digits > text.size()) return false;
    out = 0;
    for (std::size_t k = at; k < at + digits; ++k) {
      if (text[k] < '0' || text[k] > '9') return false;
      out = out * 10 + static_cast<unsigned>(text[k] - '0');
    }
    return true;
  };
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // The length test comes first so that the fixed positions below, and text[19] later, exist: 19
  // characters of date and time plus at least the final Z.
  if (text.size() < 20 || !number(0, 4, y) || text[4] != '-' || !number(5, 2, mo) || text[7] != '-' ||
      !number(8, 2, d) || text[10] != 'T' || !number(11, 2, h) || text[13] != ':' || !number(14, 2, mi) ||
      text[16] != ':' || !number(17, 2, s))
    return std::nullopt;
  // Second 60, a leap second, is accepted and counts as the first second of the next minute.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  std::size_t at = 19;
  double fraction = 0;
  if (text[at] == '.') {
    double scale = 0.1;
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10) {
      fraction += (text[at] - '0') * scale;
    }
  }
  // Exactly one character may be left. Testing the length first also keeps text[at] in range when
  // the fraction's digits run to the end of the text.
  if (at + 1 != text.size() || text[at] != 'Z') return std::nullopt;
  // For 2001-01-01T00:00:00Z this is 978307200, so the stored date is 0.
  const std::int64_t unix = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  return Date{static_cast<double>(unix - kUnixAt2001) + fraction};
}

// ---- texts ------------------------------------------------------------------------

void appendUtf8(std::uint32_t c, std::string& out) {
  // The caller must pass a code point up to 0x10FFFF that is not a surrogate; nothing is checked
  // here. U+20AC takes the three-byte branch and gives E2 82 AC.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 code units to UTF-8. A lone surrogate is refused when strict, else
// read as U+FFFD.
bool appendUtf16(const std::uint8_t* p, std::size_t units, bool bigEndian, bool strict, std::string& out) {
  // Puts each unit together from single bytes, so neither the alignment of p nor the byte order of
  // the machine matters.
  auto unit = [&](std::size_t k) -> std::uint32_t {
    return bigEndian ? (p[2 * k] << 8 | p[2 * k + 1]) : (p[2 * k + 1] << 8 | p[2 * k]);
  };
  for (std::size_t k = 0; k < units; ++k) {
    std::uint32_t c = unit(k);
    // k + 1 < units is tested before the next unit is read, so a high surrogate at the very end
    // counts as a lone one.
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The increment then skips the
      // second half of the pair.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
      ++k;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (strict) return false;
      c = 0xFFFD;
    }
    appendUtf8(c, out);
  }
  return true;
}

// Markup characters as entities; a NUL and a carriage return as character
// references, the only form in which XML keeps them.
void appendEscaped(std::string_view s, std::string& out) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      case '\0': out += "&#0;"; break;
      // Quotes pass unchanged, since this text is only placed between tags and not in attributes.
      default: out += c;
    }
  }
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(const Bytes& b, std::string& out) {
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for fewer than two bytes.
  for (; i + 2 < b.size(); i += 3) {
    const std::uint32_t n = b[i] << 16 | b[i + 1] << 8 | b[i + 2];
    for (int shift : {18, 12, 6, 0}) out += kBase64[(n >> shift) & 0x3F];
  }
  // One byte left over: 0x4D gives the six-bit values 19 and 16, written as "TQ==".
  if (i + 1 == b.size()) {
    const std::uint32_t n = b[i] << 16;
    out += kBase64[(n >> 18) & 0x3F];
    out += kBase64[(n >> 12) & 0x3F];
    out += "==";
  } else if (i + 2 == b.size()) {
    const std::uint32_t n = b[i] << 16 | b[i + 1] << 8;
    out += kBase64[(n >> 18) & 0x3F];
    out += kBase64[(n >> 12) & 0x3F];
    out += kBase64[(n >> 6) & 0x3F];
    out += '=';
  }
}

std::optional<Bytes> readBase64(std::string_view text) {
  Bytes out;
  std::uint32_t bits = 0;
  int held = 0;
  bool padded = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // The number of '=' signs is not counted; they only mark that no further letter may follow.
    if (c == '=') {
      padded = true;
      continue;
    }
    // strchr also finds the terminating NUL of kBase64, so a NUL character has to be kept away
    // from it.
    const char* at = c ? std::strchr(kBase64, c) : nullptr;
    if (!at || padded) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(at - kBase64);
    held += 6;
    // At most 12 bits are waiting here, and the cast keeps the lowest eight after the shift; older
    // bits simply run out at the top. "TQ" gives 1232 with 12 bits held, and 1232 >> 4 = 0x4D. The
    // four bits still held at the end are dropped.
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> held));
    }
  }
  return out;
}

// ---- writing XML --------------------------------------------------------------------

bool appendXml(const Value& v, int depth, std::string& out) {
  // The top value has depth 0. On false, out keeps the text added so far, so the caller has to
  // throw it away. XmlReader applies the same limit, so nesting that can be written can also be
  // read.
  if (depth > kMaxDepth) return false;
  const std::string indent(static_cast<std::size_t>(depth), '\t');
  out += indent;
  switch (v.type()) {
    // XML property lists have no element for nil, so a single nil anywhere in the tree fails the
    // whole encoding.
    case Value::Type::Nil: return false;
    case Value::Type::Bool: out += v.boolean() ? "<true/>" : "<false/>"; break;
    case Value::Type::Integer: out += "<integer>" + v.stringValue() + "</integer>"; break;
    case Value::Type::Real: {
      const double d = v.doubleValue();
      out += "<real>";
      if (std::isnan(d)) {
        out += "nan";
      } else if (std::isinf(d)) {
        out += d > 0 ? "+infinity" : "-infinity";
      } else {
        char text[32];
        // to_chars writes the shortest text that reads back as the same double and ignores the
        // locale. It adds no terminating NUL, so its end pointer sets the length.
        const auto end = std::to_chars(text, text + sizeof text, d).ptr;
        out.append(text, end);
      }
      out += "</real>";
      break;
    }
    case Value::Type::String:
      out += "<string>";
      appendEscaped(v.string(), out);
      out += "</string>";
      break;
    case Value::Type::Bytes:
      out += "<data>";
      appendBase64(v.bytes(), out);
      out += "</data>";
      break;
    case Value::Type::Date:
      out += "<date>";
      if (!appendXmlDate(v.date().secondsSince2001, out)) return false;
      out += "</date>";
      break;
    case Value::Type::Array:
      if (v.array().empty()) {
        out += "<array/>";
        break;
      }
      out += "<array>\n";
      for (const Value& e : v.array()) {
        // The child writes its own indent and line end, so nothing is added around it here.
        if (!appendXml(e, depth + 1, out)) return false;
      }
      out += indent + "</array>";
      break;
    case Value::Type::Dictionary:
      if (v.dictionary().empty()) {
        out += "<dict/>";
        break;
      }
      out += "<dict>\n";
      for (const auto& [key, e] : v.dictionary()) {
        out += indent + "\t<key>";
        appendEscaped(key, out);
        out += "</key>\n";
        if (!appendXml(e, depth + 1, out)) return false;
      }
      out += indent + "</dict>";
      break;
  }
  out += '\n';
  return true;
}

// ---- reading XML ----------------------------------------------------------------------

std::optional<Value> readInteger(std::string_view text) {
  text = trimmed(text);
  bool negative = false;
  // The sign is taken off by hand because from_chars reads no sign into an unsigned type. That
  // also makes a second sign, as in "--5", an error.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" stays decimal and is then refused, because parsing stops at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // All of the text must be used, so "12abc" fails; a magnitude past 64 bits fails through error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!negative) return Value(static_cast<unsigned long long>(magnitude));
  // The lowest signed value has the magnitude 2^63, which does not fit in a positive int64_t. It
  // is therefore returned directly instead of being negated.
  constexpr std::uint64_t kLowest = std::uint64_t{1} << 63;
  if (magnitude > kLowest) return std::nullopt;
  return Value(static_cast<long long>(magnitude == kLowest ? std::numeric_limits<std::int64_t>::min()
                                                           : -static_cast<std::int64_t>(magnitude)));
}

std::optional<Value> readReal(std::string_view text) {
  text = trimmed(text);
  std::string lower;
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "nan") return Value(std::numeric_limits<double>::quiet_NaN());
  if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
    return Value(std::numeric_limits<double>::infinity());
  if (lower == "-inf" || lower == "-infinity") return Value(-std::numeric_limits<double>::infinity());
  // from_chars accepts a leading minus but no plus.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double d = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), d);
  // A number outside the range of a double, such as 1e999, is refused and does not turn into
  // infinity.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return Value(d);
}

// A recursive-descent reader of the property-list elements. Nesting is
// bounded by kMaxDepth, so the recursion is too.
class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : s_(text) {}

  std::optional<Value> document() {
    // Besides refusing raw NULs, this keeps them from the strchr test for "<plist" below, where a
    // NUL would match the end of the list of allowed characters. A NUL written as "&#0;" is
    // decoded later and passes.
    if (s_.find('\0') != std::string_view::npos) return std::nullopt;
    if (s_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    if (!skipMisc()) return std::nullopt;
    if (rest().starts_with("<!DOCTYPE")) {
      // Up to the '>' that is not within an internal subset.
      int brackets = 0;
      // In <!DOCTYPE plist [<!ENTITY a "b">]> the first '>' is met with brackets at 1 and skipped;
      // the one after ']' ends the declaration.
      for (; at_ < s_.size(); ++at_) {
        if (s_[at_] == '[') ++brackets;
        if (s_[at_] == ']') --brackets;
        if (s_[at_] == '>' && brackets <= 0) break;
      }
      if (at_ >= s_.size()) return std::nullopt;
      ++at_;
      if (!skipMisc()) return std::nullopt;
    }
    // The plist element around the value; what follows the value's own end
    // is not read.
    if (rest().starts_with("<plist") && rest().size() > 6 && std::strchr(" \t\r\n>/", rest()[6])) {
      Tag tag;
      // The plist element may be absent, with the value standing alone, but an empty <plist/>
      // holds no value and is refused.
      if (!openTag(tag) || tag.empty) return std::nullopt;
    }
    return value(0);
  }

 private:
  struct Tag {
    std::string_view name;
    bool empty = false;
  };

  std::string_view rest() const { return s_.substr(at_); }

  bool skipPast(std::string_view end) {
    const std::size_t e = s_.find(end, at_);
    if (e == std::string_view::npos) return false;
    at_ = e + end.size();
    return true;
  }

  // Blanks, comments and processing instructions.
  bool skipMisc() {
    while (true) {
      // The search gives npos when only blanks are left; min turns that into the end of the text,
      // so that rest() stays valid.
      at_ = std::min(s_.size(), s_.find_first_not_of(" \t\r\n", at_));
      if (rest().starts_with("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (rest().starts_with("<?")) {
        if (!skipPast("?>")) return false;
      } else {
        return true;
      }
    }
  }

  // An opening tag and its attributes, which no element here needs.
  bool openTag(Tag& tag) {
    if (!rest().starts_with("<") || rest().starts_with("</")) return false;
    std::size_t j = at_ + 1;
    while (j < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[j])) || s_[j] == '_' || s_[j] == '-' ||
                             s_[j] == ':' || s_[j] == '.'))
      ++j;
    tag.name = s_.substr(at_ + 1, j - at_ - 1);
    if (tag.name.empty()) return false;
    // Remembers the open quote, so that a '>' inside an attribute value does not end the tag.
    char quote = 0;
    for (; j < s_.size(); ++j) {
      const char c = s_[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (j >= s_.size()) return false;
    // The name is not empty, so j - 1 lies within the tag. Both <true/> and <true /> count as
    // empty.
    tag.empty = s_[j - 1] == '/';
    at_ = j + 1;
    return true;
  }

  bool closeTag(std::string_view name) {
    // Compares only the start of the name. The '>' demanded after optional blanks rules out longer
    // names: for "dict", "</dictx>" stops at the x.
    if (!rest().starts_with("</") || rest().substr(2, name.size()) != name) return false;
    at_ += 2 + name.size();
    at_ = std::min(s_.size(), s_.find_first_not_of(" \t\r\n", at_));
    if (at_ >= s_.size() || s_[at_] != '>') return false;
    ++at_;
    return true;
  }

  // A character or entity reference at at_ (which is at '&'); an unknown one
  // is kept as it stands.
  bool reference(std::string& out) {
    const std::size_t semicolon = s_.find(';', at_);
    // An '&' with no semicolon within 12 characters is ordinary text. "&#x10FFFF;" has its
    // semicolon 9 characters after the '&', so it fits.
    if (semicolon == std::string_view::npos || semicolon - at_ > 12) {
      out += '&';
      ++at_;
      return true;
    }
    const std::string_view name = s_.substr(at_ + 1, semicolon - at_ - 1);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, c] : kNamed) {
      if (name == entity) {
        out += c;
        at_ = semicolon + 1;
        return true;
      }
    }
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t c = 0;
      // A malformed numeric reference fails the document, unlike an unknown name. The tests below
      // leave only code points that appendUtf8 can encode, and zero is among them, so the writer's
      // "&#0;" comes back as a NUL byte.
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || c > 0x10FFFF ||
          (c >= 0xD800 && c <= 0xDFFF))
        return false;
      appendUtf8(c, out);
      at_ = semicolon + 1;
      return true;
    }
    // Only the '&' is consumed; the rest follows as ordinary text, so "&foo;" reads as "&foo;".
    out += '&';
    ++at_;
    return true;
  }

  // The text of a leaf element up to its end tag: references decoded, CDATA
  // sections as they stand, comments left out. Any other markup is refused.
  std::optional<std::string> text(std::string_view name) {
    // Starts just behind the opening tag and succeeds only by consuming the matching end tag; text
    // that ends earlier gives nullopt.
    std::string out;
    while (at_ < s_.size()) {
      const std::size_t stop = s_.find_first_of("<&", at_);
      if (stop == std::string_view::npos) return std::nullopt;
      out.append(s_.substr(at_, stop - at_));
      at_ = stop;
      if (s_[at_] == '&') {
        if (!reference(out)) return std::nullopt;
      } else if (rest().starts_with("<![CDATA[")) {
        const std::size_t end = s_.find("]]>", at_);
        if (end == std::string_view::npos) return std::nullopt;
        // 9 is the length of "<![CDATA[". References inside the section are not decoded.
        out.append(s_.substr(at_ + 9, end - at_ - 9));
        at_ = end + 3;
      } else if (rest().starts_with("<!--")) {
        if (!skipPast("-->")) return std::nullopt;
      } else {
        // A nested opening tag also ends up here and fails, because it does not begin with "</".
        if (!closeTag(name)) return std::nullopt;
        return out;
      }
    }
    return std::nullopt;
  }

  std::optional<Value> value(int depth) {
    // Reads one whole element and leaves at_ behind its end. Array and dictionary members come
    // back through here one level deeper.
    if (depth > kMaxDepth || !skipMisc()) return std::nullopt;
    Tag tag;
    if (!openTag(tag)) return std::nullopt;
    const std::string_view name = tag.name;
    if (name == "array") {
      Array items;
      if (tag.empty) return Value(std::move(items));
      while (true) {
        if (!skipMisc()) return std::nullopt;
        if (rest().starts_with("</")) {
          if (!closeTag(name)) return std::nullopt;
          return Value(std::move(items));
        }
        // Also ends the loop on text that is cut short: with nothing left, no opening tag is found
        // and the whole reading fails.
        auto item = value(depth + 1);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
    }
    if (name == "dict") {
      Dictionary entries;
      if (tag.empty) return Value(std::move(entries));
      while (true) {
        if (!skipMisc()) return std::nullopt;
        if (rest().starts_with("</")) {
          if (!closeTag(name)) return std::nullopt;
          return Value(std::move(entries));
        }
        Tag keyTag;
        if (!openTag(keyTag) || keyTag.name != "key") return std::nullopt;
        // <key/> stands for the empty key.
        std::optional<std::string> key = keyTag.empty ? std::string() : text("key");
        if (!key) return std::nullopt;
        auto item = value(depth + 1);
        if (!item) return std::nullopt;
        // When a key occurs twice, the later value replaces the earlier one.
        entries[*key] = std::move(*item);
      }
    }
    const bool isTrue = name == "true";
    if (isTrue || name == "false") {
      // <true></true> is accepted as well, as long as only blanks or comments stand inside.
      if (!tag.empty) {
        auto inside = text(name);
        if (!inside || !trimmed(*inside).empty()) return std::nullopt;
      }
      return Value(isTrue);
    }
    if (name != "string" && name != "integer" && name != "real" && name != "date" && name != "data")
      return std::nullopt;
    // An empty tag is treated as empty content: <string/> and <data/> give empty values, while
    // <integer/>, <real/> and <date/> fail in their own readers.
    std::optional<std::string> inside = tag.empty ? std::string() : text(name);
    if (!inside) return std::nullopt;
    if (name == "string") return Value(std::move(*inside));
    if (name == "integer") return readInteger(*inside);
    if (name == "real") return readReal(*inside);
    if (name == "date") {
      auto d = readXmlDate(*inside);
      if (!d) return std::nullopt;
      return Value(*d);
    }
    auto bytes = readBase64(*inside);
    if (!bytes) return std::nullopt;
    return Value(std::move(*bytes));
  }

  std::string_view s_;
  // Stays at or below s_.size(); rest() depends on this, because substr throws for a start past
  // the end.
  std::size_t at_ = 0;
};

// ---- reading binary ----------------------------------------------------------------------

std::uint64_t bigEndian(const std::uint8_t* p, std::size_t n) {
  // Callers pass one to eight bytes, as many as the result can hold.
  std::uint64_t v = 0;
  for (std::size_t k = 0; k < n; ++k) v = (v << 8) | p[k];
  return v;
}

double bigEndianReal(const std::uint8_t* p, std::size_t n) {
  // Callers pass 4 or 8. The bits are copied with memcpy, which reinterprets them without breaking
  // the aliasing rules.
  if (n == 4) {
    const auto bits = static_cast<std::uint32_t>(bigEndian(p, 4));
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  const std::uint64_t bits = bigEndian(p, 8);
  double d = 0;
  std::memcpy(&d, &bits, 8);
  return d;
}

// The objects of a binary property list, built from the top object through
// the offset table. Every visit of an object counts against a budget of a
// few nodes per byte, so shared objects cannot multiply into a huge tree.
class BinaryReader {
 public:
  BinaryReader(const std::uint8_t* p, std::size_t size) : p_(p), size_(size) {}

  std::optional<Value> document() {
    constexpr std::size_t kTrailer = 32;
    // Room for the 8-byte signature and the trailer; without it the trailer's address would lie
    // before the data.
    if (size_ < 8 + kTrailer) return std::nullopt;
    const std::uint8_t* trailer = p_ + size_ - kTrailer;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    count_ = bigEndian(trailer + 8, 8);
    const std::uint64_t top = bigEndian(trailer + 16, 8);
    table_ = bigEndian(trailer + 24, 8);
    end_ = size_ - kTrailer;  // objects and the table lie before the trailer
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return std::nullopt;
    // table_ <= end_ is tested before the subtraction, which would otherwise wrap. Dividing avoids
    // an overflow of count_ * offsetSize_: with end_ 100, table_ 80 and two-byte offsets, at most
    // 10 objects fit.
    if (count_ == 0 || top >= count_ || table_ < 8 || table_ > end_ || count_ > (end_ - table_) / offsetSize_)
      return std::nullopt;
    // A file of 100 bytes may visit 1424 objects.
    budget_ = 4 * static_cast<std::uint64_t>(size_) + 1024;
    return object(top, 0);
  }

 private:
  std::optional<Value> object(std::uint64_t index, int depth) {
    // The depth limit also ends a container that refers to itself. Once the budget is used up its
    // decrement wraps, but the nullopt returned here unwinds every caller, so it is not used
    // again.
    if (depth > kMaxDepth || budget_-- == 0 || index >= count_) return std::nullopt;
    // index < count_ and the table check in document() keep this read in front of the trailer.
    const std::uint64_t at = bigEndian(p_ + table_ + index * offsetSize_, offsetSize_);
    if (at < 8 || at >= end_) return std::nullopt;
    const std::uint8_t marker = p_[at];
    const unsigned type = marker >> 4;
    // The marker's high half is the type, the low half a length or size: 0xA3 is an array of
    // three.
    std::uint64_t length = marker & 0x0F;
    std::uint64_t body = at + 1;
    // Lengths of 15 and more follow the marker as an integer object.
    if (length == 0x0F && (type == 0x4 || type == 0x5 || type == 0x6 || type == 0xA || type == 0xC || type == 0xD)) {
      if (body >= end_ || (p_[body] >> 4) != 0x1 || (p_[body] & 0x0F) > 3) return std::nullopt;
      // The low half is a power of two. For the bytes 5F 10 14 the length is read from one byte as
      // 20, and the body starts three bytes after the object's start.
      const std::size_t bytes = std::size_t{1} << (p_[body] & 0x0F);
      if (bytes > end_ - body - 1) return std::nullopt;
      length = bigEndian(p_ + body + 1, bytes);
      body += 1 + bytes;
    }
    // body is at most end_, so this does not wrap. The cases below measure their data against room
    // before reading them.
    const std::uint64_t room = end_ - body;
    const std::uint8_t* b = p_ + body;
    switch (type) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) return Value(marker == 0x09);
        return std::nullopt;
      case 0x1: {  // integers of 1, 2, 4 and 8 bytes, and of 16 for unsigned ones
        if (length > 4 || (std::uint64_t{1} << length) > room) return std::nullopt;
        // Integers of up to four bytes are unsigned, so a single byte FF is 255; only the
        // eight-byte form below carries a sign.
        if (length <= 2) return Value(static_cast<long long>(bigEndian(b, std::size_t{1} << length)));
        if (length == 3) return Value(static_cast<long long>(static_cast<std::int64_t>(bigEndian(b, 8))));
        // A 16-byte integer is accepted only if it fits 64 bits: a high half of zeros for an
        // unsigned value, or of ones with the low half's top bit set for a negative one.
        const std::uint64_t high = bigEndian(b, 8), low = bigEndian(b + 8, 8);
        if (high == 0) return Value(static_cast<unsigned long long>(low));
        if (high == ~std::uint64_t{0} && (low >> 63)) return Value(static_cast<long long>(static_cast<std::int64_t>(low)));
        return std::nullopt;
      }
      case 0x2:  // reals of 4 and 8 bytes
        if ((length != 2 && length != 3) || (std::uint64_t{1} << length) > room) return std::nullopt;
        return Value(bigEndianReal(b, std::size_t{1} << length));
      case 0x3:
        if (marker != 0x33 || room < 8) return std::nullopt;
        return Value(Date{bigEndianReal(b, 8)});
      case 0x4:
        if (length > room) return std::nullopt;
        return Value(Bytes(b, b + length));
      case 0x5:
        if (length > room) return std::nullopt;
        return Value(std::string(reinterpret_cast<const char*>(b), length));
      case 0x6: {
        // The length counts two-byte units. Dividing room, rather than doubling length, cannot
        // overflow.
        if (length > room / 2) return std::nullopt;
        std::string out;
        appendUtf16(b, length, true, false, out);
        return Value(std::move(out));
      }
      case 0x8:  // a UID, as archives use them
        // The low half is the byte count less one, so 0x80 has one byte. The result is a plain
        // integer, no longer marked as a UID.
        if (length >= 8 || length + 1 > room) return std::nullopt;
        return Value(static_cast<unsigned long long>(bigEndian(b, length + 1)));
      case 0xA:
      case 0xC: {  // an array or a set: the references of its members
        if (length > room / refSize_) return std::nullopt;
        Array items;
        for (std::uint64_t k = 0; k < length; ++k) {
          // Members are looked up by index on each visit, so an object shared by two containers is
          // built twice and counted twice against the budget.
          auto item = object(bigEndian(b + k * refSize_, refSize_), depth + 1);
          if (!item) return std::nullopt;
          items.push_back(std::move(*item));
        }
        return Value(std::move(items));
      }
      case 0xD: {  // a dictionary: the keys' references, then the values'
        if (length > room / refSize_ / 2) return std::nullopt;
        Dictionary entries;
        for (std::uint64_t k = 0; k < length; ++k) {
          auto key = object(bigEndian(b + k * refSize_, refSize_), depth + 1);
          if (!key || !key->isString()) return std::nullopt;
          // With three entries and one-byte references, the key of entry 1 is at byte 1 and its
          // value at byte 4.
          auto item = object(bigEndian(b + (length + k) * refSize_, refSize_), depth + 1);
          if (!item) return std::nullopt;
          entries[key->string()] = std::move(*item);
        }
        return Value(std::move(entries));
      }
      default: return std::nullopt;
    }
  }

  const std::uint8_t* p_;
  std::size_t size_;
  // document() fills these and checks both sizes before the first call of object(), which divides
  // by refSize_.
  std::size_t offsetSize_ = 0, refSize_ = 0;
  std::uint64_t count_ = 0, table_ = 0, end_ = 0, budget_ = 0;
};

}  // namespace

std::string encodeXml(const Value& v) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  // The empty string is the failure signal; it cannot be mistaken for a result, since a successful
  // one begins with the XML header.
  if (!appendXml(v, 0, out)) return "";
  out += "</plist>\n";
  return out;
}

std::optional<std::string> asUtf8(std::string_view data) {
  const bool little = data.starts_with("\xFF\xFE");
  // Data without a UTF-16 mark are copied as they are, with no check that they are valid UTF-8.
  if (!little && !data.starts_with("\xFE\xFF")) return std::string(data);
  if (data.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(data.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data()) + 2;
  // The unit count leaves out the byte-order mark that p has already passed. Strict mode refuses a
  // lone surrogate here, whereas strings in binary lists replace it.
  if (!appendUtf16(p, data.size() / 2 - 1, !little, true, out)) return std::nullopt;
  return out;
}

std::optional<Value> decode(std::string_view data) {
  // Other "bplist" versions fall through to XmlReader, which finds no tag at the start and gives
  // nullopt.
  if (data.starts_with("bplist00")) {
    return BinaryReader(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()).document();
  }
  if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF")) {
    // Has to stay alive while the document is read, because XmlReader keeps only a view of it.
    const auto text = asUtf8(data);
    if (!text) return std::nullopt;
    return XmlReader(*text).document();
  }
  return XmlReader(data).document();
}

}  // namespace foundation::plist
