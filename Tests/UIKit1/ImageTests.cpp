#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "Platform/Foundation/Folders.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/ScaledImageCache.h"
#include "Tests/Support/TempFolders.h"
#include "Tests/UIKit1/TestImages.h"
#include "Tests/UIKit1/UiFixture.h"
#include "Tools/PageArt/PageArt.h"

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
  // Height is the tighter bound: 860 / 2200 is 0.39 and 640 / 1500 is 0.43, so keeping the
  // proportions gives a width of about 586.
  EXPECT_LE(small->pixelSize().width, 640);
  EXPECT_LE(small->pixelSize().height, 860);
  EXPECT_NEAR(static_cast<double>(small->pixelSize().width) / small->pixelSize().height, 1500.0 / 2200, 0.01);
  EXPECT_EQ(small->originalPixelSize(), (PixelSize{1500, 2200}));
  EXPECT_EQ(small->scale(), 2);
  // The shift drops the lowest byte and leaves the colour as RRGGBB, so px >> 16 is red. JPEG is
  // lossy, hence the tolerance.
  unsigned px = small->pixelAt(10, 10) >> 8;
  EXPECT_NEAR(static_cast<int>(px >> 16), 0x33, 6);
}

TEST_F(Images, SizeOfAFileComesFromItsHeaderWhereverTheHeaderLies) {
  std::string dir = testsupport::makeTempDir("head");
  const std::string jpg = testimages::writeSolid(dir, "page.jpg", 300, 200, 0x336699, "jpeg");
  std::string bytes;
  {
    std::ifstream in(jpg, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Metadata of 128 KB before the frame header, and the same metadata after
  // the picture (a file larger than the bytes the size is read from).
  std::string segment = "\xFF\xE1\xFF\xFF";
  // The segment's length field, FF FF, counts its own two bytes, so 65533 bytes of filler complete
  // it. One byte more or less would put the next marker where a reader does not look for it.
  segment.append(0xFFFF - 2, 'm');
  // The first two bytes are the start-of-image marker, which must stay in front; the segments go
  // right behind it.
  const std::string metaFirst = bytes.substr(0, 2) + segment + segment + bytes.substr(2);
  const std::string metaLast = bytes + std::string(200 * 1024, '\0');
  const struct {
    const char* name;
    const std::string& data;
  } cases[] = {{"header past the first bytes", metaFirst}, {"header first, large file", metaLast}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testimages::writeFile(dir + "/case.jpg", c.data);
    EXPECT_EQ(Image::pixelSizeOfFile(dir + "/case.jpg"), (PixelSize{300, 200}));
  }
  // The loop leaves its last case in the file, so this decodes the picture with the trailing
  // bytes.
  auto decoded = Image::imageWithContentsOfFile(dir + "/case.jpg");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixelSize(), (PixelSize{300, 200}));
}


TEST_F(Images, APageDecodedSmallLooksLikeTheWholePageShrunkWell) {
  // Line-art pages shrunk while they decode (band by band, after the
  // decoder's own halving where it helps), against the full decode shrunk
  // in one go with cairo's good filter; in colour with the chroma at half
  // the rate both ways (as sites encode), across only (4:2:2), down only
  // (4:4:0), and grey, each read by another path of the decoder's
  // upsampling and colour conversion.
  using testimages::JpegSampling;
  const struct {
    int width, height;
    PixelSize want;
    std::optional<JpegSampling> sampling;  // none: as the page art comes, 4:2:0
  } cases[] = {
      {800, 1200, {571, 856}, {}},     // shown on a phone: no halving
      {1600, 2400, {571, 856}, {}},    // halved while decoding, then shrunk
      {1600, 2400, {1142, 1713}, {}},  // zoomed to 2 x
      {333, 517, {250, 388}, {}},      // odd sizes, a last band of a few rows
      {800, 1200, {400, 600}, {}},     // halving alone
      {800, 1200, {571, 856}, JpegSampling::Gray},
      {1600, 2400, {571, 856}, JpegSampling::Gray},
      {333, 517, {250, 388}, JpegSampling::Gray},
      {800, 1200, {400, 600}, JpegSampling::Gray},
      {800, 1200, {571, 856}, JpegSampling::S422},
      {1600, 2400, {571, 856}, JpegSampling::S422},
      {333, 517, {250, 388}, JpegSampling::S422},
      {800, 1200, {400, 600}, JpegSampling::S422},
      {800, 1200, {571, 856}, JpegSampling::S440},
      {1600, 2400, {571, 856}, JpegSampling::S440},
      {333, 517, {250, 388}, JpegSampling::S440},
      {800, 1200, {400, 600}, JpegSampling::S440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " to " + std::to_string(c.want.width) + ", sampling " +
                 (c.sampling ? std::array{"grey", "4:2:2", "4:4:0"}[static_cast<std::size_t>(*c.sampling)] : "4:2:0"));
    std::string bytes = pageart::pageJpeg(c.width, c.height, 3);
    ASSERT_FALSE(bytes.empty());
    if (c.sampling) {
      auto art = Image::imageWithData(bytes);
      ASSERT_TRUE(art);
      bytes = testimages::encodeJpeg(*art, *c.sampling);
      ASSERT_FALSE(bytes.empty());
    }
    auto small = Image::imageWithData(bytes, DecodeOptions{c.want.width, c.want.height, 2});
    auto full = Image::imageWithData(bytes);
    ASSERT_TRUE(small && full);
    ASSERT_EQ(small->pixelSize(), c.want);
    EXPECT_EQ(small->originalPixelSize(), (PixelSize{c.width, c.height}));
    cairo_surface_t* reference = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.want.width, c.want.height);
    cairo_t* cr = cairo_create(reference);
    cairo_scale(cr, static_cast<double>(c.want.width) / c.width, static_cast<double>(c.want.height) / c.height);
    cairo_set_source_surface(cr, full->frameSurface(0), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    const testimages::Likeness l = testimages::likeness(*small, reference);
    cairo_surface_destroy(reference);
    // The bilinear shrink of the whole decoded page scores 35 to 39 dB and a
    // worst row of 12 to 15 here; a row out of place scores far worse.
    EXPECT_GE(l.psnr, 33);
    EXPECT_LE(l.worstRow, 20);
  }
}

TEST_F(Images, PicturesOverTheLimitAreRefusedAndBrokenOnesFail) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // 10000 x 5000 is 50,000,000 pixels. The huge side times 2 is 2^31, one more than a signed
  // 32-bit int can hold, so a pixel count in that type would overflow.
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
  // Follows the change of the variable, here and at the end, so that the folders are worked out
  // anew and later tests do not look in this one.
  foundation::folders::reset();
  auto icon = Image::imageNamed("icon.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->scale(), 2);
  // The file has 20 x 20 pixels, which at scale 2 is 10 x 10 points. The green pixel below
  // confirms that the @2x file was the one read.
  EXPECT_EQ(icon->size(), (Size{10, 10}));
  EXPECT_EQ(icon->pixelAt(0, 0) >> 8, 0x00FF00u);
  // The name has no extension, yet plain.png is found; with no @2x file beside it, the scale is 1.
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
  // The scale of the source is kept: 40 x 20 points at scale 2 are 80 x 40 pixels, and (40, 20) is
  // the middle.
  EXPECT_EQ(smaller->pixelSize(), (PixelSize{80, 40}));
  EXPECT_EQ(smaller->pixelAt(40, 20) >> 8, 0xFF0000u);
  // A size without area and one far too large both give null, so callers must check the result.
  EXPECT_EQ(img->transformToSize({0, 20}), nullptr);
  EXPECT_EQ(img->transformToSize({100000, 100000}), nullptr);
}

// A picture of four coloured quarters, w x h pixels at scale 1.
std::shared_ptr<Image> quarters(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  const double colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
  // q % 2 picks the column and q / 2 the row: 0 is red at top left, 1 green at top right, 2 blue
  // at bottom left and 3 yellow at bottom right.
  for (int q = 0; q < 4; ++q) {
    cairo_set_source_rgb(cr, colours[q][0], colours[q][1], colours[q][2]);
    cairo_rectangle(cr, (q % 2) * w / 2.0, (q / 2) * h / 2.0, w / 2.0, h / 2.0);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  // Cairo may hold back drawing, so the surface is flushed before its pixels are read directly.
  cairo_surface_flush(s);
  return Image::fromSurface(s, 1);
}

TEST_F(Images, PictureDrawnAtAnotherSizeIsScaledOncePerSize) {
  // The entry counts below are absolute, so copies left by other tests have to go first.
  ScaledImageCache::shared().clear();
  auto picture = quarters(400, 300);
  auto view = show(View::make<ImageView>(Rect(10, 10, 100, 75)));
  view->setContentMode(ContentMode::ScaleToFill);
  auto count = [] { return scaledImagePaintCount(); };
  auto start = count();
  view->setImage(picture);
  driver->flush();
  EXPECT_EQ(count(), start + 1) << "one copy at 200 x 150 pixels";
  // The copy, not a fresh scaling, is what shows: quarter colours in place.
  auto shot = driver->snapshot();
  // The view starts at 10 points, or 20 pixels, and each quarter of the copy is 100 x 75 pixels.
  // The offset (50, 35) therefore falls in the red quarter and (150, 110) in the yellow one.
  EXPECT_EQ(shot->pixelAt(2 * 10 + 50, 2 * 10 + 35) >> 8, 0xFF0000u);
  EXPECT_EQ(shot->pixelAt(2 * 10 + 150, 2 * 10 + 110) >> 8, 0xFFFF00u);

  for (int i = 0; i < 3; ++i) {
    view->setNeedsDisplay();
    driver->flush();
  }
  view->setFrame(Rect(30.25, 40.5, 100, 75));  // moved, same size
  driver->flush();
  EXPECT_EQ(count(), start + 1) << "redrawn and moved: copied, never scaled again";

  // A size in motion is drawn scaled; once it holds, it gets its copy.
  view->setFrame(Rect(30, 40, 150, 100));
  driver->flush();
  view->setNeedsDisplay();
  driver->flush();
  // Both draws at the new size were scaled afresh, which adds two to the one before, and the cache
  // still holds only the copy for the old size.
  EXPECT_EQ(count(), start + 3);
  EXPECT_EQ(ScaledImageCache::shared().entryCount(), 1u);
  // The size now holds for 0.2 s. The first redraw after that makes the copy, the fourth paint,
  // and the second redraw uses it.
  driver->advance(0.2);
  view->setNeedsDisplay();
  driver->flush();
  view->setNeedsDisplay();
  driver->flush();
  EXPECT_EQ(count(), start + 4);
  EXPECT_EQ(ScaledImageCache::shared().entryCount(), 2u);

  // An enlarged picture (a stretched button background) is drawn scaled
  // the first time, copied the second, and copied from then on.
  auto button = show(View::make<Button>(Rect(0, 300, 120, 40)));
  const auto beforeButton = count();
  button->setBackgroundImage(quarters(50, 20), ControlStateNormal);
  driver->flush();
  EXPECT_EQ(ScaledImageCache::shared().entryCount(), 2u) << "drawn once: no copy yet";
  for (int i = 0; i < 3; ++i) {
    button->setNeedsDisplay();
    driver->flush();
  }
  // Four draws cost two paints: one scaled straight to the screen and one into the copy that the
  // last two draws use.
  EXPECT_EQ(count(), beforeButton + 2);
  EXPECT_EQ(driver->snapshot()->pixelAt(20, 620) >> 8, 0xFF0000u);

  // The copies go with their picture.
  view->setImage(nullptr);
  // The view and this variable both hold the picture, so both must let go. The copies at 200 x 150
  // and 300 x 200 pixels then leave together.
  picture.reset();
  EXPECT_EQ(ScaledImageCache::shared().entryCount(), 1u) << "only the button's";
  button->removeFromSuperview();
}

TEST_F(Images, ScaledCopiesStayWithinTheirBudget) {
  ScaledImageCache::shared().clear();
  // Holding every picture keeps its copy from leaving with it, so a count below 100 can only come
  // from the budget.
  std::vector<std::shared_ptr<Image>> pictures;
  std::vector<std::shared_ptr<ImageView>> views;
  // Each 318 x 478 copy takes 0.6 MB; 100 of them would take 60.
  for (int i = 0; i < 100; ++i) {
    pictures.push_back(Image::imageWithColor({100, 100}, 0.5, 0.5, 0.5, 1, 1));
    auto v = show(View::make<ImageView>(Rect(0, 0, 159, 239)));
    v->setContentMode(ContentMode::ScaleToFill);
    v->setImage(pictures.back());
    driver->flush();
    views.push_back(v);
  }
  EXPECT_LE(ScaledImageCache::shared().bytesUsed(), ScaledImageCache::kBudgetBytes);
  EXPECT_LT(ScaledImageCache::shared().entryCount(), 100u);
  for (auto& v : views) v->removeFromSuperview();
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
  // AspectFit takes the smaller ratio and AspectFill the larger. For 50 x 50 in 200 x 100 the
  // ratios are 4 and 2: fitting gives 100 x 100 at x = (200 - 100) / 2 = 50, filling gives 200 x
  // 200 at y = (100 - 200) / 2 = -50.
  for (const auto& c : cases) EXPECT_EQ(ImageView::contentRect(c.mode, c.content, b), c.expected);
}

TEST_F(Images, AnAnimationPastTheLimitsKeepsItsFirstFrames) {
  auto gif = Image::imageWithData(testimages::animatedGif(kMaxAnimationFrames + 40, 2));
  ASSERT_TRUE(gif);
  // The surplus of 40 frames is dropped and the picture still loads, with its first frame intact.
  EXPECT_EQ(gif->frameCount(), kMaxAnimationFrames);
  EXPECT_EQ(gif->pixelAt(0, 0) >> 8, 0xFF0000u);
  // One byte above the size limit gives null, unlike too many frames, which only shorten the
  // animation.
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
  // Playing starts at frame 0 when the view enters the window; the 0.5 s that passed before do not
  // count.
  show(view);
  // Pixel (100, 100) is point (50, 50), the middle of the view.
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
