// The search tab: its history (loading, cap, order, clearing), the entry
// buttons, and the editing state of the search bar with its dimming layer.

#include <gtest/gtest.h>

#include <cstdlib>

#include "Base/ABC.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/TableViewCell.h"
#include "Src/Tabs/BookStoreSearchController.h"
#include "Src/Tabs/SearchResultController.h"
#include "Tests/Search/SearchTestSupport.h"

using apptest::driver;
using searchtest::launchFull;

namespace {

// The name comes from the controller itself, so the tests prepare and read back the file that it
// loads.
constexpr const char* kFile = BookStoreSearchController::kHistoryFile;

// The running number tells which entry a cut dropped: numbered(31) gives "漫画0" to "漫画30".
std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back("漫画" + std::to_string(i));
  return v;
}

// Reads the disk, not the controller's list; comparing it with SearchTab::history() shows whether
// the two agree.
std::vector<std::string> storedHistory() { return ABC::readFromFileWithName(kFile).stringList(); }

// One fresh launch with the search tab in front. The history file is prepared before launchFull(),
// which leaves it in place, so the controller meets it when it loads. Building a second SearchTab
// in one test stands for the next start of the program.
struct SearchTab {
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<BookStoreSearchController> screen;

  // Launches with the history file holding entries (none: no file).
  explicit SearchTab(const std::optional<std::vector<std::string>>& entries = std::nullopt) {
    // Removed first, so a history left by an earlier test can't leak in. An engaged but empty
    // vector still writes a file, which differs from passing nothing.
    ABC::removeFileWithName(kFile);
    if (entries) ABC::writeToFile(foundation::Value::strings(*entries), kFile);
    app = launchFull();
    screen = app->bookStoreSearchController();
    searchtest::showTab(*app, screen);
  }

  // Types text into the bar and presses the search key, as the user does.
  void search(const std::string& text) {
    // The tap starts editing. The bar keeps its text after a search, so it is cleared before
    // typing; otherwise the new text would join the old.
    driver().tapView(screen->searchBar()->searchField());
    screen->searchBar()->setText("");
    if (!text.empty()) driver().typeText(text);
    driver().pressKey(ui::Key::Return);
    driver().advance(0.3);
  }
  // Goes back from whatever was pushed on the search tab.
  void popToRoot() {
    // The app holds its own pointer to the results screen, apart from the navigation stack, so
    // both are reset here.
    screen->navigationController()->popToRootViewController(ui::Animated::No);
    app->setSearchResultController(nullptr);
    // The results screen may have left its no-result alert up.
    ui::AlertView::dismissAllForTesting();
    driver().advance(0.5);
  }
  // Folds an absent list into an empty one. Tests that must tell the two apart ask tableData()
  // directly.
  std::vector<std::string> history() const { return screen->tableData().value_or(std::vector<std::string>{}); }
  // Each row shows two entries: tag 11 is the left button, tag 12 the right, so row r holds
  // entries 2r and 2r+1. Returns null when the row has no cell or the tagged view is no button.
  std::shared_ptr<ui::Button> entryButton(int row, int tag) {
    auto cell = screen->table()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    return cell ? std::dynamic_pointer_cast<ui::Button>(cell->viewWithTag(tag)) : nullptr;
  }
};

}  // namespace

TEST(SearchHistory, LoadingCutsTheFileToThirtyButAWriteKeepsEverything) {
  const auto stored = numbered(31);
  SearchTab tab(stored);
  ASSERT_EQ(tab.history().size(), 30u);
  EXPECT_EQ(tab.history().front(), "漫画0");
  EXPECT_EQ(tab.history().back(), "漫画29");
  // Two entries share a row, so 30 entries make 15 rows.
  EXPECT_EQ(tab.screen->numberOfRowsInSection(*tab.screen->table(), 0), 15);

  tab.search("新的");
  auto written = storedHistory();
  // The cap applies on loading, not on writing: 1 new + 30 loaded = 31. "漫画30" fell away at launch
  // and so is missing from the file too.
  ASSERT_EQ(written.size(), 31u) << "the new text and the thirty shown";
  EXPECT_EQ(written.front(), "新的");
  EXPECT_EQ(written.back(), "漫画29");

  // The next start cuts it back.
  SearchTab again(written);
  // This load drops "漫画29", the last of the 31 written.
  EXPECT_EQ(again.history().size(), 30u);
  EXPECT_EQ(again.history().front(), "新的");
}

TEST(SearchHistory, MissingOrEmptyFileLeavesItAbsent) {
  // Both starts must end with no list at all, not with an empty one, while the section keeps its
  // title.
  for (bool withEmptyFile : {false, true}) {
    SCOPED_TRACE(withEmptyFile);
    SearchTab tab(withEmptyFile ? std::optional<std::vector<std::string>>(std::vector<std::string>{}) : std::nullopt);
    EXPECT_FALSE(tab.screen->tableData().has_value());
    EXPECT_EQ(tab.screen->numberOfRowsInSection(*tab.screen->table(), 0), 0);
    EXPECT_EQ(tab.screen->titleForHeaderInSection(*tab.screen->table(), 0), "搜索历史");
  }
}

TEST(SearchHistory, ASearchMovesItsTextToTheTopWithoutDuplicates) {
  SearchTab tab(std::vector<std::string>{"甲", "乙", "丙"});
  tab.search("乙");
  EXPECT_EQ(tab.history(), (std::vector<std::string>{"乙", "甲", "丙"}));
  // The search pushed a results screen over the tab; the bar can be tapped again only after going
  // back.
  tab.popToRoot();
  // Texts are compared exactly: a leading blank makes another search.
  tab.search(" 甲");
  // " 甲" matches nothing stored, so "甲" stays and the list grows to four.
  EXPECT_EQ(tab.history(), (std::vector<std::string>{" 甲", "乙", "甲", "丙"}));
  EXPECT_EQ(storedHistory(), tab.history());
}

TEST(SearchHistory, EmptyOrNullTextOpensNothingAndEndsEditing) {
  SearchTab tab(std::vector<std::string>{"甲"});
  // The literal text "<null>" is treated like an empty one. Both run on the same tab, so the
  // second pass also shows that the first left the bar usable.
  for (const char* text : {"", "<null>"}) {
    SCOPED_TRACE(text);
    tab.search(text);
    EXPECT_EQ(tab.screen->navigationController()->viewControllers().size(), 1u);
    EXPECT_FALSE(tab.app->searchResultController());
    EXPECT_EQ(tab.history(), (std::vector<std::string>{"甲"}));
    EXPECT_FALSE(tab.screen->searchBar()->isEditing());
    EXPECT_EQ(tab.screen->alphaView()->alpha(), 0);
    // Editing moves the bar into the navigation controller's view; here it must be back in the
    // screen's own.
    EXPECT_EQ(tab.screen->searchBar()->superview(), tab.screen->view());
    EXPECT_EQ(tab.screen->searchBar()->text(), text) << "the bar keeps its text";
  }
}

TEST(SearchHistory, ASearchOpensAndRegistersOneResultsScreen) {
  SearchTab tab;
  tab.search("海贼");
  auto nav = tab.screen->navigationController();
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  auto results = std::dynamic_pointer_cast<SearchResultController>(nav->topViewController());
  ASSERT_TRUE(results);
  EXPECT_EQ(results->searchKey(), "海贼");
  EXPECT_EQ(tab.app->searchResultController(), results);
  // The screen is its results screen's delegate; the cast gives both sides the same pointer type.
  EXPECT_EQ(results->delegate().get(), static_cast<SearchResultControllerDelegate*>(tab.screen.get()));
  EXPECT_FALSE(tab.screen->searchBar()->isEditing());
}

TEST(SearchHistory, EntryButtonsFillTheBarAndTheOddRowEndsEmpty) {
  SearchTab tab(std::vector<std::string>{"甲", "乙", "丙"});
  // Three entries fill row 0 with "甲" and "乙"; row 1 has "丙" on the left and nothing for the
  // right.
  auto right = tab.entryButton(1, 12);
  auto left = tab.entryButton(1, 11);
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->titleForState(ui::ControlStateNormal), "丙");
  EXPECT_EQ(right->titleForState(ui::ControlStateNormal), "");
  EXPECT_EQ(left->frame(), (ui::Rect{0, 0, 147, 44}));
  EXPECT_EQ(right->frame(), (ui::Rect{147, 0, 147, 44}));

  // Row 0, tag 12 is entry 2*0+1, "乙".
  driver().tapView(tab.entryButton(0, 12));
  EXPECT_EQ(tab.screen->searchBar()->text(), "乙");
  EXPECT_TRUE(tab.screen->searchBar()->isEditing());
  EXPECT_EQ(tab.screen->navigationController()->viewControllers().size(), 1u) << "nothing searched yet";
  // Ends editing before the next tap; otherwise the dimming layer would still lie over the table
  // and meet the touch first.
  tab.screen->searchBarCancelButtonClicked(*tab.screen->searchBar());

  // The button without an entry still works: it puts its empty title in the bar and starts
  // editing.
  driver().tapView(tab.entryButton(1, 12));
  EXPECT_EQ(tab.screen->searchBar()->text(), "");
  EXPECT_TRUE(tab.screen->searchBar()->isEditing());
}

TEST(SearchHistory, RotationResizesTheEntryButtons) {
  SearchTab tab(std::vector<std::string>{"甲", "乙"});
  driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
  driver().flush();
  ASSERT_TRUE(tab.app->isHorizontalScreen());
  // The pair spans the table's width less 26: (480-26)/2 = 227 here, and (320-26)/2 = 147 in
  // portrait.
  EXPECT_EQ(tab.entryButton(0, 12)->frame(), (ui::Rect{227, 0, 227, 44}));
  EXPECT_EQ(tab.screen->table()->frame(), (ui::Rect{0, 88, 480, 158}));
  // Turning back shows that the sizes are worked out anew each time, not only on the first turn.
  driver().turnDevice(ui::DeviceOrientation::Portrait);
  driver().flush();
  EXPECT_EQ(tab.entryButton(0, 12)->frame(), (ui::Rect{147, 0, 147, 44}));
  EXPECT_EQ(tab.screen->table()->frame(), (ui::Rect{0, 88, 320, 318}));
}

TEST(SearchHistory, ClearingAsksFirstAndRemovesTheFileAtOnce) {
  SearchTab tab(std::vector<std::string>{"甲", "乙"});
  struct Case {
    int button;
    bool cleared;
  };
  // The refusal must come first: after a confirmed clearing there would be no history left to show
  // that "取消" keeps it.
  for (const Case c : {Case{1, false}, Case{0, true}}) {
    SCOPED_TRACE(c.button);
    driver().tapView(tab.screen->deleteHistoryBt());
    auto alert = ui::AlertView::visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "温馨提示");
    EXPECT_EQ(alert->message(), "确认清除搜索历史纪录？");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确认");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "取消");
    alert->pressButtonAtIndex(c.button);
    // Checked with no time advanced after the press, so a delayed removal would fail. File and
    // loaded list must go together.
    EXPECT_EQ(ABC::fileExistsWithName(kFile), !c.cleared);
    EXPECT_EQ(tab.screen->tableData().has_value(), !c.cleared);
  }
  EXPECT_EQ(tab.screen->numberOfRowsInSection(*tab.screen->table(), 0), 0);
  // A search after clearing starts a new list; "甲" and "乙" must not come back from memory.
  tab.search("丙");
  EXPECT_EQ(storedHistory(), (std::vector<std::string>{"丙"}));
}

TEST(SearchEditing, TheBarRisesOverTheHeaderAndATouchOnTheDimmedScreenEndsIt) {
  SearchTab tab;
  auto bar = tab.screen->searchBar();
  auto nav = tab.screen->navigationController();
  // Idle: a touch on the screen does nothing.
  driver().tap({160, 300});
  EXPECT_EQ(bar->superview(), tab.screen->view());
  EXPECT_EQ(bar->frame(), (ui::Rect{0, 44, 320, 44}));

  driver().tapView(bar->searchField());
  EXPECT_TRUE(bar->showsCancelButton());
  // The bar now has another parent, so its y of 20 counts from the navigation controller's view,
  // while the idle 44 counts from the screen's.
  EXPECT_EQ(bar->superview(), nav->view());
  EXPECT_EQ(bar->frame(), (ui::Rect{0, 20, 320, 44}));
  EXPECT_EQ(tab.screen->alphaView()->alpha(), 0.7);
  // The last subview lies in front: the dimming layer covers the table while editing, and the
  // table returns to the front afterwards.
  EXPECT_EQ(tab.screen->view()->subviews().back(), tab.screen->alphaView());

  driver().advance(0.3);
  driver().tap({160, 300});
  EXPECT_FALSE(bar->isEditing());
  EXPECT_FALSE(bar->showsCancelButton());
  EXPECT_EQ(bar->superview(), tab.screen->view());
  EXPECT_EQ(bar->frame(), (ui::Rect{0, 44, 320, 44}));
  EXPECT_EQ(tab.screen->alphaView()->alpha(), 0);
  EXPECT_EQ(tab.screen->view()->subviews().back(), tab.screen->table());
}

// The toolkit's own cancel button reads in the program's language, whatever
// the user's locale says.
TEST(SearchHistory, TheBarsCancelButtonReadsInTheProgramsLanguageWhileEditing) {
  const char* saved = std::getenv("LANG");
  // Copied at once, because the later setenv() may invalidate what getenv() returned. The pointer
  // itself then serves only to tell an unset variable from an empty one.
  const std::string savedLang = saved ? saved : "";
  ::setenv("LANG", "en_US.UTF-8", 1);
  SearchTab tab;
  driver().tapView(tab.screen->searchBar()->searchField());
  driver().advance(0.5);
  ASSERT_TRUE(tab.screen->searchBar()->isEditing());
  auto cancel = tab.screen->searchBar()->cancelButton();
  EXPECT_EQ(cancel->currentTitle(), "取消");
  // Looks the text up among the shown views, so a title that is set but not displayed would fail.
  auto shown = driver().findViewWithText("取消");
  EXPECT_TRUE(shown && shown->isDescendantOfView(cancel.get())) << "shown";
  EXPECT_FALSE(driver().findViewWithText("Cancel"));
  driver().snapshot();
  EXPECT_FALSE(cancel->titleLabel()->wasTextTruncated());
  // Converting to a null view gives window coordinates, which can be held against the screen's
  // bounds.
  const ui::Rect seen = cancel->convertRectToView(cancel->bounds(), nullptr);
  EXPECT_TRUE(ui::Screen::main().bounds().contains(seen));
  if (saved)
    ::setenv("LANG", savedLang.c_str(), 1);
  else
    ::unsetenv("LANG");
}
