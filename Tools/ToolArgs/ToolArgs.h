#pragma once
// The command-line answers every tool gives alike: --help (or -h) prints the
// usage on standard output and ends with status 0; a refused argument prints
// one line "TOOL: WHAT" on standard error and ends with status 2, WHAT naming
// the argument and what it expects. Refusals end the process at once, so they
// are meant for the reading of the command line, before any work starts.

#include <optional>
#include <string>

namespace toolargs {

struct Tool {
  std::string name;   // "demo-site"
  std::string usage;  // "usage: demo-site [--port N] ...", more lines allowed
};

// Answers --help or -h anywhere before a "--" argument.
void answerHelp(const Tool& tool, int argc, char** argv);

[[noreturn]] void refuse(const Tool& tool, const std::string& what);

// The value of "--NAME=VALUE" when arg is that option, nullopt for any other
// argument.
std::optional<std::string> valueOf(const std::string& arg, const std::string& option);

// The argument after argv[i] for an option that takes one, moving i past it;
// nullptr when the command line ends first.
const char* takeValue(int argc, char** argv, int& i);

// text as a whole number in [lo, hi] or a number in [lo, hi]; anything else
// (a missing value when text is nullptr) is refused naming the option.
long wholeNumber(const Tool& tool, const std::string& option, const char* text, long lo, long hi);
double number(const Tool& tool, const std::string& option, const char* text, double lo, double hi);

// Why a file operand cannot be read: "is a folder", "does not exist", or ""
// when it is something that can be opened for reading.
std::string fileProblem(const std::string& path);

}  // namespace toolargs
