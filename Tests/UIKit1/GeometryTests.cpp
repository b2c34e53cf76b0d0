#include <gtest/gtest.h>

#include <cmath>

#include "Platform/UIKit/Geometry.h"

using namespace ui;

TEST(Geometry, RectanglesMeetJoinAndContainByHalfOpenEdges) {
  const Rect a(0, 0, 100, 50);
  struct Case {
    Rect b;
    bool meets;
    Rect meet;
    Rect join;
  };
  const Case cases[] = {
      {Rect(50, 25, 100, 100), true, Rect(50, 25, 50, 25), Rect(0, 0, 150, 125)},
      {Rect(100, 0, 10, 10), false, Rect(), Rect(0, 0, 110, 50)},  // touching edges do not meet
      {Rect(10, 10, 0, 10), false, Rect(), a},                     // an empty one adds nothing
      {Rect(-10, -10, 200, 200), true, a, Rect(-10, -10, 200, 200)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a.intersects(c.b), c.meets);
    EXPECT_EQ(a.intersection(c.b), c.meet);
    EXPECT_EQ(a.united(c.b), c.join);
  }
  EXPECT_TRUE(a.contains(Point{0, 0}));
  EXPECT_FALSE(a.contains(Point{100, 10}));
  EXPECT_EQ(Rect(0.2, 0.6, 1.1, 1.1).integral(), Rect(0, 0, 2, 2));
  EXPECT_EQ(a.inset(EdgeInsets{5, 10, 15, 20}), Rect(10, 5, 70, 30));
}

TEST(Geometry, TransformsComposeInOrderAndInvert) {
  // Scale, then move: (1, 1) -> (2, 2) -> (12, 2).
  auto t = AffineTransform::scale(2, 2).concat(AffineTransform::translation(10, 0));
  EXPECT_EQ(t.apply(Point{1, 1}), (Point{12, 2}));
  auto back = t.inverted().apply(Point{12, 2});
  EXPECT_NEAR(back.x, 1, 1e-12);
  EXPECT_NEAR(back.y, 1, 1e-12);
  // A quarter turn clockwise on screen takes the x axis to the y axis.
  Point p = AffineTransform::rotation(M_PI / 2).apply(Point{1, 0});
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
  Rect box = AffineTransform::rotation(M_PI / 2).apply(Rect(0, 0, 40, 20));
  EXPECT_NEAR(box.width(), 20, 1e-9);
  EXPECT_NEAR(box.height(), 40, 1e-9);
  // A singular transform cannot be undone; it is left as it is.
  auto flat = AffineTransform::scale(0, 1);
  EXPECT_EQ(flat.inverted(), flat);
}
