// The real SDL window under a private X server: open, draw, take events, close.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/SdlHost.h"
#include "Platform/UIKit/TestDriver.h"
#include "Platform/UIKit/Window.h"

using namespace ui;

namespace {

// Returns the first executable Xvfb found, or an empty string, on which the test skips itself.
std::string findXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string p = std::string(dir) + "/Xvfb";
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// A display number nobody uses (no lock file, no socket).
int freeDisplay() {
  for (int n = 91; n < 200; ++n) {
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
    if (!std::filesystem::exists(lock) && !std::filesystem::exists(sock)) return n;
  }
  return -1;
}

// Owns one X server child process. start() launches it and waits for its socket; the destructor
// stops it if the fork succeeded.
class Xvfb {
 public:
  bool start(const std::string& binary) {
    display_ = freeDisplay();
    if (display_ < 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      std::string d = ":" + std::to_string(display_);
      execl(binary.c_str(), binary.c_str(), d.c_str(), "-screen", "0", "1024x1024x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      // Reached when execl fails. _exit leaves the child without running the exit handlers or
      // flushing the stdio buffers it inherited from the test process.
      _exit(127);
    }
    if (pid_ < 0) return false;
    std::string sock = "/tmp/.X11-unix/X" + std::to_string(display_);
    // Polls up to 100 times, 50 ms apart, so a server that never comes up makes start() return
    // false after about 5 s.
    for (int i = 0; i < 100 && !std::filesystem::exists(sock); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::filesystem::exists(sock);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Collects the ended child, so no zombie process stays behind.
      waitpid(pid_, nullptr, 0);
    }
  }
  int display() const { return display_; }

 private:
  pid_t pid_ = -1;
  int display_ = -1;
};

}  // namespace

TEST(SdlWindow, OpensDrawsTakesEventsAndCloses) {
  std::string xvfb = findXvfb();
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  // Declared before the window and the host, so it is destroyed after them and they close while
  // the display still exists.
  Xvfb server;
  ASSERT_TRUE(server.start(xvfb));
  // The environment must be set before SdlHost::open, since SDL reads it when it starts its video
  // driver.
  setenv("DISPLAY", (":" + std::to_string(server.display())).c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  auto window = Window::make();
  window->makeKeyAndVisible();
  auto button = View::make<Button>(Rect(60, 60, 200, 60));
  button->setBackgroundColor(Color::redColor());
  button->setTitle("OK");
  int taps = 0;
  button->addTarget({}, [&] { ++taps; }, ControlEventTouchUpInside);
  window->addSubview(button);
  {
    auto host = SdlHost::open(window, "smoke");
    ASSERT_TRUE(host) << SDL_GetError();
    host->attachToMainRunLoop();
    auto& loop = foundation::RunLoop::main();
    // The condition is never true, so the loop runs for the full 0.2 s.
    loop.runUntil([] { return false; }, 0.2);  // the window settles, draws
    // Point (70, 70) lies inside the button near its corner, away from the title. The shift drops
    // the lowest byte and leaves the three colour bytes to compare.
    EXPECT_EQ(window->snapshot()->pixelAt(2 * 70, 2 * 70) >> 8, 0xFF0000u);

    // A click as SDL delivers it, in window pixels (scale 2).
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = host->windowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    // Point (150, 90) is inside the button, which spans 60..260 by 60..120.
    e.button.x = 2 * 150;
    e.button.y = 2 * 90;
    SDL_PushEvent(&e);
    // SDL_PushEvent copies the event, so the same struct can be changed into the release at the
    // same place.
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    EXPECT_TRUE(loop.runUntil([&] { return taps == 1; }, 5));

    // Another thread wakes the waiting loop.
    bool ran = false;
    std::thread worker([&] { loop.performOnMain([&] { ran = true; }, false); });
    EXPECT_TRUE(loop.runUntil([&] { return ran; }, 5));
    worker.join();
    EXPECT_GT(host->eventsHandled(), 1);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    loop.run();  // returns once the window asked to close
    EXPECT_TRUE(host->closeRequested());
  }
  window.reset();
}
