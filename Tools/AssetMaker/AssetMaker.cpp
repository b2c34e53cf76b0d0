// asset-maker: draws every picture the reader shows (backgrounds, the title
// bar, button faces, icons, tab icons) with cairo, so that the artwork lives in
// code and a build always has a complete resource folder.
//
//   asset-maker OUTPUT_FOLDER      writes every picture into the folder
//   asset-maker --list             prints the picture names, one a line
//   asset-maker --icon SIZE FILE   draws the program's desktop icon
//
// The look is flat and quiet: pale backgrounds so black and coloured texts
// stay readable on them, a mid-tone steel title bar on which the screens put
// both black texts and white bold titles, dark button faces with white titles,
// and icons made of simple shapes that say what they do.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Tools/AssetMaker/AppIcon.h"
#include "Tools/AssetMaker/Shapes.h"
#include "Tools/ToolArgs/ToolArgs.h"

namespace {

// Channels run from 0 to 1, as cairo takes them; rgb() converts from the 0 to 255 scale, so
// rgb(230, 126, 34) is about {0.90, 0.49, 0.13}.
struct Rgb {
  double r, g, b;
};

constexpr Rgb rgb(int r, int g, int b) { return Rgb{r / 255.0, g / 255.0, b / 255.0}; }

void setColor(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

using assets::roundedRect;

// The gradient's ends are tied to y and y + h, so the rectangle shows the full run from top to
// bottom wherever it lies. The context holds its own reference to the pattern, which is why ours
// can be dropped right after the fill.
void verticalGradient(cairo_t* cr, double x, double y, double w, double h, Rgb top, Rgb bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// ---- palette -------------------------------------------------------------------

// The title bar carries black 12- and 14-point texts and white bold titles,
// so every row of it keeps a relative luminance between 0.18 and 0.26: black
// reads at 4.7 : 1 or better on it and white at 3.4 : 1 or better.
constexpr Rgb kBarTop = rgb(112, 140, 172);
constexpr Rgb kBarBottom = rgb(96, 122, 154);
// Button faces stand darker than the bar, under white titles (8.7 : 1).
constexpr Rgb kFaceNormal = rgb(50, 76, 110);
constexpr Rgb kFacePressed = rgb(30, 46, 70);
// Cut-outs in the light tab and lock icons.
constexpr Rgb kIconHole = rgb(40, 52, 72);
constexpr Rgb kAccent = rgb(230, 126, 34);
constexpr Rgb kGreen = rgb(72, 160, 90);
constexpr Rgb kRed = rgb(200, 64, 58);
constexpr Rgb kBrown = rgb(150, 100, 60);
constexpr Rgb kInk = rgb(60, 64, 72);
constexpr Rgb kTabIcon = rgb(236, 240, 244);
constexpr Rgb kWhite = rgb(255, 255, 255);

// ---- pictures --------------------------------------------------------------------

// Seventeen calm backgrounds: a pale two-tone gradient with one quiet motif
// each, chosen by index so that neighbouring pictures differ.
void drawBackground(cairo_t* cr, int w, int h, int index) {
  // Entry i here pairs with entry i of the bottoms below. Both tables have 17 entries, the same 17
  // used in the modulo and in the catalogue's loop; change them together.
  static const Rgb tops[] = {
      rgb(246, 241, 232), rgb(236, 243, 248), rgb(240, 247, 240), rgb(248, 240, 242),
      rgb(243, 240, 250), rgb(250, 246, 234), rgb(234, 246, 246), rgb(244, 244, 244),
      rgb(250, 238, 230), rgb(238, 240, 248), rgb(242, 248, 236), rgb(236, 240, 244),
      rgb(248, 244, 250), rgb(240, 246, 250), rgb(250, 248, 240), rgb(238, 244, 240),
      rgb(246, 238, 236)};
  static const Rgb bottoms[] = {
      rgb(228, 218, 200), rgb(206, 222, 236), rgb(212, 232, 212), rgb(236, 214, 220),
      rgb(220, 212, 238), rgb(238, 226, 196), rgb(204, 230, 230), rgb(222, 222, 226),
      rgb(240, 212, 196), rgb(212, 218, 238), rgb(222, 238, 206), rgb(208, 218, 228),
      rgb(232, 220, 240), rgb(212, 228, 240), rgb(238, 232, 210), rgb(210, 228, 216),
      rgb(232, 214, 210)};
  // Taken most of the way to white, so that even the red and grey captions
  // the screens lay straight on a background keep their contrast.
  auto pale = [](Rgb c) { return Rgb{1 - (1 - c.r) * 0.4, 1 - (1 - c.g) * 0.4, 1 - (1 - c.b) * 0.4}; };
  // The index counts from 1, as in the file names: bg_1 takes entry 0 and bg_17 entry 16.
  const int i = (index - 1) % 17;
  // pale() keeps 40% of each channel's distance from white: 200 / 255 = 0.784 becomes 1 - 0.216 *
  // 0.4 = 0.914.
  verticalGradient(cr, 0, 0, w, h, pale(tops[i]), pale(bottoms[i]));
  const Rgb motif = pale(bottoms[i]);
  // The motif is the lower gradient colour darkened by a tenth at 35% opacity, so it follows each
  // picture's own tint. The grid below narrows the line width set here.
  setColor(cr, {motif.r * 0.9, motif.g * 0.9, motif.b * 0.9}, 0.35);
  cairo_set_line_width(cr, 2);
  switch (i % 5) {
    case 0:  // soft dots
      // y / 48 is the row number, so rows start at x = 24, 48, 24 and so on, which staggers the
      // dots by half a step. Each dot is filled on its own because cairo_arc would otherwise join
      // it to the previous one with a line.
      for (int y = 24; y < h; y += 48)
        for (int x = ((y / 48) % 2) * 24 + 24; x < w; x += 48) {
          cairo_arc(cr, x, y, 4, 0, 2 * M_PI);
          cairo_fill(cr);
        }
      break;
    case 1:  // diagonal lines
      // Each line climbs from the bottom edge to the top while moving h to the right. Starting at
      // -h is what fills the upper left part; starting at 0 would leave that triangle bare.
      for (int x = -h; x < w; x += 40) {
        cairo_move_to(cr, x, h);
        cairo_line_to(cr, x + h, 0);
      }
      cairo_stroke(cr);
      break;
    case 2:  // waves
      for (int y = 40; y < h; y += 80) {
        cairo_move_to(cr, 0, y);
        // Each curve spans 80 units, bending up and then down. It leaves and arrives in the
        // direction (20, -16), so neighbouring curves meet without a kink. The last one may run
        // past the right edge, where the surface clips it.
        for (int x = 0; x < w; x += 80) cairo_curve_to(cr, x + 20, y - 16, x + 60, y + 16, x + 80, y);
      }
      cairo_stroke(cr);
      break;
    case 3:  // large faint circles
      for (int k = 0; k < 6; ++k) {
        // (k * 3) % 6 alternates between 0 and 3, so the centres zigzag between 0.2 and 0.59 of
        // the height while moving right. The last centre lies on the right edge and shows only
        // half its circle.
        cairo_arc(cr, w * (0.15 + 0.17 * k), h * (0.2 + 0.13 * ((k * 3) % 6)), 40 + 18 * k, 0, 2 * M_PI);
        cairo_stroke(cr);
      }
      break;
    default:  // grid
      for (int x = 32; x < w; x += 64) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, h);
      }
      for (int y = 32; y < h; y += 64) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, w, y);
      }
      cairo_set_line_width(cr, 1);
      // One stroke for the whole grid keeps the crossings as faint as the lines; separate
      // translucent strokes would darken them where they overlap.
      cairo_stroke(cr);
      break;
  }
}

void drawTitleBar(cairo_t* cr, int w, int h) {
  verticalGradient(cr, 0, 0, w, h, kBarTop, kBarBottom);
  // The edge lines are sized for a bar 44 high. The height arrives in points, also for the
  // twice-as-dense twin, so s is 1 for both catalogue entries and the pixel scale comes from the
  // context.
  const double s = h / 44.0;
  setColor(cr, kWhite, 0.18);
  cairo_rectangle(cr, 0, 0, w, 1 * s);
  cairo_fill(cr);
  setColor(cr, rgb(60, 78, 100));
  cairo_rectangle(cr, 0, h - 1.5 * s, w, 1.5 * s);
  cairo_fill(cr);
}

void drawFace(cairo_t* cr, double w, double h, bool pressed, double radius = 6) {
  const Rgb face = pressed ? kFacePressed : kFaceNormal;
  // The outline is inset by 1 because a stroke is centred on its path: the 1-wide border reaches
  // half a unit outwards and still stays within the picture.
  roundedRect(cr, 1, 1, w - 2, h - 2, radius);
  setColor(cr, face);
  // Filling with preserve keeps the path for the border stroke that follows; a plain fill would
  // clear it and the stroke would draw nothing.
  cairo_fill_preserve(cr);
  setColor(cr, kWhite, pressed ? 0.15 : 0.35);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void drawBackButton(cairo_t* cr, int w, int h, bool pressed) {
  // An arrow-shaped face pointing left, with a chevron: "go back".
  const double tip = h / 2.2;
  // The outline runs clockwise from the left point. With h = 33 the slanted sides end at x = 15,
  // and the straight edges go on from there to the rounded right corners.
  cairo_move_to(cr, 1, h / 2.0);
  cairo_line_to(cr, tip, 1);
  cairo_line_to(cr, w - 6, 1);
  // This quarter circle begins at (w - 6, 1), where the top edge stopped, and ends at (w - 1, 6),
  // where the right edge starts. Changing the radius means moving the centre and the edge ends
  // with it.
  cairo_arc(cr, w - 6, 6, 5, -M_PI / 2, 0);
  cairo_line_to(cr, w - 1, h - 6);
  cairo_arc(cr, w - 6, h - 6, 5, 0, M_PI / 2);
  cairo_line_to(cr, tip, h - 1);
  cairo_close_path(cr);
  setColor(cr, pressed ? kFacePressed : kFaceNormal);
  cairo_fill_preserve(cr);
  setColor(cr, kWhite, pressed ? 0.15 : 0.35);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  setColor(cr, kWhite);
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The chevron sits right of the middle because the pointed end takes up the left side.
  const double cx = w * 0.55;
  cairo_move_to(cr, cx + 4, h * 0.28);
  cairo_line_to(cr, cx - 5, h * 0.5);
  cairo_line_to(cr, cx + 4, h * 0.72);
  cairo_stroke(cr);
}

void drawArrowButton(cairo_t* cr, int w, int h, bool pressed, bool next) {
  drawFace(cr, w, h, pressed, 8);
  setColor(cr, kWhite);
  cairo_set_line_width(cr, 3.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // d mirrors the chevron about the centre. At w = 70 the points lie at x = 30, 40, 30 for next
  // and at 40, 30, 40 for previous.
  const double cx = w / 2.0, cy = h / 2.0, d = next ? 1 : -1;
  cairo_move_to(cr, cx - 5 * d, cy - 9);
  cairo_line_to(cr, cx + 5 * d, cy);
  cairo_line_to(cr, cx - 5 * d, cy + 9);
  cairo_stroke(cr);
}

void drawStopButton(cairo_t* cr, int w, int h, bool pressed) {
  // The title sits left of the stop mark (the button insets its title).
  drawFace(cr, w, h, pressed, 6);
  // At 70 x 27 the mark is 11.34 on a side and spans x = 51.66 to 63, leaving 7 units to the right
  // edge.
  const double side = h * 0.42;
  setColor(cr, kRed);
  roundedRect(cr, w - side - 7, (h - side) / 2, side, side, 2);
  cairo_fill_preserve(cr);
  setColor(cr, kWhite, 0.8);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void drawCheck(cairo_t* cr, int w, int h, bool checked) {
  roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 4);
  setColor(cr, checked ? kGreen : kWhite);
  cairo_fill_preserve(cr);
  setColor(cr, checked ? rgb(40, 110, 56) : rgb(150, 150, 150));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  if (checked) {
    setColor(cr, kWhite);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // At 20 x 20 the tick runs (5, 10.4), (8.6, 14), (15.2, 6): a short stroke down, then a long
    // one up.
    cairo_move_to(cr, w * 0.25, h * 0.52);
    cairo_line_to(cr, w * 0.43, h * 0.7);
    cairo_line_to(cr, w * 0.76, h * 0.3);
    cairo_stroke(cr);
  }
}

// Lays ten corners 36 degrees apart, alternating between the outer and inner radius. It starts at
// -90 degrees, which is straight up because cairo's y grows downwards. The path is only built; the
// caller paints it, and should have no unfinished path of its own since this one is added to it.
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner) {
  for (int k = 0; k < 10; ++k) {
    const double a = -M_PI / 2 + k * M_PI / 5;
    const double r = (k % 2) ? inner : outer;
    if (k == 0)
      cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    else
      cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
}

void drawCollection(cairo_t* cr, int w, int h) {
  // A star with a plus: "add to my favourites".
  starPath(cr, w * 0.45, h * 0.52, w * 0.42, w * 0.18);
  setColor(cr, rgb(248, 196, 60));
  cairo_fill_preserve(cr);
  setColor(cr, rgb(190, 130, 20));
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  setColor(cr, kGreen);
  // The badge is painted after the star so that it covers the star's upper right part. Its right
  // edge reaches 0.98 of the width.
  cairo_arc(cr, w * 0.78, h * 0.24, w * 0.2, 0, 2 * M_PI);
  cairo_fill(cr);
  setColor(cr, kWhite);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, w * 0.78, h * 0.13);
  cairo_line_to(cr, w * 0.78, h * 0.35);
  cairo_move_to(cr, w * 0.67, h * 0.24);
  cairo_line_to(cr, w * 0.89, h * 0.24);
  cairo_stroke(cr);
}

// The head is 1.1 half-widths tall and the shaft 0.42 of the head's width, so the distance from
// top to bottom must exceed 1.1 * halfWidth for a shaft to remain. For the 17 x 23 refresh arrow
// halfWidth is 7.5, the tip is at 22 and the head begins at 22 - 8.25 = 13.75.
void downArrowPath(cairo_t* cr, double cx, double top, double bottom, double halfWidth) {
  const double shaft = halfWidth * 0.42;
  const double head = bottom - halfWidth * 1.1;
  cairo_move_to(cr, cx - shaft, top);
  cairo_line_to(cr, cx + shaft, top);
  cairo_line_to(cr, cx + shaft, head);
  cairo_line_to(cr, cx + halfWidth, head);
  cairo_line_to(cr, cx, bottom);
  cairo_line_to(cr, cx - halfWidth, head);
  cairo_line_to(cr, cx - shaft, head);
  cairo_close_path(cr);
}

void drawDownloading(cairo_t* cr, int w, int h) {
  // An arrow into a tray: "being downloaded".
  setColor(cr, rgb(50, 120, 200));
  cairo_arc(cr, w / 2.0, h / 2.0, w / 2.0 - 0.5, 0, 2 * M_PI);
  cairo_fill(cr);
  setColor(cr, kWhite);
  // At 20 x 20 the tip ends at 13.2 and the tray starts at 14.4, so a strip of the blue disc stays
  // visible between them.
  downArrowPath(cr, w / 2.0, h * 0.18, h * 0.66, w * 0.26);
  cairo_fill(cr);
  cairo_rectangle(cr, w * 0.24, h * 0.72, w * 0.52, h * 0.09);
  cairo_fill(cr);
}

void drawRefreshArrow(cairo_t* cr, int w, int h) {
  setColor(cr, rgb(100, 100, 100));
  downArrowPath(cr, w / 2.0, 1, h - 1, w / 2.0 - 1);
  cairo_fill(cr);
}

// Strokes the shackle and fills the body itself, in whatever colour is set on the context, so the
// caller must choose the colour first. It also leaves its line width behind.
void padlockPath(cairo_t* cr, double w, double h, bool open) {
  const double bodyTop = h * 0.46;
  cairo_set_line_width(cr, w * 0.1);
  const double cx = open ? w * 0.68 : w * 0.5;
  const double r = w * 0.2;
  // Drops any path left on the context, which the stroke below would otherwise draw as part of the
  // shackle.
  cairo_new_path(cr);
  // Closed, both legs reach down to the body. Open, the shackle moves right and its left leg ends
  // where the arc begins: at 32 x 32 that end hangs at y = 9.6 while the body starts at 14.72.
  cairo_move_to(cr, cx - r, open ? h * 0.3 : bodyTop);
  // From pi to 2 pi cairo passes over the top of the circle, because y grows downwards.
  cairo_arc(cr, cx, h * 0.3, r, M_PI, 2 * M_PI);
  cairo_line_to(cr, cx + r, bodyTop);
  cairo_stroke(cr);
  roundedRect(cr, w * 0.2, bodyTop, w * 0.6, h * 0.44, 3);
  cairo_fill(cr);
}

void drawLock(cairo_t* cr, int w, int h, bool locked) {
  setColor(cr, locked ? kAccent : kTabIcon);
  padlockPath(cr, w, h, !locked);
  // The keyhole is opaque dark paint over the finished body, not a transparent hole, so it has to
  // come last.
  setColor(cr, kIconHole);
  cairo_arc(cr, w * 0.5, h * 0.66, w * 0.06, 0, 2 * M_PI);
  cairo_fill(cr);
}

void drawTriangleDown(cairo_t* cr, int w, int h) {
  setColor(cr, rgb(20, 20, 20));
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, w, 0);
  cairo_line_to(cr, w / 2.0, h);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void drawDot(cairo_t* cr, int w, int h, Rgb c) {
  setColor(cr, c);
  // Half a unit is kept free for the ring: in a 10 x 10 dot the radius is 4.5, and the 1-wide
  // stroke covers 4 to 5, right up to the edge.
  cairo_arc(cr, w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 0.5, 0, 2 * M_PI);
  cairo_fill_preserve(cr);
  setColor(cr, kWhite, 0.6);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void drawChapterIcon(cairo_t* cr, int w, int h, bool complete) {
  // A page with a folded corner; a finished chapter carries a green tick.
  const double fold = w * 0.3;
  // At w = 20 the fold is 6 units, so the cut corner runs from (14, 1) to (19, 6).
  cairo_move_to(cr, 1, 1);
  cairo_line_to(cr, w - fold, 1);
  cairo_line_to(cr, w - 1, fold);
  cairo_line_to(cr, w - 1, h - 1);
  cairo_line_to(cr, 1, h - 1);
  cairo_close_path(cr);
  setColor(cr, kWhite);
  cairo_fill_preserve(cr);
  setColor(cr, complete ? kGreen : rgb(32, 90, 177));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1.2);
  for (int k = 0; k < 3; ++k) {
    cairo_move_to(cr, w * 0.2, h * (0.42 + 0.16 * k));
    cairo_line_to(cr, w * 0.8, h * (0.42 + 0.16 * k));
  }
  cairo_stroke(cr);
  // The badge comes after the page lines so that it hides their right ends. At 20 x 24 it is
  // centred on (14.4, 17.76) with radius 5.6, just touching the right edge.
  if (complete) {
    setColor(cr, kGreen);
    cairo_arc(cr, w * 0.72, h * 0.74, w * 0.28, 0, 2 * M_PI);
    cairo_fill(cr);
    setColor(cr, kWhite);
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, w * 0.58, h * 0.74);
    cairo_line_to(cr, w * 0.68, h * 0.83);
    cairo_line_to(cr, w * 0.86, h * 0.64);
    cairo_stroke(cr);
  }
}

void drawPanel(cairo_t* cr, int w, int h) {
  roundedRect(cr, 2, 2, w - 4, h - 4, 20);
  // The fill is slightly see-through, so what lies behind the panel shows faintly; the border is
  // opaque.
  setColor(cr, rgb(250, 250, 248), 0.94);
  cairo_fill_preserve(cr);
  setColor(cr, rgb(180, 180, 186));
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

// Draws text centred between x and x + width, with y as the top of the layout rather than the
// baseline. Text wider than that wraps, since the layout has a width. It leaves color set on the
// context.
void drawText(cairo_t* cr, const std::string& text, const char* font, double x, double y, double width,
              Rgb color) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout, desc);
  // The layout copies the description, so ours is freed at once. The attribute list takes over the
  // language attribute and the layout holds its own reference to the list, which leaves only our
  // list reference to release. The language object belongs to Pango and must not be freed.
  pango_font_description_free(desc);
  PangoLanguage* zh = pango_language_from_string("zh-cn");
  PangoAttrList* attrs = pango_attr_list_new();
  // Many Han characters share one code point across languages; the language tag steers Pango
  // towards fonts and glyph forms for simplified Chinese, whatever locale the tool runs in.
  pango_attr_list_insert(attrs, pango_attr_language_new(zh));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  // Pango measures in 1 / PANGO_SCALE units. Centring relies on this width; without it a single
  // line would simply start at x.
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout, text.c_str(), -1);
  setColor(cr, color);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

void drawTooLarge(cairo_t* cr, int w, int h) {
  // A picture frame whose corners burst outwards, and a short explanation.
  setColor(cr, rgb(240, 240, 236));
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  // At 320 x 240 the frame spans x = 102.4 to 217.6 and y = 33.6 to 134.4. The arrows reach 20
  // units further, to y = 154.4, just above the first line of text at 158.4.
  const double fx = w * 0.32, fy = h * 0.14, fw = w * 0.36, fh = h * 0.42;
  setColor(cr, kInk);
  cairo_set_line_width(cr, 3);
  cairo_rectangle(cr, fx, fy, fw, fh);
  cairo_stroke(cr);
  cairo_move_to(cr, fx + 6, fy + fh - 6);
  cairo_line_to(cr, fx + fw * 0.4, fy + fh * 0.45);
  cairo_line_to(cr, fx + fw * 0.6, fy + fh * 0.65);
  cairo_line_to(cr, fx + fw * 0.75, fy + fh * 0.5);
  cairo_line_to(cr, fx + fw - 6, fy + fh - 6);
  cairo_close_path(cr);
  cairo_fill(cr);
  setColor(cr, kRed);
  cairo_set_line_width(cr, 3);
  const double ex[] = {fx, fx + fw}, ey[] = {fy, fy + fh};
  for (double x : ex)
    for (double y : ey) {
      // Each direction points away from the middle, so one set of offsets serves the four corners.
      // At the top left both are -1: the shaft runs from (98.4, 29.6) to (82.4, 13.6), and the two
      // barbs go back 8 units to (90.4, 13.6) and (82.4, 21.6).
      const double dx = x < w / 2 ? -1 : 1, dy = y < h / 2 ? -1 : 1;
      cairo_move_to(cr, x + 4 * dx, y + 4 * dy);
      cairo_line_to(cr, x + 20 * dx, y + 20 * dy);
      cairo_move_to(cr, x + 20 * dx, y + 20 * dy);
      cairo_line_to(cr, x + 12 * dx, y + 20 * dy);
      cairo_move_to(cr, x + 20 * dx, y + 20 * dy);
      cairo_line_to(cr, x + 20 * dx, y + 12 * dy);
    }
  cairo_stroke(cr);
  drawText(cr, "图片过大，无法显示", "Sans Bold 20px", 0, h * 0.66, w, kInk);
  drawText(cr, "> 5000 px", "Sans 14px", 0, h * 0.8, w, rgb(120, 120, 120));
}

// ---- tab icons: light silhouettes on the dark tab bar ------------------------------

void drawTabCollection(cairo_t* cr, int w, int h) {
  // A bookmark ribbon: "my saved comics".
  setColor(cr, kTabIcon);
  cairo_move_to(cr, w * 0.25, h * 0.1);
  cairo_line_to(cr, w * 0.75, h * 0.1);
  cairo_line_to(cr, w * 0.75, h * 0.9);
  cairo_line_to(cr, w * 0.5, h * 0.68);
  cairo_line_to(cr, w * 0.25, h * 0.9);
  cairo_close_path(cr);
  cairo_fill(cr);
  setColor(cr, kIconHole);
  starPath(cr, w * 0.5, h * 0.38, w * 0.16, w * 0.07);
  cairo_fill(cr);
}

void drawTabCategory(cairo_t* cr, int w, int h) {
  // Four tiles: "browse by kind".
  setColor(cr, kTabIcon);
  // Three gaps and two tiles fill the width: at 30 points g = 3 and s = 10.5, so tiles start at 3
  // and 16.5. Below, k % 2 picks the column and k / 2 the row.
  const double g = w * 0.1, s = (w - 3 * g) / 2;
  for (int k = 0; k < 4; ++k) {
    roundedRect(cr, g + (k % 2) * (s + g), g + (k / 2) * (s + g), s, s, 2.5);
    cairo_fill(cr);
  }
}

void drawTabSearch(cairo_t* cr, int w, int h) {
  setColor(cr, kTabIcon);
  cairo_set_line_width(cr, w * 0.1);
  cairo_arc(cr, w * 0.42, h * 0.42, w * 0.26, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_set_line_width(cr, w * 0.14);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The handle starts about 0.28 w from the lens centre, within the ring's stroke of 0.21 to 0.31
  // w, so the two join without a gap.
  cairo_move_to(cr, w * 0.62, h * 0.62);
  cairo_line_to(cr, w * 0.86, h * 0.86);
  cairo_stroke(cr);
}

void drawTabRank(cairo_t* cr, int w, int h) {
  // Three podium bars: "ranking and updates".
  setColor(cr, kTabIcon);
  const double bw = w * 0.24, base = h * 0.9;
  const double heights[] = {0.45, 0.75, 0.3};
  for (int k = 0; k < 3; ++k) {
    // Bars advance by 0.28 of the width and the last ends at 0.9, matching the left margin. Each
    // hangs from base minus its height, so they share one bottom line.
    const double x = w * 0.1 + k * (bw + w * 0.04);
    cairo_rectangle(cr, x, base - h * heights[k], bw, h * heights[k]);
    cairo_fill(cr);
  }
}

void drawTabSettings(cairo_t* cr, int w, int h) {
  // A gear.
  setColor(cr, kTabIcon);
  const double cx = w / 2.0, cy = h / 2.0, outer = w * 0.44, inner = w * 0.33;
  const int teeth = 8;
  // Sixteen arcs of 22.5 degrees alternate between the outer and inner radius. Cairo draws a line
  // from the current point to the start of each arc, and those lines form the sides of the teeth.
  for (int k = 0; k < teeth * 2; ++k) {
    const double a0 = k * M_PI / teeth, a1 = (k + 1) * M_PI / teeth;
    const double r = (k % 2) ? inner : outer;
    if (k == 0) cairo_move_to(cr, cx + r * std::cos(a0), cy + r * std::sin(a0));
    cairo_arc(cr, cx, cy, r, a0, a1);
  }
  cairo_close_path(cr);
  // Starts the hole as a separate outline; without this a line would run from the rim to the
  // circle. The even-odd rule then leaves the hole transparent. The rule stays set on the context,
  // which is harmless here because render() gives each picture a new one.
  cairo_new_sub_path(cr);
  cairo_arc_negative(cr, cx, cy, w * 0.14, 2 * M_PI, 0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
}

// ---- the catalogue ---------------------------------------------------------------

struct Asset {
  // Used as the file name inside the output folder. It must end in a four-character extension,
  // which catalogue() cuts off to build the twin's name.
  std::string name;
  int width;   // points
  int height;  // points
  // Receives the size in points, not pixels; render() has already scaled the context, so a drawing
  // must not multiply by scale itself.
  std::function<void(cairo_t*, int, int)> draw;
  int scale = 1;  // pixels per point
};

// Builds the one list that both --list and the drawing run go through, so a picture added here
// appears in both. The twins follow after the entries written out here.
std::vector<Asset> catalogue() {
  std::vector<Asset> all;
  // i is captured by value because the function is called long after this loop has ended.
  for (int i = 1; i <= 17; ++i)
    all.push_back({"bg_" + std::to_string(i) + ".png", 768, 1024,
                   [i](cairo_t* cr, int w, int h) { drawBackground(cr, w, h, i); }});
  all.push_back({"dhl_bj.png", 320, 44, drawTitleBar});
  all.push_back({"dhl_bj@2x.png", 320, 44, drawTitleBar, 2});
  all.push_back({"but_back_ys.png", 55, 33, [](cairo_t* cr, int w, int h) { drawBackButton(cr, w, h, false); }});
  all.push_back({"but_back_jj.png", 55, 33, [](cairo_t* cr, int w, int h) { drawBackButton(cr, w, h, true); }});
  all.push_back({"but_dhl_ys.png", 55, 32, [](cairo_t* cr, int w, int h) { drawFace(cr, w, h, false); }});
  all.push_back({"but_dhl_jj.png", 55, 32, [](cairo_t* cr, int w, int h) { drawFace(cr, w, h, true); }});
  all.push_back({"detail_btn_ys.png", 70, 27, [](cairo_t* cr, int w, int h) { drawFace(cr, w, h, false); }});
  all.push_back({"detail_btn_jj.png", 70, 27, [](cairo_t* cr, int w, int h) { drawFace(cr, w, h, true); }});
  all.push_back({"stopDownload_ys.png", 70, 27, [](cairo_t* cr, int w, int h) { drawStopButton(cr, w, h, false); }});
  all.push_back({"stopDownload_jj.png", 70, 27, [](cairo_t* cr, int w, int h) { drawStopButton(cr, w, h, true); }});
  // The two flags are pressed, then next: the "_jj" files take the pressed face, and false as the
  // last flag turns the chevron left.
  all.push_back({"prev.png", 70, 32, [](cairo_t* cr, int w, int h) { drawArrowButton(cr, w, h, false, false); }});
  all.push_back({"prev_jj.png", 70, 32, [](cairo_t* cr, int w, int h) { drawArrowButton(cr, w, h, true, false); }});
  all.push_back({"next.png", 70, 32, [](cairo_t* cr, int w, int h) { drawArrowButton(cr, w, h, false, true); }});
  all.push_back({"next_jj.png", 70, 32, [](cairo_t* cr, int w, int h) { drawArrowButton(cr, w, h, true, true); }});
  all.push_back({"check_no.png", 20, 20, [](cairo_t* cr, int w, int h) { drawCheck(cr, w, h, false); }});
  all.push_back({"check_yes.png", 20, 20, [](cairo_t* cr, int w, int h) { drawCheck(cr, w, h, true); }});
  all.push_back({"collection.png", 32, 32, drawCollection});
  all.push_back({"downloading.png", 20, 20, drawDownloading});
  all.push_back({"lockScreen.png", 32, 32, [](cairo_t* cr, int w, int h) { drawLock(cr, w, h, true); }});
  all.push_back({"unlockScreen.png", 32, 32, [](cairo_t* cr, int w, int h) { drawLock(cr, w, h, false); }});
  all.push_back({"my_down_triangle_black.png", 30, 15, drawTriangleDown});
  all.push_back({"my_page_point_black.png", 10, 10,
                 [](cairo_t* cr, int w, int h) { drawDot(cr, w, h, rgb(40, 40, 40)); }});
  all.push_back({"page_point_brown.png", 15, 15, [](cairo_t* cr, int w, int h) { drawDot(cr, w, h, kBrown); }});
  all.push_back({"puicon.png", 20, 24, [](cairo_t* cr, int w, int h) { drawChapterIcon(cr, w, h, false); }});
  all.push_back({"puicon_1.png", 20, 24, [](cairo_t* cr, int w, int h) { drawChapterIcon(cr, w, h, true); }});
  // Width and height stay in points here too: scale 2 makes this file 34 x 46 pixels.
  all.push_back({"refresh@2x.png", 17, 23, drawRefreshArrow, 2});
  all.push_back({"setbackground2@2x.png", 300, 170, drawPanel, 2});
  all.push_back({"tooLarge.png", 320, 240, drawTooLarge});
  all.push_back({"ztlicon_download.png", 30, 30, drawTabCollection});
  all.push_back({"ztlicon_category.png", 30, 30, drawTabCategory});
  all.push_back({"ztlicon_search.png", 30, 30, drawTabSearch});
  all.push_back({"bookStoreRank.png", 30, 30, drawTabRank});
  all.push_back({"ztlicon_set.png", 30, 30, drawTabSettings});

  // The screen shows two pixels per point, and the toolkit prefers a
  // "name@2x.png" twin there: every small picture gets one, drawn from the
  // same shapes at twice the pixels. The backgrounds are soft enough as they
  // are, and names that already say "@2x" are their own twins.
  std::vector<Asset> twins;
  // Twins go into a list of their own because appending to all inside this loop could move its
  // elements and leave a and the iterators dangling.
  for (const auto& a : all) {
    // rfind with position 0 can match only at the start, so this tests for the prefix "bg_".
    if (a.name.rfind("bg_", 0) == 0 || a.name.find("@2x") != std::string::npos) continue;
    const std::string twin = a.name.substr(0, a.name.size() - 4) + "@2x.png";
    bool named = false;
    // An entry written out by hand wins: "dhl_bj.png" finds its "@2x" twin already in the list, so
    // no second entry writes the same file.
    for (const auto& b : all) named = named || b.name == twin;
    if (!named) twins.push_back({twin, a.width, a.height, a.draw, 2});
  }
  all.insert(all.end(), twins.begin(), twins.end());
  return all;
}

// Draws one picture into a fresh surface and writes it into the folder, which must already exist.
// On failure it prints the reason to stderr and returns false; both cairo objects are released on
// each path. A 70 x 32 entry at scale 2 gives a 140 x 64 pixel file.
bool render(const Asset& asset, const std::filesystem::path& folder) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, asset.width * asset.scale, asset.height * asset.scale);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "asset-maker: no surface for %s\n", asset.name.c_str());
    // Cairo returns an error object rather than null when it cannot create a surface, and
    // destroying that object is allowed.
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  // Must precede the drawing: shapes, line widths and text all pass through this scale, which is
  // what makes a twin sharper instead of merely larger.
  cairo_scale(cr, asset.scale, asset.scale);
  asset.draw(cr, asset.width, asset.height);
  // Errors stick to the context, so this single check speaks for every call the drawing made. It
  // has to be read before cairo_destroy.
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (ok) {
    const std::string path = (folder / asset.name).string();
    const cairo_status_t written = cairo_surface_write_to_png(surface, path.c_str());
    if (written != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "asset-maker: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(written));
      ok = false;
    }
  } else {
    std::fprintf(stderr, "asset-maker: drawing %s failed\n", asset.name.c_str());
  }
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

// Exits with 0 when everything asked for was written or listed, and with 1 when a folder or
// picture could not be made. The code after each refuse() relies on it not returning: past the
// argument count check, argv[2] and argv[3] are read directly.
int main(int argc, char** argv) {
  const toolargs::Tool me{"asset-maker",
                          "usage: asset-maker OUTPUT_FOLDER        draws every picture into the folder\n"
                          "       asset-maker --list               prints the picture names, one a line\n"
                          "       asset-maker --icon SIZE FILE     draws the program's icon, SIZE x SIZE (16 to 1024)"};
  toolargs::answerHelp(me, argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--icon") == 0) {
    if (argc != 4) toolargs::refuse(me, "--icon expects SIZE FILE");
    // These limits are repeated in the usage text above; keep the two in step.
    const int size = static_cast<int>(toolargs::wholeNumber(me, "--icon", argv[2], 16, 1024));
    // Only this one answer stops the run, and it is matched by its exact wording. Other findings
    // pass, and a path that cannot be written is reported by writeAppIcon().
    if (toolargs::fileProblem(argv[3]) == "is a folder") toolargs::refuse(me, std::string(argv[3]) + " is a folder");
    std::string error;
    if (assets::writeAppIcon(size, argv[3], error)) return 0;
    std::fprintf(stderr, "asset-maker: cannot write %s: %s\n", argv[3], error.c_str());
    return 1;
  }
  if (argc != 2) toolargs::refuse(me, "expects one OUTPUT_FOLDER, or --list");
  const auto all = catalogue();
  if (std::strcmp(argv[1], "--list") == 0) {
    for (const auto& a : all) std::printf("%s\n", a.name.c_str());
    return 0;
  }
  // Comes after the --list and --icon branches, which also start with a dash. A folder whose name
  // does so has to be given as "./-name".
  if (argv[1][0] == '-') toolargs::refuse(me, std::string("unknown option \"") + argv[1] + "\"");
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  // If the lookup itself fails, exists() returns false and the run goes on to
  // create_directories(), which sets ec afresh and reports the problem. A folder that already
  // exists is no error there.
  if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec))
    toolargs::refuse(me, folder.string() + " is a file, not a folder");
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "asset-maker: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  // A failed picture does not stop the others: render() has already named it on stderr, and the
  // count only decides the exit code.
  int failures = 0;
  for (const auto& a : all)
    if (!render(a, folder)) ++failures;
  return failures == 0 ? 0 : 1;
}
