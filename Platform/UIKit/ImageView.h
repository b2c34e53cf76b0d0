#pragma once
// Shows a picture in its bounds by its content mode (aspect fit, aspect fill,
// scale to fill, natural size centred, or pinned to an edge). Animated
// pictures play on run-loop timers while the view is in a window; a sequence
// of pictures (animationImages) plays the same way. Main thread only.

#include <memory>
#include <vector>

#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/View.h"

namespace ui {

class ImageView : public View {
 public:
  explicit ImageView(Rect frame = {});
  explicit ImageView(std::shared_ptr<Image> image);
  ~ImageView() override;

  std::shared_ptr<Image> image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  std::shared_ptr<Image> highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);

  // Frames of a flip-book animation, each shown for duration / count.
  void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
  void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  // The frame drawn now (of an animated picture or of animationImages).
  int currentFrame() const { return frame_; }

  Size sizeThatFits(Size size) const override;
  void draw(GraphicsContext& context, const Rect& dirty) override;
  void didMoveToWindow() override;

  // Where a picture of size content lands in bounds under mode.
  static Rect contentRect(ContentMode mode, Size content, const Rect& bounds);

 private:
  void scheduleNextFrame();
  void cancelTimer();
  int frameCountNow() const;
  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> highlightedImage_;
  std::vector<std::shared_ptr<Image>> animationImages_;
  double animationDuration_ = 0;
  bool highlighted_ = false;
  bool animating_ = false;  // asked to play
  int frame_ = 0;
  std::uint64_t timer_ = 0;
};

}  // namespace ui
