/*
 * Draws a window once while recording each text it paints, flattens the view tree into a list in
 * paint order, and runs its checks over those two records and the drawn pixels. Layout and drawing
 * come first, because the list takes its frames from the layout and the contrast check reads the
 * finished surface. The list's clipped rectangles, accumulated alpha and paint order serve several
 * checks, which therefore agree on what is visible. Findings come out check by check: outside and
 * covered together for each view, then truncated, unreachable, contrast and placed.
 */
#include "Tests/Tour/ScreenCheck.h"

#include <cairo.h>
#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <typeinfo>

#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/Control.h"
#include "Platform/UIKit/Font.h"
#include "Platform/UIKit/GraphicsContext.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/ScrollView.h"
#include "Platform/UIKit/TextField.h"

namespace tour {

namespace {

constexpr double kSlack = 0.5;  // points of rounding the checks forgive

std::string rectText(const ui::Rect& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", r.x(), r.y(), r.width(), r.height());
  return buf;
}

double area(const ui::Rect& r) { return r.isEmpty() ? 0 : r.width() * r.height(); }

// An inner edge 0.4 points past the outer one still counts as inside, one 0.6 past does not.
bool within(const ui::Rect& inner, const ui::Rect& outer) {
  return inner.minX() >= outer.minX() - kSlack && inner.maxX() <= outer.maxX() + kSlack &&
         inner.minY() >= outer.minY() - kSlack && inner.maxY() <= outer.maxY() + kSlack;
}

bool near(const ui::Rect& a, const ui::Rect& b) {
  return std::abs(a.minX() - b.minX()) <= kSlack && std::abs(a.minY() - b.minY()) <= kSlack &&
         std::abs(a.width() - b.width()) <= kSlack && std::abs(a.height() - b.height()) <= kSlack;
}

ui::Rect inWindow(const ui::View& view, const ui::Window& window) {
  return view.convertRectToView(view.bounds(), &window);
}

// A view as drawn: where it stands, what of it survives the clipping of its
// ancestors, and in which order it is painted.
struct Node {
  std::shared_ptr<ui::View> view;
  ui::Rect rect;
  // Cut by the ancestors that clip, not by the window's edge as such, which the checks apply
  // themselves.
  ui::Rect visible;
  // The view's own alpha times that of every ancestor: 0.5 inside 0.5 gives 0.25.
  double alpha = 1;
  // The node's index in the list: a parent comes before its children and a sibling before later
  // ones, so a higher number is painted later.
  int order = 0;
  bool content = false;      // shows a text or a picture
  bool opaque = false;       // hides what lies under it
  bool interactive = false;  // it and every ancestor let touches through
};

// Views that act on a touch: controls, scrolling views, and pictures and
// labels switched to take touches (they are off by default).
bool takesTouches(const ui::View& v) {
  if (dynamic_cast<const ui::Control*>(&v) || dynamic_cast<const ui::ScrollView*>(&v)) return true;
  return dynamic_cast<const ui::Label*>(&v) || dynamic_cast<const ui::ImageView*>(&v);
}

// The first type that matches decides. A button counts here by its background image alone; a title
// label among its subviews is judged as a node of its own.
bool showsContent(const ui::View& v) {
  if (auto* l = dynamic_cast<const ui::Label*>(&v)) return !l->text().empty() && l->textColor().a > 0;
  if (auto* i = dynamic_cast<const ui::ImageView*>(&v)) return i->image() != nullptr;
  if (auto* b = dynamic_cast<const ui::Button*>(&v)) return b->currentBackgroundImage() != nullptr;
  if (auto* t = dynamic_cast<const ui::TextField*>(&v)) return !t->text().empty() || !t->placeholder().empty();
  return false;
}

bool hidesWhatIsUnder(const ui::View& v, double alpha) {
  if (alpha < 0.5) return false;
  if (v.backgroundColor().a >= 0.5) return true;
  if (auto* i = dynamic_cast<const ui::ImageView*>(&v)) return i->image() != nullptr;
  if (auto* b = dynamic_cast<const ui::Button*>(&v)) return b->currentBackgroundImage() != nullptr;
  return false;
}

// Walks the tree depth first, parent before children. A hidden or fully transparent view returns
// before it is listed, which leaves out its whole subtree as well.
void collect(const std::shared_ptr<ui::View>& view, const ui::Window& window, const ui::Rect& clip, double alpha,
             bool interactive, std::vector<Node>& out) {
  if (view->isHidden() || view->alpha() <= 0) return;
  Node n;
  // Tests the view's own alpha, not the product, and passes the result down, so one ancestor with
  // touches switched off turns the flag off for everything below it.
  n.interactive = interactive && view->isUserInteractionEnabled() && view->alpha() >= 0.01;
  n.view = view;
  n.rect = inWindow(*view, window);
  n.visible = n.rect.intersection(clip);
  n.alpha = alpha * view->alpha();
  // Has to be read before the push, while the size is still this node's index.
  n.order = static_cast<int>(out.size());
  n.content = n.alpha >= 0.05 && showsContent(*view);
  n.opaque = hidesWhatIsUnder(*view, n.alpha);
  out.push_back(n);
  // A clipping view narrows the area of its subviews only; its own visible part was cut by its
  // ancestors alone.
  const ui::Rect inner = view->clipsToBounds() ? clip.intersection(n.rect) : clip;
  for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(view->subviews()))
    collect(sub, window, inner, n.alpha, n.interactive, out);
}

// The first matching allowance wins. The name is optional and is written only on a match.
bool allowed(const std::vector<Allowance>& allowances, const ui::View& view, std::string* name) {
  for (const auto& a : allowances)
    if (a.applies(view)) {
      if (name) *name = a.name;
      return true;
    }
  return false;
}

// A view and its ancestors are never held to cover each other: a label on its parent's background
// is ordinary nesting.
bool related(const ui::View& a, const ui::View& b) { return a.isDescendantOfView(&b) || b.isDescendantOfView(&a); }

// The room a label has for its text: its own bounds, or, for a button's
// title, the button's content area less the title's insets and the image
// beside it.
ui::Rect roomOf(const ui::Label& label, const ui::Window& window) {
  auto button = std::dynamic_pointer_cast<ui::Button>(label.superview());
  if (!button || button->titleLabel().get() != &label) return inWindow(label, window);
  ui::Rect r = inWindow(*button, window);
  const ui::EdgeInsets c = button->contentEdgeInsets(), t = button->titleEdgeInsets();
  // For a button 100 wide with content insets of 10 on each side and a left title inset of 5, left
  // is 15 and right 10, which leaves 75 for the title; an image 30 wide reduces that to 45.
  double left = c.left + t.left, right = c.right + t.right;
  if (auto image = button->currentImage()) {
    // The image takes its width, up to the whole content area.
    left += std::min(image->size().width, std::max(0.0, r.width() - c.left - c.right));
  }
  return {r.x() + left, r.y() + c.top + t.top, r.width() - left - right, r.height() - c.top - c.bottom - t.top - t.bottom};
}

// The window's pixels as drawn, read in window points.
class Pixels {
 public:
  // Borrows the window's surface and does not release it, so the window must outlive this object.
  // The flush completes pending drawing before the bytes are read directly. Without a surface the
  // data stays null and medianIn gives no value.
  explicit Pixels(ui::Window& window) : surface_(window.surface()) {
    if (!surface_) return;
    cairo_surface_flush(surface_);
    width_ = cairo_image_surface_get_width(surface_);
    height_ = cairo_image_surface_get_height(surface_);
    stride_ = cairo_image_surface_get_stride(surface_);
    data_ = cairo_image_surface_get_data(surface_);
    // Surface pixels per window point, taken from the widths and used for both axes.
    scale_ = window.bounds().width() > 0 ? width_ / window.bounds().width() : 1;
  }
  // The pixel of median luminance within r: what stands behind a text that
  // covers less than half of its box.
  std::optional<ui::Color> medianIn(const ui::Rect& r) const {
    if (!data_) return std::nullopt;
    // Rounds inwards and clamps to the surface, so that only whole pixels inside r count: at scale
    // 2, x from 10.3 to 20.3 spans 20.6 to 40.6 and reads columns 21 to 39.
    const int x0 = std::max(0, static_cast<int>(std::ceil(r.minX() * scale_)));
    const int x1 = std::min(width_, static_cast<int>(std::floor(r.maxX() * scale_)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(r.minY() * scale_)));
    const int y1 = std::min(height_, static_cast<int>(std::floor(r.maxY() * scale_)));
    std::vector<std::pair<double, ui::Color>> seen;
    for (int y = y0; y < y1; ++y) {
      // Rows are found by the stride in bytes, since a row may be longer than its pixels need.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data_ + static_cast<std::size_t>(y) *
                                                                           static_cast<std::size_t>(stride_));
      for (int x = x0; x < x1; ++x) {
        // Red, green and blue sit in the lower 24 bits of the native 32-bit value; the top byte is
        // ignored.
        const std::uint32_t px = row[x];
        const ui::Color c = ui::Color::rgb255(static_cast<int>((px >> 16) & 255), static_cast<int>((px >> 8) & 255),
                                              static_cast<int>(px & 255));
        seen.emplace_back(relativeLuminance(c), c);
      }
    }
    if (seen.empty()) return std::nullopt;
    // A partial sort is enough to put the median in place. With an even count this takes the upper
    // of the two middle pixels: index 2 of 4.
    auto mid = seen.begin() + static_cast<std::ptrdiff_t>(seen.size() / 2);
    std::nth_element(seen.begin(), mid, seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return mid->second;
  }

 private:
  cairo_surface_t* surface_ = nullptr;
  const unsigned char* data_ = nullptr;
  int width_ = 0, height_ = 0, stride_ = 0;
  double scale_ = 1;
};

// A colour with alpha laid over an opaque one.
ui::Color over(const ui::Color& top, double alpha, const ui::Color& under) {
  // The colour's own alpha and the view's multiply: white at 0.5 in a view at 0.5 over black gives
  // 0.25 in each channel.
  const double a = std::clamp(top.a * alpha, 0.0, 1.0);
  return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a), 1};
}

}  // namespace

double relativeLuminance(const ui::Color& c) {
  // Undoes the sRGB curve for one channel in 0 to 1. The weights below add up to 1, so black gives
  // 0 and white 1.
  auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrastRatio(const ui::Color& a, const ui::Color& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter and the result
  // runs from 1 for equal colours to 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string kindOf(const ui::View& view) {
  int status = 0;
  const char* mangled = typeid(view).name();
  // The demangled name is allocated with malloc and belongs to the caller, so it is copied before
  // the free. If demangling fails, the mangled name is used.
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : mangled;
  std::free(name);
  return out;
}

std::string describe(const ui::View& view) {
  std::string s = kindOf(view);
  if (view.tag() != 0) s += " tag " + std::to_string(view.tag());
  const std::string text = view.displayedText();
  // A label is quoted by its own text, other views by what they display. A view in no window gets
  // no position.
  if (auto* l = dynamic_cast<const ui::Label*>(&view)) {
    if (!l->text().empty()) s += " \"" + l->text() + "\"";
  } else if (!text.empty()) {
    s += " \"" + text + "\"";
  }
  if (auto w = view.window()) s += " at " + rectText(inWindow(view, *w));
  if (auto parent = view.superview()) s += " in " + kindOf(*parent);
  return s;
}

std::vector<Finding> checkWindow(ui::Window& window, const std::vector<Placed>& placed,
                                 const std::vector<Allowance>& allowances) {
  std::vector<Finding> findings;
  std::vector<ui::DrawnText> texts;
  // The observer writes into a local vector by reference, so it has to be set before the drawing
  // and cleared again before this function returns.
  ui::GraphicsContext::setDrawnTextObserver([&](const ui::DrawnText& d) { texts.push_back(d); });
  window.layoutIfNeeded();
  window.displayAll();
  ui::GraphicsContext::setDrawnTextObserver({});

  std::vector<Node> nodes;
  // Starting from the window's bounds instead would cut off whatever lies beyond them, and the
  // outside check would have nothing to find.
  const ui::Rect unbounded(-1e6, -1e6, 2e6, 2e6);
  collect(std::static_pointer_cast<ui::View>(window.shared_from_this()), window, unbounded, 1, true, nodes);
  const ui::Rect screen = window.bounds();

  for (const auto& v : nodes) {
    if (!v.content || v.visible.isEmpty()) continue;
    std::string why;
    if (!within(v.visible, screen) && !allowed(allowances, *v.view, &why)) {
      const bool gone = v.visible.intersection(screen).isEmpty();
      findings.push_back({"outside", std::string(gone ? "entirely" : "partly") + " outside the window " +
                                         rectText(screen) + ": " + describe(*v.view)});
    }
    for (const auto& w : nodes) {
      // Only an opaque view painted later, and neither ancestor nor descendant, can cover this
      // one.
      if (w.order <= v.order || !w.opaque || related(*v.view, *w.view)) continue;
      const ui::Rect overlap = v.visible.intersection(w.visible);
      // Overlaps thinner than 2 points in either direction are ignored, so views that merely touch
      // at an edge do not count.
      if (overlap.width() < 2 || overlap.height() < 2) continue;
      // Something placed on a picture (a button on a title bar) is laid on
      // it, not over it.
      if (within(w.visible, v.visible)) continue;
      // At least a fifth of the visible part must be hidden: for a title of 300 by 30 that is 1800
      // of its 9000 square points.
      if (area(overlap) < 0.2 * area(v.visible)) continue;
      if (allowed(allowances, *v.view, nullptr) || allowed(allowances, *w.view, nullptr)) continue;
      findings.push_back({"covered", describe(*v.view) + " is covered " + rectText(overlap) + " by " + describe(*w.view)});
      // One finding per covered view is enough, naming the first cover in paint order.
      break;
    }
  }

  for (const auto& d : texts) {
    if (d.visible.isEmpty()) continue;
    const bool oneLine = d.numberOfLines == 1;
    // A single line also counts as cut when its ink is wider than its box, even without an
    // ellipsis; several lines count only when ellipsized.
    const bool cut = d.ellipsized || (oneLine && d.inkSize.width > d.box.width() + kSlack);
    if (!cut) continue;
    // The label that drew it: the same text, its box inside the label.
    ui::Rect room = d.box;
    std::string who = "text \"" + d.text + "\" in " + rectText(d.box);
    for (const auto& n : nodes) {
      auto* label = dynamic_cast<const ui::Label*>(n.view.get());
      // Equal texts may appear in several labels, so the drawn box's centre must also fall in the
      // label, grown by 1 point. If none matches, the drawn box itself serves as the room.
      if (!label || label->text() != d.text || !n.rect.insetBy(-1, -1).contains(d.box.center())) continue;
      room = roomOf(*label, window);
      who = describe(*label);
      break;
    }
    const double full = ui::textWidth(d.text, d.font);
    bool fits = false;
    if (oneLine) {
      fits = full <= room.width() + kSlack;
    } else {
      const auto size = ui::measureText(d.text, d.font, room.width(), 0, ui::LineBreak::WordWrap, d.numberOfLines);
      fits = size.height <= room.height() + kSlack && size.width <= room.width() + kSlack;
    }
    // Only a text that had room is reported. A long name in a label 40 points wide that cannot
    // hold it is rightly cut and gives no finding.
    if (fits) {
      char numbers[160];
      std::snprintf(numbers, sizeof numbers, " is cut short though it fits: %.1f wide in %s (%s %.0f) drawn in %.1f",
                    full, rectText(room).c_str(), d.font.bold ? "bold" : "plain", d.font.size, d.box.width());
      findings.push_back({"truncated", who + numbers});
    }
  }

  // A click at the centre of where a touchable view is drawn reaches it (or
  // a view inside it), unless something lies over it on purpose.
  auto allowedOrInside = [&](const std::shared_ptr<ui::View>& v) {
    // Climbs through the ancestors, so an allowance for a container also covers everything inside
    // it.
    for (auto a = v; a; a = a->superview())
      if (allowed(allowances, *a, nullptr)) return true;
    return false;
  };
  for (const auto& v : nodes) {
    if (!v.interactive || !takesTouches(*v.view) || v.view.get() == &window) continue;
    // Aims at the part that is drawn, not at the whole frame. A button spanning x 245 to 298 in a
    // row that ends at 260 without clipping is clicked at 271.5, past the row, and the hit test
    // does not reach it.
    const ui::Rect drawn = v.visible.intersection(screen);
    if (drawn.width() < 1 || drawn.height() < 1) continue;
    const ui::Point centre = drawn.center();
    auto hit = window.hitTest(centre, nullptr);
    // A hit on a subview is fine, because the click still landed within the view.
    if (hit && (hit == v.view || hit->isDescendantOfView(v.view.get()))) continue;
    if (allowedOrInside(v.view) || (hit && allowedOrInside(hit))) continue;
    char at[64];
    std::snprintf(at, sizeof at, " (%g, %g)", centre.x, centre.y);
    findings.push_back({"unreachable", "a click at the centre" + std::string(at) + " of " + describe(*v.view) +
                                           " reaches " + (hit ? describe(*hit) : std::string("nothing"))});
  }

  // Every text against the pixels behind it. A label's shadow is drawn just
  // before its text, in the same box a point or two aside: it is not read.
  const Pixels pixels(window);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto& d = texts[i];
    if (i + 1 < texts.size()) {
      const auto& next = texts[i + 1];
      // Skips the shadow and keeps the text drawn right after it. Identical boxes are excluded:
      // the same text drawn twice in one place is not a shadow, and both drawings are read.
      if (next.text == d.text && next.box.size == d.box.size && std::abs(next.box.x() - d.box.x()) <= 3 &&
          std::abs(next.box.y() - d.box.y()) <= 3 && !(next.box == d.box))
        continue;
    }
    const ui::Rect box = d.visible.intersection(screen);
    if (box.width() < 2 || box.height() < 2) continue;
    // The view that drew it, to know its opacity and what lies over it.
    const Node* drawer = nullptr;
    for (const auto& n : nodes) {
      auto* label = dynamic_cast<const ui::Label*>(n.view.get());
      const bool same = label ? label->text() == d.text : n.view->displayedText() == d.text;
      // There is no break, so the last match in paint order, the topmost, is taken as the drawer.
      if (same && n.rect.insetBy(-3, -3).contains(d.box.center())) drawer = &n;
    }
    // Under an overlay on purpose, or under an opaque view ("covered"). A
    // text no view owns (a control draws it) is taken as under any overlay
    // that reaches it.
    bool dimmed = false;
    for (const auto& w : nodes) {
      // With a known drawer only unrelated views painted later matter. Without one every node is
      // looked at, but just the allowed ones can set the flag, since an opaque view might lie
      // beneath the text.
      if (drawer && (w.order <= drawer->order || related(*drawer->view, *w.view))) continue;
      const ui::Rect overlap = box.intersection(w.visible);
      if (overlap.width() < 2 || overlap.height() < 2) continue;
      if (allowed(allowances, *w.view, nullptr) || (drawer && w.opaque)) dimmed = true;
    }
    if (dimmed) continue;
    const auto behind = pixels.medianIn(box);
    // No value means there is no surface or the box holds no whole pixel, so there is nothing to
    // compare with.
    if (!behind) continue;
    // Judges the ink as it appears after blending: black at alpha 0.5 on white becomes mid grey
    // and reads at about 3.98 : 1, too little for a small plain text.
    const ui::Color ink = over(d.color, drawer ? drawer->alpha : 1, *behind);
    const double ratio = contrastRatio(ink, *behind);
    const double need = d.font.bold || d.font.size >= 18 ? kContrastLarge : kContrastSmall;
    // The tiny allowance keeps a ratio that equals the limit from failing through floating-point
    // rounding.
    if (ratio + 1e-9 >= need) continue;
    char numbers[200];
    std::snprintf(numbers, sizeof numbers,
                  " reads at %.2f : 1 (%s %.0f, ink %.0f/%.0f/%.0f on %.0f/%.0f/%.0f), needs %.1f : 1", ratio, d.font.bold ? "bold" : "plain", d.font.size, ink.r * 255, ink.g * 255, ink.b * 255,
                  behind->r * 255, behind->g * 255, behind->b * 255, need);
    const std::string who = drawer ? describe(*drawer->view) : "text \"" + d.text + "\" in " + rectText(d.box);
    findings.push_back({"contrast", who + numbers});
  }

  for (const auto& p : placed) {
    if (!p.view) {
      // Leaves this entry here, because the steps below dereference the view.
      findings.push_back({"placed", p.name + " is missing"});
      continue;
    }
    bool shown = !p.view->weak_from_this().expired() && p.view->window().get() == &window;
    // A hidden or fully transparent ancestor makes the view count as not shown too, by the same
    // test that collect uses to drop a subtree.
    for (auto v = shown ? p.view : nullptr; v; v = v->superview())
      if (v->isHidden() || v->alpha() <= 0) shown = false;
    const ui::Rect at = inWindow(*p.view, window);
    if (!shown)
      findings.push_back({"placed", p.name + " is not shown (expected at " + rectText(p.frame) + ")"});
    else if (!near(at, p.frame))
      findings.push_back({"placed", p.name + " stands at " + rectText(at) + ", expected " + rectText(p.frame)});
  }
  return findings;
}

}  // namespace tour
