#pragma once
// A sheet of choices sliding up from the bottom of a view: an optional
// title, an optional destructive button, the other buttons and a cancel
// button, numbered in that order from 0 (so the cancel button is last).
//
// showInView() puts the sheet over the view's window (or over the view
// itself when it is in no window) and returns at once. A tap on a button
// tells the delegate clickedButtonAtIndex, then the sheet goes. One sheet is
// up at a time: showing another takes the first away unanswered. A shown
// sheet keeps itself alive until it goes; the delegate is held weakly.
//
// Thread-safety: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/View.h"

namespace ui {

class ActionSheet;

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void clickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) = 0;
};

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
 public:
  // Empty titles mean no such button (or no title line).
  static std::shared_ptr<ActionSheet> create(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                                             std::string cancelButtonTitle, std::string destructiveButtonTitle,
                                             std::vector<std::string> otherButtonTitles);
  ~ActionSheet();

  const std::string& title() const { return title_; }
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
  ActionSheetStyle actionSheetStyle() const { return style_; }
  void setActionSheetStyle(ActionSheetStyle s) { style_ = s; }

  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  // "" outside the buttons.
  std::string buttonTitleAtIndex(int index) const;
  int cancelButtonIndex() const { return cancelIndex_; }            // -1: none
  int destructiveButtonIndex() const { return destructiveIndex_; }  // -1: none

  void showInView(const std::shared_ptr<View>& view);
  bool isVisible() const { return visible_; }
  // What a tap on button index does (an index outside the buttons, or a
  // sheet not shown, does nothing).
  void pressButtonAtIndex(int index);
  // Takes the sheet away without telling the delegate.
  void dismiss();

  static std::shared_ptr<ActionSheet> visibleSheet();
  std::shared_ptr<View> overlayView() const { return overlay_; }

 private:
  ActionSheet() = default;

  std::string title_;
  std::vector<std::string> buttons_;
  int cancelIndex_ = -1;
  int destructiveIndex_ = -1;
  int tag_ = 0;
  ActionSheetStyle style_ = ActionSheetStyle::Automatic;
  std::weak_ptr<ActionSheetDelegate> delegate_;
  std::shared_ptr<View> overlay_;
  bool visible_ = false;
};

}  // namespace ui
