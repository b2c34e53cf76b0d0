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

// Whether the caller runs on the main thread (the main run loop's).
bool isMainThread();
// Reports a call made off the main thread to code that allows only the main
// thread, naming it, and aborts.
[[noreturn]] void mainThreadCheckFailed(const char* function, const char* file, int line);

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

// A debug check of a "main thread only" rule, placed where it is cheap (one
// comparison of thread ids). On in builds without NDEBUG and in builds with
// COMIC_DEBUG_CHECKS (the default when the tests are built); otherwise it
// compiles to nothing.
#if !defined(NDEBUG) || defined(COMIC_DEBUG_CHECKS)
#define COMIC_ASSERT_MAIN_THREAD()                                                  \
  do {                                                                              \
    if (!::foundation::isMainThread())                                              \
      ::foundation::mainThreadCheckFailed(__func__, __FILE__, __LINE__);            \
  } while (0)
#else
#define COMIC_ASSERT_MAIN_THREAD() \
  do {                             \
  } while (0)
#endif
