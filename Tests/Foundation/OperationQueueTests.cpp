#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Foundation/OperationQueue.h"

using foundation::OperationQueue;
using foundation::QueuePriority;

namespace {

// Holds the queue's worker inside an operation until released, so the test
// can arrange what waits behind it.
class Gate {
 public:
  // Runs on the queue's thread. entered_ is a stored flag, so waitUntilEntered() works whichever
  // side comes first, and wait() gives up the mutex while it sleeps, so open() can get in.
  void enterAndWait() {
    std::unique_lock<std::mutex> lock(m_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  // Call this before queueing more: until the worker is inside the gate, a later operation of
  // higher priority could be picked ahead of the gate's own.
  void waitUntilEntered() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return entered_; });
  }
  // open_ is not reset, so a gate holds the worker once; the test that loops makes a new gate per
  // pass.
  void open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false, open_ = false;
};

// Polls cond (it has no signal of its own) for at most 20 s.
bool eventually(const std::function<bool()>& cond) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

TEST(OperationQueue, HighestPriorityFirstThenFirstInFirstOut) {
  OperationQueue queue("test.order");
  Gate gate;
  std::mutex m;
  std::vector<std::string> order;
  // s is captured by value because the closure runs after record() has returned. order and m are
  // declared after the queue and so destroyed before it, which is why the test must wait for the
  // operations before it ends.
  auto record = [&](std::string s) {
    return [&, s] {
      std::lock_guard<std::mutex> lock(m);
      order.push_back(s);
    };
  };
  queue.addOperation([&] { gate.enterAndWait(); });
  gate.waitUntilEntered();
  queue.addOperation(record("normal1"), QueuePriority::Normal);
  queue.addOperation(record("low"), QueuePriority::Low);
  queue.addOperation(record("veryHigh"), QueuePriority::VeryHigh);
  queue.addOperation(record("normal2"), QueuePriority::Normal);
  queue.addOperation(record("veryLow"), QueuePriority::VeryLow);
  queue.addOperation(record("high"), QueuePriority::High);
  // A bare 0 ranks with Normal, so normal3 runs after normal2. 100 ranks with VeryHigh and not
  // above it, so "clamped" runs behind the earlier "veryHigh".
  queue.addOperation(record("normal3"), 0);
  queue.addOperation(record("clamped"), 100);  // out of range: treated as the highest
  // Eight waiting plus the one held in the gate.
  EXPECT_EQ(queue.operationCount(), 9u) << "the running operation counts";
  gate.open();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(order, (std::vector<std::string>{"veryHigh", "clamped", "high", "normal1", "normal2", "normal3", "low",
                                             "veryLow"}));
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, RunsOneOperationAtATimeOnItsOwnThread) {
  OperationQueue queue("test.serial");
  std::atomic<int> running{0}, maxRunning{0};
  std::atomic<bool> allOnQueueThread{true};
  std::vector<std::shared_ptr<foundation::Operation>> ops;
  for (int i = 0; i < 50; ++i) {
    ops.push_back(queue.addOperation([&] {
      int now = ++running;
      int seen = maxRunning.load();
      // Raises maxRunning to now unless it is already that high. A failed exchange reloads seen,
      // so the loop tries again or finds that now is no longer greater.
      while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
      }
      if (!queue.isOnQueueThread()) allOnQueueThread = false;
      // Yields while still counted in running, which gives an overlapping operation a chance to
      // show up as 2.
      std::this_thread::yield();
      --running;
    }));
  }
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(maxRunning.load(), 1);
  EXPECT_TRUE(allOnQueueThread.load());
  EXPECT_FALSE(queue.isOnQueueThread());
  for (auto& op : ops) EXPECT_TRUE(op->isFinished());
}

TEST(OperationQueue, CancelDropsWaitingOperationsButNotTheRunningOne) {
  OperationQueue queue("test.cancel");
  Gate gate;
  std::atomic<int> ran{0};
  auto running = queue.addOperation([&] {
    gate.enterAndWait();
    ++ran;
  });
  gate.waitUntilEntered();
  // One waits above the default priority and one below it, so the cancel has to reach both ends.
  auto waiting1 = queue.addOperation([&] { ++ran; }, 8);
  auto waiting2 = queue.addOperation([&] { ++ran; }, -8);
  EXPECT_TRUE(running->isExecuting());
  queue.cancelAllOperations();
  // Cancelled operations leave the count at once, while the worker is still held.
  EXPECT_EQ(queue.operationCount(), 1u);
  EXPECT_TRUE(waiting1->isCancelled());
  EXPECT_TRUE(waiting2->isCancelled());
  EXPECT_FALSE(running->isCancelled());
  gate.open();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(running->isFinished());

  // The queue keeps working after a cancel.
  auto later = queue.addOperation([&] { ++ran; });
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 2);
}

TEST(OperationQueue, CancelledOperationThatWaitsIsSkipped) {
  OperationQueue queue("test.cancelone");
  Gate gate;
  std::atomic<int> ran{0};
  queue.addOperation([&] { gate.enterAndWait(); });
  gate.waitUntilEntered();
  // The steps of 10 and 1 tell the operations apart in one total: 1 means the cancel worked, 11
  // that both ran.
  auto skipped = queue.addOperation([&] { ran += 10; });
  queue.addOperation([&] { ran += 1; });
  skipped->cancel();
  gate.open();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 1);
}

// A caller that keeps an operation to cancel it later must not keep alive
// what the closure captured, or an object holding its own operation leaks.
TEST(OperationQueue, CancelledOperationsLetGoOfTheirCaptures) {
  OperationQueue queue("test.captures");
  for (bool cancelAll : {false, true}) {
    Gate gate;
    queue.addOperation([&] { gate.enterAndWait(); });
    gate.waitUntilEntered();
    auto captured = std::make_shared<int>(1);
    std::weak_ptr<int> watch = captured;
    auto kept = queue.addOperation([captured] { (void)captured; });
    // From here the closure is the sole owner of the int. kept still holds the operation at the
    // check below, so watch expires only if the operation itself has dropped its closure.
    captured.reset();
    if (cancelAll) {
      queue.cancelAllOperations();  // dropped while it waits
    } else {
      kept->cancel();  // skipped by the worker
    }
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(watch.expired()) << (cancelAll ? "cancelAllOperations" : "cancel");
  }
}

TEST(OperationQueue, LoweringPrioritiesIncludesTheRunningOneAndStopsAtTheFloor) {
  OperationQueue queue("test.lower");
  Gate gate;
  std::mutex m;
  std::vector<std::string> order;
  auto record = [&](std::string s) {
    return [&, s] {
      std::lock_guard<std::mutex> lock(m);
      order.push_back(s);
    };
  };
  queue.addOperation([&] { gate.enterAndWait(); }, 8);
  gate.waitUntilEntered();
  queue.addOperation(record("was0"), 0);
  queue.addOperation(record("was-8"), -8);
  // Listed with the running operation first, then in the order of adding.
  EXPECT_EQ(queue.priorities(), (std::vector<int>{8, 0, -8}));
  queue.lowerPriorities();
  // The default step is 4: 8 becomes 4, 0 becomes -4, and -8 stays at the floor.
  EXPECT_EQ(queue.priorities(), (std::vector<int>{4, -4, -8}));
  // The feed's own request then passes the ones that waited.
  queue.addOperation(record("feed"), 8);
  queue.lowerPriorities(4);
  queue.lowerPriorities(4);
  // Two steps of 4 take the running one from 4 to -4, was0 from -4 to -8, and feed from 8 to 0.
  EXPECT_EQ(queue.priorities(), (std::vector<int>{-4, -8, -8, 0}));
  gate.open();
  queue.waitUntilAllOperationsAreFinished();
  // was0 and was-8 now tie at -8, so the older one goes first.
  EXPECT_EQ(order, (std::vector<std::string>{"feed", "was0", "was-8"}));
}

TEST(OperationQueue, AddingFromManyThreadsLosesNothing) {
  OperationQueue queue("test.many");
  std::atomic<int> ran{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&] {
      // i % 5 spreads the operations over -8, -4, 0, 4 and 8. Four threads adding 200 each make
      // the 800 expected below.
      for (int i = 0; i < 200; ++i) queue.addOperation([&] { ++ran; }, (i % 5) * 4 - 8);
    });
  }
  for (auto& p : producers) p.join();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 800);
}

TEST(OperationQueue, DestructorFinishesTheRunningOperationAndDropsTheRest) {
  std::atomic<int> ran{0};
  Gate gate;
  std::shared_ptr<foundation::Operation> waiting;
  std::thread opener;
  std::atomic<bool> destructorBegan{false};
  {
    OperationQueue queue("test.dtor");
    queue.addOperation([&] {
      gate.enterAndWait();
      ++ran;
    });
    gate.waitUntilEntered();
    waiting = queue.addOperation([&] { ran += 100; });
    // The first operation ends only once the destructor has cancelled what
    // waits, so the destructor runs while it still works.
    opener = std::thread([&] {
      destructorBegan = eventually([&] { return waiting->isCancelled(); });
      gate.open();
    });
  }
  opener.join();
  EXPECT_TRUE(destructorBegan.load());
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(waiting->isCancelled());
}

TEST(OperationQueue, OperationMayDestroyItsOwnQueue) {
  // The operation ends up with the only reference, and owns what it touches:
  // on a deadlock the test fails at its bounded wait and leaves nothing
  // dangling. The test keeps its own reference while it adds the operation,
  // as every caller must, and lets go of it before the operation goes on.
  struct Shared {
    std::shared_ptr<OperationQueue> queue;
    std::promise<void> go;
    std::future<void> goSeen = go.get_future();
    std::promise<void> done;
  };
  auto shared = std::make_shared<Shared>();
  auto queue = std::make_shared<OperationQueue>("test.self");
  std::weak_ptr<OperationQueue> weak = queue;
  shared->queue = queue;
  auto finished = shared->done.get_future();
  queue->addOperation([shared] {
    shared->goSeen.wait();
    shared->queue.reset();  // the last reference: the queue goes from its own thread
    shared->done.set_value();
  });
  queue.reset();
  shared->go.set_value();
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the queue's end never returned on its own worker";
  EXPECT_TRUE(weak.expired());
}
