#include "Src/Site/FileManager.h"

#include <set>

#include "Base/ABC.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/Net/HttpClient.h"

using foundation::Array;
using foundation::Date;
using foundation::Dictionary;
using foundation::Value;

namespace {

const char* const kLastReadFile = "lastReadData.plist";
const char* const kCollectionFile = "collectionData.plist";
const char* const kTopFile = "comicTopData.plist";
const char* const kUpdateFile = "comicUpdateData.plist";
// splitDayKey relies on this shape: the day comes before the first space and has exactly two parts
// joined by a dash.
const char* const kShowDateFormat = "MM-dd HH:mm:ss";

// The address is hashed because its slashes could not stand in a file name.
std::string detailFileName(const std::string& bookUrl) { return "detailData_" + ABC::md5(bookUrl) + ".plist"; }
std::string progressFileName(const std::string& bookUrl) {
  return "downloadInfo_" + ABC::md5(bookUrl) + ".plist";
}
// Book path and title run together, as the names have always been made: a
// book "A" with chapter "BC" and a book "AB" with chapter "C" share a list.
std::string imageListFileName(const std::string& bookUrl, const std::string& chapter) {
  return "imageUrlInfo_" + ABC::md5(bookUrl + chapter) + ".plist";
}

// "03-09 14:05:00" gives {"03", "09"}. Text whose day has another number of parts, such as
// "2024-03-09" or "", gives an empty list, which callers take as unreadable.
std::vector<std::string> splitDayKey(const std::string& text) {
  std::string day = text.substr(0, text.find(' '));
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    std::size_t dash = day.find('-', from);
    parts.push_back(day.substr(from, dash == std::string::npos ? std::string::npos : dash - from));
    if (dash == std::string::npos) break;
    from = dash + 1;
  }
  if (parts.size() != 2) return {};
  return parts;
}

// The result refers into stored or to the static empty string. Callers pass a temporary and must
// copy the text in the same expression, as the getters below do by returning std::string by value.
const std::string& showDateOf(const Value& stored) {
  static const std::string none;
  const Value& d = stored.get("showDate");
  return d.isString() ? d.string() : none;
}

Value readDictionary(const std::string& name) { return ABC::readFromFileWithName(name, Value::Type::Dictionary); }

Value freshProgress(long long index) {
  return Value::dict({{"downloadIndex", Value::array({Value(index)})}, {"downloadCOunt", Value(1)}});
}

// A chapter is complete once its recorded indexes cover every page 0..N-1;
// indexes past the end, or left from a larger count, do not count.
void reduceIfComplete(Value& entry) {
  const Value& countValue = entry.get("imageCount");
  const Value& list = entry.get("downloadIndex");
  if (!countValue.isNumber() || !list.isArray()) return;
  // n is copied out first because countValue and list refer into entry, which is replaced at the
  // end.
  const long long n = countValue.intValue();
  if (n <= 0) return;
  // The set keeps a repeated index from counting twice. With imageCount 3 and indexes 0, 2, 5, 1
  // it ends as {0, 1, 2}: 5 is out of range, the size equals 3, and the chapter is complete.
  std::set<long long> covered;
  for (const Value& i : list.array()) {
    long long k = i.intValue();
    if (i.isNumber() && k >= 0 && k < n) covered.insert(k);
  }
  if (static_cast<long long>(covered.size()) != n) return;
  // The index list is dropped on completion, leaving two equal counts.
  // saveInFileWithDownloadedIndex therefore has to cope with entries that have no list.
  entry = Value::dict({{"imageCount", Value(n)}, {"downloadCOunt", Value(n)}});
}

bool listHolds(const Value& list, long long index) {
  for (const Value& i : list.array()) {
    if (i.isNumber() && i.intValue() == index) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<FileManager> FileManager::sharedFileManager() { return foundation::sharedInstance<FileManager>(); }

// ---- reading positions ------------------------------------------------------------

Value FileManager::getLastReadDataWithBookUrl(const std::string& bookUrl) {
  if (bookUrl.empty()) return {};
  return ABC::readFromFileWithName(kLastReadFile, Value::Type::Dictionary).get(bookUrl);
}

bool FileManager::addLastReadImgIndex(long long index, const std::string& chapter, const std::string& ofBookUrl) {
  if (chapter.empty() || ofBookUrl.empty()) return false;
  Value all = ABC::readFromFileWithName(kLastReadFile, Value::Type::Dictionary);
  if (!all.isDictionary()) all = Value(Dictionary{});
  all.set(ofBookUrl, Value::dict({{"index", Value(index)}, {"chapter", Value(chapter)}}));
  return ABC::writeToFile(all, kLastReadFile);
}

// ---- collection -----------------------------------------------------------------------

Value FileManager::getCollectionDatas() {
  return ABC::readFromFileWithName(kCollectionFile, Value::Type::Array);
}

bool FileManager::isCollectionedBook(const std::string& bookUrl) {
  const Value all = getCollectionDatas();
  for (const Value& entry : all.array()) {
    const Value& url = entry.get("url");
    if (url.isString() && url.string() == bookUrl) return true;
  }
  return false;
}

bool FileManager::addACollectionInFileWithData(const Value& entry) {
  if (!entry.isDictionary()) return false;
  Value all = getCollectionDatas();
  const Value& url = entry.get("url");
  for (const Value& e : all.array()) {
    if (e.get("url") == url) return true;
  }
  if (!all.isArray()) all = Value(Array{});
  all.append(entry);
  return ABC::writeToFile(all, kCollectionFile);
}

bool FileManager::removeCollectionInFIle(const std::vector<std::string>& bookUrls) {
  if (bookUrls.empty()) return true;
  Value all = getCollectionDatas();
  if (!all.isArray()) return true;
  const std::set<std::string> wanted(bookUrls.begin(), bookUrls.end());
  Array matched;
  for (const Value& e : all.array()) {
    const Value& url = e.get("url");
    if (url.isString() && wanted.count(url.string())) matched.push_back(e);
  }
  if (matched.empty()) return true;
  // Whole-entry equality, so duplicates of a matched entry go too.
  Array kept;
  for (const Value& e : all.array()) {
    bool drop = false;
    for (const Value& m : matched) drop = drop || e == m;
    if (!drop) kept.push_back(e);
  }
  return ABC::writeToFile(Value(std::move(kept)), kCollectionFile);
}

// ---- cached pages ------------------------------------------------------------------------

bool FileManager::saveCachedPage(const Value& record, const std::string& name) {
  if (!record.isDictionary()) return false;
  Value copy = record;
  copy.set("showDate", Value(foundation::formatDate(Date::now(), kShowDateFormat)));
  return ABC::writeToFile(copy, name);
}

std::string FileManager::getTopUpdateDate() { return showDateOf(getTopDataFromeFile()); }
Value FileManager::getTopDataFromeFile() { return readDictionary(kTopFile); }
bool FileManager::saveInFileWithTopData(const Value& record) { return saveCachedPage(record, kTopFile); }

std::string FileManager::getUpdateUpdateDate() { return showDateOf(getUpdateDataFromeFile()); }
Value FileManager::getUpdateDataFromeFile() { return readDictionary(kUpdateFile); }
bool FileManager::saveInFileWithUpdateData(const Value& record) { return saveCachedPage(record, kUpdateFile); }

std::string FileManager::getDetailUpdateDateOfBook(const std::string& bookUrl) {
  return showDateOf(getDetailDataFromeFileWithBook(bookUrl));
}

Value FileManager::getDetailDataFromeFileWithBook(const std::string& bookUrl) {
  if (bookUrl.empty()) return {};
  return readDictionary(detailFileName(bookUrl));
}

bool FileManager::saveInFileWithDetailData(const Value& record, const std::string& forBookUrl) {
  if (forBookUrl.empty()) return false;
  return saveCachedPage(record, detailFileName(forBookUrl));
}

// ---- day keys ------------------------------------------------------------------------------

std::vector<std::string> FileManager::dateToStrings(Date date) {
  // The date goes through the same format and split as the saved text, so both sides of the day
  // comparison have the same zero-padded form.
  return splitDayKey(foundation::formatDate(date, kShowDateFormat));
}

std::vector<std::string> FileManager::dateStringToStrings(const std::string& text) { return splitDayKey(text); }

// "03-09 23:59:00" against a moment on 03-10 compares {"03", "09"} with {"03", "10"} and gives
// true; the time of day plays no part. Empty or unreadable text also gives true.
bool FileManager::isNewDayForShowDate(const std::string& showDate, Date now) {
  if (showDate.empty()) return true;
  std::vector<std::string> today = dateToStrings(now);
  std::vector<std::string> saved = dateStringToStrings(showDate);
  if (today.size() != 2 || saved.size() != 2) return true;
  return today[0] != saved[0] || today[1] != saved[1];
}

// ---- percent encoding -------------------------------------------------------------------------

std::string FileManager::urlEncodedString(const std::string& text) { return net::percentEncode(text); }

std::string FileManager::urlDecodedString(const std::string& text) { return net::percentDecode(text); }

// ---- download progress --------------------------------------------------------------------------

Value FileManager::readProgressLocked(const std::string& bookUrl) { return readDictionary(progressFileName(bookUrl)); }

bool FileManager::saveInFileWithDownloadedIndex(long long index, const std::string& forBookUrl,
                                                const std::string& andChapter) {
  if (index < 0 || forBookUrl.empty() || andChapter.empty()) return false;
  std::lock_guard<foundation::RecursiveLock> lock(lockString_);
  const std::string name = progressFileName(forBookUrl);
  Value book = readProgressLocked(forBookUrl);
  if (!book.isDictionary()) return ABC::writeToFile(Value::dict({{andChapter, freshProgress(index)}}), name);
  Value entry = book.get(andChapter);
  if (!entry.isDictionary()) {
    entry = freshProgress(index);
  } else if (!entry.get("downloadIndex").isArray()) {
    // A complete chapter (or one that only knows its size) that gets an index
    // again starts counting anew.
    Value counted = freshProgress(index);
    if (entry.has("imageCount")) counted.set("imageCount", entry.get("imageCount"));
    entry = std::move(counted);
  } else if (listHolds(entry.get("downloadIndex"), index)) {
    // Nothing new, unless a count that shrank has made the chapter complete.
    Value before = entry;
    reduceIfComplete(entry);
    if (entry == before) return true;
  } else {
    Value list = entry.get("downloadIndex");
    list.append(Value(index));
    entry.set("downloadCOunt", Value(static_cast<long long>(list.count())));
    entry.set("downloadIndex", std::move(list));
  }
  reduceIfComplete(entry);
  book.set(andChapter, std::move(entry));
  return ABC::writeToFile(book, name);
}

bool FileManager::saveInFileWithAllCount(long long count, const std::string& forBookUrl,
                                         const std::string& andChapter) {
  if (count < 0 || forBookUrl.empty() || andChapter.empty()) return false;
  std::lock_guard<foundation::RecursiveLock> lock(lockString_);
  Value book = readProgressLocked(forBookUrl);
  if (!book.isDictionary()) book = Value(Dictionary{});
  Value entry = book.get(andChapter);
  if (!entry.isDictionary()) entry = Value(Dictionary{});
  entry.set("imageCount", Value(count));
  reduceIfComplete(entry);
  book.set(andChapter, std::move(entry));
  return ABC::writeToFile(book, progressFileName(forBookUrl));
}

// Needs lockString_ held. Nil means the book has no record, while an empty dictionary means no
// chapter has a number under key. If "A" has both counts and "B" only an imageCount, asking for
// "downloadCOunt" returns "A" alone.
Value FileManager::countsLocked(const std::string& bookUrl, const std::string& key) {
  Value book = readProgressLocked(bookUrl);
  if (!book.isDictionary() || book.count() == 0) return {};
  Value counts = Value(Dictionary{});
  for (const auto& [chapter, entry] : book.dictionary()) {
    const Value& v = entry.get(key);
    if (v.isInteger() || v.isReal()) counts.set(chapter, Value(static_cast<long long>(v.intValue())));
  }
  return counts;
}

Value FileManager::getImgCountFromeFileWithBook(const std::string& bookUrl) {
  if (bookUrl.empty()) return {};
  std::lock_guard<foundation::RecursiveLock> lock(lockString_);
  return countsLocked(bookUrl, "imageCount");
}

Value FileManager::getDownloadedCountOfBook(const std::string& bookUrl) {
  if (bookUrl.empty()) return {};
  std::lock_guard<foundation::RecursiveLock> lock(lockString_);
  return countsLocked(bookUrl, "downloadCOunt");
}

Value FileManager::getDownloadedAndAllCountOfBook(const std::string& bookUrl) {
  if (bookUrl.empty()) return {};
  // One lock covers both reads, so a page saved by another thread cannot fall between the two
  // halves of the result.
  std::lock_guard<foundation::RecursiveLock> lock(lockString_);
  Value done = countsLocked(bookUrl, "downloadCOunt");
  if (done.isNil()) return {};
  return Value::dict({{"downloadCOunt", done}, {"imageCount", countsLocked(bookUrl, "imageCount")}});
}

void FileManager::removeDownloadedRecordFromeFileWithBook(const std::string& bookUrl,
                                                          const std::string& andChapter) {
  if (bookUrl.empty() || andChapter.empty()) return;
  std::lock_guard<foundation::RecursiveLock> lock(lockString_);
  Value book = readProgressLocked(bookUrl);
  if (!book.isDictionary() || !book.has(andChapter)) return;
  book.remove(andChapter);
  // The file goes with its last chapter, so a book without progress has no file instead of an
  // empty dictionary.
  if (book.count() == 0) {
    ABC::removeFileWithName(progressFileName(bookUrl));
  } else {
    ABC::writeToFile(book, progressFileName(bookUrl));
  }
}

void FileManager::removeAllDownloadedRecordWithBook(const std::string& bookUrl) {
  if (bookUrl.empty()) return;
  std::lock_guard<foundation::RecursiveLock> lock(lockString_);
  ABC::removeFileWithName(progressFileName(bookUrl));
}

// ---- chapter image lists ---------------------------------------------------------------------------

bool FileManager::saveInFileWithImgUrls(const std::vector<std::string>& imgUrls, const std::string& forBookUrl,
                                        const std::string& andChapter) {
  if (imgUrls.empty() || forBookUrl.empty() || andChapter.empty()) return false;
  Value list = Value::dict({{"imageUrls", Value::strings(imgUrls)},
                            {"imageCount", Value(static_cast<long long>(imgUrls.size()))}});
  return ABC::writeToFile(list, imageListFileName(forBookUrl, andChapter));
}

Value FileManager::getImgUrlsFromeFileWithBook(const std::string& bookUrl, const std::string& andChapter) {
  if (bookUrl.empty() || andChapter.empty()) return {};
  Value list = readDictionary(imageListFileName(bookUrl, andChapter));
  const Value& urls = list.get("imageUrls");
  return urls.isArray() ? urls : Value();
}

void FileManager::removeImgUrlsFromFileWithBook(const std::string& bookUrl, const std::string& andChapter) {
  if (bookUrl.empty() || andChapter.empty()) return;
  ABC::removeFileWithName(imageListFileName(bookUrl, andChapter));
}

// The images go first and the list last, because the list is where their addresses are found. If
// the work is cut short before the end, the list remains and the call can be repeated.
void FileManager::removeImgAndUrlRecordWithBook(const std::string& bookUrl, const std::string& andChapter) {
  if (bookUrl.empty() || andChapter.empty()) return;
  for (const std::string& url : getImgUrlsFromeFileWithBook(bookUrl, andChapter).stringList()) {
    ABC::s_removeFileWithName(url, "jpg");
  }
  removeImgUrlsFromFileWithBook(bookUrl, andChapter);
}

// Chapter titles come from the cached detail record, so without one nothing is removed. The detail
// record and the download progress are left in place; removeAllDownloadedRecordWithBook handles
// the latter.
void FileManager::removeAllImgAndUrlsWithBook(const std::string& bookUrl) {
  Value detail = getDetailDataFromeFileWithBook(bookUrl);
  const Value& titles = detail.get("DetailChapterName");
  if (!titles.isArray()) return;
  for (const std::string& title : titles.stringList()) removeImgAndUrlRecordWithBook(bookUrl, title);
}
