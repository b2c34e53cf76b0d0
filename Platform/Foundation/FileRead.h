#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace foundation {

enum class FileReadStatus {
  Ok,
  // The file holds more than the caller's limit; nothing of it is kept.
  TooLarge,
  // Missing, not permitted, not a regular file, or failing while read.
  Unreadable,
  Folder,
};

// What a capped read of a file found. Only an Ok read leaves bytes in the
// caller's buffer; every other outcome leaves it empty.
struct [[nodiscard]] FileRead {
  FileReadStatus status = FileReadStatus::Unreadable;
  // Which file the name held when read (also one that could not be opened),
  // so that acting on it later can tell whether the name meanwhile holds
  // another one; both 0 when nothing was there.
  dev_t device = 0;
  ino_t inode = 0;

  bool ok() const { return status == FileReadStatus::Ok; }
  // Whether the name held anything at all.
  bool found() const { return device != 0 || inode != 0; }
};

// Reads the whole of a regular file of at most maxBytes. The limit holds
// against a file that grows while it is read, and the read never waits on a
// pipe or a device found under the name. Safe from any thread.
FileRead readWholeFile(const std::string& path, std::size_t maxBytes, std::string& out);
FileRead readWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out);

// The same checks and outcomes, keeping only the first count bytes (all of a
// shorter file): for a header that is read before, or instead of, the rest.
FileRead readFileStart(const std::string& path, std::size_t maxBytes, std::size_t count, std::string& out);

}  // namespace foundation
