/*
 * Draws a picture in the view's bounds and steps its frames with one-shot run-loop timers. Setters
 * store state and ask for a redraw, and draw picks the picture and frame from that state.
 * animating_ records the wish to play, while timer_ is set only while a step is pending, so
 * playback can be requested outside a window and begins on entering one. Each timer advances
 * frame_ and schedules the next.
 */
#include "Platform/UIKit/ImageView.h"

#include <algorithm>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/GraphicsContext.h"
#include "Platform/UIKit/Window.h"

namespace ui {

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

// The base initialiser reads the size while image still holds the picture; the move into image_
// comes later, in the body.
ImageView::ImageView(std::shared_ptr<Image> image) : View(Rect(Point{}, image ? image->size() : Size{})) {
  setUserInteractionEnabled(false);
  image_ = std::move(image);
  // An animated picture starts playing once the view is in a window.
  animating_ = image_ && image_->isAnimated();
}

ImageView::~ImageView() { cancelTimer(); }

void ImageView::setImage(std::shared_ptr<Image> image) {
  // Setting the same picture again leaves a running animation at its current frame.
  if (image == image_) return;
  image_ = std::move(image);
  frame_ = 0;
  // The old timer must go first, since scheduleNextFrame does nothing while timer_ is set.
  cancelTimer();
  animating_ = image_ && image_->isAnimated();
  if (animating_) scheduleNextFrame();
  setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
  highlightedImage_ = std::move(image);
  if (highlighted_) setNeedsDisplay();
}

void ImageView::setHighlighted(bool h) {
  if (h == highlighted_) return;
  highlighted_ = h;
  setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images) {
  animationImages_ = std::move(images);
  frame_ = 0;
  setNeedsDisplay();
}

void ImageView::startAnimating() {
  animating_ = true;
  // Restarts the current frame's delay; frame_ is kept, so play resumes where it stopped.
  cancelTimer();
  scheduleNextFrame();
}

void ImageView::stopAnimating() {
  animating_ = false;
  cancelTimer();
  // A sequence rewinds, and draw falls back to image_; an animated picture stays on the frame it
  // had reached.
  if (!animationImages_.empty()) {
    frame_ = 0;
    setNeedsDisplay();
  }
}

int ImageView::frameCountNow() const {
  if (!animationImages_.empty()) return static_cast<int>(animationImages_.size());
  return image_ ? image_->frameCount() : 0;
}

void ImageView::cancelTimer() {
  if (timer_) foundation::RunLoop::main().invalidateTimer(timer_);
  timer_ = 0;
}

void ImageView::scheduleNextFrame() {
  if (!animating_ || timer_ || frameCountNow() < 2 || !window()) return;
  double delay;
  if (!animationImages_.empty()) {
    // Without a duration each picture gets 1/30 s; with a duration of 2 and four pictures, each
    // gets 0.5 s.
    double total = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    delay = total / animationImages_.size();
  } else {
    // image_ is not null here: with no sequence, a count of at least 2 can only come from it.
    delay = image_->frameDuration(frame_);
  }
  // A weak reference, so a pending timer doesn't keep the view alive.
  std::weak_ptr<View> weak = weak_from_this();
  timer_ = foundation::RunLoop::main().scheduleTimer(std::max(delay, 0.01), false, [weak] {
    auto self = std::static_pointer_cast<ImageView>(weak.lock());
    if (!self) return;
    // Cleared before rescheduling, or scheduleNextFrame would take this fired timer as still
    // pending.
    self->timer_ = 0;
    int n = self->frameCountNow();
    if (n < 2) return;
    // The count is read afresh, so frame_ lands in range even if the pictures changed during the
    // wait.
    self->frame_ = (self->frame_ + 1) % n;
    self->setNeedsDisplay();
    self->scheduleNextFrame();
  }, weak);
}

// Leaving a window drops only the timer; animating_ and frame_ stay, so play continues on return.
void ImageView::didMoveToWindow() {
  if (window())
    scheduleNextFrame();
  else
    cancelTimer();
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

Rect ImageView::contentRect(ContentMode mode, Size c, const Rect& b) {
  // Also keeps the scale divisions below from dividing by zero.
  if (c.isEmpty()) return b;
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return b;
    case ContentMode::AspectFit:
    case ContentMode::AspectFill: {
      // For 200x100 content in 100x100 bounds at the origin, sx is 0.5 and sy is 1: fit gives
      // 100x50 at y 25, fill gives 200x100 at x -50.
      double sx = b.width() / c.width, sy = b.height() / c.height;
      double s = mode == ContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
      double w = c.width * s, h = c.height * s;
      return Rect(b.midX() - w / 2, b.midY() - h / 2, w, h);
    }
    case ContentMode::Center: return Rect(b.midX() - c.width / 2, b.midY() - c.height / 2, c.width, c.height);
    case ContentMode::Top: return Rect(b.midX() - c.width / 2, b.minY(), c.width, c.height);
    case ContentMode::Bottom: return Rect(b.midX() - c.width / 2, b.maxY() - c.height, c.width, c.height);
    case ContentMode::Left: return Rect(b.minX(), b.midY() - c.height / 2, c.width, c.height);
    case ContentMode::Right: return Rect(b.maxX() - c.width, b.midY() - c.height / 2, c.width, c.height);
    case ContentMode::TopLeft: return Rect(b.minX(), b.minY(), c.width, c.height);
    case ContentMode::TopRight: return Rect(b.maxX() - c.width, b.minY(), c.width, c.height);
    case ContentMode::BottomLeft: return Rect(b.minX(), b.maxY() - c.height, c.width, c.height);
    case ContentMode::BottomRight: return Rect(b.maxX() - c.width, b.maxY() - c.height, c.width, c.height);
  }
  return b;
}

void ImageView::draw(GraphicsContext& ctx, const Rect&) {
  std::shared_ptr<Image> img = (highlighted_ && highlightedImage_) ? highlightedImage_ : image_;
  // A playing sequence wins even over the highlighted picture.
  if (!animationImages_.empty() && animating_) {
    img = animationImages_[static_cast<std::size_t>(frame_) % animationImages_.size()];
  }
  if (!img) return;
  // frame_ may have been counted for another picture, so it is wrapped: 7 in a highlighted picture
  // of five frames draws frame 2.
  const int frame = img->isAnimated() ? frame_ % img->frameCount() : 0;
  ctx.drawImage(*img, contentRect(contentMode(), img->size(), bounds()), 1.0, frame);
}

}  // namespace ui
