/*
 * Starts detached threads numbered from one process-wide counter, each keeping its id in
 * thread-local storage, and leaves the question of which thread is main to RunLoop.
 */
#include "Platform/Foundation/Threads.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Platform/Foundation/RunLoop.h"

namespace foundation {
namespace {
// Starts at 1, so that 0 can mark threads not started here.
std::atomic<std::uint64_t> g_nextThreadId{1};
thread_local std::uint64_t t_threadId = 0;
}  // namespace

void setCurrentThreadName(const std::string& name) {
  // The kernel keeps 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::uint64_t detachNewThread(const std::string& name, std::function<void()> fn) {
  std::uint64_t id = g_nextThreadId.fetch_add(1);
  std::thread([id, name, fn = std::move(fn)] {
    // Set on the new thread itself, before fn, which can then read its own id.
    t_threadId = id;
    setCurrentThreadName(name);
    // An exception leaving fn would end the process.
    fn();
  }).detach();
  return id;
}

std::uint64_t currentThreadId() { return t_threadId; }

bool isMainThread() { return RunLoop::isMainThread(); }

void mainThreadCheckFailed(const char* function, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: %s: called off the main thread, which alone may call it\n", file, line, function);
  std::fflush(stderr);
  std::abort();
}

void sleepForSeconds(double seconds) {
  // Zero, negative and NaN values return at once.
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace foundation
