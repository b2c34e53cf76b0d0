/*
 * Writes each line to stderr under one process-wide mutex, then hands it to an optional sink once
 * the mutex is released, so a sink may take its time without blocking other writers. logf formats
 * its text and goes through log.
 */
#include "Platform/Foundation/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace foundation {
namespace {
std::mutex& logMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::atomic<void (*)(const std::string&)> g_sink{nullptr};
}  // namespace

void log(const std::string& line) {
  {
    // One lock for the whole line, so lines of different threads never interleave.
    std::lock_guard<std::mutex> lock(logMutex());
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  if (auto sink = g_sink.load()) sink(line);
}

void logf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The measuring pass uses up its argument list, so the second pass needs an untouched one.
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string line;
  if (n > 0) {
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    line.assign(buf.data(), static_cast<std::size_t>(n));
  }
  va_end(ap);
  log(line);
}

void setLogSink(void (*sink)(const std::string& line)) { g_sink.store(sink); }

}  // namespace foundation
