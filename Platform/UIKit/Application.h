#pragma once
// The one application object: its delegate (which every screen reaches as
// Application::shared().delegate()), the life-cycle calls, background tasks,
// opening web addresses and the status bar strip.
//
// Life cycle, as the delegate hears it:
//   launch():      didFinishLaunchingWithOptions, then didBecomeActive;
//   minimised:     willResignActive, then didEnterBackground;
//   restored:      willEnterForeground, then didBecomeActive;
//   terminate():   willTerminate (after the expiry handlers of the
//                  background tasks still running).
// A call that would not change the state (a second minimise) is ignored, so
// the delegate never hears the same transition twice.
//
// Thread-safety: main thread only (asserted), except openURL's child reaping,
// which runs on a thread of its own and touches nothing of this object.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Platform/Foundation/Value.h"

namespace ui {

class Application;
class View;
class Window;
enum class LifecycleEvent;

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool didFinishLaunchingWithOptions(Application& app, const foundation::Dictionary& options) {
    return true;
  }
  virtual void applicationWillResignActive(Application& app) {}
  virtual void applicationDidEnterBackground(Application& app) {}
  virtual void applicationWillEnterForeground(Application& app) {}
  virtual void applicationDidBecomeActive(Application& app) {}
  virtual void applicationWillTerminate(Application& app) {}
  virtual void applicationDidReceiveMemoryWarning(Application& app) {}
};

enum class ApplicationState { Active, Inactive, Background };
enum class StatusBarAnimation { None, Fade, Slide };

using BackgroundTaskIdentifier = std::uint32_t;
constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

class Application {
 public:
  static Application& shared();

  // Held weakly: the program's entry owns its delegate for the whole run.
  void setDelegate(std::weak_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

  // Tells the delegate the program has launched, then that it is active.
  // Returns what didFinishLaunchingWithOptions answered.
  bool launch(const foundation::Dictionary& options = {});
  // Minimised and restored: each does both steps of its transition.
  void enterBackground();
  void enterForeground();
  // One step; a step whose predecessor was skipped does that first, so the
  // delegate always hears resign before background and foreground before
  // active.
  void handleLifecycleEvent(LifecycleEvent e);
  // Listens to the window's minimise and restore events, puts the status
  // bar strip on it and turns text input off until a field takes focus.
  void attachToWindow(const std::shared_ptr<Window>& window);
  // The end of the run: expires the running background tasks, then tells the
  // delegate willTerminate. Only the first call acts.
  void terminate();
  ApplicationState applicationState() const { return state_; }

  // Background tasks. The desktop never suspends a minimised program, so a
  // task runs until it is ended; its expiry handler is called only when the
  // program terminates with the task still running.
  bool isMultitaskingSupported() const { return true; }
  BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  // Ending an unknown or already ended task does nothing.
  void endBackgroundTask(BackgroundTaskIdentifier id);
  std::size_t runningBackgroundTaskCount() const { return tasks_.size(); }

  // Opens an http or https address with the desktop's opener (xdg-open),
  // started directly, without a shell, so nothing in the address is ever
  // interpreted. Other schemes, and addresses with blanks or control
  // characters, are refused (false).
  bool openURL(const std::string& url);
  static bool canOpenURL(const std::string& url);
  // The program started for openURL (tests point it at a recorder).
  void setURLOpenerProgram(std::string program) { opener_ = std::move(program); }

  // The 20-point strip at the top of the window.
  static constexpr double kStatusBarHeight = 20;
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
  // The strip's view, which the window keeps above everything else.
  std::shared_ptr<View> statusBarView();

  // Forgets the state of a previous test: active-not-launched, no tasks,
  // status bar shown.
  void resetForTesting();

 private:
  Application() = default;
  void resignActive();
  void becomeActive();

  std::weak_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  bool launched_ = false;
  bool terminated_ = false;
  std::map<BackgroundTaskIdentifier, std::function<void()>> tasks_;
  BackgroundTaskIdentifier nextTask_ = 1;
  std::string opener_ = "xdg-open";
  bool statusBarHidden_ = false;
  std::shared_ptr<View> statusBar_;
  std::weak_ptr<Window> window_;
};

}  // namespace ui
