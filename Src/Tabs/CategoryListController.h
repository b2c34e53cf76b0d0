#pragma once
// The root screen of the tab "分类": its background picture and title bar.
// Main thread only.

#include "Src/Shell/TabRootScreen.h"

class CategoryListController : public TabRootScreen {
 public:
  CategoryListController();
  static std::shared_ptr<CategoryListController> create() { return ui::ViewController::make<CategoryListController>(); }
};
