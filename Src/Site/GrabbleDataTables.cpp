// The tables of GrabbleData: what each page kind is read with. Kept apart
// from the requests so that the fuzzer and the benchmark can use them without
// the engine.

#include <string>

#include "Src/Site/GrabbleData.h"

// The position in the table is the category number, so reordering entries changes what callers
// get. categoryPath() relies on each entry holding one "%d".
const std::array<const char*, 12>& GrabbleData::categoryTable() {
  static const std::array<const char*, 12> table = {
      "ManhuaWanjie-%d/",           "ManhuaLianzai-%d/",         "ManhuaClass-LangmanAiqing-%d/",
      "ManhuaClass-WuxiaGedou-%d/", "ManhuaClass-MohuanMaoxian-%d/", "ManhuaClass-Xiju-%d/",
      "ManhuaClass-ZhentanTuili-%d/", "ManhuaClass-Kongbu-%d/",  "ManhuaClass-Jingji-%d/",
      "ManhuaClass-DanmeiBL-%d/",   "ManhuaClass-Zhanzeng-%d/",  "ManhuaClass-Qita-%d/",
  };
  return table;
}

std::optional<std::string> GrabbleData::categoryPath(int category, int page) {
  // Checked before the cast below, which would turn a negative category into a huge index.
  if (category < 0 || category >= static_cast<int>(categoryTable().size())) return std::nullopt;
  std::string format = categoryTable()[static_cast<std::size_t>(category)];
  std::string path = format.substr(0, format.find("%d"));
  // Callers count pages from 0, the site's paths from 1: category 3, page 0 gives
  // "ManhuaClass-WuxiaGedou-1/". Widening before the addition keeps the largest int from
  // overflowing.
  path += std::to_string(static_cast<long long>(page) + 1);
  path += format.substr(format.find("%d") + 2);
  return path;
}

// Expressions and keys pair up by position: the engine stores the values of expression i under key
// i, so an entry added to or removed from one list needs the same change in the other.
GrabbleData::Table GrabbleData::tableFor(Kind kind, const std::string& keywordAreaId) {
  switch (kind) {
    case Kind::ComicList:
      // "ComicPageCount" is not tied to a list row. Passed to parallelCount() with the row keys, a
      // single page-count value would cut the rows to 1.
      return {{"//div[@class='cComicList']/li/a", "//div[@class='cComicList']/li/a//span[1]",
               "//div[@class='cComicList']/li/a/img/@src", "//div[@class='cComicList']/li/a/@href",
               "//input[@name='hdPageCount']/@value"},
              {"ComicName", "ComicMoreName", "ComicImg", "ComicDetailHtml", "ComicPageCount"},
              false};
    case Kind::ComicTop:
      return {{"//div[@class='cTopComicList']/div[@class='cComicItem']/a[1]/img/@alt",
               "//div[@class='cTopComicList']//span[@class='cComicTitle']/span[1]",
               "//div[@class='cTopComicList']/div[@class='cComicItem']/a[1]/img/@src",
               "//div[@class='cTopComicList']/div[@class='cComicItem']/a[1]/@href"},
              {"ComicName", "ComicMoreName", "ComicImg", "ComicDetailHtml"},
              false};
    case Kind::ComicUpdate:
      // "lastUpdateUrl" comes from outside the comic blocks, so it too stays out of the row count;
      // it leads to an earlier day's page.
      return {{"//div[@class='cComicNew2']/div[@class='cNCI']/a[1]/img/@alt",
               "//div[@class='cComicNew2']/div[@class='cNCI']/a[2]/span[1]",
               "//div[@class='cComicNew2']/div[@class='cNCI']/a[1]/img/@src",
               "//div[@class='cComicNew2']/div[@class='cNCI']/a[2]/@href", "//div[@class='cComicType']/a[1]/@href"},
              {"ComicName", "ComicMoreName", "ComicImg", "ComicDetailHtml", "lastUpdateUrl"},
              false};
    case Kind::Chapter:
      // For a fetched page the engine recognises the key "DetailBrief" by name and cuts the
      // introduction out of the page text instead of evaluating the last expression. Renaming the
      // key would switch that off; the expression must stay to keep the lists paired.
      return {{"//div[@class='cComicText']//div[@class='cShuoMing']/table/tr[1]/td[2]/b",
               "//div[@class='cComicText']//div[@class='cShuoMing']/table/tr[3]//a",
               "//div[@class='cComicText']//div[@class='cShuoMing']/table/tr[2]/td[2]/span",
               "//div[@class='cComicText']//div[@class='cShuoMing']/table/tr[5]//td[2]",
               "//div[@class='cInfoArea']//ul[@id='subBookList']/li/a",
               "//div[@class='cInfoArea']//ul[@id='subBookList']/li/a/@href", "//div[@class='cInfoArea']"},
              {"DetailName", "DetailAuthor", "DetailState", "DetailStar", "DetailChapterName", "DetailComicImgHtml",
               "DetailBrief"},
              false};
    case Kind::ComicUrls:
      // Inner HTML mode, as the wanted value is the text of a script element.
      return {{"//head//script[1]"}, {"ComicUrls"}, true};
    case Kind::Search:
      return {{"//div[@class='cContent']//div[@class='cInfoItem']/div[@class='cListSlt']/img/@alt",
               "//div[@class='cContent']//div[@class='cInfoItem']/div[@class='cListTitle']/a/span",
               "//div[@class='cContent']//div[@class='cInfoItem']/div[@class='cListSlt']/img/@src",
               "//div[@class='cContent']//div[@class='cInfoItem']/div[@class='cListTitle']/a/@href",
               "//div[@class='cContent']//div[@class='cInfoItem']/div[@class='cListh1']/span[@class='cl1_1']",
               "//div[@class='cContent']//div[@class='cInfoItem']/div[@class='cListh1']/span[@class='cl1_2']/a",
               "//div[@class='cContent']//div[@class='cInfoItem']/div[@class='cListh2']/span"},
              {"SearchName", "SearchMoreName", "SearchImg", "SearchDetailHtml", "SearchClass", "SearchAuthor",
               "SearchUpdate"},
              true};
    case Kind::MoreApp:
    case Kind::MyInfo:
    case Kind::MyFlag:
      // The area id picks one block of the article: "abc" gives
      // "//div[@id='articlebody']//div[@id='abc']". The keys do not depend on it, which is what
      // lets the relay look them up without the id.
      return {{"//div[@id='articlebody']//div[@id='" + keywordAreaId + "']"},
              {kind == Kind::MoreApp ? "moreApp" : "MyFlag"},
              false};
  }
  // Each enumerator returns above, so only a value outside the enumeration gets here. With no
  // default case, a compiler can warn when a new kind has no table.
  return {};
}

