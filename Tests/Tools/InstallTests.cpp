// The program installed with cmake --install into a temporary prefix, then
// started from there as a person would: it finds its defaults and pictures
// beside it, and the desktop finds its entry and icon. And the program's own
// word on a site setting that is not an address.

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/TempFolders.h"

namespace {

namespace fs = std::filesystem;

std::string text(const std::string& path) {
  auto bytes = foundation::readFileBytes(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::vector<std::string> lines(const std::string& all) {
  std::vector<std::string> out;
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// XDG folders under home, with settings that hold the full mode (so the start
// asks no flag page) and the given extra entries.
std::vector<std::string> homeWithSettings(const std::string& home, const std::string& extraEntries = "") {
  fs::create_directories(home + "/config/comic-reader");
  foundation::writeFileAtomically(home + "/config/comic-reader/settings.plist",
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                  "\t<key>myFlag</key>\n\t<integer>11</integer>\n" +
                                      extraEntries + "</dict>\n</plist>\n");
  return {"XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
          "XDG_DATA_HOME=" + home + "/data", "COMIC_RESOURCE_DIR"};
}

// A PNG's size, and whether its pixel at the fractions (fx, fy) of the size
// is lighter than mid grey.
struct Picture {
  int width = 0, height = 0;
  bool light = false;
};

Picture readPicture(const std::string& path, double fx = 0.5, double fy = 0.5) {
  Picture p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int x = static_cast<int>(p.width * fx), y = static_cast<int>(p.height * fy);
    const auto* pixel = data + y * cairo_image_surface_get_stride(s) + x * 4;
    p.light = pixel[0] + pixel[1] + pixel[2] > 3 * 128;
  }
  cairo_surface_destroy(s);
  return p;
}

}  // namespace

TEST(Install, TheInstalledProgramStartsWithItsDefaultsAndPictures) {
  const std::string prefix = testsupport::makeTempDir("prefix");
  const auto install = testsupport::runProgram(COMIC_CMAKE, {"--install", COMIC_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(install.status, 0) << install.err;

  const std::string share = prefix + "/share/comic-reader";
  EXPECT_EQ(text(share + "/Defaults.plist"), text(std::string(COMIC_SOURCE_DIR) + "/Resources/Defaults.plist"));
  for (const std::string& name : lines(testsupport::runProgram(ASSET_MAKER, {"--list"}).out))
    EXPECT_TRUE(fs::exists(share + "/" + name)) << name;
  const std::string entry = text(prefix + "/share/applications/comic-reader.desktop");
  EXPECT_NE(entry.find("\nExec=comic-reader\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=comic-reader\n"), std::string::npos) << entry;
  for (int size : {48, 128, 256}) {
    const std::string side = std::to_string(size);
    const Picture icon = readPicture(prefix + "/share/icons/hicolor/" + side + "x" + side + "/apps/comic-reader.png");
    EXPECT_EQ(icon.width, size);
    EXPECT_EQ(icon.height, size);
  }

  // The contact address on the settings-and-more tab comes from the defaults
  // alone; the background behind the list is a picture, not black.
  const std::string home = testsupport::makeTempDir("home");
  const std::string snapshot = home + "/more.png";
  const std::string script = home + "/steps.txt";
  foundation::writeFileAtomically(script, "expect text 收藏\ntaptext 设置更多\nwait 1\n"
                                          "expect text 📫邮箱:reader@example.com 欢迎来信\nsnapshot " +
                                              snapshot + "\n");
  const auto r = testsupport::runProgram(prefix + "/bin/comic-reader", {"--headless", "--script", script},
                                         homeWithSettings(home));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("no defaults file"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("is not an http(s) address"), std::string::npos) << r.err;
  EXPECT_TRUE(readPicture(snapshot, 0.5, 0.7).light) << snapshot;
}

TEST(ProgramSettings, ASiteRootThatIsNoAddressIsNamedOnceAtStart) {
  const std::string home = testsupport::makeTempDir("home");
  const std::string script = home + "/steps.txt";
  // The wait lets the start's requests finish before the program leaves.
  foundation::writeFileAtomically(script, std::string("expect text 收藏\nwait 1\n"));
  const auto r = testsupport::runProgram(
      COMIC_PROGRAM, {"--headless", "--script", script},
      homeWithSettings(home, "\t<key>siteRoot</key>\n\t<string>127.0.0.1:25010</string>\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> named;
  for (const std::string& line : lines(r.err))
    if (line.find("siteRoot") != std::string::npos) named.push_back(line);
  EXPECT_EQ(named, std::vector<std::string>{"the setting siteRoot is not an http(s) address: \"127.0.0.1:25010\""})
      << r.err;
}
