#pragma once
// What the collection screen and the two lists of the "排名更新" tab share:
// the header button's look, the
// list's look, covers from the file cache or the lazy image loader, the busy
// box and the row names of the site's list records.
// Main thread only.

#include <memory>
#include <string>

#include "Base/MyAlertView.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TableView.h"

namespace tablist {

bool isPad();

// The site root setting ("http://host/", ending in "/").
std::string siteRoot();

// White bold 12-point title on the header button pictures.
void styleHeaderButton(ui::Button& button, const std::string& title);
// The background picture, the header bar with its bold title and the header
// button that flips to the other list, as both lists of the tab show them;
// the button is styled and inside the header, its action is the caller's.
struct ListChrome {
  std::shared_ptr<ui::ImageView> bgView;
  std::shared_ptr<ui::ImageView> headerView;
  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Button> switchButton;
};
ListChrome addListChrome(ui::View& view, const std::string& title, const std::string& buttonTitle);
// Places the chrome for the orientation; returns the header's height.
double layoutListChrome(const ListChrome& chrome, bool landscape);

// Grouped list look: grey separators, transparent background, and on a
// tablet no grouped background view.
void styleList(ui::TableView& list);

// A row's white cell with a rounded cover frame holding a picture view.
std::shared_ptr<ui::TableViewCell> makeRowCell(const std::string& reuseIdentifier, int coverFrameTag,
                                               int coverPictureTag);

// Shows the picture at address in view: from the file cache at once when it
// is there, otherwise queued at the head of the lazy image loader.
void showCover(const std::shared_ptr<ui::ImageView>& view, const std::string& address);

// The centre of toasts and busy boxes for this device and orientation.
ui::Point messageCentre();
// A busy box (spinner and text) added to view at the message centre.
std::shared_ptr<MyAlertView> addBusyBox(ui::View& view, const std::string& text);
// A toast of lifetime seconds added to view at the message centre.
void showToast(ui::View& view, const std::string& text, float seconds);
// Removes every MyAlertView directly inside view.
void removeMessageViews(ui::View& view);

// Element i of the array under key, or nil when there is none.
const foundation::Value& element(const foundation::Value& record, const std::string& key, std::size_t i);
// "ComicName" at row followed by "ComicMoreName" at row when there is one;
// "" without a name.
std::string rowName(const foundation::Value& record, std::size_t row);
// "%d%d" of section and row.
std::string rowIdentifier(int section, int row);

}  // namespace tablist
