/*
 * Keeps the view tree with its geometry, focus, layout and redraw requests. A view stores bounds,
 * center and transform; the frame is worked out from them, and one mapping from a view to its
 * superview serves hit testing, point conversion and dirty areas. Setters change the stored value
 * at once, while the presentation values hold what a running animation shows, and redraw areas
 * follow the latter. Changes that move or reshape a view mark its area before and after, so both
 * the old and the new place are redrawn. Tree changes keep the views involved alive and tell them
 * only once the new links are in place.
 */
#include "Platform/UIKit/View.h"

#include <algorithm>

#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/Animation.h"
#include "Platform/UIKit/AnimatorInternal.h"
#include "Platform/UIKit/GraphicsContext.h"
#include "Platform/UIKit/Window.h"

namespace ui {

// --- Responder and Touch ---

void Responder::touchesBegan(const std::vector<Touch>& t, const Event& e) {
  // The default handlers pass the call up the responder chain. An override that does not call its
  // base ends the journey there, and a call that finds no next responder is dropped.
  if (auto n = nextResponder()) n->touchesBegan(t, e);
}
void Responder::touchesMoved(const std::vector<Touch>& t, const Event& e) {
  if (auto n = nextResponder()) n->touchesMoved(t, e);
}
void Responder::touchesEnded(const std::vector<Touch>& t, const Event& e) {
  if (auto n = nextResponder()) n->touchesEnded(t, e);
}
void Responder::touchesCancelled(const std::vector<Touch>& t, const Event& e) {
  if (auto n = nextResponder()) n->touchesCancelled(t, e);
}
void Responder::insertText(const std::string& text) {
  if (auto n = nextResponder()) n->insertText(text);
}
void Responder::keyDown(const KeyEvent& key) {
  if (auto n = nextResponder()) n->keyDown(key);
}

Point Touch::locationInView(const View* view) const {
  if (!view) return windowLocation_;
  // A null view stands for the root, whose coordinates the window locations are in.
  return view->convertPointFromView(windowLocation_, nullptr);
}

Point Touch::previousLocationInView(const View* view) const {
  if (!view) return previousWindowLocation_;
  return view->convertPointFromView(previousWindowLocation_, nullptr);
}

// --- View ---

namespace {
// One focus for all windows. Being weak, it empties by itself when the focused view is destroyed.
std::weak_ptr<View> g_firstResponder;

// Maps a view's bounds coordinates to its superview's.
AffineTransform toParent(const Rect& bounds, Point center, const AffineTransform& t) {
  // Moves the middle of the bounds to the origin, so the transform turns and scales about it, then
  // moves it to center. With bounds 100 by 50 at (0, 0) and center (60, 45), the corner (0, 0)
  // goes to (-50, -25) and lands at (10, 20). With a bounds origin of (0, 30) it is the point (0,
  // 30) that lands there, which is how scrolling shifts the content.
  return AffineTransform::translation(-bounds.origin.x - bounds.size.width / 2,
                                      -bounds.origin.y - bounds.size.height / 2)
      .concat(t)
      .concat(AffineTransform::translation(center.x, center.y));
}
}  // namespace

View::View(Rect frame) {
  bounds_ = Rect(0, 0, frame.size.width, frame.size.height);
  center_ = frame.center();
}

View::~View() = default;

Rect View::frame() const {
  // The bounds origin plays no part: scrolling the content leaves the frame where it is.
  Rect local(-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width, bounds_.size.height);
  if (transform_.isIdentity()) return local.offsetBy(center_.x, center_.y);
  return transform_.apply(local).offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& frame) {
  Size size = frame.size;
  if (!transform_.isIdentity() && transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0) {
    // A scaled view (the zooming view of a scroll view) keeps its scale: the
    // frame covers the scaled bounds.
    size = {frame.size.width / std::fabs(transform_.a), frame.size.height / std::fabs(transform_.d)};
  }
  setCenter(frame.center());
  // Keeps the bounds origin, so a scrolled view does not jump back when its frame changes.
  setBounds(Rect(bounds_.origin, size));
}

void View::setBounds(const Rect& bounds) {
  COMIC_ASSERT_MAIN_THREAD();
  if (bounds == bounds_) return;
  markDirtyArea();
  // Runs while the old value still stands; after the assignment the animation code could no longer
  // read where the change began.
  detail::animationWillChange(*this, PresentationState::Bounds);
  Rect old = bounds_;
  bounds_ = bounds;
  // A change of origin alone is scrolling and needs neither resizing nor layout.
  if (old.size != bounds.size) {
    resizeSubviews(old.size);
    setNeedsLayout();
  }
  markDirtyArea();
  // Comes last, so an override sees the new bounds with the subviews already resized.
  boundsDidChange(old);
}

void View::setCenter(Point center) {
  COMIC_ASSERT_MAIN_THREAD();
  if (center == center_) return;
  // The first mark covers the place being left and the second the place arrived at; without the
  // first, the old picture would stay on screen. The size is the same, so no layout is asked for.
  markDirtyArea();
  detail::animationWillChange(*this, PresentationState::Center);
  center_ = center;
  markDirtyArea();
}

void View::setTransform(const AffineTransform& t) {
  COMIC_ASSERT_MAIN_THREAD();
  if (t == transform_) return;
  markDirtyArea();
  detail::animationWillChange(*this, PresentationState::Transform);
  transform_ = t;
  markDirtyArea();
}

double View::presentationAlpha() const {
  // Each property has its own bit in animating. Without that bit the stored value is used, since
  // the copy in presentation_ may be out of date.
  if (presentation_ && (presentation_->animating & PresentationState::Alpha)) return presentation_->alpha;
  return alpha_;
}
Rect View::presentationBounds() const {
  if (presentation_ && (presentation_->animating & PresentationState::Bounds)) return presentation_->bounds;
  return bounds_;
}
Point View::presentationCenter() const {
  if (presentation_ && (presentation_->animating & PresentationState::Center)) return presentation_->center;
  return center_;
}
AffineTransform View::presentationTransform() const {
  if (presentation_ && (presentation_->animating & PresentationState::Transform)) return presentation_->transform;
  return transform_;
}
Rect View::presentationFrame() const {
  Rect b = presentationBounds();
  Point c = presentationCenter();
  Rect local(-b.size.width / 2, -b.size.height / 2, b.size.width, b.size.height);
  return presentationTransform().apply(local).offsetBy(c.x, c.y);
}

View::PresentationState& View::presentation() {
  if (!presentation_) {
    // Made on first use and filled with the current values. Later calls return it as it is,
    // without refreshing it.
    presentation_ = std::make_unique<PresentationState>();
    presentation_->alpha = alpha_;
    presentation_->bounds = bounds_;
    presentation_->center = center_;
    presentation_->transform = transform_;
  }
  return *presentation_;
}

bool View::hasRunningAnimations() const { return presentation_ && (presentation_->animating || presentation_->transitionActive); }

// --- Tree ---

void View::setSuperview(const std::shared_ptr<View>& parent) { superview_ = parent; }

void View::notifyMovedToWindow() {
  didMoveToWindow();
  // Walks a copy, because didMoveToWindow may add or remove subviews.
  for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) s->notifyMovedToWindow();
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
  COMIC_ASSERT_MAIN_THREAD();
  if (!view || view.get() == this) return;
  auto keep = view;  // removal below may drop the last other owner
  auto oldParent = view->superview();
  bool sameParent = oldParent.get() == this;
  // Read before the view is unlinked, for the comparison at the end.
  bool hadWindow = view->window() != nullptr;
  if (oldParent) {
    view->markDirtyArea();
    auto& sibs = oldParent->subviews_;
    auto it = std::find(sibs.begin(), sibs.end(), view);
    if (it != sibs.end()) {
      std::size_t pos = static_cast<std::size_t>(it - sibs.begin());
      // The old parent is told while the view is still in its list, and a mere reordering tells
      // nobody.
      if (!sameParent) oldParent->willRemoveSubview(view);
      sibs.erase(it);
      // The index counts places as they were before the view was taken out. Moving A to 2 in A, B,
      // C becomes 1 once A is gone, which gives B, A, C.
      if (sameParent && pos < index && index > 0) --index;
    }
  }
  // Indexes past the end mean the front.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->setSuperview(shared_from_this());
  view->setNeedsLayout();
  view->markDirtyArea();
  if (!sameParent) {
    view->didMoveToSuperview();
    didAddSubview(view);
  }
  bool hasWindow = view->window() != nullptr;
  // Tells the subtree when it gains or loses a window, and also on a new parent inside a window,
  // since that may be a different window. Reordering within one parent stays silent.
  if (hasWindow != hadWindow || (!sameParent && hasWindow)) view->notifyMovedToWindow();
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // Without the sibling the view goes to the front; insertSubviewBelow puts it at the back
  // instead.
  if (it == subviews_.end()) return addSubview(view);
  std::size_t pos = static_cast<std::size_t>(it - subviews_.begin()) + 1;
  insertSubview(view, pos);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  if (it == subviews_.end()) return insertSubview(view, 0);
  insertSubview(view, static_cast<std::size_t>(it - subviews_.begin()));
}

void View::removeFromSuperview() {
  COMIC_ASSERT_MAIN_THREAD();
  auto parent = superview();
  if (!parent) return;
  // The parent's list may hold the last reference, so the view has to be held until the end.
  auto self = shared_from_this();
  bool hadWindow = window() != nullptr;
  // Must come before the link is cut: without a window there is nowhere to add the dirty area.
  markDirtyArea();
  parent->willRemoveSubview(self);
  auto& sibs = parent->subviews_;
  sibs.erase(std::remove(sibs.begin(), sibs.end(), self), sibs.end());
  superview_.reset();
  if (hadWindow) {
    // A focused view that leaves the window gives up the focus (and hears it,
    // so a text field can end its text input).
    if (auto fr = g_firstResponder.lock(); fr && (fr.get() == this || fr->isDescendantOfView(this))) {
      fr->resignFirstResponder();
      // A responder may refuse to resign, as a text field does when its delegate objects. The
      // focus is then taken by force, but if it has passed to another view meanwhile, that one
      // keeps it.
      if (g_firstResponder.lock() == fr) g_firstResponder.reset();
    }
    // Collected first: ending an animation runs its completion at once, and
    // a completion may take its view out of the tree being walked (a toast
    // fading out when its screen leaves).
    std::vector<std::shared_ptr<View>> leaving;
    visitDescendants([&leaving](const std::shared_ptr<View>& v) {
      leaving.push_back(v);
      return true;
    });
    for (auto& v : leaving) detail::animationViewRemoved(*v);
    detail::animationViewRemoved(*this);
  }
  didMoveToSuperview();
  if (hadWindow) notifyMovedToWindow();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  // A view that is absent or already in front needs no change. Parent and window stay the same, so
  // only the redraw is asked for.
  if (it == subviews_.end() || it + 1 == subviews_.end()) return;
  subviews_.erase(it);
  subviews_.push_back(view);
  view->markDirtyArea();
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end() || it == subviews_.begin()) return;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), view);
  view->markDirtyArea();
}

void View::exchangeSubviews(std::size_t i, std::size_t j) {
  if (i >= subviews_.size() || j >= subviews_.size() || i == j) return;
  std::swap(subviews_[i], subviews_[j]);
  subviews_[i]->markDirtyArea();
  subviews_[j]->markDirtyArea();
}

bool View::isDescendantOfView(const View* view) const {
  if (!view) return false;
  // Starts at the view itself, so a view counts as its own descendant.
  for (auto v = shared_from_this(); v; v = v->superview())
    if (v.get() == view) return true;
  return false;
}

std::shared_ptr<View> View::rootView() const {
  auto v = std::const_pointer_cast<View>(shared_from_this());
  while (auto p = v->superview()) v = p;
  return v;
}

std::shared_ptr<Window> View::window() const {
  // A view not yet owned by a shared_ptr (inside its constructor) has no window.
  if (weak_from_this().expired()) return nullptr;
  // Walks up to the root on every call, so the answer is right straight after a tree change. A
  // tree whose root is not a Window gives null.
  return std::dynamic_pointer_cast<Window>(rootView());
}

std::shared_ptr<View> View::viewWithTag(int tag) const {
  if (tag_ == tag) return std::const_pointer_cast<View>(shared_from_this());
  std::shared_ptr<View> found;
  // Returning false on a match stops the walk, so the first match from back to front, parents
  // before their children, wins.
  visitDescendants([&](const std::shared_ptr<View>& v) {
    if (v->tag_ == tag) found = v;
    return !found;
  });
  return found;
}

bool View::visitDescendants(const std::function<bool(const std::shared_ptr<View>&)>& fn) const {
  // Goes through the live lists without copying, so fn must not change the tree. Code that needs
  // to, such as removeFromSuperview, collects the views first.
  for (auto& s : subviews_) {
    if (!fn(s)) return false;
    if (!s->visitDescendants(fn)) return false;
  }
  return true;
}

// --- Appearance ---

void View::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  // A hidden view normally adds no dirty area, so this mark does the work when hiding and the one
  // below when showing.
  markDirtyArea();
  hidden_ = hidden;
  markDirtyArea();
}

void View::setAlpha(double alpha) {
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha == alpha_) return;
  detail::animationWillChange(*this, PresentationState::Alpha);
  alpha_ = alpha;
  // One mark is enough, as a change of alpha moves nothing.
  markDirtyArea();
}

void View::setBackgroundColor(const Color& c) {
  if (c == backgroundColor_) return;
  backgroundColor_ = c;
  setNeedsDisplay();
}

void View::setClipsToBounds(bool clips) {
  if (clips == clipsToBounds_) return;
  // The area depends on clipping: subviews that stick out count only while the view does not clip,
  // so it is measured in both states.
  markDirtyArea();
  clipsToBounds_ = clips;
  markDirtyArea();
}

void View::setCornerRadius(double r) {
  cornerRadius_ = std::max(0.0, r);
  setNeedsDisplay();
}

void View::setBorder(double width, const Color& color) {
  borderWidth_ = std::max(0.0, width);
  borderColor_ = color;
  setNeedsDisplay();
}

void View::setContentMode(ContentMode mode) {
  contentMode_ = mode;
  setNeedsDisplay();
}

// --- Interaction ---

std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
  // Tests the stored alpha, not the animated one, so a view fading to 0 stops taking touches as
  // soon as the fade is set up.
  if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
  // Subviews outside these bounds cannot be hit, even where they are drawn.
  if (!pointInside(point, event)) return nullptr;
  auto subs = subviews_;  // a hit test may not change the tree, but be safe
  // The last subview is the frontmost, so the list is searched from its end.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    auto& s = *it;
    // The inverse mapping takes the point into the subview's own coordinates; for a subview whose
    // corner is at (10, 20), the point (15, 25) becomes (5, 5).
    Point p = toParent(s->bounds_, s->center_, s->transform_).inverted().apply(point);
    if (auto hit = s->hitTest(p, event)) return hit;
  }
  return shared_from_this();
}

bool View::pointInside(Point point, const Event*) const { return bounds_.contains(point); }

AffineTransform View::transformToRoot(bool presentation) const {
  AffineTransform m;
  for (const View* v = this; v;) {
    auto parent = v->superview();
    // Stops at the root without applying the root's own center and transform, so results are in
    // the root's bounds coordinates.
    if (!parent) break;
    AffineTransform step = presentation ? toParent(v->presentationBounds(), v->presentationCenter(), v->presentationTransform())
                                        : toParent(v->bounds_, v->center_, v->transform_);
    // The view's own step comes first and each ancestor's after it. A view at (10, 20) in a parent
    // at (5, 5) maps its corner to (15, 25).
    m = m.concat(step);
    v = parent.get();
  }
  return m;
}

Point View::convertPointToView(Point p, const View* view) const {
  // Goes by way of the root, so both views must be in the same tree for the result to mean
  // anything. The stored geometry is used, not the animated one.
  Point inRoot = transformToRoot().apply(p);
  if (!view) return inRoot;
  return view->transformToRoot().inverted().apply(inRoot);
}

Point View::convertPointFromView(Point p, const View* view) const {
  Point inRoot = view ? view->transformToRoot().apply(p) : p;
  return transformToRoot().inverted().apply(inRoot);
}

Rect View::convertRectToView(const Rect& r, const View* view) const {
  AffineTransform m = transformToRoot();
  if (view) m = m.concat(view->transformToRoot().inverted());
  return m.apply(r);
}

Rect View::convertRectFromView(const Rect& r, const View* view) const {
  AffineTransform m = view ? view->transformToRoot() : AffineTransform{};
  m = m.concat(transformToRoot().inverted());
  return m.apply(r);
}

std::shared_ptr<Responder> View::nextResponder() const {
  // The override is held weakly; once its object is gone, the chain goes to the superview again.
  if (auto r = nextResponderOverride_.lock()) return r;
  return superview();
}

bool View::becomeFirstResponder() {
  COMIC_ASSERT_MAIN_THREAD();
  if (!canBecomeFirstResponder()) return false;
  auto current = g_firstResponder.lock();
  if (current.get() == this) return true;
  // The holder may refuse, and then the focus stays with it and this view gets false.
  if (current && !current->resignFirstResponder()) return false;
  g_firstResponder = shared_from_this();
  return true;
}

bool View::resignFirstResponder() {
  if (g_firstResponder.lock().get() == this) g_firstResponder.reset();
  return true;
}

bool View::isFirstResponder() const { return g_firstResponder.lock().get() == this; }

std::shared_ptr<View> View::firstResponder() { return g_firstResponder.lock(); }

// --- Layout ---

void View::setNeedsLayout() {
  COMIC_ASSERT_MAIN_THREAD();
  needsLayout_ = true;
  // Without a window only the flag is set, and it waits for the next layoutIfNeeded.
  if (auto w = window()) w->scheduleDisplay();
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // Cleared before the call, so a request made during layoutSubviews survives for the next pass.
    needsLayout_ = false;
    layoutSubviews();
  }
  // Subviews come after their parent, whose layout may just have changed their frames.
  for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) s->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
  Size s = sizeThatFits(bounds_.size);
  Rect f = frame();
  // Keeps the frame's corner in place, so the center moves when the size changes.
  setFrame(Rect(f.origin, s));
}

void View::resizeSubviews(Size old) {
  if (!autoresizesSubviews_) return;
  // The caller has already stored the new bounds; only the old size has to be passed in.
  double dw = bounds_.size.width - old.width, dh = bounds_.size.height - old.height;
  // A subview's new size may make its owner rearrange this view's subviews
  // (a container ending a running slide), so walk a copy.
  for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) {
    unsigned m = s->autoresizingMask_;
    if (m == AutoresizingNone) continue;
    Rect f = s->frame();
    // Splits the change evenly among the flexible parts on one axis. With 30 more points and all
    // three flexible, the left margin and the width gain 10 each and the right margin takes the
    // rest by itself. With nothing flexible, n is 0 and the test avoids a division by zero.
    auto share = [](double delta, bool a, bool b, bool c, double* da, double* db) {
      int n = int(a) + int(b) + int(c);
      double part = n ? delta / n : 0;
      *da = a ? part : 0;
      *db = b ? part : 0;
    };
    double dl, dwid, dt, dhei;
    share(dw, m & AutoresizingFlexibleLeftMargin, m & AutoresizingFlexibleWidth, m & AutoresizingFlexibleRightMargin, &dl, &dwid);
    share(dh, m & AutoresizingFlexibleTopMargin, m & AutoresizingFlexibleHeight, m & AutoresizingFlexibleBottomMargin, &dt, &dhei);
    // Resizing a subview through setFrame brings its own subviews here in turn, so the change runs
    // down the tree.
    s->setFrame(Rect(f.origin.x + dl, f.origin.y + dt, f.size.width + dwid, f.size.height + dhei));
  }
}

// --- Drawing ---

void View::setNeedsDisplay() { setNeedsDisplayInRect(bounds_); }

void View::setNeedsDisplayInRect(const Rect& r) {
  COMIC_ASSERT_MAIN_THREAD();
  // A view not yet held by a shared_ptr, as in its constructor, cannot look up its window, so
  // setters called there do no harm.
  if (hidden_ || weak_from_this().expired()) return;
  auto w = window();
  if (!w) return;
  // Uses the animated geometry, because that is where the view now stands on screen.
  w->addDirtyRect(transformToRoot(true).apply(r));
}

namespace {
// The area a view and its subviews cover, in the root's coordinates.
Rect drawnExtent(const View& v, const AffineTransform& toRoot) {
  if (v.isHidden()) return {};
  Rect b = v.presentationBounds();
  Rect extent = toRoot.apply(b);
  // Widens the area by the border's width on every side.
  if (v.borderWidth() > 0) extent = extent.insetBy(-v.borderWidth(), -v.borderWidth());
  // A clipping view shows nothing beyond its bounds, so its subviews cannot widen the area.
  if (v.clipsToBounds()) return extent;
  for (auto& s : v.subviews()) {
    AffineTransform m = toParent(s->presentationBounds(), s->presentationCenter(), s->presentationTransform()).concat(toRoot);
    extent = extent.united(drawnExtent(*s, m));
  }
  return extent;
}
}  // namespace

void View::markDirtyArea() {
  if (weak_from_this().expired()) return;
  auto w = window();
  if (!w) return;
  // A hidden view that still has a running animation is let through to the measurement below.
  if (hidden_ && !(presentation_ && presentation_->animating)) return;
  AffineTransform toRoot = transformToRoot(true);
  Rect extent = drawnExtent(*this, toRoot);
  if (extent.isEmpty()) {
    // Hidden or empty: the old area may still need clearing by the caller's
    // second mark; nothing to add now.
    return;
  }
  // One more point on each side covers pixels that an edge at a fractional position touches only
  // in part.
  w->addDirtyRect(extent.insetBy(-1, -1));
}

void View::draw(GraphicsContext&, const Rect&) {}

}  // namespace ui
