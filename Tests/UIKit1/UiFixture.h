#pragma once
// A fresh phone window at scale 2 and a driver on a virtual clock, per test.

#include <gtest/gtest.h>

#include <memory>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/TestDriver.h"
#include "Platform/UIKit/Window.h"

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Screen::main().resetForTesting();
    ui::Device::current().resetForTesting();
    window = ui::Window::make();
    window->makeKeyAndVisible();
    driver = std::make_unique<ui::TestDriver>(window);
  }
  void TearDown() override {
    driver->flush();
    driver.reset();
    window.reset();
    foundation::RunLoop::main().drain();
  }
  // Puts view into the window and draws once.
  template <class T>
  std::shared_ptr<T> show(std::shared_ptr<T> view) {
    window->addSubview(view);
    driver->flush();
    return view;
  }

  std::shared_ptr<ui::Window> window;
  std::unique_ptr<ui::TestDriver> driver;
};
