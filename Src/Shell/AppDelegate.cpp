/*
 * Starts the program and holds the state its screens share: the chosen site, reading order, zoom,
 * background picture, rotation lock and tab set. Launch loads the stored settings first; then it
 * either builds the tab frame at once from a stored mode, or shows a cover and asks for the mode,
 * building the frame when the reply arrives. After that, changes of orientation and background are
 * passed on to the screens held in the members. Callbacks hold the delegate weakly, and the
 * address of the download site is guarded by a mutex.
 */
#include "Src/Shell/AppDelegate.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Animation.h"
#include "Platform/UIKit/PlatformText.h"
#include "Platform/UIKit/Screen.h"
#include "Src/More/MoreViewControler.h"
#include "Src/Site/GrabbleData.h"
#include "Src/Tabs/BookStoreSearchController.h"
#include "Src/Tabs/CategoryListController.h"
#include "Src/Tabs/CollectionViewController.h"
#include "Src/Tabs/SearchViewController.h"

using foundation::Notification;
using foundation::NotificationCenter;
using foundation::RunLoop;
using foundation::UserDefaults;
using foundation::Value;

// False until didFinishLaunchingWithOptions() asks the device, so code that runs earlier sees a
// phone.
bool g_iPad = false;

namespace {

constexpr const char* kFlagReply = "getMyFlag";
// Compared with the whole first text of the reply. Any other text, or none, selects the full mode.
constexpr const char* kRestrictedMarker = "quilm_flag_Vandrel=no";
// These two numbers are also the valid values of the setting "myFlag". A stored number that
// matches neither is ignored at launch, and the mode is asked for again.
constexpr int kRestrictedMode = 10;
constexpr int kFullMode = 11;

// Empty parts between commas are kept, but a trailing comma adds none: "a,,b" gives three parts,
// "a,b," two, and an empty text none.
std::vector<std::string> splitAtComma(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) parts.push_back(part);
  return parts;
}

// Takes the file number, which is one more than the stored background tag: tag 0 is bg_1.png, tag
// 16 is bg_17.png.
std::string backgroundName(int number) { return "bg_" + std::to_string(number) + ".png"; }

// The site's addresses are joined to paths as they stand, so a value without
// its scheme ("127.0.0.1:25010") fails every request with the same network
// alert; the log names the setting once, at start, where it can be mended.
void logSettingsThatAreNoAddress() {
  auto& defaults = UserDefaults::standard();
  for (const char* key : {"siteRoot", "imageHost0", "imageHost1", "imageHost2", "blogFlagUrl", "blogInfoUrl",
                          "blogMoreAppUrl", "feedUrl"}) {
    const std::string value = defaults.stringForKey(key);
    const std::size_t host = value.rfind("https://", 0) == 0 ? 8 : value.rfind("http://", 0) == 0 ? 7 : 0;
    if (host == 0 || host == value.size() || value[host] == '/')
      foundation::logf("the setting %s is not an http(s) address: \"%s\"", key, value.c_str());
  }
}

}  // namespace

// Null when the application has no delegate or one of another class.
std::shared_ptr<AppDelegate> AppDelegate::shared() {
  return std::dynamic_pointer_cast<AppDelegate>(ui::Application::shared().delegate());
}

AppDelegate::AppDelegate() = default;

// Observers, delayed performs and timers are registered outside this object, so they are withdrawn
// here. A timer id of 0 means none is set.
AppDelegate::~AppDelegate() {
  NotificationCenter::defaultCenter().removeObserver(this);
  RunLoop::main().cancelPerforms(this);
  if (restartAdmobTimer_ != 0) RunLoop::main().invalidateTimer(restartAdmobTimer_);
}

// ---- launch and settings -----------------------------------------------------------

bool AppDelegate::didFinishLaunchingWithOptions(ui::Application&, const foundation::Dictionary&) {
  // The program is written in Simplified Chinese only: the toolkit's own
  // texts (a search bar's cancel button) read so whatever the user's locale.
  ui::PlatformText::setProgramLanguages({"zh-CN"});
  waitDownloadChapters_ = foundation::Dictionary{};
  waitingDownloadIndexs_ = foundation::Dictionary{};
  g_iPad = ui::Device::current().isPad();
  logSettingsThatAreNoAddress();
  // Must come before loadContentView(), so that the site and background are settled when the
  // screens are made. It registers an observer through shared_from_this(), so it cannot move into
  // the constructor.
  loadSet();
  ABC::sharedABC();

  auto& defaults = UserDefaults::standard();
  admobID_ = defaults.stringForKey("admobId_k");
  if (admobID_.empty()) admobID_ = defaults.stringForKey("defaultAdUnitId");

  if (!window_) window_ = ui::Window::make();
  // The window's minimise and restore reach the life cycle, and the status
  // bar strip stands on it over every screen.
  ui::Application::shared().attachToWindow(window_);
  // The interface turns with the device while the rotation lock is off and
  // the shown screen agrees.
  std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
  // Answers whether the interface may turn. Orientations that are neither portrait nor landscape
  // are refused; while the cover is up there is no tab frame to ask, so a turn is allowed. The
  // cast keeps the number, so both enums must number the four remaining orientations to match.
  window_->setRotationHandler([weakSelf](ui::DeviceOrientation o) {
    auto app = weakSelf.lock();
    if (!app || app->lockOrientation_ || !(ui::isPortrait(o) || ui::isLandscape(o))) return false;
    auto tabs = app->appTabBarController_;
    return !tabs || tabs->shouldAutorotateToInterfaceOrientation(static_cast<ui::InterfaceOrientation>(o));
  });
  const Value stored = defaults.objectForKey("myFlag");
  const bool storedMode =
      stored.isNumber() && !stored.isBool() && (stored.intValue() == kRestrictedMode || stored.intValue() == kFullMode);
  // With a known mode the tabs appear without a request, and only on this path is the offer to
  // continue reading made.
  if (storedMode) {
    myFlag_ = static_cast<int>(stored.intValue());
    loadContentView();
    window_->makeKeyAndVisible();
    std::weak_ptr<AppDelegate> self = weak_from_this();
    // Delayed so that launch has returned and the window is up before the prompt appears.
    RunLoop::main().performAfterDelay(0.1, self, "alertContinueRead", [self] {
      if (auto app = self.lock()) app->alertContinueRead();
    });
  } else {
    // The cover starts below a 20-point status bar and fills the rest: 20 + 460 = 480 on a phone,
    // 20 + 1004 = 1024 on a tablet.
    const ui::Rect frame = g_iPad ? ui::Rect{0, 20, 768, 1004} : ui::Rect{0, 20, 320, 460};
    coverView_ = CoverView::initWithFrame(frame);
    coverView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    window_->addSubview(coverView_);
    window_->makeKeyAndVisible();
    getMyFlag();
  }
  // Holds a moment, in seconds since 2001, not a length of time.
  defaults.setDouble("refreshAdmobInterval", foundation::Date::now().secondsSince2001);
  return true;
}

void AppDelegate::loadSet() {
  auto& defaults = UserDefaults::standard();

  const Value host = defaults.objectForKey("zhandianflag");
  // The unsigned cast turns a negative number into a huge one, so a single comparison admits just
  // 0, 1 and 2.
  if (!host.isNil() && static_cast<std::uint64_t>(host.intValue()) <= 2) {
    webIndex_ = static_cast<int>(host.intValue());
  } else {
    // The random choice is not written back, so each start draws again until a valid site is
    // stored.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    webIndex_ = std::rand() % 3;
    foundation::logf("产生的随机数：%d", webIndex_);
  }
  setDownloadWebWithIndex(webIndex_);

  const Value order = defaults.objectForKey("readOrderFlag");
  const auto orderValue = order.intValue();
  orderIndex_ = (!order.isNil() && (orderValue == 0 || orderValue == 1)) ? static_cast<int>(orderValue) : 0;

  const Value zoom = defaults.objectForKey("zoomDouble");
  zoomDouble_ = 1.9f;
  if (!zoom.isNil()) {
    const float v = zoom.floatValue();
    // Checked as a double: a stored 1.1 becomes about 1.10000002 as a float and passes, as does
    // exactly 5.0. Anything outside the range, NaN included, keeps 1.9.
    if (static_cast<double>(v) > 1.1 && static_cast<double>(v) <= 5.0) zoomDouble_ = v;
  }

  // Just "1" means locked. Both calls write the setting back, so a start without one stores "0".
  if (defaults.stringForKey("lockOrientationOrNot") == "1")
    disableOrientation();
  else
    enableOrientation();

  const Value tag = defaults.objectForKey("backgroundImgTag");
  int picture = 12;
  // Tags 0 to 16 become pictures 1 to 17; without a valid tag picture 12 is used, which is tag 11.
  if (!tag.isNil() && static_cast<std::uint64_t>(tag.intValue()) <= 16) picture = static_cast<int>(tag.intValue()) + 1;
  backgroundImg_ = ui::Image::imageNamed(backgroundName(picture));
}

// An index outside 0 to 2 changes nothing. The choice is held in memory here; "zhandianflag" is
// not written.
void AppDelegate::setDownloadWebWithIndex(int index) {
  if (index < 0 || index > 2) return;
  webIndex_ = index;
  setWebOfDownload(UserDefaults::standard().stringForKey("imageHost" + std::to_string(index)));
}

// Returns a copy made under the lock, so the caller's text stays whole if the address is changed
// meanwhile.
std::string AppDelegate::webOfDownload() const {
  std::lock_guard<std::mutex> lock(webMutex_);
  return webOfDownload_;
}

void AppDelegate::setWebOfDownload(const std::string& address) {
  std::lock_guard<std::mutex> lock(webMutex_);
  webOfDownload_ = address;
}

void AppDelegate::getMyFlag() {
  if (coverView_) coverView_->setAlpha(1);
  std::weak_ptr<AppDelegate> self = weak_from_this();
  // Registered before the request goes out, so that even an immediate reply finds its observer.
  NotificationCenter::defaultCenter().addObserver(shared_from_this(), kFlagReply, [self](const Notification& n) {
    if (auto app = self.lock()) app->notification_getMyFlagData(n);
  });
  GrabbleData::sharedGrabbleData()->getMyFlag();
}

// Removes its observer first, so a repeated reply cannot build a second tab frame. The rest runs
// on the main thread, since it touches views.
void AppDelegate::notification_getMyFlagData(const Notification& n) {
  NotificationCenter::defaultCenter().removeObserver(this, n.name);
  std::string marker;
  const Value& texts = n.object.get("MyFlag");
  if (texts.isArray() && texts.count() > 0) marker = texts.at(0).stringValue();
  std::weak_ptr<AppDelegate> self = weak_from_this();
  RunLoop::main().performOnMain(
      [self, marker] {
        auto app = self.lock();
        if (!app) return;
        if (marker == kRestrictedMarker) {
          app->myFlag_ = kRestrictedMode;
        } else {
          app->myFlag_ = kFullMode;
          // Only the full mode is stored; after a restricted reply the next start shows the cover
          // and asks again.
          UserDefaults::standard().setInteger("myFlag", kFullMode);
        }
        // The cover stays in the window, merely transparent, with the tab frame added above it.
        if (app->coverView_) app->coverView_->setAlpha(0);
        app->loadContentView();
      },
      true);
}

void AppDelegate::alertContinueRead() {
  // A record without a title is one the detail screen cut short; there is
  // nothing to name in the prompt, so none is offered.
  const Value record = UserDefaults::standard().objectForKey("currentReadDetailUrl");
  if (!record.isDictionary() || record.get("theUrl").isNil() || record.get("label").isNil()) return;
  // Keeps the whole record for the answer, as the alert itself carries only the title and a tag.
  lastReadInfo_ = record;
  auto alert = ui::AlertView::create("温馨提示", "是否继续阅读《" + record.get("label").stringValue() + "》？",
                                     std::static_pointer_cast<ui::AlertViewDelegate>(shared_from_this()), "",
                                     {"否", "是"});
  alert->setTag(kContinueReadAlertTag);
  alert->show();
}

// ---- tab frame -------------------------------------------------------------------------

const char* AppDelegate::tabTitles(int flag) {
  // The order must match the tabs vector in loadContentView(); the restricted list leaves out
  // categories and ranking.
  return flag == kRestrictedMode ? "收藏,搜索,设置更多" : "收藏,分类,搜索,排名更新,设置更多";
}

const char* AppDelegate::tabIcons(int flag) {
  return flag == kRestrictedMode ? "ztlicon_download.png,ztlicon_search.png,ztlicon_set.png"
                                 : "ztlicon_download.png,ztlicon_category.png,ztlicon_search.png,"
                                   "bookStoreRank.png,ztlicon_set.png";
}

// Needs myFlag_ set beforehand. All five root screens are made in either mode and live on through
// their members; in restricted mode the category and ranking screens merely get no tab.
void AppDelegate::loadContentView() {
  appTabBarController_ = ui::ViewController::make<ui::TabBarController>();
  appTabBarController_->setDelegate(weak_from_this());

  auto wrap = [](const std::shared_ptr<ui::ViewController>& root) {
    auto nav = ui::NavigationController::create(root);
    nav->setNavigationBarHidden(true);
    return nav;
  };
  categoryListController_ = CategoryListController::create();
  auto categoryNav = wrap(categoryListController_);
  // Despite its name this screen fills the ranking tab (排名更新); the search tab (搜索) is
  // bookStoreSearchController_.
  searchViewController_ = SearchViewController::create();
  auto rankNav = wrap(searchViewController_);
  bookStoreSearchController_ = BookStoreSearchController::create();
  auto searchNav = wrap(bookStoreSearchController_);
  collectionViewController_ = CollectionViewController::create();
  auto collectionNav = wrap(collectionViewController_);
  moreViewController_ = MoreViewControler::create();
  auto moreNav = wrap(moreViewController_);

  std::vector<std::shared_ptr<ui::ViewController>> tabs;
  if (myFlag_ == kRestrictedMode)
    tabs = {collectionNav, searchNav, moreNav};
  else
    tabs = {collectionNav, categoryNav, searchNav, rankNav, moreNav};
  appTabBarController_->setViewControllers(tabs);

  auto frameView = appTabBarController_->view();
  frameView->setFrame(appTabBarController_->frameInWindow());
  frameView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  if (window_) {
    // The transition captures what the window shows before the frame joins
    // it (the cover), so the ripple runs from the cover to the tabs.
    if (auto ripple = ui::transitionTypeNamed("rippleEffect")) ui::addTransition(window_, {*ripple, 0.5});
    window_->addSubview(frameView);
  }

  const auto titles = splitAtComma(tabTitles(myFlag_));
  const auto icons = splitAtComma(tabIcons(myFlag_));
  // Guards the indexing below: if the lists and tabs differ in length, no tab gets a title or
  // icon.
  if (titles.size() == tabs.size() && icons.size() == tabs.size()) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      tabs[i]->tabBarItem().title = titles[i];
      tabs[i]->tabBarItem().image = ui::Image::imageNamed(icons[i]);
    }
    // The items were filled in after the controllers were handed over, so the bar has to read them
    // again.
    appTabBarController_->reloadTabBarItems();
  }
}

// ---- orientation -----------------------------------------------------------------------

void AppDelegate::enableOrientation() {
  UserDefaults::standard().setString("lockOrientationOrNot", "0");
  ui::Device::current().beginGeneratingDeviceOrientationNotifications();
  lockOrientation_ = false;
  auto& center = NotificationCenter::defaultCenter();
  // Removing first keeps a single registration when this is called repeatedly; otherwise each turn
  // would be handled more than once.
  center.removeObserver(this, ui::kDeviceOrientationDidChangeNotification);
  std::weak_ptr<AppDelegate> self = weak_from_this();
  center.addObserver(shared_from_this(), ui::kDeviceOrientationDidChangeNotification, [self](const Notification& n) {
    if (auto app = self.lock()) app->orientationChanged(n);
  });
}

// Stops both routes of a turn: the screens no longer hear of it, and the window's rotation handler
// refuses while lockOrientation_ is set.
void AppDelegate::disableOrientation() {
  UserDefaults::standard().setString("lockOrientationOrNot", "1");
  ui::Device::current().endGeneratingDeviceOrientationNotifications();
  lockOrientation_ = true;
  NotificationCenter::defaultCenter().removeObserver(this, ui::kDeviceOrientationDidChangeNotification);
}

void AppDelegate::orientationChanged(const Notification&) {
  const int o = static_cast<int>(ui::Device::current().orientation());
  // Values other than 1 to 4 are not recorded, so portrait, then flat, then the same portrait
  // again causes no new layout. Going from 1 to 2 does lay out again.
  if (o == currentOrientation_) return;
  if (o == 1 || o == 2) {
    foundation::log("---竖着了---");
    currentOrientation_ = o;
    setAllControllerVFrame();
  } else if (o == 3 || o == 4) {
    foundation::log("***横着了***");
    currentOrientation_ = o;
    setAllControllerHFrame();
  }
}

// The cast drops members that are still null as well as screens that are not a RotatableScreen.
// The list holds shared owners, so a screen stays alive while the broadcast runs. Screens that are
// not on view are included.
std::vector<std::shared_ptr<RotatableScreen>> AppDelegate::screensInBroadcastOrder() const {
  const std::shared_ptr<ui::ViewController> order[] = {
      categoryListController_, bookShowController_,   detailViewController_, collectionViewController_,
      moreViewController_,     searchViewController_, bookStoreSearchController_, setViewController_,
      contentViewController_,  searchResultController_};
  std::vector<std::shared_ptr<RotatableScreen>> screens;
  for (const auto& vc : order)
    if (auto screen = std::dynamic_pointer_cast<RotatableScreen>(vc)) screens.push_back(screen);
  return screens;
}

void AppDelegate::setAllControllerVFrame() {
  for (auto& screen : screensInBroadcastOrder()) screen->setVFrame();
}

void AppDelegate::setAllControllerHFrame() {
  for (auto& screen : screensInBroadcastOrder()) screen->setHFrame();
}

// ---- background ------------------------------------------------------------------------

void AppDelegate::setBgImgWithTag(int tag) {
  // Refuses negative tags too, as -1 becomes the largest unsigned value, and does so before
  // anything has changed.
  if (static_cast<unsigned>(tag) > 16) return;
  auto image = ui::Image::imageNamed(backgroundName(tag + 1));
  backgroundImg_ = image;
  auto paint = [&image](const std::shared_ptr<ui::ViewController>& vc) {
    // A screen not yet made, or one whose bgView() is null, is passed over.
    if (auto screen = std::dynamic_pointer_cast<RotatableScreen>(vc))
      if (auto bg = screen->bgView()) bg->setImage(image);
  };
  paint(categoryListController_);
  paint(bookShowController_);
  paint(detailViewController_);
  paint(collectionViewController_);
  paint(moreViewController_);
  if (searchViewController_) searchViewController_->setBgImgWithTag(image);
  paint(bookStoreSearchController_);
  paint(setViewController_);
  paint(searchResultController_);
  // Stores the tag, not the file number, because loadSet() adds the one again.
  UserDefaults::standard().setInteger("backgroundImgTag", tag);
}

// ---- guides ----------------------------------------------------------------------------

ui::Point AppDelegate::messageCentre() const {
  // Half the screen width, and 32 points above half its height: a landscape phone of 480 by 320
  // gives 240 and 160 - 32 = 128, a portrait tablet 384 and 512 - 32 = 480.
  const bool pad = ui::Device::current().isPad();
  if (isHorizontalScreen()) return pad ? ui::Point{512, 352} : ui::Point{240, 128};
  return pad ? ui::Point{384, 480} : ui::Point{160, 208};
}

void AppDelegate::showDialogGuideWithMsg(const std::string& msg, const std::string& key, int times) {
  auto& defaults = UserDefaults::standard();
  const double count = defaults.doubleForKey(key);
  // The setting named by key counts the showings. With times 2 the message appears at counts 0 and
  // 1 and no longer at 2; with times 0 it never appears.
  if (count >= times) return;
  MyAlertView::initWithFrame({0, 0, 100, 100})->addMessage(msg, 0);
  defaults.setInteger(key, static_cast<std::int64_t>(count) + 1);
}

// Counts like showDialogGuideWithMsg(), so a key used with both shares one count. It differs in
// centring the box for the current orientation, passing on the interval and adding the box to
// inView.
void AppDelegate::showGuideWithMsg(const std::string& msg, const std::string& key, int times, float interval,
                                   const std::shared_ptr<ui::View>& inView) {
  auto& defaults = UserDefaults::standard();
  const double count = defaults.doubleForKey(key);
  if (count >= times) return;
  auto box = MyAlertView::initWithFrame({0, 0, 100, 100});
  box->setCenter(messageCentre());
  box->addMessage(msg, interval);
  // A null inView skips only this step; the showing is still counted.
  if (inView) inView->addSubview(box);
  defaults.setInteger(key, static_cast<std::int64_t>(count) + 1);
}
