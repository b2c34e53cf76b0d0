#pragma once
// The texts the toolkit shows by itself (a search bar's cancel button, a
// switch's on and off), in the language the program is shown in.
//
// The language is chosen as the platform chooses a program's localisation:
// the first of the user's languages (the setting "preferredLanguage", then
// the environment's locale, LC_ALL / LC_MESSAGES / LANG) that the program is
// written in; a program written in one language alone is shown in it
// whatever the user's. A program that names no languages follows the user.
// The toolkit's tables hold English, Simplified and Traditional Chinese;
// any other language reads English.
//
// Thread-safety: main thread only (checked where the debug checks are on).

#include <string>
#include <vector>

namespace ui {

inline constexpr const char* kPreferredLanguageSetting = "preferredLanguage";

enum class PlatformTextKey { Cancel, SwitchOn, SwitchOff };

class PlatformText {
 public:
  // The languages the program is written in ("zh-CN"), its own first.
  static void setProgramLanguages(std::vector<std::string> languages);
  // The language chosen now, as a tag ("zh-CN", "en").
  static std::string language();
  static std::string text(PlatformTextKey key);
  // Forgets the program's languages (tests).
  static void resetForTesting();
};

}  // namespace ui
