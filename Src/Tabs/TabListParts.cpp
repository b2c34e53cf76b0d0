/*
 * Supplies the pieces from which list screens put together their header, rows, covers and
 * messages. The functions keep no state of their own: the site root, device kind and message
 * centre are looked up on each call. Building and placing are separate steps, so
 * layoutListChrome() must follow addListChrome(), and run again when the orientation changes. Busy
 * boxes and toasts are both MyAlertView objects, which lets removeMessageViews() clear either
 * kind.
 */
#include "Src/Tabs/TabListParts.h"

#include "Base/ABC.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/Screen.h"
#include "Src/Shell/AppDelegate.h"

namespace tablist {

bool isPad() { return ui::Device::current().isPad(); }

std::string siteRoot() { return foundation::UserDefaults::standard().stringForKey("siteRoot"); }

void styleHeaderButton(ui::Button& button, const std::string& title) {
  button.setBackgroundImage(ui::Image::imageNamed("but_dhl_ys.png"), ui::ControlStateNormal);
  button.setBackgroundImage(ui::Image::imageNamed("but_dhl_jj.png"), ui::ControlStateHighlighted);
  button.setTitle(title, ui::ControlStateNormal);
  button.setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  button.titleLabel()->setFont(ui::Font::boldSystemFont(12));
}

ListChrome addListChrome(ui::View& view, const std::string& title, const std::string& buttonTitle) {
  ListChrome c;
  c.bgView = ui::View::make<ui::ImageView>();
  c.bgView->setContentMode(ui::ContentMode::AspectFill);
  c.bgView->setClipsToBounds(true);
  if (auto app = AppDelegate::shared()) c.bgView->setImage(app->backgroundImg());
  // Added before the header so that it lies beneath it.
  view.addSubview(c.bgView);

  c.headerView = ui::View::make<ui::ImageView>(ui::Image::imageNamed("dhl_bj.png"));
  // Image views ignore touches by default, and the switch button inside would then get no taps.
  c.headerView->setUserInteractionEnabled(true);
  view.addSubview(c.headerView);

  c.titleLabel = ui::View::make<ui::Label>();
  c.titleLabel->setText(title);
  c.titleLabel->setFont(ui::Font::boldSystemFont(20));
  c.titleLabel->setTextColor(ui::Color::whiteColor());
  c.titleLabel->setBackgroundColor(ui::Color::clearColor());
  c.titleLabel->setTextAlignment(ui::TextAlignment::Center);
  c.headerView->addSubview(c.titleLabel);

  c.switchButton = ui::View::make<ui::Button>();
  styleHeaderButton(*c.switchButton, buttonTitle);
  c.headerView->addSubview(c.switchButton);
  return c;
}

// Title and button frames are in the header's coordinates. On a phone screen 320 wide the title
// starts at (320 - 95) / 2 = 112.5 and the button at 320 - 70 = 250, ending 10 short of the right
// edge; on a tablet that gap is 20.
double layoutListChrome(const ListChrome& c, bool landscape) {
  const bool pad = isPad();
  const ui::Size s = screenSize(landscape);
  const double header = pad ? 50 : 44;
  c.headerView->setFrame({0, 0, s.width, header});
  c.bgView->setFrame({0, header, s.width, s.height});
  c.titleLabel->setFrame({(s.width - 95) / 2, pad ? 5.0 : 2.0, 95, 40});
  c.switchButton->setFrame({s.width - (pad ? 80 : 70), 7, 60, 30});
  return header;
}

void styleList(ui::TableView& list) {
  list.setSeparatorColor(ui::Color::rgb255(128, 128, 128));
  list.setBackgroundColor(ui::Color::clearColor());
  if (isPad())
    if (auto grouped = list.backgroundView()) grouped->setHidden(true);
}

// Neither cover view gets a frame here: the caller finds them by their tags and places them.
// Clipping on the frame is what cuts the picture to the rounded corners.
std::shared_ptr<ui::TableViewCell> makeRowCell(const std::string& reuseIdentifier, int coverFrameTag,
                                               int coverPictureTag) {
  auto cell = ui::View::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, reuseIdentifier);
  cell->setBackgroundColor(ui::Color::white(1, 0.65));
  auto frame = ui::View::make<ui::View>();
  frame->setTag(coverFrameTag);
  frame->setCornerRadius(5);
  frame->setClipsToBounds(true);
  auto picture = ui::View::make<ui::ImageView>();
  picture->setTag(coverPictureTag);
  picture->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  frame->addSubview(picture);
  cell->contentView()->addSubview(frame);
  return cell;
}

void showCover(const std::shared_ptr<ui::ImageView>& view, const std::string& address) {
  // Returns without touching the view, so a reused row keeps its earlier picture unless the caller
  // replaces it.
  if (!view || address.empty()) return;
  auto abc = ABC::sharedABC();
  if (!abc->showCachedImage(view, address)) abc->loadImage({view, address, {}}, true);
}

ui::Point messageCentre() {
  if (auto app = AppDelegate::shared()) return app->messageCentre();
  // Fixed points for when there is no app delegate; they do not follow the orientation.
  return isPad() ? ui::Point{384, 480} : ui::Point{160, 208};
}

std::shared_ptr<MyAlertView> addBusyBox(ui::View& view, const std::string& text) {
  // Made at the origin so the spinner sits in the middle, then moved.
  auto box = MyAlertView::initWithFrame({0, 0, 100, 100});
  box->addActivity();
  box->addMessage(text, 0);
  box->setCenter(messageCentre());
  view.addSubview(box);
  return box;
}

void showToast(ui::View& view, const std::string& text, float seconds) {
  auto toast = MyAlertView::initWithFrame({0, 0, 100, 100});
  toast->setCenter(messageCentre());
  view.addSubview(toast);
  toast->addMessage(text, seconds);
}

void removeMessageViews(ui::View& view) {
  // Looks at direct subviews only, and takes toasts away along with busy boxes.
  for (auto& box : view.subviewsOfKind<MyAlertView>()) box->removeFromSuperview();
}

// Hands back a reference, not a copy, so use it only while the record is alive and unchanged.
const foundation::Value& element(const foundation::Value& record, const std::string& key, std::size_t i) {
  return record.get(key).at(i);
}

std::string rowName(const foundation::Value& record, std::size_t row) {
  const foundation::Value& name = element(record, "ComicName", row);
  // Tested before the more-name is read, so a row past the end gives an empty string. The two
  // parts are joined without a space: "Ab" and "2" give "Ab2".
  if (name.isNil()) return "";
  return name.stringValue() + element(record, "ComicMoreName", row).stringValue();
}

// No separator is added: section 0, row 12 gives "012". For sections 0 to 9 the first digit is the
// section, which keeps the identifiers distinct.
std::string rowIdentifier(int section, int row) { return std::to_string(section) + std::to_string(row); }

}  // namespace tablist
