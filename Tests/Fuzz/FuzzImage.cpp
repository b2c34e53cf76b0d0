// Arbitrary bytes as a downloaded picture: the picture check that runs
// before a cover or a page is stored or shown, the whole decode that decides
// whether it is stored, the size read from the header, and the decoding at
// full size, at a view's size and at a zoomed page's size. Whatever the
// bytes, none of them may crash, an accepted picture has a size within the
// pixel limit, and no decoded picture is larger (a header that declares a
// huge canvas must be refused before its pixel memory is taken: the run's
// memory limit makes that a finding).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/UIKit/Image.h"

namespace {

bool withinLimits(ui::PixelSize size) {
  return size.width > 0 && size.height > 0 && static_cast<std::int64_t>(size.width) * size.height <= ui::kMaxImagePixels;
}

bool withinLimits(const ui::ImagePtr& image) { return !image || withinLimits(image->pixelSize()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const ui::PictureCheck check = ui::Image::checkPicture(std::string_view(bytes));
  if (check.accepted() && !withinLimits(check.size)) __builtin_trap();
  (void)ui::Image::pixelSizeOfData(bytes);
  // The rule for a picture about to be stored: what it takes, a view can
  // show; what it refuses for its pixels alone the header check refuses too.
  const ui::PictureCheck toStore = ui::Image::checkPictureDecodes(std::string_view(bytes));
  if (toStore.accepted() && !ui::Image::imageWithData(bytes, ui::DecodeOptions::toFit({40, 60}, 2))) __builtin_trap();
  if (toStore.overPixelLimit && check.accepted()) __builtin_trap();
  if (!withinLimits(ui::Image::imageWithData(bytes))) __builtin_trap();
  // A page in a small view.
  if (!withinLimits(ui::Image::imageWithData(bytes, ui::DecodeOptions::toFit({40, 60}, 2)))) __builtin_trap();
  // A zoomed page: the reduced decode with limits a picture may be within.
  if (!withinLimits(ui::Image::imageWithData(bytes, ui::DecodeOptions{4096, 4096, 1}))) __builtin_trap();
  return 0;
}
