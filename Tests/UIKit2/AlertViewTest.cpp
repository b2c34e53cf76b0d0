/*
 * Drives alerts and action sheets as a user would, finding buttons by their text and tapping them,
 * and checks which answers reach the delegate. One alert is visible at a time and later ones wait
 * in a queue, while a new action sheet replaces the one on screen. The visible alert, the queue
 * and the visible sheet are reached through static calls, so they are shared state and not tied to
 * a pointer the test holds. The cases also cover a delegate that is gone, an alert raised from a
 * delegate's answer, and a worker thread that needs the main loop meanwhile.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/ActionSheet.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ViewController.h"
#include "Tests/UIKit2/UiFixture.h"

using namespace ui;
using ui2test::UiTest;

namespace {

// One object answers for both kinds. Alerts are kept with their tag, because several of them
// report to the same delegate.
class Answers : public AlertViewDelegate, public ActionSheetDelegate {
 public:
  std::vector<std::pair<int, int>> alerts;  // tag, index
  std::vector<std::string> sheetTitles;
  void clickedButtonAtIndex(AlertView& a, int i) override { alerts.emplace_back(a.tag(), i); }
  void clickedButtonAtIndex(ActionSheet& s, int i) override { sheetTitles.push_back(s.buttonTitleAtIndex(i)); }
};

using AlertViewTest = UiTest;

TEST_F(AlertViewTest, TwoAlertsInARowAreAnsweredOneAfterTheOther) {
  auto answers = std::make_shared<Answers>();
  auto first = AlertView::create("Notice", "first message", answers, "Cancel", {"OK"});
  first->setTag(10000);
  auto second = AlertView::create("", "second message", answers, "", {"No", "Yes", "Later"});
  // The cancel button takes index 0 and the others follow from 1.
  EXPECT_EQ(first->cancelButtonIndex(), 0);
  EXPECT_EQ(first->buttonTitleAtIndex(1), "OK");
  // An empty cancel title makes no button, so there is no cancel index and "No" is number 0.
  EXPECT_EQ(second->cancelButtonIndex(), -1);
  // The three buttons are numbered 0 to 2; an index past the end gives an empty title.
  EXPECT_EQ(second->buttonTitleAtIndex(3), "");
  first->show();
  second->show();
  second->show();  // already waiting: still once
  driver->flush();
  EXPECT_EQ(AlertView::visibleAlert(), first);
  // The visible alert isn't counted, just the one waiting behind it.
  EXPECT_EQ(AlertView::queuedCount(), 1u);
  EXPECT_TRUE(driver->findViewWithText("first message"));
  EXPECT_FALSE(driver->findViewWithText("second message"));

  // The alerts keep themselves alive while they wait.
  first.reset();
  second.reset();
  driver->tapView(driver->findViewWithText("OK"));
  // "OK" comes after the cancel button, so its index is 1.
  EXPECT_EQ(answers->alerts, (std::vector<std::pair<int, int>>{{10000, 1}}));
  // Answering the first alert brings up the next one without another call to show().
  ASSERT_TRUE(AlertView::visibleAlert());
  EXPECT_TRUE(driver->findViewWithText("second message"));
  EXPECT_FALSE(driver->findViewWithText("first message"));

  // The test gave up its own pointer, so the alert is reached through the static call.
  AlertView::visibleAlert()->setTag(0);
  driver->tapView(driver->findViewWithText("Later"));
  EXPECT_EQ(answers->alerts, (std::vector<std::pair<int, int>>{{10000, 1}, {0, 2}}));
  EXPECT_FALSE(AlertView::visibleAlert());
  EXPECT_FALSE(driver->findViewWithText("second message"));
}

TEST_F(AlertViewTest, TheScreenUnderAnAlertTakesNoTaps) {
  int taps = 0;
  // The button fills the window, so the tap at (20, 20) would reach it if no alert were up.
  auto button = show(View::make<Button>(Rect(0, 0, 320, 480)));
  button->addTarget({}, [&] { ++taps; }, ControlEventTouchUpInside);
  auto alert = AlertView::create("", "busy", {}, "", {"OK"});
  alert->show();
  driver->tap({20, 20});
  EXPECT_EQ(taps, 0);
  driver->tapView(driver->findViewWithText("OK"));
  driver->tap({20, 20});
  // A count of 1 covers both taps: the one during the alert was dropped, not kept for later.
  EXPECT_EQ(taps, 1);
}

TEST_F(AlertViewTest, AScreenAddedBehindAnAlertDoesNotCoverIt) {
  auto answers = std::make_shared<Answers>();
  AlertView::create("", "network", answers, "", {"OK"})->show();
  auto screen = std::make_shared<ViewController>();
  show(screen->view());
  // The last subview is drawn in front and hit first, so the overlay has to stay last even though
  // the screen's view was added after it.
  EXPECT_EQ(window->subviews().back(), AlertView::visibleAlert()->overlayView());
  driver->tapView(driver->findViewWithText("OK"));
  EXPECT_EQ(answers->alerts.size(), 1u);
}

TEST_F(AlertViewTest, AnAlertWhoseDelegateWentAwayStillCloses) {
  auto answers = std::make_shared<Answers>();
  auto alert = AlertView::create("", "m", answers, "", {"OK"});
  alert->show();
  // Drops the test's only reference to the delegate before the button is pressed, so closing can't
  // depend on someone being there to answer.
  answers.reset();
  alert->pressButtonAtIndex(0);
  EXPECT_FALSE(alert->isVisible());
  EXPECT_FALSE(AlertView::visibleAlert());
  alert->pressButtonAtIndex(0);  // no longer shown: nothing
}

TEST_F(AlertViewTest, AnAlertAnsweredFromItsDelegateMayShowTheNext) {
  struct Chain : AlertViewDelegate {
    int calls = 0;
    void clickedButtonAtIndex(AlertView&, int) override {
      // Runs while the first alert is still being answered, so show() has to cope with being
      // called in the middle of that. The follow-up has no delegate, which keeps the count at 1.
      if (++calls == 1) AlertView::create("", "follow-up", {}, "", {"OK"})->show();
    }
  };
  auto chain = std::make_shared<Chain>();
  AlertView::create("", "start", chain, "", {"Go"})->show();
  driver->tapView(driver->findViewWithText("Go"));
  EXPECT_EQ(chain->calls, 1);
  EXPECT_TRUE(driver->findViewWithText("follow-up"));
}

TEST_F(AlertViewTest, AWorkerWaitingOnTheMainThreadIsServedWhileAnAlertIsUp) {
  auto alert = AlertView::create("", "network failure", {}, "", {"OK"});
  alert->show();
  // Atomic because one thread writes them while another may read them.
  std::atomic<bool> ranOnMain{false}, workerDone{false};
  std::thread worker([&] {
    // The last argument makes the worker wait until the main thread has run the block.
    foundation::RunLoop::main().performOnMain([&] { ranOnMain = foundation::RunLoop::isMainThread(); }, true);
    // A second alert raised from the worker queues behind the first.
    foundation::RunLoop::main().performOnMain([] { AlertView::create("", "from worker", {}, "", {"OK"})->show(); }, true);
    workerDone = true;
  });
  // The loop has to turn before the join: the worker is blocked until its blocks have run here, so
  // joining first would hang both threads.
  bool finished = foundation::RunLoop::main().runUntil([&] { return workerDone.load(); }, 10);
  worker.join();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(AlertView::queuedCount(), 1u);
}

TEST_F(AlertViewTest, ActionSheetNumbersItsButtonsWithTheCancelButtonLast) {
  auto answers = std::make_shared<Answers>();
  auto sheet = ActionSheet::create("Stop downloads", answers, "Close", "", {"Stop selected", "Stop this comic", "Stop all"});
  sheet->setActionSheetStyle(ActionSheetStyle::BlackTranslucent);
  // Three other buttons take 0 to 2 and the cancel button 3, unlike an alert, where cancel comes
  // first.
  EXPECT_EQ(sheet->numberOfButtons(), 4);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  EXPECT_EQ(sheet->destructiveButtonIndex(), -1);
  auto host = show(View::make<View>(Rect(0, 20, 320, 460)));
  sheet->showInView(host);
  driver->advance(0.5);
  EXPECT_EQ(ActionSheet::visibleSheet(), sheet);
  driver->tapView(driver->findViewWithText("Stop all"));
  EXPECT_EQ(answers->sheetTitles, (std::vector<std::string>{"Stop all"}));
  EXPECT_FALSE(ActionSheet::visibleSheet());
  EXPECT_FALSE(driver->findViewWithText("Close"));

  auto withDestructive = ActionSheet::create("", answers, "Cancel", "Delete", {"Keep"});
  // A destructive button goes in front of the others, so "Keep" is 1 and "Cancel" 2.
  EXPECT_EQ(withDestructive->buttonTitleAtIndex(0), "Delete");
  EXPECT_EQ(withDestructive->buttonTitleAtIndex(2), "Cancel");
  withDestructive->showInView(host);
  // A second sheet takes the first away unanswered.
  auto other = ActionSheet::create("", answers, "Cancel", "", {});
  other->showInView(host);
  EXPECT_FALSE(withDestructive->isVisible());
  driver->advance(0.5);
  driver->tapView(driver->findViewWithText("Cancel"));
  // With no other titles, "Cancel" is this sheet's single button.
  EXPECT_EQ(answers->sheetTitles.back(), "Cancel");
}

}  // namespace
