/*
 * Lays out and draws the window once while recording the texts it draws, then flattens the view
 * tree into a list in paint order. From these it looks for content outside the window, content
 * covered by a later view, text cut short although it fits, and views away from their fixed frame.
 * Allowances excuse findings of the first two kinds but not of the last two. Frames are compared
 * in window points.
 */
#include "Tests/Tour/ScreenCheck.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/Font.h"
#include "Platform/UIKit/GraphicsContext.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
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
  // Cut by the ancestors that clip, not by the view's own bounds setting.
  ui::Rect visible;
  // The view's own alpha multiplied by that of its ancestors.
  double alpha = 1;
  // The index in the list; a higher one is painted later and so lies on top.
  int order = 0;
  bool content = false;  // shows a text or a picture
  bool opaque = false;   // hides what lies under it
};

bool showsContent(const ui::View& v) {
  if (auto* l = dynamic_cast<const ui::Label*>(&v)) return !l->text().empty() && l->textColor().a > 0;
  if (auto* i = dynamic_cast<const ui::ImageView*>(&v)) return i->image() != nullptr;
  if (auto* b = dynamic_cast<const ui::Button*>(&v)) return b->currentBackgroundImage() != nullptr;
  if (auto* t = dynamic_cast<const ui::TextField*>(&v)) return !t->text().empty() || !t->placeholder().empty();
  return false;
}

bool hidesWhatIsUnder(const ui::View& v, double alpha) {
  // A view seen through by more than half covers nothing: at a combined alpha of 0.4 even a black
  // background is passed over.
  if (alpha < 0.5) return false;
  if (v.backgroundColor().a >= 0.5) return true;
  if (auto* i = dynamic_cast<const ui::ImageView*>(&v)) return i->image() != nullptr;
  if (auto* b = dynamic_cast<const ui::Button*>(&v)) return b->currentBackgroundImage() != nullptr;
  return false;
}

void collect(const std::shared_ptr<ui::View>& view, const ui::Window& window, const ui::Rect& clip, double alpha,
             std::vector<Node>& out) {
  // A hidden or fully transparent view ends the walk here, so its subviews get no node either.
  if (view->isHidden() || view->alpha() <= 0) return;
  Node n;
  n.view = view;
  n.rect = inWindow(*view, window);
  n.visible = n.rect.intersection(clip);
  n.alpha = alpha * view->alpha();
  n.order = static_cast<int>(out.size());
  n.content = n.alpha >= 0.05 && showsContent(*view);
  n.opaque = hidesWhatIsUnder(*view, n.alpha);
  out.push_back(n);
  // A clipping view narrows the clip for its subviews; its own visible part was already taken from
  // the clip of its ancestors.
  const ui::Rect inner = view->clipsToBounds() ? clip.intersection(n.rect) : clip;
  for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(view->subviews()))
    collect(sub, window, inner, n.alpha, out);
}

bool allowed(const std::vector<Allowance>& allowances, const ui::View& view, std::string* name) {
  for (const auto& a : allowances)
    if (a.applies(view)) {
      if (name) *name = a.name;
      return true;
    }
  return false;
}

// A subview is painted over its ancestors as a matter of course, so such a pair never counts as
// one covering the other.
bool related(const ui::View& a, const ui::View& b) { return a.isDescendantOfView(&b) || b.isDescendantOfView(&a); }

// The room a label has for its text: its own bounds, or, for a button's
// title, the button's content area less the title's insets and the image
// beside it.
ui::Rect roomOf(const ui::Label& label, const ui::Window& window) {
  auto button = std::dynamic_pointer_cast<ui::Button>(label.superview());
  // The wider room is meant for a button's own title label; another label placed inside a button
  // is held to its own bounds.
  if (!button || button->titleLabel().get() != &label) return inWindow(label, window);
  ui::Rect r = inWindow(*button, window);
  const ui::EdgeInsets c = button->contentEdgeInsets(), t = button->titleEdgeInsets();
  double left = c.left + t.left, right = c.right + t.right;
  if (auto image = button->currentImage()) {
    // The image takes its width, up to the whole content area.
    left += std::min(image->size().width, std::max(0.0, r.width() - c.left - c.right));
  }
  // For a button 100 wide with content insets of 5 left and right, no title insets and an image 30
  // wide, left is 35 and right is 5, which leaves the title 60.
  return {r.x() + left, r.y() + c.top + t.top, r.width() - left - right, r.height() - c.top - c.bottom - t.top - t.bottom};
}

}  // namespace

std::string kindOf(const ui::View& view) {
  int status = 0;
  const char* mangled = typeid(view).name();
  // The buffer returned is allocated with malloc and must be freed here; on failure it is null,
  // the mangled name is used and free does nothing.
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : mangled;
  std::free(name);
  return out;
}

std::string describe(const ui::View& view) {
  std::string s = kindOf(view);
  if (view.tag() != 0) s += " tag " + std::to_string(view.tag());
  const std::string text = view.displayedText();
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
  // The observer refers to the local list, so it has to be taken off again before this function
  // returns. It is on during layout and drawing alone.
  ui::GraphicsContext::setDrawnTextObserver([&](const ui::DrawnText& d) { texts.push_back(d); });
  window.layoutIfNeeded();
  window.displayAll();
  ui::GraphicsContext::setDrawnTextObserver({});

  std::vector<Node> nodes;
  // The clip starts far larger than the screen instead of at the window's bounds, so a view
  // standing outside still has a visible part to report.
  const ui::Rect unbounded(-1e6, -1e6, 2e6, 2e6);
  collect(std::static_pointer_cast<ui::View>(window.shared_from_this()), window, unbounded, 1, nodes);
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
      // Views painted earlier, views that hide nothing and relatives of this one cannot cover it.
      if (w.order <= v.order || !w.opaque || related(*v.view, *w.view)) continue;
      const ui::Rect overlap = v.visible.intersection(w.visible);
      if (overlap.width() < 2 || overlap.height() < 2) continue;
      // Something placed on a picture (a button on a title bar) is laid on
      // it, not over it.
      if (within(w.visible, v.visible)) continue;
      // Less than a fifth hidden is let pass. A title of 300 by 30 has an area of 9000, so an
      // overlap of 190 by 30, or 5700, counts, while one of 50 by 30, or 1500, does not.
      if (area(overlap) < 0.2 * area(v.visible)) continue;
      if (allowed(allowances, *v.view, nullptr) || allowed(allowances, *w.view, nullptr)) continue;
      findings.push_back({"covered", describe(*v.view) + " is covered " + rectText(overlap) + " by " + describe(*w.view)});
      // One covering view is enough, so a view gets at most one "covered" finding.
      break;
    }
  }

  for (const auto& d : texts) {
    if (d.visible.isEmpty()) continue;
    const bool oneLine = d.numberOfLines == 1;
    // A single line also counts as cut when its ink runs past the box without an ellipsis; text of
    // several lines is judged by the ellipsis alone.
    const bool cut = d.ellipsized || (oneLine && d.inkSize.width > d.box.width() + kSlack);
    if (!cut) continue;
    // The label that drew it: the same text, its box inside the label.
    ui::Rect room = d.box;
    std::string who = "text \"" + d.text + "\" in " + rectText(d.box);
    for (const auto& n : nodes) {
      auto* label = dynamic_cast<const ui::Label*>(n.view.get());
      // The box is matched by its centre against the label's frame grown by one point on each
      // side. The first label with the same text wins; without one, the drawn box itself serves as
      // the room.
      if (!label || label->text() != d.text || !n.rect.insetBy(-1, -1).contains(d.box.center())) continue;
      room = roomOf(*label, window);
      who = describe(*label);
      break;
    }
    // Being cut is no finding by itself: a long name in a narrow label is rightly shortened. What
    // counts is whether the whole text would have fitted the room.
    const double full = ui::textWidth(d.text, d.font);
    bool fits = false;
    if (oneLine) {
      fits = full <= room.width() + kSlack;
    } else {
      // Wrapped at the room's width with the label's own line limit, the text must fit in height
      // as well as in width.
      const auto size = ui::measureText(d.text, d.font, room.width(), 0, ui::LineBreak::WordWrap, d.numberOfLines);
      fits = size.height <= room.height() + kSlack && size.width <= room.width() + kSlack;
    }
    if (fits) {
      char numbers[160];
      std::snprintf(numbers, sizeof numbers, " is cut short though it fits: %.1f wide in %s (%s %.0f) drawn in %.1f",
                    full, rectText(room).c_str(), d.font.bold ? "bold" : "plain", d.font.size, d.box.width());
      findings.push_back({"truncated", who + numbers});
    }
  }

  for (const auto& p : placed) {
    if (!p.view) {
      findings.push_back({"placed", p.name + " is missing"});
      continue;
    }
    bool shown = !p.view->weak_from_this().expired() && p.view->window().get() == &window;
    // A hidden or fully transparent ancestor hides the view too, so the walk goes up to the root.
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
