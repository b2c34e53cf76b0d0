/*
 * Pins down how a Value reads as a number, text, boolean, list or date, and what it gives when the
 * content does not fit. The table of number texts is checked by one helper that runs twice, first
 * in the current locale and then in one with a decimal comma, and both runs must agree. The
 * remaining tests build small values and check conversions, lookups and equality. A reading that
 * makes no sense yields zero, empty or nil rather than an error.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>

#include "Platform/Foundation/Value.h"

using foundation::Value;

namespace {

// The two readings are separate: the integer one is not the double cut short, as "1e3" gives 1 and
// 1000.0.
struct NumberCase {
  const char* text;
  long long intValue;
  double doubleValue;
};

// Leading white space and one sign are accepted, and reading stops at the first character that
// does not fit. For "2.5e-2x" the integer reading stops at the point and gives 2, while the double
// reading takes the exponent, stops at x and gives 0.025. Hexadecimal, "inf" and "nan", which
// strtod would take, count as no number. Integers out of range stop at the nearest limit.
const NumberCase kNumberCases[] = {
    {"42", 42, 42.0},
    {"   \t\n7 apples", 7, 7.0},
    {"-15", -15, -15.0},
    {"+3", 3, 3.0},
    {"3.75", 3, 3.75},
    {"-0.5", 0, -0.5},
    {".25", 0, 0.25},
    {"1e3", 1, 1000.0},
    {"2.5e-2x", 2, 0.025},
    {"12abc", 12, 12.0},
    {"1,5", 1, 1.0},  // a comma never counts as a decimal point
    {"abc", 0, 0.0},
    {"", 0, 0.0},
    {"-", 0, 0.0},
    {"- 5", 0, 0.0},
    {"0x1A", 0, 0.0},
    {"inf", 0, 0.0},
    {"nan", 0, 0.0},
    {"99999999999999999999", std::numeric_limits<long long>::max(), 1e20},
    {"-99999999999999999999", std::numeric_limits<long long>::min(), -1e20},
    {"第3话", 0, 0.0},
};

void expectNumberReadings() {
  for (const auto& c : kNumberCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Value(c.text).intValue(), c.intValue);
    EXPECT_DOUBLE_EQ(Value(c.text).doubleValue(), c.doubleValue);
    EXPECT_EQ(foundation::intValueOf(c.text), c.intValue);
  }
}

}  // namespace

TEST(Value, NumberReadingsOfTexts) { expectNumberReadings(); }

TEST(Value, NumberReadingsIgnoreACommaDecimalLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
  const char* chosen = nullptr;
  // Copied into a string, because a later setlocale call may overwrite the text it returned.
  std::string previous = std::setlocale(LC_ALL, nullptr);
  for (const char* n : names) {
    if (std::setlocale(LC_ALL, n)) {
      chosen = n;
      break;
    }
  }
  // No call succeeded, so the locale is unchanged and needs no restoring.
  if (!chosen) GTEST_SKIP() << "no comma-decimal locale installed (scripts/install-deps makes de_DE.UTF-8)";
  char buf[16];
  // Proves that the locale really prints a comma; without this the readings below could pass
  // without testing anything.
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  ASSERT_STREQ(buf, "1,5") << "locale " << chosen << " does not use a decimal comma";
  expectNumberReadings();
  // Writing numbers must ignore the locale as well as reading them.
  EXPECT_EQ(Value(2.5).stringValue(), "2.5");
  EXPECT_EQ(Value(0.1).stringValue(), "0.1");
  // The locale belongs to the whole process, so later tests would inherit it.
  std::setlocale(LC_ALL, previous.c_str());
}

TEST(Value, NumberReadingsOfNumbers) {
  // Fractions are cut towards zero, not rounded down: -3.9 gives -3. Out-of-range and NaN inputs
  // need rules of their own, since a plain C++ cast is undefined for them.
  EXPECT_EQ(Value(3.9).intValue(), 3);
  EXPECT_EQ(Value(-3.9).intValue(), -3);
  EXPECT_EQ(Value(true).intValue(), 1);
  EXPECT_EQ(Value(1e300).intValue(), std::numeric_limits<long long>::max());
  EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()).intValue(), 0);
  EXPECT_DOUBLE_EQ(Value(7).doubleValue(), 7.0);
  EXPECT_FLOAT_EQ(Value("1.5").floatValue(), 1.5f);
  EXPECT_EQ(Value().intValue(), 0);
  EXPECT_EQ(Value::array({1, 2}).intValue(), 0);
  // An unsigned number above the signed range is an integer of its own value.
  const Value big(18446744073709551615ULL);
  EXPECT_TRUE(big.isInteger());
  EXPECT_EQ(big.intValue(), std::numeric_limits<long long>::max());
  EXPECT_DOUBLE_EQ(big.doubleValue(), 18446744073709551615.0);
  EXPECT_TRUE(big.boolean());
  // The bits of 2^64 - 1 read as a signed number are -1, so a comparison of bits alone would call
  // these equal.
  EXPECT_NE(big, Value(-1));
  EXPECT_EQ(Value(7ULL), Value(7));
}

// A whole real loses its fraction, so 1.0 gives "1", while nil and arrays give empty text.
TEST(Value, StringValueOfNumbers) {
  struct {
    Value v;
    const char* text;
  } cases[] = {{Value(12), "12"}, {Value(-3), "-3"}, {Value(1.0), "1"}, {Value(0.5), "0.5"},
               {Value(1.2), "1.2"}, {Value(true), "1"}, {Value("文字"), "文字"}, {Value(), ""},
               {Value(18446744073709551615ULL), "18446744073709551615"},
               {Value::array({1}), ""}};
  for (const auto& c : cases) EXPECT_EQ(c.v.stringValue(), c.text) << c.v.description();
}

TEST(Value, BooleanOfTexts) {
  // Leading spaces and zeros are passed over: "007" is true because of the 7, while "000" has
  // nothing left to make it true.
  struct {
    const char* text;
    bool value;
  } cases[] = {{"1", true}, {"0", false}, {"YES", true}, {"yes", true}, {"true", true}, {"NO", false},
               {"  t", true}, {"007", true}, {"000", false}, {"-1", true}, {"", false}, {"x", false}};
  for (const auto& c : cases) EXPECT_EQ(Value(c.text).boolean(), c.value) << c.text;
}

TEST(Value, MissingFieldsReadAsEmptyValues) {
  Value record = Value::dict({{"url", "a/b.html"}, {"list", Value::strings({"x", "y"})}});
  EXPECT_TRUE(record["nothing"].isNil());
  // A lookup in nil gives nil again, so a chain of keys needs no check at each level.
  EXPECT_EQ(record["nothing"]["deeper"].string(), "");
  EXPECT_TRUE(record["url"].array().empty());
  EXPECT_TRUE(record["list"][5].isNil());
  EXPECT_EQ(record["list"].stringList(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(record.count(), 2u);
  // Keys come back sorted, although "url" was given first.
  EXPECT_EQ(record.keys(), (std::vector<std::string>{"list", "url"}));

  Value v;
  // Setting a key turns a nil value into a dictionary, as append below turns one into a list.
  v.set("a", 1);
  v["a"];
  EXPECT_TRUE(v.isDictionary());
  v.remove("a");
  EXPECT_EQ(v.count(), 0u);
  Value list;
  list.append("one");
  EXPECT_EQ(list.count(), 1u);
}

TEST(Value, DeepEquality) {
  // Builds a new tree on each call, so equality has to come from the contents and not from shared
  // storage.
  auto make = [](const char* leaf) {
    return Value::dict({{"name", "海贼王"},
                        {"chapters", Value::array({Value::dict({{"index", 1}, {"title", leaf}})})},
                        {"data", Value(foundation::Bytes{1, 2, 3})}});
  };
  EXPECT_EQ(make("第1话"), make("第1话"));
  EXPECT_NE(make("第1话"), make("第2话"));
  EXPECT_EQ(Value(2), Value(2.0));  // a property list may give a whole number back as a real
  EXPECT_NE(Value(2), Value("2"));
  EXPECT_NE(Value(), Value(0));
  EXPECT_NE(Value::array({}), Value::dict({}));
}

TEST(Value, Dates) {
  // 978307200 is the start of 2001 in Unix time; one day more must read as 86400 seconds.
  auto d = foundation::Date::fromUnix(978307200.0 + 86400.0);
  EXPECT_DOUBLE_EQ(d.secondsSince2001, 86400.0);
  EXPECT_DOUBLE_EQ(d.unixSeconds(), 978393600.0);
  EXPECT_GT(foundation::Date::now().secondsSince2001, 7e8);  // after 2023
}
