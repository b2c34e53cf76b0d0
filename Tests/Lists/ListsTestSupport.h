#pragma once
// Ground of the list screens' tests: a launch in the full mode with an empty
// Caches folder (so every daily cache and the collection start as the test
// lays them out), and small ways to find and tap rows and messages.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/TableView.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Tabs/SearchViewController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/Notifications.h"

namespace liststest {

// Empties the Caches folder.
void clearCaches();
// resetWorld(), an empty Caches folder, prepare() (to lay out files before
// the screens read them), the stored full mode and the launch.
std::shared_ptr<AppDelegate> launchFull(const std::function<void()>& prepare = {});

// The collection entry of the demo catalogue's comic i.
foundation::Value entryOfComic(int i);
// Writes the entries of the catalogue's first count comics as the collection file.
void writeCollection(int count);

// Shows the ranking-and-updates tab and waits until its update list has
// loaded and the second request of the first appearance is answered.
std::shared_ptr<SearchViewController> openRankingTab(AppDelegate& app);

// The centre of a row in window points.
ui::Point rowCentre(ui::TableView& table, int row);
// Taps a row the way a person does.
void tapRow(ui::TableView& table, int row);

// Lets replies still on their way arrive (real and virtual time both move).
void settle(double realSeconds = 0.3);

// Requests the demo site saw for path (with its leading "/").
int requestsTo(const std::string& path);
// Requests for pages whose path starts with prefix (covers and the feed
// come and go on their own).
int requestsUnder(const std::string& prefix);
// A "MM-dd HH:mm:ss" save time days before now.
std::string showDateDaysAgo(int days);

// Texts of the toasts and busy boxes directly inside view.
std::vector<std::string> messageTexts(const ui::View& view);

}  // namespace liststest
