#pragma once
// Date texts in local time, through ICU's date patterns (the system uses
// "MM-dd HH:mm:ss" and "yyyy-MM-dd HH:mm"; any pattern ICU reads works, quoted
// literals included), with English names and ASCII digits. An unreadable
// pattern gives "". Safe on any thread.

#include <string>

#include "Platform/Foundation/Value.h"

namespace foundation {

std::string formatDate(Date d, const std::string& pattern);
// Month (1-12) and day (1-31) of a date in local time.
int localMonth(Date d);
int localDay(Date d);

}  // namespace foundation
