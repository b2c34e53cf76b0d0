// The page-dot bar on its own in the window: dots, thumb positions in both
// reading directions, dragging the thumb and the page it chooses.

#include <gtest/gtest.h>

#include "Platform/UIKit/Screen.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Reader/ReaderTestSupport.h"

using apptest::driver;

namespace {

// Keeps every reported page in order, so a test can tell one report from several or none.
class RecordingNavDelegate : public PageNavViewDelegate {
 public:
  void navEnded(int page) override { ended.push_back(page); }
  std::vector<int> ended;
};

struct BarFixture {
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<PageNavView> bar;
  std::shared_ptr<RecordingNavDelegate> delegate = std::make_shared<RecordingNavDelegate>();

  // A phone bar 320 x 50 at y = 200 of the window.
  BarFixture(int pages, int orderIndex = 0, int current = 0, bool pad = false) {
    apptest::resetWorld();
    // Set before the app delegate and the bar are made, so both are built for the right device.
    if (pad) ui::Device::current().setKind(ui::DeviceKind::Pad);
    app = apptest::makeDelegate();
    app->setOrderIndex(orderIndex);
    const ui::Rect frame = pad ? ui::Rect{0, 200, 768, 90} : ui::Rect{0, 200, 320, 50};
    bar = PageNavView::initWithFrame(frame, 0, pages, current, pages);
    bar->setDelegate(delegate);
    driver().window()->addSubview(bar);
    driver().flush();
  }
  // Takes the bar out of the window, which the driver shares between fixtures.
  ~BarFixture() { bar->removeFromSuperview(); }

  double thumbX() const { return bar->pageThumbView()->frame().minX(); }
  // Presses at bar x, moves to x2 and lets go there.
  void drag(double x, double x2) {
    // y = 215 lies inside the bar, which starts at y = 200. Its left edge is at 0, so window x and
    // bar x are the same.
    driver().press({x, 215});
    driver().moveTo({x2, 215});
    driver().release();
    driver().advance(0.1);
  }
};

}  // namespace

TEST(PageNavView, DotsAndThumbFollowTheDirection) {
  // Dots are 15 wide and the row is centred: 7 dots take 105, so it starts at (320 - 105) / 2 =
  // 107.5 and page 1 stands at 122.5. Order 1 mirrors this, with page 0 on the last dot at 107.5 +
  // 6 x 15 = 197.5. For 100 pages the row is 270 wide from 25, and page 50 stands at 25 + 270 x 50
  // / 100 = 160.
  struct Case {
    int pages, order, page;
    double thumbX;
  } cases[] = {{7, 0, 1, 122.5}, {7, 1, 1, 182.5}, {7, 0, 0, 107.5}, {7, 1, 0, 197.5}, {100, 0, 50, 160}};
  for (const auto& c : cases) {
    BarFixture f(c.pages, c.order);
    f.bar->setCurrentPage(c.page);
    EXPECT_DOUBLE_EQ(f.thumbX(), c.thumbX) << c.pages << " pages, order " << c.order << ", page " << c.page;
    EXPECT_DOUBLE_EQ(f.bar->y(), 10);
    EXPECT_EQ(f.bar->currentPageLabel()->text(), "第" + std::to_string(c.page + 1) + "/" + std::to_string(c.pages) + "页");
  }
  BarFixture seven(7);
  EXPECT_EQ(seven.bar->dotCount(), 7);
  EXPECT_DOUBLE_EQ(seven.bar->x(), 107.5);
  // Each new fixture resets the world while the earlier one still exists, so the checks on a bar
  // come before the next is built.
  BarFixture hundred(100);
  EXPECT_EQ(hundred.bar->dotCount(), 18);
  EXPECT_DOUBLE_EQ(hundred.bar->x(), 25);
  EXPECT_DOUBLE_EQ(hundred.bar->length(), 270);
  BarFixture tablet(100, 0, 0, /*pad=*/true);
  EXPECT_EQ(tablet.bar->dotCount(), 36);
  EXPECT_DOUBLE_EQ(tablet.bar->y(), 10);
}

TEST(PageNavView, DraggingChoosesWithinTheReachableRange) {
  // The thumb's centre stays 7.5 inside either end of the row, so the outermost pages of a long
  // chapter are out of reach: 7.5 / 270 x 100 gives page 2 and 262.5 / 270 x 100 gives page 97.
  // With 7 pages, x = 183 is 75.5 into the row, 75.5 / 15 gives page 5, and order 1 turns it into
  // 6 - 5 = 1.
  struct Case {
    int pages, order;
    double from, to;
    int chosen;
  } cases[] = {
      {100, 0, 160, 0, 2},     {100, 0, 160, 319, 97},  // past either end of the row
      {100, 1, 160, 0, 97},    {100, 1, 160, 319, 2},
      {1, 0, 160, 0, 0},       {1, 0, 160, 319, 0},     // one page: always page 0
      {7, 0, 107, 183, 5},     {7, 1, 107, 183, 1},
  };
  for (const auto& c : cases) {
    BarFixture f(c.pages, c.order);
    f.drag(c.from, c.to);
    // One drag makes exactly one report, however far the thumb moved.
    ASSERT_EQ(f.delegate->ended.size(), 1u);
    EXPECT_EQ(f.delegate->ended[0], c.chosen) << c.pages << " pages, order " << c.order << ", to " << c.to;
    const double centre = f.bar->pageThumbView()->center().x;
    EXPECT_GE(centre, f.bar->x() + 7.5);
    EXPECT_LE(centre, f.bar->x() + f.bar->length() - 7.5);
    EXPECT_TRUE(f.bar->pageIndexLabel()->isHidden());
    EXPECT_TRUE(f.bar->downTriangleView()->isHidden());
  }
}

TEST(PageNavView, HeldThumbShowsThePageUnderTheFinger) {
  BarFixture f(20);
  // 3 points into the row is less than half a thumb, so the thumb stays at its end stop and shows
  // the first page.
  driver().press({f.bar->x() + 3, 215});
  driver().advance(0.05);
  EXPECT_FALSE(f.bar->pageIndexLabel()->isHidden());
  EXPECT_FALSE(f.bar->downTriangleView()->isHidden());
  EXPECT_EQ(f.bar->pageIndexLabel()->text(), "第1/20页");
  EXPECT_DOUBLE_EQ(f.bar->pageIndexLabel()->center().x, f.bar->pageThumbView()->center().x);
  EXPECT_DOUBLE_EQ(f.bar->downTriangleView()->center().x, f.bar->pageThumbView()->center().x);
  // 20 pages still get 18 dots, a row of 270. 15 x 9 = 135 is its middle, so the index is 135 /
  // 270 x 20 = 10 and the label, which counts from one, shows 11.
  driver().moveTo({f.bar->x() + 15 * 9, 215});
  EXPECT_EQ(f.bar->pageIndexLabel()->text(), "第11/20页");
  EXPECT_TRUE(f.delegate->ended.empty()) << "only letting go chooses";
  driver().release();
  // The delegate gets the index counted from zero, not the number on the label.
  EXPECT_EQ(f.delegate->ended, (std::vector<int>{10}));
}

TEST(PageNavView, BarWithoutPagesHasNoParts) {
  BarFixture f(0);
  EXPECT_TRUE(f.bar->subviews().empty());
  // With no pages there is no thumb to move, so setting a page and dragging must both pass without
  // effect or report.
  f.bar->setCurrentPage(3);
  f.drag(10, 200);
  EXPECT_TRUE(f.delegate->ended.empty());
}
