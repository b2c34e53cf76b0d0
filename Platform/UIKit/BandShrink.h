#pragma once
// A picture shrunk on rows as a decoder makes them, so that the picture at
// its decoded size is never held whole: only a few rows, which stay in the
// cache while they are resampled (bilinear, pixel centres matched, edges
// padded, as scaleSurface's last step). For shrinks of at most half each
// way (fits()).
//
// Thread-safety: one thread calls each shrink.

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "Platform/UIKit/Image.h"

namespace ui {

class BandShrink {
 public:
  static constexpr int kRows = 16;  // rows a band takes at most
  // Whether the vector instructions the processor has are used; either
  // way the output is the same, to the bit.
  enum class Simd { Use, Off };
  static bool fits(PixelSize from, PixelSize to);

  // Draws every row of out (ARGB32 or RGB24, to pixels); from and out's
  // size must fit.
  BandShrink(PixelSize from, cairo_surface_t* out, Simd simd = Simd::Use);
  BandShrink(const BandShrink&) = delete;
  BandShrink& operator=(const BandShrink&) = delete;
  bool ok() const { return !ring_.empty(); }

  // The source rows the output reads: [0, endSource()), to be given in
  // order, at most kRows at a time.
  int endSource() const { return endSource_; }
  // Where source row index goes (from.width 4-byte pixels), for the next
  // kRows rows from the first not yet committed.
  unsigned char* row(int index);
  // count more rows are written; the output rows they complete are drawn.
  void commit(int count);
  // Every output row is drawn.
  bool done() const { return ok() && next_ == to_.height; }

 private:
  void shrinkRow(int y);

  PixelSize from_, to_;
  Simd simd_ = Simd::Use;
  int next_ = 0;
  int endSource_ = 0, fed_ = 0;
  std::size_t rowBytes_ = 0;
  int ringRows_ = 0;
  std::vector<unsigned char> ring_;
  unsigned char* out_ = nullptr;
  std::size_t outStride_ = 0;
  // Per output column: the left source pixel, and the weights of it and of
  // its right neighbour (out of 128) as byte pairs, once per channel.
  std::vector<int> columns_;
  std::vector<std::uint64_t> columnWeights_;
  // Per output row: the upper source row and the lower's weight.
  std::vector<int> rows_;
  std::vector<int> rowWeights_;
  std::vector<unsigned char> mixed_;  // one row, both source rows mixed
};

}  // namespace ui
