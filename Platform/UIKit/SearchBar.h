#pragma once
// A search bar: a rounded search field on a tinted strip and a cancel
// button that can be shown and hidden (sliding in and out when animated).
//
// The field is a TextField with the search return key; the bar speaks for
// it: becomeFirstResponder/resignFirstResponder focus and unfocus the field,
// and the delegate hears editing begin and end, every text change, the
// keyboard's search key and the cancel button. Compositions typed into the
// field count as text only once committed.
//
// Thread-safety: main thread only; the delegate is held weakly.

#include <memory>
#include <string>

#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/TextField.h"
#include "Platform/UIKit/View.h"

namespace ui {

class SearchBar;

class SearchBarDelegate {
 public:
  virtual ~SearchBarDelegate() = default;
  virtual bool searchBarShouldBeginEditing(SearchBar& bar) { return true; }
  virtual void searchBarTextDidBeginEditing(SearchBar& bar) {}
  virtual void searchBarTextDidEndEditing(SearchBar& bar) {}
  virtual void textDidChange(SearchBar& bar, const std::string& text) {}
  virtual void searchBarSearchButtonClicked(SearchBar& bar) {}
  virtual void searchBarCancelButtonClicked(SearchBar& bar) {}
};

class SearchBar : public View {
 public:
  explicit SearchBar(Rect frame = {});
  ~SearchBar() override;

  const std::string& text() const;
  void setText(const std::string& text);
  const std::string& placeholder() const;
  void setPlaceholder(const std::string& p);

  void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }

  bool showsCancelButton() const { return showsCancel_; }
  void setShowsCancelButton(bool shows, Animated animated = Animated::No);

  Color tintColor() const { return tint_; }
  void setTintColor(const Color& c) { tint_ = c; setNeedsDisplay(); }

  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isEditing() const;

  std::shared_ptr<TextField> searchField() const { return field_; }
  std::shared_ptr<Button> cancelButton() const { return cancel_; }

  void layoutSubviews() override;
  void didMoveToSuperview() override { ensureWired(); }
  void draw(GraphicsContext& context, const Rect& dirty) override;

  static constexpr double kCancelButtonWidth = 60;

 private:
  class FieldDelegate;
  void layoutParts();
  void ensureWired();

  std::shared_ptr<TextField> field_;
  std::shared_ptr<Button> cancel_;
  std::shared_ptr<FieldDelegate> fieldDelegate_;
  std::weak_ptr<SearchBarDelegate> delegate_;
  bool showsCancel_ = false;
  bool wired_ = false;
  Color tint_ = Color::rgb255(176, 188, 205);
};

using SearchBarPtr = std::shared_ptr<SearchBar>;

}  // namespace ui
