#pragma once
// The root screen of the first tab, "收藏": the user's favourites with cover
// and title. A row tap opens the comic's detail screen; in edit mode rows are
// checked and then deleted (keeping or deleting the comics' downloads) or
// moved to the top in the order they were checked. The detail screen adds
// entries through addCollectionData(), and the application delegate asks
// for updateListView() while chapter downloads start and end, so the comic
// being downloaded carries a badge.
//
// One instance lives for the whole run. The list is read from the
// collection file once, when the screen is made; from then on the screen
// owns it and copies every change into the file itself.
//
// Threading: main thread only (actions, alerts, addCollectionData and
// updateListView; a caller on another thread moves to the main thread).

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TableView.h"
#include "Platform/UIKit/ViewController.h"
#include "Src/Detail/DetailViewController.h"
#include "Src/Shell/TabRootScreen.h"

// The tab root's frame gives the background picture, the header picture and
// the title; this screen places them with its own numbers.
class CollectionViewController : public TabRootScreen,
                                 public DetailViewControllerDelegate,
                                 public ui::AlertViewDelegate,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
 public:
  static constexpr int kDeleteAlertTag = 100;
  static constexpr int kTopAlertTag = 101;
  // Tags of a row's parts.
  static constexpr int kCoverFrameTag = 201;
  static constexpr int kCoverPictureTag = 202;
  static constexpr int kTitleLabelTag = 203;
  static constexpr int kBadgeTag = 204;
  static constexpr int kCheckPictureTag = 205;

  // The empty selection and the list from the collection file.
  CollectionViewController();
  static std::shared_ptr<CollectionViewController> create() {
    return ui::ViewController::make<CollectionViewController>();
  }

  // entry: {"url", "label", "imgUrl"}. hit: the user pressed the detail
  // screen's collection button (a toast on that screen tells the outcome);
  // false for the quiet addition on a download.
  // False when the entry could not be stored: it is not listed, and the user
  // is told the disk could not be written.
  bool addCollectionData(const foundation::Value& entry, bool hit);
  void updateListView();

  // RotatableScreen: both end by reloading the list.
  void setVFrame() override;
  void setHFrame() override;

  // DetailViewControllerDelegate
  void detailViewControllerDidEnterBackButton() override;

  // Actions.
  void toucheditOrDeleteBtn();
  void touchCancelBtn();
  void touchTopBtn();
  void touchCheckBtn(ui::Button& sender);
  void alertView(ui::AlertView& alert, int clickedButtonAtIndex);
  void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override { alertView(alert, buttonIndex); }

  // Table data source and delegate.
  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  const foundation::Array& collectionDatas() const { return collectionDatas_; }
  const std::vector<int>& deleteIndexArr() const { return deleteIndexArr_; }
  bool isEditing() const { return editing_; }

  std::shared_ptr<ui::Button> editOrDeleteBtn() const { return editOrDeleteBtn_; }
  std::shared_ptr<ui::Button> cancelBtn() const { return cancelBtn_; }
  std::shared_ptr<ui::Button> upBtn() const { return upBtn_; }
  std::shared_ptr<ui::TableView> myTableView() const { return myTableView_; }

 protected:
  void viewDidLoad() override;
  void viewDidAppear(ui::Animated animated) override;

 private:
  void layout(bool landscape);
  void setEditing(bool on);
  void deleteSelection(bool removeDownloads);
  void moveSelectionToTop();
  std::string entryUrl(std::size_t row) const;

  foundation::Array collectionDatas_;
  std::vector<int> deleteIndexArr_;
  bool editing_ = false;
  std::shared_ptr<ui::Button> editOrDeleteBtn_;
  std::shared_ptr<ui::Button> cancelBtn_;
  std::shared_ptr<ui::Button> upBtn_;
  std::shared_ptr<ui::TableView> myTableView_;
};
