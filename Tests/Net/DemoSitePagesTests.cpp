// The demo site's pages read the way the reader reads the real site: fetched
// over loopback, parsed with libxml2's HTML parser, queried with the reader's
// XPath expressions, values taken by its rules (an element's value is the
// trimmed text of its last direct text child, an attribute's its trimmed
// text). What comes out must be the catalogue the site was made from.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdio>
// After <cstdio>: the library's header needs FILE.
#include <jpeglib.h>
#include <memory>
#include <optional>
#include <set>

#include "Platform/Net/HttpClient.h"
#include "Tools/DemoSite/DemoSite.h"

namespace {

// Strips only spaces, tabs, carriage returns and line feeds. Text made of nothing else gives an
// empty string, while inner blanks stay: " a b\n" becomes "a b".
std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// libxml2 hands over an allocated string that the caller must free, so it is copied first. A null
// result becomes an empty string.
std::string content(xmlNode* n) {
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return s;
}

// No value and an empty value differ here. An element without a direct text child gives nullopt
// and is left out of a result list; one whose text is only blanks gives "" and takes a place in
// it. Text, CDATA and comment nodes are returned untrimmed.
std::optional<std::string> textValue(xmlNode* n) {
  if (n->type == XML_ATTRIBUTE_NODE) return trim(content(n));
  if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE)
    return content(n);
  // Each text child overwrites the one before, so the last wins and text inside child elements is
  // passed over: for "x", a nested element holding "y", then " z ", the value is "z".
  std::optional<std::string> own;
  for (xmlNode* c = n->children; c; c = c->next)
    if (c->type == XML_TEXT_NODE) own = trim(content(c));
  return own;
}

// Owns the parsed document from construction to destruction. Query results are copied into
// strings, so they stay valid after the page is gone.
class Page {
 public:
  Page(const std::string& bytes, bool xml = false) {
    // RECOVER builds a tree even from faulty markup, and NONET keeps the parser from loading
    // anything over the network. The null encoding argument below leaves the character set to what
    // the document itself declares.
    int opts = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | HTML_PARSE_NONET;
    doc_ = xml ? xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                               XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)
               : htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, opts);
  }
  ~Page() {
    if (doc_) xmlFreeDoc(doc_);
  }
  bool ok() const { return doc_ != nullptr; }

  // Values of every matched node that has one, in document order.
  std::vector<std::string> values(const std::string& expr) const {
    std::vector<std::string> out;
    if (!doc_) return out;
    // The context serves a single query and is freed with it, so one expression leaves nothing
    // behind for the next.
    xmlXPathContext* ctx = xmlXPathNewContext(doc_);
    if (!ctx) return out;
    xmlXPathObject* r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr.c_str()), ctx);
    // The result is null for an expression that cannot be evaluated, and the node set is null when
    // nothing matched; either way the list stays empty.
    if (r && r->nodesetval)
      for (int i = 0; i < r->nodesetval->nodeNr; ++i)
        if (auto v = textValue(r->nodesetval->nodeTab[i])) out.push_back(*v);
    // Script bodies come out of the HTML parser as CDATA children.
    if (r && r->nodesetval && expr.find("script") != std::string::npos && out.empty())
      for (int i = 0; i < r->nodesetval->nodeNr; ++i) out.push_back(content(r->nodesetval->nodeTab[i]));
    // The nodes belong to the document, so this releases the result and its list but leaves the
    // tree intact for further queries.
    xmlXPathFreeObject(r);
    xmlXPathFreeContext(ctx);
    return out;
  }

 private:
  xmlDoc* doc_ = nullptr;
};

// One running server is shared by the whole suite, which saves building the site for each test.
// SetUp clears the faults and the request log; a test that changes other state, such as restricted
// mode, has to think of the tests that run after it.
class DemoSitePages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held in a static member because the framework makes a new fixture object for every test, and
    // this function runs before the first of them.
    site_ = new demosite::Server();
    ASSERT_TRUE(site_->start());
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    site_->clearFaults();
    site_->clearLog();
  }
  static const demosite::Catalog& cat() { return site_->catalog(); }
  // Returns whatever came back, error statuses included, so the tests for 404 use it directly.
  // page() is for addresses that must answer 200.
  static net::HttpResponse fetch(const std::string& path) { return net::HttpClient::shared().get(site_->root() + path); }
  static std::string page(const std::string& path) {
    auto r = fetch(path);
    EXPECT_TRUE(r.ok()) << path << ": " << r.errorMessage;
    EXPECT_EQ(r.status, 200) << path;
    return r.bodyText();
  }
  // The body is sent as given, so callers must form-encode the values in it themselves. A failed
  // request is recorded but does not stop the test.
  static std::string post(const std::string& body) {
    net::HttpRequest req;
    req.url = site_->root() + "comic/s.aspx";
    req.method = "POST";
    req.body.assign(body.begin(), body.end());
    auto r = net::HttpClient::shared().sendSynchronous(req);
    EXPECT_TRUE(r.ok()) << r.errorMessage;
    return r.bodyText();
  }
  // Turns catalogue indexes into one field per comic, keeping their order. Comparing the result
  // with a page's values therefore checks order and count as well as content.
  template <class F>
  static std::vector<std::string> each(const std::vector<int>& comics, F f) {
    std::vector<std::string> out;
    for (int i : comics) out.push_back(f(cat().comics[i]));
    return out;
  }
  static demosite::Server* site_;
};
demosite::Server* DemoSitePages::site_ = nullptr;

// The format must hold a single integer conversion, which the page number fills. snprintf cuts the
// result at 95 characters plus the terminator.
std::string formatPath(const std::string& format, int n) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format.c_str(), n);
  return buf;
}

TEST_F(DemoSitePages, CategoryListsMatchTheirExpressions) {
  const auto& formats = demosite::Catalog::categoryPathFormats();
  ASSERT_EQ(formats.size(), 12u);
  for (std::size_t k = 0; k < 12; ++k) {
    const auto& pages = cat().categoryPages[k];
    EXPECT_GE(pages.size(), 2u) << formats[k];
    // The site numbers pages from 1 and the vector from 0, so page 2 is compared with pages[1].
    for (std::size_t n = 1; n <= pages.size(); ++n) {
      Page p(page(formatPath(formats[k], static_cast<int>(n))));
      const auto& ids = pages[n - 1].comics;
      // Shared start of the queries. Each field is fetched by a separate expression, and the
      // reader can pair them up only if all the lists have the same length and order.
      const std::string base = "//div[@class='cComicList']/li/a";
      EXPECT_EQ(p.values(base), each(ids, [](auto& c) { return c.title; }));
      EXPECT_EQ(p.values(base + "//span[1]"), each(ids, [](auto& c) { return c.moreName; }));
      EXPECT_EQ(p.values(base + "/img/@src"), each(ids, [](auto& c) { return c.coverPath; }));
      EXPECT_EQ(p.values(base + "/@href"), each(ids, [](auto& c) { return c.detailPath; }));
      EXPECT_EQ(p.values("//input[@name='hdPageCount']/@value"),
                std::vector<std::string>{std::to_string(pages.size())});
    }
    // The numbers just outside the valid range on both sides: for a category of 2 pages, 0 and 3.
    for (int beyond : {0, static_cast<int>(pages.size()) + 1})
      EXPECT_EQ(fetch(formatPath(formats[k], beyond)).status, 404) << formats[k] << beyond;
  }
}

TEST_F(DemoSitePages, RankingMatchesItsExpressions) {
  Page p(page("top/"));
  const std::string item = "//div[@class='cTopComicList']/div[@class='cComicItem']/a[1]";
  const auto& ids = cat().ranking;
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(p.values(item + "/img/@alt"), each(ids, [](auto& c) { return c.title; }));
  // The second name is not inside the link the other fields come from, so it has an expression of
  // its own. Equality with the ranking order shows that it still lines up with them.
  EXPECT_EQ(p.values("//div[@class='cTopComicList']//span[@class='cComicTitle']/span[1]"),
            each(ids, [](auto& c) { return c.moreName; }));
  EXPECT_EQ(p.values(item + "/img/@src"), each(ids, [](auto& c) { return c.coverPath; }));
  EXPECT_EQ(p.values(item + "/@href"), each(ids, [](auto& c) { return c.detailPath; }));
}

TEST_F(DemoSitePages, UpdateDaysChainThroughTheirEarlierDayLinks) {
  std::string path = "comicupdate/";
  std::size_t day = 0;
  const std::string item = "//div[@class='cComicNew2']/div[@class='cNCI']";
  while (true) {
    // Also what ends a chain that loops: each step raises day, so links leading in a circle run
    // out of catalogue days and stop the test.
    ASSERT_LT(day, cat().updateDays.size()) << path;
    Page p(page(path));
    const auto& ids = cat().updateDays[day];
    EXPECT_EQ(p.values(item + "/a[1]/img/@alt"), each(ids, [](auto& c) { return c.title; }));
    EXPECT_EQ(p.values(item + "/a[2]/span[1]"), each(ids, [](auto& c) { return c.moreName; }));
    EXPECT_EQ(p.values(item + "/a[1]/img/@src"), each(ids, [](auto& c) { return c.coverPath; }));
    EXPECT_EQ(p.values(item + "/a[2]/@href"), each(ids, [](auto& c) { return c.detailPath; }));
    // The link to the day before. The oldest day has none, and that is the normal way out of the
    // loop.
    auto last = p.values("//div[@class='cComicType']/a[1]/@href");
    if (last.empty()) break;
    ASSERT_EQ(last.size(), 1u);
    path = last[0];
    ++day;
  }
  // day is the zero-based index of the last page reached. With 3 days it stops at 2, and 2 + 1
  // matches the count; a smaller sum means the chain broke off early.
  EXPECT_EQ(day + 1, cat().updateDays.size());
  EXPECT_GE(cat().updateDays.size(), 3u);
}

TEST_F(DemoSitePages, DetailPagesMatchEveryDetailExpression) {
  const auto& big = cat().comics[cat().bigComic];
  EXPECT_GE(big.chapters.size(), 300u);
  // The comic with the long chapter list, the one with the animated cover, and an ordinary one
  // from the middle of the catalogue.
  for (const auto* c : {&big, &cat().comics[cat().gifComic], &cat().comics[17]}) {
    std::string html = page(c->detailPath);
    Page p(html);
    // The path goes from table straight to tr. That works because libxml2's HTML parser, unlike a
    // browser, does not insert a tbody the markup lacks.
    const std::string info = "//div[@class='cComicText']//div[@class='cShuoMing']/table/";
    EXPECT_EQ(p.values(info + "tr[1]/td[2]/b"), std::vector<std::string>{c->title});
    EXPECT_EQ(p.values(info + "tr[3]//a"), std::vector<std::string>{c->author});
    EXPECT_EQ(p.values(info + "tr[2]/td[2]/span"), std::vector<std::string>{c->state});
    EXPECT_EQ(p.values(info + "tr[5]//td[2]"), std::vector<std::string>{std::to_string(c->hits)});
    // Titles and paths are gathered side by side, so the two queries below must give lists that
    // match chapter by chapter.
    std::vector<std::string> titles, paths;
    for (const auto& ch : c->chapters) {
      titles.push_back(ch.title);
      paths.push_back(ch.path);
    }
    EXPECT_EQ(p.values("//div[@class='cInfoArea']//ul[@id='subBookList']/li/a"), titles);
    EXPECT_EQ(p.values("//div[@class='cInfoArea']//ul[@id='subBookList']/li/a/@href"), paths);
    // Newest first.
    EXPECT_EQ(c->chapters.front().title, "第" + std::to_string(c->chapters.size()) + "话");

    // The introduction block runs from the area's start tag to the first
    // closing div after it, and holds no chapter.
    const std::string start = "<div class=\"cInfoArea\">";
    std::size_t a = html.find(start);
    ASSERT_NE(a, std::string::npos);
    // The start tag must be unique, since cutting the block out by text search takes the first one
    // found. Searching from a + 1 skips the match already known.
    EXPECT_EQ(html.find(start, a + 1), std::string::npos);
    std::size_t b = html.find("</div>", a + 1);
    // The cut stops before the closing tag, which is why the next check adds it back before
    // comparing. A div nested in the introduction would end the cut too early and fail there.
    std::string fragment = html.substr(a, b - a);
    EXPECT_EQ(fragment + "</div>", start + c->briefHtml);
    EXPECT_EQ(fragment.find("subBookList"), std::string::npos);
    EXPECT_FALSE(c->briefText.empty());
  }
  EXPECT_EQ(fetch("manhua/999/").status, 404);
  EXPECT_EQ(fetch(big.detailPath + "c9999.html").status, 404);
}

TEST_F(DemoSitePages, ChapterScriptListsTheImagesEveryHostServes) {
  const auto& comic = cat().comics[11];
  const auto& ch = comic.chapters[1];
  Page p(page(ch.path));
  // The script's body is a CDATA child, so this result comes from the fallback in values().
  auto scripts = p.values("//head//script[1]");
  ASSERT_EQ(scripts.size(), 1u);
  std::vector<std::string> pieces;
  // Splits at every double quote. A script with two quoted strings gives five pieces: before,
  // first string, between, second string, after. The strings are thus pieces 1 and 3, and any
  // further quote would change the count.
  std::size_t at = 0;
  for (std::size_t q; (q = scripts[0].find('"', at)) != std::string::npos; at = q + 1)
    pieces.push_back(scripts[0].substr(at, q - at));
  // The text after the last quote; the loop adds only what stands before one.
  pieces.push_back(scripts[0].substr(at));
  ASSERT_EQ(pieces.size(), 5u) << scripts[0];
  std::string joined;
  for (const auto& n : ch.imageNames) joined += (joined.empty() ? "" : "|") + n;
  EXPECT_EQ(pieces[1], joined);
  EXPECT_EQ(pieces[3], ch.imagePrefix);

  auto hosts = site_->imageHosts();
  ASSERT_EQ(hosts.size(), 3u);
  // A set drops repeats, so its size shows that the three addresses really differ.
  EXPECT_EQ(std::set<std::string>(hosts.begin(), hosts.end()).size(), 3u);
  std::string last = ch.imagePaths().back();
  std::string expected = site_->contentFor(last);
  // Guards the comparison below: an empty or tiny body could match on every host without any
  // picture being served.
  ASSERT_GT(expected.size(), 1000u);
  for (const auto& h : hosts) {
    auto r = net::HttpClient::shared().get(h + last);
    EXPECT_EQ(r.status, 200) << h;
    EXPECT_EQ(r.bodyText(), expected) << h;
  }
  // The extra image hosts serve images only.
  EXPECT_EQ(net::HttpClient::shared().get(hosts[1] + "top/").status, 404);
  EXPECT_EQ(fetch(ch.imagePrefix + "999.jpg").status, 404);
}

TEST_F(DemoSitePages, SearchFindsByTitleOrAuthorAndAnswersEmptyPages) {
  const auto& comic = cat().comics[42];
  const std::string item = "//div[@class='cContent']//div[@class='cInfoItem']";
  {
    Page p(post("tbSTxt=" + net::formEncode(comic.title)));
    // A one-element list on the right also demands that the title finds this comic and no other.
    EXPECT_EQ(p.values(item + "/div[@class='cListSlt']/img/@alt"), std::vector<std::string>{comic.title});
    EXPECT_EQ(p.values(item + "/div[@class='cListTitle']/a/span"), std::vector<std::string>{comic.titleSuffix});
    EXPECT_EQ(p.values(item + "/div[@class='cListSlt']/img/@src"), std::vector<std::string>{comic.coverPath});
    EXPECT_EQ(p.values(item + "/div[@class='cListTitle']/a/@href"), std::vector<std::string>{comic.detailPath});
    EXPECT_EQ(p.values(item + "/div[@class='cListh1']/span[@class='cl1_1']"),
              std::vector<std::string>{comic.category});
    EXPECT_EQ(p.values(item + "/div[@class='cListh1']/span[@class='cl1_2']/a"),
              std::vector<std::string>{comic.author});
    EXPECT_EQ(p.values(item + "/div[@class='cListh2']/span"), std::vector<std::string>{comic.moreName});
  }
  {
    auto byAuthor = cat().search(comic.author);
    Page p(post("tbSTxt=" + net::formEncode(comic.author)));
    // The result page stops at 20 entries: 25 matches show 20, and 7 show all 7.
    EXPECT_EQ(p.values(item + "/div[@class='cListTitle']/a/@href").size(), std::min<std::size_t>(20, byAuthor.size()));
  }
  // The second term is full of characters with a meaning in form data. Unless they are encoded,
  // the & would start a new field and the server would search for "a" alone.
  for (const std::string& miss : {std::string("没有这部漫画"), std::string("a&b=c+d%e"), std::string()}) {
    Page p(post("tbSTxt=" + net::formEncode(miss)));
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(p.values(item).empty()) << miss;
    // The content block is still there, which tells a page without results from a page that failed
    // to build.
    EXPECT_FALSE(p.values("//div[@class='cContent']").empty()) << miss;
  }
}

TEST_F(DemoSitePages, BlogPagesCarryTheirKeywordAreaText) {
  const std::string expr = "//div[@id='articlebody']//div[@id='" + site_->keywordAreaId() + "']";
  // Fetches the page anew on every call, so each use sees the mode the server is in at that
  // moment.
  auto flag = [&] { return Page(page("blog/flag.html")).values(expr); };
  EXPECT_NE(flag().at(0), demosite::Server::restrictedFlagText());
  site_->setRestrictedMode(true);
  EXPECT_EQ(flag(), std::vector<std::string>{"quilm_flag_Vandrel=no"});
  // Set back here, since the server is shared and SetUp does not touch this mode.
  site_->setRestrictedMode(false);
  EXPECT_NE(flag().at(0), demosite::Server::restrictedFlagText());

  EXPECT_EQ(Page(page("blog/info.html")).values(expr), std::vector<std::string>{site_->infoText()});

  auto more = Page(page("blog/moreapp.html")).values(expr);
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(more[0], site_->moreAppText());
  std::vector<std::string> parts;
  std::size_t at = 0;
  // The separator has six characters, hence the step of q + 6. Three separators make the four
  // parts expected below, and two semicolons in each part mean three entries.
  for (std::size_t q; (q = more[0].find("$0000$", at)) != std::string::npos; at = q + 6)
    parts.push_back(more[0].substr(at, q - at));
  parts.push_back(more[0].substr(at));
  ASSERT_EQ(parts.size(), 4u);
  for (const auto& part : parts) EXPECT_EQ(std::count(part.begin(), part.end(), ';'), 2) << part;
  // Every icon is an address the site serves, so every row shows one.
  std::size_t from = 0;
  // Walks the three addresses of the first part. The third has no semicolon after it, so find
  // returns npos and the rest of the text is taken; from then wraps to 0, but no further pass uses
  // it.
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = parts[0].find(';', from);
    const std::string address = parts[0].substr(from, end == std::string::npos ? std::string::npos : end - from);
    from = end + 1;
    SCOPED_TRACE(address);
    ASSERT_EQ(address.rfind(site_->root(), 0), 0u);
    auto icon = net::HttpClient::shared().get(address);
    EXPECT_EQ(icon.status, 200);
    // A PNG file begins with one non-text byte followed by the letters PNG, so the letters are
    // bytes 1 to 3.
    EXPECT_EQ(icon.bodyText().substr(1, 3), "PNG");
  }
}

TEST_F(DemoSitePages, FeedCarriesTheAdUnitItem) {
  std::string xml = page("blog/rss.xml");
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  // Parsed as XML, not HTML: the HTML parser has its own rules for tags such as title and would
  // not keep the feed's structure reliably.
  Page p(xml, true);
  auto titles = p.values("//item/title/text()");
  // Every item has to yield a title, or a position in this list would not be the position of its
  // item.
  ASSERT_EQ(titles.size(), site_->feedItems().size());
  auto it = std::find(titles.begin(), titles.end(), "AdmobId");
  ASSERT_NE(it, titles.end());
  // XPath counts from 1 and the vector from 0, so a title at offset 4 belongs to item[5].
  int index = static_cast<int>(it - titles.begin()) + 1;
  auto desc = p.values("//item[" + std::to_string(index) + "]/description/text()");
  ASSERT_EQ(desc.size(), 1u);
  EXPECT_NE(desc[0].find("66=" + demosite::Server::feedAdUnitId()), std::string::npos) << desc[0];

  site_->setFeedItems({{"只有标题", ""}, {"AdmobId", "ios66=x1"}});
  Page changed(page("blog/rss.xml"), true);
  EXPECT_EQ(changed.values("//item/title/text()"), (std::vector<std::string>{"只有标题", "AdmobId"}));
  // An element without text has no text node, so the query gives an empty list rather than one
  // blank value.
  EXPECT_TRUE(changed.values("//item[1]/description/text()").empty());
}

TEST_F(DemoSitePages, PicturesAreTheKindsTheirNamesSay) {
  // Decodes a picture and reports its size and whether it moves. The outputs are written only on
  // success, so callers set them beforehand.
  auto load = [](const std::string& bytes, bool& animated, int& w, int& h) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // The close comes first in the expression so that it runs even after a failed write;
    // gdk-pixbuf expects a loader to be closed before its last reference is dropped.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbufAnimation* anim = ok ? gdk_pixbuf_loader_get_animation(loader) : nullptr;
    if (anim) {
      animated = !gdk_pixbuf_animation_is_static_image(anim);
      w = gdk_pixbuf_animation_get_width(anim);
      h = gdk_pixbuf_animation_get_height(anim);
    }
    // The animation belongs to the loader, so everything needed from it is read before this.
    // Afterwards the pointer is only compared with null.
    g_object_unref(loader);
    return anim != nullptr;
  };
  struct Case {
    std::string path;
    std::string type;
    bool animated;
  };
  const auto& comics = cat().comics;
  std::vector<Case> cases = {{comics[cat().gifComic].coverPath, "image/gif", true}};
  // Takes the first PNG cover only: the list starts with the GIF, and once a second case is in,
  // the size test refuses more.
  for (const auto& c : comics) {
    if (c.coverPath.ends_with(".png") && cases.size() < 2) cases.push_back({c.coverPath, "image/png", false});
  }
  cases.push_back({comics[0].coverPath, "image/jpeg", false});
  cases.push_back({comics[0].chapters[0].imagePaths()[0], "image/jpeg", false});
  // GIF, PNG and two JPEGs. A count of 3 means the catalogue has no PNG cover.
  ASSERT_EQ(cases.size(), 4u);
  for (const auto& c : cases) {
    auto r = fetch(c.path);
    ASSERT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.header("content-type"), c.type) << c.path;
    bool animated = false;
    int w = 0, h = 0;
    ASSERT_TRUE(load(r.bodyText(), animated, w, h)) << c.path;
    EXPECT_EQ(animated, c.animated) << c.path;
    EXPECT_GT(w, 0);
  }
  // Every page of a chapter is a picture of its own.
  auto pages = comics[0].chapters[0].imagePaths();
  ASSERT_GE(pages.size(), 2u);
  EXPECT_NE(site_->contentFor(pages[0]), site_->contentFor(pages[1]));
}

TEST_F(DemoSitePages, ChapterPagesAreFullSizeJpegsOfARealPagesWeight) {
  // Decoded by libjpeg itself, which counts what it had to repair: a page
  // pieced together wrongly decodes too, with warnings.
  struct Pixels {
    int w = 0, h = 0;
    // Stays -1 unless the picture is decoded to the end, so a header that cannot be read does not
    // pass for a decode with no warnings.
    long warnings = -1;
    std::vector<unsigned char> rgb;
    // Three bytes per pixel, rows packed without padding. At a width of 800, pixel (2, 1) starts
    // at (800 + 2) * 3 = 2406. The coordinates are not checked, so the size must be confirmed
    // first.
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * w + x) * 3]; }
  };
  auto decode = [](const std::string& bytes) {
    Pixels p;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before the decompressor is created, since creating it
    // can already report errors.
    cinfo.err = jpeg_std_error(&err);
    // libjpeg passes a negative level for damaged data and zero or more for trace messages. This
    // replacement counts the former and prints nothing.
    err.emit_message = [](j_common_ptr c, int level) {
      if (level < 0) ++c->err->num_warnings;
    };
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
      // Reading the header sets default output settings, so the choice of RGB must come after it
      // and before decompression starts.
      cinfo.out_color_space = JCS_RGB;
      jpeg_start_decompress(&cinfo);
      p.w = static_cast<int>(cinfo.output_width);
      p.h = static_cast<int>(cinfo.output_height);
      // The output size is known only once decompression has started, so the buffer is sized here
      // and not from the header.
      p.rgb.resize(static_cast<std::size_t>(p.w) * p.h * 3);
      while (cinfo.output_scanline < cinfo.output_height) {
        // libjpeg raises output_scanline as it delivers rows, so the current value is both the
        // loop's progress and the place of the next row in the buffer.
        JSAMPROW row = &p.rgb[static_cast<std::size_t>(cinfo.output_scanline) * p.w * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
      }
      jpeg_finish_decompress(&cinfo);
      p.warnings = err.num_warnings;
    }
    jpeg_destroy_decompress(&cinfo);
    return p;
  };
  // Paper where the page has no ink: the band and the art join without a
  // damaged block row, which would turn it grey or coloured.
  auto paper = [](const unsigned char* px) { return px[0] > 235 && px[1] > 232 && px[2] > 222; };

  const demosite::Comic& comic = cat().comics.at(2);
  // Declared outside the chapter loop, so a page repeated in another chapter is caught as well as
  // one within the same chapter.
  std::set<std::string> seen;
  for (std::size_t k = 0; k < 3 && k < comic.chapters.size(); ++k) {
    std::set<int> widths;
    for (const std::string& path : comic.chapters[k].imagePaths()) {
      const net::HttpResponse r = fetch(path);
      ASSERT_EQ(r.status, 200) << path;
      const std::string bytes = r.bodyText();
      EXPECT_GE(bytes.size(), 150u * 1024) << path;
      EXPECT_LE(bytes.size(), 600u * 1024) << path;
      EXPECT_TRUE(seen.insert(bytes).second) << path << " repeats another page";
      const Pixels p = decode(bytes);
      // An ASSERT, because the pixel checks below index the buffer by fixed offsets and need a
      // picture of known size.
      ASSERT_TRUE((p.w == 800 && p.h == 1200) || (p.w == 1600 && p.h == 2400)) << path << " " << p.w << "x" << p.h;
      widths.insert(p.w);
      EXPECT_EQ(p.warnings, 0) << path;
      EXPECT_FALSE(paper(p.at(2, 2))) << path << ": the page's own band";
      // Near the bottom and halfway down: rows 1197 and 600 on a page 1200 high.
      for (int y : {p.h - 3, p.h / 2})  // the side margin, below the band
        EXPECT_TRUE(paper(p.at(2, y))) << path << " at y " << y;
      EXPECT_TRUE(paper(p.at(p.w - 3, p.h - 3))) << path;
    }
    // Only two widths are allowed above, 800 and 1600, so a set of 2 means both occur. Shorter
    // chapters are not held to this.
    if (comic.chapters[k].imageNames.size() >= 3) {
      EXPECT_EQ(widths.size(), 2u) << "chapter " << k << " mixes sizes";
    }
  }
}

TEST_F(DemoSitePages, GbkSwitchServesTheSamePageInGbk) {
  demosite::Fault gbk;
  gbk.gbk = true;
  site_->setFault("top/", gbk);
  auto r = fetch("top/");
  ASSERT_EQ(r.status, 200);
  std::string body = r.bodyText();
  EXPECT_NE(body.find("charset=gbk"), std::string::npos);
  iconv_t cd = iconv_open("UTF-8", "GBK");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Twice the input is ample: a two-byte GBK character becomes at most three bytes in UTF-8, and
  // ASCII stays at one.
  std::string out(body.size() * 2, '\0');
  char* in = body.data();
  std::size_t inLeft = body.size(), outLeft = out.size();
  char* dst = out.data();
  EXPECT_NE(iconv(cd, &in, &inLeft, &dst, &outLeft), static_cast<std::size_t>(-1));
  iconv_close(cd);
  // iconv lowers outLeft by what it writes, so the remainder is the unused tail of the buffer.
  out.resize(out.size() - outLeft);
  std::string utf8 = site_->contentFor("top/");
  // The label naming the character set is the one difference allowed between the two pages; 13 is
  // the length of "charset=utf-8".
  utf8.replace(utf8.find("charset=utf-8"), 13, "charset=gbk");
  EXPECT_EQ(out, utf8);
}

// a and b share a seed and must agree in titles, chapter counts and a whole rendered page, while c
// must differ. None of the servers is started, as the content can be had without the network.
TEST(DemoSiteCatalog, SameSeedSameSiteOtherSeedOtherSite) {
  demosite::Server a({.seed = 7}), b({.seed = 7}), c({.seed = 8});
  ASSERT_EQ(a.catalog().comics.size(), b.catalog().comics.size());
  for (std::size_t i = 0; i < a.catalog().comics.size(); ++i) {
    EXPECT_EQ(a.catalog().comics[i].title, b.catalog().comics[i].title);
    EXPECT_EQ(a.catalog().comics[i].chapters.size(), b.catalog().comics[i].chapters.size());
  }
  EXPECT_EQ(a.contentFor("top/"), b.contentFor("top/"));
  EXPECT_NE(a.contentFor("top/"), c.contentFor("top/"));
  std::set<std::string> titles;
  for (const auto& comic : a.catalog().comics) titles.insert(comic.title);
  // No two comics share a title, which a search by full title relies on to find just one.
  EXPECT_EQ(titles.size(), a.catalog().comics.size());
}

}  // namespace
