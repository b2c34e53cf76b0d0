#include "Src/Site/HtmlQuery.h"

#include <libxml/HTMLparser.h>
#include <libxml/dict.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "Platform/Foundation/Log.h"
#include "Src/Site/PageText.h"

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

}  // namespace

namespace {

// Before main, while the process has one thread: libxml2 asks for its
// process-wide state to be made before threads use it.
[[maybe_unused]] const bool g_parserReady = (xmlInitParser(), true);

// One XPath context per thread, pointed at each page in turn: making a
// context registers every XPath function anew, the same work for every
// page. The variables and the error record are cleared when each
// page is done.
struct ThreadXPathContext {
  xmlXPathContextPtr context = nullptr;
  ~ThreadXPathContext() {
    if (context) xmlXPathFreeContext(context);
  }
};
thread_local ThreadXPathContext t_xpath;

xmlXPathContextPtr threadXPathContext() {
  if (!t_xpath.context) {
    t_xpath.context = xmlXPathNewContext(nullptr);
    if (t_xpath.context) {
      t_xpath.context->error = silentStructuredError;
    }
  }
  return t_xpath.context;
}

// One parser context per thread, reset for each page: a new context makes
// its dictionary and tables anew, the same work for every page. The names and
// short texts of the pages parsed go into that dictionary, so a context
// whose dictionary has grown past kMaxDictionaryEntries is let go after its
// page, and the next page starts a new one; a tree keeps its own reference to
// the dictionary it was made with.
struct ThreadParser {
  static constexpr int kMaxDictionaryEntries = 1 << 16;
  htmlParserCtxtPtr context = nullptr;
  ~ThreadParser() {
    if (context) htmlFreeParserCtxt(context);
  }
};
thread_local ThreadParser t_parser;

xmlDocPtr parsePage(std::string_view markup, const char* encoding, int options) {
  if (!t_parser.context) t_parser.context = htmlNewParserCtxt();
  if (!t_parser.context) return nullptr;
  xmlDocPtr doc = htmlCtxtReadMemory(t_parser.context, markup.data(), static_cast<int>(markup.size()), nullptr,
                                     encoding, options);
  // The context keeps its copy of the page until it is reset: an idle
  // thread holds no page.
  htmlCtxtReset(t_parser.context);
  if (!t_parser.context->dict || xmlDictSize(t_parser.context->dict) > ThreadParser::kMaxDictionaryEntries) {
    htmlFreeParserCtxt(t_parser.context);
    t_parser.context = nullptr;
  }
  return doc;
}

}  // namespace

HtmlQuery::HtmlQuery(const std::uint8_t* data, std::size_t size, std::string_view transportCharset) {
  if (!data || size == 0 || size > kMaxPageBytes) return;
  std::string_view markup(reinterpret_cast<const char*>(data), size);
  int options = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_COMPACT;
  const char* parseEncoding = nullptr;
  if (std::optional<PageText::Decoded> page = PageText::decode(data, size, transportCharset)) {
    converted_ = std::move(page->converted);
    text_ = page->asIs ? markup : std::string_view(converted_);
    encoding_ = std::move(page->encoding);
    markup = *text_;
    // The text is UTF-8 now: the parser is told so, and must not switch to
    // what the meta element says.
    parseEncoding = "UTF-8";
    options |= HTML_PARSE_IGNORE_ENC;
  } else if (auto replaced = PageText::replaceNul(markup)) {
    // Left to libxml2's reading, the page is still read past a NUL.
    converted_ = std::move(*replaced);
    markup = converted_;
  }
  std::optional<std::string> bounded = PageText::boundAttributes(markup);
  if (bounded) markup = *bounded;
  if (markup.size() > static_cast<std::size_t>(INT_MAX)) return;
  doc_ = parsePage(markup, parseEncoding, options);
  if (!doc_) {
    foundation::log("HtmlQuery: the page could not be parsed");
    return;
  }
  context_ = threadXPathContext();
  if (!context_) {
    xmlFreeDoc(doc_);
    doc_ = nullptr;
    foundation::log("HtmlQuery: no XPath context");
  }
}

HtmlQuery::~HtmlQuery() {
  // The XPath context is the making thread's; only that thread may touch it.
  if (context_ && std::this_thread::get_id() == thread_) {
    xmlXPathRegisteredVariablesCleanup(context_);
    xmlResetError(&context_->lastError);
    context_->doc = nullptr;
    context_->node = nullptr;
  }
  for (auto& [expression, set] : nodeSets_) {
    if (set) xmlXPathFreeNodeSet(set);
  }
  if (doc_) xmlFreeDoc(doc_);
}

std::string HtmlQuery::encoding() const {
  if (text_) return encoding_;
  if (!doc_ || !doc_->encoding) return "";
  return reinterpret_cast<const char*>(doc_->encoding);
}

namespace {

// Where a plain location path ("/a/b[1]//c") can be cut into a leading path
// and the rest: the positions of the top-level "/" that start a later step.
// nullopt for anything else (unions, operators, function calls, variables),
// which is never cut.
std::optional<std::vector<std::size_t>> stepBoundaries(std::string_view e) {
  if (e.empty() || e[0] != '/') return std::nullopt;
  std::vector<std::size_t> out;
  int brackets = 0, parens = 0;
  char quote = 0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    char c = e[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    switch (c) {
      case '\'':
      case '"':
        quote = c;
        continue;
      case '[':
        ++brackets;
        continue;
      case ']':
        if (--brackets < 0) return std::nullopt;
        continue;
      case '(':
        ++parens;
        continue;
      case ')':
        if (--parens < 0) return std::nullopt;
        continue;
      default:
        break;
    }
    if (brackets || parens) continue;
    if (std::strchr(" \t\r\n|=<>!+,$*", c)) return std::nullopt;
    if (c == '/' && i > 0 && e[i - 1] != '/' && i + 1 < e.size()) out.push_back(i);
  }
  if (quote || brackets || parens) return std::nullopt;
  return out;
}

std::vector<std::string_view> alternatives(std::string_view expression) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= expression.size()) {
    std::size_t end = expression.find(';', start);
    if (end == std::string_view::npos) end = expression.size();
    out.push_back(expression.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A step "//name[@attribute='value']", the way the tables pick a block of a
// page by its class or id. libxml2 evaluates it as a generic predicate on
// every element below the context, compiled for no particular shape; walked
// here, it costs a look at each element's name and attributes.
struct ClassStep {
  std::string_view name, attribute, value;
};

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

std::optional<ClassStep> classStep(std::string_view step) {
  // //NAME[@ATTR='VALUE']
  if (step.size() < 10 || step.substr(0, 2) != "//" || step.back() != ']') return std::nullopt;
  std::size_t bracket = step.find("[@");
  if (bracket == std::string_view::npos || bracket == 2) return std::nullopt;
  ClassStep out;
  out.name = step.substr(2, bracket - 2);
  std::size_t eq = step.find("='", bracket);
  if (eq == std::string_view::npos || step.size() < eq + 4 || step[step.size() - 2] != '\'') return std::nullopt;
  out.attribute = step.substr(bracket + 2, eq - bracket - 2);
  out.value = step.substr(eq + 2, step.size() - eq - 4);
  if (!std::isalpha(static_cast<unsigned char>(out.name[0])) || out.attribute.empty() ||
      out.value.find('\'') != std::string_view::npos)
    return std::nullopt;
  for (std::string_view part : {out.name, out.attribute})
    for (char c : part)
      if (!isNameChar(c)) return std::nullopt;
  return out;
}

// Whether a name of the tree is the given one, without measuring it first:
// the walks ask this of every element.
bool sameName(const xmlChar* name, std::string_view want) {
  if (!name) return false;
  for (char c : want) {
    // A NUL in want matches no name of the tree, which holds none; any other
    // difference stops at the name's end at the latest.
    if (c == '\0' || static_cast<char>(*name++) != c) return false;
  }
  return *name == 0;
}

// Whether an element matches the step; nullopt when an attribute holds more
// than text (an entity reference), which the walk leaves to XPath.
std::optional<bool> matchesStep(const xmlNode* n, const ClassStep& step) {
  if (n->ns || !sameName(n->name, step.name)) return false;
  for (const xmlAttr* a = n->properties; a; a = a->next) {
    if (a->ns || !sameName(a->name, step.attribute)) continue;
    const xmlNode* t = a->children;
    if (!t || (t->type == XML_TEXT_NODE && !t->next)) {
      // The usual value: one text, or none.
      if (sameName(t && t->content ? t->content : reinterpret_cast<const xmlChar*>(""), step.value)) return true;
      continue;
    }
    std::string value;
    for (; t; t = t->next) {
      if (t->type != XML_TEXT_NODE) return std::nullopt;
      if (t->content) value += reinterpret_cast<const char*>(t->content);
    }
    if (value == step.value) return true;
  }
  return false;
}

// The elements below from (not from itself) that match each step, in
// document order, in one walk; false when the walk cannot answer for XPath
// (the sets made so far are freed).
bool walkSteps(const xmlNode* from, const std::vector<ClassStep>& steps, std::vector<xmlNodeSet*>& sets) {
  sets.clear();
  auto fail = [&sets] {
    for (xmlNodeSet* set : sets)
      if (set) xmlXPathFreeNodeSet(set);
    sets.clear();
    return false;
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    sets.push_back(xmlXPathNodeSetCreate(nullptr));
    if (!sets.back()) return fail();
  }
  const xmlNode* n = from->children;
  while (n) {
    if (n->type == XML_ELEMENT_NODE) {
      for (std::size_t i = 0; i < steps.size(); ++i) {
        std::optional<bool> match = matchesStep(n, steps[i]);
        if (!match || (*match && xmlXPathNodeSetAddUnique(sets[i], const_cast<xmlNode*>(n)) != 0)) return fail();
      }
      if (n->children) {
        n = n->children;
        continue;
      }
    }
    while (n && n != from && !n->next) n = n->parent;
    if (!n || n == from) break;
    n = n->next;
  }
  return true;
}

// A path "//outer//inner[1]", the way the tables pick the first script of a
// page's head: every element inner that is the first inner child of an
// element at or below an outer element. libxml2 evaluates it as a location
// step from every node below each outer element, merging the sets; walked
// here, it is one look at each element.
struct FirstChildPath {
  std::string_view outer, inner;
};

bool isStepName(std::string_view name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), isNameChar);
}

std::optional<FirstChildPath> firstChildPath(std::string_view e) {
  constexpr std::string_view kFirst = "[1]";
  if (e.size() < 2 + 1 + 2 + 1 + kFirst.size() || e.substr(0, 2) != "//" ||
      e.substr(e.size() - kFirst.size()) != kFirst)
    return std::nullopt;
  std::string_view body = e.substr(2, e.size() - 2 - kFirst.size());
  std::size_t cut = body.find("//");
  if (cut == std::string_view::npos) return std::nullopt;
  FirstChildPath out{body.substr(0, cut), body.substr(cut + 2)};
  if (!isStepName(out.outer) || !isStepName(out.inner)) return std::nullopt;
  return out;
}

bool isElementNamed(const xmlNode* n, std::string_view name) {
  return n->type == XML_ELEMENT_NODE && !n->ns && sameName(n->name, name);
}

// The nodes of the path in document order; nullptr when out of memory.
xmlNodeSet* walkFirstChildPath(const xmlNode* document, const FirstChildPath& path) {
  xmlNodeSet* set = xmlXPathNodeSetCreate(nullptr);
  if (!set) return nullptr;
  struct Frame {
    const xmlNode* next;   // the next child to look at
    bool below;            // the parent is at or below an outer element
    bool innerSeen;        // the parent's first inner child has been met
  };
  std::vector<Frame> stack;
  stack.push_back({document->children, false, false});
  while (!stack.empty()) {
    Frame& f = stack.back();
    const xmlNode* n = f.next;
    if (!n) {
      stack.pop_back();
      continue;
    }
    f.next = n->next;
    if (n->type != XML_ELEMENT_NODE) continue;
    if (f.below && !f.innerSeen && isElementNamed(n, path.inner)) {
      f.innerSeen = true;
      if (xmlXPathNodeSetAddUnique(set, const_cast<xmlNode*>(n)) != 0) {
        xmlXPathFreeNodeSet(set);
        return nullptr;
      }
    }
    const bool below = f.below || isElementNamed(n, path.outer);
    if (n->children) stack.push_back({n->children, below, false});
  }
  return set;
}

// The plans made on this thread, by their expressions: a job kind asks the
// same expressions of every page, and the plan depends on nothing else.
struct ThreadPlans {
  static constexpr std::size_t kMax = 64;
  struct Plan {
    std::set<std::string, std::less<>> sharedPaths;
    std::vector<std::string> pageSteps;
  };
  std::unordered_map<std::string, Plan> byExpressions;
};
thread_local ThreadPlans t_plans;

}  // namespace

void HtmlQuery::plan(const std::vector<std::string>& expressions) {
  std::string key;
  for (const std::string& e : expressions) {
    key += std::to_string(e.size());  // lengths first: the key names one list only
    key += ':';
    key += e;
  }
  if (auto it = t_plans.byExpressions.find(key); it != t_plans.byExpressions.end()) {
    sharedPaths_ = it->second.sharedPaths;
    pageSteps_ = it->second.pageSteps;
    return;
  }
  makePlan(expressions);
  if (t_plans.byExpressions.size() < ThreadPlans::kMax)
    t_plans.byExpressions.emplace(std::move(key), ThreadPlans::Plan{sharedPaths_, pageSteps_});
}

void HtmlQuery::makePlan(const std::vector<std::string>& expressions) {
  std::set<std::string, std::less<>> paths;
  for (const std::string& e : expressions) {
    for (std::string_view alt : alternatives(e)) paths.emplace(alt);
  }
  // A leading path counts once per expression that starts with it (or is it).
  std::map<std::string, int, std::less<>> uses;
  for (const std::string& path : paths) {
    auto bounds = stepBoundaries(path);
    if (!bounds) continue;
    ++uses[path];
    for (std::size_t b : *bounds) ++uses[path.substr(0, b)];
  }
  for (const auto& [path, n] : uses) {
    if (n >= 2) sharedPaths_.insert(path);
  }
  // Every path and leading path that is one step from the page, whether
  // shared or not, is found in the same walk.
  for (const auto& [path, n] : uses) {
    auto bounds = stepBoundaries(path);
    if (bounds && bounds->empty() && classStep(path)) pageSteps_.push_back(path);
  }
}

namespace {

// The expressions compiled on this thread: the tables ask the same few dozen
// expressions of every page, and an expression compiles the same for each.
struct ThreadCompiledExpressions {
  static constexpr std::size_t kMax = 256;
  std::unordered_map<std::string, xmlXPathCompExprPtr> byText;
  ~ThreadCompiledExpressions() {
    for (auto& [text, comp] : byText) xmlXPathFreeCompExpr(comp);
  }
};
thread_local ThreadCompiledExpressions t_compiled;

// The compiled expression, kept when there is room; owned says whether the
// caller frees it. nullptr when it does not compile.
xmlXPathCompExprPtr compiledExpression(const std::string& text, xmlXPathContextPtr context, bool& owned) {
  owned = false;
  auto it = t_compiled.byText.find(text);
  if (it != t_compiled.byText.end()) return it->second;
  xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(context, reinterpret_cast<const xmlChar*>(text.c_str()));
  if (!comp) return nullptr;
  if (t_compiled.byText.size() < ThreadCompiledExpressions::kMax)
    t_compiled.byText.emplace(text, comp);
  else
    owned = true;
  return comp;
}

}  // namespace

xmlNodeSet* HtmlQuery::evaluateSet(const std::string& expression) {
  if (expression.empty()) return nullptr;
  // The thread's context may have served another page in between.
  context_->doc = doc_;
  context_->node = nullptr;
  bool owned = false;
  xmlXPathCompExprPtr comp = compiledExpression(expression, context_, owned);
  xmlXPathObjectPtr result = comp ? xmlXPathCompiledEval(comp, context_) : nullptr;
  if (owned) xmlXPathFreeCompExpr(comp);
  if (!result) {
    foundation::logf("HtmlQuery: the expression %s does not evaluate", expression.c_str());
    return nullptr;
  }
  xmlNodeSet* set = nullptr;
  if (result->type == XPATH_NODESET) {
    set = result->nodesetval;
    result->nodesetval = nullptr;
  }
  xmlXPathFreeObject(result);
  return set;
}

const xmlNodeSet* HtmlQuery::nodesFor(const std::string& expression) {
  if (auto it = nodeSets_.find(expression); it != nodeSets_.end()) return it->second;
  if (auto path = firstChildPath(expression)) {
    if (xmlNodeSet* walked = walkFirstChildPath(reinterpret_cast<const xmlNode*>(doc_), *path)) {
      nodeSets_.emplace(expression, walked);
      return walked;
    }
  }
  xmlNodeSet* set = nullptr;
  bool done = false;
  auto bounds = stepBoundaries(expression);
  // A block picked by class or id, from the page or from the one node of a
  // shared leading path, is walked rather than evaluated.
  if (bounds) {
    std::size_t cut = bounds->empty() ? 0 : bounds->back();
    std::optional<ClassStep> step = classStep(std::string_view(expression).substr(cut));
    const xmlNode* from = nullptr;
    if (step && cut == 0) {
      from = reinterpret_cast<const xmlNode*>(doc_);
    } else if (step && (sharedPaths_.count(expression.substr(0, cut)) ||
                        std::find(pageSteps_.begin(), pageSteps_.end(), expression.substr(0, cut)) !=
                            pageSteps_.end())) {
      // A leading block found in the walk of the page costs that walk's
      // share, less than evaluating the whole path even when used once.
      const xmlNodeSet* base = nodesFor(expression.substr(0, cut));
      if (!base || base->nodeNr == 0) {
        nodeSets_.emplace(expression, nullptr);
        return nullptr;
      }
      if (base->nodeNr == 1 && isRealNode(base->nodeTab[0])) from = base->nodeTab[0];
    }
    if (from && cut == 0) {
      // This step and the other planned steps from the page, in one walk.
      std::vector<std::string> names = {expression};
      std::vector<ClassStep> steps = {*step};
      for (const std::string& other : pageSteps_) {
        if (other == expression || nodeSets_.count(other)) continue;
        names.push_back(other);
        steps.push_back(*classStep(other));
      }
      std::vector<xmlNodeSet*> sets;
      if (walkSteps(from, steps, sets)) {
        for (std::size_t i = 0; i < names.size(); ++i) nodeSets_.emplace(names[i], sets[i]);
        return sets[0];
      }
    } else if (from) {
      std::vector<xmlNodeSet*> sets;
      if (walkSteps(from, {*step}, sets)) {
        nodeSets_.emplace(expression, sets[0]);
        return sets[0];
      }
    }
  }
  if (bounds) {
    // The longest shared leading path, then the rest from its nodes: "$p"
    // followed by the remaining steps selects, per XPath, exactly what the
    // whole path selects, in document order.
    for (auto b = bounds->rbegin(); b != bounds->rend() && !done; ++b) {
      std::string lead = expression.substr(0, *b);
      if (!sharedPaths_.count(lead)) continue;
      done = true;
      const xmlNodeSet* base = nodesFor(lead);
      if (!base || base->nodeNr == 0) break;
      xmlXPathObjectPtr bound = xmlXPathWrapNodeSet(xmlXPathNodeSetMerge(nullptr, const_cast<xmlNodeSet*>(base)));
      if (!bound || xmlXPathRegisterVariable(context_, reinterpret_cast<const xmlChar*>("p"), bound) != 0) {
        if (bound) xmlXPathFreeObject(bound);
        done = false;
        break;
      }
      set = evaluateSet("$p" + expression.substr(*b));
    }
  }
  if (!done) set = evaluateSet(expression);
  nodeSets_.emplace(expression, set);
  return set;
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
    std::size_t room = outputLimit_ > outputBytes_ ? outputLimit_ - outputBytes_ : 0;
    if (!appendChildRecords(node, value, room)) return false;
  }
  outputBytes_ += value.size();
  out.push_back(std::move(value));
  return true;
}

std::vector<std::string> HtmlQuery::values(std::string_view expression, ValueMode mode, MissingText missing) {
  std::vector<std::string> out;
  if (!doc_) return out;
  const xmlNodeSet* nodes = nullptr;
  for (std::string_view alt : alternatives(expression)) {
    nodes = nodesFor(std::string(alt));
    if (nodes && nodes->nodeNr > 0) break;
  }
  if (!nodes) return out;
  for (int i = 0; i < nodes->nodeNr; ++i) {
    if (outputBytes_ > outputLimit_ || !appendValue(nodes->nodeTab[i], mode, missing, out)) {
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
  if (size > kMaxPageBytes) return std::nullopt;
  return PageText::convert(std::string_view(reinterpret_cast<const char*>(data), size), encoding,
                           PageText::Errors::Refuse);
}
