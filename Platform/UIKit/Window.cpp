/*
 * Draws a tree of views into one cairo surface and feeds touches, wheel, pinch, keys, device turns
 * and minimizing into that tree. Changes collect as dirty rectangles in points; a timer on the
 * main run loop then lays out, redraws just those areas and hands the surface to the host. The
 * drawing functions recurse from a view to its subviews, carrying a transform to the target, and
 * views in a transition blend an old snapshot with their new drawing. A touch belongs to the view
 * hit when it went down until a scroll view around that view takes it over as a drag. Display and
 * input share the window's state without locks, so they must run on the main thread.
 */
#include "Platform/UIKit/Window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/Animation.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/GraphicsContext.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/ScrollView.h"

namespace ui {

// ---------------------------------------------------------------------------
// Rendering: one pass over the tree, drawn with the drawn (presentation)
// values, culled against the dirty rectangle.

namespace {

// Weak, so being key does not keep a window alive; once the window is gone, the next one made
// takes its place.
std::weak_ptr<Window> g_keyWindow;
constexpr double kFrameInterval = 1.0 / 60;

// Maps a view's own coordinates to its superview's: the middle of the bounds goes to the origin,
// the transform applies there, then the result moves to the centre. With bounds (0, 50, 100, 200)
// and centre (50, 100), the point (0, 50) becomes (-50, -100) and lands at (0, 0), so a bounds
// origin of 50 scrolls the content up by 50.
AffineTransform presentationToParent(const View& v) {
  Rect b = v.presentationBounds();
  Point c = v.presentationCenter();
  return AffineTransform::translation(-b.origin.x - b.size.width / 2, -b.origin.y - b.size.height / 2)
      .concat(v.presentationTransform())
      .concat(AffineTransform::translation(c.x, c.y));
}

// Replaces the matrix on cr instead of adding to it, so m has to be the full transform from the
// view to the target in points. The translation is scaled along with the rest, which turns points
// into pixels.
void setMatrix(cairo_t* cr, const AffineTransform& m, double scale) {
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a * scale, m.b * scale, m.c * scale, m.d * scale, m.tx * scale, m.ty * scale);
  cairo_set_matrix(cr, &cm);
}

// Declared ahead because drawContent and drawTree call each other.
void drawTree(cairo_t* cr, double scale, View& view, const Rect& dirty, const AffineTransform& toTarget, bool isRoot);

// The old picture as water shows it at progress p of a ripple: displaced
// along the radii by rings that spread from the centre with the front
// behind which the new drawing shows through; made at one pixel per point,
// a small surface, so that a frame costs little. Null when the snapshot is
// not one of plain pixels.
cairo_surface_t* rippledSnapshot(cairo_surface_t* old, double oldScale, Size size, double p) {
  if (!old || cairo_surface_status(old) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_format_t format = cairo_image_surface_get_format(old);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return nullptr;
  const int w = static_cast<int>(std::ceil(size.width)), h = static_cast<int>(std::ceil(size.height));
  if (w <= 0 || h <= 0) return nullptr;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  // Cairo must finish pending drawing before the pixels are read directly.
  cairo_surface_flush(old);
  const auto* src = cairo_image_surface_get_data(old);
  const int sw = cairo_image_surface_get_width(old), sh = cairo_image_surface_get_height(old);
  const int sstride = cairo_image_surface_get_stride(old);
  auto* dst = cairo_image_surface_get_data(out);
  const int dstride = cairo_image_surface_get_stride(out);
  const bool opaque = format == CAIRO_FORMAT_RGB24;

  // Everything depends on the distance from the centre only: one table per
  // frame of each whole point's displacement and opacity.
  constexpr double kWavelength = 26, kBand = 44, kAmplitude = 12, kDecay = 140;
  const double cx = size.width / 2, cy = size.height / 2;
  const double rmax = std::hypot(cx, cy);
  // The front runs past the farthest corner by the width of the band, so at p = 1 even the corners
  // are clear. For 320 by 480 points rmax is about 288, and at p = 0.5 the front stands at about
  // 166: the old picture is gone within 122 points of the centre and whole from 166 outward.
  const double front = (rmax + kBand) * p;
  const int rows = static_cast<int>(std::ceil(rmax)) + 2;
  std::vector<double> shift(static_cast<std::size_t>(rows)), opacity(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    const double r = i, ahead = r - front;
    // The rings weaken as the ripple proceeds and with distance from the front: at p = 0.5 the
    // height is 6 points at the front and about 2.2 at 140 points from it.
    const double a = kAmplitude * (1 - p) * std::exp(-std::fabs(ahead) / kDecay);
    shift[static_cast<std::size_t>(i)] = a * std::sin(2 * M_PI * ahead / kWavelength);
    opacity[static_cast<std::size_t>(i)] = std::clamp((r - (front - kBand)) / kBand, 0.0, 1.0);
  }
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(y) * dstride);
    const double dy = y + 0.5 - cy;
    for (int x = 0; x < w; ++x) {
      const double dx = x + 0.5 - cx;
      const double r = std::sqrt(dx * dx + dy * dy);
      // Distances are cut down to whole points to index the tables; the minimum keeps the index
      // inside them.
      const auto i = static_cast<std::size_t>(std::min(r, static_cast<double>(rows - 1)));
      const double alpha = opacity[i];
      if (alpha <= 0) {
        row[x] = 0;
        continue;
      }
      // A ring lifts the water along its radius: the pixel shows the
      // picture a little nearer to or farther from the centre.
      const double k = r > 0.5 ? shift[i] / r : 0;
      // Moves the sampling point along the radius, then converts points to snapshot pixels. With
      // dx = 30, dy = 40 and a shift of 5, k is 0.1, so the sample lies 3 points across and 4
      // points down nearer the centre. The clamp repeats the edge pixels where a ring reaches
      // outside the picture.
      const int sx = std::clamp(static_cast<int>((x + 0.5 - dx * k) * oldScale), 0, sw - 1);
      const int sy = std::clamp(static_cast<int>((y + 0.5 - dy * k) * oldScale), 0, sh - 1);
      std::uint32_t px = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::size_t>(sy) * sstride)[sx];
      // The top byte of an RGB24 pixel is undefined, while the result is ARGB32 and needs a real
      // alpha there.
      if (opaque) px |= 0xff000000u;
      // ARGB32 holds premultiplied colours, so the colour channels must shrink together with
      // alpha; scaling alpha alone would give invalid, too bright pixels.
      if (alpha < 1) {
        const auto scaleChannel = [alpha](std::uint32_t c) { return static_cast<std::uint32_t>(c * alpha + 0.5); };
        px = scaleChannel(px >> 24) << 24 | scaleChannel((px >> 16) & 255) << 16 | scaleChannel((px >> 8) & 255) << 8 |
             scaleChannel(px & 255);
      }
      row[x] = px;
    }
  }
  // Tells cairo that the pixels were changed behind its back. The caller owns the returned surface
  // and must destroy it.
  cairo_surface_mark_dirty(out);
  return out;
}

// Draws view's own content and subviews (no transition handling).
void drawContent(cairo_t* cr, double scale, View& view, const Rect& dirty, const AffineTransform& m) {
  // Paints from back to front: background, the view's own drawing, subviews, the drawing over
  // subviews, then the border. Callers enclose this in a cairo save or a group, so the matrix and
  // clip left on cr do not reach the view's siblings.
  Rect b = view.presentationBounds();
  setMatrix(cr, m, scale);
  GraphicsContext ctx(cr, scale);
  double radius = view.cornerRadius();
  if (view.clipsToBounds()) {
    if (radius > 0)
      ctx.clipToRoundedRect(b, radius);
    else
      ctx.clipToRect(b);
  }
  Color bg = view.backgroundColor();
  if (bg.a > 0) {
    if (radius > 0)
      ctx.fillRoundedRect(b, radius, bg);
    else
      ctx.fillRect(b, bg);
  }
  cairo_save(cr);
  // The dirty area arrives in target points, and the inverse transform brings it into the view's
  // coordinates. The save around the call keeps the view's changes to cr from affecting its
  // subviews.
  view.draw(ctx, m.inverted().apply(dirty));
  cairo_restore(cr);
  // Goes through a copy of the list, which also holds the subviews, so a draw method that adds or
  // removes a subview cannot upset the loop.
  for (auto& s : std::vector<std::shared_ptr<View>>(view.subviews())) {
    AffineTransform sm = presentationToParent(*s).concat(m);
    drawTree(cr, scale, *s, dirty, sm, false);
  }
  // Drawing the subviews left their matrices on cr, so this view's own has to be set again before
  // the overlay and border.
  setMatrix(cr, m, scale);
  cairo_save(cr);
  view.drawOverSubviews(ctx, m.inverted().apply(dirty));
  cairo_restore(cr);
  if (view.borderWidth() > 0) {
    ctx.strokeRoundedRect(b, radius, view.borderColor(), view.borderWidth());
  }
}

// Composes one frame of a transition from two pictures: the snapshot of the old content and the
// new content drawn afresh into a group. The new content is really drawn each frame, so changes in
// it show while the transition runs.
void drawTransition(cairo_t* cr, double scale, View& view, const Rect& dirty, const AffineTransform& m,
                    const View::PresentationState& ps) {
  double p = std::clamp(ps.transitionProgress, 0.0, 1.0);
  Rect b = view.presentationBounds();
  // The new drawing, into a group.
  cairo_push_group(cr);
  drawContent(cr, scale, view, dirty, m);
  cairo_pattern_t* fresh = cairo_pop_group(cr);
  cairo_surface_t* old = ps.transitionSnapshot ? ps.transitionSnapshot->surface() : nullptr;
  double oldScale = ps.transitionSnapshot ? ps.transitionSnapshot->scale() : scale;

  // Paints the snapshot with its top left corner at the bounds origin, moved by extra. Its pixels
  // are divided by its own scale, which may differ from the target's. Without a snapshot nothing
  // is painted and only the new drawing appears.
  auto paintOld = [&](const AffineTransform& extra, double alpha) {
    if (!old) return;
    cairo_save(cr);
    setMatrix(cr, AffineTransform::translation(b.origin.x, b.origin.y).concat(extra).concat(m), scale);
    cairo_scale(cr, 1 / oldScale, 1 / oldScale);
    cairo_set_source_surface(cr, old, 0, 0);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
  };
  auto paintFresh = [&](const AffineTransform& extraInBounds, double alpha) {
    cairo_save(cr);
    // The group pattern is in device space; an extra transform moves it
    // about the view's centre.
    AffineTransform about = m.inverted()
                                .concat(AffineTransform::translation(-b.midX(), -b.midY()))
                                .concat(extraInBounds)
                                .concat(AffineTransform::translation(b.midX(), b.midY()))
                                .concat(m);
    cairo_identity_matrix(cr);
    cairo_matrix_t pm;
    // The transform works in points but the group is in pixels, so it is wrapped in both
    // conversions. At scale 2, pixel 100 becomes point 50, a move by 10 makes it 60, and it ends
    // at pixel 120.
    AffineTransform dev = AffineTransform::scale(1 / scale, 1 / scale).concat(about).concat(AffineTransform::scale(scale, scale));
    AffineTransform inv = dev.inverted();
    cairo_matrix_init(&pm, inv.a, inv.b, inv.c, inv.d, inv.tx, inv.ty);
    // A cairo pattern matrix leads from the place painted back to the pattern, hence the inverse
    // of the wanted movement.
    cairo_pattern_set_matrix(fresh, &pm);
    cairo_set_source(cr, fresh);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
  };
  // For paintOld, whose picture starts at (0, 0), so the pivot is half the width and height;
  // paintFresh finds the centre by itself.
  auto aboutCentre = [&](const AffineTransform& t) {
    return AffineTransform::translation(-b.width() / 2, -b.height() / 2)
        .concat(t)
        .concat(AffineTransform::translation(b.width() / 2, b.height() / 2));
  };

  switch (ps.transitionType) {
    case TransitionType::FlipFromLeft:
    case TransitionType::FlipFromRight: {
      // A card turning about its vertical axis: the old face narrows to an
      // edge, then the new one widens from it.
      double angle = p * M_PI;
      // At p = 0.5 the cosine is zero, and a zero width would give a matrix without an inverse,
      // which cairo refuses; the small minimum keeps it usable. At p = 0.25 the face is about 0.71
      // of its width.
      double sx = std::max(0.001, std::fabs(std::cos(angle)));
      if (p < 0.5)
        paintOld(aboutCentre(AffineTransform::scale(sx, 1)), 1);
      else
        paintFresh(AffineTransform::scale(sx, 1), 1);
      break;
    }
    case TransitionType::Push:
      // Both pictures move by the same amount, so their edges stay together: in a view 320 wide at
      // p = 0.25 the old one starts at -80 and the new one at 240.
      paintOld(AffineTransform::translation(-b.width() * p, 0), 1);
      paintFresh(AffineTransform::translation(b.width() * (1 - p), 0), 1);
      break;
    case TransitionType::MoveIn:
      // The old picture stays still and is painted first, since the new one slides in over it.
      paintOld(AffineTransform{}, 1);
      paintFresh(AffineTransform::translation(b.width() * (1 - p), 0), 1);
      break;
    case TransitionType::Reveal:
      // Painted in the opposite order to MoveIn: the new drawing lies still underneath while the
      // old picture slides off it.
      paintFresh(AffineTransform{}, 1);
      paintOld(AffineTransform::translation(-b.width() * p, 0), 1);
      break;
    case TransitionType::Ripple: {
      // Water: the old picture, rippled by rings spreading from the centre,
      // clears from the middle outward as the new drawing shows through.
      paintFresh(AffineTransform{}, 1);
      if (cairo_surface_t* rippled = rippledSnapshot(old, oldScale, b.size, p)) {
        cairo_save(cr);
        // The rippled picture has one pixel per point, so unlike the snapshot in paintOld it needs
        // no scaling of its own.
        setMatrix(cr, AffineTransform::translation(b.origin.x, b.origin.y).concat(m), scale);
        cairo_set_source_surface(cr, rippled, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(rippled);
      } else {
        // No rippled picture could be made, so the change falls back to a plain fade.
        paintOld(AffineTransform{}, 1 - p);
      }
      break;
    }
    case TransitionType::Fade:
    default:
      // The new drawing goes down at full strength and just the old one fades. Fading both would
      // let what lies behind the view shine through halfway.
      paintFresh(AffineTransform{}, 1);
      paintOld(AffineTransform{}, 1 - p);
      break;
  }
  // Popping the group handed over a reference that has to be released here, whichever transition
  // ran.
  cairo_pattern_destroy(fresh);
}

void drawTree(cairo_t* cr, double scale, View& view, const Rect& dirty, const AffineTransform& m, bool isRoot) {
  if (view.isHidden()) return;
  double alpha = view.presentationAlpha();
  if (alpha <= 0.0) return;
  Rect b = view.presentationBounds();
  Rect area = m.apply(b);
  // A clipping view outside the dirty area can be skipped with its whole subtree. One that does
  // not clip is skipped by the next check only when it has no subviews, because they may stick out
  // of it into the area.
  if (view.clipsToBounds() && !area.intersects(dirty)) return;
  if (!area.intersects(dirty) && view.subviews().empty() && view.borderWidth() <= 0) return;
  const auto* ps = view.presentationIfAny();
  bool transition = ps && ps->transitionActive;
  cairo_save(cr);
  // A translucent view is drawn whole into a group and then painted once with its alpha. Applying
  // alpha to each piece would let the background show through where subviews cover it.
  bool group = alpha < 1.0;
  if (group) cairo_push_group(cr);
  if (transition)
    drawTransition(cr, scale, view, dirty, m, *ps);
  else
    drawContent(cr, scale, view, dirty, m);
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_identity_matrix(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

}  // namespace

// Draws a view into an image of its own, without needing a window. It bypasses drawTree for the
// view itself, so a hidden or fully faded view still gives its content, while its subviews keep
// their own hiding and alpha. Places nothing draws on stay transparent. Returns null when the
// image would exceed kMaxImagePixels or the surface cannot be made.
std::shared_ptr<Image> renderView(View& view, double scale) {
  view.layoutIfNeeded();
  Rect b = view.presentationBounds();
  int w = std::max(1, static_cast<int>(std::ceil(b.width() * scale)));
  int h = std::max(1, static_cast<int>(std::ceil(b.height() * scale)));
  // Widened before multiplying, since the product of two ints could overflow and slip under the
  // limit.
  if (static_cast<long long>(w) * h > kMaxImagePixels) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  // The view itself at the origin: its own transform and alpha are left out
  // only for the placement, the content draws as it is.
  AffineTransform m = AffineTransform::translation(-b.origin.x, -b.origin.y);
  Rect all(0, 0, b.width(), b.height());
  cairo_save(cr);
  const auto* ps = view.presentationIfAny();
  if (ps && ps->transitionActive)
    drawTransition(cr, scale, view, all, m, *ps);
  else
    drawContent(cr, scale, view, all, m);
  cairo_restore(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return Image::fromSurface(s, scale);
}

bool renderViewToPng(View& view, const std::string& path, double scale) {
  auto img = renderView(view, scale);
  return img && img->writePng(path);
}

// ---------------------------------------------------------------------------

struct Window::ActiveTouch {
  int id = 0;
  Touch touch;
  // Held strongly, so the view stays alive until its touch ends even if it leaves the tree
  // meanwhile.
  std::shared_ptr<View> view;
  std::vector<std::weak_ptr<ScrollView>> scrollers;  // innermost first
  // Null until a scroll view takes the touch; from then on moves and the end go to it instead of
  // the view.
  std::shared_ptr<ScrollView> dragger;
  Point start;
  double downTime = 0;
  // Whether the view still hears about this touch. It turns false when the touch stopped a glide
  // or when a drag cancelled the touch for the view.
  bool delivered = true;
};

Window::Window() : View(Screen::main().bounds()) {
  scale_ = Screen::main().scale();
  setBackgroundColor(Color::blackColor());
}

Window::~Window() {
  // Drops the pending display pass along with the window.
  if (displayTimer_) foundation::RunLoop::main().invalidateTimer(displayTimer_);
  if (surface_) cairo_surface_destroy(surface_);
}

std::shared_ptr<Window> Window::make() {
  auto w = std::make_shared<Window>();
  if (g_keyWindow.expired()) g_keyWindow = w;
  return w;
}

std::shared_ptr<Window> Window::keyWindow() { return g_keyWindow.lock(); }

// Needs a window owned by a shared_ptr, as make() gives. It draws before returning instead of
// waiting for the timer.
void Window::makeKeyAndVisible() {
  g_keyWindow = std::static_pointer_cast<Window>(shared_from_this());
  displayAll();
}

bool Window::isKeyWindow() const { return g_keyWindow.lock().get() == this; }

// Puts the view at the back, so other subviews stay in front of it. A null view just removes the
// old root. The frame is set before insertion, so the view already has its size when it joins the
// window.
void Window::setRootView(const std::shared_ptr<View>& view) {
  if (auto old = root_.lock(); old && old != view) old->removeFromSuperview();
  root_ = view;
  if (view) {
    view->setFrame(bounds());
    if (view->superview().get() != this) insertSubview(view, 0);
  }
}

// The view is remembered even when it is not in the window yet; didAddSubview then brings it
// forward again whenever another subview arrives.
void Window::keepOnTop(const std::shared_ptr<View>& view) {
  onTop_ = view;
  if (view && view->superview().get() == this) bringSubviewToFront(view);
}

void Window::didAddSubview(const std::shared_ptr<View>& subview) {
  auto top = onTop_.lock();
  if (top && top != subview && top->superview().get() == this) bringSubviewToFront(top);
}

// Makes the surface fit the bounds in pixels and leaves it alone when the size already matches. A
// new surface has lost the old picture, so the whole window replaces the dirty list.
void Window::ensureSurface() {
  int w = static_cast<int>(std::lround(bounds().width() * scale_));
  int h = static_cast<int>(std::lround(bounds().height() * scale_));
  if (surface_ && cairo_image_surface_get_width(surface_) == w && cairo_image_surface_get_height(surface_) == h) return;
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
  dirty_.clear();
  dirty_.push_back(bounds());
}

void Window::addDirtyRect(const Rect& r) {
  // Parts outside the window cannot show, and an area wholly outside asks for no pass.
  Rect clipped = r.intersection(bounds());
  if (clipped.isEmpty()) return;
  // Pixel-aligned, so neighbouring areas never leave a seam.
  Rect px = Rect(clipped.x() * scale_, clipped.y() * scale_, clipped.width() * scale_, clipped.height() * scale_).integral();
  clipped = Rect(px.x() / scale_, px.y() / scale_, px.width() / scale_, px.height() / scale_);
  for (auto& d : dirty_)
    if (d.contains(clipped)) return;
  // Merge overlapping areas until none overlap; past a few, one box.
  bool merged = true;
  // The search starts over after each merge because the grown box may now reach areas it missed
  // before. With spans 0 to 10 and 20 to 30 waiting, a new 8 to 22 first grows to 0 to 22, then to
  // 0 to 30, and one area remains. Each round removes an entry, so the loop ends.
  while (merged) {
    merged = false;
    for (auto it = dirty_.begin(); it != dirty_.end(); ++it) {
      if (it->intersects(clipped)) {
        clipped = clipped.united(*it);
        dirty_.erase(it);
        merged = true;
        break;
      }
    }
  }
  dirty_.push_back(clipped);
  // Each area costs its own walk over the tree, so beyond eight a single larger box takes their
  // place.
  if (dirty_.size() > 8) {
    Rect all;
    for (auto& d : dirty_) all = all.united(d);
    dirty_.assign(1, all);
  }
  scheduleDisplay();
}

void Window::scheduleDisplay() {
  if (displayScheduled_) return;
  displayScheduled_ = true;
  // The timer must not keep the window alive, so it holds a weak reference and does nothing once
  // the window is gone.
  std::weak_ptr<View> weak = weak_from_this();
  // At most one pass a frame: a view that keeps asking for layout or drawing
  // costs 60 passes a second, not a spinning loop.
  auto& loop = foundation::RunLoop::main();
  // If the last pass was 5 ms ago, this waits about 11.7 ms; if it was more than a frame ago, the
  // wait is zero and the timer is due at once.
  double wait = std::clamp(lastDisplay_ + kFrameInterval - loop.now(), 0.0, kFrameInterval);
  displayTimer_ = loop.scheduleTimer(wait, false, [weak] {
    if (auto w = std::static_pointer_cast<Window>(weak.lock())) {
      // This timer has already fired; forgetting its id keeps displayIfNeeded from invalidating
      // it.
      w->displayTimer_ = 0;
      w->displayIfNeeded();
    }
  });
}

void Window::displayIfNeeded() {
  COMIC_ASSERT_MAIN_THREAD();
  // Cleared, like the timer below, before layout and drawing, so a request made during them can
  // schedule a pass of its own that is not cancelled here.
  displayScheduled_ = false;
  lastDisplay_ = foundation::RunLoop::main().now();
  // Drawn now: the pass asked for on the next turn is not needed any more.
  if (displayTimer_) foundation::RunLoop::main().invalidateTimer(displayTimer_);
  displayTimer_ = 0;
  // Layout may dirty more; a couple of rounds settle it.
  for (int i = 0; i < 3; ++i) layoutIfNeeded();
  // Comes after layout and before the check of the dirty list, because a new surface marks the
  // whole window dirty.
  ensureSurface();
  lastDrawnPixels_ = 0;
  if (dirty_.empty()) return;
  // Taken out of the member first, so areas reported while drawing collect in an empty list for a
  // later pass and do not disturb this loop.
  auto areas = std::move(dirty_);
  dirty_.clear();
  cairo_t* cr = cairo_create(surface_);
  Rect unionPx;
  for (auto& d : areas) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    Rect px(d.x() * scale_, d.y() * scale_, d.width() * scale_, d.height() * scale_);
    cairo_rectangle(cr, px.x(), px.y(), px.width(), px.height());
    cairo_clip(cr);
    // Overwrites the area with opaque black before drawing. Blending over the last frame instead
    // would let translucent views build up on their own old pixels.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    AffineTransform m = AffineTransform::translation(-bounds().x(), -bounds().y());
    // The window itself may run a transition (the ripple over everything).
    if (const auto* ps = presentationIfAny(); ps && ps->transitionActive)
      drawTransition(cr, scale_, *this, d, m, *ps);
    else
      drawContent(cr, scale_, *this, d, m);
    cairo_restore(cr);
    lastDrawnPixels_ += static_cast<long long>(px.width() * px.height());
    // The host gets one box around the areas. Pixels inside it that were not redrawn still hold
    // the earlier picture, so presenting them does no harm.
    unionPx = unionPx.united(px);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
  // Drawing may have been asked for again while drawing (a view that
  // dirties itself in draw()); that waits for the next turn.
  if (host_) host_->present(surface_, unionPx);
}

void Window::displayAll() {
  addDirtyRect(bounds());
  displayIfNeeded();
}

// Brings the surface up to date first, then copies it, so later drawing in the window does not
// change the image.
std::shared_ptr<Image> Window::snapshot() {
  displayIfNeeded();
  if (!surface_) return nullptr;
  int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  return Image::fromSurface(copy, scale_);
}

bool Window::writePng(const std::string& path) {
  auto img = snapshot();
  return img && img->writePng(path);
}

// Without a host the result is in pixels of the window's surface.
Rect Window::hostRectForPoints(const Rect& r) const {
  Rect pixels(r.x() * scale_, r.y() * scale_, r.width() * scale_, r.height() * scale_);
  return host_ ? host_->hostRectForPixels(pixels) : pixels;
}

// The host is a plain pointer the window does not own: it must outlive its use here or be replaced
// with null. A new host receives a full picture at once.
void Window::setHost(WindowHost* host) {
  host_ = host;
  if (host_) {
    ensureSurface();
    displayAll();
  }
}

// ---------------------------------------------------------------------------
// Input

std::shared_ptr<View> Window::hitTest(Point point, const Event* event) {
  auto hit = View::hitTest(point, event);
  return hit;
}

// The pointer stays valid while other touches come and go, since each touch has its own
// allocation, but not after this touch is removed from touches_.
Window::ActiveTouch* Window::findTouch(int id) {
  for (auto& t : touches_)
    if (t->id == id) return t.get();
  return nullptr;
}

// Starts with v itself, so a touch directly on a scroll view finds it, and goes outward; callers
// rely on the innermost coming first.
std::vector<std::shared_ptr<ScrollView>> Window::scrollAncestors(const std::shared_ptr<View>& v) const {
  std::vector<std::shared_ptr<ScrollView>> out;
  for (auto cur = v; cur; cur = cur->superview())
    if (auto sv = std::dynamic_pointer_cast<ScrollView>(cur)) out.push_back(sv);
  return out;
}

// Tells the view of this one touch alone: with two fingers down, each change comes as its own
// event holding just the finger that changed. A touch that hit no view is dropped here.
void Window::deliver(ActiveTouch& t, TouchPhase phase) {
  if (!t.view) return;
  t.touch.phase_ = phase;
  Event e;
  e.type = EventType::Touches;
  e.timestamp = t.touch.timestamp_;
  e.allTouches = {t.touch};
  std::vector<Touch> ts{t.touch};
  auto view = t.view;  // kept alive through the call
  switch (phase) {
    case TouchPhase::Began: view->touchesBegan(ts, e); break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: view->touchesMoved(ts, e); break;
    case TouchPhase::Ended: view->touchesEnded(ts, e); break;
    case TouchPhase::Cancelled: view->touchesCancelled(ts, e); break;
  }
}

void Window::touchDown(Point p, int id) {
  COMIC_ASSERT_MAIN_THREAD();
  // An id still down ends as cancelled first, so an id stands for one touch at a time.
  if (findTouch(id)) touchCancel(id);
  double now = foundation::RunLoop::main().now();
  auto t = std::make_unique<ActiveTouch>();
  t->id = id;
  t->start = p;
  t->downTime = now;
  t->view = hitTest(p, nullptr);
  double dist = std::hypot(p.x - lastTapPoint_.x, p.y - lastTapPoint_.y);
  // The count goes on only when the new touch is near the last one in both time and place: quick
  // touches on one spot count 1, 2, 3. A drag sets the last count to 0, so the next touch starts
  // again at 1.
  int count = (now - lastTapTime_ <= kDoubleTapInterval && dist <= kDoubleTapDistance) ? lastTapCount_ + 1 : 1;
  t->touch.tapCount_ = count;
  t->touch.windowLocation_ = p;
  t->touch.previousWindowLocation_ = p;
  t->touch.timestamp_ = now;
  t->touch.id_ = id;
  t->touch.view_ = t->view;
  t->touch.window_ = weak_from_this();
  bool stoppedGlide = false;
  for (auto& sv : scrollAncestors(t->view)) {
    t->scrollers.push_back(sv);
    if (sv->isDecelerating()) {
      sv->stopMotion();
      stoppedGlide = true;
    }
  }
  // Taken before the move into touches_, which leaves t empty; the touch itself stays where it is
  // in memory.
  auto* raw = t.get();
  touches_.push_back(std::move(t));
  // A finger that stops a glide only holds the content; it taps nothing.
  if (stoppedGlide) {
    // The touch stays registered with its scroll views, so moving the finger can still start a new
    // drag.
    raw->delivered = false;
    return;
  }
  deliver(*raw, TouchPhase::Began);
}

void Window::touchMove(Point p, int id) {
  ActiveTouch* t = findTouch(id);
  if (!t) return;
  double now = foundation::RunLoop::main().now();
  t->touch.previousWindowLocation_ = t->touch.windowLocation_;
  t->touch.windowLocation_ = p;
  t->touch.timestamp_ = now;
  if (t->dragger) {
    auto d = t->dragger;
    d->dragMoved(d->convertPointFromView(p, nullptr), now);
    return;
  }
  // First the innermost scroll view with room to move that way, then the
  // innermost that may at least bounce.
  for (bool strict : {true, false}) {
    for (auto& weak : t->scrollers) {
      auto sv = weak.lock();
      // The tree may have changed since the finger went down, so scroll views that are gone,
      // disabled or out of the window are passed over.
      if (!sv || !sv->isScrollEnabled() || !sv->window()) continue;
      Point a = sv->convertPointFromView(t->start, nullptr);
      Point b = sv->convertPointFromView(p, nullptr);
      if (!sv->canBeginDrag(b - a, strict)) continue;
      t->dragger = sv;
      if (t->delivered && sv->canCancelContentTouches()) {
        deliver(*t, TouchPhase::Cancelled);
        t->delivered = false;
      }
      // The content follows the finger from where it went down, as a
      // mouse user expects, not from where the drag was recognised.
      sv->dragBegan(a, t->downTime);
      sv->dragMoved(b, now);
      return;
    }
  }
  // No scroll view wanted the movement, so it belongs to the view.
  if (t->delivered) deliver(*t, TouchPhase::Moved);
}

void Window::touchUp(Point p, int id) {
  ActiveTouch* t = findTouch(id);
  if (!t) return;
  double now = foundation::RunLoop::main().now();
  t->touch.previousWindowLocation_ = t->touch.windowLocation_;
  t->touch.windowLocation_ = p;
  t->touch.timestamp_ = now;
  // The touch leaves the list before anything is called, so a handler that starts or cancels
  // touches finds a consistent list, while owned keeps this one alive to the end.
  std::unique_ptr<ActiveTouch> owned;
  for (auto it = touches_.begin(); it != touches_.end(); ++it)
    if (it->get() == t) {
      owned = std::move(*it);
      touches_.erase(it);
      break;
    }
  if (owned->dragger) {
    auto d = owned->dragger;
    d->dragEnded(d->convertPointFromView(p, nullptr), now);
    // A drag is no tap and must not count towards a double tap.
    lastTapCount_ = 0;
    return;
  }
  if (owned->delivered) deliver(*owned, TouchPhase::Ended);
  lastTapTime_ = now;
  lastTapPoint_ = p;
  lastTapCount_ = owned->touch.tapCount_;
}

// Ends a touch without recording a tap. A drag ends at the last known place, since a cancel brings
// no position.
void Window::touchCancel(int id) {
  for (auto it = touches_.begin(); it != touches_.end(); ++it) {
    if ((*it)->id != id) continue;
    auto owned = std::move(*it);
    touches_.erase(it);
    if (owned->dragger)
      owned->dragger->dragEnded(owned->dragger->convertPointFromView(owned->touch.windowLocation_, nullptr),
                                foundation::RunLoop::main().now());
    else if (owned->delivered)
      deliver(*owned, TouchPhase::Cancelled);
    return;
  }
}

void Window::wheel(Point p, Point delta) {
  COMIC_ASSERT_MAIN_THREAD();
  auto hit = View::hitTest(p, nullptr);
  for (auto& sv : scrollAncestors(hit)) {
    if (!sv->isScrollEnabled()) continue;
    // Asks with the wheel step turned into a finger movement, which runs the opposite way: a delta
    // of (0, 1) is tried as a drag of (0, -100). With the strict test, a view lacking room passes
    // the wheel on to the next one outward, and nothing happens when none has room.
    if (sv->canBeginDrag(Point{-delta.x * 100, -delta.y * 100}, true)) {
      sv->scrollByWheel(delta);
      return;
    }
  }
}

std::shared_ptr<ScrollView> Window::zoomTargetAt(Point p) const {
  auto hit = const_cast<Window*>(this)->View::hitTest(p, nullptr);
  for (auto& sv : scrollAncestors(hit))
    if (sv->canZoom()) return sv;
  return nullptr;
}

void Window::pinchBegin(Point p) {
  auto sv = zoomTargetAt(p);
  // The target is chosen once, so the pinch stays with it even if the fingers wander off. Storing
  // a null result also drops an earlier target, and the later pinch calls then do nothing.
  pinchTarget_ = sv;
  if (sv) sv->pinchBegan(sv->convertPointFromView(p, nullptr));
}

void Window::pinchChange(Point p, double scale) {
  if (auto sv = pinchTarget_.lock()) sv->pinchChanged(scale, sv->convertPointFromView(p, nullptr));
}

void Window::pinchEnd() {
  if (auto sv = pinchTarget_.lock()) sv->pinchEnded();
  pinchTarget_.reset();
}

void Window::sendKey(const KeyEvent& key) {
  COMIC_ASSERT_MAIN_THREAD();
  // Turning the device is handled by the window and does not reach the first responder.
  if (key.key == Key::TurnDevice) {
    turnDevice();
    return;
  }
  if (auto fr = View::firstResponder(); fr && fr.get() != this) fr->keyDown(key);
}

void Window::sendText(const std::string& text) {
  COMIC_ASSERT_MAIN_THREAD();
  if (auto fr = View::firstResponder(); fr && fr.get() != this) fr->insertText(text);
}

void Window::turnDevice() { turnDevice(Device::nextOrientation(Device::current().orientation())); }

void Window::turnDevice(DeviceOrientation o) {
  COMIC_ASSERT_MAIN_THREAD();
  // The device's orientation changes even when the interface refuses to follow. Without a handler
  // the interface accepts portrait only.
  Device::current().setOrientation(o);
  bool allowed = rotationHandler_ ? rotationHandler_(o) : o == DeviceOrientation::Portrait;
  if (allowed) setInterfaceOrientation(o);
}

void Window::setInterfaceOrientation(DeviceOrientation o) {
  // The screen turns first because the window takes its new size from it, for example 480 by 320
  // after 320 by 480. A turn between the two landscapes keeps the size, so it ends at the check
  // below.
  Screen::main().setInterfaceOrientation(o);
  Rect b = Screen::main().bounds();
  if (b.size == bounds().size) return;
  setFrame(b);
  if (auto r = root_.lock()) r->setFrame(bounds());
  // The surface must have its new size before the host is told, since the host's size is read from
  // it.
  ensureSurface();
  if (host_) host_->resize(cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_));
  addDirtyRect(bounds());
}

void Window::sendLifecycleEvent(LifecycleEvent e) {
  // A handler replaces the default entirely: when one is set, the application object hears nothing
  // from here.
  if (lifecycleHandler_) {
    lifecycleHandler_(e);
    return;
  }
  // Without a handler of its own, the application object hears it.
  if (e == LifecycleEvent::DidEnterBackground) Application::shared().enterBackground();
  if (e == LifecycleEvent::WillEnterForeground) Application::shared().enterForeground();
}

void Window::setMinimized(bool minimized) {
  // Repeated reports of the same state are dropped, so the events come in matching pairs: resign
  // and background on the way out, foreground and active on the way back.
  if (minimized == minimized_) return;
  minimized_ = minimized;
  if (minimized) {
    sendLifecycleEvent(LifecycleEvent::WillResignActive);
    sendLifecycleEvent(LifecycleEvent::DidEnterBackground);
  } else {
    sendLifecycleEvent(LifecycleEvent::WillEnterForeground);
    sendLifecycleEvent(LifecycleEvent::DidBecomeActive);
    displayAll();
  }
}

}  // namespace ui
