#pragma once
// The records and property lists of the system: a small dynamically typed value.
//
// Values have value semantics (copying copies the tree); they are not shared
// between threads while one of them mutates it. Dictionaries keep their keys
// sorted, which is also the order a property list writes them in.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace foundation {

using Bytes = std::vector<std::uint8_t>;

// A point in time, as seconds since 2001-01-01 00:00:00 UTC.
struct Date {
  double secondsSince2001 = 0;
  static Date now();
  static Date fromUnix(double unixSeconds);
  double unixSeconds() const;
  bool operator==(const Date&) const = default;
};

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;

class Value {
 public:
  enum class Type { Nil, Bool, Integer, Real, String, Bytes, Date, Array, Dictionary };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(static_cast<std::int64_t>(i)) {}
  Value(long i) : v_(static_cast<std::int64_t>(i)) {}
  Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
  Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
  // Unsigned numbers above the signed range keep their value.
  Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}
  Value(unsigned long long i);
  Value(double d) : v_(d) {}
  Value(float d) : v_(static_cast<double>(d)) {}
  Value(const char* s) : v_(std::string(s ? s : "")) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(foundation::Bytes b) : v_(std::move(b)) {}
  Value(foundation::Date d) : v_(d) {}
  Value(foundation::Array a) : v_(std::move(a)) {}
  Value(foundation::Dictionary d) : v_(std::move(d)) {}
  // An array of texts, the most common record field.
  static Value strings(const std::vector<std::string>& items);
  static Value strings(std::vector<std::string>&& items);
  // A dictionary from key/value pairs: Value::dict({{"url", u}, {"label", l}}).
  static Value dict(std::initializer_list<std::pair<const std::string, Value>> items);
  static Value array(std::initializer_list<Value> items);

  Type type() const { return v_.index() == kUnsignedIndex ? Type::Integer : static_cast<Type>(v_.index()); }
  bool isNil() const { return type() == Type::Nil; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isReal() const { return type() == Type::Real; }
  bool isNumber() const { return isInteger() || isReal() || isBool(); }
  bool isString() const { return type() == Type::String; }
  bool isBytes() const { return type() == Type::Bytes; }
  bool isDate() const { return type() == Type::Date; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }
  explicit operator bool() const { return !isNil(); }

  // Typed access; the const forms return an empty value of the type when the
  // value is of another type, so reading a missing field never throws.
  const std::string& string() const;
  const foundation::Bytes& bytes() const;
  const foundation::Array& array() const;
  const foundation::Dictionary& dictionary() const;
  foundation::Date date() const;
  bool boolean() const;  // numbers: non-zero; texts: boolValue rules
  // Mutable access converts a nil value into an empty value of the type.
  std::string& mutableString();
  foundation::Array& mutableArray();
  foundation::Dictionary& mutableDictionary();

  // The number readings of texts and numbers, as the site's pages and the
  // stored settings need them: leading blanks skipped, longest numeric prefix,
  // 0 on failure, always in the C locale. An integer above the signed range
  // reads as the largest signed one.
  std::int64_t intValue() const;
  double doubleValue() const;
  float floatValue() const { return static_cast<float>(doubleValue()); }
  // Texts stay as they are; numbers print as "%d" or "%g"-like text; others "".
  std::string stringValue() const;
  // A short human readable form for logs.
  std::string description() const;

  // Dictionary helpers. get() of a missing key (or of a non-dictionary) is nil.
  const Value& get(std::string_view key) const;
  const Value& operator[](std::string_view key) const { return get(key); }
  bool has(std::string_view key) const;
  void set(const std::string& key, Value v);  // makes a nil value a dictionary
  void remove(std::string_view key);
  std::vector<std::string> keys() const;

  // Array helpers. at() out of range is nil.
  const Value& at(std::size_t i) const;
  const Value& operator[](std::size_t i) const { return at(i); }
  const Value& operator[](int i) const { return at(static_cast<std::size_t>(i)); }
  void append(Value v);  // makes a nil value an array
  // Elements of an array (or entries of a dictionary); 0 for other values,
  // the length for texts and bytes.
  std::size_t count() const;
  // An array of texts read back: every element's stringValue().
  std::vector<std::string> stringList() const;

  bool operator==(const Value& other) const;
  bool operator!=(const Value& other) const { return !(*this == other); }

 private:
  // The last alternative holds only integers above the signed range, so that
  // each number has one form.
  static constexpr std::size_t kUnsignedIndex = 9;
  std::variant<std::monostate, bool, std::int64_t, double, std::string, foundation::Bytes,
               foundation::Date, foundation::Array, foundation::Dictionary, std::uint64_t>
      v_;
};

// The C-locale number readings of a text, shared by Value and by callers that
// hold plain strings.
std::int64_t intValueOf(std::string_view text);
double doubleValueOf(std::string_view text);

}  // namespace foundation
