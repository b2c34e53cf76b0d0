#pragma once
// The retained view tree. A view has a frame in its superview, a bounds whose
// origin scrolls its content, a centre, a transform, and subviews drawn in
// order (the last on top).
//
// Drawing: setNeedsDisplay() marks the view's area dirty; the window draws the
// dirty areas once per turn of the run loop, never at once. Layout the same:
// setNeedsLayout() makes layoutSubviews() run before the next drawing.
//
// Animations: property setters change the model value at once; inside an
// animation block (beginAnimations ... commitAnimations) only what is drawn
// moves from the old to the new value over the duration. Hit testing and
// every getter answer with the model value.
//
// Ownership: views are std::shared_ptr; a view owns its subviews and refers to
// its superview weakly. Thread-safety: main thread only (checked, where the
// debug checks are on, in the calls every change of a view goes through:
// geometry, the tree, layout and drawing requests).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Color.h"
#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/Responder.h"

namespace ui {

class GraphicsContext;
class Window;
class AnimationDelegate;
struct Transition;

enum class ContentMode {
  ScaleToFill,
  AspectFit,
  AspectFill,
  Redraw,
  Center,  // natural size, centred
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

// Which margins and sizes follow the superview when its size changes.
enum AutoresizingMask : unsigned {
  AutoresizingNone = 0,
  AutoresizingFlexibleLeftMargin = 1 << 0,
  AutoresizingFlexibleWidth = 1 << 1,
  AutoresizingFlexibleRightMargin = 1 << 2,
  AutoresizingFlexibleTopMargin = 1 << 3,
  AutoresizingFlexibleHeight = 1 << 4,
  AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

enum class AnimationTransition { None, FlipFromLeft, FlipFromRight, CurlUp, CurlDown };

enum class Animated { No, Yes };

class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  explicit View(Rect frame = {});
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Makes a view of type T held by a shared_ptr (the only way views live).
  template <class T = View, class... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
  }

  // --- Geometry ---
  Rect frame() const;
  void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point center);
  AffineTransform transform() const { return transform_; }
  void setTransform(const AffineTransform& t);

  // What is drawn right now: the model value, or the in-between value while
  // an animation runs.
  double presentationAlpha() const;
  Rect presentationBounds() const;
  Point presentationCenter() const;
  AffineTransform presentationTransform() const;
  Rect presentationFrame() const;

  // --- Tree ---
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
  void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
  void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const std::shared_ptr<View>& view);
  void sendSubviewToBack(const std::shared_ptr<View>& view);
  void exchangeSubviews(std::size_t i, std::size_t j);
  bool isDescendantOfView(const View* view) const;
  // The window this view is shown in, or null.
  std::shared_ptr<Window> window() const;
  // The top of this view's tree (itself when it has no superview).
  std::shared_ptr<View> rootView() const;

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // This view or the first descendant (depth first) with the tag.
  std::shared_ptr<View> viewWithTag(int tag) const;

  // --- Kind queries ---
  template <class T>
  bool isKindOf() const { return dynamic_cast<const T*>(this) != nullptr; }
  // Direct subviews of kind T, in order.
  template <class T>
  std::vector<std::shared_ptr<T>> subviewsOfKind() const {
    std::vector<std::shared_ptr<T>> out;
    for (auto& v : subviews_)
      if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
    return out;
  }
  // Every descendant of kind T, depth first.
  template <class T>
  std::vector<std::shared_ptr<T>> descendantsOfKind() const {
    std::vector<std::shared_ptr<T>> out;
    visitDescendants([&](const std::shared_ptr<View>& v) {
      if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
      return true;
    });
    return out;
  }
  template <class T>
  std::shared_ptr<T> firstDescendantOfKind() const {
    std::shared_ptr<T> found;
    visitDescendants([&](const std::shared_ptr<View>& v) {
      if (!found) found = std::dynamic_pointer_cast<T>(v);
      return !found;
    });
    return found;
  }
  // Calls fn for every descendant depth first, until it returns false.
  bool visitDescendants(const std::function<bool(const std::shared_ptr<View>&)>& fn) const;

  // --- Appearance ---
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  Color backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& c);
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool clips);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r);
  Color borderColor() const { return borderColor_; }
  double borderWidth() const { return borderWidth_; }
  void setBorder(double width, const Color& color);
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode);
  // True when the view fills its whole bounds with opaque pixels, so the
  // window may skip what lies beneath.
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }

  // --- Interaction ---
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool e) { multipleTouchEnabled_ = e; }
  // The deepest visible, interactive descendant containing point (in this
  // view's coordinates); hidden views, views at alpha below 0.01 and views
  // with interaction off (with their whole subtree) are passed over.
  virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
  virtual bool pointInside(Point point, const Event* event) const;

  // Converts between this view's coordinates and view's; nullptr is the
  // window (the root of this view's tree).
  Point convertPointToView(Point p, const View* view) const;
  Point convertPointFromView(Point p, const View* view) const;
  Rect convertRectToView(const Rect& r, const View* view) const;
  Rect convertRectFromView(const Rect& r, const View* view) const;
  // Maps this view's coordinates to the root's (model or drawn values).
  AffineTransform transformToRoot(bool presentation = false) const;

  std::shared_ptr<Responder> nextResponder() const override;
  // A controller placed in the responder chain between this view and its
  // superview (held weakly).
  void setNextResponderOverride(std::weak_ptr<Responder> r) { nextResponderOverride_ = std::move(r); }

  // Keyboard focus: one view of the program at a time.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static std::shared_ptr<View> firstResponder();

  // --- Layout ---
  void setNeedsLayout();
  void layoutIfNeeded();
  bool needsLayout() const { return needsLayout_; }
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool b) { autoresizesSubviews_ = b; }

  // --- Drawing ---
  void setNeedsDisplay();
  void setNeedsDisplayInRect(const Rect& r);  // in this view's coordinates

  // --- Animations (blocks nest; the outermost commit starts them) ---
  static void beginAnimations(const std::string& name, void* context = nullptr);
  static void commitAnimations();
  static void setAnimationDuration(double seconds);
  static void setAnimationDelay(double seconds);
  static void setAnimationCurve(AnimationCurve curve);
  static void setAnimationDelegate(std::weak_ptr<AnimationDelegate> delegate);
  // Called with the block's name and whether it ran to its end.
  static void setAnimationDidStopHandler(std::function<void(const std::string&, bool finished)> fn);
  static void setAnimationBeginsFromCurrentState(bool fromCurrent);
  // A page flip of view's content: the old drawing turns away, the new one
  // comes round (cache is accepted for the familiar call shape and ignored).
  static void setAnimationTransition(AnimationTransition transition, const std::shared_ptr<View>& view,
                                     bool cache = true);
  static void setAnimationsEnabled(bool enabled);
  static bool areAnimationsEnabled();
  // Block form: runs changes inside an anonymous animation block.
  static void animate(double duration, const std::function<void()>& changes,
                      std::function<void(bool finished)> completion = {}, double delay = 0,
                      AnimationCurve curve = AnimationCurve::EaseInOut);
  // True while any animation of this view's drawn values runs.
  bool hasRunningAnimations() const;
  // Ends every animation of this view at its model value (finished = false).
  void removeAllAnimations();

  // The text a person reads on this view ("" for none): labels, buttons and
  // text fields answer, so tests and scripts can find views by text.
  virtual std::string displayedText() const { return {}; }

  // --- For the renderer and the window ---
  // Draws this view's own content (not the subviews) in bounds coordinates.
  // The background colour is already filled.
  virtual void draw(GraphicsContext& context, const Rect& dirty);
  // Draws above the subviews (scroll indicators, focus rings).
  virtual void drawOverSubviews(GraphicsContext& context, const Rect& dirty) {}
  // Called once the view joined or left a superview / a window.
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}
  virtual void willRemoveSubview(const std::shared_ptr<View>& subview) {}
  virtual void didAddSubview(const std::shared_ptr<View>& subview) {}
  virtual void layoutSubviews() {}

  // Animation hooks (the animator writes drawn values here).
  struct PresentationState;
  PresentationState& presentation();
  const PresentationState* presentationIfAny() const { return presentation_.get(); }
  void markDirtyArea();  // the drawn area in the window, now

 protected:
  // Geometry hooks for subclasses that must follow size changes.
  virtual void boundsDidChange(const Rect& oldBounds) {}

 private:
  friend class Window;
  void setSuperview(const std::shared_ptr<View>& parent);
  void notifyMovedToWindow();
  void resizeSubviews(Size oldSize);
  void recordAnimationChange(int property, const void* from);

  Rect bounds_;
  Point center_;
  AffineTransform transform_;
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<View>> subviews_;
  std::weak_ptr<Responder> nextResponderOverride_;
  std::unique_ptr<PresentationState> presentation_;
  int tag_ = 0;
  bool hidden_ = false;
  double alpha_ = 1.0;
  Color backgroundColor_ = Color::clearColor();
  bool clipsToBounds_ = false;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  Color borderColor_ = Color::blackColor();
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  bool opaque_ = false;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool needsLayout_ = true;
  unsigned autoresizingMask_ = AutoresizingNone;
  bool autoresizesSubviews_ = true;
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace ui
