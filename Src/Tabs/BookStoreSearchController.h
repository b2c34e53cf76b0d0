#pragma once
// The root screen of the tab "搜索": its background picture and title bar.
// Main thread only.

#include "Src/Shell/TabRootScreen.h"

class BookStoreSearchController : public TabRootScreen {
 public:
  BookStoreSearchController();
  static std::shared_ptr<BookStoreSearchController> create() { return ui::ViewController::make<BookStoreSearchController>(); }
};
