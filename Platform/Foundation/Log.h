#pragma once
// Free-form log lines on standard error, one line a call, safe from any thread.

#include <string>

namespace foundation {

void log(const std::string& line);
// printf-style; "%@" is not special here, callers format texts themselves.
void logf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Tests capture the log: every line goes to the sink as well (nullptr: none).
void setLogSink(void (*sink)(const std::string& line));

}  // namespace foundation
