#pragma once
// The root screen of the tab "排名更新": two full-screen lists, one shown at
// a time. The daily-update list shows first and stays in the view for the
// whole run; the ranking list is laid over it when shown and taken away when
// hidden. Each list's header button flips the screen to the other list
// (1.0 s), and the screen pushes the detail screens the lists open.
//
// The tab frame's own background and header are not built here: each list
// has its own. The background picture reaches both lists through
// setBgImgWithTag(), the hidden one too.
//
// Main thread only.

#include <memory>

#include "Platform/UIKit/Image.h"
#include "Src/Shell/TabRootScreen.h"
#include "Src/Tabs/ComicTopView.h"
#include "Src/Tabs/ComicUpdateView.h"

class SearchViewController : public TabRootScreen, public ComicUpdateViewDelegate, public ComicTopViewDelegate {
 public:
  SearchViewController();
  static std::shared_ptr<SearchViewController> create() { return ui::ViewController::make<SearchViewController>(); }

  // The picture itself, despite the name: it becomes both lists' background.
  void setBgImgWithTag(const std::shared_ptr<ui::Image>& image);

  // Lay out only the list shown now: the hidden one is laid out when it shows.
  void setVFrame() override;
  void setHFrame() override;
  // The daily-update list's background view (null before the view is built).
  std::shared_ptr<ui::ImageView> bgView() const override;

  // ComicUpdateViewDelegate: flip to the ranking list; push a detail screen.
  void comicUpdateViewTouchTopBtn() override;
  void comicUpdateView(ComicUpdateView& comicUpdateView,
                       std::shared_ptr<DetailViewController> pushDetailController) override;
  // ComicTopViewDelegate: flip back to the daily-update list; push.
  void comicTopViewTouchUpdateBtn() override;
  void comicTopView(ComicTopView& comicTopView, std::shared_ptr<DetailViewController> pushDetailController) override;

  std::shared_ptr<ComicTopView> comicTopView() const { return comicTopView_; }
  std::shared_ptr<ComicUpdateView> comicUpdateView() const { return comicUpdateView_; }
  bool isShowUpdateView() const { return isShowUpdateView_; }

 protected:
  void viewDidLoad() override;
  void viewWillAppear(ui::Animated animated) override;

 private:
  void layoutShownList();
  void flip(ui::AnimationTransition transition);

  std::shared_ptr<ComicTopView> comicTopView_;
  std::shared_ptr<ComicUpdateView> comicUpdateView_;
  bool isShowUpdateView_ = true;
};
