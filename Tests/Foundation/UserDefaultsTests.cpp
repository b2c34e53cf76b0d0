/*
 * Exercises the settings store against a real property list file in a temporary folder. The store
 * is one process-wide object, so the fixture points it at the test's own path before the body runs
 * and back at the standard path afterwards. Tests write through the typed setters and read through
 * the typed getters, then reopen the same path or read the file directly to see what reached the
 * disk. Registered defaults form a second layer that answers for keys the file lacks.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tests/Support/TempFolders.h"

using foundation::UserDefaults;
using foundation::Value;

namespace {

class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::makeTempDir("settings");
    path_ = dir_ + "/settings.plist";
    store().openAtPath(path_);
  }
  // The path changes before the reset, so the reset already works on the standard place and not on
  // the test's folder.
  void TearDown() override {
    // Later tests get a store at the standard place again.
    store().openAtPath(foundation::folders::join(foundation::folders::config(), "settings.plist"));
    store().resetForTesting();
  }
  static UserDefaults& store() { return UserDefaults::standard(); }
  std::string dir_, path_;
};

}  // namespace

TEST_F(UserDefaultsTest, ShippedDefaultsAnswerForUnsetKeys) {
  // The defaults file travels next to the programs; the store registers it on first use.
  ASSERT_TRUE(foundation::fileExists(foundation::folders::join(foundation::folders::resources(), "Defaults.plist")))
      << foundation::folders::resources();
  // The expected value is read from the shipped file itself, so a change of siteRoot there does
  // not break the test.
  auto shipped = foundation::plist::readFile(
      foundation::folders::join(foundation::folders::resources(), "Defaults.plist"));
  ASSERT_TRUE(shipped && shipped->isDictionary());
  ASSERT_TRUE(shipped->has("siteRoot"));
  EXPECT_EQ(store().stringForKey("siteRoot"), (*shipped)["siteRoot"].string());

  // A stored value hides the default, and removing it uncovers the default again.
  store().setString("siteRoot", "http://127.0.0.1:9999/");
  EXPECT_EQ(store().stringForKey("siteRoot"), "http://127.0.0.1:9999/");
  store().removeObject("siteRoot");
  EXPECT_EQ(store().stringForKey("siteRoot"), (*shipped)["siteRoot"].string());
  // Defaults are never written to the user's file.
  auto saved = foundation::plist::readFile(path_);
  // Nothing here called synchronize(), so the set and the remove must have reached the file by
  // themselves.
  ASSERT_TRUE(saved.has_value());
  EXPECT_FALSE(saved->has("siteRoot"));
}

// Values are stored as one type and read as another. A getter converts where it can, so the text
// "2.5" reads as 2.5 and the integer 7 as "7".
TEST_F(UserDefaultsTest, TypedReadingsOfStoredValues) {
  store().setString("imageHost", "1");
  store().setString("zoom", "2.5");
  store().setInteger("count", 7);
  store().setDouble("lastTime", 599616000.5);
  store().setString("rotation", "0");
  store().setObject("record", Value::dict({{"theUrl", "comic/1/"}, {"label", "名字"}}));

  EXPECT_EQ(store().integerForKey("imageHost"), 1);
  EXPECT_DOUBLE_EQ(store().doubleForKey("zoom"), 2.5);
  EXPECT_EQ(store().stringForKey("count"), "7");
  EXPECT_EQ(store().integerForKey("count"), 7);
  EXPECT_DOUBLE_EQ(store().doubleForKey("lastTime"), 599616000.5);
  // The text is not empty, yet it reads as false: its content decides, not its presence.
  EXPECT_FALSE(store().boolForKey("rotation"));
  EXPECT_TRUE(store().boolForKey("count"));
  EXPECT_EQ(store().dictionaryForKey("record").at("label").string(), "名字");
  // A value of the wrong kind reads as an empty dictionary instead of failing.
  EXPECT_TRUE(store().dictionaryForKey("zoom").empty());

  // An unset key reads as zero, false or empty text, so objectForKey is the getter here that tells
  // it from a stored 0 or "".
  EXPECT_TRUE(store().objectForKey("never").isNil());
  EXPECT_EQ(store().stringForKey("never"), "");
  EXPECT_EQ(store().integerForKey("never"), 0);
  EXPECT_FALSE(store().boolForKey("never"));
}

TEST_F(UserDefaultsTest, ValuesSurviveReopening) {
  store().setString("currentReadDetailUrl", "comic/9/");
  store().setInteger("guide", 3);
  store().setObject("moreAppData", Value::array({Value::dict({{"name", "应用"}})}));
  // Opening the same path again makes the answers come from the file, again without a
  // synchronize() beforehand.
  store().openAtPath(path_);
  EXPECT_EQ(store().stringForKey("currentReadDetailUrl"), "comic/9/");
  EXPECT_EQ(store().integerForKey("guide"), 3);
  EXPECT_EQ(store().objectForKey("moreAppData")[0]["name"].string(), "应用");
}

// A settings file another tool wrote, with values the program does not write
// itself (a date of 1900, an unsigned 64-bit number), is saved again whole.
TEST_F(UserDefaultsTest, SettingsWithDatesOfAnyYearSaveAgain) {
  const std::string other =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>firstRun</key><date>1900-01-01T00:00:00Z</date>"
      "<key>lastRun</key><date>2100-06-01T12:00:00Z</date>"
      "<key>counter</key><integer>18446744073709551615</integer></dict></plist>";
  ASSERT_TRUE(foundation::writeFileAtomically(path_, other));
  store().openAtPath(path_);
  // Changing one unrelated key has the file written anew, and the three foreign entries must come
  // through that.
  store().setString("currentReadDetailUrl", "comic/9/");
  ASSERT_TRUE(store().synchronize());
  // Dates count seconds from the start of 2001. 1900 lies 36890 days before it, and 36890 * 86400
  // = 3187296000, hence the negative number. The counter is 2^64 - 1, which no signed 64-bit
  // integer can hold.
  const Value expected = Value::dict({{"firstRun", Value(foundation::Date{-3187296000.0})},
                                      {"lastRun", Value(foundation::Date{3137227200.0})},
                                      {"counter", Value(18446744073709551615ULL)},
                                      {"currentReadDetailUrl", "comic/9/"}});
  EXPECT_EQ(foundation::plist::readFile(path_), expected);
}

// A settings file that does not read is kept as "settings.plist.damaged"
// before the first write; the store answers from the defaults meanwhile.
TEST_F(UserDefaultsTest, DamagedSettingsFileIsSetAsideAndTheStoreStartsAfresh) {
  Value full = Value::dict({});
  for (int i = 0; i < 16; ++i) full.set("key" + std::to_string(i), "http://127.0.0.1:" + std::to_string(9000 + i) + "/");
  const std::string xml = foundation::plist::toXml(full);
  // The texts are std::string because one case carries a NUL, which would end a C string early.
  // That case overwrites the 9 of "9003", inside the value of key3. The array is a well-formed
  // list whose root is of the wrong kind.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut in half", xml.substr(0, xml.size() / 2)},
      {"a NUL in a text", std::string(xml).replace(xml.find("9003"), 1, std::string(1, '\0'))},
      {"not a property list", "not a property list"},
      {"an array", foundation::plist::toXml(Value::strings({"a"}))},
      {"empty", ""},
  };
  // Registered once but expected in each round, so reopening the store must not drop registered
  // defaults.
  store().registerDefaults({{"testOnlyDefault", "默认"}});
  for (const auto& c : cases) {
    ASSERT_TRUE(foundation::writeFileAtomically(path_, c.bytes));
    // Clears the previous round's copy, so the comparison below can be met just by the file set
    // aside in this round.
    foundation::removeFile(path_ + ".damaged");
    store().openAtPath(path_);
    EXPECT_TRUE(store().objectForKey("key3").isNil()) << c.what;
    EXPECT_EQ(store().stringForKey("testOnlyDefault"), "默认") << c.what;
    // The file has already moved when openAtPath returns, before anything is written.
    EXPECT_FALSE(foundation::fileExists(path_)) << c.what;
    store().setString("k", "v");
    store().openAtPath(path_);
    EXPECT_EQ(store().stringForKey("k"), "v") << c.what;
    // The new file holds the one stored key and neither the old entries nor the registered
    // default.
    EXPECT_EQ(foundation::plist::readFile(path_), Value::dict({{"k", "v"}})) << c.what;
    EXPECT_EQ(foundation::readFileBytes(path_ + ".damaged"), foundation::Bytes(c.bytes.begin(), c.bytes.end()))
        << c.what;
  }
  // A folder in the file's place is moved aside as well, so settings save again.
  foundation::removeFile(path_);
  // Both names must be free: a file left at the path would stop the folder from being created
  // there.
  foundation::removeFile(path_ + ".damaged");
  ASSERT_TRUE(foundation::createDirectories(path_ + "/inside"));
  store().openAtPath(path_);
  EXPECT_TRUE(std::filesystem::is_directory(path_ + ".damaged/inside"));
  EXPECT_TRUE(store().synchronize());
}

TEST_F(UserDefaultsTest, RegisteredDefaultsComeFromAFile) {
  std::string file = dir_ + "/more-defaults.plist";
  ASSERT_TRUE(foundation::plist::writeFile(file, Value::dict({{"testOnlyKey", "甲"}, {"testOnlyNumber", 5}})));
  EXPECT_TRUE(store().registerDefaultsFromFile(file));
  // The failed call comes before the readings, which shows that it leaves the defaults registered
  // earlier in place.
  EXPECT_FALSE(store().registerDefaultsFromFile(dir_ + "/missing.plist"));
  EXPECT_EQ(store().stringForKey("testOnlyKey"), "甲");
  EXPECT_EQ(store().integerForKey("testOnlyNumber"), 5);
  store().setInteger("testOnlyNumber", 6);
  EXPECT_EQ(store().integerForKey("testOnlyNumber"), 6);
}
