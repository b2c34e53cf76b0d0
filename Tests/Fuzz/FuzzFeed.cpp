// Arbitrary bytes as the announcement feed, read as XML (when they start
// with "<?xml") or as HTML. Whatever the bytes, reading must neither crash
// nor leak, and every record has its title.

#include <cstddef>
#include <cstdint>

#include "Base/ABC.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const foundation::Array items = ABC::feedItems(foundation::Bytes(data, data + size));
  for (const foundation::Value& item : items) {
    if (!item["title"].isString()) __builtin_trap();
  }
  return 0;
}
