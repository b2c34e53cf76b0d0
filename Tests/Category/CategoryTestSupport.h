#pragma once
// Ground shared by the category tests: the program launched in the full
// mode against the demo site, the category tab shown, the log captured, and
// helpers that open a category's cover grid and wait for its page.

#include <memory>
#include <string>
#include <vector>

#include "Src/Tabs/BookShowController.h"
#include "Src/Tabs/CategoryListController.h"
#include "Tests/App/AppTestSupport.h"

namespace cattest {

// Launches in the full mode (stored), with the category tab selected.
std::shared_ptr<AppDelegate> launchOnCategoryTab();

// The comics of a category's page as the site lists them (page from 0).
std::vector<const demosite::Comic*> comicsOnPage(int category, int page);
int pageCount(int category);

// Taps the category's row in the list; returns the grid screen that opened.
std::shared_ptr<BookShowController> tapCategory(AppDelegate& app, int row);
// Pumps until the screen shows no busy box any more.
bool waitForReply(BookShowController& screen);
int busyBoxes(BookShowController& screen);
// The cells' name labels of the grid, in index order.
std::vector<std::string> gridNames(BookShowController& screen);
// Pages of a category the site was asked for, as page numbers from 1.
std::vector<int> askedPages(int category);

// Log lines written since the last clear (any thread).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() const;
  bool contains(const std::string& line) const;
  void clear();
};

}  // namespace cattest
