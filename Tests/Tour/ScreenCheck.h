#pragma once
// What a person's eye checks on a screen, done on the window's view tree and
// on what the window draws: every view showing text or a picture lies inside
// the window and under nothing drawn over it, no text is cut short where it
// fits its room, every view that takes touches gets a click at the centre of
// where it is drawn, every text stands out from the pixels behind it (see
// kContrastSmall), and the views whose place the layout fixes stand there in
// window points.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Window.h"

namespace tour {

// A view whose frame in the window the layout fixes.
struct Placed {
  std::string name;
  std::shared_ptr<ui::View> view;
  ui::Rect frame;  // window points
};

// A view the screen places off the window or under another view on purpose.
struct Allowance {
  std::string name;
  std::function<bool(const ui::View&)> applies;
};

struct Finding {
  std::string check;  // "outside", "covered", "truncated", "unreachable", "contrast", "placed"
  std::string text;   // the check, the view and the numbers
};

// The contrast a text needs with the median of the pixels in its box (WCAG
// relative luminance): small texts 4.5 : 1; bold texts and texts of 18
// points or more 3 : 1.
constexpr double kContrastSmall = 4.5;
constexpr double kContrastLarge = 3.0;

// WCAG relative luminance of an opaque colour, and the contrast of two.
double relativeLuminance(const ui::Color& c);
double contrastRatio(const ui::Color& a, const ui::Color& b);

// The view's class name.
std::string kindOf(const ui::View& view);
// A short description of a view: its kind, tag, text and window frame.
std::string describe(const ui::View& view);

// Draws the whole window (watching the texts it draws) and checks it.
std::vector<Finding> checkWindow(ui::Window& window, const std::vector<Placed>& placed,
                                 const std::vector<Allowance>& allowances);

}  // namespace tour
