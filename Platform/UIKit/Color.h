/*
 * Holds a colour as plain doubles, so colours copy and compare by value. Apart from withAlpha,
 * nothing here brings a component back into range: the factories store what they are given.
 */
#pragma once
// Colours as straight (not premultiplied) RGBA components in 0...1.

#include <algorithm>
#include <cstdint>

namespace ui {

struct Color {
  double r = 0, g = 0, b = 0, a = 0;

  // Compares the doubles exactly: grayColor() equals white(0.5), but a shade reached by other
  // arithmetic may differ in its last bits.
  bool operator==(const Color&) const = default;
  static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
  // 0...255 components, as design values are usually given.
  static Color rgb255(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
  static Color white(double w, double a = 1) { return {w, w, w, a}; }
  // Replaces the alpha instead of multiplying it: 0.5 on a colour of alpha 0.5 gives 0.5. Values
  // outside the range are clamped, so 1.5 becomes 1.
  Color withAlpha(double alpha) const { return {r, g, b, std::clamp(alpha, 0.0, 1.0)}; }
  bool isClear() const { return a <= 0; }

  static Color clearColor() { return {0, 0, 0, 0}; }
  static Color blackColor() { return {0, 0, 0, 1}; }
  static Color whiteColor() { return {1, 1, 1, 1}; }
  static Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
  static Color lightGrayColor() { return {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}; }
  static Color darkGrayColor() { return {1 / 3.0, 1 / 3.0, 1 / 3.0, 1}; }
  static Color redColor() { return {1, 0, 0, 1}; }
  static Color greenColor() { return {0, 1, 0, 1}; }
  static Color blueColor() { return {0, 0, 1, 1}; }
  static Color yellowColor() { return {1, 1, 0, 1}; }
  static Color orangeColor() { return {1, 0.5, 0, 1}; }
  static Color brownColor() { return {0.6, 0.4, 0.2, 1}; }
  static Color cyanColor() { return {0, 1, 1, 1}; }
  static Color magentaColor() { return {1, 0, 1, 1}; }
  static Color purpleColor() { return {0.5, 0, 0.5, 1}; }
};

}  // namespace ui
