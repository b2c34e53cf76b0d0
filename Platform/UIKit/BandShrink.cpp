#include "Platform/UIKit/BandShrink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace ui {

namespace {

// Where output pixel i of to falls between the source pixels of from
// (centres matched, edges padded): the left or upper pixel and the weight
// of the next one, out of 256.
void axis(int from, int to, std::vector<int>& index, std::vector<int>& weight) {
  index.resize(static_cast<std::size_t>(to));
  weight.resize(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double s = (i + 0.5) * step - 0.5;
    int at = 0, w = 0;
    if (s > 0) {
      at = static_cast<int>(std::floor(s));
      w = static_cast<int>(std::lround((s - at) * 256));
      if (w >= 256) {
        ++at;
        w = 0;
      }
    }
    if (at >= from - 1) {
      at = from - 1;
      w = 0;
    }
    index[static_cast<std::size_t>(i)] = at;
    weight[static_cast<std::size_t>(i)] = w;
  }
}

// out = a and b mixed, b weighing w of 256, byte by byte.
void mixRows(const unsigned char* a, const unsigned char* b, int w, unsigned char* out, std::size_t n, bool simd) {
  if (w == 0) {
    std::memcpy(out, a, n);
    return;
  }
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w)), wb = _mm_set1_epi16(static_cast<short>(w));
  const __m128i half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
  // At most 255 x 256 + 128 per lane: the 16-bit sums never wrap.
  for (; simd && i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), wa),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), wb));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), wa),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), wb));
    lo = _mm_srli_epi16(_mm_add_epi16(lo, half), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, half), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<unsigned char>((a[i] * (256 - w) + b[i] * w + 128) >> 8);
}

// One output row from a mixed source row (padded by a pixel and more):
// each output pixel mixes a source pixel and its right neighbour, weighed
// by the two low bytes of its weights (out of 128, repeated for the four
// channels).
void shrinkColumnsPlain(const unsigned char* row, const int* columns, const std::uint64_t* weights, unsigned char* out,
                        int from, int width) {
  for (int x = from; x < width; ++x) {
    const unsigned char* l = row + static_cast<std::size_t>(columns[x]) * 4;
    const int wl = static_cast<int>(weights[x] & 0xFF), wr = static_cast<int>((weights[x] >> 8) & 0xFF);
    for (int c = 0; c < 4; ++c)
      out[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)] =
          static_cast<unsigned char>((l[c] * wl + l[c + 4] * wr + 64) >> 7);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Four output pixels a step: each pixel's pair of source pixels is loaded
// whole, its channels interleaved left, right, and multiplied and summed
// with the weights in one instruction. The pixels go in as signed bytes
// (the instruction wants one side signed and the weights reach 128), less
// 128 each, which the bias puts back: 128 x 128 in all.
__attribute__((target("ssse3"))) inline __m128i mixTwo(const unsigned char* row, const int* columns,
                                                        const std::uint64_t* weights, int x) {
  const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  auto at = [&](int i) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(columns[i]) * 4));
  };
  const __m128i a = at(x), b = at(x + 1);
  const __m128i pixels =
      _mm_xor_si128(_mm_shuffle_epi8(_mm_unpacklo_epi64(a, b), order), _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x));
  return _mm_srli_epi16(_mm_add_epi16(_mm_maddubs_epi16(w, pixels), _mm_set1_epi16(128 * 128 + 64)), 7);
}

__attribute__((target("ssse3"))) void shrinkColumnsSsse3(const unsigned char* row, const int* columns,
                                                          const std::uint64_t* weights, unsigned char* out,
                                                          int width) {
  int x = 0;
  for (; x + 4 <= width; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(x) * 4),
                     _mm_packus_epi16(mixTwo(row, columns, weights, x), mixTwo(row, columns, weights, x + 2)));
  shrinkColumnsPlain(row, columns, weights, out, x, width);
}

// Asked once, and the detection run first: this may run before the
// runtime's own constructors.
const bool kHaveSsse3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

void shrinkColumns(const unsigned char* row, const int* columns, const std::uint64_t* weights, unsigned char* out,
                   int width, bool simd) {
#if defined(__x86_64__) || defined(__i386__)
  if (simd && kHaveSsse3) return shrinkColumnsSsse3(row, columns, weights, out, width);
#endif
  shrinkColumnsPlain(row, columns, weights, out, 0, width);
}

}  // namespace

bool BandShrink::fits(PixelSize from, PixelSize to) {
  return to.width > 0 && to.height > 0 && to.width <= from.width && to.height <= from.height &&
         from.width <= 2 * static_cast<std::int64_t>(to.width) && from.height <= 2 * static_cast<std::int64_t>(to.height);
}

BandShrink::BandShrink(PixelSize from, cairo_surface_t* out, Simd simd) : from_(from), simd_(simd) {
  to_ = {cairo_image_surface_get_width(out), cairo_image_surface_get_height(out)};
  const cairo_format_t format = cairo_image_surface_get_format(out);
  if (!fits(from, to_) || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) return;
  cairo_surface_flush(out);
  out_ = cairo_image_surface_get_data(out);
  outStride_ = static_cast<std::size_t>(cairo_image_surface_get_stride(out));
  if (!out_) return;
  rowBytes_ = static_cast<std::size_t>(from.width) * 4;

  std::vector<int> weights;
  axis(from.width, to_.width, columns_, weights);
  columnWeights_.resize(weights.size());
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const auto right = static_cast<std::uint64_t>((weights[i] + 1) >> 1);  // out of 128
    columnWeights_[i] = ((128 - right) | (right << 8)) * 0x0001000100010001ull;
  }
  axis(from.height, to_.height, rows_, rowWeights_);
  // The last column's right neighbour is read (at weight 0): padding.
  mixed_.assign(rowBytes_ + 16, 0);

  endSource_ = std::min(rows_.back() + 2, from.height);
  // A band, and the two rows a drawn row reads (one may be from the band
  // before).
  ringRows_ = std::min(kRows + 2, endSource_);
  ring_.resize(rowBytes_ * static_cast<std::size_t>(ringRows_));
}

unsigned char* BandShrink::row(int index) {
  return ring_.data() + static_cast<std::size_t>(index % ringRows_) * rowBytes_;
}

void BandShrink::commit(int count) {
  if (!ok() || count <= 0) return;
  fed_ = std::min(fed_ + count, endSource_);
  while (next_ < to_.height) {
    const int lower = std::min(rows_[static_cast<std::size_t>(next_)] + 1, from_.height - 1);
    if (lower >= fed_) break;
    shrinkRow(next_++);
  }
}

void BandShrink::shrinkRow(int y) {
  const int upper = rows_[static_cast<std::size_t>(y)];
  const int lower = std::min(upper + 1, from_.height - 1);
  const bool simd = simd_ == Simd::Use;
  mixRows(row(upper), row(lower), rowWeights_[static_cast<std::size_t>(y)], mixed_.data(), rowBytes_, simd);
  shrinkColumns(mixed_.data(), columns_.data(), columnWeights_.data(), out_ + static_cast<std::size_t>(y) * outStride_,
                to_.width, simd);
}

}  // namespace ui
