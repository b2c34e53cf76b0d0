#pragma once
// Shared ground of the program's tests: one demo site, one window and one
// test driver (so one virtual time line, on which the image loader's tick
// keeps running from test to test), and a fresh application delegate per
// launch with the settings pointed at the demo site.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/TestDriver.h"
#include "Src/Shell/AppDelegate.h"
#include "Tools/DemoSite/DemoSite.h"

namespace apptest {

// The comics whose covers the tests fetch (drawn by the site in advance).
extern const std::vector<int> kCoversUsed;

demosite::Server& site();
ui::TestDriver& driver();

// Forgets the settings, alerts, device state and views of earlier tests and
// registers the defaults for the demo site.
void resetWorld();
// A delegate on the shared window, made the application's delegate, not
// launched.
std::shared_ptr<AppDelegate> makeDelegate();
// resetWorld(), makeDelegate() and the launch.
std::shared_ptr<AppDelegate> launch();

// Moves the virtual clock in 0.1 s steps while giving worker threads real
// time to answer, until cond holds (true) or about ten real seconds passed.
bool pumpUntil(const std::function<bool()>& cond, double maxVirtualSeconds = 60);

// Turns the main loop, the clock standing still, until every cached picture
// asked for has been decoded and handed to its view (false after about five
// real seconds).
bool waitForDecodedPictures();

// Titles of the tab frame's tabs, comma-joined.
std::string tabTitles(const AppDelegate& app);

// Pixels of the picture within rect (points) that differ from the pixel at
// its top-left corner: something is drawn there.
int drawnPixels(const ui::Image& image, const ui::Rect& rect);

std::string snapshotPath(const std::string& name);

// The scraping engine's reply with the page at path of the demo site (the
// settings must point at the site), posted on the engine's worker before any
// screen hears of it: a testsupport::WorkerHold there, set before the page is
// asked for, keeps the page from every screen until released, however fast
// or slow the machine.
std::string engineReplyFor(const std::string& path);

}  // namespace apptest
