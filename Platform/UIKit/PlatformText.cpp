/*
 * Picks a language tag for the toolkit's own texts and looks the text up in a small fixed table.
 * The tag is worked out anew on each call, so a new program list takes effect with the next text
 * asked for. Tags are normalised before they are compared, and the list itself is kept as it was
 * given.
 */
#include "Platform/UIKit/PlatformText.h"

#include <algorithm>
#include <cctype>

#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/Foundation/UserDefaults.h"

namespace ui {
namespace {

std::vector<std::string>& programLanguages() {
  static std::vector<std::string> languages;
  return languages;
}

// "zh_CN", "ZH-cn" and "zh-CN" are one tag: "zh-CN".
std::string normalised(std::string tag) {
  std::replace(tag.begin(), tag.end(), '_', '-');
  auto dash = tag.find('-');
  for (std::size_t i = 0; i < tag.size(); ++i) {
    // Without a dash the whole tag is lower-cased; with one, "zh_hant" becomes "zh-HANT". The cast
    // is needed because toupper and tolower are undefined for negative values.
    auto c = static_cast<unsigned char>(tag[i]);
    tag[i] = static_cast<char>(dash != std::string::npos && i > dash ? std::toupper(c) : std::tolower(c));
  }
  return tag;
}

std::string base(const std::string& tag) { return tag.substr(0, tag.find('-')); }

// The program's language that serves the user's: the same tag, else the
// same language ("zh-SG" is served by "zh-CN").
std::string match(const std::string& user, const std::vector<std::string>& program) {
  // The user's tag must arrive normalised. Exact tags get a full pass first: with "zh-CN" and
  // "zh-TW" listed, a "zh-TW" user would otherwise get "zh-CN".
  for (const auto& p : program)
    if (normalised(p) == user) return normalised(p);
  for (const auto& p : program)
    if (base(normalised(p)) == base(user)) return normalised(p);
  return "";
}

struct Row {
  PlatformTextKey key;
  const char* en;
  const char* zhHans;
  const char* zhHant;
};
constexpr Row kTable[] = {
    {PlatformTextKey::Cancel, "Cancel", "取消", "取消"},
    {PlatformTextKey::SwitchOn, "ON", "开启", "開啟"},
    {PlatformTextKey::SwitchOff, "OFF", "关闭", "關閉"},
};

}  // namespace

void PlatformText::setProgramLanguages(std::vector<std::string> languages) {
  COMIC_ASSERT_MAIN_THREAD();
  programLanguages() = std::move(languages);
}

void PlatformText::resetForTesting() { programLanguages().clear(); }

std::string PlatformText::language() {
  COMIC_ASSERT_MAIN_THREAD();
  std::vector<std::string> user;
  std::string preferred = foundation::UserDefaults::standard().stringForKey(kPreferredLanguageSetting);
  if (!preferred.empty()) user.push_back(normalised(preferred));
  if (std::string env = foundation::environmentLocale(); !env.empty()) user.push_back(normalised(env));
  const auto& program = programLanguages();
  // The user's order outranks the program's: "fr" then "en" against a program in "zh-CN" and "en"
  // gives "en".
  for (const auto& u : user)
    if (std::string m = match(u, program); !m.empty()) return m;
  if (!program.empty()) return normalised(program.front());
  return user.empty() ? "en" : user.front();
}

std::string PlatformText::text(PlatformTextKey key) {
  const std::string lang = language();
  const bool chinese = base(lang) == "zh";
  // "HANT" is in capitals because language() returns normalised tags; plain "zh" or "zh-SG" reads
  // Simplified.
  const bool traditional = lang == "zh-TW" || lang == "zh-HK" || lang == "zh-MO" || lang == "zh-HANT";
  for (const auto& row : kTable) {
    if (row.key != key) continue;
    if (!chinese) return row.en;
    return traditional ? row.zhHant : row.zhHans;
  }
  return "";
}

}  // namespace ui
