/*
 * Checks the main run loop's timers, delayed performs, inline calls and blocking waits while a
 * virtual clock is moved by hand. A typical test schedules callbacks that record into local
 * variables, calls advance, then compares what was recorded. The loop is one shared object, so the
 * fixture installs a new clock before each body and afterwards invalidates the ids that track
 * collected. Callbacks hold references to a test's locals, so a timer that outlived its test would
 * touch dead variables.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/RunLoop.h"

using foundation::RunLoop;
using foundation::VirtualClock;

namespace {

// Every test gets a fresh virtual clock on the main loop and leaves no timer behind.
class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<VirtualClock>();
    loop().setClock(clock_);
  }
  void TearDown() override {
    // The list also holds ids that have already fired or been invalidated, so invalidating a dead
    // id has to be harmless. The clock goes last, after drain has run without these timers.
    for (auto id : ids_) loop().invalidateTimer(id);
    loop().drain();
    loop().setClock(nullptr);
  }
  static RunLoop& loop() { return RunLoop::main(); }
  foundation::TimerId track(foundation::TimerId id) {
    ids_.push_back(id);
    return id;
  }
  std::shared_ptr<VirtualClock> clock_;
  std::vector<foundation::TimerId> ids_;
};

}  // namespace

TEST_F(RunLoopTest, OneShotTimerFiresOnceAtItsTime) {
  int fired = 0;
  auto id = track(loop().scheduleTimer(40.0, false, [&] { ++fired; }));
  EXPECT_DOUBLE_EQ(loop().secondsToNextTimer(), 40.0);
  loop().advance(39.9);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(loop().isTimerValid(id));
  loop().advance(0.1);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(loop().isTimerValid(id));
  loop().advance(100);
  EXPECT_EQ(fired, 1);
  // A negative answer means that no timer is pending.
  EXPECT_LT(loop().secondsToNextTimer(), 0);
}

TEST_F(RunLoopTest, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
  std::vector<double> times;
  auto id = track(loop().scheduleTimer(0.1, true, [&] { times.push_back(loop().now()); }));
  double start = loop().now();
  loop().advance(1.0);
  // One advance has to deliver every due firing, not just one: 0.1, 0.2 and so on up to 1.0, the
  // last falling on the end of the advance. Inside a callback now() gives that firing's own time,
  // not the time advance is heading for.
  ASSERT_EQ(times.size(), 10u);
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i] - start, 0.1 * (i + 1), 1e-9);
  loop().invalidateTimer(id);
  loop().advance(1.0);
  EXPECT_EQ(times.size(), 10u);
}

TEST_F(RunLoopTest, TimersFireInTimeOrderDuringOneAdvance) {
  std::vector<std::string> order;
  // The label relies on a new virtual clock starting at 1000: a firing at 1001 gives "tick@1".
  track(loop().scheduleTimer(1.0, true, [&] { order.push_back("tick@" + std::to_string(int(loop().now() - 1000))); }));
  track(loop().performAfterDelay(0.3, {}, "tap", [&] { order.push_back("tap"); }));
  track(loop().scheduleTimer(2.5, false, [&] { order.push_back("once"); }));
  loop().advance(3.0);
  EXPECT_EQ(order, (std::vector<std::string>{"tap", "tick@1", "tick@2", "once", "tick@3"}));
}

TEST_F(RunLoopTest, TimerMayInvalidateItselfAndScheduleAnother) {
  int ticks = 0, followUps = 0;
  // The id is declared first and captured by reference because scheduleTimer returns it only after
  // the callback is built; a copy would still hold 0.
  foundation::TimerId id = 0;
  id = track(loop().scheduleTimer(1.0, true, [&] {
    if (++ticks == 3) {
      loop().invalidateTimer(id);
      track(loop().scheduleTimer(0.5, false, [&] { ++followUps; }));
    }
  }));
  // The third tick comes at 3 s and its follow-up at 3.5 s, so a timer scheduled from a callback
  // still fires within the same advance.
  loop().advance(10);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(followUps, 1);
}

TEST_F(RunLoopTest, ReleasedTargetStopsItsTimersAndPerforms) {
  auto screen = std::make_shared<int>(0);
  int timerCalls = 0, performCalls = 0;
  auto timer = track(loop().scheduleTimer(1.0, true, [&] { ++timerCalls; }, screen));
  track(loop().performAfterDelay(0.3, screen, "hideGuide", [&] { ++performCalls; }));
  loop().advance(1.0);
  EXPECT_EQ(timerCalls, 1);
  EXPECT_EQ(performCalls, 1);
  track(loop().performAfterDelay(0.3, screen, "hideGuide", [&] { ++performCalls; }));
  // The loop must not keep the target alive: this drops the last owner while the repeating timer
  // and the second perform are both pending.
  screen.reset();
  loop().advance(5.0);
  EXPECT_EQ(timerCalls, 1);
  EXPECT_EQ(performCalls, 1);
  EXPECT_FALSE(loop().isTimerValid(timer));
}

TEST_F(RunLoopTest, CancelPerformsByTargetAndSelector) {
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(2);
  std::vector<std::string> ran;
  track(loop().performAfterDelay(0.3, a, "singleTap", [&] { ran.push_back("a.singleTap"); }));
  track(loop().performAfterDelay(0.3, a, "hide", [&] { ran.push_back("a.hide"); }));
  track(loop().performAfterDelay(0.3, b, "singleTap", [&] { ran.push_back("b.singleTap"); }));
  track(loop().performAfterDelay(0.3, b, "hide", [&] { ran.push_back("b.hide"); }));
  auto plain = track(loop().scheduleTimer(0.3, false, [&] { ran.push_back("timer"); }, a));
  loop().cancelPerforms(a.get(), "singleTap");
  loop().cancelPerforms(b.get());
  loop().advance(0.3);
  // Both survivors are due at 0.3 and run in the order they were scheduled. The plain timer has
  // target a but no selector, so cancelling "singleTap" passes it by.
  EXPECT_EQ(ran, (std::vector<std::string>{"a.hide", "timer"}));
  EXPECT_FALSE(loop().isTimerValid(plain));
}

TEST_F(RunLoopTest, PerformOnMainRunsInlineOnTheMainThread) {
  ASSERT_TRUE(RunLoop::isMainThread());
  bool ran = false;
  loop().performOnMain([&] { ran = true; }, false);
  EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, RunUntilTurnsTheLoopUntilTheConditionHolds) {
  int n = 0;
  // With the virtual clock, time only moves when a test says so; performs
  // due now still get their turns.
  std::function<void()> step = [&] {
    // The callback queues itself again through a reference, so step must stay in scope until the
    // chain ends at n == 5.
    if (++n < 5) track(loop().performAfterDelay(0, {}, "step", step));
  };
  track(loop().performAfterDelay(0, {}, "step", step));
  EXPECT_TRUE(loop().runUntil([&] { return n == 5; }, 5.0));
  EXPECT_FALSE(loop().runUntil([] { return false; }, 0.02));
}

TEST_F(RunLoopTest, StopEndsRun) {
  int ticks = 0;
  track(loop().performAfterDelay(0, {}, "first", [&] {
    ++ticks;
    loop().stop();
  }));
  loop().run();
  EXPECT_EQ(ticks, 1);
}
