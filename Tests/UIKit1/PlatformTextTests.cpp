// The toolkit's own texts follow the program's language, chosen from the
// user's languages as the platform chooses a localisation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/PlatformText.h"
#include "Platform/UIKit/SearchBar.h"
#include "Platform/UIKit/Switch.h"
#include "Tests/UIKit1/UiFixture.h"

using namespace ui;

namespace {

// Sets the locale variables for one case and puts them back after.
class LocaleEnvironment {
 public:
  explicit LocaleEnvironment(const char* lang) {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_[index(name)] = v ? std::optional<std::string>(v) : std::nullopt;
      ::unsetenv(name);
    }
    if (lang) ::setenv("LANG", lang, 1);
  }
  ~LocaleEnvironment() {
    for (const char* name : kNames) {
      const auto& v = saved_[index(name)];
      if (v)
        ::setenv(name, v->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  static std::size_t index(const char* name) {
    for (std::size_t i = 0; i < 3; ++i)
      if (std::string(kNames[i]) == name) return i;
    return 0;
  }
  std::optional<std::string> saved_[3];
};

}  // namespace

TEST(PlatformText, TheLanguageIsTheUsersWhenTheProgramHasItElseTheProgramsOwn) {
  struct Case {
    std::vector<std::string> program;
    const char* setting;  // "preferredLanguage"; nullptr: unset
    const char* lang;     // LANG; nullptr: unset
    const char* language;
    const char* cancel;
  } cases[] = {
      {{"zh-CN"}, nullptr, "en_US.UTF-8", "zh-CN", "取消"},  // written in one language only
      {{"zh-CN"}, nullptr, nullptr, "zh-CN", "取消"},
      {{"zh-CN", "en"}, nullptr, "en_US.UTF-8", "en", "Cancel"},
      {{"zh-CN", "en"}, "zh_CN", "en_US.UTF-8", "zh-CN", "取消"},  // the setting before the locale
      {{"en", "zh-TW"}, nullptr, "zh_HK.UTF-8", "zh-TW", "取消"},  // served by the same language
      {{}, nullptr, "zh_CN.UTF-8", "zh-CN", "取消"},  // a program naming none follows the user
      {{}, nullptr, "C", "en", "Cancel"},
      {{}, "fr-FR", nullptr, "fr-FR", "Cancel"},  // no table of its own: English
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lang ? c.lang : "no LANG") + ", setting " + (c.setting ? c.setting : "unset"));
    LocaleEnvironment env(c.lang);
    auto& defaults = foundation::UserDefaults::standard();
    if (c.setting)
      defaults.setString(kPreferredLanguageSetting, c.setting);
    else
      defaults.removeObject(kPreferredLanguageSetting);
    PlatformText::setProgramLanguages(c.program);
    EXPECT_EQ(PlatformText::language(), c.language);
    EXPECT_EQ(PlatformText::text(PlatformTextKey::Cancel), c.cancel);
  }
  foundation::UserDefaults::standard().removeObject(kPreferredLanguageSetting);
  PlatformText::resetForTesting();
}

using PlatformTextDrawing = UiTest;

TEST_F(PlatformTextDrawing, ASearchBarAndASwitchShowTheProgramsLanguage) {
  LocaleEnvironment env("en_US.UTF-8");
  PlatformText::setProgramLanguages({"zh-CN"});
  auto bar = show(View::make<SearchBar>(Rect(0, 20, 320, 44)));
  bar->setShowsCancelButton(true, Animated::No);
  auto sw = show(View::make<Switch>(Rect(100, 100, 97, 30)));
  sw->setOn(true);
  driver->flush();
  EXPECT_EQ(bar->cancelButton()->currentTitle(), "取消");
  EXPECT_FALSE(bar->cancelButton()->titleLabel()->wasTextTruncated());
  EXPECT_TRUE(driver->findViewWithText("取消"));
  EXPECT_EQ(sw->displayedText(), "开启");
  sw->setOn(false);
  EXPECT_EQ(sw->displayedText(), "关闭");
  PlatformText::resetForTesting();
}
