// One zoomable page view on its own in the window: loading and the size
// limits, the reading start corner after a double tap, taps by thirds,
// double taps and swipes.

#include <gtest/gtest.h>

#include <filesystem>

#include "Base/ABC.h"
#include "Platform/UIKit/Image.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Reader/ReaderTestSupport.h"

using apptest::driver;

namespace {

class RecordingPageDelegate : public MyImageViewDelegate {
 public:
  void singleTouchLeft(MyImageView&) override { log.push_back("left"); }
  void singleTouchMiddle(MyImageView&) override { log.push_back("middle"); }
  void singleTouchRight(MyImageView&) override { log.push_back("right"); }
  void tapOnce(MyImageView&) override { log.push_back("once"); }
  void doubleTouch(MyImageView&) override { log.push_back("double"); }
  void tapTwice(MyImageView&) override { log.push_back("twice"); }
  std::vector<std::string> log;
};

struct PageFixture {
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<MyImageView> page;
  std::shared_ptr<RecordingPageDelegate> delegate = std::make_shared<RecordingPageDelegate>();

  // A 300 x 400 page at the window's top left, zoom factor 2.
  explicit PageFixture(int orderIndex = 0, ui::Rect frame = {0, 0, 300, 400}) {
    apptest::resetWorld();
    app = apptest::makeDelegate();
    app->setZoomDouble(2);
    app->setOrderIndex(orderIndex);
    page = MyImageView::initWithFrame(frame);
    page->setContentSize(frame.size);
    page->setDelegateForImageView(delegate);
    driver().window()->addSubview(page);
    driver().flush();
  }
  ~PageFixture() { page->removeFromSuperview(); }

  std::string show(double w, double h) {
    const std::vector<std::string> urls = {"img/test/" + std::to_string(static_cast<int>(w)) + "x" +
                                           std::to_string(static_cast<int>(h)) + ".jpg"};
    const std::string path = ABC::s_getFilePathWithUrl(urls[0], "jpg");
    // One file per size for the whole run: the pictures are plain colour.
    if (!std::filesystem::exists(path)) readertest::writePage(urls, 0, w, h);
    page->setImgWithImgName(path, false);
    return path;
  }
};

}  // namespace

TEST(PageView, DoubleTapScrollsToTheReadingStartCorner) {
  struct Case {
    double w, h;
    int order;
    ui::Point offset;
  } cases[] = {
      // Only the picture's shape counts: 150 x 500 stands for 600 x 2000,
      // and is quicker to draw zoomed.
      {150, 500, 0, {180, 0}},  // bands left and right
      {150, 500, 1, {120, 0}},
      {500, 150, 0, {0, 310}},  // bands above and below
      {500, 150, 1, {300, 310}},
      {300, 400, 0, {0, 0}},  // fills the page exactly
  };
  for (const auto& c : cases) {
    PageFixture f(c.order);
    f.show(c.w, c.h);
    driver().doubleTap({150, 200});
    driver().advance(1.0);
    EXPECT_NEAR(f.page->zoomScale(), 2, 1e-6);
    EXPECT_TRUE(f.page->isZoomed());
    EXPECT_NEAR(f.page->contentOffset().x, c.offset.x, 1e-6) << c.w << "x" << c.h << " order " << c.order;
    EXPECT_NEAR(f.page->contentOffset().y, c.offset.y, 1e-6) << c.w << "x" << c.h << " order " << c.order;
    EXPECT_EQ(f.delegate->log, (std::vector<std::string>{"double", "twice"})) << "no single tap on the way";
  }
}

TEST(PageView, DoubleTapAfterAPinchZoomsThenReturns) {
  PageFixture f;
  f.show(600, 800);
  f.page->setZoomScale(3);
  ASSERT_FALSE(f.page->isZoomed());
  driver().doubleTap({150, 200});
  driver().advance(1.0);
  EXPECT_NEAR(f.page->zoomScale(), 2, 1e-6);
  EXPECT_TRUE(f.page->isZoomed());
  driver().doubleTap({150, 200});
  driver().advance(1.0);
  EXPECT_NEAR(f.page->zoomScale(), 1, 1e-6);
  EXPECT_FALSE(f.page->isZoomed());
}

TEST(PageView, OversizedPicturesAreRedrawnOrReplaced) {
  auto tooLarge = ui::Image::imageNamed("tooLarge.png");
  ASSERT_TRUE(tooLarge);
  struct Case {
    double w, h;
    enum { AsIs, Redrawn, Replaced } shown;
  } cases[] = {{3500, 10, Case::AsIs},     {3501, 10, Case::Redrawn}, {10, 3501, Case::Redrawn},
               {5000, 10, Case::Redrawn},  {5001, 10, Case::Replaced}, {10, 5001, Case::Replaced}};
  for (const auto& c : cases) {
    PageFixture f;
    f.page->clearImageOfView();
    f.show(c.w, c.h);
    auto picture = f.page->imageView()->image();
    ASSERT_TRUE(picture) << c.w << "x" << c.h;
    EXPECT_EQ(f.page->imgSize(), (ui::Size{c.w, c.h})) << "the loaded size is kept";
    EXPECT_TRUE(f.page->activityView()->isHidden());
    switch (c.shown) {
      case Case::AsIs:
        EXPECT_DOUBLE_EQ(picture->size().width, c.w);
        break;
      case Case::Redrawn:
        // Twice the page width across, the height in proportion.
        EXPECT_LE(picture->size().width, 600) << c.w << "x" << c.h;
        EXPECT_LE(picture->size().height, 600 * c.h / c.w + 1) << c.w << "x" << c.h;
        EXPECT_NE(picture, tooLarge);
        break;
      case Case::Replaced:
        EXPECT_EQ(picture, tooLarge) << c.w << "x" << c.h;
        break;
    }
  }
}

TEST(PageView, MissingFileLeavesThePageSpinning) {
  PageFixture f;
  f.show(600, 800);
  f.page->clearImageOfView();
  EXPECT_FALSE(f.page->imageView()->image());
  EXPECT_FALSE(f.page->activityView()->isHidden());
  EXPECT_TRUE(f.page->activityView()->isAnimating());
  f.page->setImgWithImgName(ABC::s_getFilePathWithUrl("img/none/0.jpg", "jpg"), true);
  EXPECT_EQ(f.page->imgSize(), (ui::Size{0, 0}));
  EXPECT_FALSE(f.page->imageView()->image());
  EXPECT_FALSE(f.page->activityView()->isHidden());
  // Nothing loaded: no corner to scroll to.
  f.page->zoomViewWithFlag(true);
  driver().advance(1.0);
  EXPECT_EQ(f.page->contentOffset(), (ui::Point{0, 0}));
}

TEST(PageView, SingleTapsByThirdsActAfterADelay) {
  struct Case {
    double x;
    const char* action;
  } cases[] = {{99, "left"}, {100, "middle"}, {199, "middle"}, {200, "right"}, {299, "right"}};
  for (const auto& c : cases) {
    PageFixture f;
    driver().tap({c.x, 200});
    driver().advance(0.35);
    EXPECT_TRUE(f.delegate->log.empty()) << "a single tap waits for a second";
    driver().advance(0.1);
    EXPECT_EQ(f.delegate->log, (std::vector<std::string>{c.action, "once"})) << c.x;
  }
}

TEST(PageView, TapsAreMeasuredInTheBaseView) {
  // The page stands in the right half of a 320-point base view: a tap near
  // its own left edge is in the middle third of the base.
  PageFixture f(0, {160, 0, 160, 400});
  auto base = ui::View::make<ui::View>(ui::Rect{0, 0, 320, 400});
  f.page->setBaseView(base);
  driver().window()->insertSubview(base, 0);
  EXPECT_TRUE(f.page->isBaseRefer());
  driver().tap({170, 200});
  driver().advance(0.5);
  EXPECT_EQ(f.delegate->log, (std::vector<std::string>{"middle", "once"}));
  base->removeFromSuperview();
}

TEST(PageView, SwipesTurnIntoSideActions) {
  struct Case {
    double from, to;
    const char* action;
  } cases[] = {{250, 50, "right"}, {50, 250, "left"}};
  for (const auto& c : cases) {
    PageFixture f;
    driver().drag({c.from, 200}, {c.to, 200}, 0.3);
    driver().advance(0.3);
    EXPECT_TRUE(f.delegate->log.empty()) << "0.4 s after the last move";
    driver().advance(0.2);
    EXPECT_EQ(f.delegate->log, (std::vector<std::string>{c.action, "once"})) << c.from << " to " << c.to;
  }
  // A short swipe wins over the third the finger lifts in.
  PageFixture f;
  driver().drag({90, 200}, {60, 200}, 0.1, 3);
  driver().advance(0.5);
  EXPECT_EQ(f.delegate->log, (std::vector<std::string>{"right", "once"}));
}

TEST(PageView, ReleasedPageRunsNoPendingTap) {
  std::weak_ptr<MyImageView> weak;
  auto delegate = std::make_shared<RecordingPageDelegate>();
  {
    PageFixture f;
    f.page->setDelegateForImageView(delegate);
    driver().tap({150, 200});
    weak = f.page;
  }
  driver().advance(1.0);
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(delegate->log.empty());
}

TEST(PageView, PlainFormsShowAFileOrACachedAddress) {
  apptest::resetWorld();
  auto app = apptest::makeDelegate();
  const std::vector<std::string> urls = {"img/plain/a.jpg"};
  readertest::writePage(urls, 0, 120, 80);
  auto byName = MyImageView::initWithFrameImgName({0, 0, 100, 100}, ABC::s_getFilePathWithUrl(urls[0], "jpg"));
  ASSERT_TRUE(byName->imageView()->image());
  EXPECT_EQ(byName->imageView()->contentMode(), ui::ContentMode::AspectFill);
  EXPECT_TRUE(byName->imageView()->clipsToBounds());
  EXPECT_TRUE(byName->activityView()->isHidden());

  // An address the plain file cache holds is shown from it at once.
  const std::string address = "cover/plain.png";
  auto picture = ui::Image::imageWithColor({30, 40}, 1, 0, 0, 1);
  const std::string png = ABC::getFilePathWithUrl(address);
  std::filesystem::create_directories(std::filesystem::path(png).parent_path());
  ASSERT_TRUE(picture->writePng(png));
  auto bySrc = MyImageView::initWithFrameImgSrc({0, 0, 100, 100}, address, true);
  auto inner = bySrc->imageView()->subviewsOfKind<ui::ImageView>();
  ASSERT_EQ(inner.size(), 1u);
  ASSERT_TRUE(inner[0]->image());
  EXPECT_DOUBLE_EQ(inner[0]->image()->size().width, 30);
  // One the cache lacks waits for the lazy loader.
  const auto waiting = ABC::sharedABC()->waitingImageLoadCount();
  auto pending = MyImageView::initWithFrameImgSrc({0, 0, 100, 100}, "cover/not-cached.png", false);
  EXPECT_EQ(ABC::sharedABC()->waitingImageLoadCount(), waiting + 1);
  ABC::sharedABC()->cancelAllImgLoad();
}
