#pragma once
// Date texts in local time, with the date-format patterns the system uses
// ("MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"): y, M, d, H, h, m, s, S, a, E and
// quoted literals.

#include <string>

#include "Platform/Foundation/Value.h"

namespace foundation {

std::string formatDate(Date d, const std::string& pattern);
// Reads a text written with pattern (numeric fields only); the fields the
// pattern lacks come from 2001-01-01 00:00:00 local time.
bool parseDate(const std::string& text, const std::string& pattern, Date* out);
// Month (1-12) and day (1-31) of a date in local time.
int localMonth(Date d);
int localDay(Date d);

}  // namespace foundation
