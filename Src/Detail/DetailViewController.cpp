/*
 * Runs the screen of one comic: loads its record, lists the chapters, and drives selection,
 * downloading, deleting and reading. getDetailData shows a stored record first and asks the site
 * when there is none or when it dates from another day; the answer comes back as a notification,
 * moves to the main thread, is saved and then drawn. A download runs on a detached thread that
 * takes chapter indexes from the app delegate's waiting list and passes picture lists to the
 * download queue. That thread reads the screen's data through copies and getters that lock a
 * mutex. Row states come from two count dictionaries, which the progress callbacks reread from the
 * file manager.
 */
#include "Src/Detail/DetailViewController.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Src/Detail/ChapterScript.h"
#include "Src/Detail/DownloadFromServer.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Site/FileManager.h"
#include "Src/Site/GrabbleData.h"
#include "Src/Tabs/CollectionViewController.h"

using foundation::Value;

namespace {

// Counts the download threads of all instances together, since a thread keeps its screen alive
// after the user has left it. It is raised before the thread starts, so no reader sees zero
// between the button press and the thread's first step.
std::atomic<int> g_runningThreads{0};

// Read afresh on each call, so a changed setting counts from the next request on. Callers append a
// path directly; no slash is put in between.
std::string siteRoot() { return foundation::UserDefaults::standard().stringForKey("siteRoot"); }

bool isPad() { return ui::Device::current().isPad(); }

const ui::Color kTitleColour = ui::Color::rgb255(32, 90, 177);
const ui::Color kCompleteColour = ui::Color::rgb255(101, 138, 60);
const ui::Color kDownloadingColour = ui::Color::rgb255(162, 22, 111);

// The buffer takes 63 bytes and the terminator; snprintf cuts off anything longer.
std::string format(const char* fmt, int a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}
std::string format(const char* fmt, int a, int b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// The frame stays empty here because it depends on the orientation; layout sets it.
std::shared_ptr<ui::Button> customButton(const std::string& normal, const std::string& pressed,
                                         const std::string& title) {
  auto b = ui::View::make<ui::Button>(ui::Rect{}, ui::ButtonType::Custom);
  b->setBackgroundImage(ui::Image::imageNamed(normal), ui::ControlStateNormal);
  b->setBackgroundImage(ui::Image::imageNamed(pressed), ui::ControlStateHighlighted);
  b->setBackgroundImage(ui::Image::imageNamed(pressed), ui::ControlStateSelected);
  b->setTitle(title, ui::ControlStateNormal);
  b->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  b->setTitleFont(ui::Font::systemFont(12), ui::ControlStateNormal);
  return b;
}

// A worker's hold on the screen may be its last one: the screen is let go of
// on the main thread, where its views live.
template <typename T>
void releaseOnMain(std::shared_ptr<T> screen) {
  // On the main thread nothing needs to be moved: the parameter is dropped when the call ends,
  // which is already the right thread.
  if (!screen || foundation::RunLoop::isMainThread()) return;
  // The reference moves into the closure, so the worker keeps none. The lambda is mutable so that
  // reset() can drop the reference while the closure runs.
  foundation::RunLoop::main().performOnMain([held = std::move(screen)]() mutable { held.reset(); }, false);
}

}  // namespace

DetailViewController::DetailViewController() = default;

DetailViewController::~DetailViewController() {
  foundation::log("删除 DetailViewController");
  auto& centre = foundation::NotificationCenter::defaultCenter();
  {
    // Observers are registered under this pointer, so the names recorded for them are removed
    // before the pointer goes stale. Delivery does not take a name off the list, so some are
    // removed here a second time.
    std::lock_guard<std::mutex> lock(observedMutex_);
    for (auto& name : observedNames_) centre.removeObserver(this, name);
  }
  // The overlay, the header and the list may be held elsewhere for a while longer; cutting their
  // links keeps them from calling back into a screen that is going away.
  if (briefView_) briefView_->setExDelegate({});
  if (refreshHeaderView_) {
    refreshHeaderView_->setTableDelegate({});
    refreshHeaderView_->setFatherView({});
  }
  if (chapterTabView_) {
    chapterTabView_->setDelegate({});
    chapterTabView_->setDataSource({});
  }
}

// Needs an object already owned by a shared_ptr: shared_from_this throws in the constructor and in
// the destructor, which is why the destructor works with this and the members directly.
std::shared_ptr<DetailViewController> DetailViewController::self() {
  return std::static_pointer_cast<DetailViewController>(shared_from_this());
}

// Without an app delegate the screen counts as upright.
bool DetailViewController::landscape() const {
  auto app = AppDelegate::shared();
  return app && app->isHorizontalScreen();
}

// Fixed centres for toasts and busy boxes, in points of the screen's view. The x is half the
// width, such as 160 of 320 on an upright phone or 512 of 1024 on a tablet lying down.
ui::Point DetailViewController::busyCentre() const {
  if (landscape()) return isPad() ? ui::Point{512, 352} : ui::Point{240, 128};
  return isPad() ? ui::Point{384, 480} : ui::Point{160, 208};
}

// Without a view to stand in, the toast goes on this screen's own view. The centre is this
// screen's in both cases, so another view, such as the reader's, has to cover the same area for
// the toast to look centred.
void DetailViewController::showToast(const std::string& text, float seconds, const std::shared_ptr<ui::View>& in) {
  auto toast = MyAlertView::initWithFrame({0, 0, 100, 100});
  toast->setCenter(busyCentre());
  (in ? in : view())->addSubview(toast);
  toast->addMessage(text, seconds);
}

// Takes down the toasts along with the busy box, since both are MyAlertView. The check comes first
// because asking for view() would build the views just to search them.
void DetailViewController::removeMessageBoxes() {
  if (!isViewLoaded()) return;
  for (auto& box : view()->subviewsOfKind<MyAlertView>()) box->removeFromSuperview();
}

// ---------------------------------------------------------------------------
// Fields shared with the download threads

void DetailViewController::setTheUrl(const std::string& path) {
  std::lock_guard<std::mutex> lock(dataMutex_);
  theUrl_ = path;
}

std::string DetailViewController::theUrl() const {
  std::lock_guard<std::mutex> lock(dataMutex_);
  return theUrl_;
}

// Returns the record by value, taken under the lock, so the download thread can go on reading
// names and pages while the main thread replaces detailDatas_.
Value DetailViewController::detailSnapshot() const {
  std::lock_guard<std::mutex> lock(dataMutex_);
  return detailDatas_;
}

Value DetailViewController::downloadCountDic() const {
  std::lock_guard<std::mutex> lock(dataMutex_);
  return downloadCountDic_;
}

void DetailViewController::setDownloadCountDic(Value v) {
  std::lock_guard<std::mutex> lock(dataMutex_);
  downloadCountDic_ = std::move(v);
}

Value DetailViewController::imgCountDic() const {
  std::lock_guard<std::mutex> lock(dataMutex_);
  return imgCountDic_;
}

void DetailViewController::setImgCountDic(Value v) {
  std::lock_guard<std::mutex> lock(dataMutex_);
  imgCountDic_ = std::move(v);
}

// Maps a download thread's id, written as text, to the title of the chapter whose picture list
// last arrived for it. treatComicUrlsData writes the entries; threadDownloadImg looks for its own
// and erases it at the end.
std::map<std::string, std::string> DetailViewController::chapterDicOfGetedUrl() const {
  std::lock_guard<std::mutex> lock(chapterDicMutex_);
  return chapterDicOfGetedUrl_;
}

void DetailViewController::setChapterDicOfGetedUrl(std::map<std::string, std::string> m) {
  std::lock_guard<std::mutex> lock(chapterDicMutex_);
  chapterDicOfGetedUrl_ = std::move(m);
}

// Anything but an array gives an empty list, so callers need to test nothing but the size. Each
// element keeps its place, which keeps parallel arrays such as chapter names and pages in step.
std::vector<std::string> DetailViewController::stringsOf(const Value& v) {
  std::vector<std::string> out;
  if (!v.isArray()) return out;
  for (auto& e : v.array()) out.push_back(e.stringValue());
  return out;
}

// Reads detailDatas_ without the lock, so it belongs on the main thread, where the record is
// replaced. The download thread uses detailSnapshot instead.
std::vector<std::string> DetailViewController::chapterNames() const {
  return stringsOf(detailDatas_["DetailChapterName"]);
}

// ---------------------------------------------------------------------------
// Opening, cached detail and refresh

bool DetailViewController::isCorrectDataWithDic(const Value& dic) {
  // Accepts a record with at least one chapter name and one chapter page. The two lengths are not
  // compared, so code that needs both arrays checks the index against each: with 12 names and 10
  // pages, chapters 10 and 11 are skipped when downloading and deleting.
  if (!dic.isDictionary()) return false;
  const auto& names = dic["DetailChapterName"];
  const auto& pages = dic["DetailComicImgHtml"];
  return names.isArray() && !names.array().empty() && pages.isArray() && !pages.array().empty();
}

// A missing field leaves its caption with nothing after it, so the line keeps its three parts
// whatever the record holds. Authors are joined with a space after each; of state and hits the
// first entry counts.
std::string DetailViewController::introduceLineFor(const Value& record) {
  std::string authors = "作者: ";
  for (auto& a : stringsOf(record["DetailAuthor"])) authors += a + " ";
  std::string state = "状态: ";
  if (auto s = stringsOf(record["DetailState"]); !s.empty()) state += s[0];
  std::string hits = "点击: ";
  if (auto s = stringsOf(record["DetailStar"]); !s.empty()) hits += s[0];
  return "☟向下拉动列表获取更新☟" + authors + "  " + state + "  " + hits;
}

// The title is kept as text besides going into the label, because a record may arrive before the
// views exist; viewDidLoad then fills the label from the text. A record without a name leaves the
// previous title standing.
void DetailViewController::showTitleFromRecord() {
  auto names = stringsOf(detailDatas_["DetailName"]);
  if (names.empty()) return;
  nameLabelText_ = names[0];
  if (nameLabel_) nameLabel_->setText(nameLabelText_);
}

// Makes the info line two rows high when its text is too wide for one. On a phone 320 wide the
// label has 290 points, so a text wider than 288 raises label and background from 13 to 30. It
// does not shrink them again: the one-row frames come from layout, which sets them before calling
// this.
void DetailViewController::applyTwoLineRule() {
  if (!introduceLabel_ || !introduceLabelBgView_) return;
  const bool pad = isPad();
  const double W = screenSize(landscape()).width;
  const double w = pad ? W - 110 : W - 30;
  auto abc = ABC::sharedABC();
  // The font size must be the one viewDidLoad gives the label (14 or 12), or the measured width
  // would not match the drawn text. Without an ABC the width counts as 0 and the frames stay as
  // they are.
  const double t = abc ? abc->getTextWidth(introduceLabelText_, pad ? 14 : 12) : 0;
  if (t > w - 2) {
    introduceLabel_->setFrame(pad ? ui::Rect{45, 0, w, 44} : ui::Rect{11, 0, w, 30});
    introduceLabelBgView_->setFrame({0, 0, W, pad ? 44.0 : 30.0});
  }
}

void DetailViewController::applyIntroduceLine() {
  introduceLabelText_ = introduceLineFor(detailDatas_);
  // Before the views are built the text alone is kept. Once the label exists the list does too,
  // since viewDidLoad creates the list first.
  if (!introduceLabel_) return;
  introduceLabel_->setText(introduceLabelText_);
  applyTwoLineRule();
  // Handed to the list after the two-line rule, so the list gets the header at its final height.
  chapterTabView_->setTableHeaderView(introduceLabelBgView_);
}

// Opens a comic. The old record is cleared together with the address, so the previous comic's
// chapters are not listed while the new ones are on their way: a nil record gives no rows.
void DetailViewController::getDetailData(const std::string& theUrl, const std::string& imgUrl) {
  {
    std::lock_guard<std::mutex> lock(dataMutex_);
    theUrl_ = theUrl;
    detailDatas_ = Value();
  }
  imgUrl_ = imgUrl;

  Value cached = FileManager::sharedFileManager()->getDetailDataFromeFileWithBook(theUrl);
  // With nothing stored, the fetch fills the screen later through treatDetailData. The steps below
  // need a record and are left out.
  if (!cached.isDictionary()) {
    getDataOfDetail();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(dataMutex_);
    detailDatas_ = cached;
  }
  showTitleFromRecord();
  applyIntroduceLine();
  if (chapterTabView_) chapterTabView_->reloadData();
  if (cached.has("showDate")) {
    refreshTime_ = "更新于:" + cached["showDate"].stringValue();
    if (refreshHeaderView_) refreshHeaderView_->finishRefresh();
  }
  // Asking for the view builds the views, which take the title and info line.
  auto screenView = view();
  if (auto app = AppDelegate::shared())
    app->showGuideWithMsg("向下滑动列表可获取最新更新噢!", "DetailViewGuideTimes", 3, 4.5f, screenView);
  auto me = self();
  // The closure captures the screen weakly and does nothing if the screen is gone by then.
  foundation::RunLoop::main().performAfterDelay(0.4, me, "moveToDownloadingCell",
                                                [weak = std::weak_ptr(me)] {
                                                  if (auto s = weak.lock()) s->moveToDownloadingCell();
                                                });
  // The stored record is already showing, so an unusable answer does no harm: treatDetailData
  // drops it. A comic with downloads waiting is not refreshed, because the waiting list holds
  // chapter indexes and a new record could put other chapters at those places.
  if (needUpdateForNewDay() && !iswaitDownloadOfBook()) getDataOfDetail();
}

// Compares the first two parts of the dates, month and day. No saved date, or one that does not
// split into two parts, counts as outdated. The days are compared as numbers, so "05" and "5" are
// the same day, while the months must match as text.
bool DetailViewController::needUpdateForNewDay() {
  const std::string saved = FileManager::sharedFileManager()->getDetailUpdateDateOfBook(theUrl());
  if (saved.empty()) return true;
  const auto today = FileManager::dateToStrings(foundation::Date::now());
  const auto then = FileManager::dateStringToStrings(saved);
  if (today.size() < 2 || then.size() < 2) return true;
  const bool sameMonth = today[0] == then[0];
  const bool sameDay = std::atoi(today[1].c_str()) == std::atoi(then[1].c_str());
  return !(sameMonth && sameDay);
}

void DetailViewController::getDataOfDetail() {
  const std::string book = theUrl();
  if (book.empty()) return;
  const std::string address = siteRoot() + book;
  // The name must match the one GrabbleData posts under. It carries the full address, so the
  // answer for another comic does not arrive here.
  const std::string name = "getChapterData:" + address;
  {
    std::lock_guard<std::mutex> lock(observedMutex_);
    observedNames_.push_back(name);
  }
  // A strong capture would let the notification centre keep the screen alive. The reference taken
  // for the delivery may turn out to be the last one, so it is given up through releaseOnMain.
  std::weak_ptr<DetailViewController> weak = self();
  foundation::NotificationCenter::defaultCenter().addObserver(
      this, name, [weak](const foundation::Notification& n) {
        auto s = weak.lock();
        if (!s) return;
        s->notification_getDetailData(n);
        releaseOnMain(std::move(s));
      });
  // Asked for after the observer is in place, so even an immediate answer is heard.
  GrabbleData::sharedGrabbleData()->getDataOfChapter(address);
  // A pull-down has the list's refresh header to show progress; other fetches get a busy box.
  // removeMessageBoxes takes it away when the answer is treated, whether the record is usable or
  // not.
  if (!isHeadRefresh_) {
    auto box = MyAlertView::initWithFrame({0, 0, 100, 100});
    box->addActivity();
    box->addMessage("正在更新...", 0);
    box->setCenter(busyCentre());
    view()->addSubview(box);
  }
}

void DetailViewController::notification_getDetailData(const foundation::Notification& n) {
  // One request gets one answer, so the observer goes at once. Otherwise the next refresh would
  // add a second one under the same name and the record would be treated twice.
  foundation::NotificationCenter::defaultCenter().removeObserver(this, n.name);
  auto me = self();
  const Value record = n.object;
  // The notification may arrive on another thread, and treatDetailData touches views, hence the
  // hop. The closure holds the screen strongly, so it is still there when the closure runs.
  foundation::RunLoop::main().performOnMain([me, record] { me->treatDetailData(record); }, true);
}

void DetailViewController::treatDetailData(const Value& record) {
  // An unusable answer just ends the busy state. The shown record and the stored copy both stay as
  // they were.
  if (!isCorrectDataWithDic(record)) {
    removeMessageBoxes();
    if (refreshHeaderView_) refreshHeaderView_->finishRefresh();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(dataMutex_);
    detailDatas_ = record;
  }
  // Saved before drawing, so the next opening starts from this record.
  FileManager::sharedFileManager()->saveInFileWithDetailData(record, theUrl_);
  updateView();
}

void DetailViewController::updateView() {
  finishedRefreshOffHeaderDrag(foundation::Date::now());
  removeMessageBoxes();
  if (detailDatas_.isNil()) return;
  showTitleFromRecord();
  applyIntroduceLine();
  if (chapterTabView_) chapterTabView_->reloadData();
}

void DetailViewController::finishedRefreshOffHeaderDrag(foundation::Date date) {
  // 9 March, five past two in the afternoon, gives "更新于:03-09 14:05:00".
  refreshTime_ = "更新于:" + foundation::formatDate(date, "MM-dd HH:mm:ss");
  if (refreshHeaderView_) refreshHeaderView_->finishRefresh();
}

void DetailViewController::doRefresh() {
  if (iswaitDownloadOfBook()) {
    // The header has already gone into its refreshing state when this is called, so a refusal must
    // end that state too.
    if (refreshHeaderView_) refreshHeaderView_->finishRefresh();
    showToast("下载中，暂不能更新!", 2);
    return;
  }
  // Set before the fetch, because getDataOfDetail reads it to decide on the busy box.
  isHeadRefresh_ = true;
  getDataOfDetail();
}

// Remembers the comic being read in the user defaults. The cover address is stored only beside a
// title, so the record holds the address alone, the address and label, or all three.
void DetailViewController::saveCurrentDetailUrl() {
  if (theUrl_.empty()) return;
  Value record;
  record.set("theUrl", theUrl_);
  if (!nameLabelText_.empty()) {
    record.set("label", nameLabelText_);
    if (!imgUrl_.empty()) record.set("imgUrl", imgUrl_);
  }
  foundation::UserDefaults::standard().setObject("currentReadDetailUrl", record);
}

// Follows the same rule as saveCurrentDetailUrl, but the comic's address goes under "url" rather
// than "theUrl", so the two records cannot stand in for each other.
Value DetailViewController::collectionEntry() const {
  Value entry;
  entry.set("url", theUrl_);
  if (!nameLabelText_.empty()) {
    entry.set("label", nameLabelText_);
    if (!imgUrl_.empty()) entry.set("imgUrl", imgUrl_);
  }
  return entry;
}

// The requested orientation plays no part: the app delegate's lock alone decides, and without an
// app delegate turning is allowed.
bool DetailViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) {
  auto app = AppDelegate::shared();
  return !app || !app->lockOrientation();
}

// Runs on the first showing and again when the reader closes. InContentViewWithIndex cleared
// isInDetailView_, and the progress callbacks do nothing while it is false, so the flag is set
// again here and both counts are reread to catch up on what was downloaded meanwhile.
void DetailViewController::viewDidAppear(ui::Animated) {
  auto app = AppDelegate::shared();
  const bool pad = isPad();
  const bool land = landscape();
  const ui::Size screen = screenSize(land);
  const double W = screen.width, H = screen.height;
  // The banner's height. layout places the same strip at the bottom edge, so the two must agree:
  // with H = 480 on a phone the banner starts at 430.
  const double B = pad ? 90 : 50;
  if (app) app->addAdmob(self(), {0, H - B, W, B});
  isInDetailView_ = true;
  const Value counts = FileManager::sharedFileManager()->getDownloadedAndAllCountOfBook(theUrl_);
  {
    std::lock_guard<std::mutex> lock(dataMutex_);
    // The key's odd capital has to stay as the file manager writes it.
    downloadCountDic_ = counts["downloadCOunt"];
    imgCountDic_ = counts["imageCount"];
  }
  if (chapterTabView_) chapterTabView_->reloadData();
}

// ---------------------------------------------------------------------------
// Download state

bool DetailViewController::iswaitDownloadOfBook() {
  auto app = AppDelegate::shared();
  return app && app->isWaitDownloadOfBook(theUrl());
}

bool DetailViewController::isWaitDownloadChapter(const std::string& title) {
  auto app = AppDelegate::shared();
  return app && app->isWaitDownloadChapter(title, theUrl());
}

// Gives -1 when the number of pictures is not known, which includes a stored zero or negative
// number. The number is taken from a number or from text.
int DetailViewController::getAllImgCountOfChapter(const std::string& title) const {
  std::lock_guard<std::mutex> lock(dataMutex_);
  const auto& entry = imgCountDic_[title];
  if (!entry.isNumber() && !entry.isString()) return -1;
  const auto n = entry.intValue();
  return n > 0 ? static_cast<int>(n) : -1;
}

// An unknown count is 0 here, not -1: nothing has been downloaded. The two defaults differ on
// purpose in their effect, since isDownloadedChapter compares both results directly.
int DetailViewController::getDownloadedImgCountOfChapter(const std::string& title) const {
  std::lock_guard<std::mutex> lock(dataMutex_);
  const auto& entry = downloadCountDic_[title];
  if (!entry.isNumber() && !entry.isString()) return 0;
  const auto n = entry.intValue();
  return n > 0 ? static_cast<int>(n) : 0;
}

// 24 of 24 is complete. A chapter never fetched compares -1 with 0 and so does not pass for
// complete.
bool DetailViewController::isDownloadedChapter(const std::string& title) const {
  return getAllImgCountOfChapter(title) == getDownloadedImgCountOfChapter(title);
}

// ---------------------------------------------------------------------------
// Download button, automatic collection and the download threads

void DetailViewController::touchDownloadBtn() {
  if (selectIndexArray_.empty()) {
    showToast("没有选中下载项噢!", 2);
    return;
  }
  auto app = AppDelegate::shared();
  if (app) app->showDialogGuideWithMsg("请记住--可以在设置中选择下载站点以提高下载速度哦!", "DownloadStateChoose", 1);
  autoAddToCollectionWithDic();
  auto me = self();
  ++g_runningThreads;
  // The thread owns the screen and the app delegate, so both last until it is done even if the
  // user goes back at once. The selection is a copy: ticks changed later do not alter this run.
  // The lambda is mutable so that both references can be moved out of it.
  foundation::detachNewThread("chapter download", [me, app, selection = selectIndexArray_]() mutable {
    me->threadDownloadImg(app, selection);
    releaseOnMain(std::move(me));
    releaseOnMain(std::move(app));
    // Lowered last, so a count of zero means that the workers have given up their references.
    --g_runningThreads;
  });
  // The first entry is the chapter ticked first, or the last chapter after "select all". Row 0 is
  // the introduction, so chapter 4 stands in row 5.
  const int row = selectIndexArray_.front() + 1;
  if (chapterTabView_ && row >= 1 && row < chapterTabView_->numberOfRowsInSection(0))
    chapterTabView_->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, ui::Animated::Yes);
}

// Tells the user about the download as well as storing the comic: a comic already collected gets a
// toast about the queue and is not added again.
void DetailViewController::autoAddToCollectionWithDic() {
  if (theUrl_.empty() || !nameLabel_) return;
  auto app = AppDelegate::shared();
  if (FileManager::sharedFileManager()->isCollectionedBook(theUrl_)) {
    const bool restricted = app && app->myFlag() == 10;
    showToast(restricted ? "已加入下载队列" : "wifi时支持后台下载*以防万一后台下载请关闭蜂窝3g", 4);
    return;
  }
  // A comic that could not be stored has had its own message.
  auto collection = app ? app->collectionViewController() : nullptr;
  if (collection && !collection->addCollectionData(collectionEntry(), false)) return;
  showToast("为了方便管理，该漫画已自动加入了收藏夹!", 3);
}

int DetailViewController::runningDownloadThreads() { return g_runningThreads.load(); }

// Sleeping in real time would not move a virtual clock, so under one the thread looks at that
// clock every millisecond until it reaches the target.
void DetailViewController::sleepInDownloadThread(double seconds) {
  auto clock = foundation::RunLoop::main().clock();
  if (!clock->isVirtual()) {
    foundation::sleepForSeconds(seconds);
    return;
  }
  // Under a test's clock the wait lasts as long as the test moves time on.
  const double until = clock->now() + seconds;
  while (clock->now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Puts the selection on the app delegate's waiting list, then works on the first index waiting for
// this comic until there is none. The list is asked afresh in each round, so indexes taken off by
// the stop menu are no longer worked on and ones added by a further press are picked up.
void DetailViewController::threadDownloadImg(const std::shared_ptr<AppDelegate>& app,
                                             const std::vector<int>& selection) {
  // The id is this thread's key in chapterDicOfGetedUrl_, so that several threads of one screen
  // can tell their answers apart.
  const int id = ++processId_;
  const std::string pid = std::to_string(id);
  foundation::log("线程id:" + pid);
  if (!app) return;
  // Read once, so the whole run asks for and clears the waiting indexes of one comic.
  const std::string book = theUrl();
  app->addWaitingIndexs(selection, book);

  int retries = 0;
  for (;;) {
    const auto first = app->getFirstWaitingIndexOfBook(book);
    if (!first) break;
    const int i = *first;
    // Stays true for an index out of range, a complete chapter and one already queued, so these
    // are simply taken off the list. An index left on it would come up again in the next round,
    // because the loop takes the first one.
    bool done = true;
    // One copy for the round, so names and pages come from the same record even if a refresh
    // stores a new one in between.
    const Value detail = detailSnapshot();
    const auto names = stringsOf(detail["DetailChapterName"]);
    const auto pages = stringsOf(detail["DetailComicImgHtml"]);
    if (i >= 0 && static_cast<std::size_t>(i) < names.size() && static_cast<std::size_t>(i) < pages.size()) {
      const std::string title = names[static_cast<std::size_t>(i)];
      if (!isDownloadedChapter(title) && !app->isWaitDownloadChapter(title, book)) {
        // A picture list saved by an earlier run makes fetching the chapter page unnecessary.
        const Value stored = FileManager::sharedFileManager()->getImgUrlsFromeFileWithBook(book, title);
        if (stored.isArray()) {
          Value request;
          request.set("imgUrls", stored);
          request.set("bookUrl", book);
          request.set("downloadChapterName", title);
          // The same two steps in the same order as at the end of treatComicUrlsData, which is
          // already on the main thread; from here they have to be sent there.
          foundation::RunLoop::main().performOnMain(
              [request] { DownloadFromServer::sharedDownloadFromServer()->downloadImgWithData(request); }, true);
          foundation::RunLoop::main().performOnMain([app, book] { app->imageWaitDownload(book); }, true);
          sleepInDownloadThread(0.5);
        } else {
          getComicUrls(pages[static_cast<std::size_t>(i)], title, pid);
          // The page's answer comes through a notification, not as a result, so the thread gives
          // it three seconds before checking.
          sleepInDownloadThread(3.0);
          // Two signs show success: the chapter is in the queue, or treatComicUrlsData noted its
          // title under this thread's id. The second covers a chapter that has left the queue
          // again before this check.
          bool handedOver = false;
          {
            std::lock_guard<std::mutex> lock(chapterDicMutex_);
            auto it = chapterDicOfGetedUrl_.find(pid);
            handedOver = it != chapterDicOfGetedUrl_.end() && it->second == title;
          }
          // Allows six repeats after the first try. At the seventh failure done stays true and the
          // chapter is given up, so one that does not answer holds the thread for at least 7 * 3 =
          // 21 seconds.
          if (!app->isWaitDownloadChapter(title, book) && !handedOver && retries < 6) {
            ++retries;
            done = false;
          }
        }
      }
    }
    if (done) {
      app->removeWaitingIndex(i, book);
      // Each chapter starts with its own six repeats.
      retries = 0;
    }
  }
  // An answer to the last request may still be under way. Waiting lets it write its entry before
  // the erase rather than after it, where it would stay behind.
  sleepInDownloadThread(3.0);
  std::lock_guard<std::mutex> lock(chapterDicMutex_);
  chapterDicOfGetedUrl_.erase(pid);
}

// Works like getDataOfDetail, but for a chapter's page and called from the download thread, hence
// the lock around the list of names.
void DetailViewController::getComicUrls(const std::string& path, const std::string& withChapterName,
                                        const std::string& andPid) {
  const std::string address = siteRoot() + path;
  const std::string name = "getComicUrlsData:" + address;
  {
    std::lock_guard<std::mutex> lock(observedMutex_);
    // A repeat uses the same address and so the same name, which needs to be recorded once for the
    // destructor.
    if (std::find(observedNames_.begin(), observedNames_.end(), name) == observedNames_.end())
      observedNames_.push_back(name);
  }
  std::weak_ptr<DetailViewController> weak = self();
  foundation::NotificationCenter::defaultCenter().addObserver(
      this, name, [weak](const foundation::Notification& n) {
        auto s = weak.lock();
        if (!s) return;
        s->notification_getComicUrlsData(n);
        releaseOnMain(std::move(s));
      });
  // The title and thread id travel with the request and come back in userInfo; they tie the answer
  // to its chapter and to the waiting thread.
  GrabbleData::sharedGrabbleData()->getDataOfComicUrls(address, withChapterName, andPid);
}

void DetailViewController::notification_getComicUrlsData(const foundation::Notification& n) {
  foundation::NotificationCenter::defaultCenter().removeObserver(this, n.name);
  // An answer without a dictionary becomes an empty one, so title and id can still be set on it.
  // treatComicUrlsData then finds no "ComicUrls" and stops, and the download thread tries again.
  Value result = n.object.isDictionary() ? n.object : Value(foundation::Dictionary{});
  result.set("chapterName", n.userInfo["chapterName"]);
  result.set("pid", n.userInfo["pid"]);
  auto me = self();
  foundation::RunLoop::main().performOnMain([me, result] { me->treatComicUrlsData(result); }, true);
}

void DetailViewController::treatComicUrlsData(const Value& result) {
  const auto& scripts = result["ComicUrls"];
  // Leaving early, here or for a script of the wrong shape, notes nothing under the thread's id.
  // That missing entry is what makes threadDownloadImg repeat the fetch.
  if (!scripts.isArray() || scripts.array().empty()) return;
  const auto list = imageListFromScript(scripts[0].stringValue());
  if (!list) return;
  const std::string title = result["chapterName"].stringValue();
  {
    std::lock_guard<std::mutex> lock(chapterDicMutex_);
    // Noted before the saving and queueing below, so a thread that wakes in the middle of them
    // already sees the chapter as handed over and does not fetch it twice.
    chapterDicOfGetedUrl_[result["pid"].stringValue()] = title;
  }
  const std::string book = theUrl_;
  auto fm = FileManager::sharedFileManager();
  fm->saveInFileWithImgUrls(*list, book, title);
  // The length of the list becomes the chapter's total. Until the counts are reread,
  // getAllImgCountOfChapter goes on giving -1 for a chapter that had none.
  fm->saveInFileWithAllCount(static_cast<long long>(list->size()), book, title);
  Value request;
  request.set("imgUrls", Value::strings(*list));
  request.set("bookUrl", book);
  request.set("downloadChapterName", title);
  DownloadFromServer::sharedDownloadFromServer()->downloadImgWithData(request);
  if (auto app = AppDelegate::shared()) app->imageWaitDownload(book);
}

// ---------------------------------------------------------------------------
// Chapter rows

int DetailViewController::numberOfRowsInSection(ui::TableView&, int) {
  if (detailDatas_.isNil()) return 0;
  const auto& names = detailDatas_["DetailChapterName"];
  return names.isArray() ? static_cast<int>(names.array().size()) + 1 : 1;
}

double DetailViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
  return isPad() ? 50 : 40;
}

std::shared_ptr<ui::TableViewCell> DetailViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                              const ui::IndexPath& indexPath) {
  if (detailDatas_.isNil()) return ui::View::make<ui::TableViewCell>("");
  const bool pad = isPad();
  const double W = screenSize(landscape()).width;
  const double rowHeight = pad ? 50 : 40;
  // Section and row make the identifier, "012" for row 12 of section 0, so a reused cell comes
  // back to the row it was built for. This is what allows the tags and the check button's index to
  // be set once, when the cell is fresh.
  const std::string identifier = format("%d%d", indexPath.section, indexPath.row);
  auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
  const bool fresh = !cell;
  if (fresh) {
    cell = ui::View::make<ui::TableViewCell>(identifier);
    cell->setBackgroundColor(ui::Color::white(1, 0.65));
  }
  // The row's parts stand on the cell itself, whose places are measured from
  // the list's left edge (W - 128 lies inside the tablet's inset row).
  if (indexPath.row == 0) {
    std::shared_ptr<ui::Label> label;
    if (fresh) {
      label = ui::View::make<ui::Label>();
      label->setTag(kBriefLabelTag);
      label->setText("点击此处显示漫画介绍");
      label->setFont(ui::Font::boldSystemFont(16));
      label->setTextColor(ui::Color::blackColor());
      label->setTextAlignment(ui::TextAlignment::Center);
      label->setLineBreakMode(ui::LineBreak::TruncateMiddle);
      label->setBackgroundColor(ui::Color::clearColor());
      cell->addSubview(label);
    } else {
      label = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(kBriefLabelTag));
    }
    if (label) label->setFrame({(W - 200) / 2, 2, 200, pad ? 46.0 : 36.0});
    return cell;
  }

  // Row 1 is chapter 0. If the list of names is shorter than expected, the title is empty.
  const int index = indexPath.row - 1;
  const auto names = chapterNames();
  const std::string title = static_cast<std::size_t>(index) < names.size() ? names[static_cast<std::size_t>(index)] : "";
  if (fresh) {
    cell->setTag(index);
    auto icon = ui::View::make<ui::ImageView>(ui::Image::imageNamed("puicon.png"));
    icon->setTag(kIconTag);
    cell->addSubview(icon);
    auto titleLabel = ui::View::make<ui::Label>();
    titleLabel->setTag(kTitleTag);
    titleLabel->setFont(ui::Font::systemFont(16));
    titleLabel->setTextAlignment(ui::TextAlignment::Left);
    titleLabel->setLineBreakMode(ui::LineBreak::TruncateMiddle);
    titleLabel->setBackgroundColor(ui::Color::clearColor());
    cell->addSubview(titleLabel);
    auto status = ui::View::make<ui::Label>();
    status->setTag(kStatusTag);
    status->setFont(ui::Font::systemFont(12));
    status->setTextAlignment(ui::TextAlignment::Right);
    status->setLineBreakMode(ui::LineBreak::TruncateMiddle);
    status->setBackgroundColor(ui::Color::clearColor());
    cell->addSubview(status);
    auto check = ui::View::make<ui::Button>(ui::Rect{}, ui::ButtonType::Custom);
    // Carries the chapter index to touchCheckBtn, which knows nothing else about the row.
    check->setTag(index);
    check->setBackgroundColor(ui::Color::clearColor());
    // Centred in the row's height: (40 - 20) / 2 = 10 on a phone, (50 - 20) / 2 = 15 on a tablet.
    // Touches count on the whole button, which is 53 wide, not just on the picture.
    auto checkImage = ui::View::make<ui::ImageView>(ui::Rect{22, pad ? 15.0 : 10.0, 20, 20});
    checkImage->setTag(kCheckImageTag);
    check->addSubview(checkImage);
    std::weak_ptr<DetailViewController> weak = self();
    // The button holds this closure, so a strong reference to itself would form a ring and keep it
    // alive.
    std::weak_ptr<ui::Button> weakCheck = check;
    check->addTarget(self(), [weak, weakCheck] {
      auto s = weak.lock();
      auto b = weakCheck.lock();
      if (s && b) s->touchCheckBtn(b);
    }, ui::ControlEventTouchUpInside);
    cell->addSubview(check);
  }
  auto icon = std::dynamic_pointer_cast<ui::ImageView>(cell->viewWithTag(kIconTag));
  auto titleLabel = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(kTitleTag));
  auto status = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(kStatusTag));
  std::shared_ptr<ui::Button> check;
  // The button's tag is its chapter index, not a fixed number, so it is looked up by kind instead.
  for (auto& b : cell->subviewsOfKind<ui::Button>()) check = b;
  if (!icon || !titleLabel || !status || !check) return cell;

  // Placed from both edges inwards, the title taking what is left. On a phone 320 wide the check
  // button starts at 320 - 73 = 247 and the status at 247 - 18 - 60 = 169; with an icon 20 wide
  // the title starts at 18 + 20 + 5 = 43 and is 126 wide. The max() keeps that width from going
  // below zero.
  const double iconX = pad ? 55 : 18;
  const double checkX = pad ? W - 128 : W - 73;
  const auto iconSize = icon->image() ? icon->image()->size() : ui::Size{};
  icon->setFrame({iconX, (rowHeight - iconSize.height) / 2, iconSize.width, iconSize.height});
  const double titleX = iconX + iconSize.width + (pad ? 10 : 5);
  const double statusX = checkX - (pad ? 55 : 18) - 60;
  titleLabel->setFrame({titleX, 2, std::max(0.0, statusX - titleX), rowHeight - 4});
  status->setFrame({statusX, 2, 60, rowHeight - 4});
  check->setFrame({checkX, 0, 53, rowHeight});

  drawChapterRow(*cell, index, title);
  return cell;
}

// Fills a row from the current state. Title, colours and pictures are first set to their plain
// form, because a reused cell still shows its last drawing; a row that was complete before a
// deletion would otherwise stay in the complete colour.
void DetailViewController::drawChapterRow(ui::TableViewCell& cell, int index, const std::string& title) {
  auto icon = std::dynamic_pointer_cast<ui::ImageView>(cell.viewWithTag(kIconTag));
  auto titleLabel = std::dynamic_pointer_cast<ui::Label>(cell.viewWithTag(kTitleTag));
  auto status = std::dynamic_pointer_cast<ui::Label>(cell.viewWithTag(kStatusTag));
  auto checkImage = std::dynamic_pointer_cast<ui::ImageView>(cell.viewWithTag(kCheckImageTag));
  titleLabel->setText(title);
  titleLabel->setTextColor(kTitleColour);
  const bool selected =
      std::find(selectIndexArray_.begin(), selectIndexArray_.end(), index) != selectIndexArray_.end();
  if (checkImage) checkImage->setImage(ui::Image::imageNamed(selected ? "check_yes.png" : "check_no.png"));
  icon->setImage(ui::Image::imageNamed("puicon.png"));

  auto app = AppDelegate::shared();
  const int all = getAllImgCountOfChapter(title);
  const int done = getDownloadedImgCountOfChapter(title);
  auto show = [&](const std::string& text, const ui::Color& colour) {
    status->setText(text);
    status->setTextColor(colour);
    // The cell's last drawing may have hidden the label.
    status->setHidden(false);
  };
  // The first case that fits wins. An unknown total comes first because the texts below need a
  // real number; a complete chapter shows as complete whatever the queue says. With 10 of 24
  // pictures there, the row reads "10/24⬇" while downloading, the waiting text while queued, and
  // "10/24" when idle.
  if (all == -1) {
    status->setHidden(true);
  } else if (done == all) {
    icon->setImage(ui::Image::imageNamed("puicon_1.png"));
    show(format("(共%d页)", all), kCompleteColour);
    titleLabel->setTextColor(kCompleteColour);
  } else if (app && app->isDownloadingChapter(title, theUrl_)) {
    show(format("%d/%d⬇", done, all), kDownloadingColour);
  } else if (app && app->isWaitDownloadChapter(title, theUrl_)) {
    show("等待中...", ui::Color::brownColor());
  } else if (done > 0) {
    show(format("%d/%d", done, all), ui::Color::brownColor());
  } else {
    status->setHidden(true);
  }
}

// ---------------------------------------------------------------------------
// Selection, stop and delete

void DetailViewController::touchCheckBtn(const std::shared_ptr<ui::Button>& button) {
  if (!button) return;
  const int index = button->tag();
  auto checkImage = std::dynamic_pointer_cast<ui::ImageView>(button->viewWithTag(kCheckImageTag));
  auto it = std::find(selectIndexArray_.begin(), selectIndexArray_.end(), index);
  if (it != selectIndexArray_.end()) {
    selectIndexArray_.erase(it);
    if (checkImage) checkImage->setImage(ui::Image::imageNamed("check_no.png"));
  } else {
    selectIndexArray_.push_back(index);
    if (checkImage) checkImage->setImage(ui::Image::imageNamed("check_yes.png"));
  }
}

// The button's title is also its state, so the text with its two inner spaces has to be the same
// here and in viewDidLoad; a different spelling would empty the selection instead of filling it.
void DetailViewController::touchAllSelectBtn(const std::shared_ptr<ui::Button>& sender) {
  // The sender's title alone decides; without a sender the selection empties.
  const bool selectAll = sender && sender->titleForState(ui::ControlStateNormal) == "全  选";
  selectIndexArray_.clear();
  if (selectAll) {
    // Runs from the last chapter down: three chapters give 2, 1, 0.
    for (int i = static_cast<int>(chapterNames().size()) - 1; i >= 0; --i) selectIndexArray_.push_back(i);
    allSelectBtn_->setTitle("不  选", ui::ControlStateNormal);
  } else if (allSelectBtn_) {
    allSelectBtn_->setTitle("全  选", ui::ControlStateNormal);
  }
  if (chapterTabView_) chapterTabView_->reloadData();
}

void DetailViewController::toucDownloadCancelBtn() { stopDownloadChoose(); }

void DetailViewController::stopDownloadChoose() {
  // clickedButtonAtIndex compares these titles as text, so a change of wording has to be made in
  // both places.
  auto sheet = ui::ActionSheet::create("停止下载模式选择", self(), "关闭", "", {"停止选中项", "停止该本漫画", "停止所有"});
  sheet->setActionSheetStyle(ui::ActionSheetStyle::BlackTranslucent);
  sheet->showInView(view());
}

// The choice is told by its title, so it does not depend on where the sheet puts its close button.
// "关闭" matches no case and leads to nothing but the reload.
void DetailViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
  const std::string choice = sheet.buttonTitleAtIndex(buttonIndex);
  auto app = AppDelegate::shared();
  auto queue = DownloadFromServer::sharedDownloadFromServer();
  if (choice == "停止选中项") {
    const auto selection = selectIndexArray_;
    if (selection.empty()) {
      showToast("没有选中项!", 2);
      return;
    }
    const auto names = chapterNames();
    const auto pages = stringsOf(detailDatas_["DetailComicImgHtml"]);
    std::vector<std::string> queued;
    for (int i : selection) {
      if (i < 0 || static_cast<std::size_t>(i) >= names.size() || static_cast<std::size_t>(i) >= pages.size()) continue;
      const auto& title = names[static_cast<std::size_t>(i)];
      // A chapter can wait in two places: in the download queue, known by title, or on the waiting
      // list, known by index. Titles already queued are collected for the queue; the waiting list
      // gets the whole selection below.
      if (app && app->isWaitDownloadChapter(title, theUrl_)) queued.push_back(title);
    }
    if (!queued.empty()) queue->stopDownloadOfChapters(queued, theUrl_);
    if (app) app->removeWaitingIndexs(selection, theUrl_);
  } else if (choice == "停止该本漫画") {
    if (!theUrl_.empty()) {
      // Stopping the queue alone would not be enough, as the download thread would go on filling
      // it from the waiting list.
      queue->stopDownloadOfBook(theUrl_);
      if (app) app->removeWaitingIndexOfBook(theUrl_);
    }
  } else if (choice == "停止所有") {
    queue->stopAllDownload();
    if (app) app->removeAllWaitingIndex();
  }
  if (chapterTabView_) chapterTabView_->reloadData();
}

void DetailViewController::touchDeleteBtn() {
  if (selectIndexArray_.empty()) {
    showToast("没有选中删除项噢!", 2);
    return;
  }
  // The order of the two buttons matters: the answer is judged by index, and 1 must be "是".
  auto alert = ui::AlertView::create("温馨提示", "您确认要删除已经下载的漫画?删除需要一点点时间,请您耐心等待!", self(), "",
                                     {"否", "是"});
  alert->show();
}

void DetailViewController::clickedButtonAtIndex(ui::AlertView&, int buttonIndex) {
  if (buttonIndex == 1) confirmDelete();
}

// Deletes the ticked chapters that have both a name and a page. It works on copies of the
// selection and names, and skips a chapter without ending the loop.
void DetailViewController::confirmDelete() {
  const auto selection = selectIndexArray_;
  const auto names = chapterNames();
  const auto pages = stringsOf(detailDatas_["DetailComicImgHtml"]);
  auto app = AppDelegate::shared();
  auto fm = FileManager::sharedFileManager();
  for (int i : selection) {
    if (i < 0 || static_cast<std::size_t>(i) >= names.size() || static_cast<std::size_t>(i) >= pages.size()) continue;
    const auto& title = names[static_cast<std::size_t>(i)];
    // A queued chapter may still be receiving pictures, so it is left alone with a message and the
    // next one is tried.
    if (app && app->isWaitDownloadChapter(title, theUrl_)) {
      showToast("正在下载的文件没有删除哦!", 2);
      continue;
    }
    fm->removeImgAndUrlRecordWithBook(theUrl_, title);
    // Pictures and count have to go together: a count left behind would still show the chapter as
    // downloaded.
    fm->removeDownloadedRecordFromeFileWithBook(theUrl_, title);
  }
  // Uses the progress callback to reread the counts and redraw the rows.
  updateListView(theUrl_);
}

// ---------------------------------------------------------------------------
// Progress callbacks

void DetailViewController::updateListView(const std::string& bookUrl) {
  if (!isInDetailView_ || bookUrl != theUrl_) return;
  setDownloadCountDic(FileManager::sharedFileManager()->getDownloadedCountOfBook(theUrl_));
  if (chapterTabView_) chapterTabView_->reloadData();
}

// Rereads the totals rather than the downloaded counts, since a newly fetched picture list gives a
// chapter its total.
void DetailViewController::updateWaitDownloadShow(const std::string& bookUrl) {
  if (!isInDetailView_ || bookUrl != theUrl_) return;
  setImgCountDic(FileManager::sharedFileManager()->getImgCountFromeFileWithBook(theUrl_));
  if (chapterTabView_) chapterTabView_->reloadData();
}

// Gives the chapter's index, not its row; callers add 1 for the introduction row. The first match
// counts, and nullopt means that no chapter of this comic is being downloaded.
std::optional<int> DetailViewController::downloadingChapterIndex() {
  auto app = AppDelegate::shared();
  if (!app) return std::nullopt;
  const auto names = chapterNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (app->isDownloadingChapter(names[i], theUrl_)) return static_cast<int>(i);
  return std::nullopt;
}

void DetailViewController::updateDownloadingShow(const std::string& bookUrl) {
  if (!isInDetailView_ || bookUrl != theUrl_) return;
  if (!chapterTabView_) return;
  chapterTabView_->reloadData();
  if (auto i = downloadingChapterIndex())
    chapterTabView_->scrollToRowAtIndexPath({0, *i + 1}, ui::TableViewScrollPosition::Middle, ui::Animated::Yes);
}

void DetailViewController::moveToDownloadingCell() {
  if (!chapterTabView_) return;
  auto i = downloadingChapterIndex();
  // The row must lie below the row count: 12 chapters give 13 rows, so index 11 in row 12 is the
  // last one allowed.
  if (!i || *i + 1 >= chapterTabView_->numberOfRowsInSection(0)) return;
  chapterTabView_->scrollToRowAtIndexPath({0, *i + 1}, ui::TableViewScrollPosition::Middle, ui::Animated::Yes);
}

// ---------------------------------------------------------------------------
// Row taps, the reader, last read, collection and going back

void DetailViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.row == 0) {
    std::string brief = "无简介！";
    const auto briefs = stringsOf(detailDatas_["DetailBrief"]);
    if (!briefs.empty() && !briefs[0].empty()) brief = briefs[0];
    briefView_ = BriefView::initWithBriefString(brief);
    briefView_->setExDelegate(self());
    view()->addSubview(briefView_);
    // Set outside the animation block, so the fade has 0 to start from and the 1 inside the block
    // as its end.
    briefView_->setAlpha(0);
    ui::View::beginAnimations("show brief view");
    ui::View::setAnimationDuration(0.5);
    briefView_->setAlpha(1);
    ui::View::commitAnimations();
    return;
  }
  const int i = indexPath.row - 1;
  const Value last = FileManager::sharedFileManager()->getLastReadDataWithBookUrl(theUrl_);
  if (last.isNil()) {
    InContentViewWithIndex(i, 0);
    return;
  }
  if (!detailDatas_["DetailChapterName"].isArray()) {
    foundation::log("详情数据出错了");
    return;
  }
  const auto names = chapterNames();
  const bool sameChapter = static_cast<std::size_t>(i) < names.size() &&
                           last["chapter"].stringValue() == names[static_cast<std::size_t>(i)];
  InContentViewWithIndex(i, sameChapter ? static_cast<int>(last["index"].intValue()) : 0);
}

void DetailViewController::InContentViewWithIndex(int chapterIndex, int comicIndex) {
  const auto names = chapterNames();
  if (chapterIndex < 0 || static_cast<std::size_t>(chapterIndex) >= names.size()) return;
  const std::string title = names[static_cast<std::size_t>(chapterIndex)];
  const Value list = FileManager::sharedFileManager()->getImgUrlsFromeFileWithBook(theUrl_, title);
  // Without a stored picture list the reader has nothing to show. A list is enough, though: the
  // pictures themselves may still be downloading.
  if (!list.isArray()) {
    MyAlertView::initWithFrame({0, 0, 100, 100})->addMessage("还没有下载，请选中后下载，可以边下边看哦!", 0);
    return;
  }
  auto reader = std::make_shared<ContentViewController>();
  reader->setImgUrls(stringsOf(list), theUrl_, title, comicIndex, chapterIndex);
  reader->setDelegate(self());
  reader->setHidesBottomBarWhenPushed(true);
  if (auto nav = navigationController()) nav->pushViewController(reader, ui::Animated::Yes);
  // Kept there so that contentViewControllerInNextChapter can find the open reader again.
  if (auto app = AppDelegate::shared()) app->setContentViewController(reader);
  isInDetailView_ = false;
}

void DetailViewController::touchLastReadBtn() {
  const Value last = FileManager::sharedFileManager()->getLastReadDataWithBookUrl(theUrl_);
  if (last.isNil()) {
    showToast("没有阅读纪录哦!", 2);
    return;
  }
  if (!detailDatas_["DetailChapterName"].isArray()) return;
  const auto names = chapterNames();
  const std::string chapter = last["chapter"].stringValue();
  // Searched by title, so the place is found even if a refresh has moved the chapter. A title no
  // longer in the list opens nothing.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == chapter) {
      InContentViewWithIndex(static_cast<int>(i), static_cast<int>(last["index"].intValue()));
      return;
    }
  }
}

// The reader reports its chapter by index, but the position is stored by title, the form in which
// it is compared when reading goes on.
void DetailViewController::contentViewControllerSaveReadedAppResign(const Value& readPosition) {
  const auto names = chapterNames();
  const auto chapter = readPosition["chapterIndex"].intValue();
  if (chapter < 0 || static_cast<std::size_t>(chapter) >= names.size()) return;
  FileManager::sharedFileManager()->addLastReadImgIndex(readPosition["currentPage"].intValue(),
                                                       names[static_cast<std::size_t>(chapter)], theUrl_);
  saveCurrentDetailUrl();
}

// Loads the chapter into the open reader from page 0 instead of pushing another reader. A negative
// index means that there is no further chapter and brings a toast; an index past the end of the
// list does nothing.
void DetailViewController::contentViewControllerInNextChapter(int chapterIndex) {
  auto app = AppDelegate::shared();
  auto reader = app ? std::dynamic_pointer_cast<ContentViewController>(app->contentViewController()) : nullptr;
  const auto names = chapterNames();
  if (reader && chapterIndex >= 0 && static_cast<std::size_t>(chapterIndex) < names.size()) {
    const std::string title = names[static_cast<std::size_t>(chapterIndex)];
    const Value list = FileManager::sharedFileManager()->getImgUrlsFromeFileWithBook(theUrl_, title);
    if (list.isArray())
      reader->setImgUrls(stringsOf(list), theUrl_, title, 0, chapterIndex);
    else
      MyAlertView::initWithFrame({0, 0, 100, 100})->addMessage("还没有下载，请选中后下载，可以边下边看哦!", 0);
    return;
  }
  if (reader && chapterIndex < 0) showToast("已经到最后章节了!", 1.5f, reader->view());
}

void DetailViewController::contentViewControllerDidEnterBackButton(const Value& readPosition) {
  // An index of -1 becomes row 0, the introduction, which the check below refuses to select.
  const auto row = readPosition["chapterIndex"].intValue() + 1;
  if (chapterTabView_ && row >= 1 && row < chapterTabView_->numberOfRowsInSection(0))
    chapterTabView_->selectRowAtIndexPath({0, static_cast<int>(row)}, ui::Animated::Yes,
                                          ui::TableViewScrollPosition::Middle);
  auto app = AppDelegate::shared();
  if (!app) return;
  // Both ties are cut, the reader's delegate and the app delegate's reference, so that this screen
  // gets no more calls from it and neither keeps it alive.
  if (auto reader = std::dynamic_pointer_cast<ContentViewController>(app->contentViewController()))
    reader->setDelegate({});
  app->setContentViewController(nullptr);
}

// Stores the same entry as the automatic way, but asks for a loaded record and shows no toast of
// its own.
void DetailViewController::addToCollection() {
  if (detailDatas_.isNil() || theUrl_.empty() || !nameLabel_) return;
  auto app = AppDelegate::shared();
  if (app && app->collectionViewController()) app->collectionViewController()->addCollectionData(collectionEntry(), true);
}

void DetailViewController::touchBackBtn() {
  auto me = self();  // the opener's release below must not end this call
  if (auto nav = navigationController()) nav->popViewController(ui::Animated::Yes);
  // A running download may keep this object alive after it has been closed; with the flag down,
  // late progress callbacks no longer redraw it.
  isInDetailView_ = false;
  auto app = AppDelegate::shared();
  if (app) app->setLastAddAdmobColl(nullptr);
  if (auto d = delegate_.lock()) d->detailViewControllerDidEnterBackButton();
}

void DetailViewController::downloadPicture(const std::string& coverPath) {
  if (coverPath.empty() || !imageView_) return;
  const std::string address = siteRoot() + coverPath;
  auto picture = ui::View::make<ui::ImageView>(imageView_->bounds());
  // A cached picture is shown straight away; a load is started only if there was none.
  if (auto abc = ABC::sharedABC(); abc && !abc->showCachedImage(picture, address)) {
    abc->loadImage({picture, address, {}}, false);
  }
  imageView_->addSubview(picture);
}

// ---------------------------------------------------------------------------
// Pull-to-refresh forwarding and the brief overlay

void DetailViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
  if (refreshHeaderView_) refreshHeaderView_->tableBeginDragging();
}

void DetailViewController::scrollViewDidScroll(ui::ScrollView&) {
  if (refreshHeaderView_) refreshHeaderView_->tableDidScrolling();
}

void DetailViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
  if (refreshHeaderView_) refreshHeaderView_->tableEndDragging();
}

// Starts the fade and leaves the removal to animationDidStop, which the animation delegate set
// here makes possible. The name given to the animation must be the one compared there.
void DetailViewController::briefViewClosed() {
  if (!briefView_) return;
  ui::View::beginAnimations("hide brief view");
  ui::View::setAnimationDuration(0.5);
  ui::View::setAnimationDelegate(self());
  briefView_->setAlpha(0);
  ui::View::commitAnimations();
}

void DetailViewController::animationDidStop(const std::string& name, bool, void*) {
  if (name != "hide brief view" || !briefView_) return;
  briefView_->removeFromSuperview();
  // Dropped after the fade, so layout stops framing the overlay on a turn.
  briefView_ = nullptr;
}

// ---------------------------------------------------------------------------
// Views and layout

void DetailViewController::viewDidLoad() {
  auto app = AppDelegate::shared();
  const bool pad = isPad();
  auto root = view();
  std::weak_ptr<DetailViewController> weak = self();
  // Makes a button action from a member function. The buttons belong to this screen, so a strong
  // reference in their closures would keep the screen from being freed.
  auto action = [this, weak](void (DetailViewController::*fn)()) {
    return [weak, fn] {
      if (auto s = weak.lock()) ((*s).*fn)();
    };
  };

  // Views added later lie above earlier ones, so the background has to come first.
  bgView_ = ui::View::make<ui::ImageView>();
  bgView_->setContentMode(ui::ContentMode::AspectFill);
  bgView_->setClipsToBounds(true);
  if (app) bgView_->setImage(app->backgroundImg());
  root->addSubview(bgView_);

  headerView_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed("dhl_bj.png"));
  root->addSubview(headerView_);

  // Has the same place in both orientations and is framed here once; the other controls get their
  // frames from layout.
  backBtn_ = ui::View::make<ui::Button>(pad ? ui::Rect{20, 8, 55, 33} : ui::Rect{5, 5, 55, 33});
  backBtn_->setBackgroundImage(ui::Image::imageNamed("but_back_ys.png"), ui::ControlStateNormal);
  backBtn_->setBackgroundImage(ui::Image::imageNamed("but_back_jj.png"), ui::ControlStateHighlighted);
  backBtn_->addTarget(self(), action(&DetailViewController::touchBackBtn), ui::ControlEventTouchUpInside);
  root->addSubview(backBtn_);

  collectionBtn_ = ui::View::make<ui::Button>();
  collectionBtn_->setBackgroundImage(ui::Image::imageNamed("collection.png"), ui::ControlStateNormal);
  collectionBtn_->setBackgroundImage(ui::Image::imageNamed("collection.png"), ui::ControlStateHighlighted);
  collectionBtn_->addTarget(self(), action(&DetailViewController::addToCollection), ui::ControlEventTouchUpInside);
  root->addSubview(collectionBtn_);

  lastReadBut_ = ui::View::make<ui::Button>();
  lastReadBut_->setBackgroundImage(ui::Image::imageNamed("but_dhl_ys.png"), ui::ControlStateNormal);
  lastReadBut_->setBackgroundImage(ui::Image::imageNamed("but_dhl_jj.png"), ui::ControlStateHighlighted);
  lastReadBut_->setTitle("上次阅读", ui::ControlStateNormal);
  lastReadBut_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  lastReadBut_->setTitleFont(ui::Font::boldSystemFont(12), ui::ControlStateNormal);
  lastReadBut_->addTarget(self(), action(&DetailViewController::touchLastReadBtn), ui::ControlEventTouchUpInside);
  root->addSubview(lastReadBut_);

  nameLabel_ = ui::View::make<ui::Label>();
  nameLabel_->setNumberOfLines(1);
  nameLabel_->setLineBreakMode(ui::LineBreak::TruncateMiddle);
  nameLabel_->setFont(ui::Font::systemFont(14));
  nameLabel_->setTextColor(ui::Color::blackColor());
  nameLabel_->setTextAlignment(ui::TextAlignment::Center);
  nameLabel_->setBackgroundColor(ui::Color::clearColor());
  nameLabel_->setText(nameLabelText_);
  root->addSubview(nameLabel_);

  downloadBtn_ = customButton("detail_btn_ys.png", "detail_btn_jj.png", "下  载");
  downloadBtn_->addTarget(self(), action(&DetailViewController::touchDownloadBtn), ui::ControlEventTouchUpInside);
  root->addSubview(downloadBtn_);
  downloadcancelBtn_ = customButton("stopDownload_ys.png", "stopDownload_jj.png", "停止下载");
  downloadcancelBtn_->setTitleEdgeInsets({0, 0, 0, 20});
  downloadcancelBtn_->addTarget(self(), action(&DetailViewController::toucDownloadCancelBtn),
                                ui::ControlEventTouchUpInside);
  root->addSubview(downloadcancelBtn_);
  deleteBtn_ = customButton("detail_btn_ys.png", "detail_btn_jj.png", "删  除");
  deleteBtn_->addTarget(self(), action(&DetailViewController::touchDeleteBtn), ui::ControlEventTouchUpInside);
  root->addSubview(deleteBtn_);
  allSelectBtn_ = customButton("detail_btn_ys.png", "detail_btn_jj.png", "全  选");
  // Written out because touchAllSelectBtn takes the button as an argument, which the helper above
  // does not allow for.
  allSelectBtn_->addTarget(self(), [weak] {
    if (auto s = weak.lock()) s->touchAllSelectBtn(s->allSelectBtn_);
  }, ui::ControlEventTouchUpInside);
  root->addSubview(allSelectBtn_);

  chapterTabView_ = ui::View::make<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Grouped);
  // Makes the list's own backdrop see-through, so that bgView_ shows behind the rows.
  if (pad) {
    if (auto bg = chapterTabView_->backgroundView()) bg->setAlpha(0);
  } else {
    chapterTabView_->setBackgroundColor(ui::Color::clearColor());
  }
  chapterTabView_->setSeparatorColor(ui::Color::rgb255(128, 128, 128));
  chapterTabView_->setDataSource(self());
  chapterTabView_->setDelegate(self());
  root->addSubview(chapterTabView_);

  introduceLabelBgView_ = ui::View::make<ui::View>();
  introduceLabelBgView_->setBackgroundColor(ui::Color::clearColor());
  introduceLabel_ = ui::View::make<ui::Label>();
  introduceLabel_->setNumberOfLines(0);
  introduceLabel_->setLineBreakMode(ui::LineBreak::WordWrap);
  introduceLabel_->setBackgroundColor(ui::Color::white(1, 0.65));
  introduceLabel_->setCornerRadius(3);
  introduceLabel_->setFont(ui::Font::systemFont(pad ? 14 : 12));
  introduceLabel_->setTextColor(ui::Color::rgb255(205, 3, 108));
  introduceLabel_->setTextAlignment(ui::TextAlignment::Center);
  // The text may have been set before the views were built, as with the title above.
  introduceLabel_->setText(introduceLabelText_);
  introduceLabelBgView_->addSubview(introduceLabel_);

  refreshHeaderView_ = TableRefreshHeaderView::initWithTableView(chapterTabView_);
  refreshHeaderView_->setTableDelegate(self());
  chapterTabView_->addSubview(refreshHeaderView_);

  // A null sender empties the selection and gives the button its starting title. The list and the
  // button must exist by now.
  touchAllSelectBtn(nullptr);
  if (landscape())
    setHFrame();
  else
    setVFrame();
}

void DetailViewController::setVFrame() { layout(false); }
void DetailViewController::setHFrame() { layout(true); }

void DetailViewController::layout(bool land) {
  // A turn may be reported before the views are built, and then there is nothing to place;
  // viewDidLoad lays out for the current orientation itself.
  if (!isViewLoaded() || !chapterTabView_) return;
  const bool pad = isPad();
  const ui::Size screen = screenSize(land);
  const double W = screen.width, H = screen.height;
  if (pad) {
    headerView_->setFrame({0, 0, W, 50});
    bgView_->setFrame({0, 50, W, H});
    collectionBtn_->setFrame({W - 55, 7.5, 35, 35});
    lastReadBut_->setFrame({W - 130, 9, 55, 32});
    nameLabel_->setFrame({62, 9, W - 145, 40});
  } else {
    headerView_->setFrame({0, 0, W, 44});
    bgView_->setFrame({0, 44, W, H});
    collectionBtn_->setFrame({W - 37, 6, 32, 32});
    lastReadBut_->setFrame({W - 97, 6, 55, 32});
    nameLabel_->setFrame({57, 6, W - 161, 40});
  }
  // Buttons, list and banner are measured from the bottom and must not overlap. On a phone with H
  // = 480 the list runs from 44 to 363, the buttons from 373 to 400, and the banner starts at 430;
  // on a tablet with H = 1024 these are 50 to 832, 852 to 884, and 934.
  const double buttonY = pad ? H - 172 : H - 107;
  const ui::Size buttonSize = pad ? ui::Size{100, 32} : ui::Size{70, 27};
  double x = pad ? 55 : 5;
  // On a phone the four buttons start at 5, 80, 155 and 230.
  for (auto& b : {downloadBtn_, downloadcancelBtn_, deleteBtn_, allSelectBtn_}) {
    b->setFrame({x, buttonY, buttonSize.width, buttonSize.height});
    x += buttonSize.width + (pad ? 15 : 5);
  }
  chapterTabView_->setFrame(pad ? ui::Rect{10, 50, W - 20, H - 242} : ui::Rect{5, 44, W - 10, H - 161});
  // Back to one row before the two-line rule looks again: a text that needed two rows upright may
  // fit into one on the wider screen.
  introduceLabel_->setFrame(pad ? ui::Rect{45, 0, W - 110, 20} : ui::Rect{11, 0, W - 30, 13});
  introduceLabelBgView_->setFrame({0, 0, W, pad ? 20.0 : 13.0});
  applyTwoLineRule();
  chapterTabView_->setTableHeaderView(introduceLabelBgView_);
  chapterTabView_->reloadData();
  // An open introduction covers the screen, so it has to take the new size as well.
  if (briefView_) {
    if (land)
      briefView_->setHFrame();
    else
      briefView_->setVFrame();
  }
  if (auto app = AppDelegate::shared())
    app->addAdmob(self(), pad ? ui::Rect{0, H - 90, W, 90} : ui::Rect{0, H - 50, W, 50});
}
