// The real SDL window under a private X server: open, draw, take events, close.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/SdlHost.h"
#include "Platform/UIKit/TestDriver.h"
#include "Platform/UIKit/Window.h"

using namespace ui;

namespace uikit1test {
// What the X server shows at (x, y) of the window, as 0xRRGGBB.
unsigned long shownPixel(unsigned windowId, int x, int y);
}  // namespace uikit1test
using uikit1test::shownPixel;

namespace {

// Returns the first executable Xvfb found, or an empty string, on which the test skips itself.
std::string findXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string p = std::string(dir) + "/Xvfb";
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

class Xvfb {
 public:
  // The server picks a free display itself and writes its number to a pipe
  // (-displayfd), so tests starting servers at once never share one; it ends
  // with the test process, also one that is killed.
  bool start(const std::string& binary, const std::string& screen = "1024x1024x24") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const std::string fd = std::to_string(fds[1]);
      execl(binary.c_str(), binary.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
            "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    display_ = std::stoi(number);
    return true;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int display() const { return display_; }

 private:
  pid_t pid_ = -1;
  int display_ = -1;
};

// A click as the desktop delivers it, at window coordinates.
void click(unsigned windowId, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = windowId;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}


void useDisplay(const Xvfb& server) {
  setenv("DISPLAY", (":" + std::to_string(server.display())).c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace

TEST(SdlWindow, OpensDrawsTakesEventsAndCloses) {
  std::string xvfb = findXvfb();
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server;
  ASSERT_TRUE(server.start(xvfb));
  useDisplay(server);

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
    loop.runUntil([] { return false; }, 0.2);  // the window settles, draws
    EXPECT_EQ(window->snapshot()->pixelAt(2 * 70, 2 * 70) >> 8, 0xFF0000u);

    // A click as SDL delivers it, in window pixels (scale 2).
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = host->windowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = 2 * 150;
    e.button.y = 2 * 90;
    SDL_PushEvent(&e);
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

// A phone's drawing (640 x 960 pixels) on a 1024 x 768 screen: the window
// opens as large as fits with the drawing's aspect; resized by the user it
// shows the drawing scaled between black bars, and a click lands on the
// point drawn under it; a turn fits the window again. The drawing itself
// keeps its pixels throughout.
TEST(SdlWindow, FitsASmallScreenAndMapsClicksThroughAResize) {
  std::string xvfb = findXvfb();
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server;
  ASSERT_TRUE(server.start(xvfb, "1024x768x24"));
  useDisplay(server);
  Screen::main().resetForTesting();

  auto window = Window::make();
  window->makeKeyAndVisible();
  auto button = View::make<Button>(Rect(60, 60, 200, 60));  // centre (160, 90)
  button->setBackgroundColor(Color::redColor());
  int taps = 0;
  button->addTarget({}, [&] { ++taps; }, ControlEventTouchUpInside);
  window->addSubview(button);
  constexpr unsigned long kRed = 0xFF0000, kBlack = 0;
  {
    auto host = SdlHost::open(window, "fit");
    ASSERT_TRUE(host) << SDL_GetError();
    host->attachToMainRunLoop();
    auto& loop = foundation::RunLoop::main();
    const unsigned id = host->windowId();

    EXPECT_EQ(host->windowSize().width, 512);
    EXPECT_EQ(host->windowSize().height, 768);
    EXPECT_EQ(window->snapshot()->pixelSize(), (PixelSize{640, 960}));
    // Shown at 0.8 of the drawing's pixels: the button's centre is at (256, 144).
    EXPECT_TRUE(loop.runUntil([&] { return shownPixel(id, 256, 144) == kRed; }, 5));
    click(id, 256, 144);
    EXPECT_TRUE(loop.runUntil([&] { return taps == 1; }, 5));

    // Wider than the drawing's aspect: 320 x 480 of picture from x = 340.
    SDL_SetWindowSize(SDL_GetWindowFromID(id), 1000, 480);
    ASSERT_TRUE(loop.runUntil([&] { return host->windowSize().width == 1000 && host->windowSize().height == 480; }, 5));
    EXPECT_TRUE(loop.runUntil([&] { return shownPixel(id, 500, 90) == kRed && shownPixel(id, 100, 240) == kBlack; }, 5))
        << "the picture is scaled into the window between black bars";
    EXPECT_EQ(shownPixel(id, 339, 240), kBlack);
    // An input method's candidate box goes under the button as it is shown.
    EXPECT_EQ(window->hostRectForPoints(button->frame()), Rect(340 + 60, 60, 200, 60));
    click(id, 500, 90);
    EXPECT_TRUE(loop.runUntil([&] { return taps == 2; }, 5));
    // Where the old placement had the button, the bar now is: nothing there.
    click(id, 256, 144);
    click(id, 100, 90);
    loop.runUntil([] { return false; }, 0.2);
    EXPECT_EQ(taps, 2);

    // A turn: the landscape drawing (960 x 640) is fitted again, as wide as
    // the screen.
    window->setInterfaceOrientation(DeviceOrientation::LandscapeRight);
    EXPECT_TRUE(loop.runUntil([&] { return host->windowSize().width == 1024 && host->windowSize().height == 682; }, 5));
    EXPECT_EQ(window->snapshot()->pixelSize(), (PixelSize{960, 640}));
    click(id, 320, 180);
    EXPECT_TRUE(loop.runUntil([&] { return taps == 3; }, 5));
  }
  window.reset();
  Screen::main().resetForTesting();
}

TEST(SdlWindow, PlacementOfTheDrawing) {
  struct Case {
    Size content, room, window;
  } fits[] = {
      {{640, 960}, {1024, 768}, {512, 768}},     // a phone on a small screen: as tall as the room
      {{1536, 2048}, {1920, 1080}, {810, 1080}},  // a tablet on a wide screen
      {{2048, 1536}, {1024, 768}, {1024, 768}},   // turned, it fills the screen
      {{640, 960}, {1920, 1080}, {720, 1080}},    // room to spare: as tall as the room
      {{640, 960}, {0, 0}, {640, 960}},           // no display size known
  };
  for (const auto& c : fits) {
    Size s = fittedWindowSize(c.content, c.room);
    EXPECT_EQ(s.width, c.window.width) << c.room.width << "x" << c.room.height;
    EXPECT_EQ(s.height, c.window.height) << c.room.width << "x" << c.room.height;
  }
  EXPECT_EQ(letterboxRect({640, 960}, {1000, 480}), Rect(340, 0, 320, 480));
  EXPECT_EQ(letterboxRect({640, 960}, {640, 960}), Rect(0, 0, 640, 960)) << "at its own size, pixel for pixel";
  EXPECT_EQ(letterboxRect({640, 960}, {400, 1000}), Rect(0, 200, 400, 600));
  EXPECT_TRUE(letterboxRect({640, 960}, {0, 480}).isEmpty());
}
