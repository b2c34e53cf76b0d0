#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/TableView.h"
#include "Tests/UIKit2/UiFixture.h"

using namespace ui;
using ui2test::UiTest;

namespace {

// A cell that writes down how the table lights it.
class RecordingCell : public TableViewCell {
 public:
  RecordingCell(std::string id, std::vector<std::string>* log) : TableViewCell(TableViewCellStyle::Default, std::move(id)), log_(log) {}
  void setHighlighted(bool h, Animated a) override {
    // Compares before calling the base class, which changes the state. Calls that repeat the
    // current state leave no entry, so the log holds real changes only.
    if (h != isHighlighted()) log_->push_back(h ? "highlight" : "unhighlight");
    TableViewCell::setHighlighted(h, a);
  }
  void setSelected(bool s, Animated a) override {
    if (s != isSelected()) log_->push_back(s ? "select" : "deselect");
    TableViewCell::setSelected(s, a);
  }

 private:
  std::vector<std::string>* log_;
};

// Rows named as the screens name them: one reuse identifier per row.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  std::vector<int> rows{300};
  std::vector<std::string> titles;
  double height = -1;
  bool withButton = false;
  // Where the button goes, and whether on the cell itself or its content view.
  Rect buttonFrame = Rect(250, 5, 60, 30);
  bool buttonOnCell = false;
  int made = 0;
  int buttonTaps = 0;
  std::vector<IndexPath> selectedRows, deselectedRows;
  std::vector<std::string> cellLog;
  int didScroll = 0, beganDragging = 0, endedDragging = 0;

  int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(rows.size()); }
  int numberOfRowsInSection(TableView&, int s) override { return rows[static_cast<std::size_t>(s)]; }
  std::string titleForHeaderInSection(TableView&, int s) override {
    return static_cast<std::size_t>(s) < titles.size() ? titles[static_cast<std::size_t>(s)] : "";
  }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
    std::string id = std::to_string(ip.section) + std::to_string(ip.row);
    auto cell = t.dequeueReusableCellWithIdentifier(id);
    if (!cell) {
      ++made;
      cell = std::make_shared<RecordingCell>(id, &cellLog);
      if (withButton) {
        auto b = View::make<Button>(buttonFrame);
        b->setTag(77);
        b->addTarget({}, [this] { ++buttonTaps; }, ControlEventTouchUpInside);
        if (buttonOnCell)
          cell->addSubview(b);
        else
          cell->contentView()->addSubview(b);
      }
    }
    cell->textLabel()->setText("row " + id);
    return cell;
  }
  double heightForRowAtIndexPath(TableView&, const IndexPath&) override { return height; }
  void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selectedRows.push_back(ip); }
  void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override { deselectedRows.push_back(ip); }
  void scrollViewDidScroll(ScrollView&) override { ++didScroll; }
  void scrollViewWillBeginDragging(ScrollView&) override { ++beganDragging; }
  void scrollViewDidEndDragging(ScrollView&, bool) override { ++endedDragging; }
};

// The colour the window shows at a point (window points).
Color shownAt(Window& window, Point p) {
  window.displayAll();
  cairo_surface_t* s = window.surface();
  cairo_surface_flush(s);
  const double scale = cairo_image_surface_get_width(s) / window.bounds().width();
  const auto* row = cairo_image_surface_get_data(s) +
                    static_cast<std::size_t>(p.y * scale) * static_cast<std::size_t>(cairo_image_surface_get_stride(s));
  const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(row)[static_cast<std::size_t>(p.x * scale)];
  auto channel = [px](int shift) { return static_cast<int>((px >> shift) & 255); };
  return Color::rgb255(channel(16), channel(8), channel(0));
}

class TableViewTest : public UiTest {
 protected:
  std::shared_ptr<TableView> makeTable(TableViewStyle style = TableViewStyle::Plain, Rect frame = Rect(0, 0, 320, 460)) {
    auto t = View::make<TableView>(frame, style);
    // The data source is set before the table is shown, and the row data has to be filled in
    // before that, because tests read the cells straight after this call.
    t->setDataSource(rows);
    t->setDelegate(rows);
    return show(t);
  }
  // The fixture owns this object. The table does not keep it alive, which the last test relies on
  // when it resets the pointer.
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

TEST_F(TableViewTest, BuildsOnlyVisibleRowsAndGivesEveryRowItsOwnCellBack) {
  auto t = makeTable();
  // 460 points of 44-point rows: rows 0 to 10 show.
  EXPECT_EQ(t->cellsRequested(), 11);
  EXPECT_EQ(rows->made, 11);
  ASSERT_EQ(t->visibleCells().size(), 11u);
  auto firstCell = t->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(firstCell);
  EXPECT_EQ(firstCell->frame(), Rect(0, 0, 320, 44));
  EXPECT_EQ(t->contentSize().height, 300 * 44);

  t->setContentOffset(Point{0, 44 * 100});
  driver->flush();
  auto shown = t->indexPathsForVisibleRows();
  ASSERT_FALSE(shown.empty());
  // The offset is 4400, exactly where row 100 starts; row 99 ends there and does not count as
  // visible. The lower edge is at 4860, inside row 110, which spans 4840 to 4884.
  EXPECT_EQ(shown.front(), (IndexPath{0, 100}));
  EXPECT_EQ(shown.back(), (IndexPath{0, 110}));
  EXPECT_EQ(t->cellForRowAtIndexPath({0, 0}), nullptr);
  // Eleven more cells were made although eleven had left the screen: none of those carries an
  // identifier that the new rows ask for.
  EXPECT_EQ(rows->made, 22);
  for (auto& ip : shown) EXPECT_EQ(t->cellForRowAtIndexPath(ip)->frame(), t->rectForRowAtIndexPath(ip));

  // Back at the top every row finds the very cell it had.
  t->setContentOffset(Point{0, 0});
  driver->flush();
  // Compares pointers, not contents: state kept in a cell survives scrolling away and back.
  EXPECT_EQ(t->cellForRowAtIndexPath({0, 0}), firstCell);
  EXPECT_EQ(rows->made, 22);
  EXPECT_EQ(t->visibleCells().size(), 11u);

  // A reload asks for the visible rows again and makes no new cells.
  int asked = t->cellsRequested();
  t->reloadData();
  EXPECT_EQ(t->cellsRequested(), asked + 11);
  EXPECT_EQ(rows->made, 22);
}

TEST_F(TableViewTest, GroupedRowsAreInsetAndSectionsSpaced) {
  // The inset depends on the table's width: 10 points at phone widths and 45 at 768.
  struct Case {
    double width;
    double inset;
  } cases[] = {{320, 10}, {480, 10}, {768, 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    rows->rows = {3, 2};
    rows->titles = {"", "Second"};
    rows->height = 40;
    auto t = makeTable(TableViewStyle::Grouped, Rect(0, 0, c.width, 460));
    double w = c.width - 2 * c.inset;
    EXPECT_EQ(t->rowInset(), c.inset);
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 0})->frame(), Rect(c.inset, 10, w, 40));
    // The first section starts 10 points down, and two rows of 40 lie above this one: 10 + 2 * 40
    // = 90.
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 2})->frame(), Rect(c.inset, 90, w, 40));
    // 10 below the first section, then the titled header of 46.
    EXPECT_EQ(t->rectForHeaderInSection(1), Rect(0, 140, c.width, 46));
    // Section 0 ends at 10 + 3 * 40 = 130. The gap of 10 puts the header at 140, and its 46 points
    // put the first row at 186.
    EXPECT_EQ(t->cellForRowAtIndexPath({1, 0})->frame(), Rect(c.inset, 186, w, 40));
    EXPECT_TRUE(driver->findViewWithText("Second"));
    t->removeFromSuperview();
  }
}

// A cell's places are measured from the table's left edge, its content
// view's from the drawn row's: a check box placed W - 128 along a tablet's
// list (10 points in from its right end) lies inside the row, is drawn there
// and takes the tap, on both devices and in both orientations.
TEST_F(TableViewTest, AGroupedCellMeasuresFromTheTablesEdgeAndItsContentFromTheRow) {
  struct Case {
    double width;  // the detail screen's list: phone and tablet, upright and turned
    double inset;
  } cases[] = {{310, 10}, {470, 10}, {748, 45}, {1004, 45}};
  // A window wide enough for the widest list.
  Device::current().setKind(DeviceKind::Pad);
  window->setInterfaceOrientation(DeviceOrientation::LandscapeLeft);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    rows->rows = {3};
    rows->height = 50;
    rows->withButton = true;
    rows->buttonOnCell = true;
    rows->buttonFrame = Rect(c.width - c.inset - 63, 0, 53, 50);
    rows->buttonTaps = 0;
    auto t = makeTable(TableViewStyle::Grouped, Rect(0, 0, c.width, 400));
    t->setBackgroundView(nullptr);
    t->setBackgroundColor(Color::blackColor());
    auto cell = t->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell);
    cell->setBackgroundColor(Color::whiteColor());
    auto mark = View::make<View>(Rect(2, 2, 20, 20));
    cell->contentView()->addSubview(mark);
    driver->flush();

    auto button = cell->viewWithTag(77);
    ASSERT_TRUE(button);
    const Rect row = t->rectForRowAtIndexPath({0, 1});
    EXPECT_EQ(button->convertRectToView(button->bounds(), t.get()), Rect(c.width - c.inset - 63, row.y(), 53, 50));
    EXPECT_EQ(mark->convertRectToView(mark->bounds(), t.get()), Rect(c.inset + 2, row.y() + 2, 20, 20));
    EXPECT_EQ(cell->convertRectToView(cell->bounds(), t.get()), row);

    // The white row is drawn between the insets only; the box's centre lies
    // on it and a tap there reaches the box, not the row.
    const Point centre = button->convertPointToView(button->bounds().center(), nullptr);
    EXPECT_EQ(shownAt(*window, centre), Color::whiteColor());
    EXPECT_EQ(shownAt(*window, {c.inset / 2, centre.y}), Color::blackColor());
    EXPECT_EQ(shownAt(*window, {c.width - c.inset / 2, centre.y}), Color::blackColor());
    driver->tap(centre);
    EXPECT_EQ(rows->buttonTaps, 1);
    EXPECT_TRUE(rows->selectedRows.empty());

    // A selected row lights a title on the cell itself as one in its content.
    auto title = View::make<Label>(Rect(c.inset + 40, 5, 100, 40));
    cell->addSubview(title);
    driver->tap(title->convertPointToView(title->bounds().center(), nullptr));
    EXPECT_EQ(rows->selectedRows, (std::vector<IndexPath>{{0, 1}}));
    EXPECT_TRUE(title->isHighlighted());
    EXPECT_TRUE(cell->textLabel()->isHighlighted());
    rows->selectedRows.clear();
    t->removeFromSuperview();
  }
  window->setInterfaceOrientation(DeviceOrientation::Portrait);
  Device::current().setKind(DeviceKind::Phone);
}

TEST_F(TableViewTest, GroupedBackgroundIsTheTablesColourOnAPhoneAndAViewOnATablet) {
  auto phone = makeTable(TableViewStyle::Grouped);
  EXPECT_FALSE(phone->backgroundView());
  EXPECT_FALSE(phone->backgroundColor().isClear());
  // The device kind is shared by the whole process, so it is switched only while the table is
  // made. It is set back before the assertions, because a failed ASSERT leaves the test at once
  // and later tests would run as a tablet.
  Device::current().setKind(DeviceKind::Pad);
  auto pad = makeTable(TableViewStyle::Grouped, Rect(0, 0, 768, 900));
  Device::current().setKind(DeviceKind::Phone);
  ASSERT_TRUE(pad->backgroundView());
  EXPECT_TRUE(pad->backgroundColor().isClear());
  EXPECT_EQ(pad->backgroundView()->superview(), pad);
  // It stays behind the rows and covers what shows, wherever the offset is.
  EXPECT_EQ(pad->subviews().front(), pad->backgroundView());
  pad->setContentOffset(Point{0, 300});
  driver->flush();
  // The bounds of a scrolling view move with its offset, so a frame equal to them keeps the
  // background in place on the screen.
  EXPECT_EQ(pad->backgroundView()->frame(), pad->bounds());
}

TEST_F(TableViewTest, AnAccessoryNarrowsTheContentView) {
  auto cell = View::make<TableViewCell>("c");
  cell->setFrame(Rect(0, 0, 300, 44));
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->contentView()->frame().width(), 300);
  cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
  // The content view gets its width during layout, so the new accessory shows its effect only
  // after another pass.
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->contentView()->frame().width(), 300 - TableViewCell::kAccessoryWidth);
}

TEST_F(TableViewTest, TapHighlightsThenSelectsAndTheSelectionStays) {
  auto t = makeTable();
  // y = 108 lies in row 2, which spans 88 to 132.
  driver->tap({160, 2 * 44 + 20});
  ASSERT_EQ(rows->selectedRows.size(), 1u);
  EXPECT_EQ(rows->selectedRows[0], (IndexPath{0, 2}));
  // The highlight belongs to the touch and is taken back before the cell becomes selected, so the
  // two states do not overlap.
  EXPECT_EQ(rows->cellLog, (std::vector<std::string>{"highlight", "unhighlight", "select"}));
  EXPECT_EQ(t->indexPathForSelectedRow(), (IndexPath{0, 2}));

  t->reloadData();
  driver->flush();
  EXPECT_EQ(t->indexPathForSelectedRow(), (IndexPath{0, 2}));
  // The selection is kept by index path in the table and given to the cell again after the reload.
  EXPECT_TRUE(t->cellForRowAtIndexPath({0, 2})->isSelected());

  driver->tap({160, 3 * 44 + 20});
  // Choosing another row deselects the old one and tells the delegate so; the first tap had no
  // earlier row to report.
  EXPECT_EQ(rows->deselectedRows, (std::vector<IndexPath>{{0, 2}}));
  EXPECT_EQ(rows->selectedRows.back(), (IndexPath{0, 3}));
  EXPECT_FALSE(t->cellForRowAtIndexPath({0, 2})->isSelected());
  EXPECT_TRUE(t->cellForRowAtIndexPath({0, 3})->isSelected());

  // A row that left the data goes out of the selection.
  rows->rows = {2};
  t->reloadData();
  EXPECT_FALSE(t->indexPathForSelectedRow());
}

TEST_F(TableViewTest, ButtonInsideACellTakesTheTapWithoutSelectingTheRow) {
  rows->withButton = true;
  auto t = makeTable();
  auto button = t->cellForRowAtIndexPath({0, 1})->viewWithTag(77);
  ASSERT_TRUE(button);
  driver->tapView(button);
  EXPECT_EQ(rows->buttonTaps, 1);
  EXPECT_TRUE(rows->selectedRows.empty());
  // An empty log means the row was not even highlighted for a moment while the button was pressed.
  EXPECT_TRUE(rows->cellLog.empty());
  EXPECT_FALSE(t->indexPathForSelectedRow());
  // Beside the button the same row selects as usual.
  driver->tap({40, 44 + 20});
  EXPECT_EQ(rows->selectedRows, (std::vector<IndexPath>{{0, 1}}));
}

TEST_F(TableViewTest, ADragScrollsWithoutSelectingAndTheDelegateHearsTheScrolling) {
  auto t = makeTable();
  driver->drag({160, 400}, {160, 100}, 0.3);
  // Gives the scrolling time to run out after the finger has left, so the checks see a table at
  // rest.
  driver->advance(3);
  EXPECT_GT(t->contentOffset().y, 0);
  EXPECT_EQ(rows->beganDragging, 1);
  EXPECT_EQ(rows->endedDragging, 1);
  EXPECT_GT(rows->didScroll, 0);
  EXPECT_TRUE(rows->selectedRows.empty());
  // The drag began on a row, so a highlight set by the touch must be gone again.
  for (auto& c : t->visibleCells()) EXPECT_FALSE(c->isHighlighted());
  // The cells follow the offset.
  auto shown = t->indexPathsForVisibleRows();
  ASSERT_FALSE(shown.empty());
  // The first visible row may be cut off by the upper edge, so its top is at or above the offset.
  EXPECT_LE(t->rectForRowAtIndexPath(shown.front()).minY(), t->contentOffset().y);
}

TEST_F(TableViewTest, ScrollsAndSelectsARowInTheMiddle) {
  auto t = makeTable();
  struct Case {
    int row;
    // Centring puts the middle of the row at half the table's height: 150 * 44 + 22 - 230 = 6392.
    // For row 299 that would be 12948, beyond the largest offset of 13200 - 460 = 12740, and for
    // row 1 it would be -164, before the start.
    double offset;
  } cases[] = {
      {150, 150 * 44 + 22 - 230},  // centred
      {299, 300 * 44 - 460},       // the end of the content holds it back
      {1, 0},                      // so does the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    t->selectRowAtIndexPath({0, c.row}, Animated::Yes, TableViewScrollPosition::Middle);
    driver->advance(1);
    EXPECT_DOUBLE_EQ(t->contentOffset().y, c.offset);
    ASSERT_TRUE(t->cellForRowAtIndexPath({0, c.row}));
    EXPECT_TRUE(t->cellForRowAtIndexPath({0, c.row})->isSelected());
  }
  EXPECT_TRUE(rows->selectedRows.empty());  // selecting in code tells no delegate
}

TEST_F(TableViewTest, FreeSubviewsAboveTheFirstRowScrollWithTheContentAndStayInFront) {
  auto t = makeTable();
  auto header = View::make<View>(Rect(0, -70, 320, 70));
  t->addSubview(header);
  t->setContentOffset(Point{0, -60});
  driver->flush();
  // The header starts at -70 in the content and the offset is -60, so it appears at -70 + 60 = -10
  // on the screen.
  EXPECT_EQ(header->convertRectToView(header->bounds(), nullptr), Rect(0, -10, 320, 70));
  // Scrolling five rows down and back and then reloading puts cells into the table again after the
  // header was added; they must still go in behind it.
  t->setContentOffset(Point{0, 44 * 5});
  t->setContentOffset(Point{0, 0});
  t->reloadData();
  driver->flush();
  auto& subs = t->subviews();
  auto at = std::find(subs.begin(), subs.end(), std::static_pointer_cast<View>(header));
  ASSERT_NE(at, subs.end());
  auto cell = t->cellForRowAtIndexPath({0, 0});
  // A later place among the subviews means drawn further in front.
  EXPECT_GT(at - subs.begin(), std::find(subs.begin(), subs.end(), std::static_pointer_cast<View>(cell)) - subs.begin());
}

TEST_F(TableViewTest, HeaderAndFooterViewsPushTheRowsAndCanBeReplaced) {
  rows->rows = {3};
  auto t = makeTable();
  auto first = View::make<View>(Rect(0, 0, 1, 100));
  t->setTableHeaderView(first);
  EXPECT_EQ(t->cellForRowAtIndexPath({0, 0})->frame().y(), 100);
  // The table stretches the header to its own width, here from 1 to 320 points, and keeps the
  // height of 100 it came with.
  EXPECT_EQ(first->frame(), Rect(0, 0, 320, 100));

  auto second = View::make<View>(Rect(0, 0, 320, 30));
  t->setTableHeaderView(second);
  // Setting a new header has to take out the old one, or both would remain in the table.
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(t->cellForRowAtIndexPath({0, 0})->frame().y(), 30);

  auto footer = View::make<View>(Rect(0, 0, 320, 60));
  t->setTableFooterView(footer);
  // Header, rows and footer follow without gaps: 30 + 3 * 44 = 162, and the footer's 60 points
  // bring the content to 222.
  EXPECT_EQ(footer->frame().y(), 30 + 3 * 44);
  EXPECT_EQ(t->contentSize().height, 30 + 3 * 44 + 60);
}

TEST_F(TableViewTest, TapsAndRowsFollowTheOffsetAndTheTableSize) {
  rows->rows = {300};
  auto t = makeTable(TableViewStyle::Grouped);
  t->setContentOffset(Point{0, 44 * 100});
  driver->flush();
  // The first row on screen starts 10 points (the section's gap) below the top.
  driver->tap({160, 30});
  ASSERT_EQ(rows->selectedRows.size(), 1u);
  // The tap at y = 30 is 4430 in the content. Row 100 starts at 10 + 4400 = 4410 and ends at 4454.
  EXPECT_EQ(rows->selectedRows[0], (IndexPath{0, 100}));

  // Turned to landscape: wider rows, fewer of them in view.
  t->setFrame(Rect(0, 0, 480, 300));
  driver->flush();
  auto shown = t->indexPathsForVisibleRows();
  ASSERT_FALSE(shown.empty());
  // A height of 300 points can touch at most eight rows of 44, counting those cut off at both
  // ends.
  EXPECT_LE(shown.size(), 8u);
  // 480 less the inset of 10 on both sides. At 1024 the wide inset of 45 applies, which gives 934
  // below.
  for (auto& ip : shown) EXPECT_EQ(t->cellForRowAtIndexPath(ip)->frame().width(), 460);
  t->setFrame(Rect(0, 0, 1024, 748));
  driver->flush();
  EXPECT_EQ(t->cellForRowAtIndexPath(t->indexPathsForVisibleRows().front())->frame().width(), 1024 - 90);
}

TEST_F(TableViewTest, SelectionSwitchedOffIgnoresTaps) {
  auto t = makeTable();
  t->setAllowsSelection(false);
  driver->tap({160, 20});
  EXPECT_TRUE(rows->selectedRows.empty());
  // With selection off, the touch does not highlight the row either.
  EXPECT_TRUE(rows->cellLog.empty());
}

TEST_F(TableViewTest, OddAnswersFromTheDataSourceGiveASaneLayout) {
  struct Case {
    std::vector<int> rows;
    double height;
    // The sections have no titles and the table is plain, so the height is made up of rows alone.
    double contentHeight;
    std::size_t visible;
  } cases[] = {
      {{-5}, 44, 0, 0},                          // a negative count is no rows
      {{3}, std::nan(""), 3 * 44, 3},            // an unusable height is the standard one
      {{3}, -1, 3 * 44, 3},                      // negative: the table's row height
      {{3}, 0, 0, 0},                            // rows of no height are never built
      {{2, 0, 2}, 44, 4 * 44, 4},                // an empty section takes no room
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentHeight);
    rows->rows = c.rows;
    rows->height = c.height;
    auto t = makeTable();
    EXPECT_EQ(t->contentSize().height, c.contentHeight);
    EXPECT_EQ(t->visibleCells().size(), c.visible);
    // Clears the window for the next case, which makes a new table at the same place.
    t->removeFromSuperview();
  }
}

TEST_F(TableViewTest, AReleasedDataSourceLeavesAnEmptyTable) {
  auto t = makeTable();
  // This was the owning reference, so the table finds no data source at the reload and counts zero
  // sections.
  rows.reset();
  t->reloadData();
  EXPECT_EQ(t->numberOfSections(), 0);
  EXPECT_TRUE(t->visibleCells().empty());
  // Nothing is expected of this tap except that a table without data source and delegate gets
  // through it.
  driver->tap({160, 20});
}

}  // namespace
