#pragma once
// Runs a program of the build as a person would, for the tests of the tools.

#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not start or did not exit
  std::string out;
  std::string err;
};

// Runs path with args (no shell in between) and waits for it, collecting
// both output streams.
ProgramRun runProgram(const std::string& path, const std::vector<std::string>& args);
// The same with the environment changed: "NAME=VALUE" sets a variable, a bare
// "NAME" removes it.
ProgramRun runProgram(const std::string& path, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment);

}  // namespace testsupport
