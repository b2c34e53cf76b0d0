#pragma once
// The root screen of the tab "设置更多": its background picture and title bar.
// Main thread only.

#include "Src/Shell/TabRootScreen.h"

class MoreViewControler : public TabRootScreen {
 public:
  MoreViewControler();
  static std::shared_ptr<MoreViewControler> create() { return ui::ViewController::make<MoreViewControler>(); }

 protected:
  std::string headerPictureName() const override { return "dhl_bj@2x.png"; }
};
