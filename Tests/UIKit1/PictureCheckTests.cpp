// The picture check against hostile bytes: pictures declaring huge sizes in
// each format, formats nobody serves, pictures cut short, and bytes that are
// no picture at all. Every decode path refuses what the check refuses, and
// the bombs cost no memory in proportion to what they declare.

#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/resource.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <string>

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
      {"JPEG without its end", jpeg.substr(0, jpeg.size() - 2), "refused: truncated JPEG"},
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
