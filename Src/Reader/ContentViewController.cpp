#include "Src/Reader/ContentViewController.h"

ContentViewController::ContentViewController() = default;
ContentViewController::~ContentViewController() = default;

void ContentViewController::setImgUrls(const std::vector<std::string>& imgUrls, const std::string& bookUrl,
                                       const std::string& chapterName, int currentPage, int index) {
  comicUrlArray_ = imgUrls;
  imageCount_ = static_cast<int>(imgUrls.size());
  currentPage_ = currentPage;
  bookUrl_ = bookUrl;
  chapterName_ = chapterName;
  chapterIndex_ = index;
}

void ContentViewController::updateView() {}
void ContentViewController::gotoPage(int) {}
void ContentViewController::gotoCurrentPage() { gotoPage(currentPage_); }
void ContentViewController::loadImgOfBook(const std::string&, const std::string&, int) {}
void ContentViewController::revertZoomThreePicture() { isZoomed_ = false; }
void ContentViewController::saveReadedWhenAppResign() {}
void ContentViewController::hideHeadAndNavView() {}
void ContentViewController::setVFrame() {}
void ContentViewController::setHFrame() {}
