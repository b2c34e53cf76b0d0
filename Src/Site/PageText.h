#pragma once
// What the query layer hands libxml2 for a page.
//
// libxml2's HTML parser checks each attribute of a start tag against all the
// earlier ones, so one element with a hundred thousand attributes costs
// minutes, and every page request of the program waits behind it on the
// engine's one queue. The bound below keeps the first kMaxAttributes of
// every start tag and drops the rest of that tag up to its end: one linear
// pass that leaves every page of ordinary size and shape as it came.
//
// The pass reads the markup as libxml2 does at the byte level (tags start at
// "<" and a letter; comments, declarations and the bodies of script and style
// elements hold no tags; quoted values may hold ">"), which is all it needs
// of an ASCII-compatible page. Stateless; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class PageText {
 public:
  static constexpr std::size_t kMaxAttributes = 256;

  // The markup with no start tag holding more than maxAttributes attributes;
  // nullopt when it holds none, so the page itself can be parsed.
  static std::optional<std::string> boundAttributes(std::string_view markup,
                                                    std::size_t maxAttributes = kMaxAttributes);
};
