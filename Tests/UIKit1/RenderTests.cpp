/*
 * Renders view trees through the real drawing code and checks the resulting pixels, text
 * measurements and draw counts. Most tests show views in the fixture's window, then take a
 * snapshot, while others call renderView on a view that belongs to no window. Views are laid out
 * in points and snapshots are read in pixels at scale 2, so a point (30, 30) is read at pixel (60,
 * 60). A colour packs red, green, blue and alpha from the highest byte down, which is why most
 * checks shift a pixel right by 8 before comparing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/GraphicsContext.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/Window.h"
#include "Tests/Support/TempFolders.h"
#include "Tests/UIKit1/UiFixture.h"

using namespace ui;

namespace {

// Pixels of img within r (pixels) that differ from colour rgb.
int pixelsNotOf(const Image& img, const Rect& r, unsigned rgb) {
  // The right and bottom edges are excluded, so a Rect(20, 20, 600, 80) covers x 20 to 619 and y
  // 20 to 99.
  int n = 0;
  for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
    for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x)
      if ((img.pixelAt(x, y) >> 8) != rgb) ++n;
  return n;
}

// Compares all 32 bits of each pixel, alpha included. The sizes are compared first, so the loops
// read both images within the same bounds.
bool samePixels(const Image& a, const Image& b) {
  if (!(a.pixelSize() == b.pixelSize())) return false;
  for (int y = 0; y < a.pixelSize().height; ++y)
    for (int x = 0; x < a.pixelSize().width; ++x)
      if (a.pixelAt(x, y) != b.pixelAt(x, y)) return false;
  return true;
}

// The first (last) n code points of a text of three-byte characters.
std::string firstChars(const std::string& s, std::size_t n) { return s.substr(0, 3 * n); }
// The text must hold at least 3 * n bytes: with fewer, the unsigned subtraction wraps and substr
// throws. firstChars has no such limit, since substr stops at the end of the text.
std::string lastChars(const std::string& s, std::size_t n) { return s.substr(s.size() - 3 * n); }

// Counts its draw calls and paints nothing itself. A background colour still shows, as the redraw
// test below relies on.
class CountingView : public View {
 public:
  using View::View;
  int draws = 0;
  void draw(GraphicsContext&, const Rect&) override { ++draws; }
};

}  // namespace

using Rendering = UiTest;

TEST_F(Rendering, ChineseLabelDrawsGlyphsAndMeasuresItsText) {
  auto bg = show(View::make<View>(Rect(0, 0, 320, 480)));
  bg->setBackgroundColor(Color::whiteColor());
  auto label = View::make<Label>(Rect(10, 10, 300, 40));
  label->setText("海贼王 第1话 😀");
  label->setFont(Font::boldSystemFont(20));
  bg->addSubview(label);
  auto img = driver->snapshot();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelSize(), (PixelSize{640, 960}));
  EXPECT_GT(pixelsNotOf(*img, Rect(20, 20, 600, 80), 0xFFFFFF), 200);
  // The band starts at pixel row 120, below the label's last row at 99, so a glyph drawn outside
  // the label's frame would show here.
  EXPECT_EQ(pixelsNotOf(*img, Rect(0, 120, 640, 100), 0xFFFFFF), 0);

  Size fit = label->sizeThatFits({0, 0});
  EXPECT_GT(fit.width, 60);
  EXPECT_LT(fit.width, 300);
  // Three full-width characters take about one font size each: 3 * 17 = 51 points, give or take 8.
  EXPECT_NEAR(textWidth("海贼王", Font::systemFont(17)), 3 * 17, 8);

  std::string dir = testsupport::makeTempDir("png");
  std::string path = dir + "/screen.png";
  ASSERT_TRUE(driver->snapshotToPng(path));
  auto back = Image::imageWithContentsOfFile(path, DecodeOptions{0, 0, 2});
  ASSERT_TRUE(back);
  // The file holds 640 x 960 pixels, so 320 x 480 points means it was read back at scale 2.
  EXPECT_EQ(back->size(), (Size{320, 480}));
  EXPECT_EQ(back->pixelAt(5, 5) >> 8, 0xFFFFFFu);
  EXPECT_GT(pixelsNotOf(*back, Rect(20, 20, 600, 80), 0xFFFFFF), 200);  // the glyphs made it into the file
}

TEST_F(Rendering, EmojiDrawInColour) {
  auto bg = show(View::make<View>(Rect(0, 0, 320, 480)));
  bg->setBackgroundColor(Color::whiteColor());
  auto label = View::make<Label>(Rect(10, 10, 100, 40));
  label->setText("😀");
  label->setFont(Font::systemFont(30));
  bg->addSubview(label);
  auto img = driver->snapshot();
  int coloured = 0;
  for (int y = 20; y < 100; ++y)
    for (int x = 20; x < 220; ++x) {
      unsigned p = img->pixelAt(x, y);
      int r = p >> 24, g = (p >> 16) & 255, b = (p >> 8) & 255;
      // Black text smoothed onto white has equal red, green and blue, a spread of 0, so only
      // coloured pixels pass 60.
      if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;  // not a grey glyph
    }
  EXPECT_GT(coloured, 100);
}

TEST_F(Rendering, MultiLineLabelWrapsAndTruncates) {
  auto label = View::make<Label>(Rect(0, 0, 100, 200));
  label->setText("一二三四五六七八九十一二三四五六七八九十");
  label->setNumberOfLines(0);
  // Twenty characters of about 17 points fit five to a line of 100, which makes about four lines.
  Size wrapped = label->sizeThatFits({100, 0});
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GT(wrapped.height, 2 * 17);
  TextSize two = measureText(label->text(), Font::systemFont(17), 100, 0, LineBreak::TruncateTail, 2);
  EXPECT_LT(two.height, wrapped.height);
  EXPECT_GT(two.height, 17);
}

// A name of a megabyte (as a site may send) in a label: the label keeps it
// whole, lays out only what its box can show, and shows exactly what the
// whole name shows: its beginning, or its end, or both, as the label cuts.
TEST_F(Rendering, AHugeTextIsLaidOutOnlyAsFarAsItsBoxShows) {
  // Each character here takes three bytes, so firstChars and lastChars cut between characters,
  // never inside one.
  std::string huge = "开头";
  while (huge.size() < (1u << 20)) huge += "甲乙丙丁";
  huge += "结尾";
  const std::size_t n = 400;  // far more than a line of the box holds
  struct Case {
    const char* what;
    LineBreak mode;
    TextAlignment alignment;
    int lines;
    std::string shortened;  // a text that shows the same as the whole one
  } cases[] = {
      {"tail cut", LineBreak::TruncateTail, TextAlignment::Left, 1, firstChars(huge, n)},
      {"head cut", LineBreak::TruncateHead, TextAlignment::Left, 1, lastChars(huge, n)},
      {"middle cut", LineBreak::TruncateMiddle, TextAlignment::Center, 1, firstChars(huge, n) + lastChars(huge, n)},
      {"clipped, right-aligned", LineBreak::Clip, TextAlignment::Right, 1, lastChars(huge, n)},
      {"wrapped in lines", LineBreak::TruncateTail, TextAlignment::Left, 0, firstChars(huge, 5 * n)},
  };
  std::vector<DrawnText> drawn;
  GraphicsContext::setDrawnTextObserver([&](const DrawnText& d) { drawn.push_back(d); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto make = [&](const std::string& text) {
      auto label = View::make<Label>(Rect(0, 0, 280, c.lines == 1 ? 24 : 100));
      label->setBackgroundColor(Color::whiteColor());
      label->setText(text);
      label->setLineBreakMode(c.mode);
      label->setTextAlignment(c.alignment);
      label->setNumberOfLines(c.lines);
      return label;
    };
    auto whole = make(huge);
    // The previous case's reference rendering was observed too, so its entry must go before this
    // one is counted.
    drawn.clear();
    auto picture = renderView(*whole);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text.size(), huge.size()) << "what is drawn is the label's whole text";
    EXPECT_LT(drawn[0].laidOutBytes, 16u * 1024) << "only what can show is laid out";
    EXPECT_EQ(whole->text(), huge) << "the stored text stays whole";
    // Clip mode is exempt, as it need not report its cut as a truncation.
    EXPECT_TRUE(whole->wasTextTruncated() || c.mode == LineBreak::Clip);
    auto reference = renderView(*make(c.shortened));
    ASSERT_TRUE(picture && reference);
    EXPECT_TRUE(samePixels(*picture, *reference));

    Size fit = whole->sizeThatFits({280, 0});
    EXPECT_GT(fit.width, 200);
    // A single line may measure wider than the 280 points offered, up to the fixed extent; wrapped
    // text must keep within them.
    EXPECT_LE(fit.width, c.lines == 1 ? kUnboundedTextExtent : 280);
  }
  // The observer holds a reference to the local vector, so it is removed before the vector goes
  // away.
  GraphicsContext::setDrawnTextObserver({});
  // Measured alone, one unbounded line ends where no screen reaches.
  EXPECT_LE(textWidth(huge, Font::systemFont(17)), kUnboundedTextExtent);
  EXPECT_GT(textWidth(huge, Font::systemFont(17)), 4000);
}

TEST_F(Rendering, OnlyTheChangedAreaIsRedrawn) {
  auto bg = show(View::make<CountingView>(Rect(0, 0, 320, 480)));
  auto a = View::make<CountingView>(Rect(10, 10, 50, 50));
  auto b = View::make<CountingView>(Rect(200, 300, 50, 50));
  bg->addSubview(a);
  bg->addSubview(b);
  // Finishes the initial drawing, so that the counts taken next grow only through the colour
  // change.
  driver->flush();
  int aDraws = a->draws, bDraws = b->draws;
  a->setBackgroundColor(Color::redColor());
  EXPECT_EQ(a->draws, aDraws);  // not drawn at once
  driver->flush();
  EXPECT_EQ(a->draws, aDraws + 1);
  EXPECT_EQ(b->draws, bDraws);
  // 50 points are 100 pixels, and the bound leaves 2 more on each side.
  EXPECT_LE(window->lastDrawnPixels(), 104LL * 104);  // 50 points + a margin, at scale 2
  auto img = driver->snapshot();
  EXPECT_EQ(img->pixelAt(60, 60) >> 8, 0xFF0000u);
  // Moving a view redraws where it was and where it is.
  a->setCenter(Point{300, 35});
  driver->flush();
  img = driver->snapshot();
  // Point (30, 30) lies in the place the view has left; the background view has no colour, so it
  // reads as 0.
  EXPECT_EQ(img->pixelAt(60, 60) >> 8, 0u);
  EXPECT_EQ(img->pixelAt(590, 70) >> 8, 0xFF0000u);
  // Nothing changed: nothing drawn.
  driver->flush();
  EXPECT_EQ(window->lastDrawnPixels(), 0);
}

TEST_F(Rendering, AlphaClippingAndCornersShowInThePixels) {
  auto bg = show(View::make<View>(Rect(0, 0, 320, 480)));
  bg->setBackgroundColor(Color::whiteColor());
  auto box = View::make<View>(Rect(0, 0, 100, 100));
  box->setBackgroundColor(Color::blackColor());
  box->setAlpha(0.5);
  auto clip = View::make<View>(Rect(150, 0, 100, 100));
  clip->setClipsToBounds(true);
  clip->setCornerRadius(20);
  clip->setBackgroundColor(Color::blueColor());
  auto overflow = View::make<View>(Rect(50, 50, 100, 100));  // half outside clip
  overflow->setBackgroundColor(Color::redColor());
  clip->addSubview(overflow);
  bg->addSubview(box);
  bg->addSubview(clip);
  auto img = driver->snapshot();
  unsigned grey = img->pixelAt(100, 100) >> 8;
  // Half-transparent black over white gives about 255 * 0.5, or 128 after rounding.
  EXPECT_NEAR(static_cast<int>(grey >> 16), 128, 2);
  EXPECT_EQ(img->pixelAt(2 * 260, 2 * 120) >> 8, 0xFFFFFFu);  // clipped away
  // Point (151, 1) is about 27 points from the corner's centre at (170, 20), beyond the radius of
  // 20, so the white behind shows.
  EXPECT_EQ(img->pixelAt(2 * 151, 2 * 1) >> 8, 0xFFFFFFu);    // rounded corner
  // Point (220, 80) lies in both the clipping view and its red child, which spans x 200 to 300 in
  // the window.
  EXPECT_EQ(img->pixelAt(2 * 220, 2 * 80) >> 8, 0xFF0000u);
}

TEST_F(Rendering, RenderViewAloneOutsideAnyWindow) {
  auto v = View::make<View>(Rect(0, 0, 40, 20));
  v->setBackgroundColor(Color::greenColor());
  auto b = View::make<Button>(Rect(0, 0, 40, 20));
  b->setTitle("OK");
  v->addSubview(b);
  // At scale 1 points and pixels coincide, so the 40 x 20 view gives a 40 x 20 image.
  auto img = renderView(*v, 1);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelSize(), (PixelSize{40, 20}));
  EXPECT_EQ(img->pixelAt(1, 1) >> 8, 0x00FF00u);
  EXPECT_GT(pixelsNotOf(*img, Rect(0, 0, 40, 20), 0x00FF00), 5);  // the title's white glyphs
}
