// The lazy image loader against the demo site: list order, one download at a
// time, the urgent head, the fade, animated GIFs, failed downloads, and views
// that stopped waiting for their picture.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Base/ABC.h"
#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/Screen.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/TempFolders.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;
using Record = ABC::ImageLoadRecord;

namespace {

std::shared_ptr<ABC> abc() { return ABC::sharedABC(); }

// The full address of comic i's cover, not in the cache.
std::string freshCover(int comic) {
  // The root ends in "/" and coverPath has no leading one, so plain joining gives the address.
  // Removing the file forces a real download, as covers stored by earlier tests would otherwise be
  // found in the cache.
  const std::string address = site().root() + site().catalog().comics.at(comic).coverPath;
  ABC::removeFileWithName(address);
  return address;
}

// The window holds the view too, so it outlives the test's own pointer until it is taken out of
// the window.
std::shared_ptr<ui::ImageView> coverView() {
  auto v = ui::View::make<ui::ImageView>(ui::Rect{10, 10, 60, 80});
  driver().window()->addSubview(v);
  return v;
}

// Looks through the site's log since the last clearLog(). Logged paths start with "/", which is
// dropped because the root already ends in one.
bool asked(const std::string& address) {
  for (auto& r : site().requests())
    if (site().root() + r.path.substr(1) == address) return true;
  return false;
}

// A one-colour PNG of w x h.
std::string colouredPng(int w, int h) {
  auto picture = ui::Image::imageWithColor({double(w), double(h)}, 0.2, 0.4, 0.6, 1);
  const std::string path = testsupport::makeTempDir("pic") + "/p.png";
  picture->writePng(path);
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A one-colour JPEG of w x h, encoded by the decoding library.
std::string colouredJpeg(int w, int h) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pb, 0x336699FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool saved = gdk_pixbuf_save_to_buffer(pb, &buffer, &size, "jpeg", nullptr, nullptr);
  std::string out = saved ? std::string(buffer, size) : std::string();
  g_free(buffer);
  g_object_unref(pb);
  return out;
}

// A one-colour picture stored in the cache under address.
ui::PixelSize cacheColouredPicture(const std::string& address, int w, int h) {
  const std::string png = colouredPng(w, h);
  EXPECT_TRUE(ABC::writeToFile(foundation::Value(foundation::Bytes(png.begin(), png.end())), address));
  return {w, h};
}

// The loader is one object for the whole process and its tick runs on from test to test. Records
// left in its list would load during a later test, so each test empties it when it ends.
class ImageLoader : public ::testing::Test {
 protected:
  void SetUp() override { apptest::resetWorld(); }
  void TearDown() override { abc()->cancelAllImgLoad(); }
};

}  // namespace

TEST_F(ImageLoader, CoversAppearOneAtATimeInListOrder) {
  std::vector<std::string> addresses = {freshCover(10), freshCover(11), freshCover(12)};
  std::vector<std::shared_ptr<ui::ImageView>> views;
  for (auto& a : addresses) {
    views.push_back(coverView());
    abc()->loadImage({views.back(), a, {}}, false);
  }
  std::vector<int> order;
  std::size_t mostDownloads = 0;
  // The condition doubles as a probe: pumpUntil evaluates it between small steps, so it sees the
  // download count and each cover soon after it appears.
  ASSERT_TRUE(pumpUntil([&] {
    mostDownloads = std::max(mostDownloads, abc()->loadImageDataPriorities().size());
    for (int i = 0; i < 3; ++i)
      if (views[i]->image() && std::find(order.begin(), order.end(), i) == order.end()) {
        // Entered once, at first sight of the picture, because the fade can only be caught then.
        // alpha() is already the final 1, while presentationAlpha() is what the screen shows at
        // that moment.
        order.push_back(i);
        // Each cover fades in from nothing over half a second.
        EXPECT_EQ(views[i]->alpha(), 1);
        EXPECT_LT(views[i]->presentationAlpha(), 1);
      }
    return order.size() == 3;
  }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_LE(mostDownloads, 1u);
  // A record without isOrigin fills the view; with isOrigin 1 the whole picture is fitted in, as
  // the cached picture test checks.
  EXPECT_EQ(views[0]->contentMode(), ui::ContentMode::AspectFill);
  for (auto& a : addresses) EXPECT_TRUE(ABC::fileExistsWithName(a));
  EXPECT_EQ(abc()->waitingImageLoadCount(), 0u);
}

TEST_F(ImageLoader, UrgentRecordIsTheNextOneLookedAt) {
  const std::string a = freshCover(20), b = freshCover(21), d = freshCover(22);
  demosite::Fault held;
  held.held = true;
  site().setFault(site().catalog().comics.at(20).coverPath, held);
  auto va = coverView(), vb = coverView(), vd = coverView();
  abc()->loadImage({va, a, {}}, false);
  abc()->loadImage({vb, b, {}}, false);
  ASSERT_TRUE(pumpUntil([&] { return asked(a); }));
  abc()->loadImage({vd, d, {}}, true);
  EXPECT_EQ(abc()->waitingImageLoadSources(), (std::vector<std::string>{d, a, b}));
  site().releaseHeld();
  ASSERT_TRUE(pumpUntil([&] { return vb->image() != nullptr; }));
  // D was looked at while A was still coming, so D came next, B last.
  std::vector<std::string> fetched;
  for (auto& r : site().requests())
    if (r.path.rfind("/pic/", 0) == 0) fetched.push_back(site().root() + r.path.substr(1));
  EXPECT_EQ(fetched, (std::vector<std::string>{a, d, b}));
  EXPECT_TRUE(va->image());
  EXPECT_TRUE(vd->image());
}

TEST_F(ImageLoader, CachedPictureIsShownOnTheNextTickWithoutDownload) {
  const std::string address = site().root() + "pic/cached-cover.png";
  const auto size = cacheColouredPicture(address, 30, 40);
  auto view = coverView();
  auto spinner = ui::View::make<ui::ActivityIndicator>();
  view->addSubview(spinner);
  abc()->loadImage({view, address, foundation::Value(1)}, false);
  driver().advance(0.1);
  ASSERT_TRUE(apptest::waitForDecodedPictures());
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->pixelSize(), size);
  EXPECT_EQ(view->contentMode(), ui::ContentMode::AspectFit) << "isOrigin 1 shows the whole picture";
  EXPECT_TRUE(view->subviewsOfKind<ui::ActivityIndicator>().empty()) << "the spinner goes";
  EXPECT_TRUE(site().requests().empty());
}

TEST_F(ImageLoader, RecordWithoutViewOnlyFillsTheCache) {
  const std::string address = freshCover(30);
  abc()->loadImage({nullptr, address, {}}, false);
  // There is no view to watch, so the end of the work is read from the waiting count.
  ASSERT_TRUE(pumpUntil([&] { return abc()->waitingImageLoadCount() == 0; }));
  EXPECT_TRUE(ABC::fileExistsWithName(address));
}

TEST_F(ImageLoader, EmptyAddressIsIgnoredAndCancelEmptiesTheList) {
  auto view = coverView();
  abc()->loadImage({view, "", {}}, false);
  EXPECT_EQ(abc()->waitingImageLoadCount(), 0u);
  abc()->loadImage({view, freshCover(31), {}}, false);
  abc()->loadImage({coverView(), freshCover(30), {}}, true);
  EXPECT_EQ(abc()->waitingImageLoadCount(), 2u);
  abc()->cancelAllImgLoad();
  EXPECT_EQ(abc()->waitingImageLoadCount(), 0u);
  // Time for several ticks: a record that survived the cancel would get its chance here.
  driver().advance(0.5);
  EXPECT_FALSE(view->image());
}

TEST_F(ImageLoader, CancelRightAfterADownloadWasQueuedDoesNotStallTheLoader) {
  // A grid rebuilt at once after a tick queued a download: the download may
  // be dropped before it starts; the next grid's covers must still come.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto first = coverView();
    abc()->loadImage({first, freshCover(30), {}}, false);
    driver().advance(0.1);
    abc()->cancelAllImgLoad();
    auto next = coverView();
    abc()->loadImage({next, freshCover(31), {}}, false);
    // If the loader still counted the dropped download as running, it would start no other, and
    // this wait would run out and fail.
    ASSERT_TRUE(pumpUntil([&] { return next->image() != nullptr; }));
  }
}

TEST_F(ImageLoader, AnimatedGifPlaysInsideTheView) {
  const int gif = site().catalog().gifComic;
  const std::string address = freshCover(gif);
  // A condition of the test itself: should the catalogue's animated comic lose "gif" from its
  // address, it fails here and not in the wait below.
  ASSERT_NE(address.find("gif"), std::string::npos);
  auto view = coverView();
  abc()->loadImage({view, address, {}}, false);
  std::shared_ptr<ui::ImageView> player;
  // The animation appears as an image view added inside the cover view, so the wait is for that
  // child and not for view->image().
  ASSERT_TRUE(pumpUntil([&] {
    auto inner = view->subviewsOfKind<ui::ImageView>();
    if (!inner.empty()) player = inner.front();
    return player != nullptr;
  }));
  EXPECT_FALSE(view->image()) << "the view itself shows nothing; the player does";
  ASSERT_TRUE(player->image());
  ASSERT_TRUE(player->image()->isAnimated());
  // The player keeps the picture's own size in the middle of the view, and leaves touches to the
  // view around it.
  EXPECT_EQ(player->frame().size, player->image()->size());
  EXPECT_EQ(player->center(), view->bounds().center());
  EXPECT_FALSE(player->isUserInteractionEnabled());
  const int first = player->currentFrame();
  bool moved = false;
  // A frame may stay longer than one step, so up to 30 steps of 0.1 s, three seconds of virtual
  // time, are allowed for the first change.
  for (int i = 0; i < 30 && !moved; ++i) {
    driver().advance(0.1);
    moved = player->currentFrame() != first;
  }
  EXPECT_TRUE(moved) << "the frames advance on the clock";
}

TEST_F(ImageLoader, FailedDownloadsStoreNothingAndDropOnlyTheirAddress) {
  struct Case {
    const char* name;
    std::string address;
    demosite::Fault fault;
  };
  demosite::Fault notFound;  // the path simply does not exist
  demosite::Fault serverError;
  serverError.status = 500;
  // Whole chunk by chunk, one byte of its image data flipped: it never
  // decodes.
  demosite::Fault badChecksum;
  badChecksum.body = colouredPng(60, 80);
  badChecksum.body[badChecksum.body.find("IDAT") + 6] ^= 0x40;
  const Case cases[] = {
      {"404", site().root() + "pic/9999.jpg", notFound},
      {"500", freshCover(40), serverError},
      {"not a picture", site().root() + "top/", notFound},
      {"PNG with a wrong checksum in its image data", freshCover(43), badChecksum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site().clearLog();
    ABC::removeFileWithName(c.address);
    const std::string path = c.address.substr(site().root().size());
    demosite::Fault fault = c.fault;
    fault.held = true;  // until an urgent record has jumped in
    site().setFault(path, fault);

    auto failing = coverView(), alsoFailing = coverView(), urgent = coverView(), later = coverView();
    const std::string good = freshCover(41), next = freshCover(42);
    abc()->loadImage({failing, c.address, {}}, false);
    abc()->loadImage({later, next, {}}, false);
    abc()->loadImage({alsoFailing, c.address, {}}, false);
    ASSERT_TRUE(pumpUntil([&] { return asked(c.address); }));
    abc()->loadImage({urgent, good, {}}, true);
    site().releaseHeld();

    ASSERT_TRUE(pumpUntil([&] { return later->image() != nullptr; }));
    EXPECT_TRUE(urgent->image()) << "the urgent record at the head survived the failure";
    EXPECT_FALSE(failing->image());
    EXPECT_FALSE(alsoFailing->image());
    EXPECT_FALSE(ABC::fileExistsWithName(c.address)) << "a failed answer is never a cover";
    int tries = 0;
    for (auto& r : site().requests()) tries += site().root() + r.path.substr(1) == c.address;
    EXPECT_EQ(tries, 1) << "the failed address is not fetched again";
    EXPECT_EQ(abc()->waitingImageLoadCount(), 0u);
    site().clearFaults();
  }
}

// A cover counts when it decodes whole: a JPEG lacking only its end marker
// is stored and shown.
TEST_F(ImageLoader, ACoverLackingOnlyItsEndMarkerIsStoredAndShown) {
  const std::string address = freshCover(44);
  const std::string path = address.substr(site().root().size());
  demosite::Fault noEnd;
  noEnd.body = colouredJpeg(60, 80);
  ASSERT_EQ(noEnd.body.substr(noEnd.body.size() - 2), "\xFF\xD9");
  noEnd.body.resize(noEnd.body.size() - 2);
  site().setFault(path, noEnd);
  auto view = coverView();
  abc()->loadImage({view, address, {}}, false);
  ASSERT_TRUE(pumpUntil([&] { return view->image() != nullptr; }));
  EXPECT_TRUE(ABC::fileExistsWithName(address));
  site().clearFaults();
}

TEST_F(ImageLoader, ViewsThatStoppedWaitingGetNothing) {
  const std::string first = site().root() + "pic/first.png", second = site().root() + "pic/second.png",
                    third = site().root() + "pic/third.png";
  cacheColouredPicture(first, 11, 11);
  const auto secondSize = cacheColouredPicture(second, 22, 22);
  cacheColouredPicture(third, 33, 33);

  // A row shown again with another cover: only the newer request counts.
  auto reused = coverView();
  abc()->loadImage({reused, first, {}}, false);
  abc()->loadImage({reused, second, {}}, false);
  // A row filled from the cache in the meantime.
  auto filled = coverView();
  abc()->loadImage({filled, third, {}}, false);
  auto fromCache = ui::Image::imageWithColor({5, 5}, 1, 0, 0, 1);
  filled->setImage(fromCache);
  // A row whose view went away.
  auto gone = coverView();
  abc()->loadImage({gone, first, {}}, false);
  std::weak_ptr<ui::ImageView> weakGone = gone;
  gone->removeFromSuperview();
  gone.reset();
  EXPECT_TRUE(weakGone.expired()) << "a waiting record does not keep its view alive";

  for (int i = 0; i < 10; ++i) driver().advance(0.1);
  ASSERT_TRUE(apptest::waitForDecodedPictures());
  ASSERT_TRUE(reused->image());
  EXPECT_EQ(reused->image()->pixelSize(), secondSize);
  EXPECT_EQ(filled->image(), fromCache);
  EXPECT_EQ(abc()->waitingImageLoadCount(), 0u);
}

// A cover in the cache is decoded off the main thread at the pixels its cell
// shows: the call returns before the picture exists, the screen draws with
// the placeholder meanwhile, and the picture handed over covers the cell at
// the screen's scale while it keeps the file's point size. A second request
// of the same view supersedes the first.
TEST_F(ImageLoader, ACachedCoverIsDecodedOffTheMainThreadAtTheSizeOfItsCell) {
  const std::string large = site().root() + "pic/large-cover.jpg";
  const std::string jpeg = colouredJpeg(1600, 2400);
  ASSERT_TRUE(ABC::writeToFile(foundation::Value(foundation::Bytes(jpeg.begin(), jpeg.end())), large));
  const std::string small = site().root() + "pic/small-cover.png";
  cacheColouredPicture(small, 30, 40);

  auto view = coverView();  // 60 x 80 points
  ASSERT_TRUE(abc()->showCachedImage(view, large));
  EXPECT_FALSE(view->image()) << "nothing decoded on the main thread";
  EXPECT_EQ(abc()->pendingImageDecodeCount(), 1u);
  driver().flush();
  ASSERT_TRUE(apptest::waitForDecodedPictures());
  ASSERT_TRUE(view->image());
  const double scale = ui::Screen::main().scale();
  const ui::PixelSize pixels = view->image()->pixelSize();
  EXPECT_GE(pixels.width, 60 * scale);
  EXPECT_GE(pixels.height, 80 * scale);
  EXPECT_LE(pixels.width, 60 * scale + 2) << "the cell's pixels, not the file's";
  EXPECT_EQ(view->image()->originalPixelSize(), (ui::PixelSize{1600, 2400}));
  EXPECT_NEAR(view->image()->size().width, 1600, 1);

  ASSERT_TRUE(abc()->showCachedImage(view, large));
  ASSERT_TRUE(abc()->showCachedImage(view, small));
  ASSERT_TRUE(apptest::waitForDecodedPictures());
  EXPECT_EQ(view->image()->pixelSize(), (ui::PixelSize{30, 40})) << "the later request's picture";
  EXPECT_FALSE(abc()->showCachedImage(view, site().root() + "pic/not-cached.png"));
}
