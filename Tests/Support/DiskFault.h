#pragma once
// Folders that cannot be written, for tests of what the program does when a
// save fails: the kernel itself refuses the writes, through the program's
// real write path.

#include <memory>
#include <string>

namespace testsupport {

enum class DiskFault {
  Full,           // a small file system mounted over the folder, holding its files and no room
  ReadOnly,       // the same with room, mounted read-only
  FileSizeLimit,  // the process may not grow any file past a few bytes
  NotAFolder,     // a plain file stands where the folder was
};
const char* nameOf(DiskFault fault);

// Holds the fault for its life; the folder and its files are back as they
// were when it ends. Full and ReadOnly need the right to mount (root): where the process
// lacks it, start() answers nullptr and the caller skips that case.
class DiskFaultScope {
 public:
  static std::unique_ptr<DiskFaultScope> start(DiskFault fault, const std::string& folder);
  ~DiskFaultScope();
  DiskFaultScope(const DiskFaultScope&) = delete;
  DiskFaultScope& operator=(const DiskFaultScope&) = delete;

 private:
  DiskFaultScope(DiskFault fault, std::string folder) : fault_(fault), folder_(std::move(folder)) {}
  DiskFault fault_;
  std::string folder_;
  long long savedLimit_ = -1;
  void (*savedHandler_)(int) = nullptr;
};

}  // namespace testsupport
