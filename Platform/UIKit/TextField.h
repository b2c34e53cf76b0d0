#pragma once
// A one-line text field: rounded or plain border, alignment, placeholder,
// keyboard-kind and return-key hints, clear button, delegate calls, and text
// input through SDL with input methods (Chinese pinyin and the like).
//
// Typing: the field takes keyboard focus when tapped or told
// becomeFirstResponder(). Text input (SDL_StartTextInput) is on only while a
// field has focus. An input method's composition arrives as marked text
// (SDL_TEXTEDITING, or setMarkedText() from the window) and is drawn
// underlined at the caret; committed text (SDL_TEXTINPUT, insertText()) is
// inserted at the caret and ends the composition.
//
// Keys: Backspace deletes the character before the caret, Delete the one
// after, Left and Right move the caret by one; a character is what the user
// sees as one (a grapheme cluster: a flag, an emoji family, a letter with
// its accents). Home and End move the caret to the ends; Return asks the
// delegate's textFieldShouldReturn.
//
// Thread-safety: main thread only. The SDL event watch that picks up
// compositions ignores every other event, so other threads pushing events
// (the run loop's wake-up) never reach the field.

#include <memory>
#include <string>

#include "Platform/UIKit/Control.h"
#include "Platform/UIKit/Font.h"
#include "Platform/UIKit/GraphicsContext.h"

namespace ui {

class TextField;

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class AutocorrectionType { Default, No, Yes };

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField& field) { return true; }
  virtual void textFieldDidBeginEditing(TextField& field) {}
  virtual bool textFieldShouldEndEditing(TextField& field) { return true; }
  virtual void textFieldDidEndEditing(TextField& field) {}
  virtual bool textFieldShouldReturn(TextField& field) { return true; }
  virtual bool textFieldShouldClear(TextField& field) { return true; }
};

class TextField : public Control {
 public:
  explicit TextField(Rect frame = {});
  ~TextField() override;

  const std::string& text() const { return text_; }
  // Replaces the text (the caret goes to the end); tells no delegate.
  void setText(const std::string& text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p) { placeholder_ = p; setNeedsDisplay(); }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; setNeedsDisplay(); }
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle s) { borderStyle_ = s; setNeedsDisplay(); }
  TextFieldViewMode clearButtonMode() const { return clearMode_; }
  void setClearButtonMode(TextFieldViewMode m) { clearMode_ = m; setNeedsDisplay(); }
  // Hints for a touch keyboard; the desktop keyboard types anything.
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType r) { returnKeyType_ = r; }
  AutocorrectionType autocorrectionType() const { return autocorrection_; }
  void setAutocorrectionType(AutocorrectionType a) { autocorrection_ = a; }

  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }

  bool isEditing() const { return editing_; }
  // The composition being typed, "" when none; the caret in bytes.
  const std::string& markedText() const { return marked_; }
  std::size_t caret() const { return caret_; }
  // Whether the clear button shows now, and where (own coordinates).
  bool isClearButtonShown() const;
  Rect clearButtonRect() const;

  // Focus and typing.
  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void insertText(const std::string& text) override;
  void setMarkedText(const std::string& text, int cursor) override;
  void keyDown(const KeyEvent& key) override;

  // True while some field has focus, so text input is on.
  static bool isTextInputActive();
  // Puts SDL's text input in line with that (SDL turns it on by itself when
  // its video starts); the window's owner calls it once the window is open.
  static void syncTextInputState();

  void draw(GraphicsContext& context, const Rect& dirty) override;
  void touchesEnded(const std::vector<Touch>& touches, const Event& event) override;
  void didMoveToWindow() override;

 protected:
  // After the text changed by typing or clearing (not by setText).
  virtual void textChangedByUser();
  // Where the text goes inside the border.
  Rect textRect() const;

 private:
  void endEditingState();
  void replaceText(std::string text, std::size_t caret);
  void updateInputRect();

  std::string text_;
  std::string placeholder_;
  std::string marked_;
  int markedCursor_ = 0;
  std::size_t caret_ = 0;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Left;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  AutocorrectionType autocorrection_ = AutocorrectionType::Default;
  std::weak_ptr<TextFieldDelegate> delegate_;
  bool editing_ = false;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace ui
