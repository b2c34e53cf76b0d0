#pragma once
// The local store: the one place that knows the names and shapes of the
// property-list files kept in the Caches folder (through ABC's plain naming
// rule): reading positions, the collection, the daily caches of the ranking,
// update and comic pages, and per book the download progress and the chapter
// image lists.
//
// Files ("%@" = the MD5 name of the book path; for image lists of the book
// path followed by the chapter title):
//   "lastReadData.plist"      book path -> {"chapter", "index"}
//   "collectionData.plist"    [{"url", "label", "imgUrl"}] in display order
//   "comicTopData.plist", "comicUpdateData.plist", "detailData_%@.plist"
//                             the cached page plus "showDate" ("MM-dd HH:mm:ss")
//   "downloadInfo_%@.plist"   chapter title -> {"downloadIndex", "downloadCOunt", "imageCount"}
//   "imageUrlInfo_%@.plist"   {"imageUrls", "imageCount"}
// Every file is read whole and written whole; writes are atomic, so a
// process killed at any moment leaves the old file or the new one. A stored
// file that is not a property list of its kind (the collection an array, the
// others dictionaries) is set aside as "<name>.damaged" when read, before
// anything is written in its place. The operations that write answer whether
// the file was written (the log says which file failed and why).
//
// Nil is spelt as an empty text: an empty book path or chapter title makes
// an operation do nothing or answer nil.
//
// Thread-safety: every read-modify-write of a progress file, and every read
// of one, holds lockString_ (one recursive lock for all books), so the
// download worker and the detail screen never lose each other's indexes. The
// other files take no lock: reading positions, the collection and the cached
// pages are written from the main thread; an image list is written once per
// chapter and read afterwards.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/Threads.h"
#include "Platform/Foundation/Value.h"

class FileManager {
 public:
  static std::shared_ptr<FileManager> sharedFileManager();

  // ---- reading positions ----------------------------------------------------
  // {"chapter", "index"} or nil.
  foundation::Value getLastReadDataWithBookUrl(const std::string& bookUrl);
  bool addLastReadImgIndex(long long index, const std::string& chapter, const std::string& ofBookUrl);

  // ---- collection -------------------------------------------------------------
  // The stored array, or nil.
  foundation::Value getCollectionDatas();
  bool isCollectionedBook(const std::string& bookUrl);
  // Appends an entry whose "url" is not collected yet; true when the entry
  // is in the stored collection afterwards.
  bool addACollectionInFileWithData(const foundation::Value& entry);
  // Removes every entry whose "url" is one of the paths; the file is left
  // untouched when none matches. False only when the file could not be written.
  bool removeCollectionInFIle(const std::vector<std::string>& bookUrls);

  // ---- cached pages -------------------------------------------------------------
  // The date operations answer the stored "showDate" ("" when there is none);
  // the file operations the stored dictionary or nil; the save operations
  // store a copy of the record with "showDate" set to now (nil: nothing).
  std::string getTopUpdateDate();
  foundation::Value getTopDataFromeFile();
  bool saveInFileWithTopData(const foundation::Value& record);
  std::string getUpdateUpdateDate();
  foundation::Value getUpdateDataFromeFile();
  bool saveInFileWithUpdateData(const foundation::Value& record);
  std::string getDetailUpdateDateOfBook(const std::string& bookUrl);
  foundation::Value getDetailDataFromeFileWithBook(const std::string& bookUrl);
  bool saveInFileWithDetailData(const foundation::Value& record, const std::string& forBookUrl);

  // ---- day keys and the once-a-day refresh rule --------------------------------
  // [month, day] as two-digit texts of a date in local time; empty when the
  // text cannot be split so.
  static std::vector<std::string> dateToStrings(foundation::Date date);
  // The same of a "MM-dd HH:mm:ss" text; empty unless the part before the
  // first blank splits at "-" into exactly two parts.
  static std::vector<std::string> dateStringToStrings(const std::string& text);
  // True when a cached page saved at showDate must be fetched again on the
  // day of now: no showDate, a day key that cannot be formed, or another month
  // or day. The year takes no part.
  static bool isNewDayForShowDate(const std::string& showDate, foundation::Date now);

  // ---- percent encoding ---------------------------------------------------------
  // UTF-8 percent escapes of everything but letters, digits and "-._~".
  static std::string urlEncodedString(const std::string& text);
  // Every "%XX" escape back to its byte.
  static std::string urlDecodedString(const std::string& text);

  // ---- download progress ---------------------------------------------------------
  // Records one stored image of a chapter. A chapter with "imageCount" N is
  // complete once its distinct indexes in 0..N-1 are N: it is then reduced to
  // {"imageCount": N, "downloadCOunt": N}.
  bool saveInFileWithDownloadedIndex(long long index, const std::string& forBookUrl,
                                     const std::string& andChapter);
  // Sets a chapter's number of images, keeping its other fields.
  bool saveInFileWithAllCount(long long count, const std::string& forBookUrl, const std::string& andChapter);
  // chapter title -> imageCount / downloadCOunt; nil when the file is missing or empty.
  foundation::Value getImgCountFromeFileWithBook(const std::string& bookUrl);
  foundation::Value getDownloadedCountOfBook(const std::string& bookUrl);
  // {"downloadCOunt": {...}, "imageCount": {...}}, nil when the file is missing or empty.
  foundation::Value getDownloadedAndAllCountOfBook(const std::string& bookUrl);
  void removeDownloadedRecordFromeFileWithBook(const std::string& bookUrl, const std::string& andChapter);
  void removeAllDownloadedRecordWithBook(const std::string& bookUrl);

  // ---- chapter image lists ----------------------------------------------------------
  bool saveInFileWithImgUrls(const std::vector<std::string>& imgUrls, const std::string& forBookUrl,
                             const std::string& andChapter);
  // The "imageUrls" array, or nil.
  foundation::Value getImgUrlsFromeFileWithBook(const std::string& bookUrl, const std::string& andChapter);
  void removeImgUrlsFromFileWithBook(const std::string& bookUrl, const std::string& andChapter);
  // Deletes the chapter's cached images (image rule, "jpg"), then its list.
  void removeImgAndUrlRecordWithBook(const std::string& bookUrl, const std::string& andChapter);
  // The same for every chapter title of the book's cached detail page.
  void removeAllImgAndUrlsWithBook(const std::string& bookUrl);

 private:
  foundation::Value readProgressLocked(const std::string& bookUrl);
  foundation::Value countsLocked(const std::string& bookUrl, const std::string& key);
  bool saveCachedPage(const foundation::Value& record, const std::string& name);

  // "download info lock": the one lock of every book's progress file.
  foundation::RecursiveLock lockString_;
};
