#pragma once
// Between the picture check and the decoder (not for use outside the toolkit).
// Any thread: pure functions of their bytes.

#include <cstddef>
#include <functional>
#include <string_view>

#include "Platform/UIKit/Image.h"

namespace ui::detail {

// A GIF's blocks as walked from its screen descriptor to its trailer.
struct GifLayout {
  PixelSize screen;  // the logical screen
  PixelSize canvas;  // the screen grown to hold every frame read
  int frames = 0;    // frames read whole
  const char* problem = nullptr;  // "truncated", "damaged" or null
};

// Walks the blocks of bytes (which start with a GIF signature); after each
// whole frame calls onFrame with the offset just past it, and stops early
// when that returns false.
GifLayout walkGif(std::string_view bytes, const std::function<bool(std::size_t frameEnd)>& onFrame);

// An extended WebP's chunks as walked from its header to the end of its
// container.
struct WebpLayout {
  PixelSize canvas;
  int frames = 0;  // animation frames (0 for a still picture)
  const char* problem = nullptr;  // "truncated", "damaged" or null
};

// Walks the chunks of bytes (a RIFF WebP whose first chunk is "VP8X"); after
// each animation frame calls onFrame with the offset just past it, and stops
// early when that returns false.
WebpLayout walkWebp(std::string_view bytes, const std::function<bool(std::size_t frameEnd)>& onFrame);

// How many frames of an animation on a canvas the animation budget keeps.
int animationFramesAllowed(PixelSize canvas);

}  // namespace ui::detail
