#pragma once
// Notifications posted on worker threads, seen from the test thread: a
// recorder of the ones that came, and a hold that keeps a worker inside the
// post of one of them until the test lets it go. Both wait by turning the
// main run loop, where the workers hand their work over, for a bounded real
// time, so a test asserts on a wait instead of sleeping through a window.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"

namespace testsupport {

// Collects the notifications of the names it observes, in the order posted.
// Observers are called in the order they were added, so a recorder added
// after another observer of the same name sees a post only once that
// observer has returned. What a worker writes lives as long as the worker's
// call: a recorder may go while a post is on its way.
class ReplyRecorder {
 public:
  ReplyRecorder() = default;
  ~ReplyRecorder() { foundation::NotificationCenter::defaultCenter().removeObserver(state_.get()); }
  ReplyRecorder(const ReplyRecorder&) = delete;
  ReplyRecorder& operator=(const ReplyRecorder&) = delete;

  void observe(const std::string& name) {
    foundation::NotificationCenter::defaultCenter().addObserver(
        state_, name, [state = state_](const foundation::Notification& n) {
          std::lock_guard<std::mutex> lock(state->mutex);
          state->replies.push_back(n);
        });
  }
  std::size_t count() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->replies.size();
  }
  std::vector<foundation::Notification> replies() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->replies;
  }
  foundation::Notification at(std::size_t i) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return i < state_->replies.size() ? state_->replies[i] : foundation::Notification{};
  }
  // Turns the main run loop until n replies are in (at most 20 s).
  bool waitFor(std::size_t n) {
    return foundation::RunLoop::main().runUntil([&] { return count() >= n; }, 20);
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<foundation::Notification> replies;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Holds a worker inside the first post of one notification, so that a test
// can look at the world, or queue more work, while that job still counts as
// running and its reply has reached none of the observers added after the
// hold, without waiting on the clock. The worker goes on at release(), or at
// the latest when the hold goes; the state it waits on lives as long as its
// call.
class WorkerHold {
 public:
  WorkerHold() = default;
  ~WorkerHold() {
    release();
    foundation::NotificationCenter::defaultCenter().removeObserver(state_.get());
  }
  WorkerHold(const WorkerHold&) = delete;
  WorkerHold& operator=(const WorkerHold&) = delete;

  void holdAt(const std::string& name) {
    foundation::NotificationCenter::defaultCenter().addObserver(
        state_, name, [state = state_](const foundation::Notification&) {
          std::unique_lock<std::mutex> lock(state->mutex);
          if (state->used) return;
          state->used = true;
          state->held = true;
          state->released.wait(lock, [&] { return state->free; });
          state->held = false;
        });
  }
  // Turns the main run loop (the worker may need it first) until the worker
  // is held, at most 20 s.
  bool waitUntilHeld() {
    return foundation::RunLoop::main().runUntil(
        [this] {
          std::lock_guard<std::mutex> lock(state_->mutex);
          return state_->held;
        },
        20);
  }
  void release() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->free = true;
    state_->released.notify_all();
  }
  // After the looks at the world while the reply waits: waitUntilHeld(),
  // then release(). False when the worker never came to the hold (a hold on
  // a name nobody posts would otherwise prove nothing).
  bool releaseOnceHeld() {
    const bool held = waitUntilHeld();
    release();
    return held;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    bool used = false;
    bool held = false;
    bool free = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
