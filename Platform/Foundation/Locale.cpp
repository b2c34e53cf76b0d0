/*
 * Takes the first of three environment variables that still names a locale once its encoding and
 * modifier are cut off.
 */
#include "Platform/Foundation/Locale.h"

#include <cstdlib>

namespace foundation {

std::string environmentLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string s = v;
    s = s.substr(0, s.find_first_of(".@"));
    if (s.empty() || s == "C" || s == "POSIX") continue;
    return s;
  }
  return "";
}

}  // namespace foundation
