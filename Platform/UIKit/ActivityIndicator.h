#pragma once
// A turning spinner of twelve spokes: large white (30 points), white and gray
// (20 points). Turns on a run-loop timer while started; hidden when stopped
// unless told otherwise. Main thread only.

#include <cstdint>

#include "Platform/UIKit/View.h"

namespace ui {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicator : public View {
 public:
  explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
  ~ActivityIndicator() override;

  ActivityIndicatorStyle style() const { return style_; }
  void setStyle(ActivityIndicatorStyle style);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h);
  Color color() const { return color_; }
  void setColor(const Color& c);
  // The spoke drawn brightest (advances while turning).
  int step() const { return step_; }

  static double sideForStyle(ActivityIndicatorStyle style);
  Size sizeThatFits(Size size) const override;
  void draw(GraphicsContext& context, const Rect& dirty) override;

 private:
  ActivityIndicatorStyle style_;
  Color color_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
  int step_ = 0;
  std::uint64_t timer_ = 0;
};

}  // namespace ui
