#pragma once
// The small black box every screen reports through: a toast (a message that
// fades out after its lifetime) or a busy box (a spinner with a text, removed
// by its screen when the awaited reply arrives).
//
// A message with a lifetime of 0 or less and no spinner is shown as a system
// alert with "确定" instead; the box itself then leaves at once, so no black
// square is left behind on the screen.
//
// The delayed removal and the fade hold the box weakly: a box whose screen
// was released (and the box with it) is never touched again.
// Thread-safety: main thread only.

#include <memory>
#include <string>

#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/View.h"

class MyAlertView : public ui::View {
 public:
  // Callers make the box 100 x 100; the spinner sits on the centre the frame
  // has now, so a busy box is made at the origin and then moved by its centre.
  explicit MyAlertView(ui::Rect frame);
  static std::shared_ptr<MyAlertView> initWithFrame(ui::Rect frame);
  ~MyAlertView() override;

  // Shows and starts the spinner.
  void addActivity();
  // Places and fills the label; a positive lifetime removes the box after
  // that many seconds (unless the spinner shows).
  void addMessage(const std::string& text, float seconds);
  // Fades out over 0.5 s, then leaves the superview.
  void removeSelf();
  void removeSelfEnd();

  std::shared_ptr<ui::ActivityIndicator> downloadActivity() const { return _downloadActivity; }
  std::shared_ptr<ui::Label> label() const { return _label; }
  // True once the text went to a system alert instead of the box.
  bool shownAsAlert() const { return shownAsAlert_; }

  void didMoveToSuperview() override;

 private:
  void ensureBuilt();
  std::shared_ptr<ui::ActivityIndicator> _downloadActivity;
  std::shared_ptr<ui::Label> _label;
  bool shownAsAlert_ = false;
  bool built_ = false;
};
