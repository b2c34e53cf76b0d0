/*
 * Converts between dates and local-time text by walking a pattern from left to right. A run of one
 * letter is a field whose length sets its width or style, quoted stretches are literal, and other
 * characters stand for themselves. formatDate splits the date once and appends each field, while
 * parseDate moves a second position through the text, collects the fields and lets mktime turn
 * them back into a time. Formatting copies a letter it does not know; parsing refuses the text.
 */
#include "Platform/Foundation/DateFormat.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace foundation {
namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthsLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDaysLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool isPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct tm localParts(Date d, double* fraction) {
  double unix = d.unixSeconds();
  // Rounding down keeps the fraction from 0 up to 1 before 1970 too: -0.25 becomes second -1 with
  // fraction 0.75.
  double whole = std::floor(unix);
  if (fraction) *fraction = unix - whole;
  std::time_t t = static_cast<std::time_t>(whole);
  struct tm parts {};
  localtime_r(&t, &parts);
  return parts;
}

// The width is a minimum and leaves out the sign: 7 at width 2 gives "07", -5 at width 3 gives
// "-005", and 2024 at width 1 stays whole.
std::string padded(long value, std::size_t width) {
  std::string s = std::to_string(value < 0 ? -value : value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return value < 0 ? "-" + s : s;
}

}  // namespace

std::string formatDate(Date d, const std::string& pattern) {
  double fraction = 0;
  struct tm t = localParts(d, &fraction);
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    if (c == '\'') {
      // '' is a quote; 'text' is literal text.
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      std::size_t j = i + 1;
      while (j < pattern.size()) {
        if (pattern[j] == '\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            out += '\'';
            j += 2;
            continue;
          }
          break;
        }
        out += pattern[j++];
      }
      // An unclosed quote leaves j at the pattern's end, which also ends the outer loop, so the
      // rest counts as literal text.
      i = j + 1;
      continue;
    }
    if (!isPatternLetter(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t n = 1;
    while (i + n < pattern.size() && pattern[i + n] == c) ++n;
    i += n;
    switch (c) {
      case 'y': {
        long year = t.tm_year + 1900L;
        out += n == 2 ? padded(year % 100, 2) : padded(year, n);
        break;
      }
      case 'M':
        if (n >= 4) out += kMonthsLong[t.tm_mon];
        else if (n == 3) out += kMonths[t.tm_mon];
        else out += padded(t.tm_mon + 1, n);
        break;
      case 'd': out += padded(t.tm_mday, n); break;
      case 'H': out += padded(t.tm_hour, n); break;
      // Midnight and noon both show as 12, and 13 shows as 1.
      case 'h': out += padded(t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12, n); break;
      case 'm': out += padded(t.tm_min, n); break;
      case 's': out += padded(t.tm_sec, n); break;
      case 'S': {
        // Fractional seconds, truncated to n digits.
        double scaled = std::floor(fraction * std::pow(10.0, static_cast<double>(n)));
        // Padding keeps the leading zeros: a fraction of 0.0456 at three digits scales to 45 and
        // prints "045".
        out += padded(static_cast<long>(scaled), n);
        break;
      }
      case 'a': out += t.tm_hour < 12 ? "AM" : "PM"; break;
      case 'E': out += n >= 4 ? kDaysLong[t.tm_wday] : kDays[t.tm_wday]; break;
      default: out.append(n, c); break;
    }
  }
  return out;
}

// Gives up at the first mismatch and writes out only on success, so a failed call leaves the
// caller's date as it was.
bool parseDate(const std::string& text, const std::string& pattern, Date* out) {
  struct tm t {};
  t.tm_year = 2001 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 1;
  bool pm = false, sawAmPm = false;
  double fraction = 0;
  std::size_t p = 0;  // position in text
  for (std::size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    if (c == '\'') {
      std::size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '\'') {
        if (p >= text.size() || text[p] != '\'') return false;
        ++p;
        i += 2;
        continue;
      }
      while (j < pattern.size() && pattern[j] != '\'') {
        if (p >= text.size() || text[p] != pattern[j]) return false;
        ++p;
        ++j;
      }
      i = j + 1;
      continue;
    }
    if (!isPatternLetter(c)) {
      if (p >= text.size() || text[p] != c) return false;
      ++p;
      ++i;
      continue;
    }
    std::size_t n = 1;
    while (i + n < pattern.size() && pattern[i + n] == c) ++n;
    i += n;
    // The marker is letters, so it has to be taken before the digit loop below, which would find
    // no digits and fail.
    if (c == 'a') {
      if (p + 2 > text.size()) return false;
      std::string ap = text.substr(p, 2);
      if (ap == "AM" || ap == "am") pm = false;
      else if (ap == "PM" || ap == "pm") pm = true;
      else return false;
      sawAmPm = true;
      p += 2;
      continue;
    }
    // A field followed directly by another field has a fixed width;
    // otherwise it takes every digit up to the next separator.
    bool fixed = i < pattern.size() && isPatternLetter(pattern[i]);
    // With "HHmm" the text "0930" splits into 09 and 30; without the limit the hour would take all
    // four digits. The cap of 9 keeps a free-running field within an int.
    std::size_t maxDigits = fixed ? n : 9;
    std::size_t start = p;
    long value = 0;
    while (p < text.size() && p - start < maxDigits && text[p] >= '0' && text[p] <= '9') {
      value = value * 10 + (text[p] - '0');
      ++p;
    }
    std::size_t digits = p - start;
    if (digits == 0) return false;
    switch (c) {
      // Two digits under "yy" mean 20xx, so "24" is 2024, but "1999" before a separator is taken
      // as written.
      case 'y': t.tm_year = static_cast<int>((n == 2 && digits == 2 ? 2000 + value : value) - 1900); break;
      case 'M': t.tm_mon = static_cast<int>(value - 1); break;
      case 'd': t.tm_mday = static_cast<int>(value); break;
      case 'H':
      case 'h': t.tm_hour = static_cast<int>(value); break;
      case 'm': t.tm_min = static_cast<int>(value); break;
      case 's': t.tm_sec = static_cast<int>(value); break;
      // Scales by the digits actually read, not by the pattern's count, so "5" is 0.5 and "045" is
      // 0.045.
      case 'S': fraction = static_cast<double>(value) / std::pow(10.0, static_cast<double>(digits)); break;
      default: return false;
    }
  }
  if (p != text.size()) return false;
  // Only digits were read, so hours, minutes and seconds cannot be negative; a month of "00"
  // arrives here as -1.
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
      t.tm_sec > 60)
    return false;
  // Applied after the loop because the marker may come before the hour in the pattern. 12 AM
  // becomes 0, 12 PM stays 12 and 1 PM becomes 13.
  if (sawAmPm) {
    if (t.tm_hour > 12) return false;
    if (pm && t.tm_hour < 12) t.tm_hour += 12;
    if (!pm && t.tm_hour == 12) t.tm_hour = 0;
  }
  // A negative value makes mktime work out from the time zone's rules whether summer time applies;
  // zero would claim standard time.
  t.tm_isdst = -1;
  std::time_t unix = std::mktime(&t);
  if (unix == static_cast<std::time_t>(-1) && !(t.tm_year == 69 && t.tm_mon == 11 && t.tm_mday == 31)) return false;
  if (out) *out = Date::fromUnix(static_cast<double>(unix) + fraction);
  return true;
}

int localMonth(Date d) { return localParts(d, nullptr).tm_mon + 1; }
int localDay(Date d) { return localParts(d, nullptr).tm_mday; }

}  // namespace foundation
