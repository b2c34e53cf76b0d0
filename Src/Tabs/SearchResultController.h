#pragma once
// The screen of one search. Once its views are built it posts the site's
// search form ("tbSTxt=" and the form-encoded text) to the site root's
// "comic/s.aspx" on an asynchronous connection, shows a busy box while it
// waits, hands the reply to the site page requests for parsing and lists the
// comics found: cover, title, category, author and last update. A tapped row
// opens the comic's detail screen. The back button pops the screen and tells
// the search screen, which lets go of it.
//
// Threading: the connection callbacks, the views, the list and searchData
// belong to the main thread. The parse reply arrives on the scraping
// engine's worker thread; its handler only stops observing and hands the
// result to the main thread without waiting, holding this screen weakly, so
// a screen released meanwhile is simply not called.

#include <memory>
#include <string>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TableView.h"
#include "Platform/UIKit/ViewController.h"
#include "Src/Detail/DetailViewController.h"
#include "Src/Shell/RotatableScreen.h"
#include "Src/Tabs/SearchResultControllerDelegate.h"

class SearchResultController : public ui::ViewController,
                               public RotatableScreen,
                               public DetailViewControllerDelegate,
                               public net::UrlConnection::Delegate,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
 public:
  static constexpr const char* kReplyName = "parseSearchData";
  // Tags of a row's views.
  static constexpr int kCoverFrameTag = 10000;
  static constexpr int kCoverPictureTag = 20000;
  static constexpr int kTitleTag = 10001;
  static constexpr int kCategoryTag = 10003;
  static constexpr int kAuthorTag = 10004;
  static constexpr int kUpdateTag = 10005;

  explicit SearchResultController(std::string searchKey);
  ~SearchResultController() override;
  static std::shared_ptr<SearchResultController> initWithData(const std::string& searchKey) {
    return ui::ViewController::make<SearchResultController>(searchKey);
  }

  // "tbSTxt=" followed by the text encoded as a form value over UTF-8.
  static std::string formBody(const std::string& searchKey);
  // The title of a row: the name without its red-font markers, followed by
  // the more-name when there is one.
  static std::string rowTitle(const foundation::Value& result, std::size_t row);

  const std::string& searchKey() const { return searchKey_; }
  const foundation::Value& searchData() const { return searchData_; }
  const foundation::Bytes& webData() const { return webData_; }
  std::shared_ptr<SearchResultControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SearchResultControllerDelegate> d) { delegate_ = std::move(d); }

  void getSearchData(const std::string& body);
  // Not called by anything in the program: sends the same request again.
  void dealyGetSearchData();
  void parseSearchData(const foundation::Bytes& data);
  void notification_parseSearchData(const foundation::Notification& n);
  void updateView();
  void touchBackBtn();

  // Connection.
  void connectionDidReceiveResponse(net::UrlConnection& c, const net::HttpResponse& response) override;
  void connectionDidReceiveData(net::UrlConnection& c, const foundation::Bytes& data) override;
  void connectionDidFinishLoading(net::UrlConnection& c) override;
  void connectionDidFailWithError(net::UrlConnection& c, const net::HttpResponse& response) override;

  // DetailViewControllerDelegate.
  void detailViewControllerDidEnterBackButton() override;

  // RotatableScreen.
  void setVFrame() override;
  void setHFrame() override;
  std::shared_ptr<ui::ImageView> bgView() const override { return bgView_; }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;

  // List.
  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  std::shared_ptr<ui::TableView> chapterTabView() const { return chapterTabView_; }
  std::shared_ptr<ui::ImageView> headerView() const { return headerView_; }
  std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ui::Button> backButton() const { return backButton_; }

 protected:
  void viewDidLoad() override;

 private:
  void layout(bool landscape);
  void dropConnection();
  const void* observerKey() const { return static_cast<const ui::ViewController*>(this); }

  std::string searchKey_;
  foundation::Bytes webData_;
  std::shared_ptr<net::UrlConnection> urlConnection_;
  foundation::Value searchData_;
  std::weak_ptr<SearchResultControllerDelegate> delegate_;
  net::HttpResponse responseCopy_;
  std::string cookie_;
  bool isGetCookie_ = false;
  int requestCount_ = 0;

  std::shared_ptr<ui::ImageView> bgView_;
  std::shared_ptr<ui::ImageView> headerView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Button> backButton_;
  std::shared_ptr<ui::TableView> chapterTabView_;
};
