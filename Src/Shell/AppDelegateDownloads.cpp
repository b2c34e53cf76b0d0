// The application delegate's download bookkeeping and its progress relays.

#include <algorithm>
#include <utility>

#include "Platform/Foundation/RunLoop.h"
#include "Src/Detail/DetailViewController.h"
#include "Src/Reader/ContentViewController.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Tabs/CollectionViewController.h"

using foundation::Array;
using foundation::RunLoop;
using foundation::Value;

namespace {

bool holdsText(const Value& list, const std::string& text) {
  for (const auto& item : list.array())
    if (item.isString() && item.string() == text) return true;
  return false;
}

// Callers pass whatever get() returns without checking that the book has a list, so this relies on
// array() being iterable for a missing entry too. Elements that are not numbers are skipped.
bool holdsInteger(const Value& list, int value) {
  for (const auto& item : list.array())
    if (item.isNumber() && item.intValue() == value) return true;
  return false;
}

}  // namespace

// ---- waiting chapters ----------------------------------------------------------

void AppDelegate::addWaitDownloadChapter(const std::string& title, const std::string& ofBook) {
  if (title.empty() || ofBook.empty()) return;
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  Value list = waitDownloadChapters_.get(ofBook);
  // A title already waiting keeps its place in the queue: adding "b" to {"a", "b"} changes
  // nothing, while "c" gives {"a", "b", "c"}.
  if (holdsText(list, title)) return;
  if (!list.isArray()) list = Array{};
  list.append(title);
  waitDownloadChapters_.set(ofBook, std::move(list));
}

void AppDelegate::removeWaitDownloadOfChapter(const std::string& title, const std::string& ofBook) {
  if (ofBook.empty()) return;
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  // This refers to the entry inside the dictionary, so it may be used only while the lock is held.
  // The erase works on a separate Array, which then replaces the entry.
  const Value& stored = waitDownloadChapters_.get(ofBook);
  if (stored.count() == 0) return;
  Array list = stored.array();
  // Stopping at the first match is enough, since addWaitDownloadChapter refuses a title that the
  // list already holds.
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const Value& v) { return v.isString() && v.string() == title; });
  if (it == list.end()) return;
  list.erase(it);
  // The book keeps its (possibly empty) list.
  waitDownloadChapters_.set(ofBook, std::move(list));
}

// Drops the book's key together with its list, whereas removing the last single chapter leaves an
// empty list behind.
void AppDelegate::removeWaitDownloadBook(const std::string& book) {
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  waitDownloadChapters_.remove(book);
}

void AppDelegate::removeAllWaitDownload() {
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  waitDownloadChapters_ = foundation::Dictionary{};
}

bool AppDelegate::isWaitDownloadChapter(const std::string& title, const std::string& ofBook) const {
  if (title.empty() || ofBook.empty()) return false;
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  return holdsText(waitDownloadChapters_.get(ofBook), title);
}

bool AppDelegate::isWaitDownloadOfBook(const std::string& book) const {
  if (book.empty()) return false;
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  const Value& list = waitDownloadChapters_.get(book);
  // The count matters as well as the type: a book whose chapters were removed one by one still has
  // an empty list, and must not be reported as waiting.
  return list.isArray() && list.count() > 0;
}

// ---- the chapter being fetched -------------------------------------------------------

Value AppDelegate::downloadingChapter() const {
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  return downloadingChapter_;
}

// Stores the record unchecked. The queries below match only if it carries text under both
// "chapter" and "bookUrl".
void AppDelegate::setDownloadingChapter(const Value& record) {
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  downloadingChapter_ = record;
}

void AppDelegate::setDownloadingChapter(const std::string& title, const std::string& ofBook) {
  // An empty argument leaves the previous record in place; clearing it is the work of
  // removeDownloadingRecord.
  if (title.empty() || ofBook.empty()) return;
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  downloadingChapter_ = Value::dict({{"chapter", title}, {"bookUrl", ofBook}});
}

bool AppDelegate::isDownloadingChapter(const std::string& title, const std::string& ofBook) const {
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  const Value& chapter = downloadingChapter_.get("chapter");
  const Value& book = downloadingChapter_.get("bookUrl");
  // The type checks come first so that a nil record, or one lacking a key, answers false even when
  // the caller passes empty text.
  return chapter.isString() && book.isString() && chapter.string() == title && book.string() == ofBook;
}

bool AppDelegate::isDownloadingBook(const std::string& book) const {
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  const Value& stored = downloadingChapter_.get("bookUrl");
  return stored.isString() && stored.string() == book;
}

// Clears the record and then has the screens redraw the book that was being fetched. The book must
// be read out before the reset, because the relay needs it afterwards.
void AppDelegate::removeDownloadingRecord() {
  Value book;
  bool hadRecord = false;
  {
    std::lock_guard<std::mutex> lock(bookkeepingMutex_);
    hadRecord = !downloadingChapter_.isNil();
    book = downloadingChapter_.get("bookUrl");
    downloadingChapter_ = Value();
  }
  // Called only after the lock's scope has closed. From a worker thread the relay waits for the
  // main thread, and if that thread were itself waiting for bookkeepingMutex_ in one of the
  // queries, neither could go on.
  if (hadRecord) ImageDownloading(book.stringValue());
}

// ---- waiting indexes ---------------------------------------------------------------

void AppDelegate::addWaitingIndexs(const std::vector<int>& indexs, const std::string& ofBook) {
  if (indexs.empty() || ofBook.empty()) return;
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  Value list = waitingDownloadIndexs_.get(ofBook);
  if (list.count() == 0) {
    // A copy in the given order: the caller goes on editing its selection.
    list = Array{};
    for (int index : indexs) list.append(index);
  } else {
    // The check runs against the growing list, so repeats within the argument are dropped too: {3,
    // 5} with {5, 7, 7} added becomes {3, 5, 7}.
    for (int index : indexs)
      if (!holdsInteger(list, index)) list.append(index);
  }
  waitingDownloadIndexs_.set(ofBook, std::move(list));
}

// Only looks at the head of the queue. The index stays there until removeWaitingIndex takes it
// out, so repeated calls give the same answer.
std::optional<int> AppDelegate::getFirstWaitingIndexOfBook(const std::string& book) const {
  if (book.empty()) return std::nullopt;
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  const Value& list = waitingDownloadIndexs_.get(book);
  if (list.count() == 0 || !list.at(0).isNumber()) return std::nullopt;
  return static_cast<int>(list.at(0).intValue());
}

void AppDelegate::removeWaitingIndex(int index, const std::string& ofBook) {
  // No lock is taken here: the called method takes it, and a std::mutex must not be locked twice
  // by one thread.
  removeWaitingIndexs({index}, ofBook);
}

void AppDelegate::removeWaitingIndexs(const std::vector<int>& indexs, const std::string& ofBook) {
  if (indexs.empty() || ofBook.empty()) return;
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  const Value& stored = waitingDownloadIndexs_.get(ofBook);
  if (stored.count() == 0) return;
  Array list = stored.array();
  // Erases each occurrence of the given indexes and ignores those not in the list: {3, 5, 7} less
  // {5, 9} leaves {3, 7}.
  std::erase_if(list, [&](const Value& v) {
    return v.isNumber() && std::find(indexs.begin(), indexs.end(), v.intValue()) != indexs.end();
  });
  // An emptied list takes its key with it, unlike the chapter lists, so getWaitingIndexOfBook then
  // returns nullopt rather than an empty vector.
  if (list.empty())
    waitingDownloadIndexs_.remove(ofBook);
  else
    waitingDownloadIndexs_.set(ofBook, std::move(list));
}

void AppDelegate::removeWaitingIndexOfBook(const std::string& book) {
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  waitingDownloadIndexs_.remove(book);
}

void AppDelegate::removeAllWaitingIndex() {
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  waitingDownloadIndexs_ = foundation::Dictionary{};
}

bool AppDelegate::isWaitingIndex(int index, const std::string& OfBook) const {
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  return holdsInteger(waitingDownloadIndexs_.get(OfBook), index);
}

std::optional<std::vector<int>> AppDelegate::getWaitingIndexOfBook(const std::string& book) const {
  std::lock_guard<std::mutex> lock(bookkeepingMutex_);
  const Value& list = waitingDownloadIndexs_.get(book);
  if (!list.isArray()) return std::nullopt;
  std::vector<int> copy;
  for (const auto& v : list.array()) copy.push_back(static_cast<int>(v.intValue()));
  return copy;
}

bool AppDelegate::isAddedWaitingIndex(int index, const std::string& ofBook) const {
  return isWaitingIndex(index, ofBook);
}

// ---- relays ---------------------------------------------------------------------------

void AppDelegate::imageDownloaded(const Value& info) {
  if (!info.isDictionary()) return;
  // The screens are touched on the main thread only. A worker re-enters this method there and
  // waits for it to finish, so it must not hold bookkeepingMutex_ when calling. The captured
  // shared pointer keeps the delegate alive meanwhile.
  if (!RunLoop::isMainThread()) {
    auto self = shared_from_this();
    RunLoop::main().performOnMain([self, info] { self->imageDownloaded(info); }, true);
    return;
  }
  const std::string book = info.get("bookUrl").stringValue();
  // Either screen may be absent; the failed cast gives null and that update is skipped, without
  // holding back the other.
  if (auto detail = std::dynamic_pointer_cast<DetailViewController>(detailViewController_))
    detail->updateListView(book);
  if (auto reader = std::dynamic_pointer_cast<ContentViewController>(contentViewController_))
    reader->loadImgOfBook(book, info.get("chapterName").stringValue(),
                          static_cast<int>(info.get("index").intValue()));
}

void AppDelegate::imageWaitDownload(const std::string& book) {
  if (book.empty()) return;
  if (!RunLoop::isMainThread()) {
    auto self = shared_from_this();
    RunLoop::main().performOnMain([self, book] { self->imageWaitDownload(book); }, true);
    return;
  }
  if (auto detail = std::dynamic_pointer_cast<DetailViewController>(detailViewController_))
    detail->updateWaitDownloadShow(book);
}

// Also runs when a fetch ends, through removeDownloadingRecord, so the screens should ask for the
// current state rather than take the call as a start.
void AppDelegate::ImageDownloading(const std::string& book) {
  if (book.empty()) return;
  if (!RunLoop::isMainThread()) {
    auto self = shared_from_this();
    RunLoop::main().performOnMain([self, book] { self->ImageDownloading(book); }, true);
    return;
  }
  if (auto detail = std::dynamic_pointer_cast<DetailViewController>(detailViewController_))
    detail->updateDownloadingShow(book);
  if (collectionViewController_) collectionViewController_->updateListView();
}

bool AppDelegate::isInDetailView() const {
  auto detail = std::dynamic_pointer_cast<DetailViewController>(detailViewController_);
  // Holding a detail controller is not enough for true; the controller itself has the last word.
  return detail && detail->isInDetailView();
}
