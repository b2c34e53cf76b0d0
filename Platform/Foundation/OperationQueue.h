#pragma once
// Serial operation queues with priorities and cancel.
//
// One worker thread per queue runs one operation at a time: the highest
// priority first, then first in, first out. Thread-safety: every call may come
// from any thread. Cancelling affects operations not yet started; the running
// one finishes (it may look at isCancelled()).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace foundation {

// The five queue priorities.
enum class QueuePriority : int { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

class Operation {
 public:
  explicit Operation(std::function<void()> fn, int priority = 0) : fn_(std::move(fn)), priority_(priority) {}
  bool isCancelled() const { return cancelled_.load(); }
  bool isExecuting() const { return executing_.load(); }
  bool isFinished() const { return finished_.load(); }
  int priority() const { return priority_.load(); }
  void cancel() { cancelled_.store(true); }

 private:
  friend class OperationQueue;
  std::function<void()> fn_;
  std::atomic<int> priority_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
};

class OperationQueue {
 public:
  explicit OperationQueue(std::string name);
  ~OperationQueue();  // cancels what waits, finishes the running one, joins
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  std::shared_ptr<Operation> addOperation(std::function<void()> fn, int priority = 0);
  std::shared_ptr<Operation> addOperation(std::function<void()> fn, QueuePriority p) {
    return addOperation(std::move(fn), static_cast<int>(p));
  }
  // Cancels (and drops) every operation that has not started.
  void cancelAllOperations();
  // Lowers the priority of every operation in the queue, waiting or running,
  // by step, not below -8.
  void lowerPriorities(int step = 4);
  // Waiting operations plus the running one.
  std::size_t operationCount() const;
  // The priorities of the waiting and running operations, in queue order
  // (running first), for tests.
  std::vector<int> priorities() const;
  void waitUntilAllOperationsAreFinished();
  bool isOnQueueThread() const;
  const std::string& name() const { return name_; }

 private:
  void workerLoop();
  std::string name_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable idleCv_;
  std::list<std::shared_ptr<Operation>> waiting_;
  std::shared_ptr<Operation> running_;
  bool stopping_ = false;
  std::atomic<std::thread::id> workerId_{};
  std::thread worker_;
};

}  // namespace foundation
