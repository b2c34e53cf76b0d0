#pragma once
// One parsed page and the XPath queries over it: the query layer of the
// scraping engine.
//
// The page is parsed once, with libxml2's forgiving HTML parser (errors and
// warnings suppressed, no network, no entity expansion, no DTD loading), from
// the UTF-8 text PageText made of its bytes; every expression of a job then runs on
// that one tree through one XPath context. Values are read straight from the
// libxml2 nodes:
//   own text    a text, comment or CDATA node's content unchanged; then each
//               direct text-node child replaces it, trimmed, so an element's
//               own text is its last direct text child trimmed, and an
//               element without one has none; an attribute's is its value,
//               trimmed.
//   text value  the own text; a node without one yields nothing.
//   inner HTML  the own text (or ""), then every child that is not a text
//               node written as <name attr="value">…</name>, with the child's
//               own inner HTML when it has such children, else its own text.
//               The HTML parser keeps a script body as a nameless CDATA
//               section, so a script's inner HTML is "<>body</>".
// A start tag's attributes past PageText::kMaxAttributes are dropped before
// the parse, which would otherwise take time with the square of their number.
// A NUL in the page reads as U+FFFD, so the parser reads on past it.
// Malformed, truncated or binary pages give whatever the parser recovered;
// an empty page, one over kMaxPageBytes, or an expression that does not
// evaluate gives no values.
//
// Thread-safety: an HtmlQuery is made and used on one thread (it queries
// through that thread's XPath context); different objects may be used on
// different threads at once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/Net/HttpClient.h"

struct _xmlDoc;
struct _xmlXPathContext;
struct _xmlNode;
struct _xmlNodeSet;

class HtmlQuery {
 public:
  enum class ValueMode { Text, InnerHtml };
  // What a node without own text gives in text mode.
  enum class MissingText { Skip, Empty };

  // The page cap of the HTTP client: a page is never larger than a page
  // fetch may be.
  static constexpr std::size_t kMaxPageBytes = net::kPageLimits.maxBodyBytes;
  // Upper bound of the text one object hands out over all its queries, so a
  // hostile page of deeply nested matches cannot grow without end.
  static constexpr std::size_t kMaxOutputBytes = 256u << 20;

  // transportCharset: the charset the page's answer named (see PageText).
  HtmlQuery(const std::uint8_t* data, std::size_t size, std::string_view transportCharset = {});
  explicit HtmlQuery(const foundation::Bytes& bytes, std::string_view transportCharset = {})
      : HtmlQuery(bytes.data(), bytes.size(), transportCharset) {}
  ~HtmlQuery();
  HtmlQuery(const HtmlQuery&) = delete;
  HtmlQuery& operator=(const HtmlQuery&) = delete;

  // "1" is the inner-HTML mode; anything else is text.
  static ValueMode modeFromFlag(const std::string& flag) {
    return flag == "1" ? ValueMode::InnerHtml : ValueMode::Text;
  }

  bool parsed() const { return doc_ != nullptr; }
  // The bound on the text handed out (kMaxOutputBytes unless set); values
  // past it are dropped, and a value that would cross it is not given.
  void setOutputLimit(std::size_t bytes) { outputLimit_ = bytes; }
  // The encoding the page was read in, as the page named it ("" when nothing
  // named the UTF-8 it was read as).
  std::string encoding() const;
  // The page as the UTF-8 text that was parsed (before the attribute bound),
  // for readers that cut it themselves; nullopt when libxml2 read the bytes
  // in its own way (see PageText). When the bytes were UTF-8 already it
  // points into them, so it is valid while they are.
  std::optional<std::string_view> text() const { return text_; }

  // Tells the query which expressions a job will ask for. Expressions that
  // start with the same location steps (the tables' do) then share them:
  // each shared leading path is evaluated once and the rest of every
  // expression from its nodes. The values are the same as without a plan.
  void plan(const std::vector<std::string>& expressions);

  // The values of the nodes the expression matches, in document order. The
  // expression may hold alternatives separated by ";": the first that matches
  // at least one node gives the nodes.
  std::vector<std::string> values(std::string_view expression, ValueMode mode,
                                  MissingText missing = MissingText::Skip);

  // The page bytes as UTF-8 text, read in the given encoding (a name as pages
  // declare it; "" means UTF-8). nullopt when the bytes are not valid in it
  // or the encoding is unknown.
  static std::optional<std::string> decode(const std::uint8_t* data, std::size_t size,
                                           const std::string& encoding);

  // Trims the white space and line breaks of Unicode (blanks, tabs, line and
  // paragraph separators, no-break and ideographic spaces) at both ends.
  static std::string_view trim(std::string_view text);

 private:
  void makePlan(const std::vector<std::string>& expressions);
  // The node set of one plain expression (no alternatives), evaluated once.
  const _xmlNodeSet* nodesFor(const std::string& expression);
  _xmlNodeSet* evaluateSet(const std::string& expression);
  bool appendValue(_xmlNode* node, ValueMode mode, MissingText missing,
                   std::vector<std::string>& out);

  std::string converted_;
  std::optional<std::string_view> text_;  // into converted_ or the caller's bytes
  std::string encoding_;
  std::thread::id thread_ = std::this_thread::get_id();
  _xmlDoc* doc_ = nullptr;
  _xmlXPathContext* context_ = nullptr;
  std::map<std::string, _xmlNodeSet*, std::less<>> nodeSets_;  // owned; nullptr: no nodes
  std::set<std::string, std::less<>> sharedPaths_;
  // The planned paths that are one class or id step from the page: found
  // together in one walk of the page.
  std::vector<std::string> pageSteps_;
  std::size_t outputBytes_ = 0;
  std::size_t outputLimit_ = kMaxOutputBytes;
  bool overBudgetLogged_ = false;
};
