#include <gtest/gtest.h>

#include <string>

#include "Platform/UIKit/Image.h"
#include "Tests/UIKit1/TestImages.h"
#include "Tools/PageArt/PageArt.h"

using namespace ui;

TEST(ImageThreads, APageSomeoneWaitsForIsDecodedByTwoThreadsIntoTheSamePicture) {
  // The second decoder takes the lower rows from wherever the first has
  // got to when it starts, so each round may split the page elsewhere; the
  // picture must come out the same, seam or not, shrunk or not.
  const struct {
    int width, height;
    PixelSize want;
  } cases[] = {
      {800, 1200, {571, 856}},     // shrunk as it decodes
      {1600, 2400, {571, 856}},    // halved, then shrunk
      {1600, 2400, {1142, 1713}},  // zoomed: whole size, shrunk
      {800, 1200, {800, 1200}},    // not shrunk: smooth colour upsampling
      {1001, 1499, {700, 1048}},   // odd sizes, a last row of blocks cut short
  };
  const auto sharedBefore = sharedDecodeCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " to " + std::to_string(c.want.width));
    const std::string bytes = pageart::pageJpeg(c.width, c.height, 5);
    ASSERT_FALSE(bytes.empty());
    auto one = Image::imageWithData(bytes, DecodeOptions{c.want.width, c.want.height, 2});
    ASSERT_TRUE(one);
    ASSERT_EQ(one->pixelSize(), c.want);
    DecodeOptions awaited{c.want.width, c.want.height, 2};
    awaited.awaited = true;
    for (int round = 0; round < 4; ++round) {
      auto two = Image::imageWithData(bytes, awaited);
      ASSERT_TRUE(two);
      ASSERT_EQ(two->pixelSize(), c.want);
      const testimages::Likeness l = testimages::likeness(*two, one->frameSurface(0));
      EXPECT_EQ(l.psnr, 99) << "round " << round << ", worst row " << l.worstRow;
    }
  }
  EXPECT_GT(sharedDecodeCount(), sharedBefore) << "the second decoder never took a part";
  // A page whose codes are damaged midway (as a bad download leaves them)
  // decodes to the same grey-filled picture either way: the lower decoder
  // reads the damage while it skips as the upper would while it decodes.
  std::string damaged = pageart::pageJpeg(800, 1200, 6);
  for (std::size_t i = damaged.size() / 3; i < damaged.size() / 3 + 64; ++i)
    damaged[i] = static_cast<char>((i * 37) & 0x7F);  // no marker byte
  auto one = Image::imageWithData(damaged, DecodeOptions{571, 856, 2});
  DecodeOptions awaited{571, 856, 2};
  awaited.awaited = true;
  auto two = Image::imageWithData(damaged, awaited);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(testimages::likeness(*two, one->frameSurface(0)).psnr, 99);
}
