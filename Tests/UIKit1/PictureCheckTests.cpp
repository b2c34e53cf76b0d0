// The picture check against hostile bytes: pictures declaring huge sizes in
// each format, formats nobody serves, pictures cut short, and bytes that are
// no picture at all. Every decode path refuses what the check refuses, and
// the bombs cost no memory in proportion to what they declare.

#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
// After the C headers it needs, which it does not include itself.
#include <jpeglib.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Platform/UIKit/Image.h"
#include "Tests/Support/TempFolders.h"
#include "Tests/UIKit1/TestImages.h"

using namespace ui;

namespace {

void be16(std::string& s, unsigned v) {
  s += static_cast<char>((v >> 8) & 255);
  s += static_cast<char>(v & 255);
}
void be32(std::string& s, unsigned v) {
  be16(s, v >> 16);
  be16(s, v & 0xFFFF);
}
void le16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 255);
  s += static_cast<char>((v >> 8) & 255);
}
void le24(std::string& s, unsigned v) {
  le16(s, v & 0xFFFF);
  s += static_cast<char>((v >> 16) & 255);
}
void le32(std::string& s, unsigned v) {
  le16(s, v & 0xFFFF);
  le16(s, v >> 16);
}

// A baseline JPEG's markers declaring w x h, with a scan of two bytes.
std::string jpegDeclaring(unsigned w, unsigned h) {
  std::string j = "\xFF\xD8";
  j += "\xFF\xC0";
  be16(j, 17);
  j += '\x08';
  be16(j, h);
  be16(j, w);
  j += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  j += "\xFF\xDA";
  be16(j, 12);
  j += std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10);
  j += std::string("\x00\x00\xFF\xD9", 4);
  return j;
}

// jpegDeclaring's markers at 16 x 16 with n scans of two bytes each.
std::string jpegOfScans(int n) {
  std::string j = jpegDeclaring(16, 16);
  const std::size_t sos = j.find("\xFF\xDA");
  const std::string scan = j.substr(sos, j.size() - 2 - sos);
  std::string out = j.substr(0, sos);
  for (int i = 0; i < n; ++i) out += scan;
  return out + "\xFF\xD9";
}

// A w x h JPEG of stripes encoded by libjpeg itself, progressive (ten scans)
// or baseline.
std::string encodedJpeg(int w, int h, bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        row[static_cast<std::size_t>(x) * 3 + c] = static_cast<unsigned char>((x * 7 + cinfo.next_scanline * 3 + c * 50) & 255);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// The bytes up to the end of the coded data of scan n (from 1): the
// picture cut between two scans, before the tables of the next.
std::string throughScan(const std::string& jpeg, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = jpeg.find("\xFF\xDA", at + 1);
  at += 2 + ((static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]));
  for (;; ++at) {
    at = jpeg.find('\xFF', at);
    const auto next = static_cast<unsigned char>(jpeg[at + 1]);
    if (next != 0 && (next < 0xD0 || next > 0xD7)) return jpeg.substr(0, at);
  }
}

void pngChunk(std::string& png, const std::string& type, const std::string& data) {
  be32(png, static_cast<unsigned>(data.size()));
  const std::string body = type + data;
  png += body;
  be32(png, static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// Header, a few bytes of compressed rows and the end chunk: whole by its
// structure, however large it says it is.
std::string pngDeclaring(unsigned w, unsigned h) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  pngChunk(png, "IHDR", ihdr);
  pngChunk(png, "IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
  pngChunk(png, "IEND", "");
  return png;
}

// png with the byte at offset `at` of its first chunk of type `type`
// (counted from the chunk's data) replaced by value; with fixCrc the
// checksum is made right again, so only the content is wrong.
std::string pngPatched(std::string png, const std::string& type, std::size_t at, char value, bool fixCrc) {
  const std::size_t chunk = png.find(type) - 4;
  png[chunk + 8 + at] = value;
  if (fixCrc) {
    const std::size_t length = (static_cast<unsigned char>(png[chunk]) << 24) | (static_cast<unsigned char>(png[chunk + 1]) << 16) |
                               (static_cast<unsigned char>(png[chunk + 2]) << 8) | static_cast<unsigned char>(png[chunk + 3]);
    std::string crc;
    be32(crc, static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + chunk + 4), length + 4)));
    png.replace(chunk + 8 + length, 4, crc);
  }
  return png;
}

// A PNG of w x h stripes whose one image-data chunk keeps only `keep`
// bytes of its compressed rows, with a right checksum.
std::string pngWithRowsCut(int w, int h, std::size_t keep) {
  std::string ihdr;
  be32(ihdr, static_cast<unsigned>(w));
  be32(ihdr, static_cast<unsigned>(h));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += '\0';
    for (int x = 0; x < w * 3; ++x) raw += static_cast<char>((x * 13 + y * 7) & 255);
  }
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(std::min<std::size_t>(size, keep));
  std::string png = "\x89PNG\r\n\x1a\n";
  pngChunk(png, "IHDR", ihdr);
  pngChunk(png, "IDAT", packed);
  pngChunk(png, "IEND", "");
  return png;
}

// A GIF with a logical screen of sw x sh and one frame of fw x fh at (x, y),
// one pixel's worth of data.
std::string gifDeclaring(unsigned sw, unsigned sh, unsigned x, unsigned y, unsigned fw, unsigned fh) {
  std::string g = "GIF89a";
  le16(g, sw);
  le16(g, sh);
  g += std::string("\x80\x00\x00", 3);  // a global table of two colours
  g += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
  g += ',';
  le16(g, x);
  le16(g, y);
  le16(g, fw);
  le16(g, fh);
  g += '\0';
  g += std::string("\x02\x02\x44\x01\x00", 5);  // clear, colour 0, end
  g += ';';
  return g;
}

// A 24-bit BMP header of w x h (negative h: rows top-down) with no rows.
std::string bmpDeclaring(int w, int h) {
  std::string b = "BM";
  le32(b, 54);
  le32(b, 0);
  le32(b, 54);
  le32(b, 40);
  le32(b, static_cast<unsigned>(w));
  le32(b, static_cast<unsigned>(h));
  le16(b, 1);
  le16(b, 24);
  b += std::string(24, '\0');
  return b;
}

std::string riff(const std::string& chunks) {
  std::string r = "RIFF";
  le32(r, static_cast<unsigned>(4 + chunks.size()));
  return r + "WEBP" + chunks;
}

std::string webpExtended(unsigned w, unsigned h) {
  std::string c = "VP8X";
  le32(c, 10);
  c += std::string(4, '\0');
  le24(c, w - 1);
  le24(c, h - 1);
  return riff(c);
}

std::string webpLossless(unsigned w, unsigned h) {
  std::string c = "VP8L";
  le32(c, 6);
  c += '\x2F';
  le32(c, (w - 1) | ((h - 1) << 14));
  c += '\0';
  return riff(c);
}

// A picture drawn and saved by the decoding library itself.
std::string saved(const char* format, int w, int h) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pb, 0x336699FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pb, &buffer, &size, format, nullptr, nullptr);
  std::string out(buffer ? buffer : "", size);
  g_free(buffer);
  g_object_unref(pb);
  return out;
}

// An animated WebP: a canvas of cw x ch and `frames` frames of 8 x 8 at
// (x, y), each the picture data of a still WebP made by the library.
std::string animatedWebp(unsigned cw, unsigned ch, int frames, unsigned x = 0, unsigned y = 0) {
  const std::string still = saved("webp", 8, 8);
  const std::string picture = still.substr(12);  // its one chunk, "VP8 " or "VP8L"
  std::string c = "VP8X";
  le32(c, 10);
  c += '\x02';  // animated
  c += std::string(3, '\0');
  le24(c, cw - 1);
  le24(c, ch - 1);
  c += "ANIM";
  le32(c, 6);
  le32(c, 0);  // background
  le16(c, 0);  // loop for ever
  for (int i = 0; i < frames; ++i) {
    std::string f;
    le24(f, x / 2);
    le24(f, y / 2);
    le24(f, 8 - 1);
    le24(f, 8 - 1);
    le24(f, 100);  // ms
    f += '\0';
    f += picture;
    c += "ANMF";
    le32(c, static_cast<unsigned>(f.size()));
    c += f;
    if (f.size() & 1) c += '\0';
  }
  return riff(c);
}

// A BMP whose info header states n palette colours.
std::string withPaletteCount(std::string bmp, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) bmp[46 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return bmp;
}

std::string randomBytes(std::size_t n) {
  std::mt19937 rng(11);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 255);
  return out;
}

// What image-check prints after "FILE: ".
std::string describe(const PictureCheck& c) {
  if (!c) return "refused: " + c.refusal;
  return std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + " " + formatName(c.format);
}

long long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size()));
  return -1;
}

// Memory a piece of work took at its peak. The kernel's high-water mark is
// set back to the present size first; where it cannot be, the process's
// peak so far is the baseline (which only sees growth beyond it).
class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.flush();
    resettable_ = static_cast<bool>(reset);
    base_ = resettable_ ? statusKb("VmRSS:") : maxRssKb();
  }
  long long grownMb() const {
    const long long peak = resettable_ ? statusKb("VmHWM:") : maxRssKb();
    return std::max(0LL, peak - base_) / 1024;
  }

 private:
  static long long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
  }
  bool resettable_ = false;
  long long base_ = 0;
};

}  // namespace

TEST(PictureCheck, HostileBytesAreRefusedBeforeAnyDecoderSeesThemAndCostNoMemory) {
  const std::string jpeg = saved("jpeg", 800, 1200);
  const std::string png = saved("png", 30, 20);
  const std::string gif = testimages::animatedGif(3, 10);
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;  // as image-check prints it
    bool decodes = true;   // accepted pictures: the decoder here reads them too
  };
  const std::string overLimit = " is over the 40000000-pixel limit";
  const Case cases[] = {
      // Header bombs: the size each declares is refused from the header.
      {"GIF screen", gifDeclaring(65535, 65535, 0, 0, 1, 1), "refused: 65535x65535" + overLimit},
      {"GIF frame larger than its screen", gifDeclaring(1, 1, 0, 0, 65535, 65535), "refused: 65535x65535" + overLimit},
      {"GIF frame placed far off its screen", gifDeclaring(1, 1, 60000, 60000, 1, 1),
       "refused: 60001x60001" + overLimit},
      {"PNG", pngDeclaring(30000, 30000), "refused: 30000x30000" + overLimit},
      {"PNG with a huge side", pngDeclaring(1u << 30, 2), "refused: 1073741824x2" + overLimit},
      {"JPEG", jpegDeclaring(65535, 65535), "refused: 65535x65535" + overLimit},
      {"BMP", bmpDeclaring(65535, 65535), "refused: 65535x65535" + overLimit},
      {"BMP stored top-down", bmpDeclaring(40000, -40000), "refused: 40000x40000" + overLimit},
      {"WebP canvas", webpExtended(1u << 24, 1u << 24), "refused: 16777216x16777216" + overLimit},
      {"WebP lossless", webpLossless(16384, 16384), "refused: 16384x16384" + overLimit},
      // Formats the library could read but no comic site serves.
      {"SVG", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><use href=\"#a\"/></svg>",
       "refused: format not accepted (SVG)"},
      {"TIFF", std::string("II*\0\x08\0\0\0\0\0", 10), "refused: format not accepted (TIFF)"},
      {"ICO", std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14), "refused: format not accepted (ICO)"},
      {"XPM", "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #000000\", \"a\"};\n",
       "refused: format not accepted (XPM)"},
      // What a failing site sends in place of a picture.
      {"HTML page", "<!DOCTYPE html><html><body>404 Not Found</body></html>", "refused: format not accepted (HTML)"},
      {"random bytes", randomBytes(50 * 1024), "refused: format not accepted"},
      {"empty", "", "refused: empty"},
      {"JPEG cut at 200 bytes", jpeg.substr(0, 200), "refused: truncated JPEG"},
      {"JPEG without its end marker", jpeg.substr(0, jpeg.size() - 2), "800x1200 JPEG"},
      {"JPEG of more scans than a decoder takes", jpegOfScans(kMaxJpegScans + 1), "refused: over 100 scans in a JPEG"},
      {"PNG without its end chunk", png.substr(0, png.size() - 12), "refused: truncated PNG"},
      {"PNG of no width", pngDeclaring(0, 5), "refused: no size in its PNG header"},
      {"GIF cut inside its frame", gif.substr(0, gif.size() - 8), "refused: truncated GIF"},
      {"BMP without its rows", saved("bmp", 30, 20).substr(0, 100), "refused: truncated BMP"},
      // A header that names billions of palette colours: the decoder would
      // allocate the palette before reading a row.
      // Two frames, one placed far beyond a 2 x 49 screen: the decoder's
      // compositing of such an animation writes out of bounds.
      {"GIF animation with a frame beyond its screen",
       std::string("GIF89a\x02\x00\x31\x00\x80\x00\x00\xff\x00\x01\x00\x00\x00\x21\xf9\x04\x0a\x00\x00\x00\x00"
                   "\x2c\xff\xb1\x00\x00\x02\x00\x02\x00\x00\x02\x02\x84\x51\x00\x2c\x00\x00\x00\x00\x02\x00\x02\x00"
                   "\x00\x02\x02\x84\x51\x00\x3b",
                   58),
       "refused: damaged GIF"},
      {"BMP with a palette of billions", withPaletteCount(saved("bmp", 3, 2), 0x90000000u), "refused: damaged BMP"},
      // The same formats whole are taken, at the size their headers give.
      {"JPEG", jpeg, "800x1200 JPEG"},
      {"PNG", png, "30x20 PNG"},
      {"GIF", gif, "2x2 GIF"},
      {"BMP", saved("bmp", 30, 20), "30x20 BMP"},
      {"WebP", saved("webp", 30, 20), "30x20 WebP"},
      {"WebP header without its picture data", webpLossless(3, 2), "3x2 WebP", false},
  };
  const std::string dir = testsupport::makeTempDir("hostile");
  const DecodeOptions small{100, 100, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PeakMemory memory;
    const PictureCheck check = Image::checkPicture(c.bytes);
    EXPECT_EQ(describe(check), c.expected);
    const std::string path = dir + "/picture";
    ASSERT_TRUE(testimages::writeFile(path, c.bytes));
    EXPECT_EQ(describe(Image::checkPictureFile(path)), c.expected);
    // Every way to a decoded picture: bytes and files, at full size and
    // reduced (a JPEG's own reduced decode), animations included.
    const std::shared_ptr<Image> decoded[] = {Image::imageWithData(c.bytes), Image::imageWithData(c.bytes, small),
                                              Image::imageWithContentsOfFile(path),
                                              Image::imageWithContentsOfFile(path, small)};
    for (const auto& image : decoded) {
      if (!check || !c.decodes) {
        EXPECT_EQ(image, nullptr);
        continue;
      }
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->originalPixelSize(), check.size);
    }
    if (check.size.width > 0) {
      EXPECT_EQ(Image::pixelSizeOfData(c.bytes), check.size);
    }
    EXPECT_LT(memory.grownMb(), 100);
  }
}

// A picture about to be stored counts when it decodes whole: the header check
// lets through what its structure cannot judge, the decode refuses what would
// never show, and a picture refused only for its pixels says so. Rows after
// the PNG suite's deliberately broken files, made here.
TEST(PictureCheck, APictureToStoreCountsWhenItDecodesWhole) {
  const std::string png = saved("png", 30, 20);
  const std::string baseline = encodedJpeg(160, 120, false);
  const std::string progressive = encodedJpeg(160, 120, true);
  const std::size_t firstScan = baseline.find("\xFF\xDA");
  struct Case {
    const char* name;
    std::string bytes;
    bool passesHeaderCheck;
    std::string expected;  // as image-check prints it
    bool overPixelLimit = false;
  };
  const std::string undecodablePng = "refused: undecodable PNG";
  const Case cases[] = {
      {"PNG", png, true, "30x20 PNG"},
      {"PNG with one byte of its image data flipped (checksum wrong)",
       pngPatched(png, "IDAT", 4, static_cast<char>(png[png.find("IDAT") + 8] ^ 0x5A), false), true, undecodablePng},
      {"PNG whose compressed rows are cut short", pngWithRowsCut(40, 40, 300), true, undecodablePng},
      {"PNG with a wrong header checksum", pngPatched(png, "IHDR", 13, static_cast<char>(~png[29]), false), true,
       undecodablePng},
      {"PNG of colour type 1", pngPatched(png, "IHDR", 9, '\1', true), true, undecodablePng},
      {"PNG of colour type 9", pngPatched(png, "IHDR", 9, '\x09', true), true, undecodablePng},
      {"PNG of bit depth 0", pngPatched(png, "IHDR", 8, '\0', true), true, undecodablePng},
      {"PNG of bit depth 3", pngPatched(png, "IHDR", 8, '\3', true), true, undecodablePng},
      {"PNG of bit depth 99", pngPatched(png, "IHDR", 8, '\x63', true), true, undecodablePng},
      {"PNG without image data", pngDeclaring(30, 20).erase(33, 21), false, "refused: damaged PNG"},
      {"PNG signature with a byte changed", "\x88" + png.substr(1), false, "refused: format not accepted"},
      {"PNG signature with its line feed doubled", png.substr(0, 6) + "\n" + png.substr(6), false,
       "refused: format not accepted"},
      {"JPEG", baseline, true, "160x120 JPEG"},
      {"JPEG without its end marker", baseline.substr(0, baseline.size() - 2), true, "160x120 JPEG"},
      {"JPEG cut inside its scan", baseline.substr(0, firstScan + (baseline.size() - firstScan) / 2), true,
       "refused: undecodable JPEG"},
      {"progressive JPEG", progressive, true, "160x120 JPEG"},
      {"progressive JPEG without its end marker", progressive.substr(0, progressive.size() - 2), true,
       "160x120 JPEG"},
      {"progressive JPEG cut between two scans", throughScan(progressive, 5), true, "refused: undecodable JPEG"},
      {"WebP", saved("webp", 30, 20), true, "30x20 WebP"},
      {"WebP header without its picture data", webpLossless(3, 2), true, "refused: undecodable WebP"},
      {"GIF", testimages::animatedGif(3, 10), true, "2x2 GIF"},
      // Over the limit: not decoded; a sound structure is said apart.
      {"JPEG over the pixel limit", jpegDeclaring(8000, 6000), false,
       "refused: 8000x6000 is over the 40000000-pixel limit", true},
      {"JPEG over the pixel limit cut in its markers", jpegDeclaring(8000, 6000).substr(0, 30), false,
       "refused: 8000x6000 is over the 40000000-pixel limit"},
      {"PNG over the pixel limit", pngDeclaring(30000, 30000), false,
       "refused: 30000x30000 is over the 40000000-pixel limit", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Image::checkPicture(c.bytes).accepted(), c.passesHeaderCheck);
    const PictureCheck check = Image::checkPictureDecodes(c.bytes);
    EXPECT_EQ(describe(check), c.expected);
    EXPECT_EQ(check.overPixelLimit, c.overPixelLimit);
  }
}

// Scans are counted to the last: the refusal does not depend on where the
// scans are, and a picture of the most scans allowed is read.
TEST(PictureCheck, AJpegOfMoreScansThanAllowedIsRefusedFromItsMarkers) {
  EXPECT_EQ(describe(Image::checkPicture(jpegOfScans(kMaxJpegScans))), "16x16 JPEG");
  EXPECT_EQ(describe(Image::checkPicture(jpegOfScans(20000))), "refused: over 100 scans in a JPEG");
  // Two bytes cut from its end leave the count as it was.
  const std::string many = jpegOfScans(kMaxJpegScans + 1);
  EXPECT_EQ(describe(Image::checkPicture(many.substr(0, many.size() - 2))), "refused: over 100 scans in a JPEG");
  // Bytes between two segments, which the decoder skips, hide no scan.
  const std::string comment("\xFF\xFE\x00\x04" "ab", 6);
  const std::size_t second = many.find("\xFF\xDA", many.find("\xFF\xDA") + 1);
  const std::string hidden = many.substr(0, second) + comment + "junk" + many.substr(second);
  EXPECT_EQ(describe(Image::checkPicture(hidden)), "refused: over 100 scans in a JPEG");
  const std::string few = jpegOfScans(2);
  const std::size_t end = few.size() - 2;
  EXPECT_EQ(describe(Image::checkPicture(few.substr(0, end) + comment + "junk" + few.substr(end))),
            "16x16 JPEG");
}

// An animated WebP keeps the frames the animation budget allows on its
// canvas, cut before the decoder sees them, and one frame off its canvas is
// refused by the check.
TEST(PictureCheck, AnAnimatedWebpIsCutToTheAnimationBudgetBeforeDecoding) {
  struct Case {
    const char* name;
    std::string bytes;
    int frames;  // kept; 0: refused
  };
  const Case cases[] = {
      {"three frames on a small canvas", animatedWebp(16, 16, 3), 3},
      // 8 MP a frame: five frames fill the budget, the other 45 never decode.
      {"fifty frames on a large canvas", animatedWebp(2000, 4000, 50), 5},
      {"a frame beyond its canvas", animatedWebp(16, 16, 2, 12, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PeakMemory memory;
    const PictureCheck check = Image::checkPicture(c.bytes);
    auto image = Image::imageWithData(c.bytes);
    if (c.frames == 0) {
      EXPECT_EQ(describe(check), "refused: damaged WebP");
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_TRUE(check) << check.refusal;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frameCount(), c.frames);
    // Well under what every frame on the canvas would take: the frames
    // beyond the budget were never decoded.
    const long long everyFrameMb = 4LL * 2000 * 4000 * 50 / (1024 * 1024);
    EXPECT_LT(memory.grownMb(), everyFrameMb / 2);
    // Asked for a small picture (a cover in its cell), every frame kept is
    // small, however large the canvas.
    auto small = Image::imageWithData(c.bytes, DecodeOptions{100, 100, 1});
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->frameCount(), c.frames);
    for (int i = 0; i < small->frameCount(); ++i) EXPECT_LE(cairo_image_surface_get_height(small->frameSurface(i)), 100);
  }
}
