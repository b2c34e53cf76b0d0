/*
 * Lays out rows of varying height in sections and keeps cells only for the rows that meet the
 * visible area. reloadData asks the data source and delegate for counts, titles and heights, and
 * computeLayout stores each row's top and height in content coordinates; drawing, hit testing and
 * scrolling all read those numbers. On scrolling, tile() compares them with bounds(), recycles
 * cells that left and requests cells for rows that came in. Selection belongs to the table as an
 * index path, not to the cells, so it survives recycling. Touches highlight a row first and select
 * it only at the release.
 */
#include "Platform/UIKit/TableView.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <set>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/Screen.h"

namespace ui {
namespace {
constexpr double kPlainTitleHeight = 22;
constexpr double kGroupedTitleHeight = 46;
constexpr double kGroupedGap = 10;

Color groupedBackgroundColor() { return Color::rgb255(197, 204, 212); }

// Replaces a negative, infinite or NaN height, which would otherwise spoil the position of every
// row after it.
double sane(double h, double fallback) { return std::isfinite(h) && h >= 0 ? h : fallback; }
}  // namespace

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setAlwaysBounceVertical(true);
  setClipsToBounds(true);
  if (style_ == TableViewStyle::Plain) {
    setBackgroundColor(Color::whiteColor());
  } else if (Device::current().isPad()) {
    // A tablet's grouped table draws its colour in a background view, so
    // hiding that view leaves the table see-through.
    auto bg = View::make<View>(bounds());
    bg->setBackgroundColor(groupedBackgroundColor());
    bg->setUserInteractionEnabled(false);
    setBackgroundView(bg);
  } else {
    setBackgroundColor(groupedBackgroundColor());
  }
}

TableView::~TableView() = default;

// One object serves both as table delegate and as scroll view delegate, so it is registered with
// the base class too. If d has already expired, both end up empty.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
  tableDelegate_ = d;
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

double TableView::rowInset() const {
  if (style_ != TableViewStyle::Grouped) return 0;
  return bounds().width() > 480 ? kGroupedInsetWide : kGroupedInsetNarrow;
}

void TableView::setRowHeight(double h) {
  rowHeight_ = sane(h, kDefaultRowHeight);
  if (loaded_) reloadData();
}

void TableView::setAllowsSelection(bool a) {
  allowsSelection_ = a;
  if (!a && selected_) deselectRowAtIndexPath(*selected_, Animated::No);
}

int TableView::numberOfRowsInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<int>(sections_[static_cast<std::size_t>(section)].rowTops.size());
}

bool TableView::isValid(const IndexPath& ip) const {
  return ip.section >= 0 && ip.section < numberOfSections() && ip.row >= 0 && ip.row < numberOfRowsInSection(ip.section);
}

// Gives the row's place in content coordinates, narrowed by the inset on both sides in a grouped
// table. An invalid path gives an empty rectangle.
Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
  if (!isValid(ip)) return {};
  const Section& s = sections_[static_cast<std::size_t>(ip.section)];
  double inset = rowInset();
  auto r = static_cast<std::size_t>(ip.row);
  return Rect(inset, s.rowTops[r], bounds().width() - 2 * inset, s.rowHeights[r]);
}

Rect TableView::rectForSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return {};
  const Section& s = sections_[static_cast<std::size_t>(section)];
  return Rect(0, s.top, bounds().width(), s.rowsEnd() + s.footerHeight - s.top);
}

Rect TableView::rectForHeaderInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return {};
  const Section& s = sections_[static_cast<std::size_t>(section)];
  return Rect(0, s.top, bounds().width(), s.headerHeight);
}

// The label carries tag 1 so that placeHeadersAndFooters can find it again, and it gets its frame
// there, once the width and height are known.
std::shared_ptr<View> TableView::makeTitleView(const std::string& title, bool header) const {
  auto v = View::make<View>();
  auto label = View::make<Label>();
  label->setText(title);
  label->setTag(1);
  if (style_ == TableViewStyle::Plain) {
    v->setBackgroundColor(Color::rgb255(160, 170, 180, 0.9));
    label->setFont(Font::boldSystemFont(18));
    label->setTextColor(Color::whiteColor());
  } else {
    label->setFont(header ? Font::boldSystemFont(17) : Font::systemFont(15));
    label->setTextColor(Color::rgb255(76, 86, 108));
    label->setTextAlignment(header ? TextAlignment::Left : TextAlignment::Center);
    label->setShadow(Color::whiteColor(), Size{0, 1});
  }
  label->setUserInteractionEnabled(false);
  v->addSubview(label);
  return v;
}

// Walks the sections from top to bottom with y as the running position. A plain section with a
// title and three rows of 44 at y = 0 has its header at 0, rows at 22, 66 and 110, and ends its
// rows at 154. The old header and footer views leave the table first, as clearing sections_ drops
// the table's record of them.
void TableView::computeLayout() {
  auto ds = dataSource();
  auto d = delegate();
  for (auto& s : sections_) {
    if (s.headerView) s.headerView->removeFromSuperview();
    if (s.footerView) s.footerView->removeFromSuperview();
  }
  sections_.clear();
  int count = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
  bool grouped = style_ == TableViewStyle::Grouped;
  double y = headerView_ ? headerView_->frame().height() : 0;
  for (int i = 0; i < count; ++i) {
    Section s;
    s.top = y;
    s.headerTitle = ds->titleForHeaderInSection(*this, i);
    s.footerTitle = ds->titleForFooterInSection(*this, i);
    if (d) s.headerView = d->viewForHeaderInSection(*this, i);
    // A view from the delegate wins over the title; a title view is made only when there is none.
    if (!s.headerView && !s.headerTitle.empty()) {
      s.headerView = makeTitleView(s.headerTitle, true);
      s.headerIsTitle = true;
    }
    // Standard height: the title height if there is a title, else the small gap in a grouped table
    // and nothing in a plain one. A delegate's view without a title uses its own frame height
    // instead.
    double standardHeader = s.headerTitle.empty() ? (grouped ? kGroupedGap : 0) : (grouped ? kGroupedTitleHeight : kPlainTitleHeight);
    if (s.headerView && s.headerTitle.empty()) standardHeader = s.headerView->frame().height();
    double hh = d ? d->heightForHeaderInSection(*this, i) : -1;
    // A negative answer from the delegate means the standard height. NaN is not below zero, so it
    // passes this test and is caught by sane().
    s.headerHeight = hh < 0 ? standardHeader : sane(hh, standardHeader);
    y += s.headerHeight;
    // A negative count is treated as no rows, which also keeps the reserve calls below from
    // receiving a huge size.
    int rows = std::max(0, ds->numberOfRowsInSection(*this, i));
    s.rowTops.reserve(static_cast<std::size_t>(rows));
    s.rowHeights.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      double h = d ? d->heightForRowAtIndexPath(*this, IndexPath{i, r}) : -1;
      h = h < 0 ? rowHeight_ : sane(h, rowHeight_);
      s.rowTops.push_back(y);
      s.rowHeights.push_back(h);
      y += h;
    }
    if (d) s.footerView = d->viewForFooterInSection(*this, i);
    if (!s.footerView && !s.footerTitle.empty()) {
      s.footerView = makeTitleView(s.footerTitle, false);
      s.footerIsTitle = true;
    }
    double standardFooter = s.footerTitle.empty() ? (grouped ? kGroupedGap : 0) : (grouped ? kGroupedTitleHeight : kPlainTitleHeight);
    if (s.footerView && s.footerTitle.empty()) standardFooter = s.footerView->frame().height();
    double fh = d ? d->heightForFooterInSection(*this, i) : -1;
    s.footerHeight = fh < 0 ? standardFooter : sane(fh, standardFooter);
    y += s.footerHeight;
    sections_.push_back(std::move(s));
  }
  if (footerView_) y += footerView_->frame().height();
  contentHeight_ = y;
  setContentSize(Size{bounds().width(), contentHeight_});
}

// Positions come from sections_, so computeLayout must have run. It can be called again after a
// width change, because a view already in the table is only moved. Views are added at the front,
// while tile() inserts cells near the back, so headers stay above rows.
void TableView::placeHeadersAndFooters() {
  double w = bounds().width();
  if (headerView_) {
    headerView_->setFrame(Rect(0, 0, w, headerView_->frame().height()));
    if (headerView_->superview().get() != this) addSubview(headerView_);
  }
  double inset = rowInset();
  auto place = [&](const std::shared_ptr<View>& v, double y, double h, bool isTitle) {
    if (!v) return;
    v->setFrame(Rect(0, y, w, h));
    if (auto label = isTitle ? v->viewWithTag(1) : nullptr; label && label.get() != v.get()) {
      bool grouped = style_ == TableViewStyle::Grouped;
      // A grouped title sits near the bottom of its strip: with a height of 46 the label runs from
      // 10 to 40, leaving 6 points below. A plain title fills the strip's height.
      label->setFrame(grouped ? Rect(inset + 9, h - 36, w - 2 * inset - 18, 30) : Rect(12, 0, w - 24, h));
    }
    if (v->superview().get() != this) addSubview(v);
  };
  for (auto& s : sections_) {
    place(s.headerView, s.top, s.headerHeight, s.headerIsTitle);
    place(s.footerView, s.rowsEnd(), s.footerHeight, s.footerIsTitle);
  }
  if (footerView_) {
    // The table footer follows the last section, or the table header directly when there are no
    // sections.
    double y = sections_.empty() ? (headerView_ ? headerView_->frame().height() : 0)
                                 : sections_.back().rowsEnd() + sections_.back().footerHeight;
    footerView_->setFrame(Rect(0, y, w, footerView_->frame().height()));
    if (footerView_->superview().get() != this) addSubview(footerView_);
  }
}

// Cells are recycled before the layout is rebuilt, as their paths refer to the old one. The
// selection is kept if its path still exists, even if other data now stands there. A call made
// while tiling, for instance from the data source, is put off until tile() ends, since it would
// change the rows under that loop.
void TableView::reloadData() {
  COMIC_ASSERT_MAIN_THREAD();
  if (tiling_) {
    reloadPending_ = true;
    return;
  }
  loaded_ = true;
  cancelTouchHighlight();
  // The paths are copied out first because recycle() erases from visible_.
  std::vector<IndexPath> shown;
  for (auto& [ip, cell] : visible_) shown.push_back(ip);
  for (auto& ip : shown) recycle(ip);
  computeLayout();
  if (selected_ && !isValid(*selected_)) selected_.reset();
  lastWidth_ = bounds().width();
  placeHeadersAndFooters();
  tile();
}

// The local cell keeps the object alive after its entry is erased. A cell without a reuse
// identifier is not stored for reuse, as nothing could ask for it by name.
void TableView::recycle(const IndexPath& ip) {
  auto it = visible_.find(ip);
  if (it == visible_.end()) return;
  auto cell = it->second;
  visible_.erase(it);
  cell->removeFromSuperview();
  cell->setHighlighted(false, Animated::No);
  if (!cell->reuseIdentifier().empty()) reusable_.emplace(cell->reuseIdentifier(), cell);
}

// Returns null when no cell waits under the identifier, and the data source then has to make one.
// The cell leaves the store before it is handed out, so it cannot be given to two rows.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = reusable_.find(identifier);
  if (it == reusable_.end()) return nullptr;
  auto cell = it->second;
  reusable_.erase(it);
  cell->prepareForReuse();
  return cell;
}

void TableView::frameCell(TableViewCell& cell, const IndexPath& ip) const {
  // The cell is the drawn row, but it measures from the table's left edge as
  // a full-width row would: its bounds start at the inset. A view the caller
  // puts in the cell at x stands at x in the table; the content view fills
  // the bounds, so its views measure from the row's own left edge.
  const Rect r = rectForRowAtIndexPath(ip);
  cell.setBounds(Rect(r.x(), 0, r.width(), r.height()));
  cell.setFrame(r);
}

void TableView::placeCell(const std::shared_ptr<TableViewCell>& cell, const IndexPath& ip) {
  frameCell(*cell, ip);
  cell->setSeparatorColor(separatorStyle_ == TableViewCellSeparatorStyle::SingleLine ? separatorColor_
                                                                                     : Color::clearColor());
  // Taken from the table's selection, so a reused cell does not carry over the state of the row it
  // showed before.
  cell->setSelected(selected_ && *selected_ == ip, Animated::No);
  cell->setHidden(false);
}

// Brings the cells in line with the visible area. The tiling_ flag stops nested calls, as the data
// source or delegate may change the bounds or ask for a reload while cells are being made.
void TableView::tile() {
  if (!loaded_ || tiling_) return;
  auto ds = dataSource();
  tiling_ = true;
  Rect vis = bounds();
  double top = vis.minY(), bottom = vis.maxY();
  std::set<IndexPath> needed;
  for (int si = 0; si < numberOfSections(); ++si) {
    const Section& s = sections_[static_cast<std::size_t>(si)];
    if (s.rowTops.empty() || s.rowsEnd() <= top || s.rowTops.front() >= bottom) continue;
    // The first row whose bottom lies below the top edge.
    auto first = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), top) - s.rowTops.begin();
    // upper_bound finds the first row that starts below the top edge, so the row before it may
    // cross the edge. With tops 0, 44, 88, 132 and the edge at 100 it finds index 3, and stepping
    // back gives row 2, which spans 88 to 132.
    if (first > 0) --first;
    for (auto r = static_cast<std::size_t>(first); r < s.rowTops.size() && s.rowTops[r] < bottom; ++r) {
      // Skips a row that ends exactly at the edge, and rows of zero height, which never get a
      // cell.
      if (s.rowTops[r] + s.rowHeights[r] <= top || s.rowHeights[r] <= 0) continue;
      needed.insert(IndexPath{si, static_cast<int>(r)});
    }
  }
  std::vector<IndexPath> gone;
  for (auto& [ip, cell] : visible_) {
    if (!needed.count(ip)) gone.push_back(ip);
  }
  // Done before new cells are requested, so the data source can reuse these at once.
  for (auto& ip : gone) recycle(ip);
  // Cells go in just above the background view when there is one, otherwise at the very back.
  std::size_t cellLayer = backgroundView_ && backgroundView_->superview().get() == this ? 1 : 0;
  for (auto& ip : needed) {
    if (visible_.count(ip)) continue;
    std::shared_ptr<TableViewCell> cell;
    if (ds) {
      ++cellsRequested_;
      cell = ds->cellForRowAtIndexPath(*this, ip);
    }
    // A data source that is gone or returns null gets a blank cell, so the row still has an entry
    // in visible_ and is not requested again at every scroll.
    if (!cell) cell = View::make<TableViewCell>();
    // A cell handed out again while still showing for another row moves here.
    for (auto it = visible_.begin(); it != visible_.end(); ++it) {
      if (it->second == cell) {
        visible_.erase(it);
        break;
      }
    }
    visible_[ip] = cell;
    placeCell(cell, ip);
    insertSubview(cell, cellLayer);
    if (auto d = delegate()) d->willDisplayCell(*this, *cell, ip);
  }
  tiling_ = false;
  if (reloadPending_) {
    reloadPending_ = false;
    reloadData();
  }
}

// The first layout loads the data. A later width change keeps the known heights and only reframes
// cells, headers and footers; the data source and delegate are not asked for heights again.
void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (backgroundView_ && backgroundView_->superview().get() != this) insertSubview(backgroundView_, 0);
  if (!loaded_) {
    reloadData();
    return;
  }
  if (bounds().width() != lastWidth_) {
    lastWidth_ = bounds().width();
    setContentSize(Size{bounds().width(), contentHeight_});
    for (auto& [ip, cell] : visible_) frameCell(*cell, ip);
    placeHeadersAndFooters();
  }
  tile();
}

void TableView::boundsDidChange(const Rect& oldBounds) {
  ScrollView::boundsDidChange(oldBounds);
  // Scrolling moves the bounds, so the background view has to follow them to stay still on the
  // screen.
  if (backgroundView_) backgroundView_->setFrame(bounds());
  if (!loaded_) return;
  // A new width needs everything reframed, which is left to the next layout; scrolling or a new
  // height only needs tiling now.
  if (bounds().width() != oldBounds.width()) {
    setNeedsLayout();
    return;
  }
  tile();
}

// Returns null for a row that has no cell at the moment, so callers must expect that for rows
// scrolled out of view.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (auto& [ip, cell] : visible_) out.push_back(cell);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  for (auto& [ip, cell] : visible_) out.push_back(ip);
  return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  for (auto& [ip, c] : visible_) {
    if (c.get() == &cell) return ip;
  }
  return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
  for (int si = 0; si < numberOfSections(); ++si) {
    const Section& s = sections_[static_cast<std::size_t>(si)];
    if (s.rowTops.empty() || p.y < s.rowTops.front() || p.y >= s.rowsEnd()) continue;
    // The last row starting at or above the point: with tops 22, 66, 110 and y = 50, upper_bound
    // gives 1, less one is row 0. The check above guarantees y is not before the first row, so the
    // result cannot be negative.
    auto r = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), p.y) - s.rowTops.begin() - 1;
    IndexPath ip{si, static_cast<int>(r)};
    // The height already matches; this rejects points in the side margins of a grouped table.
    if (rectForRowAtIndexPath(ip).contains(p)) return ip;
    return std::nullopt;
  }
  return std::nullopt;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, Animated animated) {
  if (!loaded_) reloadData();
  Rect r = rectForRowAtIndexPath(ip);
  // A valid row of zero height has an empty rectangle too, but can still be scrolled to.
  if (r.isEmpty() && !isValid(ip)) return;
  double h = bounds().height();
  double y = contentOffset().y;
  switch (position) {
    case TableViewScrollPosition::Top: y = r.minY(); break;
    case TableViewScrollPosition::Middle: y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: y = r.maxY() - h; break;
    // Moves as little as possible, and not at all if the row is in view. In a table 400 high at
    // offset 100, a row from 480 to 524 passes the lower edge at 500, so the offset becomes 124.
    case TableViewScrollPosition::None:
      if (r.minY() < y) y = r.minY();
      else if (r.maxY() > y + h) y = r.maxY() - h;
      break;
  }
  // Content shorter than the table may put the largest offset below the smallest, and std::clamp
  // requires lo not to exceed hi.
  double lo = minContentOffset().y, hi = std::max(lo, maxContentOffset().y);
  y = std::clamp(y, lo, hi);
  if (y == contentOffset().y) return;
  setContentOffset(Point{contentOffset().x, y}, animated);
}

// Selecting in code tells no delegate, unlike a tap. A row without a cell is only remembered, and
// placeCell shows it selected once it scrolls in. With position None the table does not scroll.
void TableView::selectRowAtIndexPath(const IndexPath& ip, Animated animated, TableViewScrollPosition position) {
  if (!loaded_) reloadData();
  if (!isValid(ip)) return;
  if (selected_ && *selected_ != ip) {
    if (auto old = cellForRowAtIndexPath(*selected_)) old->setSelected(false, animated);
  }
  selected_ = ip;
  if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, Animated animated) {
  if (!selected_ || *selected_ != ip) return;
  selected_.reset();
  if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(false, animated);
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  // Setting the same view again reloads the table, which picks up a changed height of that view.
  if (headerView_ == view) {
    if (loaded_) reloadData();
    return;
  }
  if (headerView_) headerView_->removeFromSuperview();
  headerView_ = std::move(view);
  if (loaded_) reloadData();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (footerView_ == view) {
    if (loaded_) reloadData();
    return;
  }
  if (footerView_) footerView_->removeFromSuperview();
  footerView_ = std::move(view);
  if (loaded_) reloadData();
}

void TableView::setSeparatorColor(const Color& c) {
  separatorColor_ = c;
  for (auto& [ip, cell] : visible_) placeCell(cell, ip);
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle s) {
  separatorStyle_ = s;
  for (auto& [ip, cell] : visible_) placeCell(cell, ip);
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    backgroundView_->setUserInteractionEnabled(false);
    // While the table is being made it cannot take subviews yet; the first
    // layout puts the view in.
    if (!weak_from_this().expired()) insertSubview(backgroundView_, 0);
  }
}

void TableView::cancelTouchHighlight() {
  if (!touchRow_) return;
  if (auto cell = cellForRowAtIndexPath(*touchRow_)) cell->setHighlighted(false, Animated::No);
  touchRow_.reset();
}

// Follows only the first touch, and only highlights the row; the selection waits for the release.
void TableView::touchesBegan(const std::vector<Touch>& touches, const Event&) {
  cancelTouchHighlight();
  if (!allowsSelection_ || touches.empty()) return;
  auto ip = indexPathForRowAtPoint(touches.front().locationInView(this));
  if (!ip) return;
  touchRow_ = ip;
  if (auto cell = cellForRowAtIndexPath(*ip)) cell->setHighlighted(true, Animated::No);
}

void TableView::touchesMoved(const std::vector<Touch>& touches, const Event&) {
  if (!touchRow_ || touches.empty()) return;
  auto ip = indexPathForRowAtPoint(touches.front().locationInView(this));
  // Once the finger leaves the row the touch is given up: sliding back neither highlights nor
  // selects it.
  if (!ip || *ip != *touchRow_) cancelTouchHighlight();
}

void TableView::touchesEnded(const std::vector<Touch>& touches, const Event&) {
  if (!touchRow_ || touches.empty()) return;
  // Copied because cancelTouchHighlight clears touchRow_.
  IndexPath ip = *touchRow_;
  cancelTouchHighlight();
  auto at = indexPathForRowAtPoint(touches.front().locationInView(this));
  if (!at || *at != ip || !allowsSelection_) return;
  // Keep the table alive through the delegate calls, which may release the
  // screen that holds it.
  auto self = shared_from_this();
  auto d = delegate();
  // The old row is deselected and reported before the new one is selected. Tapping the row already
  // selected skips this part but still reports a selection.
  if (selected_ && *selected_ != ip) {
    IndexPath old = *selected_;
    deselectRowAtIndexPath(old, Animated::No);
    if (d) d->didDeselectRowAtIndexPath(*this, old);
  }
  // Set before the delegate is told, so the delegate sees the new selection and may deselect the
  // row straight away.
  selected_ = ip;
  if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(true, Animated::No);
  if (d) d->didSelectRowAtIndexPath(*this, ip);
}

void TableView::touchesCancelled(const std::vector<Touch>&, const Event&) { cancelTouchHighlight(); }

}  // namespace ui
