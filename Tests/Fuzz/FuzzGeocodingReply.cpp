// Arbitrary bytes as the reverse-geocoding service's answer. Whatever the
// bytes, reading must neither crash nor throw, and the record is always one
// of the two shapes the location service announces.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Base/MyLocation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  const foundation::Value record = MyLocation::resultForReply(reply, 31.2, 121.5);
  const foundation::Value& result = record["locationResult"];
  if (!result.isNumber()) __builtin_trap();
  if (result.intValue() == 1) {
    if (!record["formatted_address"].isString() || !record["locality"].isString()) __builtin_trap();
  } else if (result.intValue() != -1) {
    __builtin_trap();
  }
  return 0;
}
