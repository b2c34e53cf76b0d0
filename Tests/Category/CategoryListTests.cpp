// The category tab's list: the twelve rows, their colours under the finger
// and when selected, the layout per device and orientation, the store
// button of the sibling edition, and opening a category's cover grid.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/NavigationController.h"
#include "Src/Tabs/CategoryListTabCell.h"
#include "Tests/Category/CategoryTestSupport.h"
#include "Tests/Support/TempFolders.h"

using apptest::driver;

namespace {

const ui::Color kBlue = ui::Color::rgb255(32, 90, 177);

// A table keeps cells only for rows on screen, so the row is scrolled to the middle and the layout
// flushed before the cell is asked for. The result is null when the row has no cell or its cell is
// of another type. The scroll also moves the list, so points taken from a cell earlier may no
// longer fit.
std::shared_ptr<CategoryListTabCell> rowCell(AppDelegate& app, int row) {
  auto table = app.categoryListController()->categoryTableView();
  table->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::Middle, ui::Animated::No);
  driver().flush();
  return std::dynamic_pointer_cast<CategoryListTabCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
}

// Waits for the slide of a push or pop to end.
void settle() { driver().advance(0.5); }

}  // namespace

TEST(CategoryList, TwelveRowsWithTheirEmojiAndTitles) {
  const struct {
    int row;
    const char* title;
    const char* icon;
  } rows[] = {{0, "已完结", "🎯"},   {1, "连载中", "🎬"},   {2, "浪漫爱情", "💘"}, {3, "武侠格斗", "👊"},
              {4, "魔幻冒险", "🎇"}, {5, "滑稽搞笑", "😄"}, {6, "侦探推理", "🔫"}, {7, "另类恐怖", "⚡"},
              {8, "体育竞技", "🏀"}, {9, "耽美BL", "✨"},   {10, "战争灾难", "🚀"}, {11, "其他分类", "🍡"}};
  auto app = cattest::launchOnCategoryTab();
  auto list = app->categoryListController();
  auto table = list->categoryTableView();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->numberOfRowsInSection(0), 12);
  EXPECT_EQ(table->style(), ui::TableViewStyle::Grouped);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    auto cell = rowCell(*app, r.row);
    ASSERT_TRUE(cell);
    // The identifier is a "0" put before the row number, not padding to two digits: row 3 gives
    // "03" and row 11 gives "011". No two rows share one, so a queued cell can come back only for
    // its own row.
    EXPECT_EQ(cell->reuseIdentifier(), "0" + std::to_string(r.row));
    EXPECT_EQ(cell->cellTitle()->text(), r.title);
    EXPECT_EQ(cell->iconLabel()->text(), r.icon);
    // The item's title stays empty although the label shows one, so the visible text has to be
    // read from the label, not from the item.
    EXPECT_EQ(cell->dataItem(), foundation::Value::dict({{"title", ""}}));
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(table->rectForRowAtIndexPath(ui::IndexPath::forRow(r.row, 0)).height(), 40);
    EXPECT_EQ(CategoryListController::categoryTitle(r.row), r.title);
  }
  // Rows past the table are plain empty cells.
  auto extra = list->cellForRowAtIndexPath(*table, ui::IndexPath::forRow(12, 0));
  // The controller is asked directly here, because the table counts only rows 0 to 11 and would
  // have no row 12 to show. A cell must still come back, and the failed cast below tells that it
  // is not a category cell.
  ASSERT_TRUE(extra);
  EXPECT_FALSE(std::dynamic_pointer_cast<CategoryListTabCell>(extra));
  // Both sides of the range are tried: 12 is the first index past the end and -1 the last one
  // before the start. Either gives an empty string.
  EXPECT_EQ(CategoryListController::categoryTitle(12), "");
  EXPECT_EQ(CategoryListController::categoryTitle(-1), "");
}

TEST(CategoryList, ReusedCellsAreFilledAgain) {
  auto app = cattest::launchOnCategoryTab();
  auto list = app->categoryListController();
  auto table = list->categoryTableView();
  auto cell = rowCell(*app, 3);
  ASSERT_TRUE(cell);
  // The wrong text is planted in the live label. If the reload handed this cell out again without
  // filling it, "stale" would still be there to read.
  cell->cellTitle()->setText("stale");
  table->reloadData();
  driver().flush();
  auto again = rowCell(*app, 3);
  EXPECT_EQ(again->cellTitle()->text(), "武侠格斗");
}

TEST(CategoryList, TitleTurnsWhiteUnderTheFingerAndStaysWhileSelected) {
  auto app = cattest::launchOnCategoryTab();
  auto first = rowCell(*app, 2);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->cellTitle()->textColor(), kBlue);

  // The finger goes down and stays down, so this checks the touched state alone; the row becomes
  // selected and the grid opens only after the release.
  driver().press(driver().centreInWindow(*first));
  EXPECT_EQ(first->cellTitle()->textColor(), ui::Color::whiteColor());
  driver().release();
  settle();
  EXPECT_TRUE(first->isSelected());
  EXPECT_EQ(first->cellTitle()->textColor(), ui::Color::whiteColor());

  // Back from the grid: the row is still selected and white.
  auto grid = std::dynamic_pointer_cast<BookShowController>(app->bookShowController());
  ASSERT_TRUE(grid);
  // The grid's busy box has to be gone before going back, so that the page request is finished
  // while its screen is still on top.
  cattest::waitForReply(*grid);
  grid->touchBackBtn();
  settle();
  // The cell is fetched anew instead of trusting the old pointer, since the table may show the row
  // with another cell object by now.
  first = rowCell(*app, 2);
  EXPECT_TRUE(first->isSelected());
  EXPECT_EQ(first->cellTitle()->textColor(), ui::Color::whiteColor());

  // A touch on the selected row that drags away leaves it selected and white.
  const ui::Point at = driver().centreInWindow(*first);
  driver().press(at);
  // A phone row is 40 high, so its edge is 20 points from the centre. Moving 30 down ends 10
  // points inside the next row, and the release there must count as a tap on neither.
  driver().moveTo({at.x, at.y + 30});
  driver().release();
  EXPECT_TRUE(first->isSelected());
  EXPECT_EQ(first->cellTitle()->textColor(), ui::Color::whiteColor());

  // Choosing another row turns the first one blue again.
  auto second = cattest::tapCategory(*app, 5);
  settle();
  ASSERT_TRUE(second);
  // Tapping row 5 may have scrolled the list, so row 2 is brought back into view before its colour
  // is read.
  first = rowCell(*app, 2);
  EXPECT_FALSE(first->isSelected());
  EXPECT_EQ(first->cellTitle()->textColor(), kBlue);
  EXPECT_EQ(rowCell(*app, 5)->cellTitle()->textColor(), ui::Color::whiteColor());
}

TEST(CategoryList, LayoutPerDeviceAndOrientation) {
  struct Case {
    ui::DeviceKind kind;
    ui::DeviceOrientation turn;
    ui::Rect header, background, title, list;
    double rowHeight;
    ui::Rect icon, cellTitle;
  };
  // The title is 95 wide and centred: (320 - 95) / 2 = 112.5 on an upright phone, (1024 - 95) / 2
  // = 464.5 on a pad lying down. The list is shorter than the background by 94 on a phone (460 to
  // 366, 300 to 206) and by 100 on a pad (1004 to 904). Icon and cell title depend on the device
  // alone; the icon's side is the row height less 4, so 36 or 61.
  const Case cases[] = {
      {ui::DeviceKind::Phone, ui::DeviceOrientation::Portrait, {0, 0, 320, 44}, {0, 44, 320, 460},
       {112.5, 2, 95, 40}, {0, 44, 320, 366}, 40, {18, 2, 36, 36}, {66, 2, 297, 36}},
      {ui::DeviceKind::Phone, ui::DeviceOrientation::LandscapeLeft, {0, 0, 480, 44}, {0, 44, 480, 300},
       {192.5, 2, 95, 40}, {0, 44, 480, 206}, 40, {18, 2, 36, 36}, {66, 2, 297, 36}},
      {ui::DeviceKind::Pad, ui::DeviceOrientation::Portrait, {0, 0, 768, 50}, {0, 50, 768, 1004},
       {336.5, 5, 95, 40}, {0, 50, 768, 904}, 65, {55, 2, 61, 61}, {128, 2, 708, 61}},
      {ui::DeviceKind::Pad, ui::DeviceOrientation::LandscapeRight, {0, 0, 1024, 50}, {0, 50, 1024, 748},
       {464.5, 5, 95, 40}, {0, 50, 1024, 648}, 65, {55, 2, 61, 61}, {128, 2, 708, 61}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header.width());
    apptest::resetWorld();
    // The kind is set after the reset and before the delegate exists, so that everything built
    // from here on sees the right device.
    ui::Device::current().setKind(c.kind);
    foundation::UserDefaults::standard().setInteger("myFlag", 11);
    auto app = apptest::makeDelegate();
    ui::Application::shared().launch();
    // The category tab is not selected in this test, so the turn comes before the list's view is
    // first asked for.
    driver().turnDevice(c.turn);
    auto list = app->categoryListController();
    list->view();  // built in the orientation the device has now
    EXPECT_EQ(list->headerView()->frame(), c.header);
    EXPECT_EQ(list->bgView()->frame(), c.background);
    EXPECT_EQ(list->titleLabel()->frame(), c.title);
    EXPECT_EQ(list->titleLabel()->text(), "分类");
    EXPECT_EQ(list->categoryTableView()->frame(), c.list);
    EXPECT_EQ(list->categoryTableView()->rowHeight(), c.rowHeight);
    EXPECT_EQ(list->bgView()->image(), app->backgroundImg());
    // The cell comes straight from the controller, so its frames can be checked without the tab
    // being on screen.
    auto cell = std::dynamic_pointer_cast<CategoryListTabCell>(
        list->cellForRowAtIndexPath(*list->categoryTableView(), ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->iconLabel()->frame(), c.icon);
    EXPECT_EQ(cell->cellTitle()->frame(), c.cellTitle);

    // Turning back lays the list out for the other orientation.
    const bool landscape = ui::isLandscape(c.turn);
    driver().turnDevice(landscape ? ui::DeviceOrientation::Portrait : ui::DeviceOrientation::LandscapeLeft);
    // The width after the turn is the other side of the screen: a pad that started at 1024 ends at
    // 768, a phone that started at 320 ends at 480.
    const double otherWidth = c.kind == ui::DeviceKind::Pad ? (landscape ? 768 : 1024) : (landscape ? 320 : 480);
    EXPECT_EQ(list->headerView()->frame().width(), otherWidth);
    EXPECT_EQ(list->categoryTableView()->frame().width(), otherWidth);
    EXPECT_EQ(list->titleLabel()->frame().x(), (otherWidth - 95) / 2);
  }
  // The kind is kept on the shared device object and the last case leaves a pad there, so the
  // phone is put back for the tests that follow.
  ui::Device::current().setKind(ui::DeviceKind::Phone);
}

TEST(CategoryList, StoreButtonOnlyWhenTheSiblingEditionIsKnown) {
  // Unknown when the views are built: no button, also after it arrives.
  {
    apptest::resetWorld();
    foundation::UserDefaults::standard().setInteger("myFlag", 11);
    auto app = apptest::makeDelegate();
    ui::Application::shared().launch();
    // The order matters in this block: the number is empty while view() builds the parts and is
    // set only afterwards. The turn then forces a new layout, which must not add the button
    // either.
    app->setMyInfo("");
    app->categoryListController()->view();
    app->setMyInfo("9876");
    driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_FALSE(app->categoryListController()->buyGreenButton());
    EXPECT_FALSE(driver().findViewWithText("购买绿色版"));
  }

  const std::string dir = testsupport::makeTempDir("opener");
  const std::string out = dir + "/args.txt";
  {
    std::ofstream f(dir + "/opener.sh");
    // The script stands in for the program that opens links and writes its arguments one per line.
    // It writes under a temporary name and renames the file at the end, because the test waits
    // only for the file to exist and could otherwise read it half written.
    f << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out << "'\n";
  }
  // Without the execute bit the script could not be started as a program.
  chmod((dir + "/opener.sh").c_str(), 0755);

  apptest::resetWorld();
  ui::Application::shared().setURLOpenerProgram(dir + "/opener.sh");
  foundation::UserDefaults::standard().setInteger("myFlag", 11);
  foundation::UserDefaults::standard().setString("storeHost", "http://127.0.0.1:9");
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  // The number has to be there before the tab is selected, since the button is made together with
  // the views or not at all.
  app->setMyInfo("9876");
  app->appTabBarController()->setSelectedIndex(1);
  driver().flush();
  auto button = app->categoryListController()->buyGreenButton();
  ASSERT_TRUE(button);
  // The button is 35 high in a title bar of 44, which leaves (44 - 35) / 2 = 4.5 above it.
  EXPECT_EQ(button->frame(), (ui::Rect{5, 4.5, 70, 35}));
  EXPECT_EQ(button->currentTitle(), "购买绿色版");
  EXPECT_EQ(button->titleColorForState(ui::ControlStateNormal), ui::Color::whiteColor());
  EXPECT_TRUE(button->backgroundImageForState(ui::ControlStateHighlighted));
  // It lies over the title bar and stays where it is when the device turns.
  EXPECT_EQ(button->superview(), app->categoryListController()->view());
  driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(button->frame(), (ui::Rect{5, 4.5, 70, 35}));
  driver().turnDevice(ui::DeviceOrientation::Portrait);

  driver().tapView(button);
  // The script runs as a process of its own, so the run loop is kept turning until its file turns
  // up or the wait runs out.
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return std::filesystem::exists(out); }, 10));
  std::ifstream in(out);
  std::string opened;
  std::getline(in, opened);
  EXPECT_EQ(opened, "http://127.0.0.1:9/cn/app/id9876?l=en&mt=8");

  // A store number from the remote page cannot reach beyond its path segment.
  std::filesystem::remove(out);
  // The button was built while the number was 9876. The link is put together at the touch, so the
  // new number shows up without building the views again.
  app->setMyInfo("1/../../x?y=1");
  app->categoryListController()->touchBuyGreen();
  // The first file was removed above; left in place it would end this wait at once and the old
  // link would be read.
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return std::filesystem::exists(out); }, 10));
  std::ifstream again(out);
  std::getline(again, opened);
  // Slash, question mark and equals sign come out as %2F, %3F and %3D while the dots stay. The
  // whole number therefore remains one path segment, and the query is still the app's own.
  EXPECT_EQ(opened, "http://127.0.0.1:9/cn/app/id1%2F..%2F..%2Fx%3Fy%3D1?l=en&mt=8");
}

TEST(CategoryList, TappingARowOpensItsGridAtTheFirstPage) {
  struct Case {
    int row;
    const char* title;
  };
  // The first and the last row are enough to catch an index that is off by one at either end.
  const Case cases[] = {{0, "已完结"}, {11, "其他分类"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto app = cattest::launchOnCategoryTab();
    auto grid = cattest::tapCategory(*app, c.row);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->category(), c.row);
    EXPECT_EQ(grid->currentPage(), 0);
    EXPECT_EQ(grid->titleLabelStr(), c.title);
    auto nav = app->categoryListController()->navigationController();
    EXPECT_EQ(nav->topViewController(), grid);
    ASSERT_TRUE(cattest::waitForReply(*grid));
    // The screen counts pages from 0 and the site from 1, so current page 0 is asked for as 1.
    // Comparing the whole list also fails if the page is fetched twice or the next one is fetched
    // early.
    EXPECT_EQ(cattest::askedPages(c.row), std::vector<int>{1});
    settle();
    EXPECT_TRUE(driver().findViewWithText(c.title));
  }
}
