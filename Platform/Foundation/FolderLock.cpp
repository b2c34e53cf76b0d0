#include "Platform/Foundation/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/Foundation/Folders.h"

namespace foundation {

std::unique_ptr<FolderLock> FolderLock::take(const std::string& folder, const std::string& name) {
  std::unique_ptr<FolderLock> lock(new FolderLock);
  lock->path_ = folders::join(folder, name);
  // Close-on-exec: a program this one starts does not hold the folder.
  lock->fd_ = ::open(lock->path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock->fd_ < 0) {
    lock->error_ = std::strerror(errno);
    return lock;
  }
  int r = 0;
  do {
    r = ::flock(lock->fd_, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) {
    lock->state_ = State::Held;
  } else if (errno == EWOULDBLOCK) {
    lock->state_ = State::HeldByOther;
  } else {
    lock->error_ = std::strerror(errno);
  }
  return lock;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace foundation
