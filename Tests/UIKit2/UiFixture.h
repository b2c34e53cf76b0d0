#pragma once
// A headless window driven by the test driver on the virtual clock; every
// view a test adds to the window is taken away again afterwards.

#include <gtest/gtest.h>

#include <memory>

#include "Platform/UIKit/ActionSheet.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/TestDriver.h"
#include "Platform/UIKit/Window.h"

namespace ui2test {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = std::make_unique<ui::TestDriver>();
    window = driver->window();
  }
  void TearDown() override {
    ui::AlertView::dismissAllForTesting();
    if (auto s = ui::ActionSheet::visibleSheet()) s->dismiss();
    for (auto& v : std::vector<std::shared_ptr<ui::View>>(window->subviews())) v->removeFromSuperview();
    driver->advance(1);
    driver.reset();
  }
  // Adds view to the window and lays everything out.
  template <class T>
  std::shared_ptr<T> show(std::shared_ptr<T> view) {
    window->addSubview(view);
    driver->flush();
    return view;
  }

  std::unique_ptr<ui::TestDriver> driver;
  std::shared_ptr<ui::Window> window;
};

}  // namespace ui2test
