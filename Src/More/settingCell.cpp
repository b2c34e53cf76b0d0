/*
 * Sets up one settings row as a single label and carries out its action. The row number decides
 * the text, the width and the tap handler, which leads either to pushing the settings screen or to
 * opening the store page. An opened settings screen is also handed to the application delegate,
 * and the back button callback clears it there. Ended touches and finished text edits are passed
 * to the owning tab, which then stores its factor.
 */
#include "Src/More/settingCell.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Src/More/MoreViewControler.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Shell/StorePage.h"

namespace {

std::string rowText(int row) {
  switch (row) {
    case 0: return "📱设置  点击此处进行设置";
    case 1: return "💓亲 觉得好点击此处给个好评吧";
    default:
      // The address is read when the row is set up, so a later change of the setting does not
      // alter a label already made.
      return "📫邮箱:" + foundation::UserDefaults::standard().stringForKey("contactMail") + " 欢迎来信";
  }
}

}  // namespace

settingCell::settingCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
  setBackgroundColor(ui::Color::white(1, 0.65));
}

settingCell::~settingCell() {
  // The label can outlive the cell if someone took it through the accessor; without its handler it
  // no longer reacts to taps.
  if (gotoScoreLabel_) gotoScoreLabel_->setTapHandler(nullptr);
}

// Meant to run once per cell, since each call adds a new label to the content view and leaves an
// earlier one there.
void settingCell::setCellWithIndex(int row, const std::shared_ptr<MoreViewControler>& parent) {
  parentController_ = parent;
  const bool pad = ui::Device::current().isPad();
  ui::Rect frame;
  // The first row is sized for a pad held sideways, 1024 - 2 * 20 = 984; the others for an upright
  // one, 768 - 2 * 20 = 728.
  if (row == 0)
    frame = pad ? ui::Rect{20, 7, 984, 30} : ui::Rect{5, 7, 440, 30};
  else
    frame = pad ? ui::Rect{20, 7, 728, 30} : ui::Rect{5, 7, 280, 30};
  gotoScoreLabel_ = ui::View::make<TapLabel>(frame);
  gotoScoreLabel_->setText(rowText(row));
  gotoScoreLabel_->setBackgroundColor(ui::Color::clearColor());
  gotoScoreLabel_->setTextColor(ui::Color::blackColor());
  gotoScoreLabel_->setFont(ui::Font::named("CourierNewPS-BoldMT", 14));
  // The cell owns the label and the label owns the handler, so a strong pointer in the handler
  // would keep the cell alive for good.
  std::weak_ptr<settingCell> self = std::static_pointer_cast<settingCell>(shared_from_this());
  if (row == 0)
    gotoScoreLabel_->setTapHandler([self] { if (auto s = self.lock()) s->clickSetLabel(); });
  else if (row == 1)
    gotoScoreLabel_->setTapHandler([self] { if (auto s = self.lock()) s->clickTel(); });
  else
    gotoScoreLabel_->setUserInteractionEnabled(false);
  contentView()->addSubview(gotoScoreLabel_);
}

void settingCell::clickSetLabel() {
  auto parent = parentController();
  if (!parent) return;
  auto screen = SetViewController::create();
  // As the screen's delegate, this cell is told of the back button and can then undo the
  // registration made at the end of this method.
  screen->setDelegate(std::static_pointer_cast<settingCell>(shared_from_this()));
  screen->setHidesBottomBarWhenPushed(true);
  if (auto nav = parent->navigationController()) nav->pushViewController(screen, ui::Animated::Yes);
  if (auto app = AppDelegate::shared()) app->setSetViewController(screen);
}

void settingCell::clickTel() {
  auto& defaults = foundation::UserDefaults::standard();
  // Passing through an integer leaves a plain number after "id": a stored "123" gives "id123".
  const auto number = foundation::intValueOf(defaults.stringForKey("storeAppNumber"));
  openStorePage(storePageAddress("id" + std::to_string(number)));
}

void settingCell::setViewControllerDidEnterBackButton() {
  if (auto app = AppDelegate::shared()) app->setSetViewController(nullptr);
}

void settingCell::touchesBegan(const std::vector<ui::Touch>&, const ui::Event&) {}
void settingCell::touchesMoved(const std::vector<ui::Touch>&, const ui::Event&) {}

void settingCell::touchesEnded(const std::vector<ui::Touch>&, const ui::Event&) {
  // The tab is held weakly; once it is gone, the touch has no effect.
  if (auto parent = parentController()) parent->editEndProc();
}

void settingCell::textFieldDidBeginEditing(ui::TextField&) {}

void settingCell::textFieldDidEndEditing(ui::TextField&) {
  if (auto parent = parentController()) parent->editEndProc();
}
