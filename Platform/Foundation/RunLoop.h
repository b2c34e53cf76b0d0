#pragma once
// The main run loop: timers, delayed performs, perform-on-main, and a hook for
// the window's event source.
//
// Thread-safety: performOnMain() and wakeUp() may be called from any thread;
// every other call is made on the main thread (the thread that first called
// RunLoop::main(), or the one given to setMainThread()). Timers and delayed
// performs run on the main thread only. Time comes from a Clock, which tests
// replace with a VirtualClock to fire a 40 s timer without waiting.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace foundation {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic seconds.
  virtual double now() const = 0;
  // True when time only moves through advance() (tests).
  virtual bool isVirtual() const { return false; }
};

class SystemClock : public Clock {
 public:
  double now() const override;
};

class VirtualClock : public Clock {
 public:
  double now() const override;
  bool isVirtual() const override { return true; }
  void set(double t);

 private:
  std::atomic<double> now_{1000.0};
};

// What the window layer plugs in: the loop waits on its events together with
// its timers, and lets it dispatch what arrived.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Blocks up to timeoutSeconds (negative: no limit) or until wakeUp().
  virtual void waitForEvents(double timeoutSeconds) = 0;
  // Called from any thread to end a waitForEvents() early.
  virtual void wakeUp() = 0;
  // Runs on the main thread after every wait: deliver pending events, draw.
  virtual void dispatchEvents() = 0;
};

using TimerId = std::uint64_t;

class RunLoop {
 public:
  static RunLoop& main();
  static bool isMainThread();
  // Makes the calling thread the main thread (tests that run the loop on a
  // thread of their own, before anything else touches it).
  void setMainThread();

  void setClock(std::shared_ptr<Clock> clock);
  std::shared_ptr<Clock> clock() const;
  double now() const;
  void setEventSource(EventSource* source);  // nullptr: a plain condition wait

  // Timers. A target, when given, is held weakly: once it is released the
  // timer stops without calling fn.
  TimerId scheduleTimer(double intervalSeconds, bool repeats, std::function<void()> fn,
                        std::weak_ptr<void> target = {});
  void invalidateTimer(TimerId id);
  bool isTimerValid(TimerId id) const;

  // Delayed performs: run fn after delay unless cancelled or the target is gone.
  // A selector names the perform so that one kind can be cancelled.
  TimerId performAfterDelay(double delaySeconds, std::weak_ptr<void> target, std::string selector,
                            std::function<void()> fn);
  void cancelPerforms(const void* target);                            // every perform of target
  void cancelPerforms(const void* target, const std::string& selector);

  // Runs fn on the main thread: inline when already there; otherwise queued,
  // and with wait the caller blocks until it has run.
  void performOnMain(std::function<void()> fn, bool wait);

  // Runs until stop(). Sleeps until the next timer, a perform or an event.
  void run();
  void stop();
  // One turn: runs what is due, waits at most maxWaitSeconds for more.
  void runOnce(double maxWaitSeconds);
  // Turns the loop until cond() holds or timeoutSeconds of real time passed.
  bool runUntil(const std::function<bool()>& cond, double timeoutSeconds);
  // Virtual clock only: moves time forward by seconds, firing every timer and
  // delayed perform that falls due on the way, in time order.
  void advance(double seconds);
  // Runs everything already due (timers and queued performs) without waiting.
  void drain();
  // Wakes the loop from any thread.
  void wakeUp();

  // Time until the next timer, or a negative value when none is set.
  double secondsToNextTimer() const;

 private:
  RunLoop();
  struct Timer;
  bool runDueTimers();
  bool runQueuedPerforms();
  void waitFor(double seconds);
  bool runOneDueTimer(double now);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::shared_ptr<Clock> clock_;
  EventSource* eventSource_ = nullptr;
  std::atomic<std::thread::id> mainThread_{};
  std::map<TimerId, std::shared_ptr<Timer>> timers_;
  std::deque<std::function<void()>> queued_;
  TimerId nextId_ = 1;
  bool stopRequested_ = false;
  bool woken_ = false;
};

}  // namespace foundation
