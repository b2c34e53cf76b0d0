#pragma once
// The comic's introduction laid over the whole detail screen, scrolling when
// the text is taller than the screen. A tap closes it (the owner fades it
// out); a drag only scrolls. The owner is held weakly, so an overlay that
// outlives its screen tells nobody. Main thread only.

#include <memory>
#include <string>

#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/ScrollView.h"

class BriefViewDelegate {
 public:
  virtual ~BriefViewDelegate() = default;
  virtual void briefViewClosed() = 0;
};

class BriefView : public ui::ScrollView {
 public:
  BriefView();
  static std::shared_ptr<BriefView> initWithBriefString(const std::string& brief);

  void setVFrame();
  void setHFrame();

  std::shared_ptr<BriefViewDelegate> exDelegate() const { return exDelegate_.lock(); }
  void setExDelegate(std::weak_ptr<BriefViewDelegate> d) { exDelegate_ = std::move(d); }
  std::shared_ptr<ui::Label> briefLabel() const { return _briefLabel; }

  void touchesBegan(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesMoved(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesEnded(const std::vector<ui::Touch>& touches, const ui::Event& event) override;

 private:
  void layout(bool landscape);
  std::shared_ptr<ui::Label> _briefLabel;
  std::weak_ptr<BriefViewDelegate> exDelegate_;
};
