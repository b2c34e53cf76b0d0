/*
 * Makes one temporary root on the first call, points the three XDG variables at folders inside it
 * and resets the folder lookup; later calls return the same root. Numbered folders are made
 * beneath it, and it is deleted at exit unless KEEP_TEST_FILES is set.
 */
#include "Tests/Support/TempFolders.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Foundation/Folders.h"

namespace testsupport {
namespace {
std::string g_root;
void removeRoot() {
  std::error_code ec;
  if (!g_root.empty() && !std::getenv("KEEP_TEST_FILES")) std::filesystem::remove_all(g_root, ec);
}
}  // namespace

std::string useTemporaryXdgFolders() {
  if (!g_root.empty()) return g_root;
  std::string tmpl = (std::filesystem::temp_directory_path() / "comic-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  g_root = made ? made : tmpl;
  for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
    std::string dir = g_root + "/" + v;
    std::filesystem::create_directories(dir);
    setenv(v, dir.c_str(), 1);
  }
  std::atexit(removeRoot);
  foundation::folders::reset();
  return g_root;
}

std::string makeTempDir(const std::string& hint) {
  static int counter = 0;
  // The counter keeps folders with the same hint apart: t1, then t2.
  std::string dir = useTemporaryXdgFolders() + "/" + hint + std::to_string(++counter);
  std::filesystem::create_directories(dir);
  return dir;
}
}  // namespace testsupport
