/*
 * Clears the opaque flag and background, and draws nothing itself.
 */
#include "Base/MyToolbar.h"

MyToolbar::MyToolbar(ui::Rect frame) : ui::View(frame) {
  setOpaque(false);
  setBackgroundColor(ui::Color::clearColor());
}

void MyToolbar::draw(ui::GraphicsContext&, const ui::Rect&) {}
