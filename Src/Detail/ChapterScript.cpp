/*
 * Cuts a script at its double quotes and joins the two quoted texts into picture paths.
 */
#include "Src/Detail/ChapterScript.h"

namespace {

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  for (;;) {
    const auto at = text.find(sep, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

std::optional<std::vector<std::string>> imageListFromScript(const std::string& script) {
  const auto pieces = split(script, '"');
  // Four quotes give five pieces, so a="1.jpg|2.jpg";b="/x/"; yields /x/1.jpg and /x/2.jpg.
  if (pieces.size() != 5) return std::nullopt;
  std::vector<std::string> list;
  for (auto& name : split(pieces[1], '|')) list.push_back(pieces[3] + name);
  return list;
}
