/*
 * Gives drawing code its value types: no operation changes its operand, each returns a new value.
 * A rectangle may hold a negative size; the min and max accessors put its edges in order, and the
 * containment, overlap and union code works on those edges, while isEmpty() counts such a
 * rectangle as empty. Transforms are composed through concat(), where the left operand acts first,
 * and then map points, sizes or whole rectangles. Insets are not clamped, so a size can come out
 * negative.
 */
#pragma once
// Plain geometry in points: points, sizes, rectangles, edge insets and 2-D
// affine transforms. Values, no threading concerns.

#include <algorithm>
#include <cmath>

namespace ui {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  Point operator*(double s) const { return {x * s, y * s}; }
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
  bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(Point o, Size s) : origin(o), size(s) {}
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

  bool operator==(const Rect&) const = default;
  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  // Orders the edges when the size is negative: Rect(10, 0, -4, 5) spans x from 6 to 10, although
  // x() still returns 10.
  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  Point center() const { return {midX(), midY()}; }
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

  // Half-open on the far edges, so adjacent rectangles never both contain a point.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  // Closed on all edges, unlike the point test, so a rectangle contains itself.
  bool contains(const Rect& r) const {
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
  }
  // Strict comparisons: rectangles that only share an edge do not intersect. With spans 0 to 10
  // and 10 to 15, the test 10 < 10 fails.
  bool intersects(const Rect& r) const {
    return !isEmpty() && !r.isEmpty() && r.minX() < maxX() && r.maxX() > minX() && r.minY() < maxY() &&
           r.maxY() > minY();
  }
  // Empty (all zero) when they do not meet.
  Rect intersection(const Rect& r) const {
    double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    // Touching edges give the zero rectangle too, not a strip of zero width that keeps a position.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  // The union; an empty rectangle adds nothing.
  Rect united(const Rect& r) const {
    // The order matters only when both are empty: then r comes back unchanged.
    if (isEmpty()) return r;
    if (r.isEmpty()) return *this;
    double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
  }
  // Each side moves, so the size shrinks by twice the distance. A width of 10 inset by 6 becomes
  // -2; negative distances grow the rectangle.
  Rect insetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy}; }
  Rect inset(const EdgeInsets& e) const {
    return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom};
  }
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  // The smallest rectangle on whole numbers that holds this one.
  Rect integral() const {
    // Rounds the edges, not the size: x 0.4 with width 1.2 ends at 1.6, so the result runs from 0
    // to 2.
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
  }
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty (the usual 2-D convention).
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  bool operator==(const AffineTransform&) const = default;
  static AffineTransform identity() { return {}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Radians; positive turns clockwise on screen (y points down).
  static AffineTransform rotation(double angle) {
    // A quarter turn takes (1, 0) to (0, 1), which lies below the origin on screen.
    double cs = std::cos(angle), sn = std::sin(angle);
    return {cs, sn, -sn, cs, 0, 0};
  }
  bool isIdentity() const { return *this == AffineTransform{}; }

  // This transform followed by t.
  AffineTransform concat(const AffineTransform& t) const {
    // The order counts: a translation by 10 followed by a scale of 2 ends with tx = 20, the
    // reverse with tx = 10.
    return {a * t.a + b * t.c,          a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d,          tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
  }
  // The new step acts before this transform, in its inner coordinates: scale(2, 2).translated(10,
  // 0) moves the origin to (20, 0). The next two methods work the same way.
  AffineTransform translated(double x, double y) const { return translation(x, y).concat(*this); }
  AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
  AffineTransform rotated(double angle) const { return rotation(angle).concat(*this); }
  // A singular transform inverts to itself (nothing sensible exists).
  AffineTransform inverted() const {
    double det = a * d - b * c;
    // The limit is absolute, so a scale of 1e-7 on both axes (determinant 1e-14) also counts as
    // singular.
    if (std::fabs(det) < 1e-12) return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // Leaves out the translation, as a size has no position. Components may turn negative: a quarter
  // turn makes 10 x 20 into -20 x 10.
  Size applyToSize(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
  // The bounding box of the transformed rectangle.
  Rect apply(const Rect& r) const {
    // A rotation can make any corner the outermost one, so all four are mapped. A 10 x 10 square
    // turned by 45 degrees gives a box about 14.14 wide, and the inverse transform does not bring
    // the square back from it.
    Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                  apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
      x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
      y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
};

}  // namespace ui
