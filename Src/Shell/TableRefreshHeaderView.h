#pragma once
// The header above a table's first row that a pull down reveals: its text and
// arrow say when letting go will refresh; letting go far enough keeps it in
// view with a spinner while its owner fetches, until the owner calls
// finishRefresh().
//
// The owner forwards its table's drag and scroll events and hears doRefresh
// through TableRefeshDelegate. The table and the owner are held weakly.
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/ScrollView.h"
#include "Platform/UIKit/View.h"

class TableRefeshDelegate {
 public:
  virtual ~TableRefeshDelegate() = default;
  // The date line under the status; nullopt for an owner that shows none.
  virtual std::optional<std::string> getRefreshDate() { return std::nullopt; }
  virtual void doRefresh() {}
};

class TableRefreshHeaderView : public ui::View {
 public:
  static constexpr int kArrowTag = 10001;
  static constexpr int kStatusTag = 10002;
  static constexpr int kDateTag = 10003;
  static constexpr int kSpinnerTag = 10005;

  TableRefreshHeaderView();
  static std::shared_ptr<TableRefreshHeaderView> initWithTableView(const std::shared_ptr<ui::ScrollView>& table);

  void tableBeginDragging();
  void tableDidScrolling();
  void tableEndDragging();
  void finishRefresh();
  void addRefreshNewsListHeader();
  void setLoading();

  std::shared_ptr<ui::ScrollView> fatherView() const { return fatherView_.lock(); }
  void setFatherView(std::weak_ptr<ui::ScrollView> table) { fatherView_ = std::move(table); }
  bool bSetLoading() const { return bSetLoading_; }
  void setBSetLoading(bool b) { bSetLoading_ = b; }
  std::shared_ptr<TableRefeshDelegate> tableDelegate() const { return tableDelegate_.lock(); }
  void setTableDelegate(std::weak_ptr<TableRefeshDelegate> d) { tableDelegate_ = std::move(d); }

 private:
  void showRefreshingLook();
  void stopSpinners();
  void collapseInset();
  void showTableImageViews(bool bringToFront);

  std::weak_ptr<ui::ScrollView> fatherView_;
  bool bSetLoading_ = false;
  double m_table_scroll_y = 0;
  std::weak_ptr<TableRefeshDelegate> tableDelegate_;
};
