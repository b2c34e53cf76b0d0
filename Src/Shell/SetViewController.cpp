#include "Src/Shell/SetViewController.h"

#include "Src/Shell/AppDelegate.h"

SetViewController::SetViewController() = default;
SetViewController::~SetViewController() = default;

void SetViewController::viewDidLoad() {}
void SetViewController::setVFrame() { layout(false); }
void SetViewController::setHFrame() { layout(true); }
void SetViewController::layout(bool) {}

bool SetViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) {
  auto app = AppDelegate::shared();
  return !app || !app->lockOrientation();
}

void SetViewController::textFieldDidBeginEditing(ui::TextField&) { inputViewShowed_ = true; }
bool SetViewController::textFieldShouldReturn(ui::TextField&) { return false; }
void SetViewController::setZoomedDoubleWithText(const std::string&) {}
void SetViewController::touchSwitch(ui::Switch&) {}
void SetViewController::touchSegment(ui::SegmentedControl&) {}
void SetViewController::touchOrderSegment(ui::SegmentedControl&) {}
void SetViewController::touchBgButton(ui::Button&) {}
void SetViewController::loadSetBg() {}
void SetViewController::touchBackBtn() {}
