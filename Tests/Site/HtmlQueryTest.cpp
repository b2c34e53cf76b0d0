// The value rules of the query layer, on fixture pages: own text, inner HTML,
// script bodies, attributes, empty texts, alternatives, and pages that are
// not HTML at all.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Src/Site/HtmlQuery.h"
#include "Src/Site/PageText.h"

namespace {

using Mode = HtmlQuery::ValueMode;
using Strings = std::vector<std::string>;

HtmlQuery queryOf(const std::string& page) {
  return HtmlQuery(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
}

const char* kPage = R"(<html><head>
<script type="text/javascript">var picTree = "a.jpg|b.jpg";var sPath = "/i/";</script>
<script src="x.js"></script>
</head><body>
<div id="list">
  <span id="mixed">a<b>x</b>c</span>
  <a id="link" href="  manhua/12/  "><img src="pic/12.jpg" alt=" 标题 "></a>
  <p id="blank">   </p>
  <p id="nbsp">&nbsp;名字&#12288;</p>
  <div id="nested">top<i class="k" data-x>in<u>deep</u></i><!-- note --></div>
  <span id="empty"></span>
  <input name="hdPageCount" value=" 7 ">
</div>
</body></html>)";

struct Case {
  const char* expression;
  Strings text;
  Strings innerHtml;
};

TEST(HtmlQueryTest, ValueRules) {
  const Case cases[] = {
      // The own text is the last direct text child, trimmed; inner HTML adds
      // the child elements after it.
      {"//span[@id='mixed']", {"c"}, {"c<b>x</b>"}},
      // A link around an image has no text of its own; its attributes do.
      {"//a[@id='link']", {}, {"<img src=\"pic/12.jpg\" alt=\"标题\"></img>"}},
      {"//a[@id='link']/@href", {"manhua/12/"}, {"manhua/12/"}},
      {"//a[@id='link']/img/@alt", {"标题"}, {"标题"}},
      {"//input[@name='hdPageCount']/@value", {"7"}, {"7"}},
      // White space only: an empty text, which still counts as a value.
      {"//p[@id='blank']", {""}, {""}},
      // No-break and ideographic spaces are white space too.
      {"//p[@id='nbsp']", {"名字"}, {"名字"}},
      // An element without any child: no text value, an empty inner HTML.
      {"//span[@id='empty']", {}, {""}},
      // Text nodes come unchanged, untrimmed.
      {"//span[@id='mixed']/text()", {"a", "c"}, {"a", "c"}},
      // Nested children, attributes without a value, comments as records.
      {"//div[@id='nested']",
       {"top"},
       {"top<i class=\"k\" data-x=\"\">in<u>deep</u></i><comment> note </comment>"}},
      // A script body is a nameless CDATA section.
      {"//head//script[1]", {}, {"<>var picTree = \"a.jpg|b.jpg\";var sPath = \"/i/\";</>"}},
      {"//head//script", {}, {"<>var picTree = \"a.jpg|b.jpg\";var sPath = \"/i/\";</>", ""}},
      // Alternatives: the first that matches gives the nodes.
      {"//table;//span[@id='mixed']/b;//p", {"x"}, {"x"}},
      {"//nothing;//also-nothing", {}, {}},
      // Expressions that give no node set, or do not evaluate at all.
      {"count(//p)", {}, {}},
      {"//div[", {}, {}},
      {"", {}, {}},
  };
  HtmlQuery query = queryOf(kPage);
  ASSERT_TRUE(query.parsed());
  for (const Case& c : cases) {
    EXPECT_EQ(query.values(c.expression, Mode::Text), c.text) << c.expression;
    EXPECT_EQ(query.values(c.expression, Mode::InnerHtml), c.innerHtml) << c.expression;
  }
}

TEST(HtmlQueryTest, TextModeSkipsNodesWithoutTextSoArraysCanDiffer) {
  HtmlQuery query = queryOf("<ul><li><a href='1'>one</a></li><li><a href='2'><img src='x'></a></li>"
                            "<li><a href='3'>three</a></li></ul>");
  EXPECT_EQ(query.values("//li/a", Mode::Text), (Strings{"one", "three"}));
  EXPECT_EQ(query.values("//li/a/@href", Mode::Text), (Strings{"1", "2", "3"}));
  // The probe form: a node without text gives "".
  EXPECT_EQ(query.values("//li/a", Mode::Text, HtmlQuery::MissingText::Empty), (Strings{"one", "", "three"}));
}

TEST(HtmlQueryTest, ModeFlag) {
  EXPECT_EQ(HtmlQuery::modeFromFlag("1"), Mode::InnerHtml);
  for (const char* flag : {"0", "", "2", "true", " 1"}) EXPECT_EQ(HtmlQuery::modeFromFlag(flag), Mode::Text) << flag;
}

TEST(HtmlQueryTest, DeclaredEncodingIsReadAndValuesComeAsUtf8) {
  // "漫画" in GBK, in a page that says so in its meta element.
  std::string page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                     "</head><body><b>\xC2\xFE\xBB\xAD</b></body></html>";
  HtmlQuery query = queryOf(page);
  EXPECT_EQ(query.encoding(), "gb2312");
  EXPECT_EQ(query.values("//b", Mode::Text), (Strings{"漫画"}));

  HtmlQuery plain = queryOf("<p>x</p>");
  EXPECT_EQ(plain.encoding(), "");
}

TEST(HtmlQueryTest, DecodeFollowsTheEncodingAndRefusesBadBytes) {
  auto decode = [](const std::string& bytes, const std::string& encoding) {
    return HtmlQuery::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), encoding);
  };
  EXPECT_EQ(decode("\xC2\xFE\xBB\xAD", "GBK"), "漫画");
  EXPECT_EQ(decode("\xC2\xFE\xBB\xAD", "gb2312"), "漫画");
  // A character outside GB 2312 on a page that declares it: read as GB 18030.
  EXPECT_EQ(decode("\x81\x40", "gb2312"), "丂");
  EXPECT_EQ(decode("漫画", ""), "漫画");
  EXPECT_EQ(decode("漫画", "UTF-8"), "漫画");
  EXPECT_EQ(decode("\xC2\xFE\xBB\xAD", ""), std::nullopt);  // GBK is not UTF-8
  EXPECT_EQ(decode("\xC2", "gbk"), std::nullopt);           // cut in the middle of a character
  EXPECT_EQ(decode("abc", "no-such-encoding"), std::nullopt);
  EXPECT_EQ(decode("", ""), "");
}

TEST(HtmlQueryTest, Trim) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b \n", "a b"}, {"\t\r\n", ""}, {"\u00A0\u3000名\u2028", "名"}, {"", ""}, {"x", "x"},
      // A broken UTF-8 byte is not white space and stays.
      {" \xFF ", "\xFF"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(HtmlQuery::trim(in), out) << in;
}

TEST(HtmlQueryTest, PagesThatAreNotHtmlGiveWhatMatchesOrNothing) {
  std::vector<std::string> pages = {
      "",
      std::string("\0\0\0\0", 4),
      "<div class='cComicList'><li><a href='x'>na",  // cut short
      "<<<>>><a href=\"\"></a></a></a></div></html></html>",
      "<?xml version='1.0'?><!DOCTYPE x SYSTEM 'http://127.0.0.1:1/x.dtd'><x>&ent;</x>",
  };
  std::mt19937 random(7);
  std::string binary(4096, '\0');
  for (char& c : binary) c = static_cast<char>(random());
  pages.push_back(binary);

  for (const std::string& page : pages) {
    HtmlQuery query = queryOf(page);
    for (Mode mode : {Mode::Text, Mode::InnerHtml}) {
      query.values("//div[@class='cComicList']/li/a", mode);
      query.values("//head//script[1]", mode);
    }
  }
  HtmlQuery cut = queryOf(pages[2]);
  EXPECT_EQ(cut.values("//div[@class='cComicList']/li/a", Mode::Text), (Strings{"na"}));
  EXPECT_FALSE(queryOf("").parsed());
}

TEST(HtmlQueryTest, SharedLeadingPathsGiveTheSameValues) {
  // Contexts nested in each other, positions, attributes, descendants and
  // expressions that cannot be cut: with and without the plan, the same.
  const std::string page = R"(<html><body>
    <div class="x"><a href="1">one</a><div class="x"><a href="2">two</a><p><a href="3">three</a></p></div></div>
    <div class="x"><table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td><b>d</b></td></tr></table></div>
    <div class="y"><a href="4">four</a></div></body></html>)";
  const std::vector<std::string> expressions = {
      "//div[@class='x']//a",
      "//div[@class='x']//a/@href",
      "//div[@class='x']/a",
      "//div[@class='x']",
      "//div[@class='x']/table/tr[2]/td[2]/b",
      "//div[@class='x']/table/tr[1]//td[2]",
      "//div[@class='x']//a | //div[@class='y']/a",
      "//div[@class='x']/*[1]",
      "//div[@class='x']//a[1]/text()",
      "//div[@class='none']/a;//div[@class='x']/a/@href",
      "/html/body/div[@class='y']/a",
      "/html/body/div",
  };
  HtmlQuery planned = queryOf(page);
  planned.plan(expressions);
  for (const std::string& e : expressions) {
    for (Mode mode : {Mode::Text, Mode::InnerHtml}) {
      HtmlQuery plain = queryOf(page);
      EXPECT_EQ(planned.values(e, mode), plain.values(e, mode)) << e;
    }
  }
  EXPECT_EQ(planned.values("//div[@class='x']//a", Mode::Text), (Strings{"one", "two", "three"}));
}

TEST(HtmlQueryTest, BlocksPickedByClassOrIdAreTheNodesXPathPicks) {
  // Steps like //div[@class='x'] are found by walking the tree. Each
  // expression ends in an attribute step, so that unplanned it is evaluated
  // by XPath alone and planned its class steps are walked: nested blocks,
  // names written in capitals, a class with more in it, an entity in the
  // value, an empty value, a block inside a block of another class.
  const std::string page = R"(<html><body>
    <div class="x" n="1"><div class="x" n="2"><span class="z" n="3">a</span></div><span class="z" n="4">b</span></div>
    <DIV CLASS="x" n="5"><p><span class="z" n="6">c</span></p></DIV>
    <div class="x " n="7"></div><div class="a&amp;b" n="8"><span class="z" n="9">d</span></div>
    <div class="" n="10"><span id="z" n="11"></span></div>
    <ul id="list" n="12"><li n="13"><span class="z" n="14">e</span></li></ul></body></html>)";
  const std::vector<std::string> expressions = {
      "//div[@class='x']/@n",
      "//div[@class='x']//span[@class='z']/@n",
      "//div[@class='a&b']//span[@class='z']/@n",
      "//div[@class='']/@n",
      "//div[@class='']//span[@id='z']/@n",
      "//ul[@id='list']//span[@class='z']/@n",
      "//ul[@id='list']//span[@class='z']/text()",
      "//ul[@id='list']/li/@n",
      "//div[@class='x']//span[@class='z']/text()",
      "//span[@class='z']/@n",
      "//div[@class='none']//span[@class='z']/@n",
      // Blocks under a block picked from the page, asked for once.
      "//div[@class='']//span[@id='z']",
      "//ul[@id='list']//li[@n='13']",
      "//div[@class='x']//span[@class='z']",
      "//div[@class='missing']//span[@class='z']",
  };
  HtmlQuery planned = queryOf(page);
  planned.plan(expressions);
  for (const std::string& e : expressions) {
    HtmlQuery plain = queryOf(page);
    EXPECT_EQ(planned.values(e, Mode::Text), plain.values(e, Mode::Text)) << e;
    EXPECT_EQ(planned.values(e, Mode::InnerHtml), plain.values(e, Mode::InnerHtml)) << e;
  }
  EXPECT_EQ(planned.values("//div[@class='']//span[@id='z']", Mode::InnerHtml), (Strings{""}));
  EXPECT_EQ(planned.values("//div[@class='x']//span[@class='z']/@n", Mode::Text), (Strings{"3", "4", "6"}));
  EXPECT_EQ(planned.values("//div[@class='x']/@n", Mode::Text), (Strings{"1", "2", "5"}));
}

TEST(HtmlQueryTest, FirstChildPathsAreTheNodesXPathPicks) {
  // "//a//b[1]" is walked; in parentheses it is evaluated by XPath alone.
  // The first b child of each element at or below an a, in document order:
  // b straight under a, deeper, several under one parent (a p in a p is
  // closed first, so it has a sibling), under an a inside an a, names in
  // capitals, and b outside every a.
  const std::string page = R"(<html><body><b>out</b>
    <div n="1"><p n="2">x<p n="3"></p><p n="4">y</p></p><section><p n="5"><P n="6">z</P></p></section>
    <div n="7"><p n="8"></p></div><span><em><p n="9"></p></em><p n="10"></p></span></div>
    <DIV><P n="11">w</P></DIV><p n="12"></p></body></html>)";
  for (std::string e : {"//div//p[1]", "//body//p[1]", "//span//p[1]", "//div//section[1]", "//nav//p[1]",
                        "//p//p[1]"}) {
    for (Mode mode : {Mode::Text, Mode::InnerHtml}) {
      HtmlQuery walked = queryOf(page);
      HtmlQuery plain = queryOf(page);
      EXPECT_EQ(walked.values(e, mode), plain.values("(" + e + ")", mode)) << e;
      EXPECT_EQ(walked.values(e + "/@n", Mode::Text), plain.values("(" + e + ")/@n", Mode::Text)) << e;
    }
  }
  EXPECT_EQ(queryOf(page).values("//div//p[1]/@n", Mode::Text), (Strings{"2", "5", "8", "9", "10", "11"}));
}

TEST(HtmlQueryTest, HugeOutputAndHugePagesAreBounded) {
  // Every nested span repeats all the spans inside it: the text grows with
  // the square of the depth, so the query stops at its bound.
  std::string page = "<html><body>";
  for (int i = 0; i < 3000; ++i) page += "<span>x";
  HtmlQuery query = queryOf(page);
  query.setOutputLimit(1u << 20);
  std::vector<std::string> values = query.values("//span", Mode::InnerHtml);
  std::size_t total = 0;
  for (const auto& v : values) total += v.size();
  EXPECT_GT(values.size(), 0u);
  EXPECT_LT(values.size(), 3000u);
  EXPECT_LE(total, (1u << 20) + page.size() * 8);
  // Text values are small and still come.
  EXPECT_EQ(query.values("//body/span", Mode::Text), (Strings{"x"}));

  std::string huge(HtmlQuery::kMaxPageBytes + 1, ' ');
  huge.replace(0, 10, "<p>x</p>  ");
  EXPECT_FALSE(queryOf(huge).parsed());
  EXPECT_TRUE(queryOf(huge).values("//p", Mode::Text).empty());
}

TEST(HtmlQueryTest, ANulDoesNotEndThePage) {
  // Whichever way the page is read: as UTF-8, converted from a named
  // encoding, or left to libxml2 when it names nothing and is not UTF-8.
  // libxml2 reads the U+FFFD of the last in its own way (past the first
  // byte that is not UTF-8, as Latin-1), but reads on.
  struct Case {
    const char* what;
    std::string head;
    std::string title;
  } cases[] = {{"UTF-8", "", "a\uFFFDb"},
               {"named gbk", "<meta charset=gbk>", "a\uFFFDb"},
               {"not UTF-8, nothing named", "<i>\xC2\xFE</i>", "a\u00EF\u00BF\u00BDb"}};
  for (const Case& c : cases) {
    std::string page = c.head + "<title>a" + std::string(1, '\0') + "b</title><p>after</p>";
    HtmlQuery query = queryOf(page);
    EXPECT_EQ(query.values("//title", Mode::Text), (Strings{c.title})) << c.what;
    EXPECT_EQ(query.values("//p", Mode::Text), (Strings{"after"})) << c.what;
  }
}

TEST(HtmlQueryTest, DeepNestingDoesNotExhaustTheStack) {
  std::string page = "<html><body><div id='top'>";
  for (int i = 0; i < 100000; ++i) page += "<span>";
  page += "end";
  HtmlQuery query = queryOf(page);
  std::vector<std::string> values = query.values("//div[@id='top']", Mode::InnerHtml);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_GT(values[0].size(), 6u);
}

TEST(PageTextTest, StartTagsKeepTheirFirstAttributes) {
  // With a bound of two; nullopt: the page goes to the parser as it came.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"<p a=1 b=2>x</p>", std::nullopt},
      {"<p a=1 b=2 c=3 d>x</p>", "<p a=1 b=2 >x</p>"},
      {"<img a='>' b=\"x y\" c=3/><i>", "<img a='>' b=\"x y\" ><i>"},  // "3/" is a value
      {"<p a b c d e f g>", "<p a b >"},
      {"<p a=1 \"bogus\" /x c>", "<p a=1 \"bogus\" >"},
      {"<P A = 1 B\n=\n2 C=3>", "<P A = 1 B\n=\n2 >"},
      // A value never closed runs to the end of the page, as in the parser.
      {"<p a=1 b=\"2 c=3 d=4>", std::nullopt},
      {"<p a=1 b=2 c=\"3 d=4>", "<p a=1 b=2 "},
      // No tags in comments, declarations, end tags, or script and style
      // bodies; a "<" without a letter starts none.
      {"<!-- <p a b c d> --><!DOCTYPE a b c d><?x a b c d?></p a b c d>", std::nullopt},
      {"<script>if (x<y a b c d) {}</script><style>a<b c d e{}</style>", std::nullopt},
      {"<script>x</p a b c d><p a b c d>", "<script>x</p a b c d><p a b >"},
      {"1 < 2 a b c d > 0 <3 a b c d>", std::nullopt},
      {"<p a b c", "<p a b "},
      {"", std::nullopt},
      {"<", std::nullopt},
  };
  for (const auto& [page, bounded] : cases) EXPECT_EQ(PageText::boundAttributes(page, 2), bounded) << page;
}

TEST(HtmlQueryTest, AnAttributeBombLosesOnlyTheAttributesPastTheBound) {
  std::string page = "<html><head><script>var s = \"a<b\";</script></head><body><div id=\"bomb\"";
  for (int i = 0; i < 100000; ++i) page += " a" + std::to_string(i) + "=\"1\"";
  page += "><b>in</b></div><p>after</p></body></html>";
  HtmlQuery query = queryOf(page);
  std::string last = "@a" + std::to_string(PageText::kMaxAttributes - 2);
  EXPECT_EQ(query.values("//div[@id='bomb']/" + last, Mode::Text), (Strings{"1"}));
  EXPECT_TRUE(query.values("//div[@id='bomb']/@a99999", Mode::Text).empty());
  EXPECT_EQ(query.values("//div[@id='bomb']/b", Mode::Text), (Strings{"in"}));
  EXPECT_EQ(query.values("//p", Mode::Text), (Strings{"after"}));
  EXPECT_EQ(query.values("//script", Mode::InnerHtml), (Strings{"<>var s = \"a<b\";</>"}));
}

TEST(PageTextTest, OneEncodingDecisionPerPage) {
  const std::string gbkMeta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">";
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> text;  // nullopt: left to the parser
    std::string encoding;
    std::string transport = "";       // the charset the answer's content type names
  } cases[] = {
      {"nothing declared, UTF-8", "<p>漫画</p>", "<p>漫画</p>", ""},
      {"gb2312 holding a GBK-only character", gbkMeta + "\x86\xB4\xC2\xFE", gbkMeta + "喆漫", "gb2312"},
      {"the short form and quotes", "<META CHARSET='GBK'>\xC2\xFE", "<META CHARSET='GBK'>漫", "GBK"},
      {"the first meta element that names one", "<meta charset=big5><meta charset=gbk>\xA4\xA4",
       "<meta charset=big5><meta charset=gbk>中", "big5"},
      {"an unknown name on UTF-8", "<meta charset=\"x-none\">漫", "<meta charset=\"x-none\">漫", ""},
      {"utf-16 named in ASCII markup", "<meta charset=utf-16>漫", "<meta charset=utf-16>漫", ""},
      {"utf-8 named", "<meta charset=UTF-8>漫", "<meta charset=UTF-8>漫", "UTF-8"},
      {"GBK bytes named utf-8 read with replacements", "<meta charset=utf-8>\xC2\xFE",
       "<meta charset=utf-8>\uFFFD\uFFFD", "utf-8"},
      {"a broken gbk page still read whole", "<meta charset=gbk>\xC2\xFE\xFF<p>x</p>",
       "<meta charset=gbk>漫\uFFFD<p>x</p>", "gbk"},
      {"no usable name and no UTF-8", "<meta charset=x-none>\xC2\xFE", std::nullopt, ""},
      {"nothing declared and no UTF-8", "<p>\xC2\xFE</p>", std::nullopt, ""},
      {"a UTF-8 mark", "\xEF\xBB\xBF<p>漫</p>", "<p>漫</p>", "UTF-8"},
      {"a UTF-16 mark outranks the meta element", std::string("\xFF\xFE<\0p\0>\0\x2B\x6F", 10), "<p>漫",
       "UTF-16LE"},
      {"UTF-16 without a mark", std::string("\0<\0p\0>\x6F\x2B", 8), "<p>漫", "UTF-16BE"},
      {"the answer's charset where the page names none", "<p>\xC2\xFE</p>", "<p>漫</p>", "gbk", "gbk"},
      {"the answer's charset before the meta element", "<meta charset=gbk>\xA4\xA4", "<meta charset=gbk>中",
       "Big5", "Big5"},
      {"an answer's charset that does not decode gives way to the meta element", gbkMeta + "\xC2\xFE",
       gbkMeta + "漫", "gb2312", "utf-8"},
      {"an answer's unknown charset on UTF-8", "<p>漫</p>", "<p>漫</p>", "", "x-none"},
      {"a mark before the answer's charset", "\xEF\xBB\xBF<p>漫</p>", "<p>漫</p>", "UTF-8", "gbk"},
      {"a NUL in UTF-8 text", std::string("<p>a\0b</p>", 10), "<p>a\uFFFDb</p>", ""},
      {"a NUL in a GBK page", gbkMeta + std::string("\0\xC2\xFE", 3), gbkMeta + "\uFFFD漫", "gb2312"},
  };
  for (const Case& c : cases) {
    auto page = PageText::decode(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), c.transport);
    ASSERT_EQ(page.has_value(), c.text.has_value()) << c.what;
    if (!page) continue;
    EXPECT_EQ(page->textOf(c.bytes), *c.text) << c.what;
    EXPECT_EQ(page->encoding, c.encoding) << c.what;
  }
  // Unclosed meta elements by the hundred thousand are looked through once.
  std::string metas;
  for (int i = 0; i < 200000; ++i) metas += "<meta ";
  metas += "<p>漫";
  auto many = PageText::decode(reinterpret_cast<const std::uint8_t*>(metas.data()), metas.size());
  ASSERT_TRUE(many);
  EXPECT_TRUE(many->asIs);
  EXPECT_EQ(many->textOf(metas), metas);
  EXPECT_EQ(many->encoding, "");

  // The tree and the text come from the one decision.
  std::string page = gbkMeta + "<b>\x86\xB4</b><i>x</i>";
  HtmlQuery query = queryOf(page);
  EXPECT_EQ(query.values("//b", Mode::Text), (Strings{"喆"}));
  EXPECT_EQ(query.values("//i", Mode::Text), (Strings{"x"}));
  EXPECT_EQ(query.text(), gbkMeta + "<b>喆</b><i>x</i>");
  const std::string utf8 = "<p>x</p>";
  HtmlQuery asIs = queryOf(utf8);
  ASSERT_TRUE(asIs.text());
  EXPECT_EQ(asIs.text()->data(), utf8.data());  // no copy of a page that is UTF-8 already
}

}  // namespace
