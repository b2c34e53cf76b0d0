#pragma once
// What the query layer makes of a page's bytes before anything reads them:
// one decision on their encoding, taken for every reader of the page (the
// tree parse and the brief cutter), and a bound on the markup libxml2 gets.
//
// The encoding: a byte-order mark (or the first bytes of a UTF-16 or UTF-32
// page) decides; otherwise the charset the transport names (the answer's
// content type), then the charset of the page's first meta element that
// names one, as browsers take them. Pages that say gb2312 or gbk routinely
// hold characters of the wider sets, so those names are read as GB 18030,
// which holds them all. A named encoding that the converter does not know,
// or that does not decode the bytes, gives way to the next name, then to
// UTF-8 when the bytes are valid UTF-8; a UTF-16 or UTF-32 name found for
// ASCII-compatible markup counts as no name. A known encoding that still does
// not decode the bytes reads them with replacement characters, so that the
// whole page is read rather than the part before the first bad byte. Bytes
// that are no valid UTF-8 and name nothing usable are left to libxml2's own
// reading.
//
// A NUL reads as U+FFFD, as browsers read it where it counts: libxml2 would
// take it for the end of the page.
//
// libxml2's HTML parser checks each attribute of a start tag against all the
// earlier ones, so the time a start tag takes grows with the square of its
// attributes, and every page request of the program waits behind it on the
// engine's one queue. The bound below keeps the first kMaxAttributes of
// every start tag and drops the rest of that tag up to its end: one linear
// pass that leaves every page of ordinary size and shape as it came.
//
// The pass reads the markup as libxml2 does at the byte level (tags start at
// "<" and a letter; comments, declarations and the bodies of script and style
// elements hold no tags; quoted values may hold ">"), which is all it needs
// of an ASCII-compatible page. Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class PageText {
 public:
  static constexpr std::size_t kMaxAttributes = 256;

  struct Decoded {
    // The bytes are the text (valid UTF-8 as they came), so no copy is made.
    bool asIs = false;
    std::string converted;  // otherwise the text, UTF-8
    std::string encoding;   // what the text was read in, as the page named it; "" for UTF-8 named by nothing
    std::string_view textOf(std::string_view bytes) const { return asIs ? bytes : std::string_view(converted); }
  };
  // How the page reads as UTF-8 text, NULs replaced; nullopt when it is left
  // to libxml2 (see above). transportCharset: what the answer's content type
  // names ("" for nothing, or for bytes that came from no transport).
  static std::optional<Decoded> decode(const std::uint8_t* data, std::size_t size,
                                       std::string_view transportCharset = {});
  // The bytes read in the named encoding (as pages name them; "" means
  // UTF-8). nullopt when the name is unknown or, when strict, the bytes are
  // not valid in it.
  enum class Errors { Refuse, Replace };
  static std::optional<std::string> convert(std::string_view bytes, const std::string& encoding, Errors errors);
  // UTF-8 text written in the named encoding; nullopt when the name is
  // unknown or the text holds a character the encoding lacks.
  static std::optional<std::string> encode(std::string_view text, const std::string& encoding);
  // The text with every NUL byte written as U+FFFD; nullopt when it holds none.
  static std::optional<std::string> replaceNul(std::string_view text);
  // The charset named by the first meta element that names one; "" when none.
  static std::string declaredEncoding(std::string_view markup);
  static bool isUtf8(std::string_view bytes);

  // The markup with no start tag holding more than maxAttributes attributes;
  // nullopt when it holds none, so the page itself can be parsed.
  static std::optional<std::string> boundAttributes(std::string_view markup,
                                                    std::size_t maxAttributes = kMaxAttributes);
};
