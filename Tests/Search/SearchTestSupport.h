#pragma once
// A program launched in the full mode against the demo site, with the tab
// of a given root screen shown, and a stand-in for the desktop's URL opener
// that writes down what it was given.

#include <memory>
#include <string>

#include "Platform/UIKit/NavigationController.h"
#include "Src/Shell/AppDelegate.h"
#include "Tests/App/AppTestSupport.h"

namespace searchtest {

// resetWorld(), the stored full mode, the store settings, and the launch;
// files already in the Caches folder stay (tests put a history there first).
std::shared_ptr<AppDelegate> launchFull();
// Shows the tab whose root is screen.
void showTab(AppDelegate& app, const std::shared_ptr<ui::ViewController>& screen);
// The text of the alert on screen, or "" without one.
std::string alertMessage();

// Points the program's URL opener at a script writing down each address.
class OpenedUrls {
 public:
  OpenedUrls();
  // Waits (real time, bounded) for the next address the opener was given.
  std::string next();

 private:
  std::string out_;
  int taken_ = 0;
};

constexpr const char* kStoreHost = "http://127.0.0.1:9";
constexpr const char* kStoreNumber = "100000007";
constexpr const char* kContactMail = "maker@example.org";

}  // namespace searchtest
