// image-check FILE...: one line a file, "FILE: WIDTHxHEIGHT FORMAT" when the
// reader would take the picture, "FILE: refused: REASON" when not; exit
// status 0 when every file was taken, 1 otherwise.

#include <cstdio>
#include <string>

#include "Platform/UIKit/Image.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: image-check FILE...\n");
    return 1;
  }
  bool all = true;
  for (int i = 1; i < argc; ++i) {
    const ui::PictureCheck check = ui::Image::checkPictureFile(argv[i]);
    if (check) {
      std::printf("%s: %dx%d %s\n", argv[i], check.size.width, check.size.height, ui::formatName(check.format));
    } else {
      std::printf("%s: refused: %s\n", argv[i], check.refusal.c_str());
      all = false;
    }
  }
  return all ? 0 : 1;
}
