// A scripted run on the virtual clock while a worker thread replies.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Platform/UIKit/Label.h"
#include "Tests/Support/TempFolders.h"
#include "Tests/UIKit1/UiFixture.h"

using namespace ui;

using ScriptThreads = UiTest;

TEST_F(ScriptThreads, AWaitMovesTheTimersAndLetsAWorkersReplyArrive) {
  auto& loop = foundation::RunLoop::main();
  ASSERT_TRUE(loop.clock()->isVirtual());
  auto timerLabel = show(View::make<Label>(Rect(0, 0, 200, 30)));
  auto replyLabel = show(View::make<Label>(Rect(0, 40, 200, 30)));
  loop.scheduleTimer(0.3, false, [&] { timerLabel->setText("定时"); });
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.performOnMain([&] { replyLabel->setText("回复"); }, false);
  });
  std::string path = testsupport::makeTempDir("script") + "/waits.txt";
  std::ofstream(path) << "wait 0.4\nexpect text 定时\nexpect text 回复\n";
  int result = runScript(path);
  worker.join();
  EXPECT_EQ(result, 0);
}

namespace {
// A picture that takes well over half a frame to draw and keeps asking to
// be drawn again, as views do while they fade in.
class SlowPicture : public View {
 public:
  using View::View;
  void draw(GraphicsContext& context, const Rect& dirty) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    View::draw(context, dirty);
  }
};
}  // namespace

TEST_F(ScriptThreads, AWaitLastsItsRealTimeAndKeepsTimersInStepWhileFramesAreSlow) {
  auto& loop = foundation::RunLoop::main();
  auto picture = show(View::make<SlowPicture>(Rect(0, 0, 100, 100)));
  int ticks = 0;
  const auto tick = loop.scheduleTimer(0.1, true, [&] { ++ticks; });
  const auto redraw = loop.scheduleTimer(1.0 / 60, true, [&] { picture->setNeedsDisplay(); });
  std::string path = testsupport::makeTempDir("script") + "/slow.txt";
  std::ofstream(path) << "wait 1\n";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(runScript(path), 0);
  const double lived = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  loop.invalidateTimer(tick);
  loop.invalidateTimer(redraw);
  EXPECT_EQ(ticks, 10);
  // Slices slept one after another would add every frame's 10 ms to its
  // sixtieth of a second: at least 1.6 s.
  EXPECT_LT(lived, 1.45);
}
