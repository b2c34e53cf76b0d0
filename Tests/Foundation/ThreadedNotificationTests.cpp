#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"

using foundation::Notification;
using foundation::NotificationCenter;

namespace {
NotificationCenter& center() { return NotificationCenter::defaultCenter(); }
}  // namespace

// A worker posts; while the first handler runs, the main thread removes the
// second registration. Once removeObserver has returned it must not fire.
TEST(ThreadedNotifications, RemovalFromAnotherThreadDuringAPost) {
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  std::mutex m;
  std::condition_variable cv;
  bool inFirst = false, removed = false;
  std::atomic<int> secondCalls{0};
  center().addObserver(first, "threaded", [&](const Notification&) {
    std::unique_lock<std::mutex> lock(m);
    inFirst = true;
    cv.notify_all();
    cv.wait(lock, [&] { return removed; });
  });
  center().addObserver(second, "threaded", [&](const Notification&) { ++secondCalls; });

  std::thread worker([] { center().post("threaded"); });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return inFirst; });
  }
  center().removeObserver(second.get(), "threaded");
  {
    std::lock_guard<std::mutex> lock(m);
    removed = true;
    cv.notify_all();
  }
  worker.join();
  EXPECT_EQ(secondCalls.load(), 0);
  center().removeObserver(first.get());
}

// The observer is released on one thread while another posts: the handler
// either runs with the observer alive or not at all, and the observer ends
// by the main thread's next turn (a post that held it last hands it there).
TEST(ThreadedNotifications, ObserverReleasedWhilePostsRun) {
  foundation::RunLoop::main().setMainThread();
  for (int round = 0; round < 50; ++round) {
    auto screen = std::make_shared<std::vector<int>>(16, 7);
    std::weak_ptr<std::vector<int>> weak = screen;
    std::atomic<bool> sawDead{false};
    center().addObserver(screen, "release", [weak, &sawDead](const Notification&) {
      auto alive = weak.lock();
      if (!alive) sawDead = true;
      else if ((*alive)[15] != 7) sawDead = true;
    });
    std::thread poster([] {
      for (int i = 0; i < 20; ++i) center().post("release");
    });
    screen.reset();
    poster.join();
    foundation::RunLoop::main().drain();
    EXPECT_FALSE(sawDead.load());
    EXPECT_EQ(center().observerCount("release"), 0u);
  }
}

// A screen closed on the main thread while a worker's post is calling it:
// the post held the last reference, and the screen still ends on the main
// thread, which owns it (its views are taken down in its destructor).
TEST(ThreadedNotifications, AnObserverLetGoDuringAWorkersPostEndsOnTheMainThread) {
  struct Screen {
    std::thread::id* endedOn;
    ~Screen() { *endedOn = std::this_thread::get_id(); }
  };
  auto& loop = foundation::RunLoop::main();
  loop.setMainThread();
  std::thread::id endedOn;
  auto screen = std::make_shared<Screen>(Screen{&endedOn});
  std::mutex m;
  std::condition_variable cv;
  bool called = false, closed = false;
  center().addObserver(screen, "reply", [&](const Notification&) {
    std::unique_lock<std::mutex> lock(m);
    called = true;
    cv.notify_all();
    cv.wait(lock, [&] { return closed; });
  });
  std::thread worker([] { center().post("reply"); });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return called; });
  }
  screen.reset();  // closed while the call runs
  {
    std::lock_guard<std::mutex> lock(m);
    closed = true;
    cv.notify_all();
  }
  const std::thread::id workerId = worker.get_id();
  worker.join();
  EXPECT_NE(endedOn, workerId);
  EXPECT_TRUE(loop.runUntil([&] { return endedOn != std::thread::id(); }, 10));
  EXPECT_EQ(endedOn, std::this_thread::get_id());
}

// Handlers run with no lock of the centre held: one that hands work to the
// main thread and waits does not block the main thread's own use of the centre.
TEST(ThreadedNotifications, HandlerWaitingForMainThreadDoesNotDeadlock) {
  auto& loop = foundation::RunLoop::main();
  loop.setClock(nullptr);
  auto requester = std::make_shared<int>(0);
  std::atomic<bool> done{false};
  int mainSide = 0;
  center().addObserver(requester, "getComicData:1,0", [&](const Notification& n) {
    loop.performOnMain(
        [&] {
          // On the main thread, the screen unregisters itself, as it does on a reply.
          center().removeObserver(requester.get(), "getComicData:1,0");
          mainSide = static_cast<int>(n.object.intValue());
        },
        true);
    done = true;
  });
  std::thread worker([] { center().post("getComicData:1,0", 42); });
  EXPECT_TRUE(loop.runUntil([&] { return done.load(); }, 10.0));
  worker.join();
  EXPECT_EQ(mainSide, 42);
  EXPECT_EQ(center().observerCount("getComicData:1,0"), 0u);
}

// Many threads add, remove and post at once (ThreadSanitizer checks the rest).
TEST(ThreadedNotifications, ConcurrentAddRemovePost) {
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &calls] {
      auto me = std::make_shared<int>(t);
      for (int i = 0; i < 300; ++i) {
        std::string name = "stress:" + std::to_string(i % 7);
        center().addObserver(me, name, [&calls](const Notification&) { ++calls; });
        center().post(name);
        if (i % 3 == 0) center().removeObserver(me.get(), name);
        if (i % 50 == 0) center().removeObserver(me.get());
      }
      center().removeObserver(me.get());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_GT(calls.load(), 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(center().observerCount("stress:" + std::to_string(i)), 0u);
}
