#pragma once
// Threads and locks the system's services use.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace foundation {

// A detached background thread with a name (the detail screen starts one per
// press of its download button). Returns an id unique in the process.
std::uint64_t detachNewThread(const std::string& name, std::function<void()> fn);
// The calling thread's id as detachNewThread() gave it (0 for others).
std::uint64_t currentThreadId();
void sleepForSeconds(double seconds);
// Names the calling thread (debuggers, sanitizer reports); 15 bytes kept.
void setCurrentThreadName(const std::string& name);

// The lock of a store whose guarded sections call each other (the
// download-progress file): the same thread may take it again.
using RecursiveLock = std::recursive_mutex;

// The sharedX() singletons: created on first use under a class-wide lock
// (C++ static initialisation gives exactly that), never destroyed.
template <typename T>
std::shared_ptr<T>& sharedInstance() {
  static auto* instance = new std::shared_ptr<T>(std::make_shared<T>());
  return *instance;
}

}  // namespace foundation
