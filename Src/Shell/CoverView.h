#pragma once
// The loading cover shown while the launch waits for the remote mode flag:
// a dark screen with a turning spinner and "载入中...". Main thread only.

#include <memory>

#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/View.h"

class CoverView : public ui::View {
 public:
  explicit CoverView(ui::Rect frame);
  static std::shared_ptr<CoverView> initWithFrame(ui::Rect frame);

  std::shared_ptr<ui::ActivityIndicator> activity() const { return activity_; }
  std::shared_ptr<ui::Label> label() const { return label_; }

 private:
  void build();
  std::shared_ptr<ui::ActivityIndicator> activity_;
  std::shared_ptr<ui::Label> label_;
};
