#include "Src/More/MoreViewControler.h"

#include <cstdio>
#include <cstdlib>

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Screen.h"
#include "Src/More/AppCell.h"
#include "Src/More/settingCell.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Shell/StorePage.h"
#include "Src/Site/GrabbleData.h"

bool g_bVertical = true;
float g_magnify = 2.5f;

namespace {

bool isPad() { return ui::Device::current().isPad(); }
const char* kSeparator = "$0000$";

// Seconds on the same scale as the stored fetch time, so the two can be subtracted directly.
double now() { return foundation::Date::now().secondsSince2001; }

void styleList(ui::TableView& list) {
  list.setSeparatorColor(ui::Color::rgb255(128, 128, 128));
  list.setBackgroundColor(ui::Color::clearColor());
  // On the pad a grouped table draws a background view of its own, which would cover the clear
  // colour.
  if (isPad()) list.setBackgroundView(nullptr);
}

}  // namespace

MoreViewControler::MoreViewControler() : TabRootScreen("设置和更多") {}

MoreViewControler::~MoreViewControler() {
  // Covers a screen that goes away before its reply has come. Key and name must be the ones used
  // when registering.
  foundation::NotificationCenter::defaultCenter().removeObserver(observerKey(), kReplyName);
}

// Empty parts are kept, so positions stay aligned between lists: "a;;b" gives "a", "", "b", and
// "a;" gives "a", "". The separator must not be empty, because the search would then never move
// forward.
std::vector<std::string> MoreViewControler::split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Only the fourth part is cut up here; the first three stay joined, as AppCell splits them itself.
// "a;b$0000$A;B$0000$x;y$0000$1;2" gives icons "a;b" and urls "1" and "2". Parts after the fourth
// are ignored.
std::optional<MoreViewControler::MoreAppsPage> MoreViewControler::parseMoreAppsPage(const std::string& text) {
  const auto parts = split(text, kSeparator);
  if (parts.size() < 4) return std::nullopt;
  return MoreAppsPage{parts[0], parts[1], parts[2], split(parts[3], ";")};
}

void MoreViewControler::viewDidLoad() {
  g_bVertical = true;
  auto app = AppDelegate::shared();

  // Restored before the tables exist, so their first row count already sees the old list. Without
  // a stored "url" array appUrlsArray_ stays empty, which makes the first appearance fetch.
  const foundation::Value cache = foundation::UserDefaults::standard().objectForKey("moreAppData");
  if (cache.isDictionary()) {
    const foundation::Value& urls = cache.get("url");
    if (urls.isArray()) appUrlsArray_ = urls.stringList();
    if (app) {
      app->setMoreAppIcons(cache.get("icon").stringValue());
      app->setMoreAppNames(cache.get("name").stringValue());
      app->setMoreAppDiscriptions(cache.get("discription").stringValue());
    }
  }

  // The tables belong to this screen and get it as a weak pointer, so screen and tables do not
  // keep each other alive.
  std::weak_ptr<MoreViewControler> self = std::static_pointer_cast<MoreViewControler>(shared_from_this());

  // The common frame: background, title bar and title.
  TabRootScreen::viewDidLoad();

  settingTableView_ = ui::View::make<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Grouped);
  settingTableView_->setDataSource(self);
  settingTableView_->setDelegate(self);
  settingTableView_->setAllowsSelection(false);
  settingTableView_->setScrollEnabled(false);
  styleList(*settingTableView_);
  view()->addSubview(settingTableView_);

  moreTipLabel_ = ui::View::make<ui::Label>();
  moreTipLabel_->setText("更多给力程序");
  moreTipLabel_->setTextAlignment(ui::TextAlignment::Center);
  moreTipLabel_->setFont(ui::Font::named("CourierNewPS-BoldMT", 16));
  moreTipLabel_->setTextColor(ui::Color::rgba(1, 60 / 255.0, 60 / 255.0, 1));
  moreTipLabel_->setBackgroundColor(ui::Color::clearColor());
  view()->addSubview(moreTipLabel_);

  moreAppTableView_ = ui::View::make<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Grouped);
  moreAppTableView_->setDataSource(self);
  moreAppTableView_->setDelegate(self);
  styleList(*moreAppTableView_);
  view()->addSubview(moreAppTableView_);

  // The first full layout has to wait until here, since it places all three views made above.
  if (app && app->isHorizontalScreen())
    setHFrame();
  else
    setVFrame();
}

void MoreViewControler::viewDidAppear(ui::Animated) {
  const double last = foundation::UserDefaults::standard().doubleForKey("getMoreAppInterval");
  // The stored time moves only when a page was parsed, so after a failed fetch of an outdated list
  // the next appearance asks again.
  if (appUrlsArray_ && now() - last <= kRefetchSeconds) return;
  foundation::log("获取更多程序－－－－－");
  getMoreApp();
}

void MoreViewControler::viewWillDisappear(ui::Animated animated) {
  ui::ViewController::viewWillDisappear(animated);
  // Leaving the tab counts as the end of editing, so the factor is stored even if no touch or
  // field event did it.
  editEndProc();
}

void MoreViewControler::getMoreApp() {
  std::weak_ptr<MoreViewControler> self = std::static_pointer_cast<MoreViewControler>(shared_from_this());
  // Registered by address: the centre must not hold the tab alive on the
  // worker. The destructor removes the entry.
  foundation::NotificationCenter::defaultCenter().addObserver(
      observerKey(), kReplyName, [self, key = observerKey()](const foundation::Notification& n) {
        // One registration serves one reply. The key is captured as a plain address, so the entry
        // can be removed without touching the screen, which may already be gone.
        foundation::NotificationCenter::defaultCenter().removeObserver(key, kReplyName);
        foundation::Value result = n.object;
        foundation::RunLoop::main().performOnMain(
            [self, result = std::move(result)] {
              // The weak pointer is locked only on the main thread, so the worker never becomes an
              // owner of the screen.
              if (auto s = self.lock()) s->applyPage(result);
            },
            true);
      });
  // Asked for only after the observer is in place, so that even an immediate reply finds it.
  GrabbleData::sharedGrabbleData()->getMoreApp();
}

// Takes the same path as the observer's closure, for a caller that holds the notification itself.
void MoreViewControler::notification_getMoreApp(const foundation::Notification& n) {
  foundation::NotificationCenter::defaultCenter().removeObserver(observerKey(), kReplyName);
  std::weak_ptr<MoreViewControler> self = std::static_pointer_cast<MoreViewControler>(shared_from_this());
  foundation::Value result = n.object;
  foundation::RunLoop::main().performOnMain(
      [self, result = std::move(result)] {
        if (auto s = self.lock()) s->applyPage(result);
      },
      true);
}

void MoreViewControler::applyPage(const foundation::Value& result) {
  // A nil result changes nothing. A result without a usable page keeps the old list and its time,
  // and only reloads the table.
  if (result.isNil()) return;
  std::optional<MoreAppsPage> page;
  const foundation::Value& texts = result.get("moreApp");
  if (texts.isArray() && texts.count() > 0) page = parseMoreAppsPage(texts.at(0).stringValue());
  if (page) {
    alreadyLoadMoreApp_ = true;
    if (auto app = AppDelegate::shared()) {
      app->setMoreAppIcons(page->icons);
      app->setMoreAppNames(page->names);
      app->setMoreAppDiscriptions(page->descriptions);
    }
    // The row count comes from these addresses and the row contents from the delegate's texts, so
    // both must be replaced before the reload below.
    appUrlsArray_ = page->urls;
    auto& defaults = foundation::UserDefaults::standard();
    // The keys, "discription" included, must match those read in viewDidLoad, or the stored list
    // is not restored.
    defaults.setObject("moreAppData", foundation::Value::dict({{"icon", page->icons},
                                                               {"name", page->names},
                                                               {"discription", page->descriptions},
                                                               {"url", foundation::Value::strings(page->urls)}}));
    defaults.setDouble("getMoreAppInterval", now());
  }
  if (moreAppTableView_) moreAppTableView_->reloadData();
}

void MoreViewControler::clickItemIndex(int row) {
  // The sign is tested before the cast, as a negative row would turn into a huge index.
  if (!appUrlsArray_ || row < 0 || static_cast<std::size_t>(row) >= appUrlsArray_->size()) return;
  openStorePage(storePageAddress((*appUrlsArray_)[static_cast<std::size_t>(row)]));
}

// Reads the factor from the first settings row and stores it. Without that cell nothing changes;
// without a text field, or with a value of zero or less, the factor falls back to 2.5. An entered
// 3.5 is stored as "3.500000".
void MoreViewControler::editEndProc() {
  auto cell = mySetttingCell();
  if (!cell) return;
  float value = 0;
  if (auto field = cell->phoneNumberTextView()) {
    field->resignFirstResponder();
    value = static_cast<float>(foundation::doubleValueOf(field->text()));
  }
  g_magnify = value > 0 ? value : 2.5f;
  // The largest float needs 39 digits, a point, six decimals and the end mark, 47 characters in
  // all, so 64 are enough.
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(g_magnify));
  foundation::UserDefaults::standard().setString("g_magnify", text);
}

void MoreViewControler::willRotateToInterfaceOrientation(ui::InterfaceOrientation o, double) {
  // Only the flags change here; moving the views is left to setVFrame and setHFrame.
  bVertical_ = o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown;
  g_bVertical = bVertical_;
}

void MoreViewControler::touchesBegan(const std::vector<ui::Touch>&, const ui::Event&) {}
void MoreViewControler::touchesMoved(const std::vector<ui::Touch>&, const ui::Event&) {}
void MoreViewControler::touchesEnded(const std::vector<ui::Touch>&, const ui::Event&) { editEndProc(); }

void MoreViewControler::setVFrame() { layout(false, isPad(), isPad() ? 175 : 150); }
void MoreViewControler::setHFrame() { layout(true, isPad(), isPad() ? 175 : 150); }
void MoreViewControler::layoutSubViews() { layout(!g_bVertical, g_iPad, 140); }

void MoreViewControler::layout(bool landscape, bool pad, double settingsHeight) {
  if (landscape)
    TabRootScreen::setHFrame();
  else
    TabRootScreen::setVFrame();
  // The common frame calls this while it is being built, before the rest is.
  if (!moreAppTableView_) return;
  const ui::Size s = screenSize(landscape);
  const double w = s.width, h = s.height;
  const double header = pad ? 50 : 44;
  titleLabel()->setFrame({(w - 120) / 2, pad ? 5.0 : 2.0, 120, 40});
  settingTableView_->setFrame({2, header, w - 4, settingsHeight});
  const double tipY = header + settingsHeight + (pad ? 30 : 5);
  moreTipLabel_->setFrame({2, tipY, w - 4, 20});
  const double listY = tipY + 20;
  moreAppTableView_->setFrame({2, listY, w - 4, h - listY - 50});
}

// ---- lists -------------------------------------------------------------------------------

int MoreViewControler::numberOfRowsInSection(ui::TableView& tableView, int) {
  // Three rows of 45 need 135, which fits the smallest settings height of 140; this matters
  // because that table does not scroll.
  if (&tableView == settingTableView_.get()) return 3;
  return appUrlsArray_ ? static_cast<int>(appUrlsArray_->size()) : 0;
}

double MoreViewControler::heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath&) {
  if (&tableView == settingTableView_.get()) return 45;
  return isPad() ? 50 : 45;
}

std::shared_ptr<ui::TableViewCell> MoreViewControler::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath) {
  if (&tableView == settingTableView_.get()) {
    // Each row has its own identifier because a reused settings cell is returned without being
    // filled again; a shared one could bring back another row's label and action.
    const std::string identifier =
        "settingCell" + std::to_string(indexPath.section) + "-" + std::to_string(indexPath.row);
    if (auto reused = tableView.dequeueReusableCellWithIdentifier(identifier)) return reused;
    auto cell = settingCell::initWithStyle(ui::TableViewCellStyle::Default, identifier);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->setCellWithIndex(indexPath.row, std::static_pointer_cast<MoreViewControler>(shared_from_this()));
    // Kept weakly, for editEndProc to find the cell; the table decides how long it lives.
    if (indexPath.row == 0) mySetttingCell_ = cell;
    return cell;
  }
  const std::string identifier =
      "moreAppTableView" + std::to_string(indexPath.section) + std::to_string(indexPath.row);
  auto cell = std::dynamic_pointer_cast<AppCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
  if (!cell) {
    cell = AppCell::initWithStyle(ui::TableViewCellStyle::Default, identifier);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  }
  // Reused cells are filled as well, since a newly fetched page may have changed the texts for the
  // same row.
  cell->setCellwithIndex(indexPath.row);
  return cell;
}

void MoreViewControler::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
  // Settings rows are not handled here: selection is off in that table and their labels take the
  // taps.
  if (&tableView == moreAppTableView_.get()) clickItemIndex(indexPath.row);
}
