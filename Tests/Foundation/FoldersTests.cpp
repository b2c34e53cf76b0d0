/*
 * Checks how the application's folders are found from environment variables and how paths are
 * joined. Folder paths are cached, so each change of a variable is followed by reset() before the
 * new value is expected. The tests alter the environment of the whole process, so the order of
 * setting, resetting and restoring matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Platform/Foundation/Folders.h"
#include "Tests/Support/TempFolders.h"

namespace folders = foundation::folders;

TEST(Folders, FollowTheXdgVariables) {
  std::string root = testsupport::useTemporaryXdgFolders();
  folders::reset();
  EXPECT_EQ(folders::caches(), root + "/XDG_CACHE_HOME/comic-reader");
  EXPECT_EQ(folders::documents(), root + "/XDG_DATA_HOME/comic-reader");
  EXPECT_EQ(folders::config(), root + "/XDG_CONFIG_HOME/comic-reader");
  EXPECT_TRUE(std::filesystem::is_directory(folders::caches()));

  std::string other = testsupport::makeTempDir("xdg");
  // Held as a string of its own, since the next setenv may invalidate the pointer from getenv.
  std::string saved = std::getenv("XDG_CACHE_HOME");
  setenv("XDG_CACHE_HOME", other.c_str(), 1);
  EXPECT_EQ(folders::caches(), root + "/XDG_CACHE_HOME/comic-reader") << "cached until reset()";
  folders::reset();
  EXPECT_EQ(folders::caches(), other + "/comic-reader");
  // A relative value is ignored, as the base-directory rules say.
  setenv("XDG_CACHE_HOME", "relative/path", 1);
  folders::reset();
  // The fallback is .cache under the home folder, or under /tmp when HOME is unset.
  EXPECT_EQ(folders::caches(), folders::join(std::getenv("HOME") ? std::getenv("HOME") : "/tmp", ".cache/comic-reader"));
  // Puts the temporary folder back and drops the cached fallback, so later tests in this process
  // do not work in the real cache folder.
  setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  folders::reset();
}

TEST(Folders, ResourcesSitNextToTheProgramUnlessOverridden) {
  // Cleared first, so a value inherited from the shell cannot decide the result.
  unsetenv("COMIC_RESOURCE_DIR");
  folders::reset();
  std::filesystem::path exe = folders::executablePath();
  // weakly_canonical resolves the ".." even if the folder does not exist: a program at
  // /x/bin/tests gives /x/share/comic-reader.
  EXPECT_EQ(folders::resources(),
            std::filesystem::weakly_canonical(exe.parent_path() / ".." / "share" / "comic-reader").string());
  setenv("COMIC_RESOURCE_DIR", "/opt/elsewhere", 1);
  folders::reset();
  EXPECT_EQ(folders::resources(), "/opt/elsewhere");
  unsetenv("COMIC_RESOURCE_DIR");
  folders::reset();
}

// An empty side adds no slash, so joining "" and "b" stays relative instead of becoming "/b".
TEST(Folders, JoinUsesOneSlash) {
  EXPECT_EQ(folders::join("/a", "b"), "/a/b");
  EXPECT_EQ(folders::join("/a/", "b"), "/a/b");
  EXPECT_EQ(folders::join("/a/", "/b"), "/a/b");
  EXPECT_EQ(folders::join("/a", "/b"), "/a/b");
  EXPECT_EQ(folders::join("", "b"), "b");
  EXPECT_EQ(folders::join("/a", ""), "/a");
}
