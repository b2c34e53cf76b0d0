#include "Platform/UIKit/BandShrink.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace ui;

namespace {

// The rows of a random picture fed to a shrink in runs of random length
// (as a decoder hands them over); the output surface, or null when the
// shrink does not take them all or does not finish.
cairo_surface_t* shrink(const std::vector<unsigned char>& picture, PixelSize from, PixelSize to,
                        cairo_format_t format, BandShrink::Simd simd, std::mt19937& runs) {
  cairo_surface_t* out = cairo_image_surface_create(format, to.width, to.height);
  BandShrink band(from, out, simd);
  if (!band.ok()) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(from.width) * 4;
  for (int row = 0; row < band.endSource();) {
    const int count = std::min(1 + static_cast<int>(runs() % BandShrink::kRows), band.endSource() - row);
    for (int i = 0; i < count; ++i)
      std::memcpy(band.row(row + i), picture.data() + static_cast<std::size_t>(row + i) * rowBytes, rowBytes);
    band.commit(count);
    row += count;
  }
  if (!band.done()) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_surface_mark_dirty(out);
  return out;
}

// The first row where two surfaces of the same size differ; -1 when none.
int firstDifferentRow(cairo_surface_t* a, cairo_surface_t* b) {
  const int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
  for (int y = 0; y < height; ++y) {
    const unsigned char* ra = cairo_image_surface_get_data(a) + static_cast<std::size_t>(y) * cairo_image_surface_get_stride(a);
    const unsigned char* rb = cairo_image_surface_get_data(b) + static_cast<std::size_t>(y) * cairo_image_surface_get_stride(b);
    if (std::memcmp(ra, rb, static_cast<std::size_t>(width) * 4) != 0) return y;
  }
  return -1;
}

}  // namespace

TEST(BandShrink, PlainAndVectorPathsDrawTheSamePicturesWhateverTheRunsOfRows) {
  // Sizes from a pixel up to a page's width, so that every vector loop meets
  // its tails and the ring of rows wraps at every offset; each pair is shrunk
  // by the plain path in one way of handing rows over and by the vector
  // path in another.
  std::mt19937 rng(20270102);
  for (int round = 0; round < 300; ++round) {
    const int maxSide = round < 200 ? 64 : 1200;
    const PixelSize from{1 + static_cast<int>(rng() % maxSide), 1 + static_cast<int>(rng() % 200)};
    auto between = [&rng](int side) { return (side + 1) / 2 + static_cast<int>(rng() % (side - (side + 1) / 2 + 1)); };
    const PixelSize to{between(from.width), between(from.height)};
    ASSERT_TRUE(BandShrink::fits(from, to)) << from.width << "x" << from.height;
    std::vector<unsigned char> picture(static_cast<std::size_t>(from.width) * from.height * 4);
    // Mostly extremes, where a rounding or an overflow in 16 bits shows.
    for (auto& b : picture) b = static_cast<unsigned char>(rng() % 3 == 0 ? (rng() & 1) * 255 : rng());
    const cairo_format_t format = round % 2 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    std::mt19937 runsA(rng()), runsB(rng());
    cairo_surface_t* plain = shrink(picture, from, to, format, BandShrink::Simd::Off, runsA);
    cairo_surface_t* vector = shrink(picture, from, to, format, BandShrink::Simd::Use, runsB);
    ASSERT_TRUE(plain && vector) << from.width << "x" << from.height << " to " << to.width << "x" << to.height;
    EXPECT_EQ(firstDifferentRow(plain, vector), -1)
        << from.width << "x" << from.height << " to " << to.width << "x" << to.height;
    cairo_surface_destroy(plain);
    cairo_surface_destroy(vector);
  }
}
