/*
 * Draws a spinning wheel of fading spokes, turned by a repeating timer on the main run loop.
 * Starting shows the view and schedules the timer; each tick advances step_ and asks for a redraw,
 * and drawing derives every spoke's opacity from that step. Stopping or destroying the view
 * cancels the timer.
 */
#include "Platform/UIKit/ActivityIndicator.h"

#include <cairo.h>

#include <cmath>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/GraphicsContext.h"

namespace ui {

namespace {
constexpr int kSpokes = 12;
// With twelve spokes, this makes one full turn a second.
constexpr double kStepSeconds = 1.0 / 12;
}  // namespace

double ActivityIndicator::sideForStyle(ActivityIndicatorStyle s) { return s == ActivityIndicatorStyle::WhiteLarge ? 30 : 20; }

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style)
    : View(Rect(0, 0, sideForStyle(style), sideForStyle(style))), style_(style) {
  color_ = style == ActivityIndicatorStyle::Gray ? Color::grayColor() : Color::whiteColor();
  setHidden(true);
  setUserInteractionEnabled(false);
}

ActivityIndicator::~ActivityIndicator() {
  if (timer_) foundation::RunLoop::main().invalidateTimer(timer_);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle s) {
  style_ = s;
  // Picking a style replaces any colour given to setColor(), so set a custom colour afterwards.
  color_ = s == ActivityIndicatorStyle::Gray ? Color::grayColor() : Color::whiteColor();
  // The centre is saved and put back so that the wheel grows or shrinks in place.
  Point c = center();
  setBounds(Rect(0, 0, sideForStyle(s), sideForStyle(s)));
  setCenter(c);
  setNeedsDisplay();
}

void ActivityIndicator::setColor(const Color& c) {
  color_ = c;
  setNeedsDisplay();
}

void ActivityIndicator::startAnimating() {
  if (animating_) return;
  animating_ = true;
  setHidden(false);
  // The timer must not own the view, or the destructor could not run while it spins. The view must
  // already be held by a shared_ptr here, otherwise the weak pointer is empty and ticks do
  // nothing.
  std::weak_ptr<View> weak = weak_from_this();
  timer_ = foundation::RunLoop::main().scheduleTimer(kStepSeconds, true, [weak] {
    auto self = std::static_pointer_cast<ActivityIndicator>(weak.lock());
    if (!self) return;
    self->step_ = (self->step_ + 1) % kSpokes;
    self->setNeedsDisplay();
  }, weak);
}

void ActivityIndicator::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  if (timer_) foundation::RunLoop::main().invalidateTimer(timer_);
  timer_ = 0;
  if (hidesWhenStopped_) setHidden(true);
  setNeedsDisplay();
}

void ActivityIndicator::setHidesWhenStopped(bool h) {
  hidesWhenStopped_ = h;
  // While spinning, the new value waits for stopAnimating(); a stopped wheel is hidden or shown at
  // once.
  if (!animating_) setHidden(h);
}

Size ActivityIndicator::sizeThatFits(Size) const { return {sideForStyle(style_), sideForStyle(style_)}; }

void ActivityIndicator::draw(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  double r = std::min(b.width(), b.height()) / 2;
  cairo_t* cr = ctx.cairo();
  cairo_save(cr);
  cairo_translate(cr, b.midX(), b.midY());
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, std::max(1.5, r * 0.22));
  for (int i = 0; i < kSpokes; ++i) {
    // The spoke at step_ is brightest; the ones behind it fade.
    int age = (step_ - i + kSpokes) % kSpokes;
    // Opacity falls evenly from full to a quarter. At step_ 3, spoke 3 has age 0 and factor 1,
    // spoke 2 has age 1 and about 0.93, and spoke 4 has age 11 and 0.25.
    double a = color_.a * (1.0 - 0.75 * age / (kSpokes - 1));
    // The quarter turn taken off puts spoke 0 at the top instead of at the right.
    double ang = 2 * M_PI * i / kSpokes - M_PI / 2;
    cairo_set_source_rgba(cr, color_.r, color_.g, color_.b, a);
    cairo_move_to(cr, std::cos(ang) * r * 0.45, std::sin(ang) * r * 0.45);
    cairo_line_to(cr, std::cos(ang) * r * 0.9, std::sin(ang) * r * 0.9);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace ui
