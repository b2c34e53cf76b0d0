// Arbitrary bytes as a stored file: the settings, the collection, the
// reading progress and every cached page list are read by this one reader,
// from memory and from their files. Whatever the bytes, reading must give a
// value or nothing, never end the process; a value read must write and read
// back; and a stored file either reads and stays where it is, or is kept
// whole beside it as "<name>.damaged".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Platform/Foundation/PropertyList.h"

namespace {

// In $TMPDIR (the fuzz run points it at memory), else in memory when the
// machine has a tmpfs: a disk's journal would make every run wait on it.
// Never destroyed, so that the exit handler may still read it.
const std::string& folder() {
  static const std::string* const made = [] {
    const char* tmp = std::getenv("TMPDIR");
    for (const char* base : {tmp ? tmp : "/dev/shm", "/dev/shm", "/tmp"}) {
      std::string name = std::string(base) + "/fuzz-property-list-XXXXXX";
      if (mkdtemp(name.data())) return new std::string(name);
    }
    std::abort();
  }();
  static const int removedAtExit = std::atexit([] { std::filesystem::remove_all(*made); });
  (void)removedAtExit;
  return *made;
}

// A plain write: the reader is under test here, not the atomic writer.
void store(const std::string& path, const foundation::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace plist = foundation::plist;
  const foundation::Bytes bytes(data, data + size);
  const std::optional<foundation::Value> value = plist::fromData(bytes);
  if (value) {
    // What the program stores again after reading it.
    const std::string xml = plist::toXml(*value);
    if (!xml.empty() && !plist::fromData(xml)) __builtin_trap();
  }

  // The settings file.
  const std::string settings = folder() + "/settings.plist";
  foundation::removeFile(settings + ".damaged");
  store(settings, bytes);
  const std::optional<foundation::Value> stored = plist::readStoredDictionary(settings);
  if (stored) {
    // Compared as written: a real that is not a number never equals itself.
    if (!value || plist::toXml(*stored) != plist::toXml(*value) || !foundation::fileExists(settings))
      __builtin_trap();
  } else if (foundation::fileExists(settings) || foundation::readFileBytes(settings + ".damaged") != bytes) {
    __builtin_trap();
  }

  // A cached list or cover.
  const std::string cached = folder() + "/cached";
  store(cached, bytes);
  const foundation::Value object = plist::readStoredObject(cached, plist::Damaged::Leave);
  if (!object.isNil() && !object.isArray() && !object.isDictionary() && !object.isBytes()) __builtin_trap();
  return 0;
}
