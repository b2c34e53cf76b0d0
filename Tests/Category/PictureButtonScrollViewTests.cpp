// The cover grid view: cell geometry per device and column count, the
// content height, the list checks, names with their suffixes, covers from
// the cache or through the lazy loader, and taps reporting the cell.

#include <gtest/gtest.h>

#include <cmath>

#include "Base/ABC.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Label.h"
#include "Src/Tabs/PictureButtonScrollView.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Category/CategoryTestSupport.h"

using apptest::driver;
using apptest::site;
using foundation::Value;

namespace {

// Keeps the reported indexes in the order they arrive, so a tap that is lost, doubled or credited
// to another cell gives a different list.
class TapRecorder : public PictureButtonScrollViewDelegate {
 public:
  void pictureButtonScrollView(PictureButtonScrollView& view, int index) override { taps.push_back(index); }
  std::vector<int> taps;
};

// Each item is the stem and its index from 0, so texts(3, "n") gives n0, n1, n2 and a label's text
// tells which cell it belongs to.
Value texts(int n, const std::string& stem) {
  std::vector<std::string> items;
  for (int i = 0; i < n; ++i) items.push_back(stem + std::to_string(i));
  return Value::strings(items);
}

// The cover views (outer picture views) of the grid, in index order.
std::vector<std::shared_ptr<ui::ImageView>> covers(const PictureButtonScrollView& grid) {
  // Each cover holds a second picture view inside it. The tests compare the size of this list with
  // the number of covers, so it must hold the panel's direct children only.
  return grid.baseScrollView()->subviewsOfKind<ui::ImageView>();
}

// The loaded picture sits in this inner view, not in the cover itself; null when the cover has
// none.
std::shared_ptr<ui::ImageView> innerPicture(const std::shared_ptr<ui::ImageView>& cover) {
  auto inner = cover->subviewsOfKind<ui::ImageView>();
  return inner.empty() ? nullptr : inner.front();
}

// The image loader and the device kind are shared by the whole process and outlive a test. Tearing
// down empties the loader's queue and goes back to the phone, because the geometry test ends on a
// pad and later grids are measured as phone grids.
class Grid : public ::testing::Test {
 protected:
  void SetUp() override { apptest::resetWorld(); }
  void TearDown() override {
    ABC::sharedABC()->cancelAllImgLoad();
    ui::Device::current().setKind(ui::DeviceKind::Phone);
  }
};

}  // namespace

TEST_F(Grid, CellGeometryPerDeviceAndColumns) {
  // Expected values are written out by hand, not taken from the view. On the 320 wide phone the
  // panel is 310 wide; cells 100 wide between margins of 10 overlap by 5, so columns step by 95
  // and covers, 17.5 inside their cells, start at 27.5, 122.5 and 217.5. With four columns in 470
  // the spare 50 is shared by three gaps, giving a step of 100 + 50/3.
  struct Case {
    ui::DeviceKind kind;
    ui::Rect frame;
    int columns;
    ui::Size panel;
    std::vector<double> coverX;  // of columns 0, 1, (2)
    double coverW, coverH, cellH, top;
  };
  const Case cases[] = {
      {ui::DeviceKind::Phone, {0, 44, 320, 314}, 3, {310, 304}, {27.5, 122.5, 217.5}, 65, 65 * 3.4 / 3, 65 * 3.4 / 3 + 43, 10},
      {ui::DeviceKind::Phone, {0, 44, 480, 154}, 4, {470, 144}, {27.5, 27.5 + 100 + 50.0 / 3}, 65, 65 * 3.4 / 3,
       65 * 3.4 / 3 + 43, 10},
      {ui::DeviceKind::Pad, {0, 50, 768, 830}, 3, {758, 820}, {60, 311.5, 563}, 135, 153, 221, 20},
      {ui::DeviceKind::Pad, {0, 50, 1024, 574}, 4, {1014, 564}, {60, 313, 566}, 135, 153, 221, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame.width());
    // The kind is set before the grid is made, since cover size, margins and row gap all differ
    // between phone and pad.
    ui::Device::current().setKind(c.kind);
    auto grid = PictureButtonScrollView::initWithFrame(c.frame, c.columns);
    auto panel = grid->baseScrollView();
    EXPECT_EQ(panel->frame(), (ui::Rect{5, 5, c.panel.width, c.panel.height}));
    EXPECT_EQ(panel->backgroundColor(), ui::Color::rgb255(90, 143, 193));
    EXPECT_FALSE(panel->showsHorizontalScrollIndicator());
    EXPECT_TRUE(panel->showsVerticalScrollIndicator());
    EXPECT_FALSE(panel->scrollsToTop());

    // That is 7 covers for three columns and 9 for four. The lone cover in the third row shows
    // that a partly filled row counts in full towards the content height.
    const int n = c.columns * 2 + 1;  // two full rows and one more cover
    grid->addViewInScrollWithpicUrls(texts(n, "pic/"), texts(n, "name"), Value());
    auto cs = covers(*grid);
    ASSERT_EQ(cs.size(), static_cast<std::size_t>(n));
    for (std::size_t col = 0; col < c.coverX.size(); ++col) {
      // The thirds in 50/3 and 65 * 3.4 / 3 have no exact binary value, so positions are compared
      // with a tolerance.
      EXPECT_NEAR(cs[col]->frame().x(), c.coverX[col], 1e-9) << "column " << col;
      EXPECT_NEAR(cs[col]->frame().y(), c.top, 1e-9);
    }
    EXPECT_EQ(cs[0]->frame().width(), c.coverW);
    EXPECT_NEAR(cs[0]->frame().height(), c.coverH, 1e-9);
    EXPECT_TRUE(cs[0]->clipsToBounds());
    // The next row starts a cell and a row gap lower; the first column again.
    const double rowGap = c.kind == ui::DeviceKind::Pad ? 20 : 10;
    // Index c.columns is the first cell of the second row: on a phone 10 + 116.667 + 10 = 136.667.
    EXPECT_NEAR(cs[c.columns]->frame().y(), c.top + c.cellH + rowGap, 1e-9);
    EXPECT_NEAR(cs[c.columns]->frame().x(), c.coverX[0], 1e-9);
    // Three rows in use.
    const double total = 3 * c.cellH + 2 * rowGap + 2 * c.top;
    // The content is never smaller than the panel. On a phone three rows need 350 + 20 + 20 = 390,
    // more than either panel height; on a pad they need 663 + 40 + 40 = 743, which fits the
    // upright 820 but not the 564 of the wide one.
    if (total <= c.panel.height)
      EXPECT_EQ(panel->contentSize(), c.panel);
    else
      EXPECT_NEAR(panel->contentSize().height, total, 1e-9);
  }
}

TEST_F(Grid, CellPartsOnAPhone) {
  auto grid = PictureButtonScrollView::initWithFrame({0, 44, 320, 314}, 3);
  // Four rows of 116.667, three gaps of 10 and a margin of 10 above and below add up to 516.667.
  grid->addViewInScrollWithpicUrls(texts(12, "pic/"), texts(12, "名字"), Value());
  // Twelve covers in three columns: four rows, a panel that scrolls.
  EXPECT_NEAR(grid->baseScrollView()->contentSize().height, 516.667, 1e-3);
  EXPECT_EQ(grid->baseScrollView()->contentSize().width, 310);

  auto buttons = grid->baseScrollView()->subviewsOfKind<ui::Button>();
  auto labels = grid->baseScrollView()->subviewsOfKind<ui::Label>();
  ASSERT_EQ(buttons.size(), 12u);
  ASSERT_EQ(labels.size(), 12u);
  const double ph = 65 * 3.4 / 3;
  // Cell 4: row 1, column 1 (cell left 10 + 95).
  EXPECT_EQ(buttons[4]->tag(), 4);
  // The button is inset 7 on both sides of the 100 wide cell: 105 + 7 = 112, and 100 - 14 = 86. It
  // is as tall as the cell, so it spans both the cover and the name.
  EXPECT_NEAR(buttons[4]->frame().x(), 112, 1e-9);
  EXPECT_NEAR(buttons[4]->frame().y(), 10 + ph + 43 + 10, 1e-9);
  EXPECT_EQ(buttons[4]->frame().width(), 86);
  EXPECT_NEAR(buttons[4]->frame().height(), ph + 43, 1e-9);
  // The name starts 3 below the cover and is 40 high, so it ends exactly where the button ends, at
  // ph + 43.
  EXPECT_NEAR(labels[4]->frame().y(), buttons[4]->frame().y() + ph + 3, 1e-9);
  EXPECT_EQ(labels[4]->frame().height(), 40);
  EXPECT_EQ(labels[4]->textColor(), ui::Color::rgb255(155, 39, 51));
  EXPECT_EQ(labels[4]->numberOfLines(), 0);
  EXPECT_EQ(labels[4]->text(), "名字4");
  // Cover, button and name go in that order, cell by cell.
  const auto& parts = grid->baseScrollView()->subviews();
  // Gives a view's place in the drawing order, where later views lie over earlier ones. A view
  // that is not in the panel gets the list's size, which is past every real place.
  auto at = [&](const std::shared_ptr<ui::View>& v) {
    return std::find(parts.begin(), parts.end(), v) - parts.begin();
  };
  EXPECT_LT(at(covers(*grid)[4]), at(buttons[4]));
  EXPECT_LT(at(buttons[4]), at(labels[4]));
  EXPECT_LT(at(labels[4]), at(covers(*grid)[5]));
}

TEST_F(Grid, OneRowThatFitsDoesNotScroll) {
  auto grid = PictureButtonScrollView::initWithFrame({0, 44, 320, 314}, 3);
  // One row needs 116.667 + 20 = 136.667, less than 304, so the content takes the panel's size.
  grid->addViewInScrollWithpicUrls(texts(2, "pic/"), texts(2, "n"), Value());
  EXPECT_EQ(grid->baseScrollView()->contentSize(), (ui::Size{310, 304}));
  // Two empty lists pass the check and give an empty panel of its own size.
  auto empty = PictureButtonScrollView::initWithFrame({0, 44, 320, 314}, 3);
  // These are real lists of length 0. A Value() without a list is a different input and is turned
  // down with the warning in the next test.
  empty->addViewInScrollWithpicUrls(Value(foundation::Array{}), Value(foundation::Array{}), Value());
  EXPECT_TRUE(empty->baseScrollView()->subviewsOfKind<ui::Button>().empty());
  EXPECT_EQ(empty->baseScrollView()->contentSize(), (ui::Size{310, 304}));
}

TEST_F(Grid, MismatchedOrMissingListsGiveTheWarningAndAnEmptyPanel) {
  const std::string warning = "---quilm---:warning! PictureButtonScrollView, picUrls != labelStrings or is empty.";
  struct Case {
    const char* name;
    Value pics, names;
  };
  const Case cases[] = {
      {"20 covers, 19 names", texts(20, "p"), texts(19, "n")},
      {"no covers", Value(), texts(3, "n")},
      {"no names", texts(3, "p"), Value()},
      {"names not a list", texts(1, "p"), Value("n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so a warning from the case before cannot satisfy this one.
    cattest::LogCapture log;
    auto grid = PictureButtonScrollView::initWithFrame({0, 44, 320, 314}, 3);
    // The twenty suffixes are there to show that they do not make up for missing names.
    grid->addViewInScrollWithpicUrls(c.pics, c.names, texts(20, "s"));
    EXPECT_TRUE(log.contains(warning));
    EXPECT_TRUE(grid->baseScrollView()->subviews().empty() ||
                grid->baseScrollView()->subviewsOfKind<ui::Button>().empty());
    // A bad pair is turned down as a whole: with 20 covers and 19 names no load is queued, not
    // even for the 19 that have a partner.
    EXPECT_EQ(ABC::sharedABC()->waitingImageLoadCount(), 0u);
  }
}

TEST_F(Grid, NamesTakeTheirSuffixWhereThereIsOne) {
  struct Case {
    const char* name;
    Value suffixes;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"none", Value(), {"a", "b", "c"}},
      {"shorter", Value::strings({"+1"}), {"a+1", "b", "c"}},
      {"all", Value::strings({"+1", "+2", "+3"}), {"a+1", "b+2", "c+3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = PictureButtonScrollView::initWithFrame({0, 44, 320, 314}, 3);
    // Suffixes are matched by index, and a short list is no error: with only "+1" the first cell
    // shows a+1 and the others their plain names.
    grid->addViewInScrollWithpicUrls(texts(3, "p"), Value::strings({"a", "b", "c"}), c.suffixes);
    std::vector<std::string> shown;
    for (auto& l : grid->baseScrollView()->subviewsOfKind<ui::Label>()) shown.push_back(l->text());
    EXPECT_EQ(shown, c.expected);
  }
}

TEST_F(Grid, CachedCoversShowAtOnceOthersGoToTheLoaderInOrder) {
  const auto& comics = site().catalog().comics;
  const std::string root = site().root();
  // Comic 10's cover is in the cache, 11's and 12's are not.
  auto bytes = site().contentFor(comics.at(10).coverPath);
  // The cache file is named by the full address, root and path, while the grid is handed the bare
  // path. Without the root here the cover would count as missing.
  ASSERT_TRUE(ABC::writeToFile(Value(foundation::Bytes(bytes.begin(), bytes.end())), root + comics.at(10).coverPath));
  ABC::removeFileWithName(root + comics.at(11).coverPath);
  ABC::removeFileWithName(root + comics.at(12).coverPath);

  auto grid = PictureButtonScrollView::initWithFrame({0, 44, 320, 314}, 3);
  driver().window()->addSubview(grid);
  grid->addViewInScrollWithpicUrls(
      Value::strings({comics.at(10).coverPath, comics.at(11).coverPath, comics.at(12).coverPath}),
      Value::strings({"a", "b", "c"}), Value());
  auto cs = covers(*grid);
  ASSERT_EQ(cs.size(), 3u);
  // Read before the event loop is pumped, so both missing covers are still waiting. The cached one
  // never enters the queue.
  EXPECT_EQ(ABC::sharedABC()->waitingImageLoadSources(),
            (std::vector<std::string>{root + comics.at(11).coverPath, root + comics.at(12).coverPath}));
  // Even a cached picture is decoded before it shows, so its image is checked only after that
  // wait.
  ASSERT_TRUE(apptest::waitForDecodedPictures());
  EXPECT_TRUE(innerPicture(cs[0])->image()) << "from the cache, without the loader";
  EXPECT_FALSE(innerPicture(cs[1])->image());
  ASSERT_TRUE(apptest::pumpUntil([&] { return innerPicture(cs[1])->image() && innerPicture(cs[2])->image(); }));
  EXPECT_EQ(innerPicture(cs[1])->frame(), cs[1]->bounds());
}

TEST_F(Grid, TappingTheCoverOrTheNameReportsTheCell) {
  auto recorder = std::make_shared<TapRecorder>();
  auto grid = PictureButtonScrollView::initWithFrame({0, 44, 320, 314}, 3);
  grid->setDelegate(recorder);
  driver().window()->addSubview(grid);
  grid->addViewInScrollWithpicUrls(texts(6, "pic/none-"), texts(6, "n"), Value());
  // The covers are made-up paths, so their loads are dropped; only the taps matter here.
  ABC::sharedABC()->cancelAllImgLoad();
  driver().flush();
  auto cs = covers(*grid);
  auto labels = grid->baseScrollView()->subviewsOfKind<ui::Label>();
  // The taps aim at the cover and at the name, not at the button, which has to receive both. Cell
  // 4 is the middle of the second row and cell 2 the end of the first, so a mix-up of row and
  // column would show.
  driver().tapView(cs[4]);
  driver().tapView(labels[2]);
  EXPECT_EQ(recorder->taps, (std::vector<int>{4, 2}));
}
