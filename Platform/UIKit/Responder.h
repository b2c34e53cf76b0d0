#pragma once
// The responder chain: touches and keys a view does not handle go to its next
// responder (the view's controller when it has one, else its superview).
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Touch.h"

namespace ui {

class Responder {
 public:
  virtual ~Responder() = default;

  virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

  // Default: pass on to the next responder.
  virtual void touchesBegan(const std::vector<Touch>& touches, const Event& event);
  virtual void touchesMoved(const std::vector<Touch>& touches, const Event& event);
  virtual void touchesEnded(const std::vector<Touch>& touches, const Event& event);
  virtual void touchesCancelled(const std::vector<Touch>& touches, const Event& event);

  // Keyboard input reaches the first responder (or the window when none).
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual void insertText(const std::string& text);
  // An input method's composition not yet committed (SDL_TEXTEDITING), shown
  // in place until insertText() commits it; "" ends it. cursor: bytes into
  // text. Default: ignored.
  virtual void setMarkedText(const std::string& text, int cursor) {}
  virtual void keyDown(const KeyEvent& key);  // default: pass on
};

}  // namespace ui
