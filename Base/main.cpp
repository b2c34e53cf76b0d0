// The program: comic-reader [--headless] [--script FILE]
//
// Refuses to start beside another copy on the same settings folder (each
// would write its own settings over the other's), removes what writes cut
// off by an earlier end left behind, registers the
// shipped defaults, makes the window and the application
// delegate, launches, and then either turns the main run loop until the
// window is closed, or runs a script of test-driver steps and exits with its
// result. --headless draws into memory only (no display needed).

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Platform/Foundation/FolderLock.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/SdlHost.h"
#include "Platform/UIKit/TestDriver.h"
#include "Platform/UIKit/Window.h"
#include "Src/Shell/AppDelegate.h"

namespace {

void usage() { std::fprintf(stderr, "usage: comic-reader [--headless] [--script FILE]\n"); }

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  std::string script;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      script = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage();
      return 0;
    } else {
      usage();
      return 2;
    }
  }

  // Held until the process ends.
  const auto lock = foundation::FolderLock::take(foundation::folders::config(), "comic-reader.lock");
  if (lock->state() == foundation::FolderLock::State::HeldByOther) {
    std::fprintf(stderr, "comic-reader: another copy is already running on the settings in %s\n",
                 foundation::folders::config().c_str());
    return 1;
  }
  if (lock->state() == foundation::FolderLock::State::Unavailable)
    foundation::logf("could not lock %s: %s; another copy could not be noticed", lock->path().c_str(),
                     lock->error().c_str());

  auto& loop = foundation::RunLoop::main();
  loop.setMainThread();
  net::HttpClient::setUpLibrary();
  // A script moves time itself; its clock must be in place before the first
  // timer is set, so that the launch's timers run on the same time line.
  if (!script.empty()) loop.setClock(std::make_shared<foundation::VirtualClock>());

  // Writes cut off by an earlier end of the process leave temporary files in
  // the folders the program writes; they go before anything is read.
  for (const std::string& folder :
       {foundation::folders::config(), foundation::folders::caches(), foundation::folders::documents()})
    foundation::removeStaleTemporaryFiles(folder);

  const std::string defaultsFile = foundation::folders::join(foundation::folders::resources(), "Defaults.plist");
  if (!foundation::UserDefaults::standard().registerDefaultsFromFile(defaultsFile))
    foundation::logf("no defaults file at %s; the site settings are unset", defaultsFile.c_str());
  ui::Device::current().loadKindFromSettings();

  auto delegate = std::make_shared<AppDelegate>();
  auto window = ui::Window::make();
  delegate->setWindow(window);
  ui::Application::shared().setDelegate(delegate);

  std::unique_ptr<ui::SdlHost> host;
  if (!headless) {
    host = ui::SdlHost::open(window, "漫画阅读");
    if (!host) {
      std::fprintf(stderr,
                   "comic-reader: no display to open a window on.\n"
                   "  Run it under a virtual display:  xvfb-run -a comic-reader\n"
                   "  or without a window:             comic-reader --headless [--script FILE]\n");
      return 1;
    }
    host->attachToMainRunLoop();
  }

  ui::Application::shared().launch();

  int result = 0;
  if (!script.empty()) {
    // Script time is virtual, but the mode flag comes over the network in
    // real time: the script starts once the tab frame stands (or the flag
    // page kept silent for the HTTP client's whole time-out).
    loop.runUntil([&delegate] { return delegate->appTabBarController() != nullptr; }, 15);
    result = ui::runScript(script);
  } else {
    loop.run();
  }
  ui::Application::shared().terminate();
  return result;
}
