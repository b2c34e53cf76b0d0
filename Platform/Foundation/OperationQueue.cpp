#include "Platform/Foundation/OperationQueue.h"

#include <algorithm>
#include <exception>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Threads.h"

namespace foundation {
namespace {
// Set on a worker thread whose own operation destroyed its queue: the worker
// must then leave without touching the queue again.
thread_local bool t_queueGone = false;

int clampPriority(int p) { return std::clamp(p, static_cast<int>(QueuePriority::VeryLow), static_cast<int>(QueuePriority::VeryHigh)); }
}  // namespace

OperationQueue::OperationQueue(std::string name) : name_(std::move(name)) {
  worker_ = std::thread([this] { workerLoop(); });
}

OperationQueue::~OperationQueue() {
  std::list<std::shared_ptr<Operation>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (auto& op : waiting_) op->cancel();
    dropped.swap(waiting_);
  }
  for (auto& op : dropped) op->fn_ = nullptr;
  cv_.notify_all();
  idleCv_.notify_all();
  if (!worker_.joinable()) return;
  // An operation that drops the last reference to its own queue cannot join
  // itself; the worker then ends on its own once the operation returns.
  if (std::this_thread::get_id() == worker_.get_id()) {
    t_queueGone = true;
    worker_.detach();
  } else {
    worker_.join();
  }
}

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void()> fn, int priority) {
  auto op = std::make_shared<Operation>(std::move(fn), clampPriority(priority));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      op->cancel();
      return op;
    }
    waiting_.push_back(op);
  }
  cv_.notify_one();
  return op;
}

void OperationQueue::cancelAllOperations() {
  std::list<std::shared_ptr<Operation>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& op : waiting_) {
      op->cancel();
      op->finished_ = true;
    }
    dropped.swap(waiting_);
  }
  idleCv_.notify_all();
  // A cancelled operation lets go of its captures at once, outside the lock:
  // a caller that keeps the operation (to cancel it later) would otherwise
  // keep alive whatever the closure holds, itself included.
  for (auto& op : dropped) op->fn_ = nullptr;
}

void OperationQueue::lowerPriorities(int step) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto lower = [step](Operation& op) { op.priority_ = clampPriority(op.priority_.load() - step); };
  if (running_) lower(*running_);
  for (auto& op : waiting_) lower(*op);
}

std::size_t OperationQueue::operationCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size() + (running_ ? 1 : 0);
}

std::vector<int> OperationQueue::priorities() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int> out;
  if (running_) out.push_back(running_->priority());
  for (const auto& op : waiting_) out.push_back(op->priority());
  return out;
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  if (isOnQueueThread()) return;  // waiting for itself would never end
  std::unique_lock<std::mutex> lock(mutex_);
  idleCv_.wait(lock, [this] { return (waiting_.empty() && !running_) || stopping_; });
}

bool OperationQueue::isOnQueueThread() const { return std::this_thread::get_id() == workerId_.load(); }

void OperationQueue::workerLoop() {
  workerId_ = std::this_thread::get_id();
  setCurrentThreadName(name_);
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    cv_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) break;
    // Highest priority first; among equals the earliest added, since the
    // list keeps insertion order and max_element returns the first maximum.
    auto best = std::max_element(waiting_.begin(), waiting_.end(),
                                 [](const auto& a, const auto& b) { return a->priority() < b->priority(); });
    std::shared_ptr<Operation> op = *best;
    waiting_.erase(best);
    if (op->isCancelled()) {
      // Its captures go outside the lock; it counts as running meanwhile, so
      // nobody waiting for an idle queue sees it before they are gone.
      running_ = op;
      lock.unlock();
      op->fn_ = nullptr;
      lock.lock();
      op->finished_ = true;
      running_.reset();
      if (waiting_.empty()) idleCv_.notify_all();
      continue;
    }
    running_ = op;
    op->executing_ = true;
    lock.unlock();
    try {
      op->fn_();
    } catch (const std::exception& e) {
      log("operation on queue " + name_ + " threw: " + e.what());
    } catch (...) {
      log("operation on queue " + name_ + " threw");
    }
    // The operation's captures go now, on the worker, outside the lock.
    op->fn_ = nullptr;
    if (t_queueGone) {
      op->executing_ = false;
      op->finished_ = true;
      return;
    }
    lock.lock();
    op->executing_ = false;
    op->finished_ = true;
    running_.reset();
    if (waiting_.empty()) idleCv_.notify_all();
  }
}

}  // namespace foundation
