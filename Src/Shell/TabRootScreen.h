#pragma once
// The common frame of a tab's root screen: the background picture chosen in
// the settings, the title bar picture and a title, laid out for portrait or
// landscape with the fixed numbers of the device. Rotation is allowed while
// the user's rotation lock is off. Main thread only.

#include <memory>
#include <string>

#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/ViewController.h"
#include "Src/Shell/RotatableScreen.h"

class TabRootScreen : public ui::ViewController, public RotatableScreen {
 public:
  explicit TabRootScreen(std::string titleText);

  void setVFrame() override;
  void setHFrame() override;
  std::shared_ptr<ui::ImageView> bgView() const override { return bgView_; }
  std::shared_ptr<ui::ImageView> headerView() const { return headerView_; }
  std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }

  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;

 protected:
  void viewDidLoad() override;
  // The title bar picture ("dhl_bj.png" unless a screen names another).
  virtual std::string headerPictureName() const { return "dhl_bj.png"; }

 private:
  void layout(bool landscape);
  std::string titleText_;
  std::shared_ptr<ui::ImageView> bgView_;
  std::shared_ptr<ui::ImageView> headerView_;
  std::shared_ptr<ui::Label> titleLabel_;
};
