#include "Tests/Search/SearchTestSupport.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Application.h"
#include "Tests/Support/TempFolders.h"

namespace searchtest {

std::shared_ptr<AppDelegate> launchFull() {
  // The site draws a cover or an icon on its first request, with the same
  // text shaper the window draws with; drawn here first, the two never run
  // side by side.
  static const bool drawn = [] {
    auto& site = apptest::site();
    for (const auto& comic : site.catalog().comics) site.contentFor(comic.coverPath);
    for (const char* icon : {"blog/icon1.png", "blog/icon2.png"}) site.contentFor(icon);
    return true;
  }();
  (void)drawn;
  apptest::resetWorld();
  auto& defaults = foundation::UserDefaults::standard();
  defaults.registerDefaults({{"storeHost", kStoreHost},
                             {"storeAppNumber", kStoreNumber},
                             {"contactMail", kContactMail}});
  defaults.setInteger("myFlag", 11);
  // The image host is chosen by the test, not at random.
  defaults.setString("zhandianflag", "0");
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  apptest::driver().flush();
  return app;
}

void showTab(AppDelegate& app, const std::shared_ptr<ui::ViewController>& screen) {
  auto tabs = app.appTabBarController();
  const auto& all = tabs->viewControllers();
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(all[i]);
    if (nav && nav->viewControllers().front() == screen) tabs->setSelectedIndex(static_cast<int>(i));
  }
  apptest::driver().flush();
}

std::string alertMessage() {
  auto alert = ui::AlertView::visibleAlert();
  return alert ? alert->message() : std::string();
}

OpenedUrls::OpenedUrls() {
  const std::string dir = testsupport::makeTempDir("opener");
  const std::string script = dir + "/opener.sh";
  out_ = dir + "/url";
  {
    std::ofstream f(script);
    // One file per call, numbered, each written whole before it appears.
    f << "#!/bin/sh\nn=$(ls '" << dir << "' | grep -c '^url')\n"
      << "printf '%s\\n' \"$1\" > '" << dir << "/tmp' && mv '" << dir << "/tmp' '" << out_ << "'$n\n";
  }
  chmod(script.c_str(), 0755);
  ui::Application::shared().setURLOpenerProgram(script);
}

std::string OpenedUrls::next() {
  const std::string path = out_ + std::to_string(taken_);
  if (!foundation::RunLoop::main().runUntil([&] { return std::filesystem::exists(path); }, 10)) return "";
  ++taken_;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace searchtest
