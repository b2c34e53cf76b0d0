#pragma once
// Immutable decoded pictures (gdk-pixbuf in, cairo surfaces out).
//
// Sizes are in points: a picture named "x@2x.png" has scale 2, so its point
// size is half its pixel size. Every picture passes checkPicture before it
// is decoded: only JPEG, PNG, GIF, BMP and WebP, whole, and no larger than
// kMaxImagePixels, are let through, all judged from the bytes before any
// pixel memory is taken (the decoding library never sees the rest); decoding
// may be asked to stay
// within a pixel size, which decodes at the smaller size directly (a JPEG
// page shown in a small view never exists at full size).
//
// Animated GIFs and WebPs keep every frame with its delay, within the
// animation budget (the frames beyond it are cut before decoding); an
// ImageView plays them.
//
// Thread-safety: loading may run on any thread (the image queues decode off
// the main thread); an Image is read-only once made and may be shared.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// 40 megapixels: larger pictures are refused, not allocated.
constexpr std::int64_t kMaxImagePixels = 40'000'000;
// Frames kept of one animated picture, and their pixels all together; an
// animation beyond them keeps its first frames only.
constexpr int kMaxAnimationFrames = 500;
constexpr std::int64_t kMaxAnimationPixels = 40'000'000;
// Scans of one JPEG: each scan of a progressive picture is a pass over all
// of it, so a picture of more is refused.
constexpr int kMaxJpegScans = 100;
// Files and byte strings larger than this are refused unread.
constexpr std::int64_t kMaxImageBytes = 64 * 1024 * 1024;

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

enum class ImageFormat { Jpeg, Png, Gif, Bmp, WebP };
// "JPEG", "PNG", "GIF", "BMP", "WebP".
const char* formatName(ImageFormat format);

// What the picture check makes of a run of bytes.
struct PictureCheck {
  ImageFormat format = ImageFormat::Jpeg;  // meaningful once the signature was known
  // From the header; also known for a picture refused for its size, or one
  // cut short after its header. For a GIF the canvas its frames span.
  PixelSize size;
  std::string refusal;  // empty: accepted; otherwise why not ("truncated JPEG")
  // Refused for its pixels alone: the rest of what the check reads is sound.
  bool overPixelLimit = false;
  bool accepted() const { return refusal.empty(); }
  explicit operator bool() const { return accepted(); }
};

struct DecodeOptions {
  // Decode so that neither side exceeds these pixels (0: no limit); the
  // aspect ratio is kept.
  int maxPixelWidth = 0;
  int maxPixelHeight = 0;
  // Points per pixel of the result (0: from the name, "@2x" is 2, else 1).
  double scale = 0;

  // Just enough pixels for a picture shown aspect-fit in a box of points
  // at the screen's scale (a page in its view).
  static DecodeOptions toFit(Size points, double scale) {
    return {static_cast<int>(points.width * scale + 0.999), static_cast<int>(points.height * scale + 0.999), scale};
  }
  // The pixel size a picture of original pixels decodes to under these
  // options (never larger than the original).
  PixelSize fit(PixelSize original) const;
};

class Image {
 public:
  // From the resource folder by name; "name" also finds "name.png",
  // "name@2x.png" (preferred) and the same with ".jpg"/".gif".
  static std::shared_ptr<Image> imageNamed(const std::string& name);
  static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path, const DecodeOptions& options = {});
  static std::shared_ptr<Image> imageWithData(const std::string& bytes, const DecodeOptions& options = {});
  // A picture of one colour (drawing, tests).
  static std::shared_ptr<Image> imageWithColor(Size size, double r, double g, double b, double a, double scale = 1);
  // Takes ownership of an ARGB32 cairo surface.
  static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale);

  // The one check every picture passes before it is stored or decoded: an
  // accepted format by its signature, a header that gives a size within
  // kMaxImagePixels, data that runs to the format's end (a JPEG's after its
  // first scan is the decoder's to judge), at most kMaxJpegScans scans and
  // animation frames on their canvas. Reads headers and block lengths only,
  // so it costs no memory and time in proportion to the declared size.
  static PictureCheck checkPicture(std::string_view bytes);
  static PictureCheck checkPicture(const std::vector<std::uint8_t>& bytes) {
    return checkPicture(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // The same for a file's bytes (refused unread above kMaxImageBytes).
  static PictureCheck checkPictureFile(const std::string& path);
  // The rule for a picture about to be stored: the check above, then a
  // decode of all of it, so that what is kept is what a view can show. The
  // decode is small (a JPEG reduced in its transform still reads every code;
  // other formats end as a small picture) and runs on the calling thread,
  // which should not be the main one. A picture refused for its pixels
  // alone is not decoded and keeps overPixelLimit.
  static PictureCheck checkPictureDecodes(std::string_view bytes);
  static PictureCheck checkPictureDecodes(const std::vector<std::uint8_t>& bytes) {
    return checkPictureDecodes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // Pixel size from the header only, without decoding: known also for a
  // picture too large to decode; none for bytes of no accepted format.
  static std::optional<PixelSize> pixelSizeOfFile(const std::string& path);
  static std::optional<PixelSize> pixelSizeOfData(const std::string& bytes);

  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  Size size() const;  // points
  double scale() const { return scale_; }
  PixelSize pixelSize() const { return pixels_; }
  // The pixel size of the file before any decode-time reduction.
  PixelSize originalPixelSize() const { return original_; }

  // The first frame (the picture itself when still).
  cairo_surface_t* surface() const { return frames_.empty() ? nullptr : frames_[0].surface; }
  bool isAnimated() const { return frames_.size() > 1; }
  int frameCount() const { return static_cast<int>(frames_.size()); }
  cairo_surface_t* frameSurface(int index) const;
  double frameDuration(int index) const;  // seconds
  double totalDuration() const;

  // This picture drawn anew at size points (same scale), e.g. to bound the
  // memory of a huge page; null when the size is empty or over the limit.
  std::shared_ptr<Image> transformToSize(Size size) const;
  // Writes the first frame as PNG.
  bool writePng(const std::string& path) const;
  // Straight RGBA of pixel (x, y) of the first frame (tests).
  std::uint32_t pixelAt(int x, int y) const;

 private:
  Image() = default;
  struct Frame {
    cairo_surface_t* surface = nullptr;
    double duration = 0.1;
  };
  friend struct ImageDecoder;
  std::vector<Frame> frames_;
  double scale_ = 1;
  PixelSize pixels_;
  PixelSize original_;
};

using ImagePtr = std::shared_ptr<Image>;

// "name@2x.png" -> 2, else 1.
double scaleFromName(const std::string& name);

}  // namespace ui
