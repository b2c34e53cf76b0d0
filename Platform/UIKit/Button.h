#pragma once
// A push button: per-state title, title colour, image and background image,
// a title label whose font the caller sets, and insets for title, image and
// content. States fall back to normal when a state has no value of its own.
// Main thread only.

#include <map>
#include <memory>
#include <string>

#include "Platform/UIKit/Control.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"

namespace ui {

enum class ButtonType { Custom, RoundedRect, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
 public:
  explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> buttonWithType(ButtonType type);

  ButtonType buttonType() const { return type_; }

  void setTitle(const std::string& title, unsigned state = ControlStateNormal);
  void setTitleColor(const Color& color, unsigned state = ControlStateNormal);
  void setTitleShadowColor(const Color& color, unsigned state = ControlStateNormal);
  // A state without a font of its own shows the title label's font.
  void setTitleFont(const Font& font, unsigned state = ControlStateNormal);
  void setImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
  void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
  std::string titleForState(unsigned state) const;
  Color titleColorForState(unsigned state) const;
  std::shared_ptr<Image> imageForState(unsigned state) const;
  std::shared_ptr<Image> backgroundImageForState(unsigned state) const;
  // What shows now.
  std::string currentTitle() const { return titleForState(state()); }
  std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
  std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

  // The label and image view inside; their font and the like may be set.
  std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ImageView> imageView() const { return imageView_; }

  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(const EdgeInsets& e);
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(const EdgeInsets& e);
  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(const EdgeInsets& e);
  // Darkens the image while highlighted when there is no highlighted image.
  void setAdjustsImageWhenHighlighted(bool b) { adjustsImageWhenHighlighted_ = b; }
  void setShowsTouchWhenHighlighted(bool b) { showsTouchWhenHighlighted_ = b; }

  void setEnabled(bool e) override;
  void setSelected(bool s) override;
  void setHighlighted(bool h) override;

  std::string displayedText() const override { return currentTitle(); }
  Size sizeThatFits(Size size) const override;
  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& dirty) override;

 private:
  template <class T>
  static const T* lookup(const std::map<unsigned, T>& m, unsigned state);
  void refresh();
  ButtonType type_;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, Color> shadowColors_;
  std::map<unsigned, Font> fonts_;

  std::map<unsigned, std::shared_ptr<Image>> images_;
  std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  EdgeInsets titleInsets_;
  EdgeInsets imageInsets_;
  EdgeInsets contentInsets_;
  bool adjustsImageWhenHighlighted_ = true;
  bool showsTouchWhenHighlighted_ = false;
};

}  // namespace ui
