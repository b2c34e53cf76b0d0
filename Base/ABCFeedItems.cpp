// The announcement feed's reading: the fetched bytes, XML or HTML, turned
// into {"title", "description"} records. Pure; any thread.

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include "Base/ABC.h"

using foundation::Array;
using foundation::Value;

namespace {

// A feed is a few announcements; anything far larger is not one.
constexpr std::size_t kMaxFeedBytes = 4u << 20;

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ContextFree {
  void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct ObjectFree {
  void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;
using ContextPtr = std::unique_ptr<xmlXPathContext, ContextFree>;
using ObjectPtr = std::unique_ptr<xmlXPathObject, ObjectFree>;

DocPtr parseFeed(const foundation::Bytes& body) {
  if (body.empty() || body.size() > kMaxFeedBytes) return nullptr;
  const char* data = reinterpret_cast<const char*>(body.data());
  const int size = static_cast<int>(body.size());
  static const std::string kXmlStart = "<?xml";
  const bool xml = body.size() >= kXmlStart.size() && std::equal(kXmlStart.begin(), kXmlStart.end(), data);
  // No network, no DTD, no entity substitution: the feed is outside input.
  if (xml) {
    return DocPtr(xmlReadMemory(data, size, nullptr, nullptr,
                                XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  }
  return DocPtr(htmlReadMemory(data, size, nullptr, nullptr,
                               HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
}

ObjectPtr evaluate(xmlXPathContext* context, const std::string& expression) {
  ObjectPtr result(xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context));
  if (!result || result->type != XPATH_NODESET || !result->nodesetval || result->nodesetval->nodeNr == 0) {
    return nullptr;
  }
  return result;
}

// A text or CDATA node's content, unchanged.
std::string nodeText(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return {};
  std::string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

void replaceEvery(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

std::string cleanDescription(std::string text) {
  replaceEvery(text, "\r", "");
  replaceEvery(text, "\n", "");
  // The order is part of the format: "&amp;" goes last.
  replaceEvery(text, "&quot;", "\"");
  replaceEvery(text, "&lt;", "<");
  replaceEvery(text, "&gt;", ">");
  replaceEvery(text, "&amp;", "&");
  return text;
}

// Which item of its parent an item is, counted from 1 among the siblings
// named "item" with no namespace (what an XPath step "item[i]" counts).
// Each sibling is passed once however many items are asked about.
class ItemPositions {
 public:
  int of(xmlNode* item) {
    std::vector<xmlNode*> unknown;
    int position = 0;
    for (xmlNode* at = item; at; at = previousItem(at)) {
      auto known = positions_.find(at);
      if (known != positions_.end()) {
        position = known->second;
        break;
      }
      unknown.push_back(at);
    }
    for (auto it = unknown.rbegin(); it != unknown.rend(); ++it) positions_[*it] = ++position;
    return position;
  }

 private:
  static bool isItem(const xmlNode* node) {
    return node->type == XML_ELEMENT_NODE && !node->ns && xmlStrEqual(node->name, BAD_CAST "item");
  }
  static xmlNode* previousItem(xmlNode* node) {
    for (xmlNode* at = node->prev; at; at = at->prev) {
      if (isItem(at)) return at;
    }
    return nullptr;
  }
  std::unordered_map<const xmlNode*, int> positions_;
};

}  // namespace

Array ABC::feedItems(const foundation::Bytes& body) {
  Array items;
  DocPtr doc = parseFeed(body);
  if (!doc) return items;
  ContextPtr context(xmlXPathNewContext(doc.get()));
  if (!context) return items;
  ObjectPtr titles = evaluate(context.get(), "//item/title/text()");
  if (!titles) return items;
  const int count = titles->nodesetval->nodeNr;
  // Titles and descriptions pair by position: the i-th title found goes with
  // the first description text of the items that are the i-th item of their
  // parent ("//item[i]/description/text()"). All of them come from one
  // query in document order, so a feed of many items reads in linear time.
  std::vector<xmlNode*> descriptions(static_cast<std::size_t>(count) + 1, nullptr);
  if (ObjectPtr texts = evaluate(context.get(), "//item/description/text()")) {
    ItemPositions positions;
    for (int k = 0; k < texts->nodesetval->nodeNr; ++k) {
      xmlNode* text = texts->nodesetval->nodeTab[k];
      const int position = positions.of(text->parent->parent);
      if (position <= count && !descriptions[static_cast<std::size_t>(position)]) {
        descriptions[static_cast<std::size_t>(position)] = text;
      }
    }
  }
  for (int i = 1; i <= count; ++i) {
    Value item;
    item.set("title", Value(nodeText(titles->nodesetval->nodeTab[i - 1])));
    if (xmlNode* description = descriptions[static_cast<std::size_t>(i)]) {
      item.set("description", Value(cleanDescription(nodeText(description))));
    }
    items.push_back(std::move(item));
  }
  return items;
}
