// image-check FILE...: one line a file, "FILE: WIDTHxHEIGHT FORMAT" when the
// reader would take the picture (its header sound and the whole of it
// decoding), "FILE: refused: REASON" when not; exit
// status 0 when every file was taken, 1 otherwise, 2 for a command line
// without files or with an unknown option ("--" lets a file name start
// with "-").

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Foundation/FileRead.h"
#include "Platform/UIKit/Image.h"
#include "Tools/ToolArgs/ToolArgs.h"

int main(int argc, char** argv) {
  const toolargs::Tool me{"image-check",
                          "usage: image-check FILE...\n"
                          "Prints what the reader makes of each picture file: \"FILE: WIDTHxHEIGHT FORMAT\" or\n"
                          "\"FILE: refused: REASON\". Status 0 when every file was taken, 1 otherwise."};
  toolargs::answerHelp(me, argc, argv);
  std::vector<std::string> files;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a.size() > 1 && a[0] == '-') {
      toolargs::refuse(me, "unknown option \"" + a + "\"");
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) toolargs::refuse(me, "no FILE given; " + me.usage.substr(0, me.usage.find('\n')));
  bool all = true;
  for (const std::string& file : files) {
    std::string bytes;
    const foundation::FileRead read = foundation::readWholeFile(file, ui::kMaxImageBytes, bytes);
    if (!read.ok()) {
      // A folder is named for what it is; the rest as the reader words it.
      const std::string refusal = read.status == foundation::FileReadStatus::Folder
                                      ? "is a folder"
                                      : ui::Image::checkPictureFile(file).refusal;
      std::printf("%s: refused: %s\n", file.c_str(), refusal.c_str());
      all = false;
      continue;
    }
    // The rule a downloaded picture meets before it is stored: its header
    // checked, then the whole of it decoded.
    const ui::PictureCheck check = ui::Image::checkPictureDecodes(bytes);
    if (check) {
      std::printf("%s: %dx%d %s\n", file.c_str(), check.size.width, check.size.height, ui::formatName(check.format));
    } else {
      std::printf("%s: refused: %s%s\n", file.c_str(), check.refusal.c_str(),
                  check.overPixelLimit ? " (as a chapter page it is kept and shown as too large)" : "");
      all = false;
    }
  }
  return all ? 0 : 1;
}
