// Arbitrary bytes as a stored file: the settings, the collection, the
// reading progress and every cached page list are read by this one reader.
// Whatever the bytes, reading must give a value or nothing, never end the
// process, and a value read must write and read back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const foundation::Bytes bytes(data, data + size);
  std::optional<foundation::Value> value = foundation::plist::fromData(bytes);
  if (!value) return 0;
  // What the program stores again after reading it.
  const std::string xml = foundation::plist::toXml(*value);
  if (!xml.empty() && !foundation::plist::fromData(xml)) __builtin_trap();
  return 0;
}
