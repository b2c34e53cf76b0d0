/*
 * Posts a search to the site, has the returned page parsed and lists the hits, each opening a
 * detail screen. viewDidLoad() starts the request; the connection callbacks gather the page in
 * webData_ and hand it to parseSearchData(), whose reply comes back through the notification
 * centre and is stored in searchData_ on the main thread. The table reads searchData_ directly, so
 * it must be changed on that thread and followed by updateView(). searchData_ holds parallel lists
 * under fixed keys, with one index per row.
 */
#include "Src/Tabs/SearchResultController.h"

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/TableViewCell.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Site/GrabbleData.h"

namespace {

bool isPad() { return ui::Device::current().isPad(); }

// Read again on each call, so a changed setting counts from the next address on. The root has to
// end in a slash, because paths such as "comic/s.aspx" are joined to it as they are.
std::string siteRoot() { return foundation::UserDefaults::standard().stringForKey("siteRoot"); }

// Entry row of the list under key, when the result has one there.
const foundation::Value* entry(const foundation::Value& result, const char* key, std::size_t row) {
  // The row is checked against this very list, since the row count comes from SearchName alone and
  // another list may be shorter or absent. The pointer leads into result, so use it before result
  // is replaced.
  const foundation::Value& list = result.get(key);
  if (!list.isArray() || row >= list.count()) return nullptr;
  return &list.at(row);
}

// A missing entry becomes an empty string, which blanks the label it is meant for.
std::string text(const foundation::Value& result, const char* key, std::size_t row) {
  const foundation::Value* v = entry(result, key, row);
  return v ? v->stringValue() : std::string();
}

// Searching resumes at the place of the cut, so that a second tag directly behind the first is
// found too. what must not be empty: find() would then match at the same place for ever.
void eraseAll(std::string& s, const std::string& what) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

// The tag is what cellForRowAtIndexPath() later finds the label by, so it has to be unique within
// the cell.
std::shared_ptr<ui::Label> rowLabel(ui::Rect frame, int tag, const ui::Font& font, const ui::Color& colour) {
  auto label = ui::View::make<ui::Label>(frame);
  label->setTag(tag);
  label->setFont(font);
  label->setTextColor(colour);
  label->setTextAlignment(ui::TextAlignment::Left);
  label->setBackgroundColor(ui::Color::clearColor());
  return label;
}

constexpr const char* kBusyText = "正在搜索...";
constexpr const char* kFailedText = "搜索失败，请确认网络是否已连接!";
constexpr const char* kNothingText = "😰没有搜索结果哦!";

}  // namespace

SearchResultController::SearchResultController(std::string searchKey) : searchKey_(std::move(searchKey)) {}

// The observer entry is still there if the screen closes before the parse has answered; after an
// answer the handler has already taken it out. A request still under way is cancelled along with
// the screen.
SearchResultController::~SearchResultController() {
  foundation::NotificationCenter::defaultCenter().removeObserver(observerKey(), kReplyName);
  if (urlConnection_) urlConnection_->cancel();
  cookie_.clear();
  foundation::log("删除 SearchResultController");
}

// The key is encoded because a raw "a&b" would end the field after "a" and start another one named
// "b".
std::string SearchResultController::formBody(const std::string& searchKey) {
  return "tbSTxt=" + net::formEncode(searchKey);
}

// Strips the highlighting from the name and then adds the suffix: "<font color=red>ab</font>c"
// with the suffix "12" gives "abc12". Just these two exact tags are removed, and the suffix is
// added as it came. Without a name the title is empty, even if there is a suffix.
std::string SearchResultController::rowTitle(const foundation::Value& result, std::size_t row) {
  const foundation::Value* name = entry(result, "SearchName", row);
  if (!name) return "";
  std::string title = name->stringValue();
  eraseAll(title, "<font color=red>");
  eraseAll(title, "</font>");
  if (const foundation::Value* more = entry(result, "SearchMoreName", row)) title += more->stringValue();
  return title;
}

// Creates most views without a frame and leaves their placing to the layout call at the end, which
// needs them all to exist. The background goes in first so that it lies behind everything else.
void SearchResultController::viewDidLoad() {
  auto app = AppDelegate::shared();
  const bool pad = isPad();
  std::weak_ptr<SearchResultController> self = std::static_pointer_cast<SearchResultController>(shared_from_this());

  bgView_ = ui::View::make<ui::ImageView>();
  bgView_->setContentMode(ui::ContentMode::AspectFill);
  bgView_->setClipsToBounds(true);
  if (app) bgView_->setImage(app->backgroundImg());
  view()->addSubview(bgView_);

  headerView_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed("dhl_bj.png"));
  view()->addSubview(headerView_);

  titleLabel_ = ui::View::make<ui::Label>();
  titleLabel_->setText("搜索结果");
  titleLabel_->setFont(ui::Font::boldSystemFont(20));
  titleLabel_->setTextColor(ui::Color::whiteColor());
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  titleLabel_->setBackgroundColor(ui::Color::clearColor());
  headerView_->addSubview(titleLabel_);

  backButton_ = ui::View::make<ui::Button>(pad ? ui::Rect{20, 8, 55, 33} : ui::Rect{5, 5, 55, 33});
  backButton_->setImage(ui::Image::imageNamed("but_back_ys.png"));
  backButton_->setImage(ui::Image::imageNamed("but_back_jj.png"), ui::ControlStateHighlighted);
  // The action holds the screen weakly; a strong hold would tie screen and button together in a
  // cycle and neither would be freed.
  backButton_->addTarget(self, [self] { if (auto s = self.lock()) s->touchBackBtn(); }, ui::ControlEventTouchUpInside);
  view()->addSubview(backButton_);

  chapterTabView_ = ui::View::make<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Grouped);
  chapterTabView_->setDataSource(self);
  chapterTabView_->setDelegate(self);
  chapterTabView_->setSeparatorColor(ui::Color::rgb255(128, 128, 128));
  chapterTabView_->setBackgroundColor(ui::Color::clearColor());
  // On the iPad a grouped table has a background view of its own, which would hide bgView_ despite
  // the clear colour.
  if (pad) chapterTabView_->setBackgroundView(nullptr);
  view()->addSubview(chapterTabView_);

  // With an empty key nothing is sent and the screen stays an empty list.
  if (!searchKey_.empty()) {
    isGetCookie_ = true;
    requestCount_ = 0;
    getSearchData(formBody(searchKey_));
  }

  if (app && app->isHorizontalScreen())
    setHFrame();
  else
    setVFrame();
}

void SearchResultController::setVFrame() { layout(false); }
void SearchResultController::setHFrame() { layout(true); }

void SearchResultController::layout(bool landscape) {
  // May be called before the view is loaded; it then does nothing, and viewDidLoad() does the
  // layout later.
  if (!isViewLoaded() || !bgView_) return;
  const bool pad = isPad();
  const ui::Size s = screenSize(landscape);
  const double w = s.width, h = s.height;
  const double header = pad ? 50 : 44;
  headerView_->setFrame({0, 0, w, header});
  bgView_->setFrame({0, header, w, h});
  titleLabel_->setFrame({(w - 95) / 2, pad ? 5.0 : 2.0, 95, 40});
  // On both devices the list ends 50 points above the bottom: 44 + (h - 94) and 50 + (h - 100)
  // both make h - 50.
  chapterTabView_->setFrame(pad ? ui::Rect{10, 50, w - 20, h - 100} : ui::Rect{5, 44, w - 10, h - 94});
  chapterTabView_->reloadData();
}

// Every orientation is allowed unless the app has locked rotation.
bool SearchResultController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) {
  auto app = AppDelegate::shared();
  return !app || !app->lockOrientation();
}

// ---- the request -------------------------------------------------------------------------

void SearchResultController::getSearchData(const std::string& body) {
  auto app = AppDelegate::shared();
  // No pointer to the busy box is kept; the finish and failure callbacks find it by its kind among
  // the subviews.
  auto box = MyAlertView::initWithFrame({0, 0, 100, 100});
  box->addActivity();
  box->addMessage(kBusyText, 0);
  const bool landscape = app && app->isHorizontalScreen();
  // Fixed points, centred across screens 1024 or 768 wide on the pad and 480 or 320 on the phone.
  // layout() does not move the box, so it stays where it is if the device turns.
  if (isPad())
    box->setCenter(landscape ? ui::Point{512, 352} : ui::Point{384, 480});
  else
    box->setCenter(landscape ? ui::Point{240, 128} : ui::Point{160, 208});
  view()->addSubview(box);

  net::HttpRequest request;
  request.url = siteRoot() + "comic/s.aspx";
  request.method = "POST";
  request.body.assign(body.begin(), body.end());
  request.fetch = net::Fetch::Page;

  // The callbacks do not check which connection is calling, so the old one has to be cancelled
  // before another starts.
  dropConnection();
  urlConnection_ = net::UrlConnection::start(std::move(request),
                                             std::static_pointer_cast<SearchResultController>(shared_from_this()));
}

void SearchResultController::dealyGetSearchData() {
  isGetCookie_ = false;
  getSearchData(formBody(searchKey_));
}

void SearchResultController::dropConnection() {
  if (urlConnection_) urlConnection_->cancel();
  urlConnection_.reset();
}

void SearchResultController::connectionDidReceiveResponse(net::UrlConnection&, const net::HttpResponse& response) {
  responseCopy_ = response;
}

void SearchResultController::connectionDidReceiveData(net::UrlConnection&, const foundation::Bytes& data) {
  // A piece may end in the middle of a tag or of a multi-byte character, so the pieces are joined
  // here and parsed only once loading has finished.
  webData_.insert(webData_.end(), data.begin(), data.end());
}

void SearchResultController::connectionDidFinishLoading(net::UrlConnection&) {
  for (auto& box : view()->subviewsOfKind<MyAlertView>()) box->removeFromSuperview();
  parseSearchData(webData_);
}

void SearchResultController::connectionDidFailWithError(net::UrlConnection& connection,
                                                        const net::HttpResponse& response) {
  // Taken before dropConnection(), which may release the last hold on connection; the reference
  // must not be used after that. The request's own address stands in when the response names none.
  const std::string address = response.effectiveUrl.empty() ? connection.request().url : response.effectiveUrl;
  dropConnection();
  // The old boxes go before the toast is added, as this loop would remove the toast as well.
  for (auto& box : view()->subviewsOfKind<MyAlertView>()) box->removeFromSuperview();
  auto toast = MyAlertView::initWithFrame({0, 0, 100, 100});
  toast->addMessage(kFailedText, 0);
  view()->addSubview(toast);
  foundation::logf("Connection failed! Error - %s %s", response.errorMessage.c_str(), address.c_str());
}

// ---- the parse ---------------------------------------------------------------------------

void SearchResultController::parseSearchData(const foundation::Bytes& data) {
  // The observer is registered before the parse is started, so a quick reply cannot be missed. The
  // handler captures the key by value and the screen weakly, and so touches no member on the
  // worker thread.
  std::weak_ptr<SearchResultController> self = std::static_pointer_cast<SearchResultController>(shared_from_this());
  // Registered by address, not by owner: the centre would otherwise hold the
  // screen alive on the engine's worker while it delivers, and a screen must
  // never be released off the main thread. The destructor removes the entry.
  foundation::NotificationCenter::defaultCenter().addObserver(
      observerKey(), kReplyName, [self, key = observerKey()](const foundation::Notification& n) {
        // Taking the entry out here makes each registration serve one reply.
        foundation::NotificationCenter::defaultCenter().removeObserver(key, kReplyName);
        foundation::Value result = n.object;
        // The result travels inside the block, which thus need not reach back to the notification.
        // If the screen has closed by the time the block runs, lock() gives null and the reply is
        // dropped.
        foundation::RunLoop::main().performOnMain(
            [self, result = std::move(result)] {
              if (auto s = self.lock()) {
                s->searchData_ = result;
                s->updateView();
              }
            },
            false);
      });
  GrabbleData::sharedGrabbleData()->parseSerchData(data);
}

void SearchResultController::notification_parseSearchData(const foundation::Notification& n) {
  foundation::NotificationCenter::defaultCenter().removeObserver(observerKey(), kReplyName);
  std::weak_ptr<SearchResultController> self = std::static_pointer_cast<SearchResultController>(shared_from_this());
  foundation::Value result = n.object;
  foundation::RunLoop::main().performOnMain(
      [self, result = std::move(result)] {
        if (auto s = self.lock()) {
          s->searchData_ = result;
          s->updateView();
        }
      },
      false);
}

void SearchResultController::updateView() {
  // Only a nil result brings up the toast; a result without a SearchName list reloads the table to
  // no rows.
  if (!searchData_.isNil()) {
    chapterTabView_->reloadData();
    return;
  }
  auto toast = MyAlertView::initWithFrame({0, 0, 100, 100});
  toast->addMessage(kNothingText, 0);
  view()->addSubview(toast);
}

void SearchResultController::touchBackBtn() {
  // Popping may drop the navigation stack's hold; the delegate then drops the
  // registry's, so this screen keeps itself until it has told the delegate.
  auto keep = shared_from_this();
  if (auto nav = navigationController()) nav->popViewController(ui::Animated::Yes);
  if (auto d = delegate()) d->searchResultControllerDidEnterBackButton();
}

// Undoes the setDetailViewController(screen) of didSelectRowAtIndexPath(), so the app lets go of
// the closed screen.
void SearchResultController::detailViewControllerDidEnterBackButton() {
  if (auto app = AppDelegate::shared()) app->setDetailViewController(nullptr);
}

// ---- the list ----------------------------------------------------------------------------

int SearchResultController::numberOfRowsInSection(ui::TableView&, int) {
  const foundation::Value& names = searchData_.get("SearchName");
  return names.isArray() ? static_cast<int>(names.count()) : 0;
}

// Must match the label lines stacked in the cell: 30 + 22.5 + 22.5 = 75 on the pad, 24 + 18 + 18 =
// 60 on the phone.
double SearchResultController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
  return isPad() ? 75 : 60;
}

std::shared_ptr<ui::TableViewCell> SearchResultController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 const ui::IndexPath& indexPath) {
  // The identifier contains the row, "012" for section 0, row 12, so within a section a cell is
  // reused only for its own row. A cover that arrives late therefore still lands in the row that
  // asked for it.
  const std::string identifier = std::to_string(indexPath.section) + std::to_string(indexPath.row);
  auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    cell = ui::View::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    cell->setBackgroundColor(ui::Color::white(1, 0.65));
    // Computed from the portrait width whatever the orientation.
    const bool pad = isPad();
    // The width is 2.8/3 of the cover's height: 70 * 2.8 / 3 = 65.3 on the pad and 55 * 2.8 / 3 =
    // 51.3 on the phone.
    const double w = pad ? 196.0 / 3 : 154.0 / 3;
    const double coverX = pad ? 54.5 : 15.5;
    const double titleX = coverX + w + 10;
    // On the phone this gives 228.2, and with titleX at 76.8 the title ends at 305. The author
    // label starts further right and is narrower by the same amount, so it ends there too; on the
    // pad both end at 743.
    const double t = pad ? 768 - 52 - 2.5 - w - 10 - 5 - 20 : 320 - 13 - 2.5 - w - 10 - 5 - 10;
    const double c = pad ? 100 : 90;
    const ui::Color blue = ui::Color::rgb255(32, 90, 177);
    const ui::Color grey = ui::Color::rgb255(40, 40, 40);
    const ui::Font titleFont = ui::Font::systemFont(pad ? 16 : 14);
    const ui::Font otherFont = ui::Font::systemFont(pad ? 14 : 12);

    auto cover = ui::View::make<ui::View>(ui::Rect{coverX, 2.5, w, pad ? 70.0 : 55.0});
    cover->setTag(kCoverFrameTag);
    cover->setCornerRadius(5);
    cover->setClipsToBounds(true);
    auto picture = ui::View::make<ui::ImageView>(cover->bounds());
    picture->setTag(kCoverPictureTag);
    cover->addSubview(picture);
    cell->addSubview(cover);
    if (pad) {
      cell->addSubview(rowLabel({titleX, 0, t, 30}, kTitleTag, titleFont, blue));
      cell->addSubview(rowLabel({titleX, 30, c, 22.5}, kCategoryTag, otherFont, grey));
      cell->addSubview(rowLabel({titleX + c + 10, 30, t - c - 10, 22.5}, kAuthorTag, otherFont, grey));
      cell->addSubview(rowLabel({titleX, 52.5, t, 22.5}, kUpdateTag, otherFont, grey));
    } else {
      cell->addSubview(rowLabel({titleX, 0, t, 24}, kTitleTag, titleFont, blue));
      cell->addSubview(rowLabel({titleX, 24, c, 18}, kCategoryTag, otherFont, grey));
      cell->addSubview(rowLabel({titleX + c + 5, 24, t - c - 5, 18}, kAuthorTag, otherFont, grey));
      cell->addSubview(rowLabel({titleX, 42, t, 18}, kUpdateTag, otherFont, grey));
    }
  }
  if (searchData_.isNil()) return cell;

  const std::size_t row = static_cast<std::size_t>(indexPath.row);
  if (const foundation::Value* img = entry(searchData_, "SearchImg", row)) {
    auto picture = std::dynamic_pointer_cast<ui::ImageView>(cell->viewWithTag(kCoverPictureTag));
    const std::string address = siteRoot() + img->stringValue();
    if (picture) {
      auto abc = ABC::sharedABC();
      // The loader is asked only when showCachedImage() reports that it had no picture to show.
      if (!abc->showCachedImage(picture, address)) abc->loadImage({picture, address, {}}, true);
    }
  }
  auto setText = [&cell](int tag, const std::string& value) {
    if (auto label = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(tag))) label->setText(value);
  };
  // Set on each pass, with empty strings too, because a reused cell still carries the text of its
  // last use.
  setText(kTitleTag, rowTitle(searchData_, row));
  setText(kCategoryTag, text(searchData_, "SearchClass", row));
  const foundation::Value* author = entry(searchData_, "SearchAuthor", row);
  // The prefix is left out along with a missing author, so the label is blank instead of showing a
  // bare prefix.
  setText(kAuthorTag, author ? "作者:  " + author->stringValue() : std::string());
  setText(kUpdateTag, text(searchData_, "SearchUpdate", row));
  return cell;
}

void SearchResultController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  const std::size_t row = static_cast<std::size_t>(indexPath.row);
  const foundation::Value* detail = entry(searchData_, "SearchDetailHtml", row);
  // A row without a detail address cannot be opened, and the tap does nothing.
  if (!detail) return;
  auto screen = std::make_shared<DetailViewController>();
  screen->setDelegate(std::static_pointer_cast<SearchResultController>(shared_from_this()));
  // A row without a cover path still opens its comic; the detail screen then
  // simply has no cover to show.
  screen->getDetailData(detail->stringValue(), text(searchData_, "SearchImg", row));
  screen->setHidesBottomBarWhenPushed(true);
  // Registered with the app as the current detail screen until
  // detailViewControllerDidEnterBackButton() clears it.
  if (auto app = AppDelegate::shared()) app->setDetailViewController(screen);
  if (auto nav = navigationController()) nav->pushViewController(screen, ui::Animated::Yes);
}
