/*
 * Builds the settings controls once, filled with the application delegate's current values, and
 * passes the user's changes back to it. viewDidLoad creates the sections from top to bottom,
 * because each takes its vertical position from the frame above it, and layout then sets the parts
 * that depend on orientation. Control events reach the touch methods through handlers that hold
 * the screen weakly; zoom, host and reading direction are also stored as text in the user
 * defaults. Two flags filter events: canChangeWeb_ holds back both segmented controls while the
 * screen is being filled, and inputViewShowed_ ties the Return key to an editing session. Without
 * an application delegate the screen still opens, with zoom 1.9, the lock off and the first
 * segments selected.
 */
#include "Src/Shell/SetViewController.h"

#include <cstdio>

#include "Base/MyAlertView.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Src/Reader/ContentViewController.h"
#include "Src/Shell/AppDelegate.h"

namespace {

// Rounds to one decimal, so 1.9f, which is really about 1.89999998, prints as "1.9". Even the
// largest float needs only about 42 characters here, well within the buffer.
std::string format1(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%0.1f", static_cast<double>(v));
  return buf;
}

// Null when there is no application delegate, no content controller, or one of another type, so
// callers test the result before use.
std::shared_ptr<ContentViewController> openReader() {
  auto app = AppDelegate::shared();
  return app ? std::dynamic_pointer_cast<ContentViewController>(app->contentViewController()) : nullptr;
}

bool isPad() { return ui::Device::current().isPad(); }

constexpr const char* kZoomRefused = "设置放大倍数不合法，请更改!";

}  // namespace

SetViewController::SetViewController() = default;
SetViewController::~SetViewController() { foundation::log("删除 SetViewController"); }

// Needs the screen to be owned by a shared_ptr already, as create() arranges, because
// shared_from_this() is used below. Controls made without a frame get theirs from the layout call
// at the end.
void SetViewController::viewDidLoad() {
  auto app = AppDelegate::shared();
  const bool pad = isPad();
  // Portrait width serves for the first frames whatever the orientation; layout replaces the
  // widths that depend on it.
  const double w = screenSize(false).width;
  const double h = pad ? 50 : 44;
  const double m = pad ? 20 : 10;
  const double captionHeight = pad ? 22 : 32;

  bgView_ = ui::View::make<ui::ImageView>();
  bgView_->setContentMode(ui::ContentMode::AspectFill);
  bgView_->setClipsToBounds(true);
  if (app) bgView_->setImage(app->backgroundImg());
  view()->addSubview(bgView_);

  headerView_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed("dhl_bj.png"));
  headerView_->setUserInteractionEnabled(true);
  view()->addSubview(headerView_);

  backButton_ = ui::View::make<ui::Button>(pad ? ui::Rect{20, 8, 55, 33} : ui::Rect{5, 5, 55, 33});
  backButton_->setImage(ui::Image::imageNamed("but_back_ys.png"));
  backButton_->setImage(ui::Image::imageNamed("but_back_jj.png"), ui::ControlStateHighlighted);
  // The screen owns the controls and the controls keep their handlers, so a strong pointer in a
  // handler would form a cycle and the screen would never be destroyed.
  std::weak_ptr<SetViewController> self = std::static_pointer_cast<SetViewController>(shared_from_this());
  backButton_->addTarget(self, [self] { if (auto s = self.lock()) s->touchBackBtn(); }, ui::ControlEventTouchUpInside);
  view()->addSubview(backButton_);

  titleLabel_ = ui::View::make<ui::Label>();
  titleLabel_->setText("设置");
  titleLabel_->setTextColor(ui::Color::whiteColor());
  titleLabel_->setBackgroundColor(ui::Color::clearColor());
  titleLabel_->setFont(ui::Font::boldSystemFont(20));
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  headerView_->addSubview(titleLabel_);

  // Start of the vertical chain. On a phone this caption spans 54 to 86, the panel 86 to 256, the
  // next caption 266 to 298 and the picture strip 298 to 435.
  setCaption_ = ui::View::make<ui::Label>(ui::Rect{m, h + m, 110, captionHeight});
  setCaption_->setText("设    置");
  setCaption_->setTextColor(ui::Color::grayColor());
  setCaption_->setBackgroundColor(ui::Color::clearColor());
  setCaption_->setFont(ui::Font::systemFont(16));
  view()->addSubview(setCaption_);

  const double panelWidth = w - 4 * m;
  imageView2_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed("setbackground2@2x.png"));
  imageView2_->setContentMode(ui::ContentMode::ScaleToFill);
  // UIKit image views ignore touches by default, and the field, switch and segments are subviews
  // of this one, so they would not respond without this.
  imageView2_->setUserInteractionEnabled(true);
  imageView2_->setFrame({2 * m, setCaption_->frame().maxY(), panelWidth, 170});
  view()->addSubview(imageView2_);

  auto rowLabel = [&](const char* text, double y, double width) {
    auto label = ui::View::make<ui::Label>(ui::Rect{m, y, width, 30});
    label->setText(text);
    label->setTextColor(ui::Color::blackColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::systemFont(16));
    imageView2_->addSubview(label);
  };

  rowLabel("双击放大倍数", 12, 110);
  zoomField_ = ui::View::make<ui::TextField>();
  zoomField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
  zoomField_->setTextAlignment(ui::TextAlignment::Center);
  zoomField_->setAutocorrectionType(ui::AutocorrectionType::No);
  zoomField_->setKeyboardType(ui::KeyboardType::NumbersAndPunctuation);
  zoomField_->setReturnKeyType(ui::ReturnKeyType::Done);
  zoomField_->setClearButtonMode(ui::TextFieldViewMode::UnlessEditing);
  zoomField_->setFont(ui::Font::systemFont(16));
  zoomField_->setText(format1(app ? app->zoomDouble() : 1.9f));
  zoomField_->setDelegate(std::static_pointer_cast<SetViewController>(shared_from_this()));
  imageView2_->addSubview(zoomField_);

  rowLabel("锁定屏幕旋转", 51, 110);
  rotateSwitch_ = ui::View::make<ui::Switch>();
  rotateSwitch_->setOn(app && app->lockOrientation());
  rotateSwitch_->addTarget(self, [self] { if (auto s = self.lock()) s->touchSwitch(*s->rotateSwitch_); },
                           ui::ControlEventValueChanged);
  imageView2_->addSubview(rotateSwitch_);

  // Narrower than the 110-point labels above: on a phone the segments start at x = 98, and this
  // label ends at 90.
  rowLabel("选择站点", 87, 80);
  webChooseSegment_ = ui::View::make<ui::SegmentedControl>(std::vector<std::string>{"网通", "北方电信", "南方电信"});
  webChooseSegment_->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
  webChooseSegment_->addTarget(self, [self] { if (auto s = self.lock()) s->touchSegment(*s->webChooseSegment_); },
                               ui::ControlEventValueChanged);
  // Must come before either selection is set, since each segment's handler is attached before its
  // selection. The order segment below is covered too: the delayed call needs the main run loop,
  // which cannot run it until viewDidLoad returns.
  canChangeWeb_ = false;
  webChooseSegment_->setSelectedSegmentIndex(app ? app->webIndex() : 0);
  // The selections made here must not count as the user's choice.
  foundation::RunLoop::main().performAfterDelay(0.3, self, "enableChangeWeb", [self] {
    if (auto s = self.lock()) s->enableChangeWeb();
  });
  imageView2_->addSubview(webChooseSegment_);

  rowLabel("阅读方向", 127, 80);
  orderSegment_ = ui::View::make<ui::SegmentedControl>(std::vector<std::string>{"左向右☛", "右向左☚"});
  orderSegment_->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
  orderSegment_->addTarget(self, [self] { if (auto s = self.lock()) s->touchOrderSegment(*s->orderSegment_); },
                           ui::ControlEventValueChanged);
  orderSegment_->setSelectedSegmentIndex(app ? app->orderIndex() : 0);
  imageView2_->addSubview(orderSegment_);

  bgCaption_ = ui::View::make<ui::Label>(ui::Rect{m, imageView2_->frame().maxY() + m, 110, captionHeight});
  bgCaption_->setText("选择背景");
  bgCaption_->setTextColor(ui::Color::grayColor());
  bgCaption_->setBackgroundColor(ui::Color::clearColor());
  bgCaption_->setFont(ui::Font::systemFont(16));
  view()->addSubview(bgCaption_);

  bgSetView_ = ui::View::make<ui::ScrollView>(ui::Rect{m, bgCaption_->frame().maxY(), w - 2 * m, 137});
  bgSetView_->setBackgroundColor(ui::Color::rgb255(220, 220, 220));
  bgSetView_->setShowsHorizontalScrollIndicator(false);
  bgSetView_->setShowsVerticalScrollIndicator(false);
  bgSetView_->setScrollsToTop(false);
  view()->addSubview(bgSetView_);
  loadSetBg();

  if (app && app->isHorizontalScreen())
    setHFrame();
  else
    setVFrame();
}

void SetViewController::setVFrame() { layout(false); }
void SetViewController::setHFrame() { layout(true); }

// Can be called again on every rotation: it only sets frames. The captions and the back button are
// left alone because their positions do not depend on orientation.
void SetViewController::layout(bool landscape) {
  // A rotation may be announced before viewDidLoad has made the views; the call at its end then
  // applies the right layout.
  if (!isViewLoaded() || !bgView_) return;
  const bool pad = isPad();
  const ui::Size screen = screenSize(landscape);
  const double w = screen.width;
  const double h = pad ? 50 : 44;
  const double m = pad ? 20 : 10;
  const double bgHeight = screen.height;

  bgView_->setFrame({0, h, w, bgHeight});
  headerView_->setFrame({0, 0, w, h});
  titleLabel_->setFrame({(w - 95) / 2, pad ? 5.0 : 2.0, 95, 40});

  // The controls are aligned to the panel's right edge. On a phone in portrait the panel is 320 -
  // 40 = 280 wide, so the zoom field starts at 280 - 70 - 10 - 15 = 185 and ends 25 points short
  // of the edge.
  const double panel = w - 4 * m;
  imageView2_->setFrame({2 * m, setCaption_->frame().maxY(), panel, 170});
  zoomField_->setFrame({panel - 70 - m - 15, 10, 70, 30});
  rotateSwitch_->setFrame({panel - 97 - m - 15, 52, 97, 30});
  const double s = pad ? 190 : 160;
  webChooseSegment_->setFrame({panel - s - m - 12, 87, s, 35});
  const double d = pad ? 126 : 106;
  orderSegment_->setFrame({panel - d - m - 12, 127, d, 35});

  bgSetView_->setFrame({m, bgCaption_->frame().maxY(), w - 2 * m, 137});
}

bool SetViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) {
  auto app = AppDelegate::shared();
  return !app || !app->lockOrientation();
}

void SetViewController::textFieldDidBeginEditing(ui::TextField&) { inputViewShowed_ = true; }

// Applies the text once per editing session: the flag set when editing began is cleared here, and
// a Return without it is ignored.
bool SetViewController::textFieldShouldReturn(ui::TextField& field) {
  if (!inputViewShowed_) return false;
  inputViewShowed_ = false;
  setZoomedDoubleWithText(field.text());
  field.resignFirstResponder();
  return true;
}

void SetViewController::setZoomedDoubleWithText(const std::string& text) {
  // Empty text leaves the stored factor, the delegate and the reader as they are, and shows no
  // toast.
  if (text.empty()) return;
  auto app = AppDelegate::shared();
  auto& defaults = foundation::UserDefaults::standard();
  // Read in the C locale, as the launch reads the stored text.
  const float v = static_cast<float>(foundation::doubleValueOf(text));
  // The float is compared as a double, so a typed 1.1 becomes about 1.10000002 and is accepted,
  // while 1.09 is refused; 5.0 is included. A NaN fails the test and takes the fallback branch.
  if (static_cast<double>(v) > 1.1 && v <= 5.0f) {
    // The stored text has one decimal while the delegate gets the unrounded value: 2.46 is stored
    // as "2.5" but used as 2.46 until the text is read again.
    defaults.setString("zoomDouble", format1(v));
    if (app) app->setZoomDouble(v);
  } else {
    const std::string fallback = format1(1.9f);
    if (zoomField_) zoomField_->setText(fallback);
    defaults.setString("zoomDouble", fallback);
    if (app) app->setZoomDouble(1.9f);
    auto toast = MyAlertView::initWithFrame({0, 0, 100, 100});
    const bool landscape = app && app->isHorizontalScreen();
    // The centres are half of screenSize for each device and orientation, for example 1024 x 748
    // gives 512, 374. They must change together with those numbers.
    if (isPad())
      toast->setCenter(landscape ? ui::Point{512, 374} : ui::Point{384, 502});
    else
      toast->setCenter(landscape ? ui::Point{240, 150} : ui::Point{160, 230});
    toast->addMessage(kZoomRefused, 2);
    view()->addSubview(toast);
  }
  if (auto reader = openReader()) reader->revertZoomThreePicture();
}

void SetViewController::touchSwitch(ui::Switch& sender) {
  auto app = AppDelegate::shared();
  // Acts only on a real difference, so an event that repeats the current state does not lock or
  // unlock twice. On means locked.
  if (!app || sender.isOn() == app->lockOrientation()) return;
  if (sender.isOn())
    app->disableOrientation();
  else
    app->enableOrientation();
}

void SetViewController::touchSegment(ui::SegmentedControl& sender) {
  if (!canChangeWeb_) return;
  const int i = sender.selectedSegmentIndex();
  // A cleared selection (-1) is no host either.
  if (i < 0 || i > 2) return;
  foundation::UserDefaults::standard().setString("zhandianflag", std::to_string(i));
  if (auto app = AppDelegate::shared()) app->setDownloadWebWithIndex(i);
}

void SetViewController::touchOrderSegment(ui::SegmentedControl& sender) {
  if (!canChangeWeb_) return;
  const int i = sender.selectedSegmentIndex();
  if (i < 0 || i > 1) return;
  foundation::UserDefaults::standard().setString("readOrderFlag", std::to_string(i));
  if (auto app = AppDelegate::shared()) app->setOrderIndex(i);
  // Comes after setOrderIndex, so the new direction is already in place when the reader is sent to
  // its current page.
  if (auto reader = openReader()) reader->gotoCurrentPage();
}

// The tag is the button's index from loadSetBg, 0 to 16. Unlike the other choices, nothing is
// written to the user defaults here.
void SetViewController::touchBgButton(ui::Button& sender) {
  if (auto app = AppDelegate::shared()) app->setBgImgWithTag(sender.tag());
}

// Needs bgSetView_ to exist, and adds buttons without removing earlier ones, so a second call
// would stack another set on top.
void SetViewController::loadSetBg() {
  std::weak_ptr<SetViewController> self = std::static_pointer_cast<SetViewController>(shared_from_this());
  for (int i = 0; i <= 16; ++i) {
    // Each button is 85 wide with a gap of 5: the last, i = 16, starts at 1445 and ends at 1530,
    // and the content width of 1535 leaves the same gap after it.
    auto button = ui::View::make<ui::Button>(ui::Rect{5.0 + 90 * i, 5, 85, 127});
    button->setTag(i);
    // File numbers start at 1 and tags at 0, so tag 0 shows bg_1.png and tag 16 shows bg_17.png.
    auto picture = ui::Image::imageNamed("bg_" + std::to_string(i + 1) + ".png");
    button->setImage(picture);
    button->setImage(picture, ui::ControlStateHighlighted);
    // The handler is stored in the button itself; a strong pointer to the button there would keep
    // it alive forever.
    std::weak_ptr<ui::Button> weakButton = button;
    button->addTarget(self, [self, weakButton] {
      auto s = self.lock();
      auto b = weakButton.lock();
      if (s && b) s->touchBgButton(*b);
    }, ui::ControlEventTouchUpInside);
    bgSetView_->addSubview(button);
    bgSetView_->setContentSize({95.0 + 90 * i, 137});
  }
}

void SetViewController::touchBackBtn() {
  // Hold on: popping may release this screen's last owner but one.
  auto keep = shared_from_this();
  if (auto nav = navigationController()) nav->popViewController(ui::Animated::Yes);
  // The delegate is held weakly, so it may be gone by now; the locked pointer keeps it alive
  // during the call.
  if (auto d = delegate()) d->setViewControllerDidEnterBackButton();
}
