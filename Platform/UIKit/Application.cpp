/*
 * Turns window events into ordered delegate calls, and looks after background tasks, web addresses
 * and the status bar strip. Window events enter through the handler that attachToWindow installs
 * and reach handleLifecycleEvent, which moves state_ and then tells the delegate. terminate ends
 * this: later life-cycle events are dropped. The strip is built on first use, and
 * statusBarHidden_, not the view, holds what was last asked for.
 */
#include "Platform/UIKit/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cassert>
#include <cctype>
#include <cerrno>
#include <thread>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/TextField.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/Window.h"

extern char** environ;

namespace ui {
namespace {
void assertMain() { COMIC_ASSERT_MAIN_THREAD(); }

// prefix must be given in lower case, since only the characters of s are lowered before comparing.
bool hasPrefixNoCase(const std::string& s, const char* prefix) {
  std::size_t n = std::char_traits<char>::length(prefix);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}
}  // namespace

// The object is never deleted, so no destructor runs at exit and late callers still find it.
Application& Application::shared() {
  static auto* app = new Application;
  return *app;
}

bool Application::launch(const foundation::Dictionary& options) {
  assertMain();
  if (launched_) return true;
  // Set before the delegate is called, so a launch from inside the callback returns at once.
  // Repeated calls answer true, whatever the first one returned.
  launched_ = true;
  bool ok = true;
  if (auto d = delegate()) ok = d->didFinishLaunchingWithOptions(*this, options);
  becomeActive();
  return ok;
}

void Application::resignActive() {
  if (state_ != ApplicationState::Active) return;
  // The state changes before the delegate hears of it, so applicationState() read in the callback
  // gives the new value.
  state_ = ApplicationState::Inactive;
  if (auto d = delegate()) d->applicationWillResignActive(*this);
}

void Application::becomeActive() {
  if (state_ == ApplicationState::Active) return;
  state_ = ApplicationState::Active;
  if (auto d = delegate()) d->applicationDidBecomeActive(*this);
}

void Application::handleLifecycleEvent(LifecycleEvent e) {
  assertMain();
  if (terminated_) return;
  switch (e) {
    case LifecycleEvent::WillResignActive:
      resignActive();
      break;
    case LifecycleEvent::DidEnterBackground:
      if (state_ == ApplicationState::Background) break;
      // Does nothing when enterBackground has already sent WillResignActive; a lone
      // DidEnterBackground from Active still gets its resign call here.
      resignActive();
      state_ = ApplicationState::Background;
      if (auto d = delegate()) d->applicationDidEnterBackground(*this);
      break;
    case LifecycleEvent::WillEnterForeground:
      if (state_ != ApplicationState::Background) break;
      state_ = ApplicationState::Inactive;
      if (auto d = delegate()) d->applicationWillEnterForeground(*this);
      break;
    case LifecycleEvent::DidBecomeActive:
      // A lone DidBecomeActive while in the background first takes the foreground step, which
      // leaves the state Inactive for becomeActive to move on.
      if (state_ == ApplicationState::Background) handleLifecycleEvent(LifecycleEvent::WillEnterForeground);
      becomeActive();
      break;
  }
}

void Application::enterBackground() {
  handleLifecycleEvent(LifecycleEvent::WillResignActive);
  handleLifecycleEvent(LifecycleEvent::DidEnterBackground);
}

void Application::enterForeground() {
  handleLifecycleEvent(LifecycleEvent::WillEnterForeground);
  handleLifecycleEvent(LifecycleEvent::DidBecomeActive);
}

// A null window only clears the weak reference. The handler captures nothing and looks the
// application up at each event.
void Application::attachToWindow(const std::shared_ptr<Window>& window) {
  assertMain();
  window_ = window;
  if (!window) return;
  window->setLifecycleHandler([](LifecycleEvent e) { Application::shared().handleLifecycleEvent(e); });
  TextField::syncTextInputState();
  auto strip = statusBarView();
  window->addSubview(strip);
  window->keepOnTop(strip);
}

void Application::terminate() {
  assertMain();
  if (terminated_) return;
  terminated_ = true;
  // An expiry handler normally ends its own task; take the list first so
  // that ending (or beginning) tasks from inside a handler is safe.
  auto expiring = std::move(tasks_);
  tasks_.clear();
  for (auto& [id, handler] : expiring) {
    if (handler) handler();
  }
  if (auto d = delegate()) d->applicationWillTerminate(*this);
}

BackgroundTaskIdentifier Application::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
  assertMain();
  BackgroundTaskIdentifier id = nextTask_++;
  // Skips 0 when the counter wraps: after 4294967295 the next identifier is 1, so the invalid
  // value is never handed out.
  if (nextTask_ == kBackgroundTaskInvalid) nextTask_ = 1;
  tasks_[id] = std::move(handler);
  return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier id) {
  assertMain();
  tasks_.erase(id);
}

bool Application::canOpenURL(const std::string& url) {
  std::size_t rest;
  if (hasPrefixNoCase(url, "http://")) rest = 7;
  else if (hasPrefixNoCase(url, "https://")) rest = 8;
  else return false;
  if (url.size() == rest) return false;  // no host
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool Application::openURL(const std::string& url) {
  assertMain();
  if (!canOpenURL(url)) {
    foundation::log("openURL refused: " + url);
    return false;
  }
  // argv is built by hand and handed to posix_spawnp: the address reaches the
  // opener as one argument and no shell ever sees it.
  std::string program = opener_;
  // posix_spawnp takes non-const char pointers, so argv points into local copies that must outlive
  // the call.
  std::string arg = url;
  std::vector<char*> argv{program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  // The error number comes back as the result, not in errno.
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    foundation::logf("openURL: cannot start %s (error %d)", program.c_str(), rc);
    return false;
  }
  // The opener may stay up as long as the browser it starts; reap it without
  // blocking the main thread so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

namespace {
// A plain dark strip: the desktop has no clock or battery of its own to show.
class StatusBarView : public View {
 public:
  StatusBarView() : View(Rect(0, 0, Screen::main().bounds().width(), Application::kStatusBarHeight)) {
    setBackgroundColor(Color::blackColor());
    setOpaque(true);
    setAutoresizingMask(AutoresizingFlexibleWidth);
    setUserInteractionEnabled(false);
  }
};
}  // namespace

std::shared_ptr<View> Application::statusBarView() {
  if (!statusBar_) {
    statusBar_ = View::make<StatusBarView>();
    statusBar_->setHidden(statusBarHidden_);
  }
  return statusBar_;
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation) {
  assertMain();
  // Stored before older animations are removed, because their completion reads this flag to decide
  // whether to hide the strip.
  statusBarHidden_ = hidden;
  auto strip = statusBarView();
  Rect shown(0, 0, Screen::main().bounds().width(), kStatusBarHeight);
  // Directly above the top edge: y is -20 for the 20-point strip.
  Rect away = shown.offsetBy(0, -kStatusBarHeight);
  strip->removeAllAnimations();
  if (animation == StatusBarAnimation::None) {
    strip->setFrame(shown);
    strip->setAlpha(1);
    strip->setHidden(hidden);
    return;
  }
  // The strip stays drawn while it slides or fades away; it is hidden at the
  // end, unless it was asked back in the meantime.
  strip->setHidden(false);
  // When showing, the strip is first put at its starting point outside the animation block, so the
  // block has a change to animate: y from -20 to 0, or alpha from 0 to 1.
  if (!hidden) {
    if (animation == StatusBarAnimation::Slide) strip->setFrame(away);
    else strip->setAlpha(0);
  }
  std::weak_ptr<View> weak = strip;
  View::animate(
      0.3,
      [&] {
        if (animation == StatusBarAnimation::Slide) strip->setFrame(hidden ? away : shown);
        else strip->setAlpha(hidden ? 0 : 1);
      },
      [this, weak](bool) {
        auto s = weak.lock();
        if (!s || !statusBarHidden_) return;
        // Once hidden, frame and alpha go back to their resting values, so a later show with the
        // other animation style does not inherit an offset or a zero alpha.
        s->setHidden(true);
        s->setFrame(Rect(0, 0, Screen::main().bounds().width(), kStatusBarHeight));
        s->setAlpha(1);
      });
}

void Application::resetForTesting() {
  delegate_.reset();
  state_ = ApplicationState::Inactive;
  launched_ = false;
  terminated_ = false;
  tasks_.clear();
  nextTask_ = 1;
  opener_ = "xdg-open";
  statusBarHidden_ = false;
  statusBar_.reset();
  window_.reset();
}

}  // namespace ui
