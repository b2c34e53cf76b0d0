#include "Src/Tabs/SearchViewController.h"

SearchViewController::SearchViewController() : TabRootScreen("最近更新") {}

void SearchViewController::setBgImgWithTag(const std::shared_ptr<ui::Image>& image) {
  if (auto bg = bgView()) bg->setImage(image);
}
