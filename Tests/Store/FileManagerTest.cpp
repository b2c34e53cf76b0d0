// The local store on real files in the test's temporary Caches folder:
// reading positions, the collection, the daily caches, the download progress
// and the chapter image lists.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Base/ABC.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/PropertyList.h"
#include "Src/Site/FileManager.h"

using foundation::Date;
using foundation::Value;

namespace {

// The store is one shared object that outlives a test, so tests are kept apart by emptying the
// folder its files lie in. cachePath gives the path behind a file name, for tests that damage or
// inspect a file without the store's help.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from an empty Caches folder.
    std::error_code ec;
    // With the error code a Caches folder that does not exist yet gives an empty loop instead of
    // an exception.
    for (const auto& e : std::filesystem::directory_iterator(foundation::folders::caches(), ec))
      std::filesystem::remove_all(e.path(), ec);
  }
  FileManager& store() { return *FileManager::sharedFileManager(); }
  static std::string cachePath(const std::string& name) { return ABC::getFilePathWithUrl(name); }
  // The url is what the collection tells entries apart by; the label lets a test see which of two
  // entries with one url was kept.
  static Value entry(const std::string& url, const std::string& label) {
    return Value::dict({{"url", url}, {"label", label}, {"imgUrl", "pic/" + label + ".jpg"}});
  }
};

// A "yyyy-MM-dd HH:mm:ss" text in local time.
Date localDate(const std::string& text) {
  struct tm t {};
  EXPECT_NE(strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &t), nullptr) << text;
  // -1 lets mktime work out whether daylight saving applies; the 0 from the zeroed struct would
  // shift a summer time by an hour.
  t.tm_isdst = -1;
  return Date::fromUnix(static_cast<double>(std::mktime(&t)));
}

// ---- reading positions ---------------------------------------------------------

TEST_F(StoreTest, LastReadRoundTrip) {
  EXPECT_TRUE(store().getLastReadDataWithBookUrl("manhua/1/").isNil());
  store().addLastReadImgIndex(3, "第1话", "manhua/1/");
  store().addLastReadImgIndex(7, "第2话", "manhua/2/");
  store().addLastReadImgIndex(9, "第3话", "manhua/1/");  // replaces the book's entry only
  store().addLastReadImgIndex(1, "", "manhua/1/");       // no title: nothing
  store().addLastReadImgIndex(1, "第9话", "");           // no book: nothing
  // A book has one position, not one for each chapter: chapter 3 with index 9 took the place of
  // chapter 1 with index 3, and the two calls with an empty title or book changed nothing.
  EXPECT_EQ(store().getLastReadDataWithBookUrl("manhua/1/"), Value::dict({{"chapter", "第3话"}, {"index", 9}}));
  EXPECT_EQ(store().getLastReadDataWithBookUrl("manhua/2/"), Value::dict({{"chapter", "第2话"}, {"index", 7}}));
  EXPECT_TRUE(store().getLastReadDataWithBookUrl("").isNil());

  // A file that is no dictionary reads as none and is started anew.
  ASSERT_TRUE(ABC::writeToFile(Value::array({Value(1)}), "lastReadData.plist"));
  EXPECT_TRUE(store().getLastReadDataWithBookUrl("manhua/2/").isNil());
  store().addLastReadImgIndex(0, "第1话", "manhua/5/");
  // The unusable array is dropped, not merged: the file holds the new book alone. Its index 0 is a
  // real position and is stored.
  EXPECT_EQ(ABC::readFromFileWithName("lastReadData.plist").count(), 1u);
}

// ---- collection -------------------------------------------------------------------

TEST_F(StoreTest, CollectionAddsOncePerUrlAndRemovesByUrl) {
  EXPECT_TRUE(store().getCollectionDatas().isNil());
  EXPECT_FALSE(store().isCollectionedBook("manhua/1/"));
  store().addACollectionInFileWithData(entry("manhua/1/", "one"));
  store().addACollectionInFileWithData(entry("manhua/2/", "two"));
  store().addACollectionInFileWithData(entry("manhua/1/", "other label"));  // already there
  store().addACollectionInFileWithData(Value());
  // The first entry for a url stays: the later one labelled "other label" is refused, and so is
  // the nil.
  EXPECT_EQ(store().getCollectionDatas(), Value::array({entry("manhua/1/", "one"), entry("manhua/2/", "two")}));
  EXPECT_TRUE(store().isCollectionedBook("manhua/2/"));
  EXPECT_FALSE(store().isCollectionedBook("manhua/2"));  // exact text

  // Nothing matches: the file is not rewritten.
  const auto before = std::filesystem::last_write_time(cachePath("collectionData.plist"));
  // Both bytes and write time are compared, because a rewrite with the same content would leave
  // the bytes equal and show only in the time.
  const auto bytes = foundation::readFileBytes(cachePath("collectionData.plist"));
  store().removeCollectionInFIle({"manhua/9/"});
  store().removeCollectionInFIle({});
  EXPECT_EQ(foundation::readFileBytes(cachePath("collectionData.plist")), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(cachePath("collectionData.plist")), before);

  store().removeCollectionInFIle({"manhua/9/", "manhua/1/"});
  EXPECT_EQ(store().getCollectionDatas(), Value::array({entry("manhua/2/", "two")}));
}

TEST_F(StoreTest, CollectionRemovalTakesDuplicatesAndDamageIsReplaced) {
  const Value a = entry("manhua/1/", "one");
  const Value b = entry("manhua/2/", "two");
  // Written past the store, because its own add refuses a second entry with the same url; both
  // copies must go in one removal.
  ASSERT_TRUE(ABC::writeToFile(Value::array({a, b, a}), "collectionData.plist"));
  store().removeCollectionInFIle({"manhua/1/"});
  EXPECT_EQ(store().getCollectionDatas(), Value::array({b}));

  // A collection file cut short reads as none and is kept aside before the
  // next addition writes a new one.
  const std::string whole = foundation::plist::toXml(Value::array({a, b}));
  // Losing the last 40 characters takes the closing tags away, so the text no longer parses as a
  // property list.
  const std::string cut = whole.substr(0, whole.size() - 40);
  ASSERT_TRUE(foundation::writeFileAtomically(cachePath("collectionData.plist"), cut));
  EXPECT_TRUE(store().getCollectionDatas().isNil());
  store().addACollectionInFileWithData(a);
  EXPECT_EQ(store().getCollectionDatas(), Value::array({a}));
  EXPECT_EQ(foundation::readFileBytes(cachePath("collectionData.plist.damaged")),
            foundation::Bytes(cut.begin(), cut.end()));
}

// A collection file that reads is kept whatever its encoding; one that exists
// but is no array is kept aside whole before the next addition replaces it.
TEST_F(StoreTest, CollectionOfAnotherKindIsKeptAsideBeforeTheNextAddition) {
  const Value a = entry("manhua/1/", "海贼王");
  const Value b = entry("manhua/2/", "火影");
  // The XML as UTF-16LE with its byte-order mark (every character of it is
  // in the basic plane).
  std::string utf16 = "\xFF\xFE";
  const std::string xml = foundation::plist::toXml(Value::array({a}));
  for (std::size_t i = 0; i < xml.size();) {
    const auto c = static_cast<unsigned char>(xml[i]);
    // The first byte of a UTF-8 character tells its length: below 0x80 one byte, below 0xE0 two,
    // otherwise three. Four cannot occur here, which also means that no surrogate pairs are
    // needed.
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
    unsigned unit = length == 1 ? c : length == 2 ? c & 0x1F : c & 0x0F;
    // Each following byte adds six bits. "海" is E6 B5 B7: 0x06, then 0x1B5, then 0x6D77, written
    // low byte first as 77 6D.
    for (int k = 1; k < length; ++k) unit = unit << 6 | (static_cast<unsigned char>(xml[i + k]) & 0x3F);
    utf16 += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    i += static_cast<std::size_t>(length);
  }

  const struct {
    const char* what;
    std::string bytes;
    bool keptAside;
  } cases[] = {
      {"UTF-16 with its byte-order mark", utf16, false},
      {"a dictionary", foundation::plist::toXml(Value::dict({{"url", "manhua/1/"}})), true},
      {"plain text", "manhua/1/ 海贼王\n", true},
      {"a property list of a text", foundation::plist::toXml(Value("manhua/1/")), true},
      {"a picture", std::string("\x89PNG\r\n\x1a\n", 8), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = cachePath("collectionData.plist");
    foundation::removeFile(path + ".damaged");
    ASSERT_TRUE(foundation::writeFileAtomically(path, c.bytes));
    EXPECT_TRUE(store().addACollectionInFileWithData(b));
    // A file that was kept aside starts the collection anew with b alone; a readable one keeps a
    // and has b added, and no copy is made.
    if (c.keptAside) {
      EXPECT_EQ(store().getCollectionDatas(), Value::array({b}));
      EXPECT_EQ(foundation::readFileBytes(path + ".damaged"), foundation::Bytes(c.bytes.begin(), c.bytes.end()));
    } else {
      EXPECT_EQ(store().getCollectionDatas(), Value::array({a, b}));
      EXPECT_FALSE(foundation::fileExists(path + ".damaged"));
    }
  }
  // A folder in the file's place is moved aside too, so the addition is stored.
  const std::string path = cachePath("collectionData.plist");
  foundation::removeFile(path);
  std::filesystem::remove_all(path + ".damaged");
  // The folder has something in it, so the test sees that its contents move along and are not
  // deleted.
  ASSERT_TRUE(foundation::createDirectories(path + "/inside"));
  EXPECT_TRUE(store().addACollectionInFileWithData(b));
  EXPECT_EQ(store().getCollectionDatas(), Value::array({b}));
  EXPECT_TRUE(std::filesystem::is_directory(path + ".damaged/inside"));
}

TEST_F(StoreTest, DamagedProgressAndPageListsAreKeptAside) {
  store().saveInFileWithAllCount(3, "manhua/1/", "第1话");
  store().saveInFileWithImgUrls({"a.jpg", "b.jpg"}, "manhua/1/", "第1话");
  store().saveInFileWithTopData(Value::dict({{"list", Value::strings({"x"})}}));
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(foundation::folders::caches()))
    files.push_back(e.path().string());
  // One file for each of the three saves. The folder is listed because the names of two of them
  // contain a hash.
  ASSERT_EQ(files.size(), 3u);
  for (const auto& f : files) {
    auto bytes = foundation::readFileBytes(f);
    ASSERT_TRUE(bytes);
    bytes->at(bytes->size() / 2) = 0;  // a NUL in the middle
    ASSERT_TRUE(foundation::writeFileAtomically(f, *bytes));
  }
  // No save follows here: for these files the read itself moves the damaged one aside and then
  // answers nil.
  EXPECT_TRUE(store().getImgCountFromeFileWithBook("manhua/1/").isNil());
  EXPECT_TRUE(store().getImgUrlsFromeFileWithBook("manhua/1/", "第1话").isNil());
  EXPECT_TRUE(store().getTopDataFromeFile().isNil());
  for (const auto& f : files) {
    EXPECT_FALSE(foundation::fileExists(f)) << f;
    EXPECT_TRUE(foundation::fileExists(f + ".damaged")) << f;
  }
}

// ---- cached pages and the new-day test ----------------------------------------------

TEST_F(StoreTest, CachedPagesKeepTheirSaveTime) {
  const Value record = Value::dict({{"ComicName", Value::strings({"a", "b"})}, {"showDate", "01-01 00:00:00"}});
  // The three cached pages obey the same rules, so each brings its save, read and date calls and
  // runs through one loop.
  struct Page {
    std::function<void(const Value&)> save;
    std::function<Value()> read;
    std::function<std::string()> date;
  } pages[] = {
      {[&](const Value& r) { store().saveInFileWithTopData(r); }, [&] { return store().getTopDataFromeFile(); },
       [&] { return store().getTopUpdateDate(); }},
      {[&](const Value& r) { store().saveInFileWithUpdateData(r); }, [&] { return store().getUpdateDataFromeFile(); },
       [&] { return store().getUpdateUpdateDate(); }},
      {[&](const Value& r) { store().saveInFileWithDetailData(r, "manhua/3/"); },
       [&] { return store().getDetailDataFromeFileWithBook("manhua/3/"); },
       [&] { return store().getDetailUpdateDateOfBook("manhua/3/"); }},
  };
  for (const Page& p : pages) {
    EXPECT_TRUE(p.read().isNil());
    EXPECT_EQ(p.date(), "");
    p.save(Value());
    EXPECT_TRUE(p.read().isNil());
    const Date before = Date::now();
    p.save(record);
    Value stored = p.read();
    EXPECT_EQ(stored.get("ComicName"), record.get("ComicName"));
    // The old save time was replaced by now.
    EXPECT_EQ(stored.get("showDate").string(), p.date());
    // Compared by month and day only, as the save happens a moment after the time taken above.
    EXPECT_EQ(FileManager::dateStringToStrings(p.date()), FileManager::dateToStrings(before));
    EXPECT_FALSE(FileManager::isNewDayForShowDate(p.date(), Date::now()));
  }
  EXPECT_TRUE(ABC::fileExistsWithName("detailData_" + ABC::md5("manhua/3/") + ".plist"));
  EXPECT_TRUE(store().getDetailDataFromeFileWithBook("manhua/4/").isNil());
  EXPECT_TRUE(store().getDetailDataFromeFileWithBook("").isNil());
}

TEST(DayKeys, SplitsMonthAndDay) {
  // The text before the space must split at "-" into exactly two parts. "0102" gives one and
  // "1-2-3" three, and both yield an empty key rather than a wrong day.
  struct Case {
    std::string text;
    std::vector<std::string> key;
  } cases[] = {
      {"12-31 23:59:59", {"12", "31"}},
      {"01-02", {"01", "02"}},
      {"0102 10:00:00", {}},
      {"1-2-3 10:00:00", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FileManager::dateStringToStrings(c.text), c.key) << c.text;
  // Month and day are padded to two digits, so that they can be compared as text with a stored
  // "03-07".
  EXPECT_EQ(FileManager::dateToStrings(localDate("2026-03-07 08:09:10")), (std::vector<std::string>{"03", "07"}));
}

TEST(DayKeys, NewDayComparesMonthAndDayOnly) {
  // Elapsed time does not count: one second after "12-31 23:59:59" the page is stale. "11-30"
  // against "12-30" shows that the month counts as well as the day, and a text without a readable
  // date is stale.
  struct Case {
    std::string showDate;
    std::string now;
    bool stale;
  } cases[] = {
      {"12-31 23:59:59", "2026-01-01 00:00:00", true},
      {"12-31 23:59:59", "2026-12-31 08:00:00", false},  // another year, same day: fresh
      {"12-31 23:59:59", "2026-12-30 23:59:59", true},
      {"11-30 10:00:00", "2026-12-30 10:00:00", true},
      {"12-30 00:00:00", "2026-12-30 23:59:59", false},
      {"", "2026-12-30 10:00:00", true},
      {"garbage", "2026-12-30 10:00:00", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileManager::isNewDayForShowDate(c.showDate, localDate(c.now)), c.stale) << c.showDate << " / " << c.now;
  }
}

TEST(PercentEncoding, EscapesReservedCharactersAndRoundTrips) {
  // A space becomes "%20" and not "+", and "/" is escaped too, so the result can stand as a single
  // value in a query.
  EXPECT_EQ(FileManager::urlEncodedString("a b/c?d=e&f"), "a%20b%2Fc%3Fd%3De%26f");
  EXPECT_EQ(FileManager::urlEncodedString("-._~AZaz09"), "-._~AZaz09");
  EXPECT_EQ(FileManager::urlEncodedString("漫"), "%E6%BC%AB");
  const std::string all = "!*'();:@&=+$,/?%#[] 漫画\"<>";
  // One at a time, so that a character left as it is cannot hide behind the others. "%" is among
  // them: unescaped, it would make the decoding ambiguous.
  for (char c : std::string("!*'();:@&=+$,/?%#[]")) {
    EXPECT_EQ(FileManager::urlEncodedString(std::string(1, c)).front(), '%') << c;
  }
  EXPECT_EQ(FileManager::urlDecodedString(FileManager::urlEncodedString(all)), all);
  EXPECT_EQ(FileManager::urlDecodedString("100%"), "100%");
  // A "%" without two hex digits stays as text and decoding goes on behind it: "%zz" is kept,
  // "%41" becomes "A".
  EXPECT_EQ(FileManager::urlDecodedString("%zz%41"), "%zzA");
}

// ---- download progress -----------------------------------------------------------------

struct Step {
  // Index stands for a saved page (saveInFileWithDownloadedIndex), Count for the chapter's size
  // becoming known (saveInFileWithAllCount); n is the page index or the size.
  enum Kind { Index, Count } kind;
  long long n;
};

// An unfinished chapter keeps the list of its distinct page indexes. Once every index from 0 to
// size - 1 is in the list, whichever of the two calls brings that about, the list is dropped and
// only the two equal counts stay.
TEST_F(StoreTest, ProgressStateMachine) {
  const Value kNone;
  // An imageCount below 0 means that the size is not known, and the key is left out. downloadCOunt
  // is the length of the list, so it can equal imageCount in an unfinished chapter: {0, 5, 1} of 3
  // still lacks page 2. The counts alone do not show that a chapter is complete.
  auto list = [](std::vector<long long> indexes, long long imageCount = -1) {
    Value list;
    for (long long i : indexes) list.append(Value(i));
    Value e = Value::dict({{"downloadIndex", list}, {"downloadCOunt", Value(static_cast<long long>(indexes.size()))}});
    if (imageCount >= 0) e.set("imageCount", Value(imageCount));
    return e;
  };
  auto complete = [](long long n) { return Value::dict({{"imageCount", Value(n)}, {"downloadCOunt", Value(n)}}); };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Value entry;
  } cases[] = {
      {"first save", {{Step::Index, 5}}, list({5})},
      {"repeated index", {{Step::Count, 4}, {Step::Index, 0}, {Step::Index, 1}, {Step::Index, 1}, {Step::Index, 2}},
       list({0, 1, 2}, 4)},
      {"last image completes",
       {{Step::Count, 4}, {Step::Index, 0}, {Step::Index, 1}, {Step::Index, 1}, {Step::Index, 2}, {Step::Index, 3}},
       complete(4)},
      {"size after the indexes", {{Step::Index, 2}, {Step::Count, 1}}, list({2}, 1)},
      {"size after the indexes, then the missing one", {{Step::Index, 2}, {Step::Count, 1}, {Step::Index, 0}},
       complete(1)},
      {"indexes past the end do not count", {{Step::Count, 3}, {Step::Index, 0}, {Step::Index, 5}, {Step::Index, 1}},
       list({0, 5, 1}, 3)},
      {"indexes past the end, then the last page",
       {{Step::Count, 3}, {Step::Index, 0}, {Step::Index, 5}, {Step::Index, 1}, {Step::Index, 2}}, complete(3)},
      {"a count that shrank completes",
       {{Step::Count, 5}, {Step::Index, 0}, {Step::Index, 1}, {Step::Index, 2}, {Step::Count, 2}}, complete(2)},
      {"all indexes in before the size", {{Step::Index, 1}, {Step::Index, 0}, {Step::Count, 2}}, complete(2)},
      {"a single page", {{Step::Count, 1}, {Step::Index, 0}}, complete(1)},
      {"a complete chapter counts anew", {{Step::Count, 2}, {Step::Index, 0}, {Step::Index, 1}, {Step::Index, 1}},
       list({1}, 2)},
      {"a size alone", {{Step::Count, 6}}, Value::dict({{"imageCount", Value(6)}})},
      {"negative index and count: nothing", {{Step::Index, -1}, {Step::Count, -3}}, kNone},
  };
  int book = 0;
  for (const Case& c : cases) {
    // A book of its own gives each case a fresh file, so no case starts from the state of the one
    // before.
    const std::string bookUrl = "manhua/" + std::to_string(++book) + "/";
    for (const Step& s : c.steps) {
      if (s.kind == Step::Index) {
        store().saveInFileWithDownloadedIndex(s.n, bookUrl, "第1话");
      } else {
        store().saveInFileWithAllCount(s.n, bookUrl, "第1话");
      }
    }
    // The raw file is read because the getters do not show the index list. Shrinking the size
    // completes a chapter too: with 0, 1, 2 of 5 stored, a size of 2 needs only 0 and 1. A page
    // saved again after completion starts a new list, here {1} of 2.
    Value file = ABC::readFromFileWithName("downloadInfo_" + ABC::md5(bookUrl) + ".plist");
    EXPECT_EQ(file.get("第1话"), c.entry) << c.what;
  }
}

TEST_F(StoreTest, ProgressCountsAndRemoval) {
  const std::string book = "manhua/8/";
  EXPECT_TRUE(store().getImgCountFromeFileWithBook(book).isNil());
  EXPECT_TRUE(store().getDownloadedCountOfBook(book).isNil());
  EXPECT_TRUE(store().getDownloadedAndAllCountOfBook(book).isNil());

  store().saveInFileWithAllCount(3, book, "a");
  store().saveInFileWithDownloadedIndex(0, book, "a");
  store().saveInFileWithDownloadedIndex(4, book, "b");  // no size yet
  store().saveInFileWithAllCount(2, book, "c");
  store().saveInFileWithDownloadedIndex(0, book, "c");
  store().saveInFileWithDownloadedIndex(1, book, "c");

  // Chapter b has a page but no size, so it is among the done counts and missing from the sizes; c
  // is complete and still counted.
  const Value images = Value::dict({{"a", 3}, {"c", 2}});
  const Value done = Value::dict({{"a", 1}, {"b", 1}, {"c", 2}});
  EXPECT_EQ(store().getImgCountFromeFileWithBook(book), images);
  EXPECT_EQ(store().getDownloadedCountOfBook(book), done);
  EXPECT_EQ(store().getDownloadedAndAllCountOfBook(book),
            Value::dict({{"downloadCOunt", done}, {"imageCount", images}}));

  store().removeDownloadedRecordFromeFileWithBook(book, "zzz");  // no such chapter
  store().removeDownloadedRecordFromeFileWithBook(book, "a");
  EXPECT_EQ(store().getDownloadedCountOfBook(book), Value::dict({{"b", 1}, {"c", 2}}));
  store().removeDownloadedRecordFromeFileWithBook(book, "b");
  store().removeDownloadedRecordFromeFileWithBook(book, "c");
  // The last chapter took the file with it.
  EXPECT_FALSE(ABC::fileExistsWithName("downloadInfo_" + ABC::md5(book) + ".plist"));

  store().saveInFileWithDownloadedIndex(0, book, "d");
  store().removeAllDownloadedRecordWithBook(book);
  EXPECT_FALSE(ABC::fileExistsWithName("downloadInfo_" + ABC::md5(book) + ".plist"));
  store().removeAllDownloadedRecordWithBook(book);  // nothing left: silent
}

TEST_F(StoreTest, DamagedProgressFileCountsAsAbsent) {
  const std::string book = "manhua/9/";
  const std::string path = cachePath("downloadInfo_" + ABC::md5(book) + ".plist");
  ASSERT_TRUE(foundation::writeFileAtomically(path, std::string("\x01\x02 not a list")));
  EXPECT_TRUE(store().getDownloadedCountOfBook(book).isNil());
  store().saveInFileWithDownloadedIndex(2, book, "x");
  EXPECT_EQ(store().getDownloadedCountOfBook(book), Value::dict({{"x", 1}}));
}

// ---- chapter image lists ------------------------------------------------------------------

TEST_F(StoreTest, ImageListsAndTheirImages) {
  const std::vector<std::string> urls{"imgs/1/1/001.jpg", "imgs/1/1/002.png", "imgs/1/1/003.gif"};
  // An empty list is not stored, so a read gives nil and not a list without pages.
  store().saveInFileWithImgUrls({}, "manhua/1/", "第1话");
  EXPECT_TRUE(store().getImgUrlsFromeFileWithBook("manhua/1/", "第1话").isNil());
  store().saveInFileWithImgUrls(urls, "manhua/1/", "第1话");
  EXPECT_EQ(store().getImgUrlsFromeFileWithBook("manhua/1/", "第1话"), Value::strings(urls));
  EXPECT_EQ(ABC::readFromFileWithName("imageUrlInfo_" + ABC::md5("manhua/1/第1话") + ".plist").get("imageCount"),
            Value(3));

  // Book path and title run together in the name.
  store().saveInFileWithImgUrls({"x.jpg"}, "A", "BC");
  EXPECT_EQ(store().getImgUrlsFromeFileWithBook("AB", "C"), Value::strings({"x.jpg"}));

  // The images are stored under the suffix "jpg" whatever their address ends in, so the checks
  // must ask with the same one.
  for (const std::string& u : urls) ASSERT_TRUE(ABC::s_writeToFile({1, 2, 3}, u, "jpg"));
  // The stored list is what names the image files, so it has to be read before it is removed;
  // without it they could not be found.
  store().removeImgAndUrlRecordWithBook("manhua/1/", "第1话");
  for (const std::string& u : urls) EXPECT_FALSE(ABC::s_fileExistsWithName(u, "jpg")) << u;
  EXPECT_TRUE(store().getImgUrlsFromeFileWithBook("manhua/1/", "第1话").isNil());
  store().removeImgAndUrlRecordWithBook("manhua/1/", "第1话");  // already gone: silent

  store().removeImgUrlsFromFileWithBook("A", "BC");
  EXPECT_TRUE(store().getImgUrlsFromeFileWithBook("AB", "C").isNil());
}

TEST_F(StoreTest, RemovingABookUsesItsCachedChapterTitles) {
  const std::string book = "manhua/5/";
  store().saveInFileWithImgUrls({"i/5/1.jpg"}, book, "第1话");
  store().saveInFileWithImgUrls({"i/5/2.jpg"}, book, "第2话");
  store().saveInFileWithImgUrls({"i/5/3.jpg"}, book, "第3话");  // not in the detail page
  for (const char* u : {"i/5/1.jpg", "i/5/2.jpg", "i/5/3.jpg"}) ASSERT_TRUE(ABC::s_writeToFile({9}, u, "jpg"));

  // The chapter titles come from the cached detail page, and the file names contain a hash of book
  // and title, so without that page the lists cannot be found.
  store().removeAllImgAndUrlsWithBook(book);  // no cached detail: nothing
  EXPECT_TRUE(ABC::s_fileExistsWithName("i/5/1.jpg", "jpg"));

  store().saveInFileWithDetailData(Value::dict({{"DetailChapterName", Value::strings({"第2话", "第1话"})}}), book);
  // Titles missing from the page are passed over: chapter 3 keeps its image and its list. The
  // order of the titles does not matter.
  store().removeAllImgAndUrlsWithBook(book);
  EXPECT_FALSE(ABC::s_fileExistsWithName("i/5/1.jpg", "jpg"));
  EXPECT_FALSE(ABC::s_fileExistsWithName("i/5/2.jpg", "jpg"));
  EXPECT_TRUE(ABC::s_fileExistsWithName("i/5/3.jpg", "jpg"));
  EXPECT_TRUE(store().getImgUrlsFromeFileWithBook(book, "第1话").isNil());
  EXPECT_FALSE(store().getImgUrlsFromeFileWithBook(book, "第3话").isNil());
}

}  // namespace
