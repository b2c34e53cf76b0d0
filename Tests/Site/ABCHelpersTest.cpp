// The utility object's small helpers: colours, text widths, dates and the
// alert delegate's log lines. Apart from the threaded tests: text measurement
// starts pango's own font-loading thread, which ThreadSanitizer cannot see
// into.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_log;
void captureLog(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.push_back(line);
}

class ABCTest : public ::testing::Test {
 protected:
  void SetUp() override { foundation::setLogSink(captureLog); }
  void TearDown() override { foundation::setLogSink(nullptr); }
  static std::vector<std::string> takeLog() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return std::exchange(g_log, {});
  }
  static bool logged(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(ABCTest, SmallHelpers) {
  auto abc = ABC::sharedABC();
  const struct {
    const char* text;
    ui::Color color;
  } colours[] = {
      {"#FF8000", ui::Color::rgba(1.0, 128 / 255.0, 0, 1)},
      {"#00ff7f", ui::Color::rgba(0, 1.0, 127 / 255.0, 1)},
      {"FF8000", ui::Color::blackColor()},
      {"#FF80001", ui::Color::blackColor()},
      {"", ui::Color::blackColor()},
  };
  for (const auto& c : colours) {
    ui::Color got = abc->getUIColor(c.text);
    EXPECT_DOUBLE_EQ(got.r, c.color.r) << c.text;
    EXPECT_DOUBLE_EQ(got.g, c.color.g) << c.text;
    EXPECT_DOUBLE_EQ(got.b, c.color.b) << c.text;
    EXPECT_DOUBLE_EQ(got.a, c.color.a) << c.text;
  }

  float one = abc->getTextWidth("第1话", 14);
  EXPECT_GT(one, 0);
  EXPECT_GT(abc->getTextWidth("第1话 第2话 第3话", 14), one);
  EXPECT_GT(abc->getTextWidth("第1话", 28), one);
  EXPECT_EQ(abc->getTextWidth("", 14), 0);

  // Ten days after the reference date.
  EXPECT_EQ(abc->dateWithTimeInterval(10 * 86400.0 + 43200, "yyyy-MM-dd"), "2001-01-11");

  // The object answers alerts it is the delegate of; the prepared network
  // alert's "重试" is button 1, after the cancel button.
  const ABC::AlertDescription d = ABC::alertDescriptionForError(net::ErrorKind::TimedOut);
  auto retry = ui::AlertView::create(d.title, d.message, abc, d.cancelButtonTitle, d.otherButtonTitles);
  retry->setTag(d.tag);
  retry->show();
  retry->pressButtonAtIndex(1);
  auto update = ui::AlertView::create("", "", abc, "取消", {"更新"});
  update->setTag(0);
  abc->alertView(*update, 1);
  abc->alertView(*retry, 0);
  std::vector<std::string> lines = takeLog();
  EXPECT_TRUE(logged(lines, "重试"));
  EXPECT_TRUE(logged(lines, "新版本"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "重试"), 1);
  ui::AlertView::dismissAllForTesting();
}

}  // namespace
