#pragma once
// The root screen of the tab "收藏": its background picture and title bar.
// Main thread only.

#include "Src/Shell/TabRootScreen.h"

class CollectionViewController : public TabRootScreen {
 public:
  CollectionViewController();
  static std::shared_ptr<CollectionViewController> create() { return ui::ViewController::make<CollectionViewController>(); }
};
