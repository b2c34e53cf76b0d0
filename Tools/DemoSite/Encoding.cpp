/*
 * Converts UTF-8 text to another charset with iconv and packs bytes as gzip with zlib. Each works
 * in memory in a single call and reports failure as an empty string.
 */
#include <iconv.h>
#include <zlib.h>

#include <cerrno>

#include "Tools/DemoSite/SiteInternal.h"

namespace demosite {

std::string utf8ToGbk(const std::string& text) { return utf8To(text, "GBK"); }

std::string utf8To(const std::string& text, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Sized for the whole result, as iconv is called once; running out of room would count as
  // failure.
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - outLeft);
  return out;
}

std::string gzipCompress(const std::string& data) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
  if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&zs, data.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  std::size_t produced = zs.total_out;
  deflateEnd(&zs);
  // Anything but Z_STREAM_END means the stream is incomplete.
  if (rc != Z_STREAM_END) return {};
  out.resize(produced);
  return out;
}

}  // namespace demosite
