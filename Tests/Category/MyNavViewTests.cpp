// The slider page bar: its parts per device and page count, dragging the
// thumb with the popup following it, snapping on release, and moving the bar
// from outside.

#include <gtest/gtest.h>

#include "Src/Tabs/MyNavView.h"
#include "Tests/App/AppTestSupport.h"

using apptest::driver;

namespace {

class PageRecorder : public MyNavViewDelegate {
 public:
  void myNavViewChanged(int page) override { pages.push_back(page); }
  std::vector<int> pages;
};

class NavBar : public ::testing::Test {
 protected:
  void SetUp() override { apptest::resetWorld(); }
  void TearDown() override { ui::Device::current().setKind(ui::DeviceKind::Phone); }

  // A phone bar of the grid screen's size, in the window, with a recorder.
  std::shared_ptr<MyNavView> showBar(int pages, int current, ui::Rect frame = {85, 347, 150, 69}) {
    bar = MyNavView::initWithFrame(frame, pages, current);
    // The delegate is set before the bar reaches the window, so no change can go unrecorded.
    bar->setDelegate(recorder);
    driver().window()->addSubview(bar);
    driver().flush();
    return bar;
  }

  // The thumb's centre in window points.
  ui::Point thumbCentre() const {
    auto slider = bar->pageSlider();
    const ui::Rect thumb = slider->thumbRect();
    // A null target view means window coordinates, which are what the driver's touches use.
    return slider->convertPointToView(thumb.center(), nullptr);
  }

  // Drags the thumb to the slider value (a straight line, lifted inside).
  void dragThumbTo(double value) {
    auto slider = bar->pageSlider();
    // The thumb stays inside the slider, so its centre can travel only the width less one thumb.
    const double track = slider->bounds().width() - slider->thumbSize().width;
    const double range = slider->maximumValue() - slider->minimumValue();
    const ui::Point from = thumbCentre();
    // The distance is counted from the present value, so it works from any page. With seven pages
    // the range is 6, and going from 6 to 4 gives (4 - 6) / 6, a third of the track to the left.
    const double dx = (value - slider->value()) / range * track;
    driver().drag(from, {from.x + dx, from.y});
  }

  // The tests hold the recorder here, and dropping this pointer is how the delegate is made to go
  // away in the last test.
  std::shared_ptr<PageRecorder> recorder = std::make_shared<PageRecorder>();
  std::shared_ptr<MyNavView> bar;
};

}  // namespace

TEST_F(NavBar, PartsPerDevice) {
  struct Case {
    ui::DeviceKind kind;
    ui::Rect frame;
    ui::Rect pointer, slider, caption;
    double popupFont, captionFont;
  };
  // The pointer starts half its width left of the bar, -6 for 12 and -10 for 20, so its centre is
  // at 0 for the first page. The caption begins where the slider ends, 26 + 25 = 51 or 30 + 30 =
  // 60, and is centred: (150 - 70) / 2 = 40.
  const Case cases[] = {
      {ui::DeviceKind::Phone, {85, 347, 150, 69}, {-6, 20, 12, 6}, {0, 26, 150, 25}, {40, 51, 70, 12}, 12, 12},
      {ui::DeviceKind::Pad, {259, 868, 250, 85}, {-10, 20, 20, 10}, {0, 30, 250, 30}, {90, 60, 70, 15}, 14, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    ui::Device::current().setKind(c.kind);
    auto b = MyNavView::initWithFrame(c.frame, 7, 0);
    EXPECT_EQ(b->backgroundColor(), ui::Color::clearColor());
    EXPECT_EQ(b->hitLabel()->frame(), (ui::Rect{0, 0, 60, 20}));
    EXPECT_TRUE(b->hitLabel()->isHidden());
    EXPECT_EQ(b->hitLabel()->font().size, c.popupFont);
    EXPECT_EQ(b->triangleView()->frame(), c.pointer);
    EXPECT_TRUE(b->triangleView()->isHidden());
    EXPECT_EQ(b->pageSlider()->frame(), c.slider);
    EXPECT_EQ(b->pageSlider()->minimumValue(), 0);
    // Slider values are page indexes from 0, so seven pages end at 6, while the caption counts
    // from 1.
    EXPECT_EQ(b->pageSlider()->maximumValue(), 6);
    EXPECT_TRUE(b->pageSlider()->isContinuous());
    EXPECT_EQ(b->titleLabel()->frame(), c.caption);
    EXPECT_EQ(b->titleLabel()->text(), "第1/7页");
    EXPECT_EQ(b->titleLabel()->font().size, c.captionFont);
    EXPECT_TRUE(b->titleLabel()->font().bold);
    EXPECT_EQ(b->titleLabel()->textColor(), ui::Color::rgb255(50, 17, 95));
    EXPECT_FALSE(b->dotView());
  }
}

TEST_F(NavBar, StartsAtTheGivenPage) {
  auto b = MyNavView::initWithFrame({0, 0, 150, 69}, 7, 3);
  EXPECT_EQ(b->pageSlider()->value(), 3);
  EXPECT_EQ(b->titleLabel()->text(), "第4/7页");
  // The pointer's place is the bar's width divided by the page count, times the value: 150 / 7 *
  // 3, about 64.3. It is not taken from the thumb's centre.
  EXPECT_NEAR(b->triangleView()->center().x, 150.0 / 7 * 3, 1e-9);
}

TEST_F(NavBar, FewerThanTwoPagesShowADotAndTheCaption) {
  struct Case {
    ui::DeviceKind kind;
    int pages;
    const char* caption;
    double dotTop, gap, captionHeight;
  };
  const Case cases[] = {
      {ui::DeviceKind::Phone, 1, "第1/1页", 26, 2.5, 12},
      {ui::DeviceKind::Phone, 0, "第1/0页", 26, 2.5, 12},
      {ui::DeviceKind::Pad, 1, "第1/1页", 30, 5, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    ui::Device::current().setKind(c.kind);
    auto b = MyNavView::initWithFrame({0, 0, 150, 69}, c.pages, 0);
    EXPECT_FALSE(b->pageSlider());
    EXPECT_FALSE(b->hitLabel());
    EXPECT_FALSE(b->triangleView());
    ASSERT_TRUE(b->dotView());
    const ui::Size dot = b->dotView()->image()->size();
    // The dot takes its size from its image, so the expected frames are worked out from that image
    // and the caption hangs below it by the gap.
    EXPECT_EQ(b->dotView()->frame(), (ui::Rect{(150 - dot.width) / 2, c.dotTop, dot.width, dot.height}));
    EXPECT_EQ(b->titleLabel()->frame(),
              (ui::Rect{40, c.dotTop + dot.height + c.gap, 70, c.captionHeight}));
    EXPECT_EQ(b->titleLabel()->text(), c.caption);
    // Without a slider the caption is 14 on both devices, whereas a phone bar with a slider uses
    // 12.
    EXPECT_EQ(b->titleLabel()->font().size, 14);
    // Moving such a bar only rewrites its caption.
    b->setValue(0);
    // There is no slider to move here, so setValue must cope with its absence.
    EXPECT_EQ(b->titleLabel()->text(), c.caption);
  }
}

TEST_F(NavBar, DragShowsThePopupAndReleaseSnapsToThePageUnderTheThumb) {
  showBar(7, 0);
  const ui::Point from = thumbCentre();
  const double track = bar->pageSlider()->bounds().width() - bar->pageSlider()->thumbSize().width;
  driver().press(from);
  // The thumb starts at value 0 and the range is 6, so 3.6 / 6 of the track puts it between two
  // pages.
  driver().moveTo({from.x + 3.6 / 6 * track, from.y});
  // While dragging: the popup names the page and follows the unrounded value.
  EXPECT_FALSE(bar->hitLabel()->isHidden());
  EXPECT_FALSE(bar->triangleView()->isHidden());
  // The fraction is cut off and one added: 3.6 becomes index 3, which is shown as page 4.
  EXPECT_EQ(bar->hitLabel()->text(), "第4页");
  EXPECT_NEAR(bar->pageSlider()->value(), 3.6, 1e-6);
  // Popup and pointer use the full 3.6, so both centres are at 150 / 7 * 3.6, about 77.1. Their
  // heights stay fixed: 10 is half of the popup's 20, and 23 is the pointer's top of 20 plus half
  // of its 6.
  EXPECT_NEAR(bar->hitLabel()->center().x, 150.0 / 7 * 3.6, 1e-4);
  EXPECT_EQ(bar->hitLabel()->center().y, 10);
  EXPECT_NEAR(bar->triangleView()->center().x, 150.0 / 7 * 3.6, 1e-4);
  EXPECT_EQ(bar->triangleView()->center().y, 23);
  EXPECT_EQ(bar->lastChangeValue(), 3);
  EXPECT_TRUE(bar->hasSliderChanged());
  EXPECT_EQ(bar->titleLabel()->text(), "第1/7页") << "the caption waits for the release";
  EXPECT_TRUE(recorder->pages.empty());
  // The popup and pointer lie in front of the slider within the bar.
  const auto& parts = bar->subviews();
  // The last subview is drawn in front, so the end of the list is where the popup has to be.
  EXPECT_EQ(parts.back(), bar->hitLabel());
  EXPECT_EQ(parts[parts.size() - 2], bar->triangleView());

  driver().release();
  // The whole drag gives a single report, sent at the release with the page index and not the
  // slider's fraction.
  EXPECT_EQ(recorder->pages, std::vector<int>{3});
  EXPECT_EQ(bar->titleLabel()->text(), "第4/7页");
  EXPECT_EQ(bar->pageSlider()->value(), 3);
  EXPECT_TRUE(bar->hitLabel()->isHidden());
  EXPECT_TRUE(bar->triangleView()->isHidden());
  EXPECT_FALSE(bar->hasSliderChanged());
}

TEST_F(NavBar, DraggingBringsTheBarInFrontOfItsNeighbours) {
  showBar(7, 0);
  // Something laid over the bar later, as the cover grid is.
  auto cover = ui::View::make<ui::View>(ui::Rect{0, 300, 320, 58});
  // The cover reaches down to 358 and the bar begins at 347, so they overlap by 11 points, just
  // where the popup appears.
  driver().window()->addSubview(cover);
  const ui::Point from = thumbCentre();
  driver().press(from);
  driver().moveTo({from.x + 40, from.y});
  EXPECT_EQ(driver().window()->subviews().back(), bar);
  driver().release();
}

TEST_F(NavBar, OnlyTheVeryEndChoosesTheLastPage) {
  struct Case {
    double value;
    int page;
  };
  // The value is cut, not rounded: 5.97 still gives 5, and only a thumb at the very end gives 6.
  const Case cases[] = {{6, 6}, {5.97, 5}, {0.99, 0}, {2.5, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    apptest::resetWorld();
    // The recorder is shared by the cases, so the pages of the one before must go.
    recorder->pages.clear();
    showBar(7, 0);
    dragThumbTo(c.value);
    EXPECT_EQ(recorder->pages, std::vector<int>{c.page});
    EXPECT_EQ(bar->pageSlider()->value(), c.page);
    EXPECT_EQ(bar->titleLabel()->text(), "第" + std::to_string(c.page + 1) + "/7页");
  }
}

TEST_F(NavBar, TouchWithoutMovingReportsNothing) {
  showBar(7, 2);
  const ui::Point at = thumbCentre();
  driver().press(at);
  driver().release();
  // The value never changed between press and release, so there is no page to report.
  EXPECT_TRUE(recorder->pages.empty());
  EXPECT_EQ(bar->titleLabel()->text(), "第3/7页");
  EXPECT_EQ(bar->pageSlider()->value(), 2);
  EXPECT_TRUE(bar->hitLabel()->isHidden());
}

TEST_F(NavBar, SetValueMovesTheThumbWithoutTellingTheDelegate) {
  showBar(7, 0);
  bar->setValue(6);
  EXPECT_EQ(bar->titleLabel()->text(), "第7/7页");
  EXPECT_EQ(bar->pageSlider()->value(), 6);
  // At the highest value the thumb's right edge meets the slider's end, which is why dragThumbTo
  // takes one thumb off the track.
  EXPECT_EQ(bar->pageSlider()->thumbRect().maxX(), bar->pageSlider()->bounds().width());
  // Only dragging updates lastChangeValue; a move from outside leaves it as it was.
  EXPECT_EQ(bar->lastChangeValue(), 0);
  EXPECT_TRUE(recorder->pages.empty());
  // A later drag starts from where the bar was moved to.
  dragThumbTo(4);
  EXPECT_EQ(recorder->pages, std::vector<int>{4});
}

TEST_F(NavBar, AGoneDelegateIsNotCalled) {
  showBar(7, 0);
  recorder.reset();
  dragThumbTo(2);
  // The bar finishes its own work without a listener: the caption still follows the release.
  EXPECT_EQ(bar->titleLabel()->text(), "第3/7页");
}
