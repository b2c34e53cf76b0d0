/*
 * Builds the whole demo site in memory from a seed and answers lookups on it. makeCatalog takes
 * all its random values from one generator, so adding, dropping or moving a draw changes
 * everything drawn after it. The category pages, the ranking and the update days are derived once
 * the comics exist and hold indexes into that vector. Reordering or removing comics afterwards
 * would make those indexes point at the wrong entries.
 */
#include <algorithm>
#include <cstdio>

#include "Tools/DemoSite/DemoSite.h"
#include "Tools/DemoSite/SiteInternal.h"

namespace demosite {

std::vector<std::string> Chapter::imagePaths() const {
  std::vector<std::string> out;
  out.reserve(imageNames.size());
  for (const auto& n : imageNames) out.push_back(imagePrefix + n);
  return out;
}

const std::vector<std::string>& Catalog::categoryPathFormats() {
  // Never destroyed: server threads may still route a request while a test
  // process runs its exit handlers.
  static const auto& formats = *new std::vector<std::string>{
      "ManhuaWanjie-%d/",          "ManhuaLianzai-%d/",        "ManhuaClass-LangmanAiqing-%d/",
      "ManhuaClass-WuxiaGedou-%d/", "ManhuaClass-MohuanMaoxian-%d/", "ManhuaClass-Xiju-%d/",
      "ManhuaClass-ZhentanTuili-%d/", "ManhuaClass-Kongbu-%d/",  "ManhuaClass-Jingji-%d/",
      "ManhuaClass-DanmeiBL-%d/",  "ManhuaClass-Zhanzeng-%d/",  "ManhuaClass-Qita-%d/"};
  return formats;
}

std::string Catalog::updateDayPath(int day) {
  // Day 0 has no number in its address, and negative days fall back to the same page.
  if (day <= 0) return "comicupdate/";
  return "comicupdate/day-" + std::to_string(day) + "/";
}

// Matches raw bytes, so Latin letters are case-sensitive. Empty text is turned away first because
// find would otherwise match every comic. Results keep catalog order.
std::vector<int> Catalog::search(const std::string& text) const {
  std::vector<int> out;
  if (text.empty()) return out;
  for (std::size_t i = 0; i < comics.size(); ++i) {
    const Comic& c = comics[i];
    if (c.title.find(text) != std::string::npos || c.author.find(text) != std::string::npos)
      out.push_back(static_cast<int>(i));
  }
  return out;
}

// Needs the exact stored form: "manhua/1001/" is found, "manhua/1001" is not. The pointer refers
// into comics, so it lasts only as long as that vector is left unchanged.
const Comic* Catalog::comicForDetailPath(const std::string& path) const {
  for (const auto& c : comics)
    if (c.detailPath == path) return &c;
  return nullptr;
}

namespace {

// splitmix64: the same sequence on every platform, unlike the standard
// distributions.
struct Random {
  std::uint64_t state;
  explicit Random(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int range(int lo, int hi) {  // inclusive
    // Needs hi >= lo. For range(3, 40) the remainder is taken by 38, giving 0..37, and the result
    // lies in 3..40.
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    // The list must not be empty, or the remainder would divide by zero.
    return v[next() % v.size()];
  }
};

const std::vector<std::string> kTitleHeads = {
    "龙",   "剑",   "星",   "月",   "风",   "雪",   "火",   "云",   "海",   "天",   "灵", "魔",
    "花",   "夜",   "光",   "影",   "梦",   "神",   "妖",   "铁"};
const std::vector<std::string> kTitleMids = {"之", "与", "的", "中", "下", ""};
const std::vector<std::string> kTitleTails = {
    "传说", "少年", "王国", "契约", "学院", "旅人", "战记", "物语", "骑士", "猎人", "密码", "恋人",
    "守护者", "王座", "航线", "幻想曲", "侦探", "食堂", "使者", "之城"};
const std::vector<std::string> kSurnames = {"林", "陈", "张", "王", "李", "赵", "周", "吴", "郑", "孙",
                                            "夏", "沈", "叶", "苏", "白"};
const std::vector<std::string> kGiven = {"小明", "青", "一鸣", "晓雨", "子墨", "若兰", "天佑", "星辰",
                                         "羽", "雨桐", "安", "浩然"};
const std::vector<std::string> kSentences = {
    "在遥远的东方有一座被云雾笼罩的古城",     "少年背起行囊踏上了寻找真相的旅程",
    "每一个夜晚都有不为人知的秘密在发生",     "一场突如其来的意外改变了所有人的命运",
    "她在图书馆的角落里发现了一本会说话的书", "古老的契约在月圆之夜重新苏醒",
    "朋友之间的羁绊是最强大的力量",           "城市的另一面藏着一个看不见的世界",
    "为了守护重要的人他决定再一次拔出剑",     "热血的比赛终于迎来了决赛的日子"};

// The position is the category number, so the order must match categoryPathFormats(). Entries 0
// and 1 are filled by state, 2 to 11 by genre.
const std::vector<std::string> kCategoryTitles = {"完结", "连载", "浪漫爱情", "武侠格斗", "魔幻冒险", "搞笑喜剧",
                                                  "侦探推理", "恐怖灵异", "体育竞技", "耽美BL", "战争历史", "其他"};

constexpr int kComicCount = 120;
constexpr int kListPageSize = 8;
constexpr int kUpdateDays = 4;
constexpr int kUpdatesPerDay = 10;
constexpr int kRankingSize = 20;

}  // namespace

const std::vector<std::string>& categoryTitles() { return kCategoryTitles; }

Catalog makeCatalog(unsigned seed) {
  Random rnd(seed);
  Catalog cat;
  // Both indexes are set before the loop because it compares them with i to choose the chapter
  // count, the page range and the cover type.
  cat.bigComic = 0;
  cat.gifComic = 1;
  for (int i = 0; i < kComicCount; ++i) {
    Comic c;
    c.id = 1001 + i;
    // The index goes into the title so that no two comics share one.
    c.title = rnd.pick(kTitleHeads) + rnd.pick(kTitleMids) + rnd.pick(kTitleTails) + std::to_string(i + 1);
    c.author = rnd.pick(kSurnames) + rnd.pick(kGiven);
    c.state = (rnd.next() % 3 == 0) ? "已完结" : "连载中";
    c.titleSuffix = "(" + c.state + ")";
    // Genres are dealt out in turn, not drawn: comic 13 gets 2 + 3 = 5. With 120 comics each genre
    // holds 12, enough for a second list page.
    c.categoryIndex = 2 + i % 10;
    c.category = kCategoryTitles[c.categoryIndex];
    c.hits = 1000 + static_cast<long>(rnd.next() % 900000);
    c.detailPath = "manhua/" + std::to_string(c.id) + "/";
    std::string ext = i == cat.gifComic ? ".gif" : (i % 5 == 4 ? ".png" : ".jpg");
    c.coverPath = "pic/" + std::to_string(c.id) + ext;

    // Separate declarators run from left to right, which fixes the order of the three draws.
    std::string s1 = rnd.pick(kSentences), s2 = rnd.pick(kSentences), s3 = rnd.pick(kSentences);
    c.briefHtml = "<div class=\"cBrief\"><p>" + s1 + "，" + c.title + "</p><p>" + s2 + "&nbsp;" + s3 +
                  "</p><br/>作者：" + c.author + "&amp;工作室</div>";
    // What the introduction cutter and its text cleaner make of the block
    // above: paragraphs become two blanks and a line break, the break tag a
    // line break, entities their characters, leading and trailing non-word
    // characters go.
    c.briefText = s1 + "，" + c.title + "\n  " + s2 + " " + s3 + "\n\n作者：" + c.author + "&工作室";

    // The big comic makes no draw here, since only the chosen branch of the conditional runs.
    int chapterCount = i == cat.bigComic ? 320 : rnd.range(3, 40);
    // Counts down so that the newest chapter comes first; moreName below relies on this when it
    // reads front(). There are at least three chapters, so front() exists.
    for (int n = chapterCount; n >= 1; --n) {
      Chapter ch;
      ch.title = "第" + std::to_string(n) + "话";
      ch.path = c.detailPath + "c" + std::to_string(n) + ".html";
      ch.imagePrefix = "imgs/" + std::to_string(c.id) + "/" + std::to_string(n) + "/";
      int pages = i == cat.bigComic ? rnd.range(2, 5) : rnd.range(4, 14);
      for (int p = 1; p <= pages; ++p) {
        char name[16];
        // Page 7 becomes "007.jpg", which fits the buffer with room to spare.
        std::snprintf(name, sizeof name, "%03d.jpg", p);
        ch.imageNames.push_back(name);
      }
      c.chapters.push_back(std::move(ch));
    }
    c.moreName = "更新至" + c.chapters.front().title;
    cat.comics.push_back(std::move(c));
  }

  cat.categoryPages.resize(12);
  for (int k = 0; k < 12; ++k) {
    std::vector<int> members;
    for (int i = 0; i < kComicCount; ++i) {
      const Comic& c = cat.comics[i];
      // Each comic lands in two lists, one by state and one by genre. The state texts must stay
      // identical to those assigned above, or the first two lists would come out empty.
      bool in = k == 0 ? c.state == "已完结" : k == 1 ? c.state == "连载中" : c.categoryIndex == k;
      if (in) members.push_back(i);
    }
    // Cuts the members into pages of eight: 12 members give one page with entries 0 to 7 and one
    // with 8 to 11.
    for (std::size_t at = 0; at < members.size(); at += kListPageSize) {
      ListPage page;
      for (std::size_t j = at; j < std::min(members.size(), at + kListPageSize); ++j) page.comics.push_back(members[j]);
      cat.categoryPages[k].push_back(std::move(page));
    }
    // A category without members still gets one empty page, so page 1 exists for every category.
    if (cat.categoryPages[k].empty()) cat.categoryPages[k].push_back({});
  }

  std::vector<int> byHits(kComicCount);
  for (int i = 0; i < kComicCount; ++i) byHits[i] = i;
  // Comics with equal hits keep their index order, so ties do not depend on the library's sorting
  // method.
  std::stable_sort(byHits.begin(), byHits.end(),
                   [&](int a, int b) { return cat.comics[a].hits > cat.comics[b].hits; });
  // Needs kRankingSize to be no larger than kComicCount.
  cat.ranking.assign(byHits.begin(), byHits.begin() + kRankingSize);

  for (int d = 0; d < kUpdateDays; ++d) {
    std::vector<int> day;
    // Steps of 7 spread a day over the catalog: day 0 is 0, 7, ... 63 and day 3 is 30, 37, ... 93.
    // The remainder keeps indexes in range if the constants grow.
    for (int j = 0; j < kUpdatesPerDay; ++j) day.push_back((d * kUpdatesPerDay + j * 7) % kComicCount);
    cat.updateDays.push_back(std::move(day));
  }
  return cat;
}

}  // namespace demosite
