#pragma once
// Colours written as hexadecimal text ("#646464"), as the list screens give
// them. Stateless; any thread.

#include <string>

#include "Platform/UIKit/Color.h"

struct MyColor {
  // Six hexadecimal digits, optionally behind "0X"/"0x" and then "#", with
  // blanks and line breaks around them ignored; anything else is white.
  static ui::Color colorWithHexString(const std::string& text);
};
