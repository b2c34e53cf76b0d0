#pragma once
// Animation blocks and layer transitions.
//
// A block (View::beginAnimations ... View::commitAnimations) records every
// animatable change made inside it: alpha, frame, bounds (and so a scroll
// view's content offset), centre and transform. The model values change at
// once; the animator moves only the drawn values, on a run-loop timer of the
// main loop, so a test with a VirtualClock sees the end after advancing by
// the duration. A later change of the same property of the same view takes
// over from where the drawing is; the earlier block then ends with
// finished = false once none of its changes is left.
//
// Thread-safety: main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/View.h"

namespace ui {

class Image;

class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  virtual void animationWillStart(const std::string& name, void* context) {}
  virtual void animationDidStop(const std::string& name, bool finished, void* context) {}
};

// Seconds the drawing is shown per animation frame.
constexpr double kAnimationFrameInterval = 1.0 / 60.0;

// Layer transitions: the view's old drawing gives way to its new one.
enum class TransitionType { Fade, Ripple, FlipFromLeft, FlipFromRight, Push, MoveIn, Reveal };

struct Transition {
  TransitionType type = TransitionType::Fade;
  double duration = 0.25;
};

// The platform's transition names ("fade", "rippleEffect", "push", "moveIn",
// "reveal", "oglFlip" with the subtype "fromLeft"/"fromRight").
std::optional<TransitionType> transitionTypeNamed(const std::string& type, const std::string& subtype = "");

// Starts a transition on view: what it shows now is captured and gives way
// over the duration to what it shows from then on.
void addTransition(const std::shared_ptr<View>& view, const Transition& transition);

// The curve's progress at t in 0...1.
double applyCurve(AnimationCurve curve, double t);

// What the animator draws for a view while an animation runs.
struct View::PresentationState {
  enum Property : unsigned { Alpha = 1, Bounds = 2, Center = 4, Transform = 8 };
  unsigned animating = 0;
  double alpha = 1;
  Rect bounds;
  Point center;
  AffineTransform transform;
  // An active transition: the captured old drawing and its progress.
  std::shared_ptr<Image> transitionSnapshot;
  TransitionType transitionType = TransitionType::Fade;
  double transitionProgress = 1;  // 0 at the start, 1 done
  double transitionStart = 0;
  double transitionDuration = 0;
  bool transitionActive = false;
};

// Number of animation blocks still running (tests, idle checks).
int runningAnimationCount();

}  // namespace ui
