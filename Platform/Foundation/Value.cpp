/*
 * Turns a dynamically typed value into texts and numbers, and reads or edits it as a tree.
 * Conversions switch on type() and then take the matching alternative of the variant v_; two
 * alternatives count as Integer, so code that reads integers tells them apart first. Reads of the
 * wrong type, a missing key or an index past the end give an empty result and change nothing, so
 * lookups can be chained. Writes through the mutable accessors, set() and append() instead replace
 * content of another type.
 */
#include "Platform/Foundation/Value.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace foundation {
namespace {

// Seconds between 1970-01-01 and 2001-01-01.
constexpr double kUnixTo2001 = 978307200.0;

// The empty answers of the typed readers are never destroyed: worker threads
// may still read a missing field while the process exits.
template <typename T>
const T& emptyOf() {
  // One object per T, created on first use and shared by every failed read of that type, so the
  // returned reference stays valid.
  static const T* empty = new T();
  return *empty;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text; a text of blanks alone gives an empty view.
std::string_view skipBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return s.substr(i);
}

// Numbers print the way the stored settings and page addresses expect:
// integral values without a fraction, others in their shortest exact form.
std::string formatReal(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  // This overload picks the shorter of plain and exponent notation: 1500.0 gives "1500", 100000.0
  // gives "1e+05". The longest result is 24 characters, so the buffer always suffices.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

void appendEscaped(std::string& out, const std::string& s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// Appends to one shared buffer while recursing through arrays and dictionaries. Dictionary entries
// come out in key order, so equal dictionaries list their keys alike.
void describe(const Value& v, std::string& out) {
  switch (v.type()) {
    case Value::Type::Nil: out += "nil"; break;
    case Value::Type::Bool: out += v.boolean() ? "true" : "false"; break;
    case Value::Type::Integer:
    case Value::Type::Real: out += v.stringValue(); break;
    case Value::Type::String: appendEscaped(out, v.string()); break;
    case Value::Type::Bytes: out += "<" + std::to_string(v.bytes().size()) + " bytes>"; break;
    case Value::Type::Date: out += "@" + formatReal(v.date().secondsSince2001); break;
    case Value::Type::Array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.array()) {
        if (!first) out += ", ";
        first = false;
        describe(e, out);
      }
      out += ']';
      break;
    }
    case Value::Type::Dictionary: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.dictionary()) {
        if (!first) out += ", ";
        first = false;
        appendEscaped(out, k);
        out += ": ";
        describe(e, out);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

Date Date::now() {
  auto t = std::chrono::system_clock::now().time_since_epoch();
  return fromUnix(std::chrono::duration<double>(t).count());
}
Date Date::fromUnix(double unixSeconds) { return Date{unixSeconds - kUnixTo2001}; }
double Date::unixSeconds() const { return secondsSince2001 + kUnixTo2001; }

// The text readings go through std::from_chars, which never looks at the
// process locale: a user running under a comma-decimal locale still reads
// "1.5" from a page as one and a half.
std::int64_t intValueOf(std::string_view text) {
  std::string_view s = skipBlanks(text);
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts no '+', and no '-' for an unsigned
  // target. A second sign, as in "+-5", then leaves no digits and reads as 0.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (r.ptr == s.data()) return 0;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative side reaches one further: 9223372036854775808 is allowed after '-', but clamps to
  // 9223372036854775807 without it. On overflow from_chars leaves magnitude at 0, so the error
  // code has to be tested too.
  if (r.ec == std::errc::result_out_of_range || magnitude > kMax + (negative ? 1 : 0)) {
    return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  // The magnitude of the smallest integer has no positive signed counterpart to negate, so that
  // case is returned directly.
  if (negative) return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

double doubleValueOf(std::string_view text) {
  std::string_view s = skipBlanks(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Only decimal numbers: "inf", "nan" and hexadecimal texts read as 0.
  if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return 0;
  double d = 0;
  // Reads the longest numeric prefix, exponent included: "1.5e3px" gives 1500. A lone "." matches
  // nothing and is caught by the next test.
  auto r = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  if (r.ptr == s.data()) return 0;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves d alone when out of range: decide between overflow and underflow.
    std::string_view digits = s.substr(0, static_cast<std::size_t>(r.ptr - s.data()));
    auto e = digits.find_first_of("eE");
    bool underflow = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
    d = underflow ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -d : d;
}

Value Value::strings(const std::vector<std::string>& items) {
  Array a;
  a.reserve(items.size());
  for (const auto& s : items) a.emplace_back(s);
  return Value(std::move(a));
}

// Takes over the texts' buffers instead of copying them; the caller's strings are left in a
// moved-from state.
Value Value::strings(std::vector<std::string>&& items) {
  Array a;
  a.reserve(items.size());
  for (auto& s : items) a.emplace_back(std::move(s));
  return Value(std::move(a));
}

Value Value::dict(std::initializer_list<std::pair<const std::string, Value>> items) {
  return Value(Dictionary(items.begin(), items.end()));
}

Value Value::array(std::initializer_list<Value> items) { return Value(Array(items.begin(), items.end())); }

// No conversion happens here: an Integer 5 gives the empty text, where stringValue() gives "5". On
// a match the reference points into this value and lasts only until its content is replaced or
// destroyed.
const std::string& Value::string() const {
  if (auto* p = std::get_if<std::string>(&v_)) return *p;
  return emptyOf<std::string>();
}
const Bytes& Value::bytes() const {
  if (auto* p = std::get_if<Bytes>(&v_)) return *p;
  return emptyOf<Bytes>();
}
const Array& Value::array() const {
  if (auto* p = std::get_if<Array>(&v_)) return *p;
  return emptyOf<Array>();
}
const Dictionary& Value::dictionary() const {
  if (auto* p = std::get_if<Dictionary>(&v_)) return *p;
  return emptyOf<Dictionary>();
}
Date Value::date() const {
  if (auto* p = std::get_if<Date>(&v_)) return *p;
  // The fallback equals a real date at the 2001 epoch, so only isDate() tells the two apart.
  return Date{};
}

Value::Value(unsigned long long i) {
  // Small numbers must go to the signed alternative: operator== compares alternatives first, so a
  // 5 stored as unsigned would differ from a 5 built from an int.
  if (i > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
    v_ = static_cast<std::uint64_t>(i);
  } else {
    v_ = static_cast<std::int64_t>(i);
  }
}

bool Value::boolean() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    // The unsigned alternative holds only large numbers, hence is never zero. Testing the index
    // first also keeps std::get from throwing on it.
    case Type::Integer: return v_.index() == kUnsignedIndex || std::get<std::int64_t>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0;
    case Type::String: {
      // boolValue of a text: "Y", "y", "T", "t" or a non-zero digit after
      // blanks, an optional sign and leading zeros.
      std::string_view s = skipBlanks(std::get<std::string>(v_));
      if (!s.empty() && (s[0] == 'Y' || s[0] == 'y' || s[0] == 'T' || s[0] == 't')) return true;
      if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
      while (!s.empty() && s[0] == '0') s.remove_prefix(1);
      // Traced: "-007" loses its sign and zeros and is true by the 7; "0.5" stops at the '.' and
      // is false.
      return !s.empty() && s[0] >= '1' && s[0] <= '9';
    }
    // Dates, bytes and containers are false here even when filled, whereas the explicit bool
    // conversion is true for anything but nil.
    default: return false;
  }
}

std::string& Value::mutableString() {
  // Any other type is replaced, not just nil: an Integer 5 becomes "" and its number is lost. The
  // same holds for the two accessors below.
  if (!isString()) v_ = std::string();
  return std::get<std::string>(v_);
}
Array& Value::mutableArray() {
  if (!isArray()) v_ = Array();
  return std::get<Array>(v_);
}
Dictionary& Value::mutableDictionary() {
  if (!isDictionary()) v_ = Dictionary();
  return std::get<Dictionary>(v_);
}

std::int64_t Value::intValue() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer:
      if (v_.index() == kUnsignedIndex) return std::numeric_limits<std::int64_t>::max();
      return std::get<std::int64_t>(v_);
    case Type::Real: {
      double d = std::get<double>(v_);
      if (std::isnan(d)) return 0;
      // The literal is exactly 2^63, as the largest signed integer has no double of its own.
      // Casting a double outside the range is undefined, so both ends and NaN are handled before
      // the cast, which drops the fraction: -2.7 gives -2.
      if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
      if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(d);
    }
    case Type::String: return intValueOf(std::get<std::string>(v_));
    default: return 0;
  }
}

double Value::doubleValue() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::Integer:
      if (auto* u = std::get_if<std::uint64_t>(&v_)) return static_cast<double>(*u);
      return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    case Type::String: return doubleValueOf(std::get<std::string>(v_));
    default: return 0;
  }
}

std::string Value::stringValue() const {
  switch (type()) {
    // Differs from description(), which writes true and false.
    case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
    case Type::Integer:
      if (auto* u = std::get_if<std::uint64_t>(&v_)) return std::to_string(*u);
      return std::to_string(std::get<std::int64_t>(v_));
    case Type::Real: return formatReal(std::get<double>(v_));
    case Type::String: return std::get<std::string>(v_);
    default: return "";
  }
}

std::string Value::description() const {
  std::string out;
  describe(*this, out);
  return out;
}

const Value& Value::get(std::string_view key) const {
  if (auto* d = std::get_if<Dictionary>(&v_)) {
    // The dictionary's std::less<> comparator lets find() take the view without building a
    // std::string. A stored nil looks the same as a missing key; has() tells them apart.
    auto it = d->find(key);
    if (it != d->end()) return it->second;
  }
  return emptyOf<Value>();
}

bool Value::has(std::string_view key) const {
  auto* d = std::get_if<Dictionary>(&v_);
  return d && d->find(key) != d->end();
}

// The value arrives by copy or move before the dictionary is touched, so passing a child of this
// same value works even if its entry is overwritten.
void Value::set(const std::string& key, Value v) { mutableDictionary()[key] = std::move(v); }

void Value::remove(std::string_view key) {
  if (auto* d = std::get_if<Dictionary>(&v_)) {
    auto it = d->find(key);
    if (it != d->end()) d->erase(it);
  }
}

std::vector<std::string> Value::keys() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : dictionary()) out.push_back(k);
  return out;
}

const Value& Value::at(std::size_t i) const {
  if (auto* a = std::get_if<Array>(&v_)) {
    // A negative int index becomes a huge size_t on its way here and fails this test, giving nil.
    if (i < a->size()) return (*a)[i];
  }
  return emptyOf<Value>();
}

void Value::append(Value v) { mutableArray().push_back(std::move(v)); }

std::size_t Value::count() const {
  switch (type()) {
    case Type::Array: return std::get<Array>(v_).size();
    case Type::Dictionary: return std::get<Dictionary>(v_).size();
    // Counts bytes, not characters: a two-byte UTF-8 letter adds 2.
    case Type::String: return std::get<std::string>(v_).size();
    case Type::Bytes: return std::get<Bytes>(v_).size();
    default: return 0;
  }
}

std::vector<std::string> Value::stringList() const {
  std::vector<std::string> out;
  // Elements without a text form become "", so positions are kept: [1, "a", nil] gives "1", "a",
  // "".
  for (const auto& e : array()) out.push_back(e.stringValue());
  return out;
}

bool Value::operator==(const Value& other) const {
  // A whole number read back from a property list as a real still equals the integer.
  if (isInteger() && other.isReal()) return doubleValue() == std::get<double>(other.v_);
  // Swaps the sides so that the test above handles both orders; the recursion ends there.
  if (isReal() && other.isInteger()) return other == *this;
  // Containers compare their elements with this same operator, so [3] equals [3.0]. Other mixed
  // types differ: true is not equal to 1.
  return v_ == other.v_;
}

}  // namespace foundation
