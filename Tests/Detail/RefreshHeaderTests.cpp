// The pull-to-refresh header over a real table: its looks as the table is
// pulled, the refresh on letting go past the threshold, and the collapse
// after finishRefresh.

#include <gtest/gtest.h>

#include <numbers>

#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TableView.h"
#include "Src/Shell/TableRefreshHeaderView.h"
#include "Tests/App/AppTestSupport.h"

using apptest::driver;

namespace {

// Stands in for the screen that owns the table: it counts the refreshes asked for and hands out
// the date a test has set, or no date at all.
struct Owner : TableRefeshDelegate {
  std::optional<std::string> date;
  int refreshes = 0;
  std::optional<std::string> getRefreshDate() override { return date; }
  void doRefresh() override { ++refreshes; }
};

// Members are built in the order they are declared, so the table exists when the header is made
// from it. The fixture holds the owner, and a test can let go of it.
struct Fixture {
  std::shared_ptr<ui::TableView> table = ui::View::make<ui::TableView>(ui::Rect{0, 20, 320, 400});
  std::shared_ptr<TableRefreshHeaderView> header = TableRefreshHeaderView::initWithTableView(table);
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();

  Fixture() {
    apptest::resetWorld();
    header->setTableDelegate(owner);
    table->addSubview(header);
    driver().window()->addSubview(table);
  }
  std::string status() const {
    return std::dynamic_pointer_cast<ui::Label>(header->viewWithTag(TableRefreshHeaderView::kStatusTag))->text();
  }
  std::shared_ptr<ui::ImageView> arrow() const {
    return std::dynamic_pointer_cast<ui::ImageView>(header->viewWithTag(TableRefreshHeaderView::kArrowTag));
  }
  std::shared_ptr<ui::ActivityIndicator> spinner() const {
    return std::dynamic_pointer_cast<ui::ActivityIndicator>(header->viewWithTag(TableRefreshHeaderView::kSpinnerTag));
  }
  // The header is told of the new offset by hand, in the part of the screen that passes on the
  // table's scrolling.
  void scrollTo(double y) {
    table->setContentOffset({0, y});
    header->tableDidScrolling();
  }
};

}  // namespace

TEST(RefreshHeader, SitsAboveTheFirstRowInTheRestingLook) {
  Fixture f;
  // 70 high and placed at -70, the header ends exactly where the first row begins, so it stays out
  // of sight until the table is pulled.
  EXPECT_EQ(f.header->frame(), (ui::Rect{0, -70, 320, 70}));
  EXPECT_EQ(f.status(), "继续下拉刷新");
  ASSERT_TRUE(f.arrow());
  EXPECT_EQ(f.arrow()->frame(), (ui::Rect{79, 28, 17, 23}));
  EXPECT_FALSE(f.arrow()->isHidden());
  ASSERT_TRUE(f.spinner());
  EXPECT_FALSE(f.spinner()->isAnimating());
}

// The switch has two thresholds. At -90 the look turns, at -70 it holds although the pull is
// shorter, and at -40 it turns back; -60 from rest changes nothing. The arrow goes on to a full
// turn instead of back to 0.
TEST(RefreshHeader, StatusFollowsThePullBothWays) {
  Fixture f;
  struct Step {
    double offset;
    const char* status;
    double arrowAngle;  // the arrow's rotation after the step
  } steps[] = {
      {-60, "继续下拉刷新", 0},
      {-90, "松开立即刷新", std::numbers::pi},
      {-70, "松开立即刷新", std::numbers::pi},  // between the thresholds nothing changes
      {-40, "继续下拉刷新", 2 * std::numbers::pi},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.offset);
    f.scrollTo(s.offset);
    driver().advance(0.5);  // the arrow's turn takes 0.4 s
    EXPECT_EQ(f.status(), s.status);
    EXPECT_EQ(f.arrow()->transform(), ui::AffineTransform::rotation(s.arrowAngle));
  }
  EXPECT_EQ(f.owner->refreshes, 0);
}

TEST(RefreshHeader, LettingGoShortOfTheThresholdDoesNotRefresh) {
  Fixture f;
  f.scrollTo(-60);
  f.header->tableEndDragging();
  EXPECT_EQ(f.owner->refreshes, 0);
  EXPECT_EQ(f.table->contentInset(), ui::EdgeInsets{});
  EXPECT_EQ(f.status(), "继续下拉刷新");
}

TEST(RefreshHeader, LettingGoPastTheThresholdRefreshesUntilFinished) {
  Fixture f;
  f.header->tableBeginDragging();
  f.scrollTo(-90);
  f.header->tableEndDragging();
  EXPECT_EQ(f.owner->refreshes, 1);
  // The top inset of 60 holds the header open while the refresh runs.
  EXPECT_EQ(f.table->contentInset(), (ui::EdgeInsets{60, 0, 0, 0}));
  f.scrollTo(-60);  // the table springs back to the inset
  EXPECT_EQ(f.status(), "正在刷新");
  EXPECT_TRUE(f.arrow()->isHidden());
  EXPECT_TRUE(f.spinner()->isAnimating());

  f.header->finishRefresh();
  driver().advance(0.4);
  EXPECT_EQ(f.table->contentInset(), (ui::EdgeInsets{60, 0, 0, 0})) << "the collapse waits half a second";
  // This makes 0.4 + 0.5 = 0.9 s after finishRefresh, past the half-second wait.
  driver().advance(0.5);
  EXPECT_EQ(f.table->contentInset(), ui::EdgeInsets{});
  EXPECT_FALSE(f.spinner()->isAnimating());
  EXPECT_TRUE(f.table->isUserInteractionEnabled());
}

TEST(RefreshHeader, DateLineComesFromTheOwnerAtEachDrag) {
  Fixture f;
  auto dateText = [&] {
    return std::dynamic_pointer_cast<ui::Label>(f.header->viewWithTag(TableRefreshHeaderView::kDateTag))->text();
  };
  EXPECT_EQ(dateText(), "") << "an owner without a date leaves the line empty";
  f.owner->date = "更新于:05-06 07:08:09";
  f.header->tableBeginDragging();
  EXPECT_EQ(dateText(), "更新于:05-06 07:08:09");
  // Status, date, arrow and spinner. Subviews added on top of the old ones at the drag would make
  // eight.
  EXPECT_EQ(f.header->subviews().size(), 4u) << "rebuilding replaces the subviews";
}

// finishRefresh is not called here: the new drag by itself takes the inset back to zero and
// restores the resting look.
TEST(RefreshHeader, ADragDuringARefreshCollapsesItAndTheTableStillScrolls) {
  Fixture f;
  f.scrollTo(-90);
  f.header->tableEndDragging();
  driver().advance(0.5);
  f.header->tableBeginDragging();
  driver().advance(0.5);
  EXPECT_EQ(f.table->contentInset(), ui::EdgeInsets{});
  EXPECT_EQ(f.status(), "继续下拉刷新");
  EXPECT_TRUE(f.table->isUserInteractionEnabled());
}

TEST(RefreshHeader, ReleasedOwnerIsNotCalled) {
  Fixture f;
  // The fixture held the last owning reference, so the owner is gone now. The header still opens
  // for a refresh, with nobody to call.
  f.owner.reset();
  f.scrollTo(-90);
  f.header->tableEndDragging();  // must not reach the released owner
  EXPECT_EQ(f.table->contentInset(), (ui::EdgeInsets{60, 0, 0, 0}));
}
