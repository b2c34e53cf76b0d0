#include "Platform/Foundation/DateFormat.h"

#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <ctime>
#include <memory>

namespace foundation {
namespace {

struct tm localParts(Date d) {
  std::time_t t = static_cast<std::time_t>(std::floor(d.unixSeconds()));
  struct tm parts {};
  localtime_r(&t, &parts);
  return parts;
}

}  // namespace

std::string formatDate(Date d, const std::string& pattern) {
  // Local time as the C library has it (TZ included), given to ICU as the
  // offset in force at that moment; English names, ASCII digits, whatever
  // the user's locale.
  const struct tm local = localParts(d);
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale("en_US_POSIX"), status);
  if (U_FAILURE(status)) return "";
  format.adoptTimeZone(new icu::SimpleTimeZone(static_cast<std::int32_t>(local.tm_gmtoff) * 1000, "local"));
  icu::UnicodeString text;
  format.format(static_cast<UDate>(d.unixSeconds() * 1000.0), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

int localMonth(Date d) { return localParts(d).tm_mon + 1; }
int localDay(Date d) { return localParts(d).tm_mday; }

}  // namespace foundation
