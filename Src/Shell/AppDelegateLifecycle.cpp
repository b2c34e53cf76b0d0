// The application delegate's answer to the continue-reading prompt and the
// sibling-edition notice, its life-cycle events (the background task that
// keeps chapter downloads going over WiFi, the reader's bars) and the one
// advertising banner that the detail screen and the reader share.

#include <string>
#include <vector>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Screen.h"
#include "Src/Reader/ContentViewController.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Shell/StorePage.h"
#include "Src/Site/GrabbleData.h"
#include "Src/Tabs/CollectionViewController.h"

using foundation::Notification;
using foundation::NotificationCenter;
using foundation::RunLoop;
using foundation::UserDefaults;
using foundation::Value;

namespace {

constexpr const char* kInfoReply = "getMyInfo";
constexpr const char* kFeedReply = "NOTIFICATION_QQ";
constexpr int kRestrictedMode = 10;

// A second leave this soon after the previous one pauses the banner this long.
constexpr double kFastEnterSeconds = 40;
// The feed is read again only when its last identifier is older than this.
constexpr double kFeedMaxAgeSeconds = 345600;
// A return to the foreground this long after the last decision reloads the ad.
constexpr double kRefreshAfterSeconds = 1200;
constexpr double kRefreshDelaySeconds = 30;

constexpr double kPhoneBannerWidth = 320;

double now() { return foundation::Date::now().secondsSince2001; }

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

// ---- continue-reading prompt and sibling-edition notice -----------------------------------

void AppDelegate::alertView(ui::AlertView& alert, int clickedButtonAtIndex) {
  if (alert.tag() == kSiblingEditionAlertTag) {
    openStorePage(siblingEditionStoreAddress(myInfo_));
    return;
  }

  if (clickedButtonAtIndex == 1) {
    auto detail = std::make_shared<DetailViewController>();
    detail->setDelegate(std::static_pointer_cast<DetailViewControllerDelegate>(shared_from_this()));
    detail->getDetailData(lastReadInfo_.get("theUrl").stringValue(), lastReadInfo_.get("imgUrl").stringValue());
    detail->setHidesBottomBarWhenPushed(true);
    detailViewController_ = detail;
    if (collectionViewController_) {
      if (auto nav = collectionViewController_->navigationController())
        nav->pushViewController(detail, ui::Animated::No);
    }
    detail->touchLastReadBtn();
  }

  const Value stored = UserDefaults::standard().objectForKey("myInfo");
  if (!stored.isNil())
    myInfo_ = stored.stringValue();
  else
    getMyInfo();
}

void AppDelegate::getMyInfo() {
  std::weak_ptr<AppDelegate> self = weak_from_this();
  // The registration is the reply token's, not the delegate's: the worker
  // waits for the main thread below, and a post keeps its observer alive
  // while the handler runs.
  const void* token = replyObserver_.get();
  NotificationCenter::defaultCenter().addObserver(replyObserver_, kInfoReply, [self, token](const Notification& n) {
    NotificationCenter::defaultCenter().removeObserver(token, n.name);
    infoReplyArrived(self, n);
  });
  GrabbleData::sharedGrabbleData()->getMyInfo();
}

void AppDelegate::notification_getMyInfoData(const Notification& n) {
  NotificationCenter::defaultCenter().removeObserver(replyObserver_.get(), n.name);
  infoReplyArrived(weak_from_this(), n);
}

void AppDelegate::infoReplyArrived(const std::weak_ptr<AppDelegate>& self, const Notification& n) {
  const Value& texts = n.object.get("MyFlag");
  if (!texts.isArray() || texts.count() == 0) return;
  const std::string number = texts.at(0).stringValue();
  RunLoop::main().performOnMain(
      [self, number] {
        auto app = self.lock();
        if (!app) return;
        app->myInfo_ = number;
        UserDefaults::standard().setString("myInfo", number);
        app->alertBuyGreen();
      },
      true);
}

void AppDelegate::alertBuyGreen() {
  auto alert = ui::AlertView::create(
      "温馨提示",
      "该程序绿色版已经上线，名字更改为<Folimo>，欢迎下载。如果以后想购买，可以在<设置更多>界面的更多给力程序中找到，"
      "然后点击直接进入商店下载！",
      std::static_pointer_cast<ui::AlertViewDelegate>(shared_from_this()), "", {"确定"});
  alert->setTag(kSiblingEditionAlertTag);
  alert->show();
}

// ---- life cycle ----------------------------------------------------------------------------

void AppDelegate::applicationWillResignActive(ui::Application&) {
  auto& defaults = UserDefaults::standard();
  const double last = defaults.doubleForKey("lastTimeInterval");
  const double t = now();
  if (t - last < kFastEnterSeconds) {
    if (bannerView_) bannerView_->removeFromSuperview();
    isFastEnter_ = true;
    if (restartAdmobTimer_ != 0) RunLoop::main().invalidateTimer(restartAdmobTimer_);
    std::weak_ptr<AppDelegate> self = weak_from_this();
    restartAdmobTimer_ = RunLoop::main().scheduleTimer(
        kFastEnterSeconds, false,
        [self] {
          if (auto app = self.lock()) app->restartAdmob(app->restartAdmobTimer_);
        },
        self);
  }
  defaults.setDouble("lastTimeInterval", t);
  if (auto reader = std::dynamic_pointer_cast<ContentViewController>(contentViewController_))
    reader->hideHeadAndNavView();
}

void AppDelegate::applicationDidEnterBackground(ui::Application& app) {
  if (myFlag_ == kRestrictedMode) return;
  isEnterBackGround_ = true;
  if (!ABC::sharedABC()->IsEnableWIFI()) return;
  foundation::log("有wifi连接，后台下载");
  if (doBackgroundTask_) return;
  if (!app.isMultitaskingSupported()) return;
  doBackgroundTask_ = true;
  std::weak_ptr<AppDelegate> self = weak_from_this();
  // The expiry ends the task and nothing else: the download queue simply
  // stops when the process is suspended.
  backgroundTaskIdentifier_ = app.beginBackgroundTaskWithExpirationHandler([self] {
    if (auto delegate = self.lock()) ui::Application::shared().endBackgroundTask(delegate->backgroundTaskIdentifier_);
  });
}

void AppDelegate::applicationWillEnterForeground(ui::Application& app) {
  if (myFlag_ != kRestrictedMode) {
    if (doBackgroundTask_ && app.isMultitaskingSupported()) app.endBackgroundTask(backgroundTaskIdentifier_);
    doBackgroundTask_ = false;
    isEnterBackGround_ = false;
  }
  auto& defaults = UserDefaults::standard();
  const double t = now();
  if (t - defaults.doubleForKey("refreshAdmobInterval") > kRefreshAfterSeconds) {
    std::weak_ptr<AppDelegate> self = weak_from_this();
    RunLoop::main().performAfterDelay(kRefreshDelaySeconds, self, "refreshAdmob", [self] {
      if (auto delegate = self.lock()) delegate->refreshAdmob();
    });
    defaults.setDouble("refreshAdmobInterval", t);
  }
}

void AppDelegate::applicationDidBecomeActive(ui::Application&) {
  const Value last = UserDefaults::standard().objectForKey("getAdmobIdLastTime");
  if (!last.isNil() && now() - last.doubleValue() <= kFeedMaxAgeSeconds) return;
  std::weak_ptr<AppDelegate> self = weak_from_this();
  const void* token = replyObserver_.get();
  NotificationCenter::defaultCenter().addObserver(replyObserver_, kFeedReply, [self, token](const Notification& n) {
    NotificationCenter::defaultCenter().removeObserver(token, n.name);
    feedReplyArrived(self, n);
  });
  ABC::sharedABC()->getQQKeys();
}

// ---- the feed's ad unit identifier ---------------------------------------------------------

void AppDelegate::notification_qq(const Notification& n) {
  NotificationCenter::defaultCenter().removeObserver(replyObserver_.get(), n.name);
  feedReplyArrived(weak_from_this(), n);
}

void AppDelegate::feedReplyArrived(const std::weak_ptr<AppDelegate>& self, const Notification& n) {
  // The scan runs here, on the request queue's thread; the fields and the
  // store change on the main thread, where the banner reads them.
  std::string found;
  if (n.object.isArray()) {
    for (const Value& item : n.object.array()) {
      if (item.get("title").stringValue() != "AdmobId") continue;
      for (const std::string& pair : split(item.get("description").stringValue(), ';')) {
        const auto parts = split(pair, '=');
        // An empty value names no ad unit; keeping it would blank the banner.
        if (parts.size() < 2 || parts[0].find("66") == std::string::npos || parts[1].empty()) continue;
        const std::string& id = parts[1];
        foundation::logf("admobIDD:%s", id.c_str());
        found = id;
      }
    }
  }
  RunLoop::main().performOnMain(
      [self, found] {
        auto app = self.lock();
        if (!app) return;
        const std::string old = app->admobID_;
        if (found.empty()) {
          if (old.empty()) {
            app->admobID_ = UserDefaults::standard().stringForKey("defaultAdUnitId");
            app->needRefreshAdmob_ = true;
          }
        } else {
          // Stored here rather than on the queue's thread, so the identifier
          // and the time of its reading change together with the field.
          auto& defaults = UserDefaults::standard();
          defaults.setString("admobId_k", found);
          defaults.setDouble("getAdmobIdLastTime", now());
          app->admobID_ = found;
          app->needRefreshAdmob_ = old.empty() || old != found;
        }
        foundation::logf("获取id:%s, 是否需要重新刷新:%d", app->admobID_.c_str(), app->needRefreshAdmob_ ? 1 : 0);
        app->perform_qq();
      },
      true);
}

void AppDelegate::perform_qq() {
  if (!needRefreshAdmob_) return;
  if (bannerView_) {
    bannerView_->setAdUnitID("0");
    bannerView_->removeFromSuperview();
    bannerView_->setRootViewController(nullptr);
    bannerView_ = nullptr;
    restartAdmob(0);
  }
  needRefreshAdmob_ = false;
}

// ---- the banner ----------------------------------------------------------------------------

void AppDelegate::restartAdmob(foundation::TimerId) {
  if (restartAdmobTimer_ != 0) RunLoop::main().invalidateTimer(restartAdmobTimer_);
  restartAdmobTimer_ = 0;
  isFastEnter_ = false;
  auto host = lastAddAdmobColl_.lock();
  if (host && detailViewController_) addAdmob(host, lastAdmobFrame_);
}

void AppDelegate::refreshAdmob() {
  if (!bannerView_) return;
  bannerView_->loadRequest(ui::AdRequest::request());
  foundation::log("刷新广告");
}

void AppDelegate::addAdmob(const std::shared_ptr<ui::ViewController>& host, const ui::Rect& withFrame) {
  lastAdmobFrame_ = withFrame;
  lastAddAdmobColl_ = host;
  if (isFastEnter_ || !host) return;
  const double width = ui::Device::current().isPad() ? ui::kAdSizeLeaderboard.width : kPhoneBannerWidth;
  // The banner takes the whole width the screen gives, so nothing of the
  // screen shows beside it; the ad of its own width stands centred within
  // (the given x is not used).
  const ui::Rect frame{0, withFrame.y(), withFrame.width(), withFrame.height()};
  if (bannerView_) {
    bannerView_->removeFromSuperview();
    bannerView_->setFrame(frame);
    bannerView_->setRootViewController(host);
  } else {
    bannerView_ = std::make_shared<ui::BannerView>(frame);
    bannerView_->setAdUnitID(admobID_);
    bannerView_->setRootViewController(host);
    bannerView_->loadRequest(ui::AdRequest::request());
  }
  bannerView_->setAdSize({width, withFrame.height()});
  host->view()->addSubview(bannerView_);
}
