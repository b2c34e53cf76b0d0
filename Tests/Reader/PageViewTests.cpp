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

// Logs callbacks in the order they come, so a test compares the whole sequence and catches an
// extra or misplaced call as well as a missing one.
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

// Tests that loop over cases build a fixture inside the loop, so no log entry, zoom or waiting tap
// passes from one case to the next.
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
  // The window would otherwise go on holding the page as a subview after the fixture drops its own
  // pointer.
  ~PageFixture() { page->removeFromSuperview(); }

  // Returns once the decode is done, so callers can check the result straight away. Tests that
  // look at the state during a decode call setImgWithImgName themselves.
  std::string show(double w, double h) {
    // The size, cut to whole numbers, is all that names the file: 150.5 x 500 would find the
    // picture written for 150 x 500.
    const std::vector<std::string> urls = {"img/test/" + std::to_string(static_cast<int>(w)) + "x" +
                                           std::to_string(static_cast<int>(h)) + ".jpg"};
    const std::string path = ABC::s_getFilePathWithUrl(urls[0], "jpg");
    // One file per size for the whole run: the pictures are plain colour.
    if (!std::filesystem::exists(path)) readertest::writePage(urls, 0, w, h);
    page->setImgWithImgName(path, false);
    EXPECT_TRUE(readertest::waitForDecodes({page}));
    return path;
  }
};

}  // namespace

// The expected offsets come from fitting the picture, doubling it and aligning a corner. 150 x 500
// fits the page as 120 x 400 and zooms to 240 x 800 within 600 x 800, leaving side bands of 180.
// Order 0 starts at the picture's left edge, x 180; order 1 brings its right edge, 420, to the
// page's right edge: 420 - 300 = 120. 500 x 150 zooms to 600 x 180, so its top lies at (800 - 180)
// / 2 = 310.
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
    // Both taps land in the middle third, so a single tap let through would add "middle" and
    // "once" here.
    EXPECT_EQ(f.delegate->log, (std::vector<std::string>{"double", "twice"})) << "no single tap on the way";
  }
}

TEST(PageView, DoubleTapAfterAPinchZoomsThenReturns) {
  PageFixture f;
  f.show(600, 800);
  f.page->setZoomScale(3);
  // isZoomed does not follow the scale: set to 3 directly, the page still counts as not zoomed. So
  // the next double tap goes to 2 and not back to 1.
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

// Either side can pass a limit. With a side of 3500 the picture is decoded at page size, from 3501
// to 5000 it is redrawn smaller, and at 5001 tooLarge.png takes its place.
TEST(PageView, OversizedPicturesAreRedrawnOrReplaced) {
  auto tooLarge = ui::Image::imageNamed("tooLarge.png");
  // Stops on a missing resource: with a null tooLarge, the inequality check for redrawn pictures
  // would pass without proving anything.
  ASSERT_TRUE(tooLarge);
  struct Case {
    double w, h;
    enum { AtPageSize, Redrawn, Replaced } shown;
  } cases[] = {{3500, 10, Case::AtPageSize}, {3501, 10, Case::Redrawn}, {10, 3501, Case::Redrawn},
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
      case Case::AtPageSize:
        // Decoded at the page's pixels: 300 points at scale 2.
        EXPECT_EQ(picture->pixelSize().width, 600);
        EXPECT_DOUBLE_EQ(picture->size().width, 300);
        break;
      case Case::Redrawn:
        // Twice the page width across, the height in proportion.
        EXPECT_LE(picture->size().width, 600) << c.w << "x" << c.h;
        // For 3501 x 10 the height in proportion is 600 * 10 / 3501, about 1.7; the extra 1 leaves
        // room for rounding up to 2.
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

// The checks at 0.35 s and 0.45 s bracket the delay. A border belongs to the third on its right:
// on the 300-point page 99 is left, 100 and 199 are middle, 200 is right. No picture is loaded, so
// an empty page takes taps too.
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
  // Index 0 puts the base behind the page, so the tap still reaches the page.
  driver().window()->insertSubview(base, 0);
  EXPECT_TRUE(f.page->isBaseRefer());
  // 170 lies between 320 / 3 = 106.7 and 213.3, the middle of the base. Within the page it would
  // be 10 of 160, the left third.
  driver().tap({170, 200});
  driver().advance(0.5);
  EXPECT_EQ(f.delegate->log, (std::vector<std::string>{"middle", "once"}));
  base->removeFromSuperview();
}

// The action names the side to turn to, not the finger's direction: a leftward swipe logs "right",
// like a tap on the right third. Each drag ends in the opposite third, at 50 or 250, so the lift
// point alone would give the wrong action.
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

// The tap's delayed action is still waiting when the fixture goes. The delegate is made outside
// the block so that its log can be read afterwards, and one second is well past the delay, so an
// empty log means the action was dropped, not late.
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
  // Checked without waiting: this form has its picture as soon as it returns, while
  // setImgWithImgName leaves a decode running.
  ASSERT_TRUE(byName->imageView()->image());
  EXPECT_EQ(byName->imageView()->contentMode(), ui::ContentMode::AspectFill);
  EXPECT_TRUE(byName->imageView()->clipsToBounds());
  EXPECT_TRUE(byName->activityView()->isHidden());

  // An address the plain file cache holds is shown from it, without the
  // loader.
  const std::string address = "cover/plain.png";
  auto picture = ui::Image::imageWithColor({30, 40}, 1, 0, 0, 1);
  const std::string png = ABC::getFilePathWithUrl(address);
  std::filesystem::create_directories(std::filesystem::path(png).parent_path());
  ASSERT_TRUE(picture->writePng(png));
  auto bySrc = MyImageView::initWithFrameImgSrc({0, 0, 100, 100}, address, true);
  // This form shows its picture in an image view nested inside imageView(), so the test looks
  // there.
  auto inner = bySrc->imageView()->subviewsOfKind<ui::ImageView>();
  ASSERT_EQ(inner.size(), 1u);
  ASSERT_TRUE(apptest::waitForDecodedPictures());
  ASSERT_TRUE(inner[0]->image());
  EXPECT_DOUBLE_EQ(inner[0]->image()->size().width, 30);
  // One the cache lacks waits for the lazy loader.
  const auto waiting = ABC::sharedABC()->waitingImageLoadCount();
  auto pending = MyImageView::initWithFrameImgSrc({0, 0, 100, 100}, "cover/not-cached.png", false);
  // Compared with the count before, since the loader is shared and may already hold requests.
  EXPECT_EQ(ABC::sharedABC()->waitingImageLoadCount(), waiting + 1);
  // Keeps this request from staying in the shared queue for later tests.
  ABC::sharedABC()->cancelAllImgLoad();
}

// However small, a page from the network is decoded off the main thread: a
// hostile one within every limit cannot hold a frame.
TEST(PageView, ASmallPageIsDecodedOffTheMainThreadToo) {
  PageFixture f;
  const std::vector<std::string> urls = {"img/small/120x80.jpg"};
  readertest::writePage(urls, 0, 120, 80);
  f.page->clearImageOfView();
  // Set directly, since show() would wait for the decode and miss the state in between.
  f.page->setImgWithImgName(ABC::s_getFilePathWithUrl(urls[0], "jpg"), false);
  EXPECT_TRUE(f.page->isDecoding());
  EXPECT_FALSE(f.page->imageView()->image());
  ASSERT_TRUE(readertest::waitForDecodes({f.page}));
  ASSERT_TRUE(f.page->imageView()->image());
  EXPECT_TRUE(f.page->activityView()->isHidden());
}

// Pages of real size: decoded on the worker at the pixels the page area
// shows, the placeholder up meanwhile; drawn as decoded, pixel for pixel.
TEST(PageView, LargeJpegDecodesOffTheMainThreadAtThePageSize) {
  PageFixture f;
  const std::string path = readertest::writeArtPage("img/art/1600x2400.jpg", 1600, 2400, 1);
  f.page->clearImageOfView();
  f.page->setImgWithImgName(path, false);
  EXPECT_TRUE(f.page->isDecoding());
  EXPECT_FALSE(f.page->imageView()->image());
  EXPECT_FALSE(f.page->activityView()->isHidden()) << "the placeholder shows while the page decodes";
  EXPECT_EQ(f.page->imgSize(), (ui::Size{1600, 2400})) << "known from the header at once";
  auto waiting = driver().snapshot();
  // The picture to come starts about (600 - 533) / 2 = 33 pixels from the left, so pixel 40 would
  // show one drawn too early.
  EXPECT_EQ(waiting->pixelAt(40, 40), 0x000000ffu) << "black page, no picture yet";

  ASSERT_TRUE(readertest::waitForDecodes({f.page}));
  // The height binds: 800 / 2400 is a third, less than 600 / 1600, and a third of 1600 gives the
  // width of 533.
  auto picture = f.page->imageView()->image();
  ASSERT_TRUE(picture);
  // 300 x 400 points at scale 2, the picture's 2:3 kept.
  EXPECT_EQ(picture->pixelSize(), (ui::PixelSize{533, 800}));
  EXPECT_EQ(picture->originalPixelSize(), (ui::PixelSize{1600, 2400}));
  EXPECT_TRUE(f.page->activityView()->isHidden());
  readertest::expectPictureDrawnAsIs(*f.page, *driver().snapshot());
}

TEST(PageView, ZoomDecodesSharperUpToTheFileAndComesBackToTheFirstPicture) {
  PageFixture f;
  const std::string path = readertest::writeArtPage("img/art/1600x2400.jpg", 1600, 2400, 1);
  f.page->setImgWithImgName(path, false);
  ASSERT_TRUE(readertest::waitForDecodes({f.page}));
  // Kept to compare pointers at the end: the same object coming back shows that it was not decoded
  // again.
  auto rest = f.page->imageView()->image();
  ASSERT_TRUE(rest);

  driver().doubleTap({150, 200});
  driver().advance(1.0);
  ASSERT_NEAR(f.page->zoomScale(), 2, 1e-6);
  ASSERT_TRUE(readertest::waitForDecodes({f.page}));
  auto zoomed = f.page->imageView()->image();
  ASSERT_TRUE(zoomed);
  // The height is 800 * 2 = 1600 and the width 1600 * 2 / 3 = 1066.7, rounded to 1067. Doubling
  // the rounded 533 would give 1066.
  EXPECT_EQ(zoomed->pixelSize(), (ui::PixelSize{1067, 1600})) << "twice the pixels across";
  driver().flush();
  readertest::expectPictureDrawnAsIs(*f.page, *driver().snapshot());

  // Pinched to the limit of 5: no more pixels than the file has.
  driver().pinch({150, 200}, 3);
  driver().advance(1.0);
  ASSERT_NEAR(f.page->zoomScale(), 5, 1e-6);
  ASSERT_TRUE(readertest::waitForDecodes({f.page}));
  EXPECT_EQ(f.page->imageView()->image()->pixelSize(), (ui::PixelSize{1600, 2400}));

  // The pinch leaves the zoomed state of the first double tap in place, so this one goes back to
  // 1.
  driver().doubleTap({150, 200});
  driver().advance(1.0);
  ASSERT_NEAR(f.page->zoomScale(), 1, 1e-6);
  EXPECT_FALSE(f.page->isDecoding()) << "the picture at rest was kept";
  EXPECT_EQ(f.page->imageView()->image(), rest);
  driver().flush();
  readertest::expectPictureDrawnAsIs(*f.page, *driver().snapshot());
}

// A decode ends later than the call that starts it, so its result can arrive when the view has
// moved on. The two files differ in shape to tell them apart: tall decodes to 533 x 800, narrow to
// 400 x 800.
TEST(PageView, RefilledOrClearedViewNeverShowsAnOlderDecode) {
  PageFixture f;
  const std::string tall = readertest::writeArtPage("img/art/1600x2400.jpg", 1600, 2400, 1);
  const std::string narrow = readertest::writeArtPage("img/art/1200x2400.jpg", 1200, 2400, 2);
  f.page->clearImageOfView();
  f.page->setImgWithImgName(tall, false);
  f.page->clearImageOfView();
  f.page->setImgWithImgName(narrow, false);
  ASSERT_TRUE(readertest::waitForDecodes({f.page}));
  ASSERT_TRUE(f.page->imageView()->image());
  EXPECT_EQ(f.page->imageView()->image()->pixelSize(), (ui::PixelSize{400, 800}));
  EXPECT_EQ(f.page->imgSize(), (ui::Size{1200, 2400}));

  // Cleared while it decodes: the page stays empty, spinner turning.
  f.page->clearImageOfView();
  f.page->setImgWithImgName(tall, false);
  f.page->clearImageOfView();
  EXPECT_FALSE(f.page->isDecoding());
  // The condition is never true, so the loop turns for the full 0.3 s and a late result has time
  // to arrive. waitForDecodes would not do, as isDecoding is already false.
  foundation::RunLoop::main().runUntil([] { return false; }, 0.3);
  EXPECT_FALSE(f.page->imageView()->image());
  EXPECT_FALSE(f.page->activityView()->isHidden());
}
