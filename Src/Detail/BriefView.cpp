/*
 * Builds a scrolling text overlay sized for one orientation and reports taps on it.
 * initWithBriefString fills the label and then picks a frame setter; both setters run layout, so
 * the owner can call them again after a turn. Touches end here instead of climbing the responder
 * chain, and a finished one goes to the delegate.
 */
#include "Src/Detail/BriefView.h"

#include "Platform/UIKit/Screen.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Shell/RotatableScreen.h"

BriefView::BriefView() = default;

std::shared_ptr<BriefView> BriefView::initWithBriefString(const std::string& brief) {
  auto view = ui::View::make<BriefView>();
  view->setBackgroundColor(ui::Color::rgb255(220, 220, 220));
  const bool pad = ui::Device::current().isPad();
  view->_briefLabel = ui::View::make<ui::Label>();
  view->_briefLabel->setBackgroundColor(ui::Color::clearColor());
  view->_briefLabel->setNumberOfLines(0);
  view->_briefLabel->setLineBreakMode(ui::LineBreak::WordWrap);
  view->_briefLabel->setFont(ui::Font::systemFont(pad ? 19 : 14));
  view->_briefLabel->setText("\n(点击屏幕隐藏窗口)\n简介:\n    " + brief);
  view->addSubview(view->_briefLabel);
  // Framing comes after the text and font are set, because layout measures the label.
  auto app = AppDelegate::shared();
  if (app && app->isHorizontalScreen())
    view->setHFrame();
  else
    view->setVFrame();
  return view;
}

void BriefView::setVFrame() { layout(false); }
void BriefView::setHFrame() { layout(true); }

void BriefView::layout(bool landscape) {
  const bool pad = ui::Device::current().isPad();
  const ui::Size s = screenSize(landscape);
  const double w = s.width, h = s.height;
  const double margin = pad ? 20 : 10;
  const double labelWidth = w - 2 * margin;
  // Measured at the final width: 320 wide on a phone leaves 320 - 2 * 10 = 300 for the text.
  const double textHeight = _briefLabel->sizeThatFits({labelWidth, 10000}).height;
  _briefLabel->setFrame({margin, 0, labelWidth, textHeight});
  setFrame({0, 0, w, h});
  // The content is as wide as the frame, so just the height can call for scrolling.
  setContentSize({w, textHeight + margin});
}

// A touch on the overlay is its own: nothing below it hears the touch.
void BriefView::touchesBegan(const std::vector<ui::Touch>&, const ui::Event&) {}
void BriefView::touchesMoved(const std::vector<ui::Touch>&, const ui::Event&) {}

void BriefView::touchesEnded(const std::vector<ui::Touch>&, const ui::Event&) {
  // While fading out (alpha already 0) a tap does nothing.
  if (alpha() <= 0) return;
  if (auto d = exDelegate()) d->briefViewClosed();
}
