#pragma once
// The root screen of the tab "搜索": a search bar under the title bar and the
// search history below it, two entries per row, newest first.
//
// The search key with a non-empty text opens a new results screen on the
// tab's navigation stack and puts the text at the top of the history; a
// history entry, when tapped, goes back into the bar for editing. While the
// bar is edited it moves up over the title bar and a dimming layer covers the
// screen; a touch on the dimmed screen ends the editing.
//
// The history is read from "searchHistory.plis" once, when the screen is made
// (cut to its first 30 entries), and written whole after every search, so it
// may grow past 30 within a run.
//
// Threading: main thread only; the history file is read and written
// synchronously on it.

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/SearchBar.h"
#include "Platform/UIKit/TableView.h"
#include "Platform/UIKit/ViewController.h"
#include "Src/Shell/TabRootScreen.h"
#include "Src/Tabs/SearchResultControllerDelegate.h"

class BookStoreSearchController : public TabRootScreen,
                                  public SearchResultControllerDelegate,
                                  public ui::SearchBarDelegate,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::AlertViewDelegate {
 public:
  static constexpr const char* kHistoryFile = "searchHistory.plis";
  static constexpr std::size_t kHistoryCap = 30;

  BookStoreSearchController();
  ~BookStoreSearchController() override;
  static std::shared_ptr<BookStoreSearchController> create() {
    return ui::ViewController::make<BookStoreSearchController>();
  }

  // The history, newest first; absent (nullopt) when empty.
  const std::optional<std::vector<std::string>>& tableData() const { return _tableData; }

  // RotatableScreen.
  void setVFrame() override;
  void setHFrame() override;

  // SearchResultControllerDelegate.
  void searchResultControllerDidEnterBackButton() override;

  // Search bar.
  void searchBarTextDidBeginEditing(ui::SearchBar& bar) override;
  void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
  void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

  // Actions.
  void touchDeleteBtn(ui::Button& sender);
  void touchLableBtn(ui::Button& sender);
  void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

  // Touches.
  void touchesBegan(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesMoved(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesEnded(const std::vector<ui::Touch>& touches, const ui::Event& event) override;

  // List.
  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  std::string titleForHeaderInSection(ui::TableView& tableView, int section) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  // Views, for the screens and tests that look at them.
  std::shared_ptr<ui::Button> deleteHistoryBt() const { return deleteHistoryBt_; }
  std::shared_ptr<ui::SearchBar> searchBar() const { return _searchBar; }
  std::shared_ptr<ui::TableView> table() const { return _table; }
  std::shared_ptr<ui::View> alphaView() const { return _alphaView; }

 protected:
  void viewDidLoad() override;
  void viewWillAppear(ui::Animated animated) override;

 private:
  void layout(bool landscape);
  void endEditing();
  std::shared_ptr<ui::Button> entryButton(int tag);

  std::optional<std::vector<std::string>> _tableData;
  std::shared_ptr<ui::Button> deleteHistoryBt_;
  std::shared_ptr<ui::SearchBar> _searchBar;
  std::shared_ptr<ui::TableView> _table;
  std::shared_ptr<ui::View> _alphaView;
};
