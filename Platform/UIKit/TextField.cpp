/*
 * Edits one line of UTF-8 text through SDL text input. The text and the unfinished composition are
 * kept apart: compositions reach the first responder by way of an SDL event watch, committed text
 * comes through insertText, and drawing joins the two at the caret. The caret is a byte offset and
 * must never pass the end of the text. Typing, erasing and clearing go through replaceText and
 * then textChangedByUser, so listeners find the new text in place. A weak global names the field
 * with focus and decides whether SDL text input should be on.
 */
#include "Platform/UIKit/TextField.h"

#include <SDL.h>
#include <pango/pango.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/Window.h"

namespace ui {
namespace {
// The field that has focus; text input is on exactly while it is set.
std::weak_ptr<TextField> g_editing;
// Keeps the watch from being added again at each focus, which would deliver every composition more
// than once.
bool g_watchInstalled = false;

// UTF-8 continuation bytes have the form 10xxxxxx. In C3 A9 (one accented letter) the second byte
// gives A9 & C0 = 80, so it belongs to the character before it.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Moves on by at least one byte unless already at the end, so loops built on it finish even on
// malformed text. For C3 A9 it goes from 0 to 2.
std::size_t nextBoundary(const std::string& s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// The byte offsets where the caret may stand: between the grapheme clusters
// Pango finds (a flag, a family joined by ZWJ, a letter with its accents are
// one step), at both ends included. Text that is not UTF-8 steps by bytes
// of code points.
std::vector<std::size_t> caretStops(const std::string& s) {
  std::vector<std::size_t> stops;
  // The empty string comes here too and gives the single stop 0, because the loop stores a stop
  // before it tests for the end.
  if (s.empty() || !g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) {
    for (std::size_t i = 0;; i = nextBoundary(s, i)) {
      stops.push_back(i);
      if (i >= s.size()) break;
    }
    return stops;
  }
  const glong chars = g_utf8_strlen(s.data(), static_cast<gssize>(s.size()));
  // Pango fills one entry per character plus one for the position after the last, so two
  // characters need three entries.
  std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(chars) + 1);
  pango_get_log_attrs(s.data(), static_cast<int>(s.size()), -1, pango_language_from_string("zh-CN"), attrs.data(),
                      static_cast<int>(attrs.size()));
  const char* p = s.data();
  for (glong c = 0; c <= chars; ++c) {
    // Pango counts in characters while the caret counts in bytes; p walks along with c to turn one
    // into the other. A plain e followed by a combining accent (65 CC 81) has two characters, and
    // position 1 is no cursor position, so the stops are 0 and 3.
    if (attrs[static_cast<std::size_t>(c)].is_cursor_position || c == 0 || c == chars)
      stops.push_back(static_cast<std::size_t>(p - s.data()));
    if (c < chars) p = g_utf8_next_char(p);
  }
  return stops;
}

// The caret stop before (after) byte offset i.
std::size_t previousCaretStop(const std::string& s, std::size_t i) {
  // Stays 0 when no stop lies before i, so moving left at the start is harmless.
  std::size_t best = 0;
  for (std::size_t stop : caretStops(s))
    if (stop < i) best = stop;
  return best;
}

std::size_t nextCaretStop(const std::string& s, std::size_t i) {
  for (std::size_t stop : caretStops(s))
    if (stop > i) return stop;
  return s.size();
}

// The byte offset of character index chars (clamped to the end).
std::size_t byteOffsetOfChar(const std::string& s, int chars) {
  // Zero or negative counts give 0. With two three-byte characters, index 1 gives byte 3.
  std::size_t i = 0;
  for (int n = 0; n < chars && i < s.size(); ++n) i = nextBoundary(s, i);
  return i;
}

// Typed text never carries line breaks or other control characters into a
// one-line field.
std::string printable(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  // The bytes must be read as unsigned: lead and continuation bytes are 0x80 or more and pass
  // whole, while as negative chars they would fail the 0x20 test and be lost.
  for (unsigned char c : s) {
    if (c >= 0x20 && c != 0x7f) out.push_back(static_cast<char>(c));
  }
  return out;
}

// Fields also work when SDL's events were never started; the text input calls are then skipped.
bool sdlEvents() { return SDL_WasInit(SDL_INIT_EVENTS) != 0; }

// Compositions come only from the main thread's event pump; events pushed
// from other threads (wake-ups) are passed over untouched.
int compositionWatch(void*, SDL_Event* e) {
  // SDL calls a watch on the thread that pushes the event, so the thread is checked before any
  // view is touched.
  if (e->type != SDL_TEXTEDITING || !foundation::RunLoop::isMainThread()) return 0;
  if (auto r = View::firstResponder()) {
    std::string text(e->edit.text);
    // The event's start is taken as a count of characters, and setMarkedText wants bytes.
    r->setMarkedText(text, static_cast<int>(byteOffsetOfChar(text, e->edit.start)));
  }
  return 0;
}

void startTextInput() {
  if (!sdlEvents()) return;
  if (!g_watchInstalled) {
    SDL_AddEventWatch(compositionWatch, nullptr);
    g_watchInstalled = true;
  }
  SDL_StartTextInput();
}

void stopTextInput() {
  if (sdlEvents()) SDL_StopTextInput();
}
}  // namespace

TextField::TextField(Rect frame) : Control(frame) {
  setContentVerticalAlignment(ContentVerticalAlignment::Center);
  syncTextInputState();
}

void TextField::syncTextInputState() {
  if (!sdlEvents()) return;
  bool want = isTextInputActive();
  // Calls SDL only when its state differs from the wanted one, so a repeated call changes nothing.
  if (want != static_cast<bool>(SDL_IsTextInputActive())) {
    if (want) startTextInput();
    else stopTextInput();
  }
}

TextField::~TextField() {
  // Weak pointers to this field have already expired here. An expired g_editing on a field still
  // marked as editing means it was the one with focus; if another field had taken over, the
  // pointer would still be live and input must stay on.
  if (editing_ && g_editing.expired()) stopTextInput();
}

bool TextField::isTextInputActive() {
  auto f = g_editing.lock();
  return f && f->editing_;
}

void TextField::setText(const std::string& text) {
  text_ = printable(text);
  // The old offset could lie past the end of a shorter text, and draw cuts the text at the caret.
  caret_ = text_.size();
  setNeedsDisplay();
}

bool TextField::isClearButtonShown() const {
  // A composition counts as content even before any of it is committed.
  if (text_.empty() && marked_.empty()) return false;
  switch (clearMode_) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::Always: return true;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
  }
  return false;
}

Rect TextField::clearButtonRect() const {
  Rect b = bounds();
  double s = std::min(19.0, b.height());
  // In a field 200 by 30 the button is 19 square at x = 200 - 19 - 6 = 175 and y = 5.5.
  return Rect(b.width() - s - 6, (b.height() - s) / 2, s, s);
}

Rect TextField::textRect() const {
  Rect b = bounds();
  double pad = borderStyle_ == TextBorderStyle::RoundedRect ? 8 : (borderStyle_ == TextBorderStyle::None ? 0 : 3);
  Rect r(pad, 0, b.width() - 2 * pad, b.height());
  // Leaves 4 points before the button. A rounded field 200 wide has 184 points for text, or 175 -
  // 4 - 8 = 163 while the button shows.
  if (isClearButtonShown()) r.size.width = std::max(0.0, clearButtonRect().minX() - 4 - pad);
  return r;
}

bool TextField::becomeFirstResponder() {
  COMIC_ASSERT_MAIN_THREAD();
  if (editing_) return true;
  if (!canBecomeFirstResponder()) return false;
  auto self = std::static_pointer_cast<TextField>(shared_from_this());
  auto d = delegate();
  if (d && !d->textFieldShouldBeginEditing(*this)) return false;
  // The view that holds the focus is asked to resign in here. If it is a text field, it switches
  // text input off, so startTextInput has to come after this call.
  if (!View::becomeFirstResponder()) return false;
  // Set before the delegate and the control event are told, so both find the field already
  // editing.
  editing_ = true;
  g_editing = self;
  caret_ = text_.size();
  startTextInput();
  updateInputRect();
  setNeedsDisplay();
  if (d) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidBegin);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!editing_) return View::resignFirstResponder();
  auto self = shared_from_this();
  auto d = delegate();
  // A refusal leaves focus, composition and text input as they were, and makes the other view's
  // becomeFirstResponder fail too.
  if (d && !d->textFieldShouldEndEditing(*this)) return false;
  View::resignFirstResponder();
  endEditingState();
  if (d) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidEnd);
  return true;
}

void TextField::endEditingState() {
  editing_ = false;
  // An unfinished composition is dropped with the input method's session.
  marked_.clear();
  markedCursor_ = 0;
  // If another live field is already recorded as editing, its text input must not be switched off
  // here.
  if (g_editing.lock().get() == this || g_editing.expired()) {
    g_editing.reset();
    stopTextInput();
  }
  setNeedsDisplay();
}

void TextField::didMoveToWindow() {
  Control::didMoveToWindow();
  // Removal from a window normally resigns the focus first, so this does its work when the
  // delegate refused that or the field was moved by another path.
  if (window() || !editing_) return;
  // Leaving the window takes focus away without asking.
  auto self = shared_from_this();
  endEditingState();
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidEnd);
}

// Sends no event itself; a caller that acts for the user follows it with textChangedByUser.
void TextField::replaceText(std::string text, std::size_t caret) {
  text_ = std::move(text);
  caret_ = std::min(caret, text_.size());
  setNeedsDisplay();
  updateInputRect();
}

void TextField::textChangedByUser() { sendActionsForControlEvents(ControlEventEditingChanged); }

void TextField::insertText(const std::string& typed) {
  if (!editing_) return;
  std::string s = printable(typed);
  // A commit ends the composition even when nothing printable is left of it; in that case the text
  // stays and no change is reported.
  marked_.clear();
  markedCursor_ = 0;
  if (s.empty()) {
    setNeedsDisplay();
    return;
  }
  std::string t = text_;
  t.insert(caret_, s);
  // With "ab", the caret at 1 and a two-byte letter typed, the caret ends at 3, just after that
  // letter.
  replaceText(std::move(t), caret_ + s.size());
  textChangedByUser();
}

void TextField::setMarkedText(const std::string& text, int cursor) {
  if (!editing_) return;
  marked_ = printable(text);
  // Negative cursors become 0 and large ones the end, which also covers text shortened by
  // printable. A cursor inside a character then backs up to its first byte: 2 in a three-byte
  // character becomes 0.
  std::size_t c = std::min<std::size_t>(static_cast<std::size_t>(std::max(cursor, 0)), marked_.size());
  while (c > 0 && c < marked_.size() && isContinuation(static_cast<unsigned char>(marked_[c]))) --c;
  markedCursor_ = static_cast<int>(c);
  setNeedsDisplay();
  updateInputRect();
}

void TextField::keyDown(const KeyEvent& key) {
  if (!editing_) {
    Control::keyDown(key);
    return;
  }
  // While composing, the input method owns the editing keys.
  if (!marked_.empty() && key.key != Key::Escape) return;
  switch (key.key) {
    case Key::Backspace:
      if (caret_ > 0) {
        // Removes a whole cluster: for e with a combining accent and the caret at 3, the previous
        // stop is 0 and three bytes go. At the start of the text nothing happens and no change is
        // sent.
        std::size_t from = previousCaretStop(text_, caret_);
        std::string t = text_;
        t.erase(from, caret_ - from);
        replaceText(std::move(t), from);
        textChangedByUser();
      }
      break;
    case Key::Delete:
      if (caret_ < text_.size()) {
        std::size_t to = nextCaretStop(text_, caret_);
        std::string t = text_;
        t.erase(caret_, to - caret_);
        // The caret keeps its offset, since the text behind it closes up to it.
        replaceText(std::move(t), caret_);
        textChangedByUser();
      }
      break;
    case Key::Left: caret_ = previousCaretStop(text_, caret_); setNeedsDisplay(); break;
    case Key::Right: caret_ = nextCaretStop(text_, caret_); setNeedsDisplay(); break;
    case Key::Home: caret_ = 0; setNeedsDisplay(); break;
    case Key::End: caret_ = text_.size(); setNeedsDisplay(); break;
    case Key::Return: {
      // Keeps the field alive while the delegate and the action handlers run, as they may drop its
      // last owner.
      auto self = shared_from_this();
      auto d = delegate();
      if (!d || d->textFieldShouldReturn(*this)) sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
      break;
    }
    default:
      Control::keyDown(key);
      break;
  }
}

void TextField::touchesEnded(const std::vector<Touch>& touches, const Event& event) {
  auto self = shared_from_this();
  Control::touchesEnded(touches, event);
  if (touches.empty() || !isEnabled()) return;
  Point p = touches.front().locationInView(this);
  // A touch lifted outside the field neither clears nor focuses it.
  if (!bounds().contains(p)) return;
  // The target reaches 6 points beyond the button on every side, so 19 points become 31.
  if (isClearButtonShown() && clearButtonRect().insetBy(-6, -6).contains(p)) {
    auto d = delegate();
    if (!d || d->textFieldShouldClear(*this)) {
      marked_.clear();
      replaceText("", 0);
      textChangedByUser();
    }
    // Focus is taken even when the delegate refused to clear.
    if (!editing_) becomeFirstResponder();
    return;
  }
  if (!editing_) becomeFirstResponder();
}

void TextField::updateInputRect() {
  if (!editing_ || !sdlEvents()) return;
  auto w = window();
  if (!w) return;
  // The input method's candidate window opens just under the field.
  Rect r = w->hostRectForPoints(convertRectToView(bounds(), nullptr));
  SDL_Rect sr{static_cast<int>(r.x()), static_cast<int>(r.y()), static_cast<int>(r.width()),
              static_cast<int>(r.height())};
  SDL_SetTextInputRect(&sr);
}

void TextField::draw(GraphicsContext& g, const Rect&) {
  Rect b = bounds();
  switch (borderStyle_) {
    case TextBorderStyle::RoundedRect:
      g.fillRoundedRect(b.insetBy(0.5, 0.5), 6, Color::whiteColor());
      g.strokeRoundedRect(b.insetBy(0.5, 0.5), 6, Color::white(0.6), 1);
      break;
    case TextBorderStyle::Bezel:
      g.fillRect(b, Color::whiteColor());
      g.strokeRect(b.insetBy(0.5, 0.5), Color::white(0.35), 1);
      break;
    case TextBorderStyle::Line:
      g.strokeRect(b.insetBy(0.5, 0.5), Color::blackColor(), 1);
      break;
    case TextBorderStyle::None:
      break;
  }
  Rect r = textRect();
  // Relies on the caret being within the text: substr throws when its start is past the end.
  std::string before = text_.substr(0, caret_);
  std::string after = text_.substr(caret_);
  std::string shown = before + marked_ + after;
  g.save();
  g.clipToRect(r);
  if (shown.empty()) {
    // A grey that still reads (4.5 : 1) on the white field.
    if (!placeholder_.empty()) g.drawText(placeholder_, r, font_, Color::white(0.45), alignment_, LineBreak::TruncateTail);
  } else {
    double total = textWidth(shown, font_);
    // The caret stands inside the composition, so the width up to it includes the marked text
    // before the cursor.
    double caretX = textWidth(before + marked_.substr(0, static_cast<std::size_t>(markedCursor_)), font_);
    double x0 = r.x();
    if (total <= r.width()) {
      if (alignment_ == TextAlignment::Center) x0 = r.x() + (r.width() - total) / 2;
      else if (alignment_ == TextAlignment::Right) x0 = r.maxX() - total;
    } else if (editing_) {
      // Long text scrolls so the caret stays in sight.
      x0 = r.x() - std::max(0.0, caretX - r.width() + 2);
    }
    g.drawText(shown, Rect(x0, r.y(), total + 2, r.height()), font_, textColor_, TextAlignment::Left, LineBreak::Clip);
    if (!marked_.empty()) {
      double mx = x0 + textWidth(before, font_);
      double mw = textWidth(marked_, font_);
      double y = r.midY() + font_.size / 2 + 1;
      g.strokeLine({mx, y}, {mx + mw, y}, textColor_, 1);
    }
    if (editing_) {
      double cx = std::round(x0 + caretX) + 0.5;
      g.strokeLine({cx, r.midY() - font_.size / 2 - 2}, {cx, r.midY() + font_.size / 2 + 2},
                   Color::rgb255(66, 107, 242), 2);
    }
  }
  // An empty field has no text to measure, so the caret is placed by alignment alone; it also
  // shows over a placeholder.
  if (editing_ && shown.empty()) {
    double cx = alignment_ == TextAlignment::Center ? r.midX() : (alignment_ == TextAlignment::Right ? r.maxX() - 1 : r.x() + 1);
    g.strokeLine({cx, r.midY() - font_.size / 2 - 2}, {cx, r.midY() + font_.size / 2 + 2}, Color::rgb255(66, 107, 242), 2);
  }
  g.restore();
  // Drawn after the clip is lifted, because the button lies outside the text rectangle.
  if (isClearButtonShown()) {
    Rect c = clearButtonRect();
    g.fillEllipse(c, Color::white(0.7));
    double k = c.width() * 0.25;
    g.strokeLine({c.midX() - k, c.midY() - k}, {c.midX() + k, c.midY() + k}, Color::whiteColor(), 1.8);
    g.strokeLine({c.midX() - k, c.midY() + k}, {c.midX() + k, c.midY() - k}, Color::whiteColor(), 1.8);
  }
}

}  // namespace ui
