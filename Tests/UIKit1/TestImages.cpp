/*
 * Makes pictures for tests and measures how close two pictures are. Solid pictures go straight to
 * disk through gdk-pixbuf, while the GIF, the bare PNG header and the JPEG come back as byte
 * strings, which writeFile can store. The GIF and PNG are put together byte by byte and the JPEG
 * by libjpeg. The functions share no state.
 */
#include "Tests/UIKit1/TestImages.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <setjmp.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

namespace testimages {

// A failed open leaves the stream in a failed state, so the one check at the end covers that too.
bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

std::string writeSolid(const std::string& dir, const std::string& name, int w, int h, unsigned rgb,
                       const std::string& format) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  // The fill colour is RGBA: 0xFF8000 becomes 0xFF8000FF.
  gdk_pixbuf_fill(pb, (rgb << 8) | 0xFF);
  std::string path = dir + "/" + name;
  GError* err = nullptr;
  gdk_pixbuf_save(pb, path.c_str(), format.c_str(), &err, nullptr);
  if (err) g_error_free(err);
  g_object_unref(pb);
  return path;
}

std::string animatedGif(int frames, int delayCs) {
  std::string g = "GIF89a";
  auto u16 = [&](int v) {
    g += static_cast<char>(v & 255);
    g += static_cast<char>((v >> 8) & 255);
  };
  u16(2);
  u16(2);
  g += static_cast<char>(0xF1);  // global colour table of 4 entries
  // Zero bytes go in as single characters, since appending a literal would stop at its first zero.
  // The palette below needs its explicit length for the same reason.
  g += '\0';
  g += '\0';
  const unsigned char palette[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  g.append(reinterpret_cast<const char*>(palette), 12);
  // Loop forever.
  g += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
  u16(0);
  g += '\0';
  for (int f = 0; f < frames; ++f) {
    g += "\x21\xF9\x04";
    g += '\0';  // no disposal, no transparency
    u16(delayCs);
    g += '\0';
    g += '\0';
    g += ',';
    u16(0);
    u16(0);
    u16(2);
    u16(2);
    g += '\0';
    // LZW with minimum code size 2: a clear code before every pixel keeps
    // the code width at 3 bits, so the codes can be packed by hand.
    int colour = f % 4;
    // Code 4 clears and 5 ends, so a frame is nine codes, 27 bits, in four bytes. Codes are packed
    // from the low bit up: colour 1 gives 4 1 4 1 4 1 4 1 5, or the bytes 0C C3 30 05.
    std::vector<int> codes;
    for (int i = 0; i < 4; ++i) {
      codes.push_back(4);
      codes.push_back(colour);
    }
    codes.push_back(5);
    std::string data;
    unsigned acc = 0;
    int bits = 0;
    for (int c : codes) {
      acc |= static_cast<unsigned>(c) << bits;
      bits += 3;
      while (bits >= 8) {
        data += static_cast<char>(acc & 255);
        acc >>= 8;
        bits -= 8;
      }
    }
    if (bits > 0) data += static_cast<char>(acc & 255);
    g += static_cast<char>(2);
    g += static_cast<char>(data.size());
    g += data;
    g += '\0';
  }
  g += ';';
  return g;
}

std::string pngHeaderOnly(int w, int h) {
  std::string png = "\x89PNG\r\n\x1a\n";
  auto be32 = [](std::string& s, unsigned v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 255);
  };
  std::string ihdr = "IHDR";
  be32(ihdr, static_cast<unsigned>(w));
  be32(ihdr, static_cast<unsigned>(h));
  ihdr += '\x08';  // 8 bits
  ihdr += '\x02';  // RGB
  ihdr += std::string(3, '\0');
  be32(png, 13);
  png += ihdr;
  // The checksum covers the chunk's type and data but not its length, which is why ihdr is built
  // apart from png.
  be32(png, static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size())));
  // The decoder reports the size once it meets the first data chunk, so one
  // begins (and is cut short).
  be32(png, 1000);
  png += "IDAT\x78\x9c";
  return png;
}

namespace {
// mgr must stay the first member: encodeErrorExit casts libjpeg's pointer to it back to the whole
// struct.
struct EncodeError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg requires that this handler does not return, so it jumps back to the setjmp in
// encodeJpeg.
void encodeErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<EncodeError*>(cinfo->err)->jump, 1); }
}  // namespace

std::string encodeJpeg(const ui::Image& picture, JpegSampling sampling) {
  cairo_surface_t* s = picture.frameSurface(0);
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* pixels = cairo_image_surface_get_data(s);
  const bool gray = sampling == JpegSampling::Gray;
  // Allocated before setjmp, so a jump out of libjpeg skips no destructor and the early return
  // still frees it.
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  jpeg_compress_struct cinfo;
  EncodeError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = encodeErrorExit;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = gray ? 1 : 3;
  cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space set above and overwrite the sampling factors, so
  // those are set afterwards.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (!gray) {
    // Luma at twice the chroma's rate across (4:2:2) or down (4:4:0).
    cinfo.comp_info[0].h_samp_factor = sampling == JpegSampling::S422 ? 2 : 1;
    cinfo.comp_info[0].v_samp_factor = sampling == JpegSampling::S440 ? 2 : 1;
    for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // cairo's ARGB32 is B, G, R, A in memory on a little-endian machine.
    const unsigned char* p = pixels + static_cast<std::size_t>(cinfo.next_scanline) * stride;
    for (int x = 0; x < w; ++x, p += 4) {
      if (gray) {
        // The weights add up to 256 and 128 rounds: white gives 255 and pure red 77.
        row[static_cast<std::size_t>(x)] = static_cast<unsigned char>((p[0] * 29 + p[1] * 150 + p[2] * 77 + 128) >> 8);
      } else {
        row[static_cast<std::size_t>(x) * 3] = p[2];
        row[static_cast<std::size_t>(x) * 3 + 1] = p[1];
        row[static_cast<std::size_t>(x) * 3 + 2] = p[0];
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Finishing flushes the last bytes and settles out and size, so the copy must wait for it.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

Likeness likeness(const ui::Image& picture, cairo_surface_t* reference) {
  cairo_surface_t* s = picture.frameSurface(0);
  cairo_surface_flush(s);
  cairo_surface_flush(reference);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  double total = 0;
  Likeness out;
  for (int y = 0; y < h; ++y) {
    const auto* a = cairo_image_surface_get_data(s) + static_cast<std::size_t>(y) * cairo_image_surface_get_stride(s);
    const auto* b = cairo_image_surface_get_data(reference) +
                    static_cast<std::size_t>(y) * cairo_image_surface_get_stride(reference);
    double row = 0;
    // Four bytes a pixel, alpha included, so between opaque pictures a quarter of the differences
    // are zero.
    for (int i = 0; i < w * 4; ++i) {
      const double d = static_cast<double>(a[i]) - b[i];
      total += d * d;
      row += std::fabs(d);
    }
    out.worstRow = std::max(out.worstRow, row / (w * 4));
  }
  const double mse = total / (static_cast<double>(w) * h * 4);
  // Identical pictures would divide by zero, hence the fixed 99. A mean square error of 65.025
  // gives 30. If one row in 100 is off by 20 throughout, this still reads about 42, while worstRow
  // reads 20.
  out.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
  return out;
}

}  // namespace testimages
