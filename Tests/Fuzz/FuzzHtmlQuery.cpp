// Arbitrary bytes through the query layer: every expression table of the
// site's pages in both value modes. Whatever the bytes, the layer must neither
// crash nor leak nor read out of bounds, and sharing leading paths must not
// change a value.

#include <cstddef>
#include <cstdint>
#include <optional>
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
  // The engine's way (one parse, shared leading paths) against each
  // expression on its own: both must give the same values.
  HtmlQuery planned(data, size);
  planned.plan(expressions);
  HtmlQuery plain(data, size);
  // Nested matches make inner HTML grow with the square of the depth; a
  // smaller bound than the engine's keeps each run quick and its memory low,
  // and both queries stop at the same value.
  planned.setOutputLimit(8u << 20);
  plain.setOutputLimit(8u << 20);
  for (const std::string& expression : expressions) {
    for (HtmlQuery::ValueMode mode : {HtmlQuery::ValueMode::Text, HtmlQuery::ValueMode::InnerHtml}) {
      if (planned.values(expression, mode) != plain.values(expression, mode)) __builtin_trap();
    }
  }
  // The brief is read in the page's own encoding.
  std::optional<std::string> text = HtmlQuery::decode(data, size, planned.encoding());
  return text && text->size() == static_cast<std::size_t>(-1);
}
