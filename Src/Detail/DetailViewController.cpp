#include "Src/Detail/DetailViewController.h"

DetailViewController::DetailViewController() = default;
DetailViewController::~DetailViewController() = default;

void DetailViewController::getDetailData(const std::string& theUrl, const std::string& imgUrl) {
  theUrl_ = theUrl;
  imgUrl_ = imgUrl;
}

void DetailViewController::setVFrame() {}
void DetailViewController::setHFrame() {}
