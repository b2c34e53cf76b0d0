#pragma once
// Ground of the reader's tests: chapter pages written into the Caches folder
// under their file-cache names (page i is a picture (100 + i) points wide, so
// a page view's picture size tells which page it shows), a recording owner,
// and a reader pushed on the selected tab's navigation stack of a launched
// program.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Src/Reader/ContentViewController.h"
#include "Src/Shell/AppDelegate.h"

namespace readertest {

constexpr const char* kBook = "comic/77/";
constexpr const char* kChapter = "第3话";

// "img/77/<chapter>/NNN.jpg" for pages 0 .. count-1.
std::vector<std::string> pageUrls(int count, const std::string& chapter = "c3");
// Writes page i of urls as a (100 + i) x 200 picture; a custom size when given.
void writePage(const std::vector<std::string>& urls, int i, double width = 0, double height = 200);
void writePages(const std::vector<std::string>& urls);
// The page a page view shows, by its picture's width; -1 when it shows none.
int pageShown(const MyImageView& view);
// Writes a line-art JPEG page of w x h pixels (as real chapter pages weigh)
// under the file-cache name of url, once per run; returns its path.
std::string writeArtPage(const std::string& url, int w, int h, unsigned seed);
// Turns the main loop until no page view of pages decodes (20 s at most).
bool waitForDecodes(const std::vector<std::shared_ptr<MyImageView>>& pages);
// Checks, on a grid of samples over the part of the page on screen, that
// shot shows the page's picture pixel for pixel as it was decoded: drawn at
// whole device pixels, without resampling.
void expectPictureDrawnAsIs(const MyImageView& page, const ui::Image& shot);

class RecordingOwner : public ContentViewControllerDelegate {
 public:
  void contentViewControllerSaveReadedAppResign(const foundation::Value& position) override {
    saved.push_back(position);
  }
  void contentViewControllerDidEnterBackButton(const foundation::Value& position) override {
    leftWith.push_back(position);
  }
  void contentViewControllerInNextChapter(int index) override;

  std::vector<foundation::Value> saved;
  std::vector<foundation::Value> leftWith;
  std::vector<int> nextChapterAsked;
  // When set, the owner answers the next-chapter request with this chapter.
  std::vector<std::string> nextChapterUrls;
  std::weak_ptr<ContentViewController> reader;
};

struct Opened {
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<ContentViewController> reader;
  std::shared_ptr<RecordingOwner> owner;
  std::shared_ptr<ui::NavigationController> nav;
};

// Launches in the full mode with the given reading direction, then opens a
// chapter of pages urls at page as the detail screen would.
// The reader's one-time guide counts as seen unless guideSeen is false.
Opened open(const std::vector<std::string>& urls, int page, int orderIndex = 0, int chapterIndex = 4,
            bool guideSeen = true, bool pad = false);
// A point of the reader's view in window points.
ui::Point inWindow(const ContentViewController& reader, ui::Point p);
// The "currentPage" of a reported position.
int pageOf(const foundation::Value& position);

}  // namespace readertest
