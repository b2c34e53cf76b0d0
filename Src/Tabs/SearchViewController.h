#pragma once
// The root screen of the tab "排名更新": its background picture and title bar.
// Main thread only.

#include "Src/Shell/TabRootScreen.h"

class SearchViewController : public TabRootScreen {
 public:
  SearchViewController();
  static std::shared_ptr<SearchViewController> create() { return ui::ViewController::make<SearchViewController>(); }

  // This screen takes the background picture itself (the image, not a tag)
  // and hands it to what it shows.
  void setBgImgWithTag(const std::shared_ptr<ui::Image>& image);
};
