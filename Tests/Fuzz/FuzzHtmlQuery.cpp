// Arbitrary bytes through the query layer: one parse, then every expression
// table of the site's pages in both value modes. Whatever the bytes, the
// layer must neither crash nor leak nor read out of bounds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Src/Site/GrabbleData.h"
#include "Src/Site/HtmlQuery.h"

namespace {

std::vector<std::string> allExpressions() {
  std::vector<std::string> all;
  for (std::size_t k = 0; k < GrabbleData::kKindCount; ++k) {
    GrabbleData::Table table = GrabbleData::tableFor(static_cast<GrabbleData::Kind>(k), "keyword_area");
    all.insert(all.end(), table.expressions.begin(), table.expressions.end());
  }
  // The layer's own alternatives form.
  all.push_back("//nothing;//head//script[1];//a");
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> expressions = allExpressions();
  HtmlQuery query(data, size);
  std::size_t total = 0;
  for (const std::string& expression : expressions) {
    for (HtmlQuery::ValueMode mode : {HtmlQuery::ValueMode::Text, HtmlQuery::ValueMode::InnerHtml}) {
      for (const std::string& v : query.values(expression, mode)) total += v.size();
    }
  }
  // The brief is read in the page's own encoding.
  if (auto text = HtmlQuery::decode(data, size, query.encoding())) total += text->size();
  return total == static_cast<std::size_t>(-1);
}
