#pragma once
// A see-through bar: nothing of its own is drawn, so only the items placed on
// it show. The toolkit has no toolbar of its own; the items are subviews.
// Main thread only.

#include <memory>

#include "Platform/UIKit/View.h"

class MyToolbar : public ui::View {
 public:
  explicit MyToolbar(ui::Rect frame);
  static std::shared_ptr<MyToolbar> initWithFrame(ui::Rect frame) { return ui::View::make<MyToolbar>(frame); }
  void draw(ui::GraphicsContext& context, const ui::Rect& dirty) override;
};
