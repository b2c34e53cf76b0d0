/*
 * Checks how other threads hand work to the main thread through RunLoop::main(). The test's own
 * thread plays the main thread: workers pass closures to performOnMain(), with or without waiting,
 * and the test spins the loop with runUntil() or run() to execute them. The loop is shared by
 * these tests, so the fixture detaches the event source and drains what is left after each one.
 * The last test covers the ids of detached threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"

using foundation::RunLoop;

namespace {

// An event source like the window's: it counts its waits and wakes.
class CountingEventSource : public foundation::EventSource {
 public:
  // A negative timeout waits without limit. woken_ stays set until a wait uses it up, so a
  // wakeUp() that arrives before the wait is not lost: the wait returns at once.
  void waitForEvents(double timeoutSeconds) override {
    std::unique_lock<std::mutex> lock(m_);
    ++waits;
    auto ready = [this] { return woken_; };
    if (timeoutSeconds < 0) cv_.wait(lock, ready);
    else cv_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), ready);
    woken_ = false;
  }
  void wakeUp() override {
    std::lock_guard<std::mutex> lock(m_);
    woken_ = true;
    ++wakes;
    cv_.notify_all();
  }
  void dispatchEvents() override { ++dispatches; }
  // Atomic because wakeUp() may run on a worker while the test's thread reads the counts.
  std::atomic<int> waits{0}, wakes{0}, dispatches{0};

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool woken_ = false;
};

class PerformOnMainTest : public ::testing::Test {
 protected:
  void SetUp() override { RunLoop::main().setClock(nullptr); }
  void TearDown() override {
    // A source is a local of the test body and is gone by now, so the loop must let go of its
    // pointer before drain() runs.
    RunLoop::main().setEventSource(nullptr);
    RunLoop::main().drain();
  }
};

}  // namespace

TEST_F(PerformOnMainTest, WorkerWaitsUntilTheMainThreadRanIt) {
  auto& loop = RunLoop::main();
  std::thread::id ranOn;
  std::atomic<bool> workerDone{false};
  int value = 0;
  foundation::OperationQueue queue("test.perform");
  queue.addOperation([&] {
    EXPECT_FALSE(RunLoop::isMainThread());
    loop.performOnMain(
        [&] {
          ranOn = std::this_thread::get_id();
          value = 1;
        },
        true);
    // With wait, the main thread's work is complete when the call returns.
    EXPECT_EQ(value, 1);
    value = 2;
    workerDone = true;
  });
  // The worker blocks in performOnMain() until this loop runs its closure, so waiting for the
  // queue first would deadlock. The 10 seconds keep a failure from hanging the test.
  EXPECT_TRUE(loop.runUntil([&] { return workerDone.load(); }, 10.0));
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(value, 2);
}

TEST_F(PerformOnMainTest, PerformsWithoutWaitRunInOrder) {
  auto& loop = RunLoop::main();
  std::vector<int> order;
  std::thread worker([&] {
    // i is captured by value, as the closures run after the worker's loop has moved on.
    for (int i = 0; i < 100; ++i) loop.performOnMain([&order, i] { order.push_back(i); }, false);
  });
  // Without wait the calls return unserved, so the worker can be joined before the loop runs and
  // the 100 closures are then queued up.
  worker.join();
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 100; }, 10.0));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(PerformOnMainTest, ExceptionOfTheMainSideReachesTheWaitingWorker) {
  auto& loop = RunLoop::main();
  std::atomic<bool> caught{false};
  std::thread worker([&] {
    try {
      // Thrown on the main thread while the loop runs the closure, yet it must surface here in the
      // worker and not out of runUntil().
      loop.performOnMain([] { throw std::runtime_error("boom"); }, true);
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  EXPECT_TRUE(loop.runUntil([&] { return caught.load(); }, 10.0));
  worker.join();
}

TEST_F(PerformOnMainTest, RunWakesForWorkFromOtherThreadsAndStops) {
  auto& loop = RunLoop::main();
  // No timer is set: run() sleeps until the worker's performs wake it.
  int got = 0;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      foundation::sleepForSeconds(0.01);
      // Waiting for each perform and sleeping in between lets the loop go idle, so run() has to be
      // woken anew each time.
      loop.performOnMain([&] { ++got; }, true);
    }
    // Queued after the three counted performs, so got is 3 by the time run() returns.
    loop.performOnMain([&] { loop.stop(); }, false);
  });
  loop.run();
  worker.join();
  EXPECT_EQ(got, 3);
}

TEST_F(PerformOnMainTest, EventSourceIsWaitedOnAndWokenByWorkers) {
  auto& loop = RunLoop::main();
  CountingEventSource source;
  loop.setEventSource(&source);
  std::atomic<bool> ran{false};
  std::thread worker([&] { loop.performOnMain([&] { ran = true; }, true); });
  EXPECT_TRUE(loop.runUntil([&] { return ran.load(); }, 10.0));
  worker.join();
  EXPECT_GE(source.wakes.load(), 1);
  EXPECT_GE(source.dispatches.load(), 1);
  // The loop dispatches once for each wait, so the counts match once runUntil() has returned.
  EXPECT_EQ(source.waits.load(), source.dispatches.load());
  loop.setEventSource(nullptr);
}

TEST_F(PerformOnMainTest, RealClockTimerFiresWhileRunning) {
  auto& loop = RunLoop::main();
  std::atomic<int> ticks{0};
  auto id = loop.scheduleTimer(0.01, true, [&] { ++ticks; });
  EXPECT_TRUE(loop.runUntil([&] { return ticks.load() >= 3; }, 10.0));
  // A repeating timer left behind would go on calling a closure that refers to the dead ticks.
  loop.invalidateTimer(id);
}

TEST(DetachedThreads, GetTheirOwnIds) {
  std::atomic<std::uint64_t> seen{0};
  std::atomic<bool> done{false};
  auto id = foundation::detachNewThread("download", [&] {
    // Stored before done, so the thread that sees done also sees the id.
    seen = foundation::currentThreadId();
    done = true;
  });
  while (!done) std::this_thread::yield();
  EXPECT_EQ(seen.load(), id);
  EXPECT_NE(id, 0u);
  // 0 is the main thread's id, which is why a detached thread must get a different one.
  EXPECT_EQ(foundation::currentThreadId(), 0u);
}
