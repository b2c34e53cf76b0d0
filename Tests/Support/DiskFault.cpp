#include "Tests/Support/DiskFault.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include "Tests/Support/TempFolders.h"

namespace fs = std::filesystem;

namespace testsupport {

const char* nameOf(DiskFault fault) {
  switch (fault) {
    case DiskFault::Full: return "a full disk";
    case DiskFault::ReadOnly: return "a read-only disk";
    case DiskFault::FileSizeLimit: return "a file-size limit";
    case DiskFault::NotAFolder: return "a file in place of the folder";
  }
  return "";
}

namespace {

// Fills the file system of folder until a write is refused.
void fill(const std::string& folder) {
  const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::vector<char> block(4096, 'x');
  for (std::size_t size = block.size(); size > 0; size /= 2) {
    while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  ::close(fd);
}

}  // namespace

std::unique_ptr<DiskFaultScope> DiskFaultScope::start(DiskFault fault, const std::string& folder) {
  std::unique_ptr<DiskFaultScope> scope(new DiskFaultScope(fault, folder));
  std::error_code ec;
  fs::create_directories(folder, ec);
  switch (fault) {
    case DiskFault::Full:
    case DiskFault::ReadOnly: {
      // The folder's files are copied onto the new file system, which then
      // has no room left.
      const std::string copy = makeTempDir("full-disk-copy");
      fs::copy(folder, copy, fs::copy_options::recursive, ec);
      std::uintmax_t bytes = 0;
      for (const auto& e : fs::recursive_directory_iterator(copy, ec))
        if (e.is_regular_file()) bytes += e.file_size() + 4096;
      const std::string options = "size=" + std::to_string(bytes + (256 << 10));
      if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return nullptr;
      fs::copy(copy, folder, fs::copy_options::recursive, ec);
      if (fault == DiskFault::Full) {
        fill(folder);
      } else if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options.c_str()) != 0) {
        ::umount2(folder.c_str(), MNT_DETACH);
        return nullptr;
      }
      break;
    }
    case DiskFault::FileSizeLimit: {
      struct rlimit limit {};
      getrlimit(RLIMIT_FSIZE, &limit);
      scope->savedLimit_ = static_cast<long long>(limit.rlim_cur);
      scope->savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
      limit.rlim_cur = 16;
      setrlimit(RLIMIT_FSIZE, &limit);
      break;
    }
    case DiskFault::NotAFolder:
      fs::rename(folder, folder + ".moved", ec);
      if (ec) return nullptr;
      ::close(::open(folder.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      break;
  }
  return scope;
}

DiskFaultScope::~DiskFaultScope() {
  std::error_code ec;
  switch (fault_) {
    case DiskFault::Full:
    case DiskFault::ReadOnly: ::umount2(folder_.c_str(), MNT_DETACH); break;
    case DiskFault::FileSizeLimit: {
      struct rlimit limit {};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(savedLimit_);
      setrlimit(RLIMIT_FSIZE, &limit);
      std::signal(SIGXFSZ, savedHandler_);
      break;
    }
    case DiskFault::NotAFolder:
      fs::remove(folder_, ec);
      fs::rename(folder_ + ".moved", folder_, ec);
      break;
  }
}

}  // namespace testsupport
