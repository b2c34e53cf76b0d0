#pragma once
// A comic page drawn as line art (panels, ink strokes, hatching, screen
// tones, speech balloons) and encoded as JPEG, so that it weighs what real
// chapter pages weigh (150 to 600 KB at 800 x 1200 and 1600 x 2400) and
// decodes like one. The same seed gives the same page.
//
// Thread-safety: any thread; nothing is shared between calls.

#include <string>

namespace pageart {

// The JPEG bytes of a width x height page (empty when it cannot be made).
// quality 0 picks one by size, as sites encode their pages: larger pages
// a little lower, so that they stay within 600 KB.
std::string pageJpeg(int width, int height, unsigned seed, int quality = 0);
// The same written to path; false when it could not be written.
bool writePageJpeg(const std::string& path, int width, int height, unsigned seed, int quality = 0);

}  // namespace pageart
