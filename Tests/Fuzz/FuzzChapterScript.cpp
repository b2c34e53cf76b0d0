// Arbitrary bytes as a chapter page: its first head script as the chapter's
// table reads it, split into the chapter's image paths, and the bytes
// themselves as such a script. Whatever the bytes, neither may crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Src/Detail/ChapterScript.h"
#include "Src/Site/GrabbleData.h"
#include "Src/Site/HtmlQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const GrabbleData::Table table = GrabbleData::tableFor(GrabbleData::Kind::ComicUrls, "");
  HtmlQuery query(data, size);
  query.plan(table.expressions);
  const std::vector<std::string> scripts = query.values(
      table.expressions.front(), table.innerHtml ? HtmlQuery::ValueMode::InnerHtml : HtmlQuery::ValueMode::Text);
  if (!scripts.empty()) (void)imageListFromScript(scripts.front());
  (void)imageListFromScript(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
