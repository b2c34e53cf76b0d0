// The "设置更多" tab: the more-applications page (fetch rule, parsing, cache,
// rows), the store pages it opens and the "g_magnify" bookkeeping.

#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/TableViewCell.h"
#include "Src/More/AppCell.h"
#include "Src/More/MoreViewControler.h"
#include "Src/More/settingCell.h"
#include "Src/Tabs/BookStoreSearchController.h"
#include "Tests/Search/SearchTestSupport.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;
using foundation::UserDefaults;

namespace {

// Stored fetch times are plain seconds, so an age in days is a multiple of this taken off now().
constexpr double kDay = 86400;

// Uses the epoch of 2001, as the tab's stored fetch time does; the tests compare the two directly.
double now() { return foundation::Date::now().secondsSince2001; }

// Counts over the whole request log of the site, so a test clears the log just before the
// appearance it wants to measure.
int moreAppFetches() {
  int n = 0;
  for (auto& r : site().requests())
    if (r.path == "/blog/moreapp.html") ++n;
  return n;
}

// Three fields are joined with semicolons, while "url" is a list of strings, the shape in which
// the tab stores an applied page. It has two entries where the site's default page has three, so
// the row count tells which list is in use.
foundation::Value cachedList() {
  return foundation::Value::dict({{"icon", "a.png;b.png"},
                                  {"name", "甲;乙"},
                                  {"discription", "一;二"},
                                  {"url", foundation::Value::strings({"1", "2"})}});
}

// Launches with the settings store holding a cache (nil: none) and a time,
// then shows the tab.
std::shared_ptr<AppDelegate> launchWithCache(const foundation::Value& cache, std::optional<double> fetchedAt) {
  auto app = searchtest::launchFull();
  // The tab built its lists at launch; give it the store it would have read.
  UserDefaults::standard().setObject("moreAppData", cache);
  // A missing time is written as a nil value, which also covers a time that the launch may have
  // left in the store.
  UserDefaults::standard().setObject("getMoreAppInterval",
                                     fetchedAt ? foundation::Value(*fetchedAt) : foundation::Value());
  return app;
}

// The tab made at launch has already read the store, so changes made by launchWithCache show only
// in a tab created afterwards.
std::shared_ptr<MoreViewControler> freshTab(AppDelegate& app) {
  // A tab as the launch makes it, reading the store now.
  auto tab = MoreViewControler::create();
  // Building the view here keeps loading apart from appearing: the caller can still clear the log
  // or set things up before it adds the view to the window.
  tab->view();
  (void)app;
  return tab;
}

}  // namespace

// The page text is cut at "$0000$" into icons, names, descriptions and store identifiers, in that
// order. Fewer than four parts give no page at all, and whatever follows the fourth is dropped.
TEST(MoreApps, PagesOfFewerThanFourPartsAreIgnoredAndLaterPartsDropped) {
  struct Case {
    std::string text;
    bool used;
    std::size_t rows;
  };
  // Rows are counted from the fourth part alone: one name with "u1;u2;u3" still makes 3. In the
  // last case three separators enclose four empty parts, which is enough for a page, and splitting
  // the empty fourth part gives one empty identifier, hence 1 row.
  const Case cases[] = {
      {"i1;i2$0000$n1;n2$0000$d1;d2$0000$u1;u2", true, 2},
      {"i1$0000$n1$0000$d1$0000$u1;u2;u3$0000$extra", true, 3},
      {"i1$0000$n1$0000$d1", false, 0},
      {"", false, 0},
      {"$0000$$0000$$0000$", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto page = MoreViewControler::parseMoreAppsPage(c.text);
    // Stops the test on a mismatch, so the page is looked into only when its presence is the
    // expected one.
    ASSERT_EQ(page.has_value(), c.used);
    if (page) {
      EXPECT_EQ(page->urls.size(), c.rows);
    }
  }
  // The fifth part must leak into neither neighbour: the identifiers stay at "u1" and the
  // description at "d1".
  auto page = MoreViewControler::parseMoreAppsPage("i1$0000$n1$0000$d1$0000$u1$0000$extra");
  EXPECT_EQ(page->urls, (std::vector<std::string>{"u1"}));
  EXPECT_EQ(page->descriptions, "d1");
}

TEST(MoreApps, IconNamesGetPngUnlessTheyEndInPngOrJpg) {
  // Only a lower-case ending at the very end of the name counts. "a.png.bak" has ".png" in the
  // middle and "UPPER.PNG" has it in capitals, so both get another ".png"; a dot elsewhere, as in
  // "v1.2/icon", is no ending.
  const std::pair<const char*, const char*> cases[] = {
      {"icon.png", "icon.png"},          {"http://h/a.jpg", "http://h/a.jpg"}, {"anim.gif", "anim.gif.png"},
      {"plain", "plain.png"},            {"a.png.bak", "a.png.bak.png"},       {"v1.2/icon", "v1.2/icon.png"},
      {"UPPER.PNG", "UPPER.PNG.png"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(AppCell::iconName(text), name) << text;
}

// A fetch is skipped only when there is both a cached list and a recent time. The limit lies
// somewhere between three and five days; a cache without a time counts as old, and a recent time
// without a cache does not hold the fetch back.
TEST(MoreApps, FetchRuleFollowsTheTimeOfTheLastAppliedPage) {
  struct Case {
    const char* what;
    bool cached;
    std::optional<double> age;
    bool fetches;
  };
  const Case cases[] = {
      {"cached three days ago", true, 3 * kDay, false},
      {"cached five days ago", true, 5 * kDay, true},
      {"cached, no time", true, std::nullopt, true},
      {"no cache, fetched an hour ago", false, 3600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Turns the age of the case into the moment to store: five days become now() - 432000. A case
    // without an age stores no time.
    auto app = launchWithCache(c.cached ? cachedList() : foundation::Value(),
                               c.age ? std::optional<double>(now() - *c.age) : std::nullopt);
    auto tab = freshTab(*app);
    // Drops what was logged up to here, so the count below holds only requests made from this
    // appearance on.
    site().clearLog();
    // Entering the window is what makes the tab appear and apply the fetch rule; the tab needs no
    // place in the tab bar for it.
    driver().window()->addSubview(tab->view());  // appears
    driver().flush();
    if (c.fetches) {
      ASSERT_TRUE(pumpUntil([&] { return tab->alreadyLoadMoreApp(); }));
      EXPECT_EQ(moreAppFetches(), 1);
      EXPECT_EQ(tab->appUrlsArray()->size(), 3u);
      // The old time must have been replaced by the moment the page was applied; a minute of slack
      // covers the run of the test.
      EXPECT_NEAR(UserDefaults::standard().doubleForKey("getMoreAppInterval"), now(), 60);
    } else {
      // The condition never holds, so the loop turns for the full half second and a wrongly
      // started request has time to reach the log.
      pumpUntil([] { return false; }, 0.5);
      EXPECT_EQ(moreAppFetches(), 0);
      EXPECT_EQ(tab->appUrlsArray()->size(), 2u) << "the cached list";
      // The cached names are handed to the application object too, although nothing was fetched.
      EXPECT_EQ(app->moreAppNames(), "甲;乙");
    }
    // Takes the view out of the window, so that it does not stay there during the next case.
    tab->view()->removeFromSuperview();
  }
}

TEST(MoreApps, AFailedFetchChangesNothingAndTheNextAppearanceAsksAgain) {
  // Five days is past the limit, so each appearance has a reason to fetch while the cached list is
  // there to fall back on.
  auto app = launchWithCache(cachedList(), now() - 5 * kDay);
  // Read back from the store, so the check below can ask for exact equality: an untouched value
  // has no rounding to allow for.
  const double before = UserDefaults::standard().doubleForKey("getMoreAppInterval");
  demosite::Fault down;
  down.status = 500;
  // Faults are keyed by the path without its leading slash, while the request log keeps the slash.
  site().setFault("blog/moreapp.html", down);
  auto tab = freshTab(*app);
  site().clearLog();
  // The log is not cleared between the rounds, so the total must equal the number of appearances:
  // 1 after the first, 2 after the second.
  for (int appearance = 1; appearance <= 2; ++appearance) {
    driver().window()->addSubview(tab->view());
    ASSERT_TRUE(pumpUntil([&] { return moreAppFetches() == appearance; }));
    // The request is logged before its reply has been dealt with; this pause lets the failure
    // reach the tab before its state is checked.
    pumpUntil([] { return false; }, 0.5);
    EXPECT_EQ(UserDefaults::standard().doubleForKey("getMoreAppInterval"), before);
    EXPECT_EQ(tab->appUrlsArray()->size(), 2u);
    EXPECT_FALSE(tab->alreadyLoadMoreApp());
    // Leaving the window makes the next addSubview a new appearance.
    tab->view()->removeFromSuperview();
  }
}

// Uses lists of unequal length, three names against four identifiers, to show that the identifiers
// decide the number of rows and that a row without a name is still usable.
TEST(MoreApps, AppliedPageIsCachedAndRowsFollowTheStoreIdentifiers) {
  auto app = launchWithCache(foundation::Value(), std::nullopt);
  // The demo site is shared by the tests, so its own text is kept here and put back at the end.
  const std::string original = site().moreAppText();
  site().setMoreAppText("x.png;y.png;z.png$0000$甲;乙;丙$0000$一;二;三$0000$id1;id2;id3;id4");
  auto tab = freshTab(*app);
  driver().window()->addSubview(tab->view());
  ASSERT_TRUE(pumpUntil([&] { return tab->alreadyLoadMoreApp(); }));
  EXPECT_EQ(app->moreAppIcons(), "x.png;y.png;z.png");
  const auto cache = UserDefaults::standard().objectForKey("moreAppData");
  EXPECT_EQ(cache.get("name").stringValue(), "甲;乙;丙");
  EXPECT_EQ(cache.get("discription").stringValue(), "一;二;三");
  // The identifiers go into the cache as a list, already split, unlike the names and descriptions,
  // which keep their semicolons.
  EXPECT_EQ(cache.get("url").stringList(), (std::vector<std::string>{"id1", "id2", "id3", "id4"}));

  auto list = tab->moreAppTableView();
  ASSERT_EQ(tab->numberOfRowsInSection(*list, 0), 4);
  // Asks the tab as data source instead of the table, so a row gets its cell whether or not it is
  // on screen.
  auto row = [&](int i) {
    return std::dynamic_pointer_cast<AppCell>(tab->cellForRowAtIndexPath(*list, ui::IndexPath::forRow(i, 0)));
  };
  EXPECT_EQ(row(2)->titleLabel()->text(), "丙");
  EXPECT_EQ(row(2)->authorLabel()->text(), "三");
  EXPECT_EQ(row(3)->titleLabel()->text(), "") << "three names for four identifiers";

  // Has to exist before the row is selected, to catch the address opened by the selection.
  searchtest::OpenedUrls opened;
  tab->didSelectRowAtIndexPath(*list, ui::IndexPath::forRow(3, 0));
  // Row 3 has no name, yet its identifier "id4" goes into the store address unchanged.
  EXPECT_EQ(opened.next(), std::string(searchtest::kStoreHost) + "/cn/app/id4?l=en&mt=8");
  tab->view()->removeFromSuperview();
  site().setMoreAppText(original);
}

TEST(MoreApps, TheDefaultPageShowsItsIconsThroughTheLoader) {
  auto app = launchWithCache(foundation::Value(), std::nullopt);
  auto tab = freshTab(*app);
  driver().window()->addSubview(tab->view());
  ASSERT_TRUE(pumpUntil([&] { return tab->alreadyLoadMoreApp(); }));
  driver().flush();
  // Asks the table this time, which returns the cell it is showing, the one whose picture is to be
  // filled in.
  auto cell = std::dynamic_pointer_cast<AppCell>(
      tab->moreAppTableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(cell);
  // The picture comes after the list, so the cell first exists without one and the loop has to
  // turn until it arrives.
  ASSERT_TRUE(pumpUntil([&] { return cell->sImgView()->image() != nullptr; }));
  EXPECT_EQ(cell->iconImageView()->cornerRadius(), 5);
  EXPECT_EQ(cell->titleLabel()->text(), "漫画速递");
  tab->view()->removeFromSuperview();
}

TEST(MoreTab, SettingsRowsAndTheRatingPage) {
  auto app = searchtest::launchFull();
  auto tab = app->moreViewController();
  searchtest::showTab(*app, tab);
  auto list = tab->settingTableView();
  EXPECT_EQ(tab->numberOfRowsInSection(*list, 0), 3);
  // The null entry marks the row whose text is put together in the loop, because it contains the
  // contact address.
  const char* texts[] = {"📱设置  点击此处进行设置", "💓亲 觉得好点击此处给个好评吧", nullptr};
  for (int i = 0; i < 3; ++i) {
    auto cell = std::dynamic_pointer_cast<settingCell>(tab->cellForRowAtIndexPath(*list, ui::IndexPath::forRow(i, 0)));
    ASSERT_TRUE(cell);
    const std::string expected =
        texts[i] ? texts[i] : std::string("📫邮箱:") + searchtest::kContactMail + " 欢迎来信";
    EXPECT_EQ(cell->gotoScoreLabel()->text(), expected);
  }
  EXPECT_EQ(tab->moreTipLabel()->frame(), (ui::Rect{2, 199, 316, 20}));
  // The list starts where the tip label ends: 199 + 20 = 219.
  EXPECT_EQ(tab->moreAppTableView()->frame(), (ui::Rect{2, 219, 316, 191}));

  searchtest::OpenedUrls opened;
  // A tap needs a label that stands in the window, so the cell comes from the table and not from
  // the data source as in the loop above.
  auto rating = std::dynamic_pointer_cast<settingCell>(list->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
  ASSERT_TRUE(rating);
  driver().tapView(rating->gotoScoreLabel());
  EXPECT_EQ(opened.next(), std::string(searchtest::kStoreHost) + "/cn/app/id" + searchtest::kStoreNumber + "?l=en&mt=8");
}

TEST(MoreTab, LeavingOrTouchingTheTabStoresTheMagnifyOnceTheFirstRowExists) {
  auto app = searchtest::launchFull();
  UserDefaults::standard().setObject("g_magnify", {});
  auto tab = freshTab(*app);
  // This tab's view was never put in the window, so its table has made no first row and there is
  // no value to store.
  tab->editEndProc();
  EXPECT_TRUE(UserDefaults::standard().objectForKey("g_magnify").isNil()) << "no first row yet";

  searchtest::showTab(*app, app->moreViewController());
  driver().tap({300, 40});  // on the title bar, outside the lists
  // The number is stored as text with six decimals, so 2.5 reads "2.500000".
  EXPECT_EQ(UserDefaults::standard().stringForKey("g_magnify"), "2.500000");
  // Emptied again, so the value found after the change of tab can only have been written by
  // leaving.
  UserDefaults::standard().setObject("g_magnify", {});
  searchtest::showTab(*app, app->bookStoreSearchController());
  EXPECT_EQ(UserDefaults::standard().stringForKey("g_magnify"), "2.500000") << "stored as the tab went away";
  EXPECT_FLOAT_EQ(g_magnify, 2.5f);
}
