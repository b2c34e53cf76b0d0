/*
 * Combines a text field and a cancel button into one bar and reports their events through a single
 * delegate. The parts exist from construction, so text can be set early, but they join the view
 * tree and get their callbacks only in ensureWired(), which layout, focus and the cancel-button
 * setter call first. Events then pass from the field or button through a weak reference to the bar
 * and on to its delegate. layoutParts() places both parts from the bounds and showsCancel_.
 */
#include "Platform/UIKit/SearchBar.h"

#include "Platform/UIKit/GraphicsContext.h"
#include "Platform/UIKit/PlatformText.h"

namespace ui {

// Turns the field's delegate calls into the bar's.
class SearchBar::FieldDelegate : public TextFieldDelegate {
 public:
  // Holds the bar weakly: the bar owns this object, so a strong pointer would form a cycle and
  // neither would be freed.
  explicit FieldDelegate(std::weak_ptr<SearchBar> bar) : bar_(std::move(bar)) {}
  bool textFieldShouldBeginEditing(TextField&) override {
    auto b = bar_.lock();
    auto d = b ? b->delegate() : nullptr;
    // Editing is allowed when there is no delegate to ask.
    return !d || d->searchBarShouldBeginEditing(*b);
  }
  void textFieldDidBeginEditing(TextField&) override {
    auto b = bar_.lock();
    if (auto d = b ? b->delegate() : nullptr) d->searchBarTextDidBeginEditing(*b);
  }
  void textFieldDidEndEditing(TextField&) override {
    auto b = bar_.lock();
    if (auto d = b ? b->delegate() : nullptr) d->searchBarTextDidEndEditing(*b);
  }
  bool textFieldShouldReturn(TextField&) override {
    auto b = bar_.lock();
    if (auto d = b ? b->delegate() : nullptr) d->searchBarSearchButtonClicked(*b);
    return false;
  }

 private:
  std::weak_ptr<SearchBar> bar_;
};

SearchBar::SearchBar(Rect frame) : View(frame) {
  field_ = View::make<TextField>();
  field_->setBorderStyle(TextBorderStyle::RoundedRect);
  field_->setFont(Font::systemFont(15));
  field_->setReturnKeyType(ReturnKeyType::Search);
  field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
  field_->setAutocorrectionType(AutocorrectionType::No);
  cancel_ = View::make<Button>(Rect(), ButtonType::RoundedRect);
  cancel_->setTitle(PlatformText::text(PlatformTextKey::Cancel));
  cancel_->titleLabel()->setFont(Font::boldSystemFont(13));
  cancel_->setTitleColor(Color::whiteColor());
  cancel_->setBackgroundColor(Color::rgb255(120, 134, 156));
  cancel_->setCornerRadius(5);
  cancel_->setHidden(true);
  // Alpha starts at 0 as well as hidden, so the first animated show has something to fade from.
  cancel_->setAlpha(0);
  // Calls layoutParts() rather than layoutSubviews(), which would wire the parts and need
  // shared_from_this() too early.
  layoutParts();
}

SearchBar::~SearchBar() = default;

// The parts and actions need the bar held by a shared_ptr, which it is not
// while being made; they are put together on first use.
void SearchBar::ensureWired() {
  if (wired_) return;
  // Set before the subviews are added, so a layout triggered by adding them cannot wire the bar
  // twice.
  wired_ = true;
  addSubview(field_);
  addSubview(cancel_);
  auto self = std::static_pointer_cast<SearchBar>(shared_from_this());
  std::weak_ptr<SearchBar> weak = self;
  fieldDelegate_ = std::make_shared<FieldDelegate>(weak);
  field_->setDelegate(fieldDelegate_);
  field_->addTarget(weak, [weak] {
    auto b = weak.lock();
    if (auto d = b ? b->delegate() : nullptr) d->textDidChange(*b, b->text());
  }, ControlEventEditingChanged);
  cancel_->addTarget(weak, [weak] {
    auto b = weak.lock();
    if (auto d = b ? b->delegate() : nullptr) d->searchBarCancelButtonClicked(*b);
  }, ControlEventTouchUpInside);
}

const std::string& SearchBar::text() const { return field_->text(); }
void SearchBar::setText(const std::string& text) { field_->setText(text); }
const std::string& SearchBar::placeholder() const { return field_->placeholder(); }
void SearchBar::setPlaceholder(const std::string& p) { field_->setPlaceholder(p); }

bool SearchBar::becomeFirstResponder() {
  // Focus may be requested before the first layout; the field needs its place in the tree and its
  // delegate before editing begins.
  ensureWired();
  return field_->becomeFirstResponder();
}

bool SearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }

bool SearchBar::isEditing() const { return field_->isEditing(); }

void SearchBar::setShowsCancelButton(bool shows, Animated animated) {
  ensureWired();
  if (shows == showsCancel_) return;
  showsCancel_ = shows;
  // Read when it shows: the program may name its language after the bar is made.
  if (shows) cancel_->setTitle(PlatformText::text(PlatformTextKey::Cancel));
  if (animated == Animated::No) {
    cancel_->setAlpha(shows ? 1 : 0);
    cancel_->setHidden(!shows);
    layoutParts();
    return;
  }
  // Must be visible before the animation, or neither fade could be seen; when hiding, the
  // completion hides it again.
  cancel_->setHidden(false);
  std::weak_ptr<Button> weakCancel = cancel_;
  View::animate(
      0.3,
      [&] {
        layoutParts();
        cancel_->setAlpha(shows ? 1 : 0);
      },
      [weakCancel, shows](bool) {
        // The alpha test covers a button shown again during its fade-out: alpha is then 1, and the
        // late completion must leave it visible.
        if (auto c = weakCancel.lock(); c && !shows && c->alpha() == 0) c->setHidden(true);
      });
}

// In a 320 x 44 bar without the button, the field is 308 x 30 at (6, 7). With it, the field ends
// 12 points before the button. The hidden button is parked exactly at the right edge, so an
// animated change slides it in or out. Sizes stop at 0 in a tiny bar.
void SearchBar::layoutParts() {
  Rect b = bounds();
  double right = showsCancel_ ? kCancelButtonWidth + 6 : 0;
  field_->setFrame(Rect(6, 7, std::max(0.0, b.width() - 12 - right), std::max(0.0, b.height() - 14)));
  double cw = kCancelButtonWidth - 6;
  Rect shown(b.width() - cw - 6, 7, cw, std::max(0.0, b.height() - 14));
  cancel_->setFrame(showsCancel_ ? shown : shown.offsetBy(cw + 6, 0));
}

void SearchBar::layoutSubviews() {
  ensureWired();
  layoutParts();
}

void SearchBar::draw(GraphicsContext& g, const Rect&) {
  Rect b = bounds();
  g.fillRect(b, tint_);
  // A translucent band over the tint lightens the upper half; it must follow the tint fill, which
  // would cover it.
  g.fillRect(Rect(0, 0, b.width(), b.height() / 2), Color::white(1, 0.18));
  g.fillRect(Rect(0, b.height() - 1, b.width(), 1), Color::white(0.4));
}

}  // namespace ui
