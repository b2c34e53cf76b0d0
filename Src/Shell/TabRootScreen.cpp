/*
 * Creates the background, the title bar and the title when the view loads, then places them with
 * fixed numbers for the device and orientation. The first layout follows the delegate's current
 * orientation; further calls to setVFrame or setHFrame only move the same views.
 */
#include "Src/Shell/TabRootScreen.h"

#include "Platform/UIKit/Screen.h"
#include "Src/Shell/AppDelegate.h"

TabRootScreen::TabRootScreen(std::string titleText) : titleText_(std::move(titleText)) {}

void TabRootScreen::viewDidLoad() {
  auto app = AppDelegate::shared();
  bgView_ = ui::View::make<ui::ImageView>();
  bgView_->setContentMode(ui::ContentMode::AspectFill);
  bgView_->setClipsToBounds(true);
  if (app) bgView_->setImage(app->backgroundImg());
  view()->addSubview(bgView_);

  // Asked for here and not in the constructor, where a derived screen's override would not yet be
  // called.
  headerView_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed(headerPictureName()));
  headerView_->setUserInteractionEnabled(true);
  view()->addSubview(headerView_);

  titleLabel_ = ui::View::make<ui::Label>();
  titleLabel_->setText(titleText_);
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  titleLabel_->setTextColor(ui::Color::whiteColor());
  titleLabel_->setBackgroundColor(ui::Color::clearColor());
  titleLabel_->setFont(ui::Font::boldSystemFont(20));
  headerView_->addSubview(titleLabel_);

  if (app && app->isHorizontalScreen())
    setHFrame();
  else
    setVFrame();
}

void TabRootScreen::setVFrame() { layout(false); }
void TabRootScreen::setHFrame() { layout(true); }

// Does nothing before the view is loaded, since viewDidLoad runs its own layout.
void TabRootScreen::layout(bool landscape) {
  if (!isViewLoaded()) return;
  const bool pad = ui::Device::current().isPad();
  const ui::Size portrait = pad ? ui::Size{768, 1024} : ui::Size{320, 480};
  // Landscape swaps the sides: a phone gets 480 by 300, and 320 by 460 when upright.
  const double w = landscape ? portrait.height : portrait.width;
  const double h = (landscape ? portrait.width : portrait.height) - 20;  // below the status bar
  const double header = pad ? 50 : 44;
  headerView_->setFrame({0, 0, w, header});
  bgView_->setFrame({0, header, w, h});
  titleLabel_->setFrame({0, 0, w, header});
}

bool TabRootScreen::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) {
  auto app = AppDelegate::shared();
  return !app || !app->lockOrientation();
}
