// The collection screen: its rows from the collection file, edit mode with
// check marks, delete (keeping or removing the downloads), move to the top,
// additions from the detail screen and the badge of the comic downloading.

#include <gtest/gtest.h>

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/NavigationController.h"
#include "Src/Detail/DetailViewController.h"
#include "Src/Site/FileManager.h"
#include "Src/Tabs/CollectionViewController.h"
#include "Platform/Foundation/Folders.h"
#include "Tests/Lists/ListsTestSupport.h"
#include "Tests/Support/DiskFault.h"

using apptest::driver;
using foundation::Value;
using liststest::entryOfComic;

namespace {

// view() is called for its effect, and the flush lets the driver finish pending work before a test
// looks at the rows.
std::shared_ptr<CollectionViewController> collectionScreen(AppDelegate& app) {
  auto screen = app.collectionViewController();
  screen->view();
  driver().flush();
  return screen;
}

// Lists are compared by url, which is also what the collection uses to recognise a comic.
std::vector<std::string> urlsOf(const foundation::Array& entries) {
  std::vector<std::string> urls;
  for (const auto& e : entries) urls.push_back(e.get("url").stringValue());
  return urls;
}

// The expected side of those comparisons: comic numbers become urls in the order given, so order
// is checked as well as membership.
std::vector<std::string> urlsOfComics(const std::vector<int>& comics) {
  std::vector<std::string> urls;
  for (int i : comics) urls.push_back(entryOfComic(i).get("url").stringValue());
  return urls;
}

// Asks the file manager rather than the screen, so a change made just in the screen's own list
// would show up as a difference.
std::vector<std::string> storedUrls() {
  return urlsOf(FileManager::sharedFileManager()->getCollectionDatas().array());
}

// The row is scrolled into view first, because the table has cells for visible rows only. Null
// means no cell, no button or more than one button, so a second button piled onto a row is
// reported just like a missing one.
std::shared_ptr<ui::Button> checkButtonOfRow(CollectionViewController& screen, int row) {
  auto table = screen.myTableView();
  table->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::None, ui::Animated::No);
  driver().flush();
  auto cell = table->cellForRowAtIndexPath({0, row});
  if (!cell) return nullptr;
  auto buttons = cell->contentView()->subviewsOfKind<ui::Button>();
  return buttons.size() == 1 ? buttons[0] : nullptr;
}

// Each call toggles the mark, so checking a row twice unchecks it. The assertion leaves this
// helper, not the test that called it.
void checkRow(CollectionViewController& screen, int row) {
  auto button = checkButtonOfRow(screen, row);
  ASSERT_TRUE(button) << "row " << row << " has one check button";
  driver().tapView(button);
  driver().flush();
}

// Whether the row's check picture shows the check_yes picture.
bool showsChecked(CollectionViewController& screen, int row) {
  // Two pixels are compared with check_yes.png instead of the image objects. A row without its
  // check button counts as unchecked, so a false result alone does not prove that the button is
  // there.
  auto button = checkButtonOfRow(screen, row);
  if (!button) return false;
  auto mark = std::dynamic_pointer_cast<ui::ImageView>(button->viewWithTag(CollectionViewController::kCheckPictureTag));
  auto yes = ui::Image::imageNamed("check_yes.png");
  return mark && mark->image() && mark->image()->pixelAt(10, 10) == yes->pixelAt(10, 10) &&
         mark->image()->pixelAt(3, 3) == yes->pixelAt(3, 3);
}

// Returns the alert on screen after the press, or null when there is none; callers rely on both
// answers.
std::shared_ptr<ui::AlertView> pressHeader(const std::shared_ptr<ui::Button>& button) {
  driver().tapView(button);
  driver().flush();
  return ui::AlertView::visibleAlert();
}

}  // namespace

TEST(Collection, MoveToTopFollowsTheOrderOfChecking) {
  struct Case {
    std::vector<int> taps;      // rows tapped in order; a second tap unchecks
    std::vector<int> expected;  // comics in the list afterwards
  };
  // The marks form a list in order of tapping. For 2, 4, 2, 6, 2 it grows to 2 4, shrinks to 4,
  // grows to 4 6 and ends as 4 6 2. The unchecked comics follow in their old order: 0 1 3 5 7.
  const Case cases[] = {
      {{3, 1, 5}, {3, 1, 5, 0, 2, 4, 6, 7}},
      // Unchecked and checked again: it moves last in the order.
      {{2, 4, 2, 6, 2}, {4, 6, 2, 0, 1, 3, 5, 7}},
      {{7}, {7, 0, 1, 2, 3, 4, 5, 6}},
      {{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  // A fresh app and collection for each case, since the previous one stored its own order.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.taps));
    auto app = liststest::launchFull([] { liststest::writeCollection(8); });
    auto screen = collectionScreen(*app);
    ASSERT_EQ(screen->collectionDatas().size(), 8u);
    // The same button has two roles: outside edit mode it enters it without asking, and from then
    // on, with its new title, it deletes.
    EXPECT_FALSE(pressHeader(screen->editOrDeleteBtn()));
    EXPECT_TRUE(screen->isEditing());
    EXPECT_EQ(screen->editOrDeleteBtn()->currentTitle(), "删除");
    EXPECT_FALSE(screen->cancelBtn()->isHidden());
    EXPECT_FALSE(screen->upBtn()->isHidden());
    for (int row : c.taps) checkRow(*screen, row);

    auto alert = pressHeader(screen->upBtn());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), CollectionViewController::kTopAlertTag);
    EXPECT_EQ(alert->title(), "温馨提示");
    EXPECT_EQ(alert->message(), "确认按选中顺序将选定的作品移动到顶端？");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确认");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "取消");
    alert->pressButtonAtIndex(0);
    driver().advance(0.5);

    EXPECT_EQ(urlsOf(screen->collectionDatas()), urlsOfComics(c.expected));
    EXPECT_EQ(storedUrls(), urlsOfComics(c.expected)) << "the file holds the new order";
    // Marks are row numbers, which would point at other comics after the move, so they must be
    // cleared.
    EXPECT_TRUE(screen->deleteIndexArr().empty());
    EXPECT_TRUE(screen->isEditing()) << "edit mode stays on";
    // A cell is returned just for a visible row, so having one for row 0 shows where the table is
    // scrolled.
    EXPECT_TRUE(screen->myTableView()->cellForRowAtIndexPath({0, 0})) << "scrolled back to the first row";
    auto firstTitle = screen->myTableView()->cellForRowAtIndexPath({0, 0})->contentView()->viewWithTag(
        CollectionViewController::kTitleLabelTag);
    // The text comes from the drawn row, which shows that the table was redrawn and not merely the
    // list reordered.
    EXPECT_EQ(firstTitle->displayedText(), entryOfComic(c.expected[0]).get("label").stringValue());
  }
}

TEST(Collection, CancelLeavesEditModeAndForgetsTheMarks) {
  auto app = liststest::launchFull([] { liststest::writeCollection(3); });
  auto screen = collectionScreen(*app);
  EXPECT_FALSE(checkButtonOfRow(*screen, 0)) << "no check buttons outside edit mode";
  pressHeader(screen->editOrDeleteBtn());
  checkRow(*screen, 0);
  checkRow(*screen, 2);
  // Row numbers in the order of tapping.
  EXPECT_EQ(screen->deleteIndexArr(), (std::vector<int>{0, 2}));
  EXPECT_TRUE(showsChecked(*screen, 0));
  EXPECT_FALSE(showsChecked(*screen, 1));
  EXPECT_TRUE(showsChecked(*screen, 2));
  driver().advance(1);  // the covers
  driver().snapshotToPng(apptest::snapshotPath("collection-edit-mode.png"));
  // Redrawing the rows does not pile up check buttons.
  screen->updateListView();
  screen->updateListView();
  // The helper gives null for two buttons in a row, so this fails if the redraws added another.
  ASSERT_TRUE(checkButtonOfRow(*screen, 2));

  pressHeader(screen->cancelBtn());
  EXPECT_FALSE(screen->isEditing());
  EXPECT_EQ(screen->editOrDeleteBtn()->currentTitle(), "编辑");
  EXPECT_TRUE(screen->cancelBtn()->isHidden());
  EXPECT_TRUE(screen->upBtn()->isHidden());
  EXPECT_TRUE(screen->deleteIndexArr().empty());
  EXPECT_FALSE(checkButtonOfRow(*screen, 0));

  // Edit mode is entered again to show that cancelling dropped the marks and did not just hide
  // them.
  pressHeader(screen->editOrDeleteBtn());
  for (int row = 0; row < 3; ++row) EXPECT_FALSE(showsChecked(*screen, row)) << row;
  EXPECT_EQ(storedUrls(), urlsOfComics({0, 1, 2})) << "nothing was written";
}

TEST(Collection, EmptyCollectionHasNothingToDeleteOrMove) {
  auto app = liststest::launchFull();
  auto screen = collectionScreen(*app);
  EXPECT_TRUE(screen->collectionDatas().empty());
  EXPECT_EQ(screen->myTableView()->numberOfRowsInSection(0), 0);
  pressHeader(screen->editOrDeleteBtn());
  // The screen is already in edit mode, so the first button means delete here. Both presses must
  // end in a toast instead of an alert.
  for (auto button : {screen->editOrDeleteBtn(), screen->upBtn()}) {
    EXPECT_FALSE(pressHeader(button)) << "no confirmation without a checked row";
    EXPECT_EQ(liststest::messageTexts(*screen->view()).back(), "没有选中项哦!");
  }
  // The driver's time has not been advanced between the presses, so the first toast is still there
  // beside the second.
  EXPECT_EQ(liststest::messageTexts(*screen->view()).size(), 2u);
  driver().advance(2.6);
  EXPECT_TRUE(liststest::messageTexts(*screen->view()).empty()) << "the toasts last 2 s and fade";
  // Entering edit mode and being refused must not create an empty collection file.
  EXPECT_FALSE(ABC::fileExistsWithName("collectionData.plist"));
}

namespace {

const char* kChapter = "第1话";

// A downloaded chapter of comic i: cached detail page, image list, one
// stored image and the progress file.
void storeDownloadOf(int i) {
  // The comic's url is the key under which the file manager keeps these records, so it must match
  // the entry in the collection.
  const std::string book = entryOfComic(i).get("url").stringValue();
  auto store = FileManager::sharedFileManager();
  store->saveInFileWithDetailData(Value::dict({{"DetailChapterName", Value::strings({kChapter})}}), book);
  const std::string image = "imgs/" + std::to_string(i) + "/1/001.jpg";
  store->saveInFileWithImgUrls({image}, book, kChapter);
  // A few bytes will do, because hasDownloadOf asks whether the image exists and does not decode
  // it.
  ABC::s_writeToFile(foundation::Bytes{0xff, 0xd8, 0xff}, image, "jpg");
  store->saveInFileWithAllCount(2, book, kChapter);
  store->saveInFileWithDownloadedIndex(0, book, kChapter);
}

// A download leaves three traces: the image list, the progress and the image itself. They must be
// present or gone together, so a half-removed download fails the test here, even where the caller
// expects false.
bool hasDownloadOf(int i) {
  const std::string book = entryOfComic(i).get("url").stringValue();
  auto store = FileManager::sharedFileManager();
  const bool list = !store->getImgUrlsFromeFileWithBook(book, kChapter).isNil();
  const bool progress = !store->getDownloadedAndAllCountOfBook(book).isNil();
  const bool image = ABC::s_fileExistsWithName("imgs/" + std::to_string(i) + "/1/001.jpg", "jpg");
  EXPECT_EQ(list, progress);
  EXPECT_EQ(list, image);
  return list && progress && image;
}

}  // namespace

TEST(Collection, DeleteRemovesTheCheckedEntriesAndOnRequestTheirDownloads) {
  // Button 0 removes the downloads and button 1 keeps them. The entries leave the collection in
  // both runs, so just the two checks against button == 1 differ.
  for (int button : {0, 1}) {
    SCOPED_TRACE(button == 0 ? "删除" : "保留");
    auto app = liststest::launchFull([] {
      liststest::writeCollection(4);
      // Comic 1 has a download but stays unchecked, which shows whether deleting reaches too far.
      for (int i : {0, 1, 2}) storeDownloadOf(i);
    });
    auto screen = collectionScreen(*app);
    pressHeader(screen->editOrDeleteBtn());
    // Row 2 is checked before row 0. Marks refer to the list as it stood then: if row 0 were taken
    // out first, comic 2 would move to row 1 and mark 2 would hit comic 3.
    checkRow(*screen, 2);
    checkRow(*screen, 0);
    auto alert = pressHeader(screen->editOrDeleteBtn());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), CollectionViewController::kDeleteAlertTag);
    EXPECT_EQ(alert->title(), "温馨提示");
    EXPECT_EQ(alert->message(), "删除收藏后，是删除下载的漫画，还是保留？");
    ASSERT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "删除");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "保留");
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "取消");
    alert->pressButtonAtIndex(button);
    driver().flush();

    EXPECT_EQ(urlsOf(screen->collectionDatas()), urlsOfComics({1, 3}));
    EXPECT_EQ(storedUrls(), urlsOfComics({1, 3}));
    EXPECT_EQ(screen->myTableView()->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(screen->deleteIndexArr().empty());
    EXPECT_TRUE(screen->isEditing());
    EXPECT_EQ(hasDownloadOf(0), button == 1);
    EXPECT_EQ(hasDownloadOf(2), button == 1);
    EXPECT_TRUE(hasDownloadOf(1)) << "an unchecked comic keeps its downloads";
    // The detail page must remain after either button, even when the rest of the download is
    // removed.
    for (int i : {0, 2})
      EXPECT_FALSE(FileManager::sharedFileManager()
                       ->getDetailDataFromeFileWithBook(entryOfComic(i).get("url").stringValue())
                       .isNil())
          << "the cached detail page stays";
  }
}

TEST(Collection, DeleteIsRefusedWholeWhileACheckedComicIsQueued) {
  auto app = liststest::launchFull([] {
    liststest::writeCollection(3);
    for (int i : {0, 1}) storeDownloadOf(i);
  });
  auto screen = collectionScreen(*app);
  // Just comic 1 is queued. Comic 0 could be deleted on its own, which makes a partial delete
  // visible.
  app->addWaitDownloadChapter(kChapter, entryOfComic(1).get("url").stringValue());
  pressHeader(screen->editOrDeleteBtn());
  checkRow(*screen, 0);
  checkRow(*screen, 1);

  // "取消" changes nothing.
  auto alert = pressHeader(screen->editOrDeleteBtn());
  ASSERT_TRUE(alert);
  alert->pressButtonAtIndex(2);
  // Cancelling the alert keeps the marks, so the next press asks about the same two comics.
  EXPECT_EQ(screen->deleteIndexArr(), (std::vector<int>{0, 1}));

  alert = pressHeader(screen->editOrDeleteBtn());
  ASSERT_TRUE(alert);
  // The refusal comes after the confirmation, not in place of it: the alert still appears and
  // button 0 runs into the queue check.
  alert->pressButtonAtIndex(0);
  driver().flush();
  EXPECT_EQ(liststest::messageTexts(*screen->view()), (std::vector<std::string>{"包含正在下载到文件，不能删除!"}));
  EXPECT_EQ(urlsOf(screen->collectionDatas()), urlsOfComics({0, 1, 2})) << "not even the other checked comic goes";
  EXPECT_EQ(storedUrls(), urlsOfComics({0, 1, 2}));
  EXPECT_TRUE(hasDownloadOf(0));
  EXPECT_TRUE(hasDownloadOf(1));
  // Marks and edit mode survive the refusal, so the user can uncheck the queued comic and try
  // again.
  EXPECT_EQ(screen->deleteIndexArr(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(screen->isEditing());
  app->removeAllWaitDownload();
}

TEST(Collection, RowOpensTheDetailScreenWhichAddsFavouritesThroughThisScreen) {
  auto app = liststest::launchFull([] { liststest::writeCollection(2); });
  auto screen = collectionScreen(*app);
  liststest::tapRow(*screen->myTableView(), 1);
  driver().advance(0.5);
  auto nav = screen->navigationController();
  auto detail = std::dynamic_pointer_cast<DetailViewController>(nav->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(app->detailViewController(), std::static_pointer_cast<ui::ViewController>(detail));
  EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
  EXPECT_EQ(detail->theUrl(), entryOfComic(1).get("url").stringValue());
  EXPECT_EQ(detail->imgUrl(), entryOfComic(1).get("imgUrl").stringValue());
  // Both sides are compared as pointers to the delegate interface, because a base class may sit at
  // another address than the whole object. The delegate has to be locked before it can be
  // compared.
  EXPECT_EQ(detail->delegate().lock().get(), static_cast<DetailViewControllerDelegate*>(screen.get()));

  // hit is the second argument of addCollectionData. With true the outcome is announced in a
  // toast; with false the same addition runs silently.
  struct Step {
    Value entry;
    bool hit;
    const char* toast;  // "" for none
    std::vector<int> listed;
  };
  // Same url with another label. It must count as a comic already present, and the label stored
  // first must stay.
  Value relabelled = entryOfComic(0);
  relabelled.set("label", "另一个名字");
  // The steps build on each other, so the list grows from two to four entries. The last one
  // repeats comic 5 after comic 6 was added, which shows that a repeated addition does not move an
  // entry.
  const Step steps[] = {
      {entryOfComic(0), true, "作品已经收藏了!", {0, 1}},
      {relabelled, false, "", {0, 1}},
      {entryOfComic(5), false, "", {0, 1, 5}},
      {entryOfComic(6), true, "收藏成功!", {0, 1, 5, 6}},
      {entryOfComic(5), false, "", {0, 1, 5, 6}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.entry.get("url").stringValue());
    // Toasts of earlier steps may still be showing, so the count is compared with the one before
    // the call. They appear on the detail screen, which is the one in front.
    const auto before = liststest::messageTexts(*detail->view()).size();
    screen->addCollectionData(step.entry, step.hit);
    const auto texts = liststest::messageTexts(*detail->view());
    if (*step.toast) {
      ASSERT_EQ(texts.size(), before + 1);
      EXPECT_EQ(texts.back(), step.toast);
    } else {
      EXPECT_EQ(texts.size(), before);
    }
    EXPECT_EQ(urlsOf(screen->collectionDatas()), urlsOfComics(step.listed));
    EXPECT_EQ(storedUrls(), urlsOfComics(step.listed));
  }
  EXPECT_EQ(screen->collectionDatas()[0].get("label"), entryOfComic(0).get("label"));

  // This call makes the app forget the detail screen but does not pop it, so the pop follows
  // separately.
  screen->detailViewControllerDidEnterBackButton();
  EXPECT_FALSE(app->detailViewController());
  nav->popViewController(ui::Animated::No);
  driver().flush();
  EXPECT_EQ(screen->myTableView()->numberOfRowsInSection(0), 4) << "the list shows the additions";

  // In edit mode a tap on a row only checks it.
  pressHeader(screen->editOrDeleteBtn());
  // Outside edit mode the same tap opened the detail screen above.
  liststest::tapRow(*screen->myTableView(), 0);
  EXPECT_EQ(nav->topViewController(), std::static_pointer_cast<ui::ViewController>(screen));
  EXPECT_EQ(screen->deleteIndexArr(), (std::vector<int>{0}));
}

// A change of the collection that the disk refuses is not shown as made: the
// list keeps what the file holds, and the user is told the disk could not be
// written; once the disk takes writes again the same change goes through.
TEST(Collection, ChangesTheDiskRefusesAreNotShownAsDone) {
  using testsupport::DiskFault;
  // Each kind of fault gets its own app, so the second round does not start with the comic added
  // in the first.
  for (DiskFault fault : {DiskFault::Full, DiskFault::FileSizeLimit}) {
    SCOPED_TRACE(testsupport::nameOf(fault));
    auto app = liststest::launchFull([] { liststest::writeCollection(2); });
    auto screen = collectionScreen(*app);
    {
      // The fault lasts as long as this object, that is, to the end of the inner block. When it
      // cannot be set up, just this kind is skipped.
      auto refused = testsupport::DiskFaultScope::start(fault, foundation::folders::caches());
      if (!refused) {
        std::cerr << "skipped: " << testsupport::nameOf(fault) << " needs the right to mount\n";
        continue;
      }
      pressHeader(screen->editOrDeleteBtn());
      checkRow(*screen, 0);
      // Button 1 keeps the downloads, so the refused write is that of the collection itself.
      pressHeader(screen->editOrDeleteBtn())->pressButtonAtIndex(1);
      driver().flush();
      EXPECT_EQ(liststest::messageTexts(*screen->view()), std::vector<std::string>{"保存失败，请检查存储空间!"});
      // The deletion was confirmed, yet the entry must still be listed: memory may not run ahead
      // of the file.
      EXPECT_EQ(urlsOf(screen->collectionDatas()), urlsOfComics({0, 1}));
      EXPECT_EQ(screen->myTableView()->numberOfRowsInSection(0), 2);

      // Edit mode has to end first, because a tap on a row would otherwise check it instead of
      // opening the detail screen.
      pressHeader(screen->cancelBtn());
      liststest::tapRow(*screen->myTableView(), 1);
      driver().advance(0.5);
      auto detail = app->detailViewController();
      ASSERT_TRUE(detail);
      EXPECT_FALSE(screen->addCollectionData(entryOfComic(6), true));
      EXPECT_EQ(liststest::messageTexts(*detail->view()), std::vector<std::string>{"收藏失败，请检查存储空间!"});
      EXPECT_EQ(urlsOf(screen->collectionDatas()), urlsOfComics({0, 1}));
    }
    // Checked after the fault has ended, so the file must have kept its old content through both
    // refused changes and not been emptied or cut short.
    EXPECT_EQ(storedUrls(), urlsOfComics({0, 1})) << "what a restart reads";
    // The detail screen is still open, so the same addition can be repeated. The newest toast is
    // taken because the failure message may still be showing.
    EXPECT_TRUE(screen->addCollectionData(entryOfComic(6), true));
    EXPECT_EQ(liststest::messageTexts(*app->detailViewController()->view()).back(), "收藏成功!");
    EXPECT_EQ(storedUrls(), urlsOfComics({0, 1, 6}));
  }
}

TEST(Collection, BadgeMarksTheComicBeingDownloaded) {
  auto app = liststest::launchFull([] { liststest::writeCollection(3); });
  auto screen = collectionScreen(*app);
  // Counts tagged views instead of looking for one, since a lookup by tag would not notice a
  // second badge.
  auto badges = [&](int row) {
    auto cell = screen->myTableView()->cellForRowAtIndexPath({0, row});
    int n = 0;
    for (auto& v : cell->contentView()->subviews())
      if (v->tag() == CollectionViewController::kBadgeTag) ++n;
    return n;
  };
  EXPECT_EQ(badges(1), 0);
  app->setDownloadingChapter(kChapter, entryOfComic(1).get("url").stringValue());
  driver().flush();
  // Drawn twice on purpose: a row that added its badge without looking for an old one would now
  // have two.
  screen->updateListView();
  screen->updateListView();
  EXPECT_EQ(badges(0), 0);
  EXPECT_EQ(badges(1), 1) << "one badge, however often the row is drawn";
  EXPECT_EQ(badges(2), 0);
  app->removeDownloadingRecord();
  driver().flush();
  // Once the record is gone, a redraw must also take the old badge away, not just stop adding new
  // ones.
  screen->updateListView();
  EXPECT_EQ(badges(1), 0);
}

TEST(Collection, LaysOutPerDeviceAndOrientation) {
  struct Case {
    ui::DeviceKind kind;
    ui::DeviceOrientation turn;
    ui::Rect list, edit, up, cancel;
  };
  // The buttons are placed from the edges, with margins and gaps of 10 on the phone and 20 on the
  // pad. In phone portrait the edit button starts at 320 - 10 - 50 = 260 and the move button at
  // 260 - 10 - 50 = 200. The list takes the full width and ends 70 above the bottom in the four
  // cases, for example 44 + 366 = 410 on a screen 480 high.
  const Case cases[] = {
      {ui::DeviceKind::Phone, ui::DeviceOrientation::Portrait, {0, 44, 320, 366}, {260, 7, 50, 30}, {200, 7, 50, 30},
       {10, 7, 50, 30}},
      {ui::DeviceKind::Phone, ui::DeviceOrientation::LandscapeLeft, {0, 44, 480, 206}, {420, 7, 50, 30},
       {360, 7, 50, 30}, {10, 7, 50, 30}},
      {ui::DeviceKind::Pad, ui::DeviceOrientation::Portrait, {0, 50, 768, 904}, {698, 7, 50, 30}, {628, 7, 50, 30},
       {20, 7, 50, 30}},
      {ui::DeviceKind::Pad, ui::DeviceOrientation::LandscapeRight, {0, 50, 1024, 648}, {954, 7, 50, 30},
       {884, 7, 50, 30}, {20, 7, 50, 30}},
  };
  for (const auto& c : cases) {
    auto app = liststest::launchFull([&] { liststest::writeCollection(1); ui::Device::current().setKind(c.kind); });
    auto screen = collectionScreen(*app);
    // Turning to face up first makes the next turn a real change of orientation, even for a device
    // that already stood in portrait.
    driver().turnDevice(ui::DeviceOrientation::FaceUp);
    driver().turnDevice(c.turn);
    EXPECT_EQ(screen->myTableView()->frame(), c.list);
    EXPECT_EQ(screen->editOrDeleteBtn()->frame(), c.edit);
    EXPECT_EQ(screen->upBtn()->frame(), c.up);
    EXPECT_EQ(screen->cancelBtn()->frame(), c.cancel);
    EXPECT_EQ(screen->myTableView()->rowHeight(), c.kind == ui::DeviceKind::Pad ? 80 : 55);
  }
  // The device kind is shared by the whole process and the last case leaves it at pad, so it is
  // put back for later tests.
  ui::Device::current().setKind(ui::DeviceKind::Phone);
}
