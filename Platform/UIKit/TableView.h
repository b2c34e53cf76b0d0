#pragma once
// A scrolling list of rows in sections, plain or grouped.
//
// Only the rows that show are built: the data source is asked for a cell
// when its row comes into view, and a cell that scrolls out goes back to the
// table, kept under its reuse identifier for dequeueReusableCellWithIdentifier.
// With one identifier per row a row always gets its own cell back.
//
// Grouped tables inset their rows from the sides (kGroupedInsetNarrow on a
// table up to 480 points wide, kGroupedInsetWide on wider ones) and leave a
// gap around each section; plain tables use the full width. Either way a
// cell measures from the table's left edge (a grouped cell's bounds start at
// the inset), so a view placed in the cell at x stands at x in the table,
// while the views of its content view measure from the drawn row's edge.
//
// Touches: a tap on a row highlights it while the finger is down and selects
// it on release (the delegate hears didSelectRowAtIndexPath); a drag instead
// cancels the highlight. A control inside a cell (a button) takes its own
// taps and the row is not selected. The selection stays until another row is
// chosen or it is deselected, also across reloadData while the row exists.
//
// Subviews the caller adds (a pull-to-refresh header above the first row,
// at negative y) live in content coordinates and scroll with the rows; the
// table keeps its cells behind them.
//
// The data source and the delegate are held weakly; the delegate also hears
// the scroll view calls. Thread-safety: main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/IndexPath.h"
#include "Platform/UIKit/ScrollView.h"
#include "Platform/UIKit/TableViewCell.h"

namespace ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None, SingleLine };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView& tableView) { return 1; }
  virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
  // A null cell shows as an empty row.
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
  // "" means no title.
  virtual std::string titleForHeaderInSection(TableView& tableView, int section) { return ""; }
  virtual std::string titleForFooterInSection(TableView& tableView, int section) { return ""; }
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // A negative answer means the table's rowHeight().
  virtual double heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return -1; }
  virtual void willDisplayCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {}
  virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  virtual void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  // Section headers and footers: a view of the delegate's, or (null) the
  // title's look; a negative height means the standard one.
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, int section) { return nullptr; }
  virtual double heightForHeaderInSection(TableView& tableView, int section) { return -1; }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView& tableView, int section) { return nullptr; }
  virtual double heightForFooterInSection(TableView& tableView, int section) { return -1; }
};

class TableView : public ScrollView {
 public:
  static constexpr double kDefaultRowHeight = 44;
  static constexpr double kGroupedInsetNarrow = 10;
  static constexpr double kGroupedInsetWide = 45;

  explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;

  TableViewStyle style() const { return style_; }

  void setDataSource(std::weak_ptr<TableViewDataSource> ds) { dataSource_ = std::move(ds); }
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TableViewDelegate> d);
  std::shared_ptr<TableViewDelegate> delegate() const { return tableDelegate_.lock(); }

  // Asks the data source anew: counts, heights and the visible cells.
  void reloadData();

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h);

  // A cell kept under identifier, or null (then the caller makes one).
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // The cell shown for the row, or null when the row is not in view.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  // The row under point (content coordinates).
  std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;

  int numberOfSections() const { return static_cast<int>(sections_.size()); }
  int numberOfRowsInSection(int section) const;
  // Content coordinates; empty for a row that does not exist.
  Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
  Rect rectForSection(int section) const;
  Rect rectForHeaderInSection(int section) const;

  void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, Animated animated);
  // Selects without telling the delegate, then scrolls as asked.
  void selectRowAtIndexPath(const IndexPath& indexPath, Animated animated, TableViewScrollPosition position);
  void deselectRowAtIndexPath(const IndexPath& indexPath, Animated animated);
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool a);

  // Views above the first section and below the last (full width; their
  // heights are kept). Setting one again replaces the old.
  std::shared_ptr<View> tableHeaderView() const { return headerView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  std::shared_ptr<View> tableFooterView() const { return footerView_; }
  void setTableFooterView(std::shared_ptr<View> view);

  Color separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const Color& c);
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle s);

  // Drawn behind everything, filling the visible area (grouped tables on a
  // tablet have one; hiding it shows the table's background colour).
  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);

  // Cells made or handed out by the data source so far, and cells kept for
  // reuse now (tests and benchmarks).
  int cellsRequested() const { return cellsRequested_; }
  std::size_t reusableCellCount() const { return reusable_.size(); }

  // The side inset of rows in this table now.
  double rowInset() const;

  void layoutSubviews() override;
  void touchesBegan(const std::vector<Touch>& touches, const Event& event) override;
  void touchesMoved(const std::vector<Touch>& touches, const Event& event) override;
  void touchesEnded(const std::vector<Touch>& touches, const Event& event) override;
  void touchesCancelled(const std::vector<Touch>& touches, const Event& event) override;

 protected:
  void boundsDidChange(const Rect& oldBounds) override;

 private:
  struct Section {
    double top = 0;           // where the section (its header) starts
    double headerHeight = 0;
    double footerHeight = 0;
    std::vector<double> rowTops;  // content y of each row
    std::vector<double> rowHeights;
    std::string headerTitle;
    std::string footerTitle;
    std::shared_ptr<View> headerView;
    std::shared_ptr<View> footerView;
    bool headerIsTitle = false;  // made here from the title, not the delegate's
    bool footerIsTitle = false;
    double rowsEnd() const { return rowTops.empty() ? top + headerHeight : rowTops.back() + rowHeights.back(); }
  };

  void computeLayout();
  void tile();
  void frameCell(TableViewCell& cell, const IndexPath& ip) const;
  void placeCell(const std::shared_ptr<TableViewCell>& cell, const IndexPath& ip);
  void placeHeadersAndFooters();
  void recycle(const IndexPath& ip);
  bool isValid(const IndexPath& ip) const;
  std::shared_ptr<View> makeTitleView(const std::string& title, bool header) const;
  void cancelTouchHighlight();

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  double rowHeight_ = kDefaultRowHeight;
  std::vector<Section> sections_;
  double contentHeight_ = 0;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::multimap<std::string, std::shared_ptr<TableViewCell>> reusable_;
  std::optional<IndexPath> selected_;
  bool allowsSelection_ = true;
  std::shared_ptr<View> headerView_;
  std::shared_ptr<View> footerView_;
  std::shared_ptr<View> backgroundView_;
  Color separatorColor_ = Color::rgb255(224, 224, 224);
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  bool loaded_ = false;
  bool tiling_ = false;
  bool reloadPending_ = false;
  int cellsRequested_ = 0;
  double lastWidth_ = -1;
  // The row under a finger that has not yet lifted or moved away.
  std::optional<IndexPath> touchRow_;
};

using TableViewPtr = std::shared_ptr<TableView>;

}  // namespace ui
