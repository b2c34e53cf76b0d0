// The HTML cutter and HTML-to-text.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "Base/ABC.h"
#include "Tools/DemoSite/DemoSite.h"

namespace {

// Feeds ABC::subHtml, which cuts a page into fragments that ABC::parseHtml then turns into plain
// text. The groups of the tag string are parted by ",,,,", a group is a start pattern, ",," and an
// end pattern, and ";;" parts alternative ends. This one is a single group; what follows its
// second ",," is ignored.
const std::string kBriefTags = "<div class=\"cInfoArea\">,,</div>,,";

// A fragment runs from the start match, included, to the end match, left out: "A1B" with "A,,B"
// gives "A1". Tags are not paired up, so the first </div> ends a block even when it closes an
// inner div. Alternative ends are taken in the order written, not by nearness: in "<i>x]y}" the
// "}" comes first in the list, so the nearer "]" stays in the fragment.
TEST(SubHtml, CutsBetweenStartAndEndPatterns) {
  struct Case {
    const char* what;
    std::string page;
    std::string tags;
    std::vector<std::string> fragments;
  } cases[] = {
      {"two blocks, a nested div cuts at the inner end",
       "x<div class=\"cInfoArea\">one<div>in</div>rest</div>y<div class=\"cInfoArea\">two</div>",
       kBriefTags,
       {"<div class=\"cInfoArea\">one<div>in", "<div class=\"cInfoArea\">two"}},
      {"a start without an end gives nothing", "<div class=\"cInfoArea\">open", kBriefTags, {}},
      {"what came before an unended start stays",
       "<div class=\"cInfoArea\">a</div><div class=\"cInfoArea\">b", kBriefTags,
       {"<div class=\"cInfoArea\">a"}},
      {"the first group that yields wins", "A1B C2D", "A,,B,,,,C,,D", {"A1"}},
      {"a later group runs when the earlier yields nothing", "C2D", "A,,B,,,,C,,D", {"C2"}},
      {"end patterns are tried in order", "<i>x]y}", "<i>,,\\};;\\]", {"<i>x]y"}},
      {"the second end pattern when the first never matches", "<i>x]y", "<i>,,\\};;\\]", {"<i>x"}},
      {"an empty start is the page's beginning, once", "ab</b>cd</b>", ",,</b>", {"ab"}},
      {"an empty end is the page's last character", "ab<b>cd", "<b>,,", {"<b>c"}},
      {"an empty end ends the trying of ends", "ab<b>cd}", "<b>,,;;\\}", {"<b>cd"}},
      {"a malformed group is skipped", "<a>x</a>", "nodelimiter,,,,<a>,,</a>", {"<a>x"}},
      {"an invalid pattern is skipped like a malformed group", "<a>x</a>", "(,,</a>,,,,<a>,,</a>", {"<a>x"}},
      {"whatever follows a second ,, is ignored", "<a>x</a>", "<a>,,</a>,,ignored", {"<a>x"}},
      {"patterns that match nothing at all end", "abc", "x*,,y*", {"", "", ""}},
      {"positions count in UTF-16 units", "漫😀<p>画😀</p>末", "<p>,,</p>", {"<p>画😀"}},
      {"patterns are regular expressions", "<li>1</li><li>22</li>", "<li>[0-9]{2},,</li>", {"<li>22"}},
  };
  for (const Case& c : cases) {
    // A fresh array for each case, since the cutter appends and a filled array keeps later groups
    // from running.
    std::vector<std::string> out;
    ABC::subHtml(c.page, c.tags, out);
    EXPECT_EQ(out, c.fragments) << c.what;
  }
}

TEST(SubHtml, AppendsAndStopsWhenTheArrayHoldsText) {
  std::vector<std::string> out{"kept"};
  // The first group finds nothing here and the second would give "C2". A caller who wants later
  // groups as a fallback must pass an empty array.
  ABC::subHtml("A1B C2D", "X,,Y,,,,C,,D", out);
  // The array was not empty after the first group, so the second never ran.
  EXPECT_EQ(out, std::vector<std::string>{"kept"});
}

// Several results depend on the order of steps. "&amp;lt;" first becomes "&lt;" and then "<",
// because the ampersand is decoded earlier. "<br>" and "<br/>" become line breaks, while "<br />"
// has two characters before ">" and is deleted like any other tag. Numeric references become a
// space only with three to five digits, so "&#12;" stays.
TEST(ParseHtml, TurnsFragmentsIntoText) {
  struct Case {
    const char* what;
    std::string html;
    std::string text;
  } cases[] = {
      {"the introduction of a comic page",
       "<div class=\"cInfoArea\"><p>Title&nbsp;Word</p><br/>Tom&amp;Jerry。", "Title Word\n\nTom&Jerry"},
      {"numeric references of three to five digits", "a&#123;b&#1234;c&#12345;d&#12;e", "a b c d&#12;e"},
      {"entities in their order", "x&amp;lt;y &quot;q&quot; &apos;s&apos; &gt; z", "x<y \"q\" 's' > z"},
      {"line breaks and underlines", "a<br>b<br/>c<u>d</u>e<br />f", "a\nb\nc  d\nef"},
      {"a < without a later > stays", "a<b>c<d", "ac<d"},
      {"Chinese punctuation trimmed at both ends only", "。，漫画，好看！", "漫画，好看"},
      {"the original-picture link text goes", "看图查看原图吧", "看图吧"},
      {"nothing but punctuation", " ... ", ""},
  };
  for (const Case& c : cases) {
    std::string text;
    // With nullptr no sources are collected, and image tags go like all other tags.
    ABC::parseHtml(c.html, text, nullptr);
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST(ParseHtml, CleansTheWholeResultText) {
  std::string text = "<i>before</i>";
  // The old text and the new html are joined before cleaning, so the tags already in text go as
  // well.
  ABC::parseHtml(" after.", text, nullptr);
  EXPECT_EQ(text, "before after");

  std::string untouched = "<i>kept as is</i>";
  // Empty html returns at once, so even the tags in the old text are left alone.
  ABC::parseHtml("", untouched, nullptr);
  EXPECT_EQ(untouched, "<i>kept as is</i>");
}

// The text cleaner as it was first written, each step a regular expression
// or a deletion that searches the text from its start again: quadratic, and
// the reference the one-pass steps must equal.
std::string referenceParseHtml(const std::string& html, std::string text, std::string* sources = nullptr) {
  if (html.empty()) return text;
  // Broken UTF-8 becomes U+FFFD here, so the one-pass steps have to treat such bytes the same way.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text + html);
  auto replaceAll = [&u](const char16_t* pattern, const char16_t* replacement) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher{icu::UnicodeString(pattern), u, 0, status};
    // The matcher refers to u while it works, so the result is built in a string of its own and
    // assigned afterwards.
    icu::UnicodeString result = matcher.replaceAll(icu::UnicodeString(replacement), status);
    EXPECT_TRUE(U_SUCCESS(status));
    u = result;
  };
  // The pointer never changes inside the loop; it only skips the block when null, and the breaks
  // end it. Images are handled before the other tags, because deleting tags would lose their
  // sources.
  while (sources) {
    UErrorCode status = U_ZERO_ERROR;
    // Each round searches from the beginning, since removing one tag can join the text on both
    // sides into another "<img".
    icu::RegexMatcher open{icu::UnicodeString(u"<img"), u, UREGEX_CASE_INSENSITIVE, status};
    if (!open.find(status)) break;
    int32_t at = open.start(status);
    int32_t close = u.indexOf(u'>', at);
    // A tag without ">" ends the whole search and stays in the text.
    if (close < 0) break;
    icu::RegexMatcher path{icu::UnicodeString(u"src=\"(.*)\\.[jpg][pni][ggf]\""), u, 0, status};
    // The region keeps the greedy (.*) from running past this tag into the source of a later one.
    path.region(at, close + 1, status);
    if (path.find(status) && path.end(status) - path.start(status) >= 6) {
      std::string found;
      // Skips the five characters of src=" and drops the closing quote: src="a.jpg" is 11 long, so
      // 5 characters are taken from offset 5.
      u.tempSubString(path.start(status) + 5, path.end(status) - path.start(status) - 6).toUTF8String(found);
      *sources += found + ",,";
    }
    EXPECT_TRUE(U_SUCCESS(status));
    // The tag is removed whether or not it had a usable source.
    u.remove(at, close + 1 - at);
  }
  // These tags turn into spaces and line breaks, so they must be replaced before the loop below
  // deletes whatever is still between "<" and ">".
  replaceAll(u"<p>", u"  ");
  replaceAll(u"</p>", u"\n");
  replaceAll(u"<u>", u"  ");
  replaceAll(u"</u>", u"\n");
  replaceAll(u"<br(.?)>", u"\n");
  for (;;) {
    int32_t open = u.indexOf(u'<');
    if (open < 0) break;
    int32_t close = u.indexOf(u'>', open);
    // If nothing closes this "<", nothing closes a later one either, so the rest stays as text.
    if (close < 0) break;
    u.remove(open, close - open + 1);
  }
  // References are decoded after the tags are gone, so "&lt;b&gt;" ends up as the text "<b>" and
  // is not deleted as a tag.
  replaceAll(u"&#[0-9]{3,5};", u" ");
  replaceAll(u"&nbsp;", u" ");
  replaceAll(u"&amp;", u"&");
  replaceAll(u"&apos;", u"'");
  replaceAll(u"&quot;", u"\"");
  replaceAll(u"&gt;", u">");
  replaceAll(u"&lt;", u"<");
  // Without the multiline flag, "^" matches only at the start of the text, so punctuation at the
  // start of inner lines stays.
  replaceAll(u"^\\W+", u"");
  replaceAll(u"\\W+$", u"");
  // This runs after the trims, so punctuation it uncovers is kept: "看图。查看原图" ends as "看图。".
  replaceAll(u"查看原图", u"");
  std::string out;
  u.toUTF8String(out);
  return out;
}

TEST(ParseHtml, OnePassStepsGiveWhatTheRegularExpressionsGave) {
  // Pieces of every kind the tag deletion and the end trims look at: word
  // characters of each class (letters, letter numbers, marks, decimal digits
  // in and beyond the first plane, connector punctuation, the joiners), and
  // characters that are not (other numbers, spaces, line ends, symbols,
  // emoji, the zero-width space, broken bytes).
  const std::vector<std::string> pieces = {
      "<", ">", "<b>", "</b>", "<p>", "</p>", "<br/>", "<u>", "&amp;", "&lt;", "&gt;", "&#1234;", "&nbsp;",
      "a", "Z", "漫", "\u216B", "\u0301", "\u0345", "7", "\u0663", "\uFF10", "\U0001D7CE", "\U00010400", "_",
      "\u203F", "\u200C", "\u200D", "\u200B", "\u00B2", " ", "\n", "\r\n", "\u2028", "\u3000", "。", "，", "!",
      "$", "\U0001F600", "\xFF", "\xE6\xBC", "查看原图", "=",
      // and the image tags: whole, cut, in any case, with and without a source.
      "<img", "<IMG ", "<i", "<Im", "mg", "g", "<img src=\"a.jpg\">", "src=\"b/c.png\"", ".gif\"", "\"",
  };
  // The fixed seed repeats the same rounds on every run of a build, so a failing one can be
  // reproduced.
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string html;
    std::string before;
    // Between 0 and 11 pieces, so the early return for empty html is covered too.
    int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) html += pieces[random() % pieces.size()];
    // About one round in four starts with text already there, which lets a tag begin in the old
    // text and end in the new.
    if (random() % 4 == 0) before = pieces[random() % pieces.size()] + pieces[random() % pieces.size()];
    std::string text = before;
    ABC::parseHtml(html, text, nullptr);
    ASSERT_EQ(text, referenceParseHtml(html, before)) << "html \"" << html << "\" after \"" << before << "\"";
    // Both start with "x,,", so replacing the collected sources instead of appending to them would
    // show.
    std::string sources = "x,,", expectedSources = "x,,";
    // The first call overwrote text, so it is set back for the run that collects images.
    text = before;
    ABC::parseHtml(html, text, &sources);
    ASSERT_EQ(text, referenceParseHtml(html, before, &expectedSources)) << "with sources: html \"" << html << "\"";
    ASSERT_EQ(sources, expectedSources) << "html \"" << html << "\"";
  }
}

TEST(ParseHtml, LongTextsAreCleanedInOnePass) {
  // Long runs of punctuation between words and at the end, and a long run of
  // tags: each took the quadratic steps tens of seconds.
  std::string dots;
  for (int i = 0; i < 80000; ++i) dots += "。";
  std::string text;
  // The run of 80000 is followed by a word, so it must stay. A "\W+$" search would try it from
  // each of its positions and fail at the end every time, some 3.2 billion steps.
  ABC::parseHtml("简介" + dots + "完", text, nullptr);
  EXPECT_EQ(text, "简介" + dots + "完");
  text.clear();
  // Now the run ends the text and has to go completely.
  ABC::parseHtml("简介" + dots, text, nullptr);
  EXPECT_EQ(text, "简介");

  std::string tags;
  // Deleting the tags one by one would move the whole remaining text 200000 times.
  for (int i = 0; i < 100000; ++i) tags += "<b>x</b>";
  text.clear();
  ABC::parseHtml(tags, text, nullptr);
  EXPECT_EQ(text, std::string(100000, 'x'));

  std::string pictures;
  std::string expectedSources;
  for (int i = 0; i < 50000; ++i) {
    pictures += "<img src=\"p/" + std::to_string(i) + ".jpg\">x";
    expectedSources += "p/" + std::to_string(i) + ".jpg,,";
  }
  text.clear();
  std::string sources;
  ABC::parseHtml(pictures, text, &sources);
  EXPECT_EQ(text, std::string(50000, 'x'));
  EXPECT_EQ(sources, expectedSources);
}

// The tag name matches in any case but src= only in lower case, so "SRC=x" is passed over for the
// source after it. A deletion can complete a tag across the join: taking the inner tag out of
// "<i<img src=\"a.jpg\">mg src=\"b.png\">" leaves an image tag for b.png, which is collected as
// well. At most "<IM" can wait before the join, hence three characters back.
TEST(ParseHtml, CollectsImageSources) {
  struct Case {
    const char* what;
    std::string html;
    std::string text;
    std::string sources;
  } cases[] = {
      {"an upper-case tag", "a<IMG SRC=x src=\"/pic/1.jpg\" alt=\"p\">b", "ab", "/pic/1.jpg,,"},
      {"jpg, png and gif", "<img src=\"a.jpg\">1<img src=\"b.png\">2<Img src=\"c.gif\">3", "123",
       "a.jpg,,b.png,,c.gif,,"},
      {"no picture extension: the tag still goes", "x<img src=\"a.bmp\">y", "xy", ""},
      {"a tag never closed stops the search", "x<img src=\"a.jpg\"", "x<img src=\"a.jpg", ""},
      {"a deletion forms a tag across the join", "<i<img src=\"a.jpg\">mg src=\"b.png\">z", "z",
       "a.jpg,,b.png,,"},
      {"three characters back across the join", "<IM<img src=\"a.gif\">G>z", "z", "a.gif,,"},
  };
  for (const Case& c : cases) {
    std::string text;
    std::string sources;
    ABC::parseHtml(c.html, text, &sources);
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(sources, c.sources) << c.what;
  }
}

TEST(ParseHtml, TheCutterAndTheTextTogether) {
  const std::string page =
      "<html><body><div class=\"cInfoArea\"><p>简介：</p>一个&nbsp;故事<br/>完。</div></body></html>";
  std::vector<std::string> fragments;
  ABC::subHtml(page, kBriefTags, fragments);
  // ASSERT, because fragments[0] is read next and must exist.
  ASSERT_EQ(fragments.size(), 1u);
  std::string brief;
  ABC::parseHtml(fragments[0], brief, nullptr);
  // The fragment still begins with its opening div, which the cleaner deletes. The colon stays
  // because it is inside the text, while the final "。" is trimmed.
  EXPECT_EQ(brief, "简介：\n一个 故事\n完");
}

}  // namespace

namespace {

// Every comic page the demo site serves: the cutter and the text cleaner make
// of its introduction block what the site says it reads as.
TEST(ParseHtml, TheDemoSiteIntroductions) {
  demosite::Server site;
  const demosite::Catalog& catalog = site.catalog();
  // With an empty catalog the loop would check nothing and the test would still pass.
  ASSERT_FALSE(catalog.comics.empty());
  for (const demosite::Comic& comic : catalog.comics) {
    std::vector<std::string> fragments;
    ABC::subHtml(site.contentFor(comic.detailPath), kBriefTags, fragments);
    // Exactly one block is expected per page; a second cInfoArea would add another fragment.
    ASSERT_EQ(fragments.size(), 1u) << comic.detailPath;
    std::string brief;
    ABC::parseHtml(fragments[0], brief, nullptr);
    EXPECT_EQ(brief, comic.briefText) << comic.detailPath;
  }
}

}  // namespace
