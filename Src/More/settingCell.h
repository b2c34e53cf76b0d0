#pragma once
// A row of the settings list of the "设置更多" tab: one label, which on the
// first row opens the settings screen and on the second the program's store
// page; the third row only shows the maker's contact address.
//
// The cell is the settings screen's delegate while that screen is open, and
// lets the application delegate forget the screen when the user goes back.
// Main thread only.

#include <memory>

#include "Platform/UIKit/TableViewCell.h"
#include "Platform/UIKit/TextField.h"
#include "Src/More/TapLabel.h"
#include "Src/Shell/SetViewController.h"

class MoreViewControler;

class settingCell : public ui::TableViewCell, public SetViewControllerDelegate, public ui::TextFieldDelegate {
 public:
  settingCell(ui::TableViewCellStyle style, std::string reuseIdentifier);
  static std::shared_ptr<settingCell> initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier) {
    return ui::View::make<settingCell>(style, reuseIdentifier);
  }
  ~settingCell() override;

  void setCellWithIndex(int row, const std::shared_ptr<MoreViewControler>& parent);
  void clickSetLabel();
  void clickTel();

  // SetViewControllerDelegate.
  void setViewControllerDidEnterBackButton() override;

  void touchesBegan(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesMoved(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesEnded(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void textFieldDidBeginEditing(ui::TextField& field) override;
  void textFieldDidEndEditing(ui::TextField& field) override;

  std::shared_ptr<MoreViewControler> parentController() const { return parentController_.lock(); }
  std::shared_ptr<TapLabel> gotoScoreLabel() const { return gotoScoreLabel_; }
  // Declared by the row's interface; nothing in the program sets it.
  std::shared_ptr<ui::TextField> phoneNumberTextView() const { return phoneNumberTextView_; }
  void setPhoneNumberTextView(std::shared_ptr<ui::TextField> field) { phoneNumberTextView_ = std::move(field); }

 private:
  std::weak_ptr<MoreViewControler> parentController_;
  std::shared_ptr<TapLabel> gotoScoreLabel_;
  std::shared_ptr<ui::TextField> phoneNumberTextView_;
};
