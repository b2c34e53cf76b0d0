#pragma once
// The root screen of the tab "设置更多": three settings rows (the settings
// screen, rating the program in the store, the maker's contact address) and,
// under the tip "更多给力程序", the list of the maker's other applications.
//
// The list comes from a remote page, four ";"-joined lists joined by
// "$0000$" (icons, names, descriptions, store identifiers). It is kept in
// the settings ("moreAppData", with the time under "getMoreAppInterval") and
// asked for again on an appearance once four days have passed, or whenever
// no list is held.
//
// Threading: main thread only, except the page's arrival on the data
// services' worker, whose handler only stops observing and hands the result
// to the main thread (waiting), holding the tab weakly.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TableView.h"
#include "Platform/UIKit/ViewController.h"
#include "Src/Shell/TabRootScreen.h"

class settingCell;

// Whether the orientation last turned to is a portrait one.
extern bool g_bVertical;
// The double-tap factor this tab stores under "g_magnify"; nothing reads it.
extern float g_magnify;

class MoreViewControler : public TabRootScreen,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
 public:
  static constexpr const char* kReplyName = "getMoreApp";
  static constexpr double kRefetchSeconds = 345600;  // four days

  MoreViewControler();
  ~MoreViewControler() override;
  static std::shared_ptr<MoreViewControler> create() { return ui::ViewController::make<MoreViewControler>(); }

  // A page's four parts, or nullopt for a text of fewer than four.
  struct MoreAppsPage {
    std::string icons, names, descriptions;
    std::vector<std::string> urls;
  };
  static std::optional<MoreAppsPage> parseMoreAppsPage(const std::string& text);
  // Splits at every occurrence of separator; "" gives one empty part.
  static std::vector<std::string> split(const std::string& text, const std::string& separator);

  void getMoreApp();
  void notification_getMoreApp(const foundation::Notification& n);
  void clickItemIndex(int row);
  void editEndProc();
  // A second layout by g_bVertical and g_iPad; nothing in the program calls it.
  void layoutSubViews();

  // RotatableScreen.
  void setVFrame() override;
  void setHFrame() override;
  void willRotateToInterfaceOrientation(ui::InterfaceOrientation o, double duration) override;

  void touchesBegan(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesMoved(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesEnded(const std::vector<ui::Touch>& touches, const ui::Event& event) override;

  // Both lists.
  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  const std::optional<std::vector<std::string>>& appUrlsArray() const { return appUrlsArray_; }
  bool alreadyLoadMoreApp() const { return alreadyLoadMoreApp_; }
  bool bVertical() const { return bVertical_; }
  std::shared_ptr<settingCell> mySetttingCell() const { return mySetttingCell_.lock(); }
  std::shared_ptr<ui::TableView> settingTableView() const { return settingTableView_; }
  std::shared_ptr<ui::Label> moreTipLabel() const { return moreTipLabel_; }
  std::shared_ptr<ui::TableView> moreAppTableView() const { return moreAppTableView_; }

 protected:
  std::string headerPictureName() const override { return "dhl_bj@2x.png"; }
  void viewDidLoad() override;
  void viewDidAppear(ui::Animated animated) override;
  void viewWillDisappear(ui::Animated animated) override;

 private:
  void layout(bool landscape, bool pad, double settingsHeight);
  void applyPage(const foundation::Value& result);
  const void* observerKey() const { return static_cast<const ui::ViewController*>(this); }

  std::optional<std::vector<std::string>> appUrlsArray_;
  bool alreadyLoadMoreApp_ = false;
  bool bVertical_ = true;
  std::weak_ptr<settingCell> mySetttingCell_;
  std::shared_ptr<ui::TableView> settingTableView_;
  std::shared_ptr<ui::Label> moreTipLabel_;
  std::shared_ptr<ui::TableView> moreAppTableView_;
};
