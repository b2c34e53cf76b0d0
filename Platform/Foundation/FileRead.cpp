#include "Platform/Foundation/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace foundation {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to wanted bytes to at, fewer where the file ends; how many came,
// or -1 on a failing read.
long long readInto(int fd, char* at, std::size_t wanted) {
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t r = ::read(fd, at + got, wanted - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(got);
}

template <class Buffer>
FileRead readCapped(const std::string& path, std::size_t maxBytes, std::size_t keep, Buffer& out) {
  out.clear();
  FileRead result;
  // O_NONBLOCK: opening a pipe found under the name must not wait for a writer.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (fd.get() < 0) {
    // A name that leads nowhere (a dangling link too) holds nothing.
    if (errno != ENOENT && errno != ENOTDIR && ::lstat(path.c_str(), &st) == 0) {
      result.device = st.st_dev;
      result.inode = st.st_ino;
      if (S_ISDIR(st.st_mode)) result.status = FileReadStatus::Folder;
    }
    return result;
  }
  if (::fstat(fd.get(), &st) != 0) return result;
  result.device = st.st_dev;
  result.inode = st.st_ino;
  if (S_ISDIR(st.st_mode)) {
    result.status = FileReadStatus::Folder;
    return result;
  }
  if (!S_ISREG(st.st_mode)) return result;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > maxBytes) {
    result.status = FileReadStatus::TooLarge;
    return result;
  }
  // Straight into the caller's buffer: a staging copy would hold the file twice.
  const std::size_t first = std::min(static_cast<std::size_t>(size), keep);
  out.resize(first);
  long long got = readInto(fd.get(), reinterpret_cast<char*>(out.data()), first);
  if (got < 0) {
    out.clear();
    return result;
  }
  std::size_t total = static_cast<std::size_t>(got);
  out.resize(total);
  // A file that grew since fstat: read on, but never past the limit.
  if (total == static_cast<std::size_t>(size)) {
    char probe[16384];
    while (true) {
      got = readInto(fd.get(), probe, sizeof probe);
      if (got < 0) {
        out.clear();
        return result;
      }
      if (got == 0) break;
      const auto more = static_cast<std::size_t>(got);
      if (more > maxBytes - total) {
        out.clear();
        result.status = FileReadStatus::TooLarge;
        return result;
      }
      if (total < keep) {
        const auto* from = reinterpret_cast<const typename Buffer::value_type*>(probe);
        out.insert(out.end(), from, from + std::min(more, keep - total));
      }
      total += more;
    }
  }
  result.status = FileReadStatus::Ok;
  return result;
}

}  // namespace

FileRead readWholeFile(const std::string& path, std::size_t maxBytes, std::string& out) {
  return readCapped(path, maxBytes, std::numeric_limits<std::size_t>::max(), out);
}

FileRead readWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  return readCapped(path, maxBytes, std::numeric_limits<std::size_t>::max(), out);
}

FileRead readFileStart(const std::string& path, std::size_t maxBytes, std::size_t count, std::string& out) {
  return readCapped(path, maxBytes, count, out);
}

}  // namespace foundation
