// Arbitrary bytes as a page through the HTML cutter and the HTML-to-text
// cleaning: the brief's own tags, alternatives, empty starts and ends, and
// the image sources. Whatever the bytes, neither may crash or read out of
// bounds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Base/ABC.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  // The brief's cut, then groups of every shape the cutter reads.
  static const char* const kTags[] = {
      "<div class=\"cInfoArea\">,,</div>,,",
      "<b>,,</b>;;<br>,,,,,,<p>",
      ",,</div>",
      "<img,,",
  };
  for (const char* tags : kTags) {
    std::vector<std::string> fragments;
    ABC::subHtml(page, tags, fragments);
    // The first fragment is the one the brief reads on.
    if (!fragments.empty()) {
      std::string text;
      ABC::parseHtml(fragments.front(), text, nullptr);
    }
  }
  // The whole page as text, with its image sources.
  std::string text = "<p>";
  std::string sources;
  ABC::parseHtml(page, text, &sources);
  return 0;
}
