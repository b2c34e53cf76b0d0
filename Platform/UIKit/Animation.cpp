/*
 * Records property changes made inside animation blocks and plays them back on the drawn values of
 * views. beginAnimations() pushes a block, animationWillChange() notes the starting value of each
 * property about to change, and commitAnimations() turns the block into a Running entry whose end
 * values are the views' model values. A shared frame timer moves the running entries, and each
 * also has its own end timer; whichever gets there first calls finishRunning(), which makes the
 * callbacks. Blocks nest, and the setters and the recording act on the innermost one.
 */
#include "Platform/UIKit/Animation.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <list>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/AnimatorInternal.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/Window.h"

namespace ui {

namespace {

using PS = View::PresentationState;

struct BlockConfig {
  std::string name;
  void* context = nullptr;
  double duration = 0.2;
  double delay = 0;
  AnimationCurve curve = AnimationCurve::EaseInOut;
  std::weak_ptr<AnimationDelegate> delegate;
  // Tells a block that was given a delegate from one that never was; the weak pointer alone
  // cannot, as it may have expired.
  bool hasDelegate = false;
  std::function<void(const std::string&, bool)> didStop;
  std::function<void(bool)> completion;
  AnimationTransition transition = AnimationTransition::None;
  std::weak_ptr<View> transitionView;
};

// One property of one view within a block. property is a single Property bit, or 16 for a
// transition, which has no start value. The end value is not kept here: it is read from the view's
// model.
struct Track {
  std::weak_ptr<View> view;
  unsigned property = 0;
  // Start values (only the one of property is meaningful).
  double alpha = 1;
  Rect bounds;
  Point center;
  AffineTransform transform;
};

struct Running {
  BlockConfig config;
  std::vector<Track> tracks;
  // Loop time at which movement begins, with the delay already added.
  double start = 0;
  // Set by the first finishRunning(), so the callbacks run once even though two timers can lead
  // there.
  bool ended = false;
  foundation::TimerId endTimer = 0;
};

struct Animator {
  std::vector<BlockConfig> stack;
  // Pushed and popped together with stack; back() belongs to the innermost open block.
  std::vector<std::vector<Track>> pendingTracks;  // parallel to stack
  std::list<std::shared_ptr<Running>> running;
  foundation::TimerId frameTimer = 0;
  bool enabled = true;
  double now() const { return foundation::RunLoop::main().now(); }
};

Animator& animator() {
  static Animator a;
  return a;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }
Point lerp(Point a, Point b, double t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }
Rect lerp(const Rect& a, const Rect& b, double t) {
  return {lerp(a.origin.x, b.origin.x, t), lerp(a.origin.y, b.origin.y, t), lerp(a.size.width, b.size.width, t),
          lerp(a.size.height, b.size.height, t)};
}
AffineTransform lerp(const AffineTransform& a, const AffineTransform& b, double t) {
  // Rotation and scale interpolated separately keep a turning view rigid.
  double ra = std::atan2(a.b, a.a), rb = std::atan2(b.b, b.a);
  double sa = std::hypot(a.a, a.b), sb = std::hypot(b.a, b.b);
  double sya = std::hypot(a.c, a.d), syb = std::hypot(b.c, b.d);
  // Takes the shorter way round. From 170 to -170 degrees the difference is -340, so the end
  // becomes 190 and the view turns 20 degrees instead of 340 backwards.
  if (std::fabs(rb - ra) > M_PI) rb += rb < ra ? 2 * M_PI : -2 * M_PI;
  double r = lerp(ra, rb, t);
  double sx = lerp(sa, sb, t), sy = lerp(sya, syb, t);
  AffineTransform m = AffineTransform::scale(sx, sy).concat(AffineTransform::rotation(r));
  m.tx = lerp(a.tx, b.tx, t);
  m.ty = lerp(a.ty, b.ty, t);
  return m;
}

void ensureFrameTimer();

void finishRunning(const std::shared_ptr<Running>& r, bool finished) {
  if (r->ended) return;
  r->ended = true;
  if (r->endTimer) foundation::RunLoop::main().invalidateTimer(r->endTimer);
  for (auto& t : r->tracks) {
    if (auto v = t.view.lock()) {
      auto& ps = v->presentation();
      // Marked before and after the change, because the drawn area can differ between the last
      // animated state and the model state.
      v->markDirtyArea();
      if (t.property == 16) {
        ps.transitionActive = false;
        ps.transitionSnapshot.reset();
      } else {
        // With the bit cleared the property is no longer animated. No other running entry should
        // need it, since commitAnimations() drops older tracks of the same property first.
        ps.animating &= ~t.property;
      }
      v->markDirtyArea();
    }
  }
  r->tracks.clear();
  auto& a = animator();
  a.running.remove(r);
  // The calls may start new animations; the state above is settled first.
  BlockConfig cfg = r->config;
  if (cfg.hasDelegate) {
    if (auto d = cfg.delegate.lock()) d->animationDidStop(cfg.name, finished, cfg.context);
  }
  if (cfg.didStop) cfg.didStop(cfg.name, finished);
  if (cfg.completion) cfg.completion(finished);
}

// Moves one drawn value to progress p between the recorded start and the current model value. An
// alpha that started at 1 with a model value of 0 is drawn at 0.75 when p is 0.25.
void applyTrack(Track& t, double p, double now, const Running& r) {
  auto v = t.view.lock();
  if (!v) return;
  auto& ps = v->presentation();
  v->markDirtyArea();
  switch (t.property) {
    case PS::Alpha: ps.alpha = lerp(t.alpha, v->alpha(), p); break;
    case PS::Bounds: ps.bounds = lerp(t.bounds, v->bounds(), p); break;
    case PS::Center: ps.center = lerp(t.center, v->center(), p); break;
    case PS::Transform: ps.transform = lerp(t.transform, v->transform(), p); break;
    case 16: ps.transitionProgress = p; break;
  }
  v->markDirtyArea();
}

void tickAll() {
  auto& a = animator();
  double now = a.now();
  std::vector<std::shared_ptr<Running>> done;
  for (auto& r : std::list<std::shared_ptr<Running>>(a.running)) {
    double d = r->config.duration;
    double raw = d <= 0 ? 1 : (now - r->start) / d;
    // During the delay the start value stays on screen. This comes after the zero-duration case,
    // which would otherwise jump to the end before the delay is over.
    if (now < r->start) raw = 0;
    double p = applyCurve(r->config.curve, std::clamp(raw, 0.0, 1.0));
    for (auto& t : r->tracks) applyTrack(t, p, now, *r);
    // The tolerance lets a frame that lands on the end time finish the animation despite rounding
    // in the division.
    if (raw >= 1 - 1e-9) done.push_back(r);
  }
  // Finished after the loop, so that callbacks which commit or drop animations run only once every
  // entry has been moved for this frame.
  for (auto& r : done) finishRunning(r, true);
  // Checked after the callbacks: an animation started by one of them keeps the timer going.
  if (a.running.empty() && a.frameTimer) {
    foundation::RunLoop::main().invalidateTimer(a.frameTimer);
    a.frameTimer = 0;
  }
}

void ensureFrameTimer() {
  auto& a = animator();
  if (a.frameTimer && foundation::RunLoop::main().isTimerValid(a.frameTimer)) return;
  a.frameTimer = foundation::RunLoop::main().scheduleTimer(kAnimationFrameInterval, true, [] { tickAll(); });
}

// Removes view's track of property from every running animation; an
// animation left with nothing ends unfinished.
void dropTrack(View& view, unsigned property) {
  auto& a = animator();
  std::vector<std::shared_ptr<Running>> emptied;
  for (auto& r : a.running) {
    auto& ts = r->tracks;
    auto before = ts.size();
    ts.erase(std::remove_if(ts.begin(), ts.end(),
                            [&](const Track& t) {
                              auto v = t.view.lock();
                              // Tracks of views that no longer exist are cleared out along the
                              // way, whichever view was asked for.
                              if (!v) return true;
                              // The argument may combine several bits, while a track carries just
                              // one.
                              if (v.get() != &view || !(t.property & property)) return false;
                              auto& ps = v->presentation();
                              if (t.property == 16) {
                                ps.transitionActive = false;
                                ps.transitionSnapshot.reset();
                              } else {
                                ps.animating &= ~t.property;
                              }
                              return true;
                            }),
             ts.end());
    // An entry that had no tracks to begin with is left alone and runs until its end timer. The
    // emptied ones are collected because finishRunning() removes entries from the list being
    // walked.
    if (ts.empty() && before > 0) emptied.push_back(r);
  }
  for (auto& r : emptied) finishRunning(r, false);
}

// What the view showed when last drawn: a transition starts from the
// picture on screen, even when the view was changed earlier in the same
// turn (a list added just before the flip). A view off screen, or turned
// or scaled, is drawn afresh instead.
std::shared_ptr<Image> captureView(View& view) {
  auto window = view.window();
  cairo_surface_t* screen = window ? window->surface() : nullptr;
  AffineTransform toWindow = view.transformToRoot(true);
  bool axisAligned = toWindow.b == 0 && toWindow.c == 0 && toWindow.a == 1 && toWindow.d == 1;
  if (!screen || !axisAligned) return renderView(view, Screen::main().scale());
  double scale = window->scale();
  Rect b = view.presentationBounds();
  Rect inWindow = toWindow.apply(b);
  int w = std::max(1, static_cast<int>(std::ceil(b.width() * scale)));
  int h = std::max(1, static_cast<int>(std::ceil(b.height() * scale)));
  // Widened before multiplying, so a huge view cannot overflow int. Above the limit there is no
  // snapshot at all.
  if (static_cast<std::int64_t>(w) * h > kMaxImagePixels) return nullptr;
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  cairo_surface_flush(screen);
  // Shifts the window's picture so that the view's corner lands at 0,0. At scale 2 a view at (10,
  // 20) in the window gives an offset of (-20, -40) pixels.
  cairo_set_source_surface(cr, screen, -inWindow.x() * scale, -inWindow.y() * scale);
  // Copies the pixels with their alpha instead of blending them onto the empty surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  return Image::fromSurface(copy, scale);
}

}  // namespace

double applyCurve(AnimationCurve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return t * t;
    case AnimationCurve::EaseOut: return 1 - (1 - t) * (1 - t);
    // Two parabolas that meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    case AnimationCurve::EaseInOut: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
  }
  return t;
}

int runningAnimationCount() { return static_cast<int>(animator().running.size()); }

namespace detail {

bool animationRecording() {
  auto& a = animator();
  // While animations are disabled, blocks still open and commit but record no property changes, so
  // their callbacks still come after the delay and duration.
  return a.enabled && !a.stack.empty();
}

// Has to run before the new value is stored, since the start is read here and the end is taken
// from the model at commit.
void animationWillChange(View& view, unsigned property) {
  auto& a = animator();
  if (!animationRecording()) {
    // A change outside a block takes effect at once: the running track is dropped, or the next
    // frame would draw an in-between value over it.
    if (view.presentationIfAny() && (view.presentationIfAny()->animating & property)) {
      view.markDirtyArea();
      dropTrack(view, property);
    }
    return;
  }
  // The start is what is drawn now, so a change in mid-flight carries on
  // from where the drawing is.
  Track t;
  t.view = view.weak_from_this();
  t.property = property;
  t.alpha = view.presentationAlpha();
  t.bounds = view.presentationBounds();
  t.center = view.presentationCenter();
  t.transform = view.presentationTransform();
  // Changing alpha from 1 to 0.5 and then to 0 in one block leaves a single track, running from 1
  // to 0.
  auto& pending = a.pendingTracks.back();
  for (auto& p : pending)
    if (p.view.lock().get() == &view && p.property == property) return;  // the first start counts
  pending.push_back(t);
}

void animationViewRemoved(View& view) {
  // A block left with no other tracks ends here, and its callbacks hear finished = false.
  if (view.hasRunningAnimations()) dropTrack(view, PS::Alpha | PS::Bounds | PS::Center | PS::Transform | 16);
}

}  // namespace detail

// --- The View statics ---

void View::beginAnimations(const std::string& name, void* context) {
  auto& a = animator();
  BlockConfig c;
  c.name = name;
  c.context = context;
  a.stack.push_back(c);
  a.pendingTracks.emplace_back();
}

void View::setAnimationDuration(double s) {
  // Like the other block setters, does nothing when no block is open; negative times count as 0.
  if (!animator().stack.empty()) animator().stack.back().duration = std::max(0.0, s);
}
void View::setAnimationDelay(double s) {
  if (!animator().stack.empty()) animator().stack.back().delay = std::max(0.0, s);
}
void View::setAnimationCurve(AnimationCurve c) {
  if (!animator().stack.empty()) animator().stack.back().curve = c;
}
void View::setAnimationDelegate(std::weak_ptr<AnimationDelegate> d) {
  if (animator().stack.empty()) return;
  animator().stack.back().delegate = std::move(d);
  animator().stack.back().hasDelegate = true;
}
void View::setAnimationDidStopHandler(std::function<void(const std::string&, bool)> fn) {
  if (!animator().stack.empty()) animator().stack.back().didStop = std::move(fn);
}
void View::setAnimationBeginsFromCurrentState(bool) {
  // Every change starts from what is drawn already.
}
void View::setAnimationTransition(AnimationTransition transition, const std::shared_ptr<View>& view, bool) {
  auto& a = animator();
  if (a.stack.empty() || !view) return;
  a.stack.back().transition = transition;
  a.stack.back().transitionView = view;
  auto& ps = view->presentation();
  // Taken at the call and not at commit, so that it holds the old picture; the new content may be
  // put in place before the block is committed.
  ps.transitionSnapshot = captureView(*view);
  ps.transitionType = transition == AnimationTransition::FlipFromLeft ? TransitionType::FlipFromLeft
                      : transition == AnimationTransition::FlipFromRight ? TransitionType::FlipFromRight
                                                                          : TransitionType::Fade;
}
void View::setAnimationsEnabled(bool e) { animator().enabled = e; }
bool View::areAnimationsEnabled() { return animator().enabled; }

void View::commitAnimations() {
  auto& a = animator();
  if (a.stack.empty()) return;
  auto run = std::make_shared<Running>();
  // The block leaves the stack before any callback runs, so changes made by a delegate are not
  // recorded into it.
  run->config = a.stack.back();
  run->tracks = std::move(a.pendingTracks.back());
  a.stack.pop_back();
  a.pendingTracks.pop_back();
  // With a delay of 0.5 and a duration of 0.2, a commit at time 10 starts moving at 10.5 and ends
  // at 10.7.
  run->start = a.now() + run->config.delay;

  // Tracks whose start equals the model end move nothing.
  std::vector<Track> live;
  for (auto& t : run->tracks) {
    auto v = t.view.lock();
    if (!v) continue;
    bool same = (t.property == PS::Alpha && t.alpha == v->alpha()) ||
                (t.property == PS::Bounds && t.bounds == v->bounds()) ||
                (t.property == PS::Center && t.center == v->center()) ||
                (t.property == PS::Transform && t.transform == v->transform());
    if (same) continue;
    live.push_back(t);
  }
  run->tracks = std::move(live);
  // Added after the pruning above, as a transition has no start and end value to compare.
  if (auto tv = run->config.transitionView.lock(); tv && run->config.transition != AnimationTransition::None) {
    Track t;
    t.view = tv;
    t.property = 16;
    run->tracks.push_back(t);
  }
  if (run->config.hasDelegate) {
    // Told at commit, before the delay has passed.
    if (auto d = run->config.delegate.lock()) d->animationWillStart(run->config.name, run->config.context);
  }

  // A new animation of a property takes it over from any older one.
  for (auto& t : run->tracks) {
    auto v = t.view.lock();
    if (!v) continue;
    // Must come before the animating bits are set below, because dropping a track clears its bit.
    // The new entry is not in the running list yet, so its own tracks are not touched.
    if (t.property != 16 && v->presentationIfAny() && (v->presentationIfAny()->animating & t.property)) dropTrack(*v, t.property);
  }
  for (auto& t : run->tracks) {
    auto v = t.view.lock();
    if (!v) continue;
    auto& ps = v->presentation();
    if (t.property == 16) {
      ps.transitionActive = true;
      ps.transitionProgress = 0;
      ps.transitionStart = run->start;
      ps.transitionDuration = run->config.duration;
      continue;
    }
    // The drawn value is put back to the recorded start at once, so the new model value does not
    // flash up before the first frame or during the delay.
    ps.animating |= t.property;
    switch (t.property) {
      case PS::Alpha: ps.alpha = t.alpha; break;
      case PS::Bounds: ps.bounds = t.bounds; break;
      case PS::Center: ps.center = t.center; break;
      case PS::Transform: ps.transform = t.transform; break;
    }
    v->markDirtyArea();
  }
  // A block without tracks is added as well, so that its callbacks still come at the end time.
  a.running.push_back(run);
  std::weak_ptr<Running> weak = run;
  double total = run->config.delay + run->config.duration;
  // Guarantees the end even if no frame lands on it. The timer holds the entry weakly and so does
  // not keep a finished one alive.
  run->endTimer = foundation::RunLoop::main().scheduleTimer(total, false, [weak] {
    auto r = weak.lock();
    if (!r) return;
    // This timer has already fired, so finishRunning() has nothing to invalidate.
    r->endTimer = 0;
    for (auto& t : r->tracks) applyTrack(t, 1, 0, *r);
    finishRunning(r, true);
  });
  if (!run->tracks.empty()) ensureFrameTimer();
}

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion,
                   double delay, AnimationCurve curve) {
  beginAnimations("");
  setAnimationDuration(duration);
  setAnimationDelay(delay);
  setAnimationCurve(curve);
  animator().stack.back().completion = std::move(completion);
  // Blocks opened in here must also be committed in here, as the commit below closes whichever
  // block is innermost.
  if (changes) changes();
  commitAnimations();
}

void View::removeAllAnimations() {
  // The views then show their model values, and a block left with no tracks reports finished =
  // false.
  if (presentation_) dropTrack(*this, PS::Alpha | PS::Bounds | PS::Center | PS::Transform | 16);
}

// --- Layer transitions ---

std::optional<TransitionType> transitionTypeNamed(const std::string& type, const std::string& subtype) {
  if (type == "fade") return TransitionType::Fade;
  if (type == "rippleEffect") return TransitionType::Ripple;
  if (type == "push") return TransitionType::Push;
  if (type == "moveIn") return TransitionType::MoveIn;
  if (type == "reveal") return TransitionType::Reveal;
  // Any subtype but "fromRight", the empty default included, flips from the left. The other types
  // ignore the subtype.
  if (type == "oglFlip" || type == "flip")
    return subtype == "fromRight" ? TransitionType::FlipFromRight : TransitionType::FlipFromLeft;
  return std::nullopt;
}

void addTransition(const std::shared_ptr<View>& view, const Transition& transition) {
  if (!view) return;
  auto& ps = view->presentation();
  // Captured before the block starts; what the caller changes after this function returns becomes
  // the new picture.
  ps.transitionSnapshot = captureView(*view);
  ps.transitionType = transition.type;
  View::beginAnimations("");
  View::setAnimationDuration(transition.duration);
  View::setAnimationCurve(AnimationCurve::Linear);
  auto& a = animator();
  a.stack.back().transition = AnimationTransition::FlipFromLeft;  // any non-None marks the track
  // The block is committed without any property changes, so the transition is its only track.
  a.stack.back().transitionView = view;
  auto snapshot = ps.transitionSnapshot;
  View::commitAnimations();
  ps.transitionSnapshot = snapshot;
  ps.transitionType = transition.type;
}

}  // namespace ui
