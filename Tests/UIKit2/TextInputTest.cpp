#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "Platform/UIKit/SearchBar.h"
#include "Platform/UIKit/TextField.h"
#include "Tests/UIKit2/UiFixture.h"

using namespace ui;
using ui2test::UiTest;

namespace {

class BarListener : public SearchBarDelegate {
 public:
  std::vector<std::string> calls;
  void searchBarTextDidBeginEditing(SearchBar&) override { calls.push_back("begin"); }
  void searchBarTextDidEndEditing(SearchBar&) override { calls.push_back("end"); }
  void textDidChange(SearchBar&, const std::string& t) override { calls.push_back("text:" + t); }
  // Takes the text from the bar at the moment of the call, so the log shows what a search started
  // here would look for.
  void searchBarSearchButtonClicked(SearchBar& b) override { calls.push_back("search:" + b.text()); }
  void searchBarCancelButtonClicked(SearchBar&) override { calls.push_back("cancel"); }
};

class FieldListener : public TextFieldDelegate {
 public:
  std::vector<std::string> calls;
  // Answer textFieldShouldReturn gives. The call is logged first, so a refused Return still
  // appears in the list.
  bool allowReturn = true;
  void textFieldDidBeginEditing(TextField&) override { calls.push_back("begin"); }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("end"); }
  bool textFieldShouldReturn(TextField&) override {
    calls.push_back("return");
    return allowReturn;
  }
};

using TextInputTest = UiTest;

TEST_F(TextInputTest, ChineseTypedThroughACompositionIntoASearchBar) {
  auto bar = show(View::make<SearchBar>(Rect(0, 44, 320, 44)));
  auto listener = std::make_shared<BarListener>();
  bar->setDelegate(listener);
  bar->setPlaceholder("title or author");
  EXPECT_FALSE(TextField::isTextInputActive());

  driver->tapView(bar->searchField());
  ASSERT_TRUE(bar->isEditing());
  EXPECT_TRUE(TextField::isTextInputActive());
  EXPECT_EQ(listener->calls, (std::vector<std::string>{"begin"}));

  // The input method shows its pinyin first; nothing is text until committed.
  auto responder = View::firstResponder();
  ASSERT_TRUE(responder);
  responder->setMarkedText("zhong", 5);
  driver->flush();
  EXPECT_EQ(bar->searchField()->markedText(), "zhong");
  EXPECT_EQ(bar->text(), "");
  // Typing commits: 中 has to replace the marked pinyin in one step, so the marked text is empty
  // afterwards and "zhong" does not end up in the text.
  driver->typeText("中");
  EXPECT_EQ(bar->searchField()->markedText(), "");
  responder->setMarkedText("guo", 3);
  driver->typeText("国");
  EXPECT_EQ(bar->text(), "中国");
  driver->pressKey(Key::Return);
  // 国 takes three bytes in UTF-8, so Backspace must remove a whole character. Removing one byte
  // would leave a broken string instead of 中.
  driver->pressKey(Key::Backspace);
  EXPECT_EQ(bar->text(), "中");

  // Neither "zhong" nor "guo" appears in the log: the text callback is expected for the two
  // commits and the deletion, not for a running composition.
  EXPECT_EQ(listener->calls, (std::vector<std::string>{"begin", "text:中", "text:中国", "search:中国", "text:中"}));
  EXPECT_TRUE(bar->isEditing());  // the search key leaves ending the edit to the screen
  bar->resignFirstResponder();
  EXPECT_FALSE(TextField::isTextInputActive());
  EXPECT_EQ(listener->calls.back(), "end");
}

TEST_F(TextInputTest, SearchBarCancelButtonShowsAnimatedAndReports) {
  auto bar = show(View::make<SearchBar>(Rect(0, 0, 320, 44)));
  auto listener = std::make_shared<BarListener>();
  bar->setDelegate(listener);
  bar->setShowsCancelButton(true, Animated::Yes);
  EXPECT_TRUE(bar->showsCancelButton());
  // Checked before the clock moves, so the field's frame must have narrowed at once and not when
  // the animation ends. 320 - 12 is its width without the button.
  EXPECT_LT(bar->searchField()->frame().width(), 320 - 12);
  driver->advance(0.5);
  ASSERT_FALSE(bar->cancelButton()->isHidden());
  driver->tapView(bar->cancelButton());
  EXPECT_EQ(listener->calls, (std::vector<std::string>{"cancel"}));
  bar->setShowsCancelButton(false, Animated::Yes);
  driver->advance(0.5);
  EXPECT_TRUE(bar->cancelButton()->isHidden());
  EXPECT_EQ(bar->searchField()->frame().width(), 320 - 12);
}

TEST_F(TextInputTest, TextInputIsOnOnlyWhileAFieldHasFocus) {
  // This test asks SDL itself about text input and pushes a raw event, so it starts the event
  // subsystem here and shuts SDL down at the end.
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  auto a = show(View::make<TextField>(Rect(10, 10, 200, 30)));
  auto b = show(View::make<TextField>(Rect(10, 60, 200, 30)));
  auto la = std::make_shared<FieldListener>();
  a->setDelegate(la);
  EXPECT_FALSE(SDL_IsTextInputActive());

  ASSERT_TRUE(a->becomeFirstResponder());
  EXPECT_TRUE(SDL_IsTextInputActive());
  // A composition arriving as an SDL event lands in the focused field.
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  std::snprintf(e.edit.text, sizeof e.edit.text, "%s", "pin");
  e.edit.start = 3;
  // Nothing is flushed between the push and the checks, so the composition has to be in the field
  // when this call returns. SDL runs event watchers from inside SDL_PushEvent.
  SDL_PushEvent(&e);
  EXPECT_EQ(a->markedText(), "pin");
  EXPECT_EQ(a->text(), "");

  // Focus moving to another field keeps text input on and ends the first
  // edit, dropping its unfinished composition.
  ASSERT_TRUE(b->becomeFirstResponder());
  EXPECT_TRUE(SDL_IsTextInputActive());
  EXPECT_EQ(la->calls, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(a->markedText(), "");

  // Leaving the window ends the edit too.
  b->removeFromSuperview();
  EXPECT_FALSE(b->isEditing());
  EXPECT_FALSE(SDL_IsTextInputActive());
  // Empties the queue, where the pushed event may still wait, before SDL is shut down.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Quit();
}

TEST_F(TextInputTest, FieldEditingKeysAndTypedText) {
  auto f = show(View::make<TextField>(Rect(10, 10, 200, 30)));
  auto l = std::make_shared<FieldListener>();
  f->setDelegate(l);
  f->setText("ab");
  f->becomeFirstResponder();
  // A row types when typed is set and presses key otherwise, so Key::Unknown marks the typing
  // rows. Rows build on each other, caret included: Left puts it between 漫 and 画, where the 1 goes
  // in and Backspace takes it out again.
  struct Step {
    Key key;
    const char* typed;
    const char* text;
  } steps[] = {
      {Key::Unknown, "漫画", "ab漫画"},
      {Key::Left, nullptr, "ab漫画"},
      {Key::Unknown, "\n1\t", "ab漫1画"},  // control characters never enter the field
      {Key::Backspace, nullptr, "ab漫画"},
      {Key::Home, nullptr, "ab漫画"},
      {Key::Delete, nullptr, "b漫画"},
      {Key::End, nullptr, "b漫画"},
      {Key::Backspace, nullptr, "b漫"},
  };
  for (const auto& s : steps) {
    if (s.typed) driver->typeText(s.typed);
    else driver->pressKey(s.key);
    EXPECT_EQ(f->text(), s.text);
  }
  // With the delegate refusing, Return is reported and the field stays in editing, so the edit has
  // to be ended by hand below.
  l->allowReturn = false;
  driver->pressKey(Key::Return);
  EXPECT_EQ(l->calls.back(), "return");
  EXPECT_TRUE(f->isEditing());
  f->resignFirstResponder();
  // Typing reaches nobody once the field let go.
  driver->typeText("x");
  EXPECT_EQ(f->text(), "b漫");
}

// One press of Backspace, Delete, Left or Right takes a whole character as
// the user sees it, however many code points it is made of.
TEST_F(TextInputTest, EditingKeysStepOverWholeCharacters) {
  const std::string flag = "\U0001F1E8\U0001F1F3";                                 // 🇨🇳: two regional indicators
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";         // 👨‍👩‍👧 joined by ZWJ
  const std::string accented = "e\u0301";                                           // e + combining acute
  const std::string cjk = "\u6708";                                                 // 月
  auto f = show(View::make<TextField>(Rect(10, 10, 200, 30)));
  f->becomeFirstResponder();
  for (const std::string& c : {flag, family, accented, cjk}) {
    SCOPED_TRACE(c);
    // Backspace after it leaves what stood before it.
    f->setText("x" + c);
    driver->pressKey(Key::Backspace);
    EXPECT_EQ(f->text(), "x");
    // Left steps over it whole, and Delete there takes it whole.
    f->setText("x" + c + "y");
    driver->pressKey(Key::Left);
    driver->pressKey(Key::Left);
    EXPECT_EQ(f->caret(), 1u);
    driver->pressKey(Key::Right);
    EXPECT_EQ(f->caret(), 1 + c.size());
    driver->pressKey(Key::Left);
    driver->pressKey(Key::Delete);
    EXPECT_EQ(f->text(), "xy");
    // Typed after a character, Backspace takes the typed one only.
    f->setText("x" + c);
    driver->typeText(cjk);
    driver->pressKey(Key::Backspace);
    EXPECT_EQ(f->text(), "x" + c);
  }
  // Text that is not UTF-8 still steps, by code points.
  f->setText("a\xff");
  driver->pressKey(Key::Backspace);
  EXPECT_EQ(f->text(), "a");
}

TEST_F(TextInputTest, ClearButtonUnlessEditingClearsAndStartsEditing) {
  auto f = show(View::make<TextField>(Rect(10, 10, 200, 30)));
  f->setBorderStyle(TextBorderStyle::RoundedRect);
  f->setClearButtonMode(TextFieldViewMode::UnlessEditing);
  f->setText("1.9");
  ASSERT_TRUE(f->isClearButtonShown());
  // The button's rect is in the field's own coordinates while the tap needs a point in the window,
  // which the null target view asks for.
  driver->tap(f->convertPointToView(f->clearButtonRect().center(), nullptr));
  EXPECT_EQ(f->text(), "");
  EXPECT_TRUE(f->isEditing());
  EXPECT_FALSE(f->isClearButtonShown());
  f->resignFirstResponder();
}

}  // namespace
