/*
 * Brings the app up on its category tab and reads back what the tests compare: the grid's names,
 * its busy boxes, the site's requests and the log. launchOnCategoryTab comes first because it
 * resets the world; tapCategory then opens a grid, and waitForReply pumps until its busy boxes are
 * gone. Log lines go to one store behind a mutex, shared by every LogCapture, so two captures
 * alive at once would disturb each other.
 */
#include "Tests/Category/CategoryTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TabBarController.h"

namespace cattest {

namespace {
std::mutex logMutex;
std::vector<std::string> logLines;
void sink(const std::string& line) {
  std::lock_guard<std::mutex> lock(logMutex);
  logLines.push_back(line);
}
// The site draws each cover, text included, on its first request. Drawn
// here, before any test draws a label, its drawing never runs beside the
// window's: the two share the text shaper's caches.
class DrawCoversFirst : public ::testing::Environment {
 public:
  void SetUp() override {
    auto& s = apptest::site();
    for (const auto& comic : s.catalog().comics) s.contentFor(comic.coverPath);
  }
};
// Registering from a static initialiser gets SetUp run before the first test. The test framework
// owns and deletes the object; the pointer exists only to make the call happen.
[[maybe_unused]] const auto* const kDrawCovers = ::testing::AddGlobalTestEnvironment(new DrawCoversFirst);

}  // namespace

LogCapture::LogCapture() {
  // Old lines are dropped before the sink is installed, so a new capture starts empty.
  clear();
  foundation::setLogSink(sink);
}
LogCapture::~LogCapture() { foundation::setLogSink(nullptr); }
std::vector<std::string> LogCapture::lines() const {
  // A copy leaves the lock, so callers can walk the lines while other threads go on logging.
  std::lock_guard<std::mutex> lock(logMutex);
  return logLines;
}
bool LogCapture::contains(const std::string& line) const {
  for (auto& l : lines())
    if (l == line) return true;
  return false;
}
void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(logMutex);
  logLines.clear();
}

std::shared_ptr<AppDelegate> launchOnCategoryTab() {
  apptest::resetWorld();
  // The flag has to be stored before the launch.
  foundation::UserDefaults::standard().setInteger("myFlag", 11);
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  app->appTabBarController()->setSelectedIndex(1);
  apptest::driver().flush();
  return app;
}

std::vector<const demosite::Comic*> comicsOnPage(int category, int page) {
  const auto& catalog = apptest::site().catalog();
  std::vector<const demosite::Comic*> out;
  // The page holds indexes into the catalog; at() throws on a bad one.
  for (int i : catalog.categoryPages.at(category).at(page).comics) out.push_back(&catalog.comics.at(i));
  return out;
}

int pageCount(int category) { return static_cast<int>(apptest::site().catalog().categoryPages.at(category).size()); }

std::shared_ptr<BookShowController> tapCategory(AppDelegate& app, int row) {
  auto list = app.categoryListController();
  auto table = list->categoryTableView();
  const auto ip = ui::IndexPath::forRow(row, 0);
  table->scrollToRowAtIndexPath(ip, ui::TableViewScrollPosition::Middle, ui::Animated::No);
  apptest::driver().flush();
  auto cell = table->cellForRowAtIndexPath(ip);
  if (!cell) {
    ADD_FAILURE() << "row " << row << " is not shown";
    return nullptr;
  }
  apptest::driver().tapView(cell);
  return std::dynamic_pointer_cast<BookShowController>(app.bookShowController());
}

int busyBoxes(BookShowController& screen) {
  return static_cast<int>(screen.view()->subviewsOfKind<MyAlertView>().size());
}

bool waitForReply(BookShowController& screen) {
  return apptest::pumpUntil([&] { return busyBoxes(screen) == 0; });
}

std::vector<std::string> gridNames(BookShowController& screen) {
  std::vector<std::string> names;
  if (auto grid = screen.picBtScrollView())
    for (auto& label : grid->baseScrollView()->subviewsOfKind<ui::Label>()) names.push_back(label->text());
  return names;
}

std::vector<int> askedPages(int category) {
  // With a format such as "list/3_%d.html" the prefix is "/list/3_". A request for
  // "/list/3_12.html" matches, and atoi reads 12 and stops at the dot.
  const std::string format = demosite::Catalog::categoryPathFormats().at(category);
  const std::string prefix = "/" + format.substr(0, format.find("%d"));
  std::vector<int> pages;
  for (auto& r : apptest::site().requests())
    if (r.path.rfind(prefix, 0) == 0) pages.push_back(std::atoi(r.path.c_str() + prefix.size()));
  return pages;
}

}  // namespace cattest
