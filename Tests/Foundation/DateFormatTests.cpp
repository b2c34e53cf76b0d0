/*
 * Formats one fixed instant with a table of patterns, then asks for its local month and day. The
 * fixture sets the process's time zone before the test and restores it afterwards, so the expected
 * texts hold on any machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "Platform/Foundation/DateFormat.h"

using foundation::Date;

namespace {

// China Standard Time as a POSIX rule, so the tests need no zone database.
class DateFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Remembered separately, because an unset variable and an empty one must be restored
    // differently.
    hadTz_ = tz != nullptr;
    if (tz) oldTz_ = tz;
    // POSIX counts westward, so -8 means eight hours ahead of UTC.
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  bool hadTz_ = false;
  std::string oldTz_;
};

// 2020-03-04 05:06:07.25 in Beijing is 2020-03-03 21:06:07.25 UTC.
const Date kSample = Date::fromUnix(1583269567.25);

}  // namespace

TEST_F(DateFormatTest, FormatsInLocalTime) {
  struct {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"MM-dd HH:mm:ss", "03-04 05:06:07"},
      {"yyyy-MM-dd HH:mm", "2020-03-04 05:06"},
      {"yy/M/d h:mm a", "20/3/4 5:06 AM"},
      {"HH:mm:ss.SSS", "05:06:07.250"},
      {"EEE, d MMM yyyy", "Wed, 4 Mar 2020"},
      {"'更新于' yyyy'年'", "更新于 2020年"},
      {"'o''clock' H", "o'clock 5"},
      {"EEEE, MMMM d", "Wednesday, March 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(foundation::formatDate(kSample, c.pattern), c.text) << c.pattern;
  EXPECT_EQ(foundation::localMonth(kSample), 3);
  EXPECT_EQ(foundation::localDay(kSample), 4);
}
