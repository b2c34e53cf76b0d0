/*
 * Turns text such as /a=status:503,delay:2 into a pattern and a Fault. The text splits at its
 * first equals sign, the rest at commas, and each item at its first colon; two helpers range-check
 * the numbers. One bad item rejects the whole text, and the outputs are written only on success.
 */
#include <cerrno>
#include <cstdlib>

#include "Tools/DemoSite/DemoSite.h"

namespace demosite {
namespace {

bool toLong(const std::string& s, long lo, long hi, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtol never clears errno, so a stale value would reject good input.
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool toSeconds(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // The negated comparison also rejects NaN, which strtod parses and v < 0 would let through.
  if (errno || *end || !(v >= 0) || v > 3600) return false;
  out = v;
  return true;
}

}  // namespace

bool parseFault(const std::string& text, std::string& pattern, Fault& fault) {
  std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  Fault f;
  std::string rest = text.substr(eq + 1);
  if (rest.empty()) return false;
  // With <=, a trailing comma yields a last empty item that matches no key: for "gzip," at reaches
  // 5, the size, and the text is refused.
  for (std::size_t at = 0; at <= rest.size();) {
    std::size_t comma = rest.find(',', at);
    if (comma == std::string::npos) comma = rest.size();
    std::string item = rest.substr(at, comma - at);
    at = comma + 1;
    std::size_t colon = item.find(':');
    std::string key = item.substr(0, colon);
    // Later colons stay in the value, so a redirect can hold a full URL, but no comma.
    std::string value = colon == std::string::npos ? std::string() : item.substr(colon + 1);
    // Separates "gzip" from "gzip:", which both leave value empty; only the bare flag is accepted.
    bool hasValue = colon != std::string::npos;
    long n = 0;
    if (key == "gzip" && !hasValue) {
      f.gzip = true;
    } else if (key == "gbk" && !hasValue) {
      f.gbk = true;
    } else if (key == "status" && toLong(value, 100, 599, n)) {
      f.status = static_cast<int>(n);
    } else if (key == "drop" && toLong(value, 0, 1L << 40, n)) {
      f.dropAfterBytes = n;
    } else if (key == "cut" && toLong(value, 0, 1L << 40, n)) {
      f.cutBodyAt = n;
    } else if (key == "port" && toLong(value, 1, 65535, n)) {
      f.port = static_cast<int>(n);
    } else if (key == "delay" && toSeconds(value, f.delaySeconds)) {
    } else if (key == "trickle" && toSeconds(value, f.trickleSeconds)) {
    } else if (key == "drip" && toSeconds(value, f.dripSeconds)) {
    } else if (key == "redirect" && !value.empty()) {
      f.redirectTo = value;
    } else if (key == "charset" && !value.empty()) {
      f.charset = value;
    } else if (key == "header-charset" && !value.empty()) {
      f.headerCharset = value;
    } else if (key == "cookie" && !value.empty()) {
      f.setCookie = value;
    } else {
      return false;
    }
  }
  pattern = text.substr(0, eq);
  fault = f;
  return true;
}

}  // namespace demosite
