#pragma once
// The reader's bottom bar: a row of dots standing for the chapter's pages, a
// thumb over the dot of the current page and the text "第n/m页" under them.
// Dragging the thumb shows the page under the finger above it; letting go
// tells the owner which page was chosen. The bar follows the reading
// direction: reading right to left, page 0 is the rightmost dot.
//
// Long chapters have more pages than dots (18 on a phone, 36 on a tablet):
// the row is then scaled to the page count, so the thumb lies between dots
// and the pages at either end may only be reached by paging.
//
// Threading: main thread only.

#include <memory>
#include <string>

#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/View.h"

class PageNavViewDelegate {
 public:
  virtual ~PageNavViewDelegate() = default;
  // The bar itself only ever sends navEnded.
  virtual std::string navBegan(int page) { return {}; }
  virtual std::string navMoved(int page) { return {}; }
  virtual void navEnded(int page) {}
};

class PageNavView : public ui::View {
 public:
  static constexpr double kDotSide = 15;

  // Made with initWithFrame(), which builds the parts once the bar has its
  // shared owner.
  explicit PageNavView(ui::Rect frame) : ui::View(frame) {}
  ~PageNavView() override;
  static std::shared_ptr<PageNavView> initWithFrame(ui::Rect frame, int startPage, int endPage, int currentPage,
                                                    int maxPage);

  void setCurrentPage(int page);
  void layoutSubviews() override;
  void touchesBegan(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesMoved(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesEnded(const std::vector<ui::Touch>& touches, const ui::Event& event) override;

  std::shared_ptr<PageNavViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PageNavViewDelegate> d) { delegate_ = std::move(d); }

  // The page text: "第%d/%d页" of a 0-based page with the start page added.
  std::string pageText(int page) const;

  double x() const { return x_; }
  double length() const { return length_; }
  double y() const { return y_; }
  int currentPage() const { return currentPage_; }
  int maxPage() const { return maxPage_; }
  int startPage() const { return startPage_; }
  int endPage() const { return endPage_; }
  int dotCount() const { return dotCount_; }
  std::shared_ptr<ui::ImageView> bgView() const { return bgView_; }
  std::shared_ptr<ui::ImageView> downTriangleView() const { return downTriangleView_; }
  std::shared_ptr<ui::ImageView> pageThumbView() const { return pageThumbView_; }
  std::shared_ptr<ui::Label> pageIndexLabel() const { return pageIndexLabel_; }
  std::shared_ptr<ui::Label> currentPageLabel() const { return currentPageLabel_; }

 private:
  void build(int startPage, int endPage, int currentPage, int maxPage);
  // Moves the thumb under the finger and answers the page there.
  int dragTo(double fingerX);
  bool rightToLeft() const;

  double x_ = 0;
  double length_ = 0;
  double y_ = 0;
  int currentPage_ = 0;
  int maxPage_ = 0;
  int startPage_ = 0;
  int endPage_ = 0;
  int dotCount_ = 0;
  std::shared_ptr<ui::ImageView> bgView_;
  std::shared_ptr<ui::ImageView> downTriangleView_;
  std::shared_ptr<ui::ImageView> pageThumbView_;
  std::shared_ptr<ui::Label> pageIndexLabel_;
  std::shared_ptr<ui::Label> currentPageLabel_;
  std::weak_ptr<PageNavViewDelegate> delegate_;
};
