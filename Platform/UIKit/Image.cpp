#include "Platform/UIKit/Image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <setjmp.h>
#include <cstdio>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "Platform/Foundation/FileRead.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/UIKit/BandShrink.h"
#include "Platform/UIKit/PictureCheckInternal.h"
#include "Platform/UIKit/ScaledImageCache.h"
#include "Platform/UIKit/Screen.h"

namespace ui {

double scaleFromName(const std::string& name) {
  auto slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  auto dot = base.find_last_of('.');
  std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
  if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2;
  if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3;
  return 1;
}

namespace {

// Copies a pixbuf into a new premultiplied ARGB32 surface.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pb) {
  int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  int channels = gdk_pixbuf_get_n_channels(pb);
  bool hasAlpha = gdk_pixbuf_get_has_alpha(pb);
  if (gdk_pixbuf_get_bits_per_sample(pb) != 8 || channels < 3) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  const guchar* src = gdk_pixbuf_read_pixels(pb);
  int srcStride = gdk_pixbuf_get_rowstride(pb);
  unsigned char* dst = cairo_image_surface_get_data(s);
  int dstStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    const guchar* sp = src + static_cast<std::size_t>(y) * srcStride;
    auto* dp = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(y) * dstStride);
    for (int x = 0; x < w; ++x, sp += channels) {
      unsigned a = hasAlpha ? sp[3] : 255;
      unsigned r = sp[0], g = sp[1], b = sp[2];
      if (a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      dp[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

PixelSize fitWithin(PixelSize s, const DecodeOptions& o);

struct LoadState {
  const DecodeOptions* options = nullptr;
  PixelSize original;
  bool refused = false;
};

void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* st = static_cast<LoadState*>(data);
  st->original = {width, height};
  // The check has judged the header already; this holds should the loader
  // read another size from the same bytes.
  if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > kMaxImagePixels) {
    st->refused = true;
    // Keeps the loader from taking the pixel memory while it winds down.
    gdk_pixbuf_loader_set_size(loader, 1, 1);
    return;
  }
  if (!st->options) return;
  const PixelSize fit = fitWithin(st->original, *st->options);
  if (!(fit == st->original)) gdk_pixbuf_loader_set_size(loader, fit.width, fit.height);
}

static_assert(std::endian::native == std::endian::little, "JCS_EXT_BGRA matches cairo's ARGB32 only on little-endian machines");

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  longjmp(err->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// A surface whose pixels are left as they come (every one is about to be
// written): a page-sized surface cleared first costs a millisecond or more.
// Null when the memory is not there.
cairo_surface_t* uninitialisedSurface(int w, int h, cairo_format_t format) {
  const int stride = cairo_format_stride_for_width(format, w);
  if (stride <= 0 || h <= 0) return nullptr;
  auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h)));
  if (!pixels) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(pixels, format, w, h, stride);
  static const cairo_user_data_key_t key{};
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &key, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    std::free(pixels);
    return nullptr;
  }
  return s;
}

// How a JPEG is decoded, the same for each decoder that takes a part of
// its rows: libjpeg's DCT scaling to the smallest power-of-two reduction
// that still covers the size wanted, and the shrink from there.
struct JpegPlan {
  unsigned scaleDenom = 1;
  bool fancyUpsampling = true;
  bool progressive = false;
  int rowsPerBlockRow = 8;  // output rows in one row of blocks, which decode together
  PixelSize decoded, want;
  bool banded = false;
};

void applyPlan(jpeg_decompress_struct& cinfo, const JpegPlan& plan) {
  cinfo.out_color_space = JCS_EXT_BGRA;  // cairo's ARGB32 on a little-endian machine
  cinfo.scale_num = 1;
  cinfo.scale_denom = plan.scaleDenom;
  // The fast transform differs from the exact one in the last bit of a few
  // pixels; a picture shrunk after decoding loses the smooth colour
  // upsampling anyway. Together they cost a tenth less.
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = plan.fancyUpsampling ? TRUE : FALSE;
}

// libjpeg's errors jump back to err.jump, its warnings go unsaid.
void quietErrors(jpeg_decompress_struct& cinfo, JpegError& err) {
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.emit_message = jpegQuiet;
}

// Reads the header of bytes (which must outlive cinfo's use); on failure
// cinfo is destroyed and false returned. Called under the caller's setjmp.
bool openJpeg(jpeg_decompress_struct& cinfo, const std::string& bytes) {
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  return true;
}

// Reads the header and plans the decode; false on failure, with *refused
// set for pictures over the limit. Only trivially destructible values live
// across the setjmp.
bool planJpeg(const std::string& bytes, const DecodeOptions& options, JpegPlan* plan, PixelSize* original,
              bool* refused) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  quietErrors(cinfo, err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (!openJpeg(cinfo, bytes)) return false;
  *original = {static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height)};
  if (static_cast<std::int64_t>(cinfo.image_width) * cinfo.image_height > kMaxImagePixels) {
    *refused = true;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  plan->want = fitWithin(*original, options);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  for (unsigned d = 2; d <= 8; d *= 2) {
    cinfo.scale_denom = d;
    jpeg_calc_output_dimensions(&cinfo);
    if (static_cast<int>(cinfo.output_width) < plan->want.width ||
        static_cast<int>(cinfo.output_height) < plan->want.height) {
      cinfo.scale_denom = d / 2;
      break;
    }
  }
  jpeg_calc_output_dimensions(&cinfo);
  plan->scaleDenom = cinfo.scale_denom;
  plan->decoded = {static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height)};
  plan->fancyUpsampling = !(plan->decoded.width > plan->want.width || plan->decoded.height > plan->want.height);
  plan->progressive = cinfo.progressive_mode;
  plan->rowsPerBlockRow = std::max(1, cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size);
  // Shrunk band by band as the rows come: the picture at its decoded size
  // is never held whole, nor written out to memory and read back.
  plan->banded = !(plan->decoded == plan->want) && BandShrink::fits(plan->decoded, plan->want);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Where a decoder's rows go: where it starts, how far it goes, and what
// takes the rows (a shrink, or the surface straight).
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Asked at row 0 and after each row of blocks skipped: start at row
  // (true), or skip the next row of blocks (false).
  virtual bool startAt(int row) = 0;
  // Once started: the first row to decode (rows before it are skipped).
  virtual int firstRow() const = 0;
  // Of count rows from at, how many to decode now (0: the part is done).
  virtual int claim(int at, int count) = 0;
  virtual unsigned char* row(int index) = 0;
  virtual void commit(int count) = 0;
  // After the reading: every row the part owes is drawn.
  virtual bool done() const = 0;
};

// Rows into a shrink drawing surface's output rows from firstRow on, or,
// when the plan does not shrink, straight into the surface's rows.
class SurfaceRows {
 public:
  SurfaceRows(const JpegPlan& plan, cairo_surface_t* surface, int firstRow = 0)
      : data_(cairo_image_surface_get_data(surface)),
        stride_(static_cast<std::size_t>(cairo_image_surface_get_stride(surface))) {
    if (plan.banded) shrink_ = std::make_unique<BandShrink>(plan.decoded, surface, firstRow);
  }
  bool ok() const { return !shrink_ || shrink_->ok(); }
  BandShrink* shrink() const { return shrink_.get(); }
  unsigned char* row(int index) {
    return shrink_ ? shrink_->row(index) : data_ + static_cast<std::size_t>(index) * stride_;
  }
  void commit(int count) {
    if (shrink_) shrink_->commit(count);
  }
  bool done() const { return !shrink_ || shrink_->done(); }

 private:
  unsigned char* data_;
  std::size_t stride_;
  std::unique_ptr<BandShrink> shrink_;
};

// Decodes into sink: the rows before its start read no further than their
// codes (a JPEG's rows cannot be found without reading what comes before
// them), then rows as far as it claims. False when the decoder fails or
// runs out of rows.
bool readJpegRows(const std::string& bytes, const JpegPlan& plan, RowSink& sink) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  quietErrors(cinfo, err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (!openJpeg(cinfo, bytes)) return false;
  applyPlan(cinfo, plan);
  jpeg_start_decompress(&cinfo);
  const int height = plan.decoded.height, block = plan.rowsPerBlockRow;
  bool failed = static_cast<int>(cinfo.output_width) != plan.decoded.width ||
                static_cast<int>(cinfo.output_height) != height;
  int at = 0;
  for (; !failed && at < height && !sink.startAt(at); at += block) {
    const auto step = static_cast<JDIMENSION>(std::min(block, height - at));
    failed = jpeg_skip_scanlines(&cinfo, step) != step;
  }
  const int first = at < height ? sink.firstRow() : height;
  if (!failed && first < height && first > at) {
    const auto step = static_cast<JDIMENSION>(first - at);
    failed = jpeg_skip_scanlines(&cinfo, step) != step;
  }
  // Whole groups of rows a call: the decoder then writes straight into the
  // surface or the shrink's rows, without a row of its own in between.
  JSAMPROW rows[BandShrink::kRows];
  while (!failed && first < height && static_cast<int>(cinfo.output_scanline) < height) {
    const int next = static_cast<int>(cinfo.output_scanline);
    const int count = sink.claim(next, std::min(BandShrink::kRows, height - next));
    if (count <= 0) break;
    for (int i = 0; i < count; ++i) rows[i] = sink.row(next + i);
    const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    // Rows never written would show whatever the memory held before.
    failed = got == 0;
    if (!failed) sink.commit(static_cast<int>(got));
  }
  if (!failed && static_cast<int>(cinfo.output_scanline) == height)
    jpeg_finish_decompress(&cinfo);
  else
    jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return !failed && sink.done();
}

std::atomic<std::uint64_t> g_sharedDecodes{0};

// Two decoders sharing a picture: the upper from the top, the lower from a
// row it picks while it skips, where the two parts left take as long.
struct SharedRows {
  std::mutex mutex;
  std::condition_variable lowerEnded;
  int claimed = 0;  // source rows the upper decoder has begun
  int split = -1;   // the lower part's first source row; -1 until chosen
  bool lowerBegun = false, lowerDone = false, lowerOk = false;
  // The picture: read by the lower decoder only once it has begun, and the
  // upper waits for a lower decoder that has begun.
  const std::string* bytes = nullptr;
  const JpegPlan* plan = nullptr;
  cairo_surface_t* surface = nullptr;
};

// The upper part of a picture, or all of it when shared is null.
class UpperSink final : public RowSink {
 public:
  UpperSink(const JpegPlan& plan, cairo_surface_t* surface, SharedRows* shared)
      : rows_(plan, surface), plan_(plan), shared_(shared) {}
  bool ok() const { return rows_.ok(); }
  bool startAt(int) override { return true; }
  int firstRow() const override { return 0; }
  int claim(int at, int count) override {
    if (end_ < 0) {
      if (!shared_) {
        end_ = rows_.shrink() ? rows_.shrink()->endSource() : plan_.decoded.height;
      } else {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->split < 0) {
          shared_->claimed = at + count;
          return count;
        }
        end_ = shared_->split;
        if (BandShrink* shrink = rows_.shrink()) {
          // The output rows reading a source row of the lower part are its.
          shrink->setEndRow(BandShrink::firstRowFrom(plan_.decoded, plan_.want, shared_->split));
          end_ = shrink->endSource();
        }
      }
    }
    return std::max(0, std::min(count, end_ - at));
  }
  unsigned char* row(int index) override { return rows_.row(index); }
  void commit(int count) override { rows_.commit(count); }
  bool done() const override { return rows_.done(); }

 private:
  SurfaceRows rows_;
  const JpegPlan& plan_;
  SharedRows* shared_;
  int end_ = -1;
};

// The lower part: skips until the rows left below it take as long as the
// upper decoder's rows left above it (a row of blocks fewer, so that the
// upper is not left waiting), then decodes to the end. Skipping runs at
// two to three times the speed of decoding, so however late it starts it
// soon gets ahead; once the upper is done or nearly, it takes nothing.
class LowerSink final : public RowSink {
 public:
  LowerSink(const JpegPlan& plan, cairo_surface_t* surface, SharedRows& shared)
      : plan_(plan), surface_(surface), shared_(shared) {}
  bool startAt(int row) override {
    const int height = plan_.decoded.height, block = plan_.rowsPerBlockRow;
    {
      std::lock_guard<std::mutex> lock(shared_.mutex);
      if (shared_.split >= 0) return true;  // the upper is done: nothing to take
      const int upper = shared_.claimed;
      const int from = std::max(upper + block, (height + upper) / 2 + block);
      // Too little left below where the part would start: the upper takes
      // it all, and skipping on would be work for nothing.
      if (from > height - 2 * block) {
        shared_.split = height;
        return true;
      }
      if (row < from) return false;
      shared_.split = row;
    }
    g_sharedDecodes.fetch_add(1, std::memory_order_relaxed);
    rows_ = std::make_unique<SurfaceRows>(
        plan_, surface_, plan_.banded ? BandShrink::firstRowFrom(plan_.decoded, plan_.want, row) : row);
    BandShrink* shrink = rows_->shrink();
    first_ = shrink ? shrink->firstSource() : row;
    end_ = shrink ? shrink->endSource() : height;
    return true;
  }
  int firstRow() const override { return rows_ ? first_ : plan_.decoded.height; }
  int claim(int at, int count) override { return rows_ && rows_->ok() ? std::max(0, std::min(count, end_ - at)) : 0; }
  unsigned char* row(int index) override { return rows_->row(index); }
  void commit(int count) override { rows_->commit(count); }
  bool done() const override { return !rows_ || rows_->done(); }

 private:
  const JpegPlan& plan_;
  cairo_surface_t* surface_;
  SharedRows& shared_;
  std::unique_ptr<SurfaceRows> rows_;
  int first_ = 0, end_ = 0;
};

// The lower decoder, on its worker.
void decodeLower(const std::shared_ptr<SharedRows>& shared) {
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->split >= 0) return;  // the upper has finished alone
    shared->lowerBegun = true;
  }
  LowerSink sink(*shared->plan, shared->surface, *shared);
  const bool ok = readJpegRows(*shared->bytes, *shared->plan, sink);
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    // The upper may have finished while this one skipped: its rows, then,
    // are all the upper's.
    if (shared->split < 0) shared->split = shared->plan->decoded.height;
    shared->lowerDone = true;
    shared->lowerOk = ok;
  }
  shared->lowerEnded.notify_all();
}

// The lower decoders' worker: always there, so a part costs a wake-up, not
// a thread's start. Never destroyed: a picture may be decoding at exit.
foundation::OperationQueue& lowerDecoders() {
  static auto* queue = new foundation::OperationQueue("picture.lower");
  return *queue;
}

// Pictures decoded by two threads when someone waits for them: from this
// many decoded pixels up, what the second decoder saves outweighs waking it.
constexpr std::int64_t kSharedDecodePixels = 512 * 1024;

// Decodes a JPEG to the size options ask for; null on any failure (the
// caller falls back to gdk-pixbuf), with *refused set for pictures over the
// limit.
//
// A picture someone waits for is decoded by two decoders at once, the
// lower skipping the rows above its part. Skipping still reads those rows'
// codes but leaves out their transform, colours and shrink, about half the
// work: the page comes a fifth to a third sooner, for about two fifths more
// CPU. Pages decoded ahead keep to one thread.
cairo_surface_t* decodeJpegReduced(const std::string& bytes, const DecodeOptions& options, PixelSize* original,
                                   bool* refused) {
  JpegPlan plan;
  if (!planJpeg(bytes, options, &plan, original, refused)) return nullptr;
  const PixelSize made = plan.banded ? plan.want : plan.decoded;
  // Opaque, and said so: drawn, it is copied, not blended pixel by pixel.
  // The decoder writes 0xFF where the alpha would be, as ARGB32 reads it.
  cairo_surface_t* surface = uninitialisedSurface(made.width, made.height, CAIRO_FORMAT_RGB24);
  if (!surface) return nullptr;
  const bool share = options.awaited && !plan.progressive &&
                     static_cast<std::int64_t>(plan.decoded.width) * plan.decoded.height >= kSharedDecodePixels;
  std::shared_ptr<SharedRows> shared;
  if (share) {
    shared = std::make_shared<SharedRows>();
    shared->bytes = &bytes;
    shared->plan = &plan;
    shared->surface = surface;
    lowerDecoders().addOperation([shared] { decodeLower(shared); });
  }
  UpperSink upper(plan, surface, shared.get());
  bool ok = upper.ok() && readJpegRows(bytes, plan, upper);
  if (shared) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (shared->split < 0) shared->split = plan.decoded.height;  // a lower decoder still skipping takes nothing
    shared->lowerEnded.wait(lock, [&] { return !shared->lowerBegun || shared->lowerDone; });
    ok = ok && (!shared->lowerBegun || shared->lowerOk);
  }
  if (!ok) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// A smaller copy of surface at w x h pixels (consumes surface).
cairo_surface_t* shrinkSurface(cairo_surface_t* surface, int w, int h) {
  const PixelSize from{cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
  cairo_surface_t* out = scaleSurface(surface, from, {w, h});
  cairo_surface_destroy(surface);
  return out;
}

// The size within the limits of options, aspect kept.
PixelSize fitWithin(PixelSize s, const DecodeOptions& o) {
  double f = 1;
  if (o.maxPixelWidth > 0 && s.width > o.maxPixelWidth) f = std::min(f, static_cast<double>(o.maxPixelWidth) / s.width);
  if (o.maxPixelHeight > 0 && s.height > o.maxPixelHeight)
    f = std::min(f, static_cast<double>(o.maxPixelHeight) / s.height);
  return {std::max(1, static_cast<int>(std::lround(s.width * f))), std::max(1, static_cast<int>(std::lround(s.height * f)))};
}

const char* loaderType(ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg: return "jpeg";
    case ImageFormat::Png: return "png";
    case ImageFormat::Gif: return "gif";
    case ImageFormat::Bmp: return "bmp";
    case ImageFormat::WebP: return "webp";
  }
  return "";
}

// How many of a GIF's frames the limits allow, and the offset just past the
// last of them when the data holds more (so the decoder never holds more);
// npos when every frame may stay.
std::size_t gifCut(const std::string& bytes, PixelSize canvas, int* frameCount) {
  const std::int64_t perFrame = std::max<std::int64_t>(1, static_cast<std::int64_t>(canvas.width) * canvas.height);
  const std::int64_t allowed =
      std::min<std::int64_t>(kMaxAnimationFrames, std::max<std::int64_t>(1, kMaxAnimationPixels / perFrame));
  std::int64_t frames = 0;
  std::size_t cut = std::string::npos;
  *frameCount = detail::walkGif(bytes, [&](std::size_t frameEnd) {
                  if (++frames < allowed) return true;
                  cut = frameEnd;
                  return false;
                }).frames;
  return cut;
}

}  // namespace

std::uint64_t sharedDecodeCount() { return g_sharedDecodes.load(std::memory_order_relaxed); }

PixelSize DecodeOptions::fit(PixelSize original) const { return fitWithin(original, *this); }

struct ImageDecoder {
  static std::shared_ptr<Image> decode(const std::string& input, const DecodeOptions& options, double scale) {
    const PictureCheck check = Image::checkPicture(input);
    if (!check) {
      foundation::log("image refused: " + check.refusal);
      return nullptr;
    }
    int gifFrames = 0;
    std::string cutGif;
    if (check.format == ImageFormat::Gif) {
      if (std::size_t cut = gifCut(input, check.size, &gifFrames); cut != std::string::npos)
        cutGif = input.substr(0, cut) + ";";  // the trailer put back
    }
    const std::string& bytes = cutGif.empty() ? input : cutGif;
    if (check.format == ImageFormat::Jpeg && (options.maxPixelWidth > 0 || options.maxPixelHeight > 0)) {
      PixelSize original;
      bool refused = false;
      if (cairo_surface_t* s = decodeJpegReduced(bytes, options, &original, &refused)) {
        PixelSize fit = fitWithin(original, options);
        s = shrinkSurface(s, fit.width, fit.height);
        auto img = Image::fromSurface(s, scale);
        if (img) img->original_ = original;
        return img;
      }
      if (refused) {
        foundation::log("image refused: " + std::to_string(original.width) + " x " + std::to_string(original.height) +
                        " pixels is over the limit");
        return nullptr;
      }
    }
    // The loader of the checked format only: the library's sniffing would
    // hand bytes that also look like another format to that one's parser.
    GError* err = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderType(check.format), &err);
    if (!loader) {
      if (err) g_error_free(err);
      return nullptr;
    }
    LoadState st;
    st.options = &options;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &st);
    bool ok = true;
    const std::size_t chunk = 64 * 1024;
    for (std::size_t off = 0; off < bytes.size() && ok && !st.refused; off += chunk) {
      std::size_t n = std::min(chunk, bytes.size() - off);
      ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + off), n, &err);
    }
    if (err) {
      g_error_free(err);
      err = nullptr;
    }
    bool closed = gdk_pixbuf_loader_close(loader, &err);
    if (err) g_error_free(err);
    std::shared_ptr<Image> result;
    if (st.refused) {
      foundation::log("image refused: " + std::to_string(st.original.width) + " x " +
                      std::to_string(st.original.height) + " pixels is over the limit");
    } else if (ok && closed) {
      result = fromLoader(loader, scale, st.original, gifFrames);
    }
    g_object_unref(loader);
    return result;
  }

  // frames: how many the data holds when known (0: find the loop's end).
  static std::shared_ptr<Image> fromLoader(GdkPixbufLoader* loader, double scale, PixelSize original, int frames) {
    std::shared_ptr<Image> img(new Image());
    img->scale_ = scale;
    img->original_ = original;
    GdkPixbufAnimation* anim = gdk_pixbuf_loader_get_animation(loader);
    if (anim && !gdk_pixbuf_animation_is_static_image(anim)) {
      readAnimation(anim, *img, frames);
    }
    if (img->frames_.empty()) {
      GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader);
      if (!pb) return nullptr;
      cairo_surface_t* s = surfaceFromPixbuf(pb);
      if (!s) return nullptr;
      img->frames_.push_back({s, 0});
    }
    img->pixels_ = {cairo_image_surface_get_width(img->frames_[0].surface),
                    cairo_image_surface_get_height(img->frames_[0].surface)};
    if (img->original_.width == 0) img->original_ = img->pixels_;
    return img;
  }

  // Steps through one loop of the animation on a made-up clock, keeping each
  // distinct frame and how long it shows.
  static void readAnimation(GdkPixbufAnimation* anim, Image& img, int knownFrames) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal t{0, 0};
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(anim, &t);
    if (!iter) return;
    // The GIF loader composes every frame into one pixbuf that it reuses, so
    // the start of the next loop shows as the first frame's pixels again,
    // not as the same object.
    GdkPixbuf* first = nullptr;
    auto samePixels = [](GdkPixbuf* a, GdkPixbuf* b) {
      if (gdk_pixbuf_get_width(a) != gdk_pixbuf_get_width(b) || gdk_pixbuf_get_height(a) != gdk_pixbuf_get_height(b) ||
          gdk_pixbuf_get_rowstride(a) != gdk_pixbuf_get_rowstride(b) ||
          gdk_pixbuf_get_n_channels(a) != gdk_pixbuf_get_n_channels(b))
        return false;
      const gsize length = gdk_pixbuf_get_byte_length(a);
      return length == gdk_pixbuf_get_byte_length(b) &&
             std::memcmp(gdk_pixbuf_read_pixels(a), gdk_pixbuf_read_pixels(b), length) == 0;
    };
    std::int64_t pixels = 0;
    // A GIF's frames were counted from its blocks; other animations end
    // where the first frame comes round again.
    int limit = knownFrames > 0 ? std::min(knownFrames, kMaxAnimationFrames) : kMaxAnimationFrames;
    for (int i = 0; i < limit; ++i) {
      GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(iter);
      if (!pb) break;
      if (knownFrames <= 0 && i > 0 && samePixels(pb, first)) break;  // back at the start: one loop read
      if (i == 0) first = gdk_pixbuf_copy(pb);
      if (!first) break;
      pixels += static_cast<std::int64_t>(gdk_pixbuf_get_width(pb)) * gdk_pixbuf_get_height(pb);
      if (pixels > kMaxAnimationPixels) break;
      int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
      cairo_surface_t* s = surfaceFromPixbuf(pb);
      if (!s) break;
      img.frames_.push_back({s, delay > 0 ? delay / 1000.0 : 0.1});
      if (delay < 0) break;  // the last frame stays
      long us = static_cast<long>(std::max(delay, 20)) * 1000;
      t.tv_usec += us;
      t.tv_sec += t.tv_usec / 1000000;
      t.tv_usec %= 1000000;
      gdk_pixbuf_animation_iter_advance(iter, &t);
    }
    if (first) g_object_unref(first);
    g_object_unref(iter);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
};

Image::~Image() {
  ScaledImageCache::shared().forget(this);
  for (auto& f : frames_)
    if (f.surface) cairo_surface_destroy(f.surface);
}

Size Image::size() const { return {pixels_.width / scale_, pixels_.height / scale_}; }

cairo_surface_t* Image::frameSurface(int index) const {
  if (index < 0 || index >= static_cast<int>(frames_.size())) return nullptr;
  return frames_[static_cast<std::size_t>(index)].surface;
}

double Image::frameDuration(int index) const {
  if (index < 0 || index >= static_cast<int>(frames_.size())) return 0;
  return frames_[static_cast<std::size_t>(index)].duration;
}

double Image::totalDuration() const {
  double t = 0;
  for (auto& f : frames_) t += f.duration;
  return t;
}

std::shared_ptr<Image> Image::imageWithData(const std::string& bytes, const DecodeOptions& options) {
  return ImageDecoder::decode(bytes, options, options.scale > 0 ? options.scale : 1);
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path, const DecodeOptions& options) {
  std::string bytes;
  if (!foundation::readWholeFile(path, kMaxImageBytes, bytes).ok()) return nullptr;
  return ImageDecoder::decode(bytes, options, options.scale > 0 ? options.scale : scaleFromName(path));
}

std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos || name[0] == '/') return nullptr;
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<Image>> cache;
  std::string folder = foundation::folders::resources();
  std::string key = folder + "\n" + name;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  auto dot = name.find_last_of('.');
  bool hasExt = dot != std::string::npos && name.find('/', dot) == std::string::npos;
  std::string stem = hasExt ? name.substr(0, dot) : name;
  std::vector<std::string> exts = hasExt ? std::vector<std::string>{name.substr(dot)}
                                         : std::vector<std::string>{".png", ".jpg", ".gif"};
  std::vector<std::string> candidates;
  for (auto& e : exts) {
    if (scaleFromName(stem) == 1 && Screen::main().scale() >= 2) candidates.push_back(stem + "@2x" + e);
    candidates.push_back(stem + e);
  }
  std::shared_ptr<Image> img;
  for (auto& c : candidates) {
    img = imageWithContentsOfFile(foundation::folders::join(folder, c));
    if (img) break;
  }
  if (img) {
    std::lock_guard<std::mutex> lock(mutex);
    cache[key] = img;
  }
  return img;
}

std::shared_ptr<Image> Image::imageWithColor(Size size, double r, double g, double b, double a, double scale) {
  int w = std::max(1, static_cast<int>(std::lround(size.width * scale)));
  int h = std::max(1, static_cast<int>(std::lround(size.height * scale)));
  if (static_cast<std::int64_t>(w) * h > kMaxImagePixels) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return fromSurface(s, scale);
}

std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, double scale) {
  if (!surface) return nullptr;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  std::shared_ptr<Image> img(new Image());
  img->frames_.push_back({surface, 0});
  img->scale_ = scale > 0 ? scale : 1;
  img->pixels_ = {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
  img->original_ = img->pixels_;
  return img;
}

std::optional<PixelSize> Image::pixelSizeOfFile(const std::string& path) {
  // The first bytes are enough for the header's size: a page's size is asked
  // for just before it is decoded, and reading it whole here would read every
  // page twice. A GIF's canvas grows with its frames, and a header further in
  // (large metadata first) is not in those bytes: those read the whole file.
  constexpr std::size_t kHead = 64 * 1024;
  std::string head;
  if (!foundation::readFileStart(path, kMaxImageBytes, kHead, head).ok()) return std::nullopt;
  PictureCheck check = checkPicture(head);
  if (head.size() == kHead && (check.format == ImageFormat::Gif || check.size.width <= 0 || check.size.height <= 0))
    check = checkPictureFile(path);
  if (check.size.width <= 0 || check.size.height <= 0) return std::nullopt;
  return check.size;
}

std::optional<PixelSize> Image::pixelSizeOfData(const std::string& bytes) {
  const PictureCheck check = checkPicture(bytes);
  if (check.size.width <= 0 || check.size.height <= 0) return std::nullopt;
  return check.size;
}

std::shared_ptr<Image> Image::transformToSize(Size size) const {
  if (frames_.empty() || size.isEmpty()) return nullptr;
  int w = std::max(1, static_cast<int>(std::lround(size.width * scale_)));
  int h = std::max(1, static_cast<int>(std::lround(size.height * scale_)));
  if (static_cast<std::int64_t>(w) * h > kMaxImagePixels) return nullptr;
  auto img = fromSurface(scaleSurface(frames_[0].surface, pixels_, {w, h}), scale_);
  if (img) img->original_ = original_;
  return img;
}

bool Image::writePng(const std::string& path) const {
  if (frames_.empty()) return false;
  return cairo_surface_write_to_png(frames_[0].surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::uint32_t Image::pixelAt(int x, int y) const {
  if (frames_.empty() || x < 0 || y < 0 || x >= pixels_.width || y >= pixels_.height) return 0;
  cairo_surface_t* s = frames_[0].surface;
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x];
  unsigned a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  if (a > 0 && a < 255) {
    r = std::min(255u, (r * 255 + a / 2) / a);
    g = std::min(255u, (g * 255 + a / 2) / a);
    b = std::min(255u, (b * 255 + a / 2) / a);
  }
  return (r << 24) | (g << 16) | (b << 8) | a;
}

}  // namespace ui
