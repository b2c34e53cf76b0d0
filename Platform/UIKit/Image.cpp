#include "Platform/UIKit/Image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <setjmp.h>
#include <cstdio>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "Platform/Foundation/FileRead.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/Log.h"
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

// A surface whose pixels are left as they come: every one is about to be
// written, so clearing them first would be work thrown away. Null when the
// memory is not there.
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

// How a JPEG is decoded: libjpeg's DCT scaling to the smallest
// power-of-two reduction that still covers the size wanted, and the shrink
// from there.
struct JpegPlan {
  unsigned scaleDenom = 1;
  bool fancyUpsampling = true;
  PixelSize decoded, want;
  bool banded = false;
};

void applyPlan(jpeg_decompress_struct& cinfo, const JpegPlan& plan) {
  cinfo.out_color_space = JCS_EXT_BGRA;  // cairo's ARGB32 on a little-endian machine
  cinfo.scale_num = 1;
  cinfo.scale_denom = plan.scaleDenom;
  // The fast transform differs from the exact one in the last bit of a few
  // pixels, below what the shrink that follows keeps.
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
  // A picture shrunk after decoding loses the smooth colour upsampling
  // anyway: it is left out then.
  plan->fancyUpsampling = !(plan->decoded.width > plan->want.width || plan->decoded.height > plan->want.height);
  // Shrunk band by band as the rows come: the picture at its decoded size
  // is never held whole, nor written out to memory and read back.
  plan->banded = !(plan->decoded == plan->want) && BandShrink::fits(plan->decoded, plan->want);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Where the decoder's rows go: through a shrink to the surface's rows, or,
// when the plan does not shrink, straight into them.
class SurfaceRows {
 public:
  SurfaceRows(const JpegPlan& plan, cairo_surface_t* surface)
      : data_(cairo_image_surface_get_data(surface)),
        stride_(static_cast<std::size_t>(cairo_image_surface_get_stride(surface))),
        end_(plan.decoded.height) {
    if (plan.banded) {
      shrink_ = std::make_unique<BandShrink>(plan.decoded, surface);
      end_ = shrink_->endSource();
    }
  }
  bool ok() const { return !shrink_ || shrink_->ok(); }
  // The source rows the surface needs: those after them are not decoded.
  int end() const { return end_; }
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
  int end_;
  std::unique_ptr<BandShrink> shrink_;
};

// Decodes into rows as far as they need; false when the decoder fails or
// runs out of rows. Only trivially destructible values live across the
// setjmp.
bool readJpegRows(const std::string& bytes, const JpegPlan& plan, SurfaceRows& rows) {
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
  const int height = plan.decoded.height, end = rows.end();
  bool failed = static_cast<int>(cinfo.output_width) != plan.decoded.width ||
                static_cast<int>(cinfo.output_height) != height;
  // Whole groups of rows a call: the decoder then writes straight into the
  // surface or the shrink's rows, without a row of its own in between.
  JSAMPROW band[BandShrink::kRows];
  while (!failed && static_cast<int>(cinfo.output_scanline) < end) {
    const int next = static_cast<int>(cinfo.output_scanline);
    const int count = std::min(BandShrink::kRows, end - next);
    for (int i = 0; i < count; ++i) band[i] = rows.row(next + i);
    const JDIMENSION got = jpeg_read_scanlines(&cinfo, band, static_cast<JDIMENSION>(count));
    // Rows never written would show whatever the memory held before.
    failed = got == 0;
    if (!failed) rows.commit(static_cast<int>(got));
  }
  if (!failed && static_cast<int>(cinfo.output_scanline) == height)
    jpeg_finish_decompress(&cinfo);
  else
    jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return !failed && rows.done();
}

// Decodes a JPEG to the size options ask for, on the calling thread; null
// on any failure (the caller falls back to gdk-pixbuf), with *refused set
// for pictures over the limit.
cairo_surface_t* decodeJpegReduced(const std::string& bytes, const DecodeOptions& options, PixelSize* original,
                                   bool* refused) {
  JpegPlan plan;
  if (!planJpeg(bytes, options, &plan, original, refused)) return nullptr;
  const PixelSize made = plan.banded ? plan.want : plan.decoded;
  // Opaque, and said so: drawn, it is copied, not blended pixel by pixel.
  // The decoder writes 0xFF where the alpha would be, as ARGB32 reads it.
  cairo_surface_t* surface = uninitialisedSurface(made.width, made.height, CAIRO_FORMAT_RGB24);
  if (!surface) return nullptr;
  bool ok = false;
  {
    SurfaceRows rows(plan, surface);
    ok = rows.ok() && readJpegRows(bytes, plan, rows);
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

// How many of an animation's frames the limits allow, as walk (the GIF's
// or the WebP's) finds them, and the offset just past the last of them when
// the data holds more (so the decoder never holds more); npos when every
// frame may stay.
template <class Walk>
std::size_t animationCut(Walk walk, const std::string& bytes, PixelSize canvas, int* frameCount) {
  const int allowed = detail::animationFramesAllowed(canvas);
  int frames = 0;
  std::size_t cut = std::string::npos;
  *frameCount = walk(bytes, [&](std::size_t frameEnd) {
                  if (++frames < allowed) return true;
                  cut = frameEnd;
                  return false;
                }).frames;
  return cut;
}

// A WebP animation's decoder makes every frame at the canvas's size before
// the first is shown: the bytes up to the last frame allowed, the
// container's length set to match (the chunks after the frames, metadata
// only, go too); empty when every frame may stay.
std::string webpCut(const std::string& bytes, PixelSize canvas, int* frameCount) {
  if (bytes.compare(12, 4, "VP8X") != 0) return {};
  const std::size_t cut = animationCut(detail::walkWebp, bytes, canvas, frameCount);
  if (cut == std::string::npos || cut >= bytes.size()) return {};
  std::string out = bytes.substr(0, cut);
  const auto riffLength = static_cast<std::uint32_t>(cut - 8);
  for (int i = 0; i < 4; ++i) out[4 + static_cast<std::size_t>(i)] = static_cast<char>((riffLength >> (8 * i)) & 0xFF);
  return out;
}

}  // namespace

PixelSize DecodeOptions::fit(PixelSize original) const { return fitWithin(original, *this); }

struct ImageDecoder {
  static std::shared_ptr<Image> decode(const std::string& input, const DecodeOptions& options, double scale) {
    const PictureCheck check = Image::checkPicture(input);
    if (!check) {
      foundation::log("image refused: " + check.refusal);
      return nullptr;
    }
    // An animation's frames as counted from its blocks, cut to the budget.
    int frames = 0;
    std::string cutAnimation;
    if (check.format == ImageFormat::Gif) {
      if (std::size_t cut = animationCut(detail::walkGif, input, check.size, &frames); cut != std::string::npos)
        cutAnimation = input.substr(0, cut) + ";";  // the trailer put back
    } else if (check.format == ImageFormat::WebP) {
      cutAnimation = webpCut(input, check.size, &frames);
    }
    const std::string& bytes = cutAnimation.empty() ? input : cutAnimation;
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
      result = fromLoader(loader, scale, st.original, frames, options);
    }
    g_object_unref(loader);
    return result;
  }

  // frames: how many the data holds when known (0: find the loop's end).
  static std::shared_ptr<Image> fromLoader(GdkPixbufLoader* loader, double scale, PixelSize original, int frames,
                                           const DecodeOptions& options) {
    std::shared_ptr<Image> img(new Image());
    img->scale_ = scale;
    img->original_ = original;
    GdkPixbufAnimation* anim = gdk_pixbuf_loader_get_animation(loader);
    if (anim && !gdk_pixbuf_animation_is_static_image(anim)) {
      readAnimation(anim, *img, frames, options);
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
  // An animation's loader makes its frames at their own size whatever size
  // was asked for: each is kept at that size, not the canvas's.
  static void readAnimation(GdkPixbufAnimation* anim, Image& img, int knownFrames, const DecodeOptions& options) {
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
    // A GIF's or WebP's frames were counted from its blocks; other
    // animations end where the first frame comes round again.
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
      const PixelSize framePixels{gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb)};
      if (const PixelSize fit = fitWithin(framePixels, options); s && !(fit == framePixels))
        s = shrinkSurface(s, fit.width, fit.height);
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
