// The image probe as a person runs it: one line a file in the order given,
// and an exit status that says whether every file was taken.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/FileRead.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/TempFolders.h"
#include "Tests/UIKit1/TestImages.h"

namespace {

// Starts the program with the files as its arguments and returns its exit status and both output
// streams.
testsupport::ProgramRun imageCheck(const std::vector<std::string>& files) {
  return testsupport::runProgram(IMAGE_CHECK_PATH, files);
}

}  // namespace

TEST(ImageCheckProbe, PrintsSizeAndFormatOrTheRefusalOfEachFile) {
  const std::string dir = testsupport::makeTempDir("probe");
  const std::string jpeg = testimages::writeSolid(dir, "page.jpg", 640, 960, 0x336699, "jpeg");
  const std::string png = testimages::writeSolid(dir, "cover.png", 90, 120, 0x993366);
  const std::string bomb = dir + "/bomb.png";
  ASSERT_TRUE(testimages::writeFile(bomb, testimages::pngHeaderOnly(30000, 30000)));
  const std::string html = dir + "/page.html";
  ASSERT_TRUE(testimages::writeFile(html, "<html><body>Bad Gateway</body></html>"));
  const std::string missing = dir + "/missing.jpg";

  // Every chunk whole, one byte of the image data flipped: its header reads,
  // its data does not decode.
  std::string damagedBytes;
  ASSERT_TRUE(foundation::readWholeFile(png, 1 << 20, damagedBytes).ok());
  damagedBytes[damagedBytes.find("IDAT") + 6] ^= 0x40;
  const std::string damaged = dir + "/damaged.png";
  ASSERT_TRUE(testimages::writeFile(damaged, damagedBytes));
  const auto refusedData = imageCheck({damaged});
  EXPECT_EQ(refusedData.status, 1);
  EXPECT_EQ(refusedData.out.rfind(damaged + ": refused: ", 0), 0u) << refusedData.out;

  const auto all = imageCheck({jpeg, bomb, png, html, missing});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.out, jpeg + ": 640x960 JPEG\n" + bomb + ": refused: 30000x30000 is over the 40000000-pixel limit\n" +
                         png + ": 90x120 PNG\n" + html + ": refused: format not accepted (HTML)\n" + missing +
                         ": refused: cannot be read\n");

  const auto good = imageCheck({png, jpeg});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, png + ": 90x120 PNG\n" + jpeg + ": 640x960 JPEG\n");

  const auto none = imageCheck({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "image-check: no FILE given; usage: image-check FILE...\n");
}
