#pragma once
// Copies of pictures scaled to the pixel size they are drawn at, so a picture
// shown smaller or larger than its pixels (a cover in its grid cell, a
// background stretched over a screen) is resampled once per size, not on
// every frame that draws it.
//
// Bounded: at most kSizesPerImage sizes of one picture and kBudgetBytes in
// all, the least recently drawn copy going first. A picture whose drawn size
// keeps changing (a zoom or a resize in motion) gets no copy until its size
// has held for kSettleSeconds: copying every in-between size would cost more
// than drawing it scaled. An enlarged picture is copied when it is drawn a
// second time at that size: drawn once, only its part on screen is scaled.
//
// Thread-safety: every call may come from any thread (a mutex guards the
// copies); pictures are drawn on the main thread, but a picture may be
// released on a worker, and its copies go with it (Image's destructor calls
// forget()).

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

#include "Platform/UIKit/Image.h"

namespace ui {

class ScaledImageCache {
 public:
  static constexpr std::size_t kBudgetBytes = 48u << 20;
  static constexpr int kSizesPerImage = 2;
  static constexpr double kSettleSeconds = 0.1;

  static ScaledImageCache& shared();

  // Frame frame of image scaled to size, as a new reference the caller
  // destroys; null when no copy is kept (the size is in motion, or the copy
  // would take too large a share of the budget): the caller draws scaled.
  // now: seconds on the main run loop's clock.
  cairo_surface_t* surfaceFor(const Image& image, int frame, PixelSize size, double now);
  // Drops every copy of image (it is being destroyed).
  void forget(const Image* image);
  void clear();

  std::size_t bytesUsed() const;
  std::size_t entryCount() const;

 private:
  struct Entry {
    const Image* image = nullptr;
    int frame = 0;
    PixelSize size;
    cairo_surface_t* surface = nullptr;
    std::size_t bytes = 0;
  };
  // When each picture last got a copy, and of which size.
  struct LastCopy {
    const Image* image = nullptr;
    PixelSize size;
    double time = 0;
  };
  void evictLocked();
  void dropLocked(std::list<Entry>::iterator it);

  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently drawn first
  std::list<LastCopy> lastCopies_;
  // Pictures enlarged once at a size, not yet copied (no surface).
  std::list<Entry> firstDraws_;
  std::size_t bytes_ = 0;
};

// source (from pixels) resampled to size, smoothly when shrinking: a new
// ARGB32 surface (source itself, referenced, when the sizes match), null
// when it cannot be made. Any thread.
cairo_surface_t* scaleSurface(cairo_surface_t* source, PixelSize from, PixelSize to);

// Pictures resampled since the start (scaled draws and scaled copies made):
// a frame that only moves pictures already at their drawn size adds none.
std::uint64_t scaledImagePaintCount();
void countScaledImagePaint();

}  // namespace ui
