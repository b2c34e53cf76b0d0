// The reader's page model: slots in both reading directions, the three
// recycled page views, jumps, drags, page arrivals, the next-chapter prompt
// and the positions reported to the owner.

#include <gtest/gtest.h>

#include "Base/ABC.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/ScaledImageCache.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Reader/ReaderTestSupport.h"

using apptest::driver;
using namespace readertest;

namespace {

constexpr double W = 320;

// x of the slot a page view stands in.
int slotOf(const MyImageView& view) { return static_cast<int>((view.frame().minX() - 1) / W); }

void tapThird(const ContentViewController& reader, int third) {
  // Below the hint toasts in the middle of the screen.
  driver().tap(inWindow(reader, {W / 6 + third * W / 3, 350}));
  driver().advance(1.0);
}

// A finger across most of the strip; leftward means "show what lies right".
void dragStrip(const ContentViewController& reader, bool leftward) {
  const ui::Point a = inWindow(reader, {260, 200}), b = inWindow(reader, {60, 200});
  if (leftward)
    driver().drag(a, b, 0.3);
  else
    driver().drag(b, a, 0.3);
  driver().advance(1.0);
}

}  // namespace

TEST(ReaderPages, OpeningRightToLeftMirrorsTheSlots) {
  auto urls = pageUrls(10);
  writePages(urls);
  auto o = open(urls, 3, /*orderIndex=*/1);
  auto& r = *o.reader;
  EXPECT_DOUBLE_EQ(r.baseScrollView()->contentOffset().x, 6 * W);
  EXPECT_EQ(r.baseScrollView()->contentSize().width, 10 * W);
  EXPECT_EQ(slotOf(*r.midImgView()), 6);
  EXPECT_EQ(slotOf(*r.preImgView()), 7);
  EXPECT_EQ(slotOf(*r.nextImgView()), 5);
  EXPECT_EQ(pageShown(*r.preImgView()), 2);
  EXPECT_EQ(pageShown(*r.midImgView()), 3);
  EXPECT_EQ(pageShown(*r.nextImgView()), 4);
  // A one-point black margin around every page.
  EXPECT_EQ(r.midImgView()->frame(), (ui::Rect{6 * W + 1, 1, W - 2, 430 - 2}));
  // The first position goes out with the opening.
  ASSERT_FALSE(o.owner->saved.empty());
  EXPECT_EQ(pageOf(o.owner->saved.back()), 3);
  EXPECT_EQ(o.owner->saved.back()["chapterIndex"].intValue(), 4);
}

TEST(ReaderPages, MovingByOneReusesTwoViewsAndLoadsOnePage) {
  auto urls = pageUrls(10);
  writePages(urls);
  auto o = open(urls, 5);
  auto& r = *o.reader;
  auto pre = r.preImgView(), mid = r.midImgView(), next = r.nextImgView();

  tapThird(r, 2);  // forward
  EXPECT_EQ(r.currentPage(), 6);
  EXPECT_EQ(r.preImgView(), mid);
  EXPECT_EQ(r.midImgView(), next);
  EXPECT_EQ(r.nextImgView(), pre) << "the old previous view is refilled as the next";
  EXPECT_EQ(pageShown(*r.nextImgView()), 7);
  EXPECT_EQ(slotOf(*r.nextImgView()), 7);

  tapThird(r, 0);  // back
  EXPECT_EQ(r.currentPage(), 5);
  EXPECT_EQ(r.preImgView(), pre);
  EXPECT_EQ(r.midImgView(), mid);
  EXPECT_EQ(pageShown(*r.preImgView()), 4);
  EXPECT_EQ(slotOf(*r.preImgView()), 4);
  std::vector<int> pages;
  for (auto& p : o.owner->saved) pages.push_back(pageOf(p));
  EXPECT_EQ(pages, (std::vector<int>{5, 6, 5}));
}

TEST(ReaderPages, DraggingTheStripPagesInTheReadingDirection) {
  struct Case {
    int order;
    bool leftward;
    int expected;
  } cases[] = {{0, true, 4}, {0, false, 2}, {1, true, 2}, {1, false, 4}};
  auto urls = pageUrls(8);
  writePages(urls);
  for (const auto& c : cases) {
    auto o = open(urls, 3, c.order);
    dragStrip(*o.reader, c.leftward);
    EXPECT_EQ(o.reader->currentPage(), c.expected) << "order " << c.order << " leftward " << c.leftward;
    EXPECT_EQ(pageShown(*o.reader->midImgView()), c.expected);
    EXPECT_EQ(pageOf(o.owner->saved.back()), c.expected);
    EXPECT_TRUE(o.reader->baseScrollView()->isUserInteractionEnabled()) << "the pause after a drag ends";
    EXPECT_FALSE(ui::AlertView::visibleAlert());
  }
}

TEST(ReaderPages, TapsByThirdsFollowTheDirection) {
  struct Case {
    int order, page, third, expected;
  } cases[] = {
      {0, 3, 2, 4}, {0, 3, 0, 2},
      // Reading right to left, the left third goes forward.
      {1, 0, 0, 1}, {1, 0, 2, 0}, {0, 0, 0, 0},
  };
  auto urls = pageUrls(10);
  writePages(urls);
  for (const auto& c : cases) {
    auto o = open(urls, c.page, c.order);
    const auto reports = o.owner->saved.size();
    tapThird(*o.reader, c.third);
    EXPECT_EQ(o.reader->currentPage(), c.expected) << c.order << " " << c.page << " " << c.third;
    if (c.expected == c.page) {
      EXPECT_EQ(o.owner->saved.size(), reports) << "a refused page reports nothing";
    }
    EXPECT_FALSE(ui::AlertView::visibleAlert());
  }
}

TEST(ReaderPages, JumpOnThePageBarRefillsAllThree) {
  auto urls = pageUrls(10);
  writePages(urls);
  auto o = open(urls, 3);
  auto& r = *o.reader;
  tapThird(r, 1);  // bars in
  auto bar = r.pageNavView();
  ASSERT_GE(bar->frame().minY(), 0);
  ASSERT_LT(bar->frame().minY(), 480);
  // Ten dots over 150 points from x = 85: the last dot's centre.
  const ui::Point thumb = bar->convertPointToView({85 + 9 * 15 + 7.5, bar->y() + 7.5}, nullptr);
  driver().press(thumb);
  driver().release();
  driver().advance(1.0);
  EXPECT_EQ(r.currentPage(), 9);
  EXPECT_EQ(pageShown(*r.midImgView()), 9);
  EXPECT_EQ(pageShown(*r.preImgView()), 8);
  EXPECT_EQ(pageShown(*r.nextImgView()), -1) << "nothing after the last page";
  EXPECT_LT(r.nextImgView()->frame().minX(), 0) << "the empty view is parked out of sight";
  EXPECT_FALSE(r.nextImgView()->activityView()->isHidden());
  EXPECT_EQ(r.pageNavView()->currentPage(), 9);
  EXPECT_EQ(r.pageNavView()->currentPageLabel()->text(), "第10/10页");
}

TEST(ReaderPages, OnePageChapterAsksOnEveryForwardMove) {
  auto urls = pageUrls(1);
  writePages(urls);
  auto o = open(urls, 0);
  auto& r = *o.reader;
  EXPECT_EQ(pageShown(*r.midImgView()), 0);
  EXPECT_LT(r.preImgView()->frame().minX(), 0);
  EXPECT_LT(r.nextImgView()->frame().minX(), 0);
  tapThird(r, 2);
  auto alert = ui::AlertView::visibleAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "温馨提示");
  EXPECT_EQ(alert->message(), "继续阅读下一章节吗?");
  ASSERT_EQ(alert->numberOfButtons(), 2);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "否");
  EXPECT_EQ(alert->buttonTitleAtIndex(1), "是");
  alert->pressButtonAtIndex(0);
  driver().advance(0.5);
  EXPECT_TRUE(o.owner->nextChapterAsked.empty());
  // A drag that cannot leave the last page asks too.
  dragStrip(r, true);
  ASSERT_TRUE(ui::AlertView::visibleAlert());
  ui::AlertView::visibleAlert()->pressButtonAtIndex(0);
}

TEST(ReaderPages, NextChapterPromptAcceptedOrRefusedByTheOwner) {
  auto urls = pageUrls(4);
  writePages(urls);
  auto next = pageUrls(3, "c2");
  writePages(next);
  for (bool ownerHasNext : {false, true}) {
    auto o = open(urls, 3, 0, ownerHasNext ? 4 : 0);
    if (ownerHasNext) o.owner->nextChapterUrls = next;
    tapThird(*o.reader, 2);
    auto alert = ui::AlertView::visibleAlert();
    ASSERT_TRUE(alert);
    alert->pressButtonAtIndex(1);
    driver().advance(0.5);
    auto& r = *o.reader;
    ASSERT_EQ(o.owner->nextChapterAsked.size(), 1u);
    if (ownerHasNext) {
      EXPECT_EQ(o.owner->nextChapterAsked[0], 3);
      EXPECT_EQ(r.currentPage(), 0);
      EXPECT_EQ(r.imageCount(), 3);
      EXPECT_EQ(r.titleLabel()->text(), "第2话");
      EXPECT_EQ(pageShown(*r.midImgView()), 0);
      EXPECT_EQ(r.baseScrollView()->contentSize().width, 3 * W);
      EXPECT_EQ(r.pageNavView()->maxPage(), 3);
    } else {
      // The newest chapter: the owner is asked for index -1 and refuses.
      EXPECT_EQ(o.owner->nextChapterAsked[0], -1);
      EXPECT_EQ(r.currentPage(), 3);
      EXPECT_EQ(pageShown(*r.midImgView()), 3);
      EXPECT_EQ(r.titleLabel()->text(), kChapter);
    }
  }
}

TEST(ReaderPages, ArrivingPagesFadeIntoTheirViewOnly) {
  auto urls = pageUrls(10, "arriving");
  for (int i : {3, 4}) writePage(urls, i);
  auto o = open(urls, 4);
  auto& r = *o.reader;
  EXPECT_EQ(pageShown(*r.nextImgView()), -1);
  EXPECT_FALSE(r.nextImgView()->activityView()->isHidden()) << "a page not downloaded yet spins";

  writePage(urls, 5);
  writePage(urls, 6);
  struct Arrival {
    std::string book, chapter;
    int index;
  } ignored[] = {{"comic/78/", kChapter, 5}, {kBook, "第4话", 5}, {kBook, kChapter, 6},
                 {kBook, kChapter, -1},       {kBook, kChapter, 10}, {"", "", 5}};
  for (const auto& a : ignored) r.loadImgOfBook(a.book, a.chapter, a.index);
  EXPECT_EQ(pageShown(*r.nextImgView()), -1);

  r.loadImgOfBook(kBook, kChapter, 5);
  ASSERT_TRUE(readertest::waitForDecodes({r.nextImgView()}));
  EXPECT_EQ(pageShown(*r.nextImgView()), 5);
  EXPECT_LT(r.nextImgView()->imageView()->presentationAlpha(), 0.5) << "fading in";
  EXPECT_TRUE(r.nextImgView()->activityView()->isHidden());
  driver().advance(1.0);
  EXPECT_DOUBLE_EQ(r.nextImgView()->imageView()->presentationAlpha(), 1.0);
  EXPECT_EQ(slotOf(*r.nextImgView()), 5) << "the view keeps its place";
  // Page 6 arrived while two pages ahead: read from its file when paged to.
  tapThird(r, 2);
  EXPECT_EQ(pageShown(*r.nextImgView()), 6);
}

TEST(ReaderPages, ChangingTheDirectionKeepsThePage) {
  auto urls = pageUrls(10);
  writePages(urls);
  auto o = open(urls, 0);
  auto& r = *o.reader;
  o.app->setOrderIndex(1);
  r.gotoCurrentPage();
  driver().advance(0.5);
  ASSERT_TRUE(readertest::waitForDecodes({r.preImgView(), r.midImgView(), r.nextImgView()}));
  EXPECT_DOUBLE_EQ(r.baseScrollView()->contentOffset().x, 9 * W);
  EXPECT_EQ(slotOf(*r.midImgView()), 9);
  EXPECT_EQ(slotOf(*r.nextImgView()), 8);
  EXPECT_EQ(pageShown(*r.midImgView()), 0);
  EXPECT_EQ(r.currentPage(), 0);
}

TEST(ReaderPages, PagesOutsideTheChapterAreRefused) {
  auto urls = pageUrls(5);
  writePages(urls);
  auto o = open(urls, 2);
  auto& r = *o.reader;
  const auto reports = o.owner->saved.size();
  r.gotoPage(-1);
  EXPECT_EQ(r.currentPage(), 2);
  EXPECT_EQ(o.owner->saved.size(), reports);
  r.gotoPage(5);
  ASSERT_TRUE(ui::AlertView::visibleAlert());
  ui::AlertView::visibleAlert()->pressButtonAtIndex(0);
  EXPECT_EQ(r.currentPage(), 2);
  // The same page again reloads and reports again.
  r.gotoPage(2);
  EXPECT_EQ(o.owner->saved.size(), reports + 1);

  // A reader given no pages does not move.
  auto empty = std::make_shared<ContentViewController>();
  empty->setImgUrls({}, kBook, kChapter, 0, 0);
  empty->gotoPage(0);
  empty->gotoPage(3);
  EXPECT_FALSE(ui::AlertView::visibleAlert());
}

TEST(ReaderPages, ReleasedAfterLeaving) {
  auto urls = pageUrls(3);
  writePages(urls);
  std::weak_ptr<ContentViewController> weak;
  {
    auto o = open(urls, 1);
    weak = o.reader;
    o.reader->touchBackBtn();
    driver().advance(1.0);
    ASSERT_EQ(o.owner->leftWith.size(), 1u);
    EXPECT_EQ(pageOf(o.owner->leftWith[0]), 1);
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
    EXPECT_NE(o.nav->topViewController(), o.reader);
    o.app->setContentViewController(nullptr);
  }
  driver().advance(1.0);
  EXPECT_TRUE(weak.expired());
}

TEST(ReaderPages, LeavingWhileTheHintFadesOut) {
  // The direction hint fades out from 2 s on; its fade ends (and the toast
  // leaves) while the reader's view is being taken off the window.
  auto urls = pageUrls(3);
  writePages(urls);
  auto o = open(urls, 0);
  auto label = driver().findViewWithText("➡➡➡➡➡");
  ASSERT_TRUE(label);
  auto toast = label->superview();
  driver().advance(1.7);
  ASSERT_TRUE(toast->superview()) << "still fading";
  ASSERT_TRUE(toast->hasRunningAnimations());
  o.nav->popViewController(ui::Animated::No);
  driver().advance(1.0);
  EXPECT_FALSE(toast->superview());
}

TEST(ReaderPages, ChapterFetchedFromTheSiteIsReadAsItArrives) {
  // A real chapter of the demo site: its pages come over loopback from the
  // chosen image host and are written under their file-cache names, as the
  // download queue does, each arrival relayed to the open reader.
  auto& site = apptest::site();
  const auto& chapter = site.catalog().comics.at(0).chapters.at(0);
  const auto paths = chapter.imagePaths();
  ASSERT_GE(paths.size(), 3u);
  // The site draws each picture (with text) on its first request: drawn here
  // on the main thread, it never draws beside the window's text drawing.
  for (int i : {0, 1}) site.contentFor(paths[static_cast<std::size_t>(i)]);
  auto o = open(paths, 0);
  auto& r = *o.reader;
  const std::string host = o.app->webOfDownload();
  ASSERT_FALSE(host.empty());
  for (int i : {1, 0}) {
    auto reply = net::HttpClient::shared().get(host + paths[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(reply.ok() && reply.status == 200) << host + paths[static_cast<std::size_t>(i)];
    ASSERT_TRUE(ABC::s_writeToFile(reply.body, paths[static_cast<std::size_t>(i)], "jpg"));
    r.loadImgOfBook(kBook, kChapter, i);
  }
  // The site's pages are of real size: they decode on the page views' worker.
  ASSERT_TRUE(waitForDecodes({r.midImgView(), r.nextImgView()}));
  driver().advance(1.0);
  EXPECT_TRUE(r.midImgView()->imageView()->image());
  EXPECT_GT(r.midImgView()->imgSize().width, 0);
  EXPECT_TRUE(r.nextImgView()->imageView()->image());
  EXPECT_TRUE(r.midImgView()->activityView()->isHidden());
  tapThird(r, 2);
  EXPECT_EQ(r.currentPage(), 1);
  EXPECT_FALSE(r.nextImgView()->imageView()->image()) << "page 3 is not fetched yet";
  EXPECT_FALSE(r.nextImgView()->activityView()->isHidden());
}

TEST(ReaderPages, TurnBetweenLargePagesMovesPicturesWithoutResamplingThem) {
  const auto urls = pageUrls(4, "art");
  for (int i = 0; i < 4; ++i) writeArtPage(urls[static_cast<std::size_t>(i)], 1600, 2400, 10 + i);
  auto o = open(urls, 1);
  auto& r = *o.reader;
  ASSERT_TRUE(waitForDecodes({r.preImgView(), r.midImgView(), r.nextImgView()}));
  driver().advance(2.5);  // past the arrow hint
  expectPictureDrawnAsIs(*r.midImgView(), *driver().snapshot());

  const auto before = ui::scaledImagePaintCount();
  auto next = r.nextImgView();
  driver().tap(inWindow(r, {W * 5 / 6, 350}));
  // Frame by frame through the delay of the tap and the 0.3 s slide.
  for (int frame = 0; frame < 60; ++frame) driver().advance(1.0 / 60);
  EXPECT_EQ(r.currentPage(), 2);
  EXPECT_EQ(r.midImgView(), next);
  EXPECT_EQ(ui::scaledImagePaintCount(), before) << "every frame of the turn copied pictures at their size";
  expectPictureDrawnAsIs(*r.midImgView(), *driver().snapshot());
  ASSERT_TRUE(waitForDecodes({r.nextImgView()}));
}
