// The picture check: which format a run of bytes is and how large a picture
// it declares, read from the header and the block lengths alone, so nothing
// decodes a picture that is too large, of a format nobody serves, of more
// work than its size says (scans, frames), or cut short in its structure.
//
// Only these five formats are accepted: every other loader of the decoding
// library (vector drawings, TIFF, icons, ...) is a parser of its own that
// remote bytes would otherwise reach. Nothing here allocates in proportion
// to the declared size, and every walk over the data is linear in its length.

#include <algorithm>
#include <cstdint>

#include "Platform/Foundation/FileRead.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/PictureCheckInternal.h"

namespace ui {

using namespace std::string_view_literals;
using detail::GifLayout;
using detail::WebpLayout;

namespace {

// What a format's walk found: the size when the header gave one, and what
// is wrong when something is ("truncated", "damaged").
struct HeaderRead {
  PixelSize size;
  const char* problem = nullptr;
  std::string refusal;  // a refusal of its own words, in place of the problem's
};

class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  std::size_t size() const { return b_.size(); }
  bool has(std::size_t at, std::size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  unsigned u8(std::size_t at) const { return static_cast<unsigned char>(b_[at]); }
  unsigned be16(std::size_t at) const { return (u8(at) << 8) | u8(at + 1); }
  unsigned le16(std::size_t at) const { return u8(at) | (u8(at + 1) << 8); }
  std::uint32_t be32(std::size_t at) const {
    return (static_cast<std::uint32_t>(be16(at)) << 16) | be16(at + 2);
  }
  std::uint32_t le32(std::size_t at) const {
    return le16(at) | (static_cast<std::uint32_t>(le16(at + 2)) << 16);
  }
  std::uint32_t le24(std::size_t at) const { return le16(at) | (static_cast<std::uint32_t>(u8(at + 2)) << 16); }
  bool is(std::size_t at, std::string_view text) const {
    return has(at, text.size()) && b_.substr(at, text.size()) == text;
  }
  std::string_view view() const { return b_; }

 private:
  std::string_view b_;
};

constexpr const char* kTruncated = "truncated";
constexpr const char* kDamaged = "damaged";
constexpr const char* kTooManyBytes = "over 64 MB";
static_assert(kMaxImageBytes == 64 * 1024 * 1024, "the refusal names the limit");

// What was read so far, with what stopped the walk.
template <class Read>
Read failed(Read read, const char* problem) {
  read.problem = problem;
  return read;
}

// The markers and the scans up to the end-of-image marker: the frame header
// (SOFn) gives the size, and the scans are counted, since every scan of a
// progressive picture is a pass over all its coefficients (a few hundred
// bytes can repeat one scan thousands of times). The entropy-coded data of a
// scan is walked to the next marker; an embedded thumbnail lies inside a
// marker segment, so its markers are never met. Data that ends inside a scan
// is left to the decoder: a picture that lacks only its end marker decodes
// whole.
HeaderRead readJpeg(const Reader& r) {
  HeaderRead out;
  bool frame = false;
  int scans = 0;
  const std::string_view b = r.view();
  // Once a scan was read, data cut short is the decoder's to judge: the
  // scans before the cut may be the whole picture.
  auto cutShort = [&] { return scans > 0 ? out : failed(out, kTruncated); };
  // The next marker at or after p, as the decoder finds it in a scan's data
  // or in bytes it skips: 0xFF 0x00 is a data byte, a restart marker is
  // part of the scan, and 0xFF may repeat before a marker; npos when none.
  auto nextMarker = [&](std::size_t p) {
    for (;;) {
      const std::size_t ff = b.find('\xFF', p);
      if (ff == std::string_view::npos || ff + 1 >= b.size()) return std::string_view::npos;
      const unsigned next = r.u8(ff + 1);
      if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) return ff;
      p = ff + (next == 0xFF ? 1 : 2);
    }
  };
  std::size_t pos = 2;
  for (;;) {
    if (!r.has(pos, 1)) return cutShort();
    if (r.u8(pos) != 0xFF) {
      // Bytes between segments: the decoder skips them once it has begun.
      if (scans == 0) return failed(out, kDamaged);
      pos = nextMarker(pos);
      if (pos == std::string_view::npos) return out;
    }
    while (r.has(pos, 1) && r.u8(pos) == 0xFF) ++pos;
    if (!r.has(pos, 1)) return cutShort();
    const unsigned marker = r.u8(pos++);
    if (marker == 0xD9 && scans > 0) return out;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0x00 || marker == 0xD8 || marker == 0xD9) return failed(out, kDamaged);
    if (!r.has(pos, 2)) return cutShort();
    const std::size_t length = r.be16(pos);
    if (length < 2) return failed(out, kDamaged);
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (frame || length < 8) return failed(out, kDamaged);
      if (!r.has(pos, 7)) return failed(out, kTruncated);
      frame = true;
      out.size = {static_cast<int>(r.be16(pos + 5)), static_cast<int>(r.be16(pos + 3))};
    }
    if (!r.has(pos, length)) return cutShort();
    pos += length;
    if (marker != 0xDA) continue;
    if (!frame) return failed(out, kDamaged);
    if (++scans > kMaxJpegScans) {
      out.refusal = "over " + std::to_string(kMaxJpegScans) + " scans in a JPEG";
      return out;
    }
    pos = nextMarker(pos);
    if (pos == std::string_view::npos) return out;  // ends inside the scan
  }
}

// The chunks from the header to the end chunk, by their lengths; the CRCs
// are the decoder's business.
HeaderRead readPng(const Reader& r) {
  HeaderRead out;
  if (!r.has(8, 8 + 13)) return failed(out, kTruncated);
  if (r.be32(8) != 13 || !r.is(12, "IHDR")) return failed(out, kDamaged);
  const std::uint32_t w = r.be32(16), h = r.be32(20);
  if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return failed(out, kDamaged);
  out.size = {static_cast<int>(w), static_cast<int>(h)};
  bool data = false;
  for (std::size_t pos = 8;;) {
    if (!r.has(pos, 8)) return failed(out, kTruncated);
    const std::uint32_t length = r.be32(pos);
    if (length > 0x7FFFFFFFu) return failed(out, kDamaged);
    if (!r.has(pos, 12 + static_cast<std::size_t>(length))) return failed(out, kTruncated);
    if (r.is(pos + 4, "IDAT")) data = true;
    if (r.is(pos + 4, "IEND")) {
      if (!data) out.problem = kDamaged;
      return out;
    }
    pos += 12 + static_cast<std::size_t>(length);
  }
}

// The file header, the info header (the old 12-byte form or any of the
// 40-byte family) and, for uncompressed rows, that every row is there.
HeaderRead readBmp(const Reader& r) {
  HeaderRead out;
  if (!r.has(0, 18)) return failed(out, kTruncated);
  const std::uint32_t info = r.le32(14);
  std::int64_t w = 0, h = 0;
  unsigned bits = 0;
  std::uint32_t compression = 0;
  if (info == 12) {
    if (!r.has(0, 26)) return failed(out, kTruncated);
    w = r.le16(18);
    h = r.le16(20);
    bits = r.le16(24);
  } else if (info >= 40 && info <= 1024) {
    if (!r.has(0, 14 + 40)) return failed(out, kTruncated);
    w = static_cast<std::int32_t>(r.le32(18));
    h = static_cast<std::int32_t>(r.le32(22));
    bits = r.le16(28);
    compression = r.le32(30);
  } else {
    return failed(out, kDamaged);
  }
  if (h < 0) h = -h;  // rows stored top-down
  if (w < 0 || h > 0x7FFFFFFF) return failed(out, kDamaged);
  out.size = {static_cast<int>(w), static_cast<int>(h)};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return failed(out, kDamaged);
  // The palette's length is the header's word: a count beyond what the
  // depth can index (or beyond a plain palette for deeper pictures) is no
  // real picture, and the decoder would allocate it before reading a row.
  const std::uint64_t maxColours = bits <= 8 ? (1u << bits) : 256u;
  std::uint64_t colours = maxColours;
  if (info >= 40) {
    colours = r.le32(46);
    if (colours == 0) colours = bits <= 8 ? maxColours : 0;
  }
  if (colours > maxColours) return failed(out, kDamaged);
  if (bits <= 8 && 14 + static_cast<std::uint64_t>(info) + colours * (info == 12 ? 3 : 4) > r.size())
    return failed(out, kTruncated);
  const std::uint32_t offset = r.le32(10);
  // Plain rows and bit-field rows have a known length; run-length rows only
  // need to begin inside the data.
  if (compression == 0 || compression == 3 || compression == 6) {
    if (w * h > kMaxImagePixels) return out;  // refused for its size anyway
    const std::int64_t row = (w * bits + 31) / 32 * 4;
    if (static_cast<std::int64_t>(offset) + row * h > static_cast<std::int64_t>(r.size())) out.problem = kTruncated;
  } else if (compression == 1 || compression == 2) {
    if (offset >= r.size()) out.problem = kTruncated;
  } else {
    out.problem = kDamaged;
  }
  return out;
}

// The RIFF container must hold all the bytes it announces; the first chunk
// is the lossy, lossless or extended header, each with the size in its own
// bit layout. An animation's frames are counted from its chunks.
HeaderRead readWebp(const Reader& r) {
  HeaderRead out;
  if (!r.has(12, 8)) return failed(out, kTruncated);
  if (r.is(12, "VP8 ")) {
    if (!r.has(20, 10)) return failed(out, kTruncated);
    if (r.u8(23) != 0x9D || r.u8(24) != 0x01 || r.u8(25) != 0x2A) return failed(out, kDamaged);
    out.size = {static_cast<int>(r.le16(26) & 0x3FFF), static_cast<int>(r.le16(28) & 0x3FFF)};
  } else if (r.is(12, "VP8L")) {
    if (!r.has(20, 5)) return failed(out, kTruncated);
    if (r.u8(20) != 0x2F) return failed(out, kDamaged);
    const std::uint32_t bits = r.le32(21);
    out.size = {static_cast<int>((bits & 0x3FFF) + 1), static_cast<int>(((bits >> 14) & 0x3FFF) + 1)};
  } else if (r.is(12, "VP8X")) {
    const WebpLayout layout = detail::walkWebp(r.view(), {});
    out.size = layout.canvas;
    out.problem = layout.problem;
    return out;
  } else {
    return failed(out, kDamaged);
  }
  if (static_cast<std::uint64_t>(r.le32(4)) + 8 > r.size()) out.problem = kTruncated;
  return out;
}

HeaderRead readGif(const Reader& r) {
  HeaderRead out;
  const GifLayout layout = detail::walkGif(r.view(), {});
  out.size = layout.canvas;
  out.problem = layout.problem;
  return out;
}

// Names for the formats a person may meet instead of a picture, so a
// refusal says what came.
const char* otherFormatName(const Reader& r) {
  std::string_view b = r.view();
  if (r.is(0, "II*\0"sv) || r.is(0, "MM\0*"sv)) return "TIFF";
  if (r.is(0, "\0\0\1\0"sv) || r.is(0, "\0\0\2\0"sv)) return "ICO";
  if (r.is(0, "/* XPM */")) return "XPM";
  std::size_t at = b.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < b.size() && (b[at] == ' ' || b[at] == '\t' || b[at] == '\r' || b[at] == '\n')) ++at;
  if (at < b.size() && b[at] == '<') {
    std::string head(b.substr(at, 1024));
    for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (head.find("<svg") != std::string::npos) return "SVG";
    return head.rfind("<?xml", 0) == 0 ? "XML" : "HTML";
  }
  return nullptr;
}

}  // namespace

GifLayout detail::walkGif(std::string_view bytes, const std::function<bool(std::size_t)>& onFrame) {
  GifLayout out;
  const Reader r(bytes);
  if (!r.has(0, 13)) return failed(out, kTruncated);
  out.screen = {static_cast<int>(r.le16(6)), static_cast<int>(r.le16(8))};
  out.canvas = out.screen;
  bool beyondScreen = false;
  std::size_t pos = 13;
  if (r.u8(10) & 0x80) pos += std::size_t{3} << ((r.u8(10) & 7) + 1);
  // Sub-blocks: a length byte and that many bytes, up to a zero length.
  auto skipSubBlocks = [&](std::size_t p) -> std::size_t {
    while (r.has(p, 1)) {
      const std::size_t n = r.u8(p);
      p += 1 + n;
      if (n == 0) return p <= r.size() ? p : std::string_view::npos;
    }
    return std::string_view::npos;
  };
  for (;;) {
    if (!r.has(pos, 1)) return failed(out, kTruncated);
    const unsigned tag = r.u8(pos);
    if (tag == 0x3B) {
      // The decoder composes the frames of an animation onto its canvas and
      // writes out of bounds when one of them stands beyond the logical
      // screen, so such an animation is refused; a still picture is grown.
      if (out.frames > 1 && beyondScreen) return failed(out, kDamaged);
      return out;
    }
    if (tag == 0x21) {
      if (!r.has(pos, 2)) return failed(out, kTruncated);
      pos = skipSubBlocks(pos + 2);
    } else if (tag == 0x2C) {
      if (!r.has(pos, 11)) return failed(out, kTruncated);
      // The decoder grows its canvas to hold a frame placed beyond the
      // logical screen, so the canvas is what a frame can make it.
      const int right = static_cast<int>(r.le16(pos + 1) + r.le16(pos + 5));
      const int bottom = static_cast<int>(r.le16(pos + 3) + r.le16(pos + 7));
      out.canvas = {std::max(out.canvas.width, right), std::max(out.canvas.height, bottom)};
      if (right > out.screen.width || bottom > out.screen.height) beyondScreen = true;
      const unsigned flags = r.u8(pos + 9);
      pos += 10;
      if (flags & 0x80) pos += std::size_t{3} << ((flags & 7) + 1);
      pos = r.has(pos, 1) ? skipSubBlocks(pos + 1) : std::string_view::npos;
      if (pos == std::string_view::npos) return failed(out, kTruncated);
      ++out.frames;
      if (onFrame && !onFrame(pos)) return out;
    } else {
      // The decoder, too, takes nothing that does not end in the trailer.
      return failed(out, kDamaged);
    }
    if (pos == std::string_view::npos) return failed(out, kTruncated);
  }
}

WebpLayout detail::walkWebp(std::string_view bytes, const std::function<bool(std::size_t)>& onFrame) {
  WebpLayout out;
  const Reader r(bytes);
  if (!r.has(12, 18) || !r.is(12, "VP8X")) return failed(out, kTruncated);
  out.canvas = {static_cast<int>(r.le24(24) + 1), static_cast<int>(r.le24(27) + 1)};
  const std::uint64_t riffEnd = static_cast<std::uint64_t>(r.le32(4)) + 8;
  if (riffEnd > r.size()) return failed(out, kTruncated);
  // Chunks: a type, a length and the data, padded to an even length.
  for (std::size_t pos = 12; pos < riffEnd;) {
    if (riffEnd - pos < 8) return failed(out, kDamaged);
    const std::uint64_t length = r.le32(pos + 4);
    const std::uint64_t end = pos + 8 + length + (length & 1);
    if (end > riffEnd + (length & 1)) return failed(out, kTruncated);
    if (r.is(pos, "ANMF")) {
      if (length < 16) return failed(out, kDamaged);
      // The decoder refuses a frame that does not lie on the canvas; it
      // is refused here before anything is decoded.
      const std::uint64_t x = 2ull * r.le24(pos + 8), y = 2ull * r.le24(pos + 11);
      const std::uint64_t w = r.le24(pos + 14) + 1ull, h = r.le24(pos + 17) + 1ull;
      if (x + w > static_cast<std::uint64_t>(out.canvas.width) || y + h > static_cast<std::uint64_t>(out.canvas.height))
        return failed(out, kDamaged);
      ++out.frames;
      if (onFrame && !onFrame(static_cast<std::size_t>(std::min(end, riffEnd)))) return out;
    }
    pos = static_cast<std::size_t>(end);
  }
  return out;
}

int detail::animationFramesAllowed(PixelSize canvas) {
  const std::int64_t perFrame = std::max<std::int64_t>(1, static_cast<std::int64_t>(canvas.width) * canvas.height);
  return static_cast<int>(
      std::min<std::int64_t>(kMaxAnimationFrames, std::max<std::int64_t>(1, kMaxAnimationPixels / perFrame)));
}

const char* formatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::WebP: return "WebP";
  }
  return "";
}

PictureCheck Image::checkPicture(std::string_view bytes) {
  PictureCheck check;
  auto refuse = [&check](std::string reason) {
    check.refusal = std::move(reason);
    return check;
  };
  if (bytes.empty()) return refuse("empty");
  if (static_cast<std::int64_t>(bytes.size()) > kMaxImageBytes) return refuse(kTooManyBytes);
  const Reader r(bytes);
  HeaderRead header;
  if (r.is(0, "\xFF\xD8\xFF")) {
    check.format = ImageFormat::Jpeg;
    header = readJpeg(r);
  } else if (r.is(0, "\x89PNG\r\n\x1A\n")) {
    check.format = ImageFormat::Png;
    header = readPng(r);
  } else if (r.is(0, "GIF87a") || r.is(0, "GIF89a")) {
    check.format = ImageFormat::Gif;
    header = readGif(r);
  } else if (r.is(0, "BM")) {
    check.format = ImageFormat::Bmp;
    header = readBmp(r);
  } else if (r.is(0, "RIFF") && r.is(8, "WEBP")) {
    check.format = ImageFormat::WebP;
    header = readWebp(r);
  } else {
    const char* other = otherFormatName(r);
    return refuse(other ? std::string("format not accepted (") + other + ")" : "format not accepted");
  }
  check.size = header.size;
  const std::string name = formatName(check.format);
  const PixelSize s = header.size;
  if (s.width > 0 && s.height > 0 && static_cast<std::int64_t>(s.width) * s.height > kMaxImagePixels) {
    check.overPixelLimit = !header.problem && header.refusal.empty();
    return refuse(std::to_string(s.width) + "x" + std::to_string(s.height) + " is over the " +
                  std::to_string(kMaxImagePixels) + "-pixel limit");
  }
  if (!header.refusal.empty()) return refuse(header.refusal);
  if (header.problem) return refuse(std::string(header.problem) + " " + name);
  if (s.width <= 0 || s.height <= 0) return refuse("no size in its " + name + " header");
  return check;
}

PictureCheck Image::checkPictureFile(const std::string& path) {
  PictureCheck unread;
  std::string bytes;
  switch (foundation::readWholeFile(path, kMaxImageBytes, bytes).status) {
    case foundation::FileReadStatus::Ok: return checkPicture(bytes);
    case foundation::FileReadStatus::TooLarge: unread.refusal = kTooManyBytes; break;
    case foundation::FileReadStatus::Unreadable:
    case foundation::FileReadStatus::Folder: unread.refusal = "cannot be read"; break;
  }
  return unread;
}

}  // namespace ui
