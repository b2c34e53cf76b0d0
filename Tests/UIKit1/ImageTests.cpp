#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Platform/Foundation/Folders.h"
#include "Platform/UIKit/ImageView.h"
#include "Tests/Support/TempFolders.h"
#include "Tests/UIKit1/TestImages.h"
#include "Tests/UIKit1/UiFixture.h"

using namespace ui;

using Images = UiTest;

TEST_F(Images, SizeIsKnownBeforeDecodingAndPagesDecodeAtViewScale) {
  std::string dir = testsupport::makeTempDir("img");
  std::string jpg = testimages::writeSolid(dir, "page.jpg", 1500, 2200, 0x336699, "jpeg");
  EXPECT_EQ(Image::pixelSizeOfFile(jpg), (PixelSize{1500, 2200}));
  std::string bytes;
  {
    std::ifstream in(jpg, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(Image::pixelSizeOfData(bytes), (PixelSize{1500, 2200}));
  EXPECT_EQ(Image::pixelSizeOfData("not a picture"), std::nullopt);
  EXPECT_EQ(Image::pixelSizeOfFile(dir + "/missing.png"), std::nullopt);

  // A 320 x 430 view at scale 2 needs at most 640 x 860 pixels.
  auto small = Image::imageWithContentsOfFile(jpg, DecodeOptions::toFit({320, 430}, 2));
  ASSERT_TRUE(small);
  EXPECT_LE(small->pixelSize().width, 640);
  EXPECT_LE(small->pixelSize().height, 860);
  EXPECT_NEAR(static_cast<double>(small->pixelSize().width) / small->pixelSize().height, 1500.0 / 2200, 0.01);
  EXPECT_EQ(small->originalPixelSize(), (PixelSize{1500, 2200}));
  EXPECT_EQ(small->scale(), 2);
  unsigned px = small->pixelAt(10, 10) >> 8;
  EXPECT_NEAR(static_cast<int>(px >> 16), 0x33, 6);
}

TEST_F(Images, PicturesOverTheLimitAreRefusedAndBrokenOnesFail) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"50 megapixels", testimages::pngHeaderOnly(10000, 5000)},
      {"huge side", testimages::pngHeaderOnly(1 << 30, 2)},
      {"empty", ""},
      {"garbage", "GIF89a\x01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Image::imageWithData(c.bytes), nullptr);
  }
  // The size of an oversized picture can still be read from its header.
  std::string dir = testsupport::makeTempDir("big");
  testimages::writeFile(dir + "/big.png", testimages::pngHeaderOnly(10000, 5000));
  EXPECT_EQ(Image::pixelSizeOfFile(dir + "/big.png"), (PixelSize{10000, 5000}));
  EXPECT_EQ(Image::imageWithContentsOfFile(dir + "/big.png"), nullptr);
}

TEST_F(Images, NamedResourcesPreferTheDoubleScaleFile) {
  std::string dir = testsupport::makeTempDir("res");
  testimages::writeSolid(dir, "icon.png", 10, 10, 0xFF0000);
  testimages::writeSolid(dir, "icon@2x.png", 20, 20, 0x00FF00);
  testimages::writeSolid(dir, "plain.png", 8, 4, 0x0000FF);
  setenv("COMIC_RESOURCE_DIR", dir.c_str(), 1);
  foundation::folders::reset();
  auto icon = Image::imageNamed("icon.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->scale(), 2);
  EXPECT_EQ(icon->size(), (Size{10, 10}));
  EXPECT_EQ(icon->pixelAt(0, 0) >> 8, 0x00FF00u);
  auto plain = Image::imageNamed("plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->scale(), 1);
  EXPECT_EQ(plain->size(), (Size{8, 4}));
  EXPECT_EQ(Image::imageNamed("absent.png"), nullptr);
  EXPECT_EQ(Image::imageNamed("../etc/passwd"), nullptr);
  unsetenv("COMIC_RESOURCE_DIR");
  foundation::folders::reset();
}

TEST_F(Images, TransformToSizeRedrawsAtTheNewSize) {
  auto img = Image::imageWithColor({100, 50}, 1, 0, 0, 1, 2);
  auto smaller = img->transformToSize({40, 20});
  ASSERT_TRUE(smaller);
  EXPECT_EQ(smaller->size(), (Size{40, 20}));
  EXPECT_EQ(smaller->pixelSize(), (PixelSize{80, 40}));
  EXPECT_EQ(smaller->pixelAt(40, 20) >> 8, 0xFF0000u);
  EXPECT_EQ(img->transformToSize({0, 20}), nullptr);
  EXPECT_EQ(img->transformToSize({100000, 100000}), nullptr);
}

TEST_F(Images, ContentModesPlaceThePicture) {
  const Rect b(0, 0, 200, 100);
  struct Case {
    ContentMode mode;
    Size content;
    Rect expected;
  };
  const Case cases[] = {
      {ContentMode::ScaleToFill, {50, 50}, Rect(0, 0, 200, 100)},
      {ContentMode::AspectFit, {50, 50}, Rect(50, 0, 100, 100)},
      {ContentMode::AspectFit, {400, 100}, Rect(0, 25, 200, 50)},
      {ContentMode::AspectFill, {50, 50}, Rect(0, -50, 200, 200)},
      {ContentMode::Center, {50, 30}, Rect(75, 35, 50, 30)},
      {ContentMode::TopLeft, {50, 30}, Rect(0, 0, 50, 30)},
      {ContentMode::BottomRight, {50, 30}, Rect(150, 70, 50, 30)},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageView::contentRect(c.mode, c.content, b), c.expected);
}

TEST_F(Images, AnAnimationPastTheLimitsKeepsItsFirstFrames) {
  auto gif = Image::imageWithData(testimages::animatedGif(kMaxAnimationFrames + 40, 2));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->frameCount(), kMaxAnimationFrames);
  EXPECT_EQ(gif->pixelAt(0, 0) >> 8, 0xFF0000u);
  EXPECT_EQ(Image::imageWithData(std::string(static_cast<std::size_t>(kMaxImageBytes) + 1, 'x')), nullptr);
}

TEST_F(Images, AnimatedGifPlaysItsFramesOnTheClock) {
  auto gif = Image::imageWithData(testimages::animatedGif(3, 10));  // 0.1 s a frame
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->frameCount(), 3);
  EXPECT_TRUE(gif->isAnimated());
  EXPECT_NEAR(gif->frameDuration(1), 0.1, 1e-9);
  EXPECT_EQ(gif->pixelAt(0, 0) >> 8, 0xFF0000u);

  auto view = View::make<ImageView>(Rect(0, 0, 100, 100));
  view->setImage(gif);
  driver->advance(0.5);
  EXPECT_EQ(view->currentFrame(), 0);  // not in a window: not playing
  show(view);
  auto colourAt = [&] { return driver->snapshot()->pixelAt(100, 100) >> 8; };
  EXPECT_EQ(colourAt(), 0xFF0000u);
  driver->advance(0.1);
  EXPECT_EQ(view->currentFrame(), 1);
  EXPECT_EQ(colourAt(), 0x00FF00u);
  driver->advance(0.1);
  EXPECT_EQ(colourAt(), 0x0000FFu);
  driver->advance(0.1);
  EXPECT_EQ(view->currentFrame(), 0);  // loops
  view->stopAnimating();
  driver->advance(0.3);
  EXPECT_EQ(view->currentFrame(), 0);
}
