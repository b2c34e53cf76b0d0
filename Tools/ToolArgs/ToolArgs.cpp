/*
 * Turns command-line text into checked values, or ends the process with one line on standard error
 * and status 2. The number readers build the wording of the accepted range first, then parse, and
 * pass a bad value through refuseValue to refuse, so code after them only sees values in range.
 * valueOf, takeValue and fileProblem never exit; they hand the outcome back to the caller.
 */
#include "Tools/ToolArgs/ToolArgs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace toolargs {
namespace {

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

// "a whole number from 1 to 100": whole values without decimals.
std::string range(const char* kind, double lo, double hi) {
  // %.15g drops trailing zeros, so 3600.0 is shown as "3600" and 0.5 as "0.5".
  auto shown = [](double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return std::string(buffer);
  };
  return std::string(kind) + " from " + shown(lo) + " to " + shown(hi);
}

[[noreturn]] void refuseValue(const Tool& tool, const std::string& option, const char* text, const std::string& what) {
  refuse(tool, option + " expects " + what + (text ? ", not " + quoted(text) : std::string()));
}

}  // namespace

void answerHelp(const Tool& tool, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--")) return;
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::printf("%s\n", tool.usage.c_str());
      std::fflush(stdout);
      std::exit(0);
    }
  }
}

void refuse(const Tool& tool, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", tool.name.c_str(), what.c_str());
  std::fflush(stderr);
  std::exit(2);
}

std::optional<std::string> valueOf(const std::string& arg, const std::string& option) {
  // The size test comes first so that the '=' lookup stays inside arg. For "--port", "--port=80"
  // gives "80", "--port=" gives an empty string, and "--ports=1" gives nullopt.
  if (arg.size() <= option.size() || arg.compare(0, option.size(), option) != 0 || arg[option.size()] != '=')
    return std::nullopt;
  return arg.substr(option.size() + 1);
}

const char* takeValue(int argc, char** argv, int& i) {
  if (i + 1 >= argc) return nullptr;
  return argv[++i];
}

long wholeNumber(const Tool& tool, const std::string& option, const char* text, long lo, long hi) {
  const std::string what = range("a whole number", static_cast<double>(lo), static_cast<double>(hi));
  // Empty text must stop here: strtol would return 0 with *end at the terminator, which looks like
  // a valid zero.
  if (!text || !*text) refuseValue(tool, option, text, what);
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a stale value would refuse good input.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || *end || v < lo || v > hi) refuseValue(tool, option, text, what);
  return v;
}

double number(const Tool& tool, const std::string& option, const char* text, double lo, double hi) {
  const std::string what = range("a number", lo, hi);
  if (!text || !*text) refuseValue(tool, option, text, what);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  // "nan" parses without error and fails both range comparisons, so only isfinite refuses it.
  if (errno || *end || !std::isfinite(v) || v < lo || v > hi) refuseValue(tool, option, text, what);
  return v;
}

std::string fileProblem(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return "does not exist";
  if (status.type() == std::filesystem::file_type::directory) return "is a folder";
  return "";
}

}  // namespace toolargs
