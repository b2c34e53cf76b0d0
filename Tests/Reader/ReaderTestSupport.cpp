/*
 * Puts chapter pages on disk, opens a reader on them in a launched program, and tells tests what
 * is on screen. The pages are written where the file cache looks them up, so the reader finds them
 * without a download. Page i is 100 + i wide when no width is given, and pageShown takes the 100
 * off again, so the two must change together. Page views decode in the background, so checks of a
 * picture have to wait for the decode first.
 */
#include "Tests/Reader/ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Base/ABC.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Tests/App/AppTestSupport.h"
#include "Tools/PageArt/PageArt.h"

namespace readertest {

std::vector<std::string> pageUrls(int count, const std::string& chapter) {
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "img/77/%s/%03d.jpg", chapter.c_str(), i);
    urls.push_back(name);
  }
  return urls;
}

// An index outside urls, negative ones included, throws from at(). A failed ASSERT leaves just
// this helper; the calling test runs on.
void writePage(const std::vector<std::string>& urls, int i, double width, double height) {
  const std::string path = ABC::s_getFilePathWithUrl(urls.at(static_cast<std::size_t>(i)), "jpg");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  auto picture = ui::Image::imageWithColor({width > 0 ? width : 100.0 + i, height}, 0.2, 0.4, 0.6, 1);
  ASSERT_TRUE(picture && picture->writePng(path)) << path;
}

void writePages(const std::vector<std::string>& urls) {
  for (int i = 0; i < static_cast<int>(urls.size()); ++i) writePage(urls, i);
}

int pageShown(const MyImageView& view) {
  // Every page decodes on the worker: what a view shows is known once its
  // decode is back.
  EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return !view.isDecoding(); }, 20));
  // Tested before the size, as a view can know its size from the file's header and still have no
  // picture. Otherwise a width of 103 means page 3; pages written with a custom width give no
  // useful number.
  if (!view.imageView()->image()) return -1;
  return static_cast<int>(view.imgSize().width) - 100;
}

std::string writeArtPage(const std::string& url, int w, int h, unsigned seed) {
  const std::string path = ABC::s_getFilePathWithUrl(url, "jpg");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // An existing file is kept whatever w, h and seed say, so a url must stand for one combination
  // of them.
  if (!std::filesystem::exists(path)) {
    EXPECT_TRUE(pageart::writePageJpeg(path, w, h, seed)) << path;
  }
  return path;
}

bool waitForDecodes(const std::vector<std::shared_ptr<MyImageView>>& pages) {
  return MyImageView::waitUntilDecoded(pages, 20);
}

void expectPictureDrawnAsIs(const MyImageView& page, const ui::Image& shot) {
  auto picture = page.imageView()->image();
  ASSERT_TRUE(picture);
  const auto& imageView = *page.imageView();
  const ui::Rect content = ui::ImageView::contentRect(imageView.contentMode(), picture->size(), imageView.bounds());
  const ui::Rect drawn = imageView.convertRectToView(content, nullptr);
  // A zoomed picture reaches beyond its page, so just the part inside both the page and the shot
  // is sampled.
  const ui::Rect visible = drawn.intersection(page.convertRectToView(page.bounds(), nullptr))
                               .intersection(ui::Rect(0, 0, shot.size().width, shot.size().height));
  ASSERT_FALSE(visible.isEmpty());
  const double s = shot.scale();
  const int ox = static_cast<int>(std::lround(drawn.x() * s)), oy = static_cast<int>(std::lround(drawn.y() * s));
  int samples = 0, wrong = 0;
  for (int i = 1; i < 16; ++i)
    for (int j = 1; j < 16; ++j) {
      const int dx = static_cast<int>((visible.x() + visible.width() * i / 16) * s);
      const int dy = static_cast<int>((visible.y() + visible.height() * j / 16) * s);
      // Turns a screen pixel into a picture pixel by taking off the picture's rounded origin, with
      // no scaling: with ox at 33, screen pixel 40 must equal picture pixel 7. A picture drawn at
      // another size fails to match.
      const int px = dx - ox, py = dy - oy;
      if (px < 0 || py < 0 || px >= picture->pixelSize().width || py >= picture->pixelSize().height) continue;
      ++samples;
      if (shot.pixelAt(dx, dy) != picture->pixelAt(px, py)) ++wrong;
    }
  // The grid has 15 x 15 = 225 points, and those that fall outside the picture are skipped.
  // Without this check, a run that compared nothing would pass.
  EXPECT_GT(samples, 100);
  EXPECT_EQ(wrong, 0) << "of " << samples << " samples, drawn at (" << ox << ", " << oy << ")";
}

void RecordingOwner::contentViewControllerInNextChapter(int index) {
  // Recorded before the answer, so a refused request is seen too.
  nextChapterAsked.push_back(index);
  // Held weakly, so the owner does not keep a closed reader alive.
  auto r = reader.lock();
  if (r && !nextChapterUrls.empty()) r->setImgUrls(nextChapterUrls, kBook, "第2话", 0, index);
}

Opened open(const std::vector<std::string>& urls, int page, int orderIndex, int chapterIndex, bool guideSeen, bool pad) {
  apptest::resetWorld();
  if (pad) {
    ui::Device::current().setKind(ui::DeviceKind::Pad);
    apptest::driver().window()->setInterfaceOrientation(ui::DeviceOrientation::Portrait);  // the tablet's screen
  }
  foundation::UserDefaults::standard().setInteger("myFlag", 11);
  // An ad unit fetched a moment ago: no feed request, so the banner is
  // never swapped while a test runs.
  foundation::UserDefaults::standard().setDouble("getAdmobIdLastTime", foundation::Date::now().secondsSince2001);
  if (guideSeen) foundation::UserDefaults::standard().setInteger("ContentViewGuide", 1);
  Opened o;
  o.app = apptest::makeDelegate();
  ui::Application::shared().launch();
  apptest::driver().flush();
  o.app->setOrderIndex(orderIndex);
  o.nav = std::dynamic_pointer_cast<ui::NavigationController>(o.app->appTabBarController()->selectedViewController());
  o.owner = std::make_shared<RecordingOwner>();
  o.reader = std::make_shared<ContentViewController>();
  o.owner->reader = o.reader;
  o.reader->setImgUrls(urls, kBook, kChapter, page, chapterIndex);
  // Set before the push, so that the position reported on opening reaches the owner's saved list.
  o.reader->setDelegate(o.owner);
  o.reader->setHidesBottomBarWhenPushed(true);
  o.nav->pushViewController(o.reader, ui::Animated::No);
  o.app->setContentViewController(o.reader);
  // Tests that time the direction hint count on this half second: 0.5 + 1.7 = 2.2 s falls within
  // the fade that starts at 2 s.
  apptest::driver().advance(0.5);
  return o;
}

ui::Point inWindow(const ContentViewController& reader, ui::Point p) {
  return const_cast<ContentViewController&>(reader).view()->convertPointToView(p, nullptr);
}

int pageOf(const foundation::Value& position) { return static_cast<int>(position["currentPage"].intValue()); }

}  // namespace readertest
