#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <future>

#include "Platform/Foundation/Log.h"

namespace foundation {
namespace {
// A repeating timer with a zero interval would fire without end in one turn.
constexpr double kMinInterval = 1e-4;
// Bounds one turn's work, so a timer or perform that keeps re-arming itself
// for "now" cannot hold the loop for ever.
constexpr int kMaxFiringsPerTurn = 100000;

bool hasOwner(const std::weak_ptr<void>& w) {
  std::weak_ptr<void> empty;
  return w.owner_before(empty) || empty.owner_before(w);
}
}  // namespace

double SystemClock::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double VirtualClock::now() const { return now_.load(); }
void VirtualClock::set(double t) { now_.store(t); }

struct RunLoop::Timer {
  TimerId id = 0;
  double fireAt = 0;
  double interval = 0;
  // Repeating deadlines are counted from a base rather than summed, so a
  // 0.1 s timer still fires exactly ten times in one virtual second.
  double base = 0;
  std::uint64_t firings = 0;
  bool repeats = false;
  std::function<void()> fn;
  bool hasTarget = false;
  std::weak_ptr<void> target;
  const void* targetKey = nullptr;
  bool isPerform = false;
  std::string selector;
};

RunLoop::RunLoop() : clock_(std::make_shared<SystemClock>()) { mainThread_ = std::this_thread::get_id(); }

RunLoop& RunLoop::main() {
  static auto* loop = new RunLoop;
  return *loop;
}

bool RunLoop::isMainThread() { return main().mainThread_.load() == std::this_thread::get_id(); }

void RunLoop::setMainThread() { mainThread_ = std::this_thread::get_id(); }

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = clock ? std::move(clock) : std::make_shared<SystemClock>();
  }
  wakeUp();
}

std::shared_ptr<Clock> RunLoop::clock() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clock_;
}

double RunLoop::now() const { return clock()->now(); }

void RunLoop::setEventSource(EventSource* source) {
  std::lock_guard<std::mutex> lock(mutex_);
  eventSource_ = source;
}

TimerId RunLoop::scheduleTimer(double intervalSeconds, bool repeats, std::function<void()> fn,
                               std::weak_ptr<void> target) {
  auto t = std::make_shared<Timer>();
  t->interval = repeats ? std::max(intervalSeconds, kMinInterval) : std::max(intervalSeconds, 0.0);
  t->repeats = repeats;
  t->fn = std::move(fn);
  t->hasTarget = hasOwner(target);
  if (auto locked = target.lock()) t->targetKey = locked.get();
  t->target = std::move(target);
  TimerId id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    t->base = clock_->now();
    t->fireAt = t->base + t->interval;
    id = t->id = nextId_++;
    timers_[id] = std::move(t);
  }
  if (!isMainThread()) wakeUp();
  return id;
}

void RunLoop::invalidateTimer(TimerId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.erase(id);
}

bool RunLoop::isTimerValid(TimerId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_.count(id) != 0;
}

TimerId RunLoop::performAfterDelay(double delaySeconds, std::weak_ptr<void> target, std::string selector,
                                   std::function<void()> fn) {
  TimerId id = scheduleTimer(delaySeconds, false, std::move(fn), std::move(target));
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = timers_.find(id);
  if (it != timers_.end()) {
    it->second->isPerform = true;
    it->second->selector = std::move(selector);
  }
  return id;
}

void RunLoop::cancelPerforms(const void* target) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(timers_, [&](const auto& kv) { return kv.second->isPerform && kv.second->targetKey == target; });
}

void RunLoop::cancelPerforms(const void* target, const std::string& selector) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(timers_, [&](const auto& kv) {
    return kv.second->isPerform && kv.second->targetKey == target && kv.second->selector == selector;
  });
}

void RunLoop::performOnMain(std::function<void()> fn, bool wait) {
  if (isMainThread()) {
    fn();
    return;
  }
  if (!wait) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queued_.push_back(std::move(fn));
    }
    wakeUp();
    return;
  }
  auto promise = std::make_shared<std::promise<void>>();
  std::future<void> done = promise->get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back([fn = std::move(fn), promise] {
      try {
        fn();
        promise->set_value();
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
  }
  wakeUp();
  // The lock is released: the main thread may be waiting for this thread's
  // work in the meantime only through its queue, never through a lock here.
  done.get();
}

bool RunLoop::runQueuedPerforms() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(queued_);
  }
  for (auto& fn : batch) fn();
  return !batch.empty();
}

bool RunLoop::runOneDueTimer(double now) {
  std::shared_ptr<Timer> t;
  std::shared_ptr<void> keepAlive;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, timer] : timers_) {
      // Ties go to the earlier timer (lower id), so equal deadlines fire in
      // the order they were set.
      if (timer->fireAt <= now && (!t || timer->fireAt < t->fireAt)) t = timer;
    }
    if (!t) return false;
    if (t->hasTarget) {
      keepAlive = t->target.lock();
      if (!keepAlive) {
        timers_.erase(t->id);
        return true;
      }
    }
    if (t->repeats) {
      t->fireAt = t->base + t->interval * static_cast<double>(++t->firings + 1);
      // A real clock that fell behind (a long draw, a suspended process)
      // skips the missed firings instead of catching up in a burst.
      if (!clock_->isVirtual() && t->fireAt <= now) {
        t->base = now;
        t->firings = 0;
        t->fireAt = now + t->interval;
      }
    } else {
      timers_.erase(t->id);
    }
  }
  t->fn();
  return true;
}

bool RunLoop::runDueTimers() {
  double now = this->now();
  bool any = false;
  for (int i = 0; i < kMaxFiringsPerTurn && runOneDueTimer(now); ++i) any = true;
  return any;
}

void RunLoop::waitFor(double seconds) {
  EventSource* source;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!queued_.empty() || woken_ || stopRequested_) seconds = 0;
    woken_ = false;
    source = eventSource_;
    if (!source) {
      auto ready = [this] { return woken_ || stopRequested_ || !queued_.empty(); };
      if (seconds < 0) {
        cv_.wait(lock, ready);
      } else if (seconds > 0) {
        cv_.wait_for(lock, std::chrono::duration<double>(seconds), ready);
      }
      woken_ = false;
      return;
    }
  }
  source->waitForEvents(seconds);
  source->dispatchEvents();
}

void RunLoop::runOnce(double maxWaitSeconds) {
  runQueuedPerforms();
  runDueTimers();
  double wait = maxWaitSeconds;
  // Virtual time does not pass while the loop sleeps, so only a real clock's
  // next deadline shortens the wait.
  if (!clock()->isVirtual()) {
    double next = secondsToNextTimer();
    if (next >= 0) wait = wait < 0 ? next : std::min(wait, next);
  }
  waitFor(wait);
  runQueuedPerforms();
  runDueTimers();
}

void RunLoop::run() {
  while (true) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopRequested_) {
        stopRequested_ = false;
        return;
      }
    }
    runOnce(-1);
  }
}

void RunLoop::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
  }
  wakeUp();
}

bool RunLoop::runUntil(const std::function<bool()>& cond, double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (true) {
    if (cond()) return true;
    double remaining = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (remaining <= 0) return cond();
    // Short slices: the condition may turn true on another thread without
    // anyone waking the loop.
    runOnce(std::min(remaining, 0.005));
  }
}

void RunLoop::advance(double seconds) {
  auto c = std::dynamic_pointer_cast<VirtualClock>(clock());
  if (!c) {
    log("RunLoop::advance needs a virtual clock");
    drain();
    return;
  }
  double target = c->now() + std::max(seconds, 0.0);
  // Steps summed by a test (ten advances of 0.1 s) land a rounding error
  // short of a deadline set as one sum; they still reach it.
  double reach = target + 1e-9;
  for (int i = 0; i < 10 * kMaxFiringsPerTurn; ++i) {
    runQueuedPerforms();
    double next = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [id, timer] : timers_) {
        if (timer->fireAt <= reach && (next < 0 || timer->fireAt < next)) next = timer->fireAt;
      }
    }
    if (next < 0) break;
    if (next > c->now()) c->set(next);
    runOneDueTimer(std::max(c->now(), next));
  }
  if (target > c->now()) c->set(target);
  drain();
}

void RunLoop::drain() {
  for (int i = 0; i < 1000; ++i) {
    bool did = runQueuedPerforms();
    did = runDueTimers() || did;
    if (!did) break;
  }
}

void RunLoop::wakeUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  woken_ = true;
  cv_.notify_all();
  if (eventSource_) eventSource_->wakeUp();
}

double RunLoop::secondsToNextTimer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (timers_.empty()) return -1;
  double now = clock_->now();
  double next = -1;
  for (const auto& [id, t] : timers_) {
    if (next < 0 || t->fireAt < next) next = t->fireAt;
  }
  return std::max(0.0, next - now);
}

}  // namespace foundation
