#pragma once
// A modal alert: an optional title, a message and a row of buttons over a
// dimmed screen.
//
// Buttons are numbered from 0 in the order given, the cancel button (when
// there is one) first. show() only queues the alert and returns at once: the
// run loop keeps turning, so a worker thread that waits on the main thread
// while an alert is up is served. Alerts shown while another is up wait their
// turn and appear one at a time in the order they were shown. A shown alert
// keeps itself alive until it is answered; the delegate is held weakly and a
// released delegate is simply not told.
//
// Thread-safety: main thread only (asserted). Workers hand the alert over
// with performOnMain.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class AlertView;
class View;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  // The user chose button index; the alert is dismissed right after.
  virtual void clickedButtonAtIndex(AlertView& alert, int buttonIndex) = 0;
};

class AlertView : public std::enable_shared_from_this<AlertView> {
 public:
  // An empty title means no title line; an empty cancelButtonTitle means no
  // cancel button.
  static std::shared_ptr<AlertView> create(std::string title, std::string message,
                                           std::weak_ptr<AlertViewDelegate> delegate,
                                           std::string cancelButtonTitle,
                                           std::vector<std::string> otherButtonTitles);
  ~AlertView();

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  void setMessage(std::string message) { message_ = std::move(message); }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }

  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  // "" outside 0..numberOfButtons()-1.
  std::string buttonTitleAtIndex(int index) const;
  int addButtonWithTitle(std::string title);  // returns the new index
  int cancelButtonIndex() const { return cancelIndex_; }  // -1: none

  // Queues the alert; it appears once every alert shown before it is answered.
  // Showing an alert that is already queued or up changes nothing.
  void show();
  // True while this alert is the one on screen.
  bool isVisible() const;
  // What a tap on button index does: the delegate hears clickedButtonAtIndex,
  // then the alert goes and the next queued one appears. An index outside the
  // buttons, or an alert that is not on screen, does nothing.
  void pressButtonAtIndex(int index);
  // Takes the alert away (from the screen or from the queue) without telling
  // the delegate.
  void dismiss();

  // The alert on screen now, or nullptr.
  static std::shared_ptr<AlertView> visibleAlert();
  // Alerts waiting behind the visible one.
  static std::size_t queuedCount();
  // Drops every alert, shown or queued, without telling anyone (tests).
  static void dismissAllForTesting();
  // Puts the visible alert (and action sheet) back above everything else in
  // its window; screens that join the window later call it.
  static void keepInFront();

  // The overlay view of the visible alert (dim layer, box, buttons), in
  // window coordinates, for the window to draw and route touches to.
  std::shared_ptr<View> overlayView() const { return overlay_; }

 private:
  AlertView() = default;
  void present();
  void takeDown();

  std::string title_;
  std::string message_;
  std::vector<std::string> buttons_;
  int cancelIndex_ = -1;
  int tag_ = 0;
  std::weak_ptr<AlertViewDelegate> delegate_;
  std::shared_ptr<View> overlay_;
  bool queued_ = false;
  bool visible_ = false;
};

}  // namespace ui
