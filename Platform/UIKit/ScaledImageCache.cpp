#include "Platform/UIKit/ScaledImageCache.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>

namespace ui {

namespace {
std::atomic<std::uint64_t> g_scaledPaints{0};
}  // namespace

std::uint64_t scaledImagePaintCount() { return g_scaledPaints.load(std::memory_order_relaxed); }
void countScaledImagePaint() { g_scaledPaints.fetch_add(1, std::memory_order_relaxed); }

namespace {
// One bilinear resampling step; null when the surface cannot be made.
cairo_surface_t* resampleStep(cairo_surface_t* source, PixelSize from, PixelSize to) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, to.width, to.height);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_t* cr = cairo_create(out);
  cairo_scale(cr, static_cast<double>(to.width) / from.width, static_cast<double>(to.height) / from.height);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (!ok) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_surface_flush(out);
  return out;
}
}  // namespace

cairo_surface_t* scaleSurface(cairo_surface_t* source, PixelSize from, PixelSize to) {
  if (!source || from.width <= 0 || from.height <= 0 || to.width <= 0 || to.height <= 0) return nullptr;
  if (static_cast<std::int64_t>(to.width) * to.height > kMaxImagePixels) return nullptr;
  // Halving first, each step an exact average of 2 x 2 pixels, then one
  // bilinear step of at most half: fine lines survive as with a wide filter,
  // at a small part of its cost (cairo's "good" filter takes 20 to 45 ms to
  // shrink a page to the screen).
  cairo_surface_t* current = cairo_surface_reference(source);
  PixelSize size = from;
  while (current && size.width >= 2 * to.width && size.height >= 2 * to.height) {
    const PixelSize half{(size.width + 1) / 2, (size.height + 1) / 2};
    cairo_surface_t* next = resampleStep(current, size, half);
    cairo_surface_destroy(current);
    current = next;
    size = half;
  }
  if (!current || size == to) return current;
  cairo_surface_t* out = resampleStep(current, size, to);
  cairo_surface_destroy(current);
  return out;
}

ScaledImageCache& ScaledImageCache::shared() {
  // Never destroyed: pictures held by other statics may die after it.
  static auto* cache = new ScaledImageCache();
  return *cache;
}

cairo_surface_t* ScaledImageCache::surfaceFor(const Image& image, int frame, PixelSize size, double now) {
  cairo_surface_t* source = image.frameSurface(frame);
  if (!source || size.width <= 0 || size.height <= 0) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
  if (bytes > kBudgetBytes / 4) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->image == &image && it->frame == frame && it->size == size) {
        entries_.splice(entries_.begin(), entries_, it);
        return cairo_surface_reference(it->surface);
      }
    }
    for (auto& last : lastCopies_)
      if (last.image == &image && !(last.size == size) && now - last.time < kSettleSeconds) return nullptr;
    // Enlarging costs the same drawn straight as copied (bilinear either
    // way), and only the part on screen is drawn: a picture enlarged once
    // (a zoomed page at rest) gets no copy, one drawn again at that size does.
    const PixelSize own = image.pixelSize();
    if (size.width > own.width && size.height > own.height) {
      auto seen = std::find_if(firstDraws_.begin(), firstDraws_.end(), [&](const Entry& e) {
        return e.image == &image && e.frame == frame && e.size == size;
      });
      if (seen == firstDraws_.end()) {
        firstDraws_.remove_if([&](const Entry& e) { return e.image == &image; });
        firstDraws_.push_back({&image, frame, size, nullptr, 0});
        return nullptr;
      }
      firstDraws_.erase(seen);
    }
  }
  // Scaled outside the lock: a worker releasing a picture need not wait.
  countScaledImagePaint();
  cairo_surface_t* scaled = scaleSurface(source, image.pixelSize(), size);
  if (!scaled) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_front({&image, frame, size, cairo_surface_reference(scaled), bytes});
  bytes_ += bytes;
  bool found = false;
  for (auto& last : lastCopies_)
    if (last.image == &image) {
      last = {&image, size, now};
      found = true;
    }
  if (!found) lastCopies_.push_back({&image, size, now});
  // Only the newest sizes of one picture stay (every frame of each).
  int sizes = 0;
  PixelSize seen[kSizesPerImage];
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->image != &image) {
      ++it;
      continue;
    }
    bool known = false;
    for (int i = 0; i < sizes; ++i) known = known || seen[i] == it->size;
    if (!known && sizes < kSizesPerImage) {
      seen[sizes++] = it->size;
      known = true;
    }
    if (known) {
      ++it;
    } else {
      auto next = std::next(it);
      dropLocked(it);
      it = next;
    }
  }
  evictLocked();
  return scaled;
}

void ScaledImageCache::dropLocked(std::list<Entry>::iterator it) {
  bytes_ -= it->bytes;
  cairo_surface_destroy(it->surface);
  entries_.erase(it);
}

void ScaledImageCache::evictLocked() {
  while (bytes_ > kBudgetBytes && !entries_.empty()) dropLocked(std::prev(entries_.end()));
}

void ScaledImageCache::forget(const Image* image) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto next = std::next(it);
    if (it->image == image) dropLocked(it);
    it = next;
  }
  lastCopies_.remove_if([image](const LastCopy& c) { return c.image == image; });
  firstDraws_.remove_if([image](const Entry& e) { return e.image == image; });
}

void ScaledImageCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!entries_.empty()) dropLocked(entries_.begin());
  lastCopies_.clear();
  firstDraws_.clear();
}

std::size_t ScaledImageCache::bytesUsed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

std::size_t ScaledImageCache::entryCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace ui
