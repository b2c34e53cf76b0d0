#pragma once
// The settings screen: the reader's double-tap zoom factor, the rotation
// lock, the image host, the reading direction and the background picture.
// Every change takes effect at once: the screen writes the settings store and
// the application delegate's field together and tells the open reader where
// the change concerns it.
//
// Opening: make it with SetViewController::create(), set its delegate,
// register it as the application delegate's setViewController and push it.
// Its back button pops it and then tells the delegate, which clears the
// registry entry.
//
// Threading: main thread only.

#include <memory>
#include <string>

#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/ScrollView.h"
#include "Platform/UIKit/SegmentedControl.h"
#include "Platform/UIKit/Switch.h"
#include "Platform/UIKit/TextField.h"
#include "Platform/UIKit/ViewController.h"
#include "Src/Shell/RotatableScreen.h"

class SetViewControllerDelegate {
 public:
  virtual ~SetViewControllerDelegate() = default;
  // Sent after the settings screen has popped itself.
  virtual void setViewControllerDidEnterBackButton() = 0;
};

class SetViewController : public ui::ViewController,
                          public RotatableScreen,
                          public ui::TextFieldDelegate {
 public:
  SetViewController();
  ~SetViewController() override;
  static std::shared_ptr<SetViewController> create() { return ui::ViewController::make<SetViewController>(); }

  std::shared_ptr<SetViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SetViewControllerDelegate> d) { delegate_ = std::move(d); }

  // RotatableScreen: the controls keep their values.
  void setVFrame() override;
  void setHFrame() override;
  std::shared_ptr<ui::ImageView> bgView() const override { return bgView_; }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;

  // Zoom field.
  void textFieldDidBeginEditing(ui::TextField& field) override;
  bool textFieldShouldReturn(ui::TextField& field) override;
  // Accepts a factor above 1.1 and up to 5.0; anything else puts back 1.9
  // with a toast. Either way the open reader's pages drop their zoom.
  void setZoomedDoubleWithText(const std::string& text);

  // Control actions.
  void touchSwitch(ui::Switch& sender);
  void touchSegment(ui::SegmentedControl& sender);
  void touchOrderSegment(ui::SegmentedControl& sender);
  void touchBgButton(ui::Button& sender);
  void enableChangeWeb() { canChangeWeb_ = true; }
  void loadSetBg();
  void touchBackBtn();

  // For tests and the screens that lay this one out.
  std::shared_ptr<ui::SegmentedControl> webChooseSegment() const { return webChooseSegment_; }
  std::shared_ptr<ui::SegmentedControl> orderSegment() const { return orderSegment_; }
  std::shared_ptr<ui::TextField> zoomField() const { return zoomField_; }
  std::shared_ptr<ui::Switch> rotateSwitch() const { return rotateSwitch_; }
  std::shared_ptr<ui::ImageView> headerView() const { return headerView_; }
  std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ui::ImageView> imageView2() const { return imageView2_; }
  std::shared_ptr<ui::ScrollView> bgSetView() const { return bgSetView_; }
  std::shared_ptr<ui::Button> backButton() const { return backButton_; }
  bool inputViewShowed() const { return inputViewShowed_; }
  bool canChangeWeb() const { return canChangeWeb_; }
  // Declared by the screen's interface, never created.
  std::shared_ptr<ui::Switch> timerSwitch() const { return timerSwitch_; }

 protected:
  void viewDidLoad() override;

 private:
  void layout(bool landscape);

  // Fields in their declared order.
  std::weak_ptr<SetViewControllerDelegate> delegate_;
  std::shared_ptr<ui::SegmentedControl> webChooseSegment_;
  std::shared_ptr<ui::SegmentedControl> orderSegment_;
  std::shared_ptr<ui::TextField> zoomField_;
  std::shared_ptr<ui::Switch> rotateSwitch_;
  std::shared_ptr<ui::ImageView> bgView_;
  std::shared_ptr<ui::ImageView> headerView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::ImageView> imageView2_;
  std::shared_ptr<ui::ScrollView> bgSetView_;
  bool inputViewShowed_ = false;
  bool canChangeWeb_ = false;
  std::shared_ptr<ui::Switch> timerSwitch_;

  std::shared_ptr<ui::Button> backButton_;
  std::shared_ptr<ui::Label> setCaption_;
  std::shared_ptr<ui::Label> bgCaption_;
};
