#include "Base/MyAlertView.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Animation.h"

namespace {
constexpr double kFadeSeconds = 0.5;
constexpr double kSpinnerSide = 30;
}  // namespace

MyAlertView::MyAlertView(ui::Rect frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::blackColor());
  setCornerRadius(10);
  setAlpha(1);

  _downloadActivity = ui::View::make<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::WhiteLarge);
  _downloadActivity->setFrame({0, 0, kSpinnerSide, kSpinnerSide});
  _downloadActivity->setCenter(center());
  _downloadActivity->setHidesWhenStopped(false);
  _downloadActivity->setAlpha(0);

  _label = ui::View::make<ui::Label>();
  _label->setTextAlignment(ui::TextAlignment::Center);
  _label->setNumberOfLines(0);
  _label->setLineBreakMode(ui::LineBreak::WordWrap);
  _label->setBackgroundColor(ui::Color::clearColor());
  _label->setTextColor(ui::Color::whiteColor());
  _label->setFont(ui::Font::boldSystemFont(12));
}

std::shared_ptr<MyAlertView> MyAlertView::initWithFrame(ui::Rect frame) {
  auto box = ui::View::make<MyAlertView>(frame);
  box->ensureBuilt();
  return box;
}

void MyAlertView::ensureBuilt() {
  // Subviews can only join once the box is owned by its shared pointer.
  if (built_) return;
  built_ = true;
  addSubview(_downloadActivity);
  addSubview(_label);
}

MyAlertView::~MyAlertView() {
  // The spinner turns on a run-loop timer; stop it with the box.
  if (_downloadActivity) _downloadActivity->stopAnimating();
  foundation::RunLoop::main().cancelPerforms(this);
}

void MyAlertView::addActivity() {
  ensureBuilt();
  _downloadActivity->setAlpha(1);
  _downloadActivity->startAnimating();
}

void MyAlertView::addMessage(const std::string& text, float seconds) {
  ensureBuilt();
  if (_downloadActivity->alpha() != 0) {
    _label->setFrame({0, _downloadActivity->frame().maxY(), bounds().width(), 30});
  } else {
    _label->setFrame(bounds());
    if (seconds <= 0) {
      ui::AlertView::create("", text, {}, "确定", {})->show();
      // The text is on the alert; a box left on the screen would only hide
      // what lies beneath until the screen happened to clear its messages.
      shownAsAlert_ = true;
      setHidden(true);
      removeFromSuperview();
    } else {
      std::weak_ptr<View> self = weak_from_this();
      foundation::RunLoop::main().performAfterDelay(seconds, self, "removeSelf", [self] {
        if (auto box = std::static_pointer_cast<MyAlertView>(self.lock())) box->removeSelf();
      });
    }
  }
  _label->setText(text);
}

void MyAlertView::didMoveToSuperview() {
  ensureBuilt();
  // A box that became an alert before it was added leaves again at once, on
  // the next turn (not inside the superview's own addSubview).
  if (!shownAsAlert_ || !superview()) return;
  std::weak_ptr<View> self = weak_from_this();
  foundation::RunLoop::main().performAfterDelay(0, self, "removeSelfEnd", [self] {
    if (auto box = self.lock()) box->removeFromSuperview();
  });
}

void MyAlertView::removeSelf() {
  std::weak_ptr<View> self = weak_from_this();
  ui::View::beginAnimations("imageViewAnimation");
  ui::View::setAnimationDuration(kFadeSeconds);
  ui::View::setAnimationDidStopHandler([self](const std::string&, bool) {
    if (auto box = std::static_pointer_cast<MyAlertView>(self.lock())) box->removeSelfEnd();
  });
  setAlpha(0);
  ui::View::commitAnimations();
}

void MyAlertView::removeSelfEnd() { removeFromSuperview(); }
