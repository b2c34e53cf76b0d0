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
