#include "Platform/UIKit/JpegHeader.h"

namespace ui {

std::optional<PixelSize> jpegHeaderPixelSize(const unsigned char* data, std::size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  std::size_t pos = 2;
  while (pos < size) {
    if (data[pos] != 0xFF) return std::nullopt;  // not at a marker: damaged
    while (pos < size && data[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= size) return std::nullopt;
    const unsigned char marker = data[pos++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length follows
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // end or scan before any frame
    if (pos + 2 > size) return std::nullopt;
    const std::size_t length = (static_cast<std::size_t>(data[pos]) << 8) | data[pos + 1];
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || pos + 7 > size) return std::nullopt;
      const int height = (data[pos + 3] << 8) | data[pos + 4];
      const int width = (data[pos + 5] << 8) | data[pos + 6];
      // A height of 0 is given later in the stream: the decoder knows.
      if (width <= 0 || height <= 0) return std::nullopt;
      return PixelSize{width, height};
    }
    pos += length;
  }
  return std::nullopt;
}

}  // namespace ui
