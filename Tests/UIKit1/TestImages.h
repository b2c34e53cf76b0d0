#pragma once
// Small picture files made in the test, so no sample file is needed.

#include <string>

namespace testimages {
// A w x h picture of one colour in format "png" or "jpeg"; returns the path.
std::string writeSolid(const std::string& dir, const std::string& name, int w, int h, unsigned rgb,
                       const std::string& format = "png");
// An animated GIF of frames 2 x 2 frames, each one colour (red, green, blue,
// ...) shown for delayCs hundredths of a second.
std::string animatedGif(int frames, int delayCs);
// A PNG whose header claims w x h pixels, with no pixel data after it.
std::string pngHeaderOnly(int w, int h);
bool writeFile(const std::string& path, const std::string& bytes);
}  // namespace testimages
