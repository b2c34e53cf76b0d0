#pragma once
// An exclusive lock on a folder, held for the life of the object, so that two
// processes do not work on the same files at once. It is an advisory lock
// (flock) on one file in the folder: the system lets it go when the process
// ends, however it ends, so no stale lock is ever left behind. Processes on
// other folders do not see it.
//
// Not thread-safe; meant to be taken once, by main(), before any file of the
// folder is read.

#include <memory>
#include <string>

namespace foundation {

class FolderLock {
 public:
  enum class State {
    Held,         // this process holds the folder
    HeldByOther,  // another process holds it
    Unavailable,  // the lock file cannot be made (a read-only folder, say)
  };

  // Tries once, without waiting. The lock file is "<folder>/<name>".
  static std::unique_ptr<FolderLock> take(const std::string& folder, const std::string& name);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  State state() const { return state_; }
  const std::string& path() const { return path_; }
  // Why the lock is unavailable ("" otherwise).
  const std::string& error() const { return error_; }

 private:
  FolderLock() = default;
  int fd_ = -1;
  State state_ = State::Unavailable;
  std::string path_;
  std::string error_;
};

}  // namespace foundation
