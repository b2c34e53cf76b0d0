#pragma once
// Small picture files made in the test, so no sample file is needed.

#include <cairo.h>

#include <string>

#include "Platform/UIKit/Image.h"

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

// The first frame of picture encoded anew as a baseline JPEG of quality 90,
// grey or in colour with its chroma sampled as named; empty on failure.
enum class JpegSampling { Gray, S422, S440 };
std::string encodeJpeg(const ui::Image& picture, JpegSampling sampling);

// The picture's channels against a reference of the same size: the PSNR of
// the whole (99 when identical) and the worst row's mean difference (a seam
// between bands of rows, or rows out of place, shows in one row).
struct Likeness {
  double psnr = 0;
  double worstRow = 0;
};
Likeness likeness(const ui::Image& picture, cairo_surface_t* reference);
}  // namespace testimages
