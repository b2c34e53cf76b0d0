#include "Src/Site/HtmlQuery.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>

#include "Platform/Foundation/Log.h"

namespace {

// libxml2 reports XPath syntax errors through the context; the engine logs
// its own single line instead of libxml2's several.
void silentStructuredError(void*, xmlErrorPtr) {}

const char* nameOf(const xmlNode* n) { return n->name ? reinterpret_cast<const char*>(n->name) : ""; }

bool isUnicodeSpace(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Namespace declarations in an XPath result are not xmlNode records; they have
// neither children nor own text here.
bool isRealNode(const xmlNode* n) { return n && n->type != XML_NAMESPACE_DECL; }

// The own text of a node: its content when it carries one, replaced by each
// direct text child in turn (trimmed). The view points into the tree.
std::optional<std::string_view> ownText(const xmlNode* n) {
  if (!isRealNode(n)) return std::nullopt;
  std::optional<std::string_view> text;
  if (n->type != XML_ELEMENT_NODE && n->type != XML_ATTRIBUTE_NODE && n->content) {
    text = std::string_view(reinterpret_cast<const char*>(n->content));
  }
  if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE ||
      n->type == XML_PI_NODE) {
    return text;  // leaves: their children field is unused
  }
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE) {
      text = HtmlQuery::trim(c->content ? reinterpret_cast<const char*>(c->content) : "");
    }
  }
  return text;
}

bool hasChildRecords(const xmlNode* n) {
  if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE ||
      n->type == XML_PI_NODE) {
    return false;
  }
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (c->type != XML_TEXT_NODE) return true;
  }
  return false;
}

void appendOpenTag(const xmlNode* c, std::string& out) {
  out += '<';
  out += nameOf(c);
  if (c->type == XML_ELEMENT_NODE) {
    for (const xmlAttr* a = c->properties; a; a = a->next) {
      out += ' ';
      out += a->name ? reinterpret_cast<const char*>(a->name) : "";
      out += "=\"";
      if (auto v = ownText(reinterpret_cast<const xmlNode*>(a))) out += *v;
      out += '"';
    }
  }
  out += '>';
}

void appendCloseTag(const xmlNode* c, std::string& out) {
  out += "</";
  out += nameOf(c);
  out += '>';
}

// Writes the child records of parent in document order. Iterative, so a page
// of very deep nesting cannot exhaust the stack. Gives false when the text
// would pass limit.
bool appendChildRecords(const xmlNode* parent, std::string& out, std::size_t limit) {
  struct Frame {
    const xmlNode* node;
    const xmlNode* next;
  };
  std::vector<Frame> stack;
  stack.push_back({parent, parent->children});
  while (!stack.empty()) {
    if (out.size() > limit) return false;
    Frame& f = stack.back();
    while (f.next && f.next->type == XML_TEXT_NODE) f.next = f.next->next;
    if (!f.next) {
      const xmlNode* done = f.node;
      stack.pop_back();
      if (!stack.empty()) appendCloseTag(done, out);
      continue;
    }
    const xmlNode* c = f.next;
    f.next = c->next;
    appendOpenTag(c, out);
    if (auto t = ownText(c)) out += *t;
    if (hasChildRecords(c)) {
      stack.push_back({c, c->children});  // closed when its children are done
    } else {
      appendCloseTag(c, out);
    }
  }
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

HtmlQuery::HtmlQuery(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0 || size > kMaxPageBytes) return;
  doc_ = htmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), nullptr, nullptr,
                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_COMPACT);
  if (!doc_) {
    foundation::log("HtmlQuery: the page could not be parsed");
    return;
  }
  context_ = xmlXPathNewContext(doc_);
  if (!context_) {
    xmlFreeDoc(doc_);
    doc_ = nullptr;
    foundation::log("HtmlQuery: no XPath context");
    return;
  }
  context_->error = silentStructuredError;
}

HtmlQuery::~HtmlQuery() {
  if (context_) xmlXPathFreeContext(context_);
  if (doc_) xmlFreeDoc(doc_);
}

std::string HtmlQuery::encoding() const {
  if (!doc_ || !doc_->encoding) return "";
  return reinterpret_cast<const char*>(doc_->encoding);
}

bool HtmlQuery::evaluate(std::string_view xpath, std::vector<xmlNode*>& nodes) {
  nodes.clear();
  std::string expr(xpath);
  if (expr.empty()) return false;
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr.c_str()), context_);
  if (!result) {
    foundation::logf("HtmlQuery: the expression %s does not evaluate", expr.c_str());
    return false;
  }
  if (result->type == XPATH_NODESET && result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) nodes.push_back(result->nodesetval->nodeTab[i]);
  }
  xmlXPathFreeObject(result);
  return !nodes.empty();
}

bool HtmlQuery::appendValue(xmlNode* node, ValueMode mode, MissingText missing, std::vector<std::string>& out) {
  std::optional<std::string_view> own = ownText(node);
  if (mode == ValueMode::Text) {
    if (!own && missing == MissingText::Skip) return true;
    out.emplace_back(own ? *own : std::string_view());
    outputBytes_ += out.back().size();
    return true;
  }
  std::string value(own ? *own : std::string_view());
  if (isRealNode(node) && hasChildRecords(node)) {
    std::size_t room = kMaxOutputBytes > outputBytes_ ? kMaxOutputBytes - outputBytes_ : 0;
    if (!appendChildRecords(node, value, room)) return false;
  }
  outputBytes_ += value.size();
  out.push_back(std::move(value));
  return true;
}

std::vector<std::string> HtmlQuery::values(std::string_view expression, ValueMode mode, MissingText missing) {
  std::vector<std::string> out;
  if (!doc_) return out;
  std::vector<xmlNode*> nodes;
  std::size_t start = 0;
  while (start <= expression.size()) {
    std::size_t end = expression.find(';', start);
    if (end == std::string_view::npos) end = expression.size();
    if (evaluate(expression.substr(start, end - start), nodes)) break;
    start = end + 1;
  }
  for (xmlNode* n : nodes) {
    if (outputBytes_ > kMaxOutputBytes || !appendValue(n, mode, missing, out)) {
      if (!overBudgetLogged_) foundation::log("HtmlQuery: the page gives more text than allowed; the rest is dropped");
      overBudgetLogged_ = true;
      break;
    }
  }
  return out;
}

std::string_view HtmlQuery::trim(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t i = begin;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0 || !isUnicodeSpace(c)) break;
    begin = i;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t i = end;
    UChar32 c;
    U8_PREV(s, begin, i, c);
    if (c < 0 || !isUnicodeSpace(c)) break;
    end = i;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::optional<std::string> HtmlQuery::decode(const std::uint8_t* data, std::size_t size,
                                             const std::string& encoding) {
  std::string name = lower(encoding);
  if (size > kMaxPageBytes) return std::nullopt;
  if (name.empty() || name == "utf-8" || name == "utf8") {
    const auto* s = data;
    auto length = static_cast<std::int32_t>(size);
    for (std::int32_t i = 0; i < length;) {
      UChar32 c;
      U8_NEXT(s, i, length, c);
      if (c < 0) return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(data), size);
  }
  // Pages that say gb2312 or gbk routinely hold characters of the wider
  // sets; GB 18030 reads all of them.
  if (name == "gb2312" || name == "gbk" || name == "x-gbk" || name == "gb_2312-80" || name == "euc-cn" ||
      name == "cp936" || name == "chinese" || name == "csgb2312") {
    name = "GB18030";
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> from(ucnv_open(name.c_str(), &status), ucnv_close);
  if (U_FAILURE(status) || !from) return std::nullopt;
  ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::unique_ptr<UConverter, void (*)(UConverter*)> to(ucnv_open("UTF-8", &status), ucnv_close);
  if (U_FAILURE(status) || !to) return std::nullopt;
  // Every input byte gives at most one UTF-16 unit, which gives at most three
  // UTF-8 bytes.
  std::string out(size * 3 + 16, '\0');
  const char* source = reinterpret_cast<const char*>(data);
  const char* sourceLimit = source + size;
  char* target = out.data();
  char* targetLimit = out.data() + out.size();
  ucnv_convertEx(to.get(), from.get(), &target, targetLimit, &source, sourceLimit, nullptr, nullptr, nullptr,
                 nullptr, true, true, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}
