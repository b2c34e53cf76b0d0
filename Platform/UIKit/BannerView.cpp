/*
 * Draws a bordered "AD" placeholder where an advertisement would go; loadRequest ignores its
 * request, counts the call and asks for a redraw.
 */
#include "Platform/UIKit/BannerView.h"

#include <algorithm>

#include "Platform/UIKit/GraphicsContext.h"

namespace ui {

BannerView::BannerView(Rect frame) : View(frame) {
  setBackgroundColor(Color::rgb255(236, 236, 236));
  setOpaque(true);
}

void BannerView::setAdSize(Size size) {
  adSize_ = size;
  setNeedsDisplay();
}

Rect BannerView::adFrame() const {
  Rect b = bounds();
  // Centred and never wider than the view: a 320 ad in 768 starts 224 in. A width of zero or less
  // fills the view.
  double w = adSize_.width > 0 ? std::min(adSize_.width, b.width()) : b.width();
  return Rect(b.minX() + (b.width() - w) / 2, b.minY(), w, b.height());
}

void BannerView::loadRequest(const AdRequest&) {
  ++loads_;
  setNeedsDisplay();
}

void BannerView::draw(GraphicsContext& g, const Rect&) {
  Rect b = adFrame();
  g.strokeRect(b.insetBy(0.5, 0.5), Color::rgb255(200, 200, 200), 1);
  g.drawText("AD", b, Font::boldSystemFont(std::min(14.0, b.height() / 3)), Color::rgb255(100, 100, 100),
             TextAlignment::Center);
}

}  // namespace ui
