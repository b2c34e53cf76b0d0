// Arbitrary bytes as a downloaded picture: the size check that runs before a
// cover or a page is stored or shown, and the decoding at full size and at a
// view's size. Whatever the bytes, neither may crash, and no picture over the
// pixel limit may come out (a header that declares a huge canvas must be
// refused before its pixel memory is taken: the run's memory limit makes
// that a finding).

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/UIKit/Image.h"

namespace {

bool withinLimits(const ui::ImagePtr& image) {
  if (!image) return true;
  const ui::PixelSize size = image->pixelSize();
  return size.width > 0 && size.height > 0 && static_cast<std::int64_t>(size.width) * size.height <= ui::kMaxImagePixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)ui::Image::pixelSizeOfData(bytes);
  if (!withinLimits(ui::Image::imageWithData(bytes))) __builtin_trap();
  // A page in a small view.
  if (!withinLimits(ui::Image::imageWithData(bytes, ui::DecodeOptions::toFit({40, 60}, 2)))) __builtin_trap();
  return 0;
}
