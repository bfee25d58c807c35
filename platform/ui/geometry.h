/*
 * Plain value types for layout with defaulted equality; Rect derives its edges and centre from
 * origin and size.
 */
#pragma once
// Points, sizes, rectangles and insets, in points (double precision).
namespace ui {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  Point origin;
  Size size;
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  bool contains(Point p) const {
    // Half-open: the min edges are inside and the max edges are not, so a point at maxX misses,
    // and a rect of zero or negative size contains nothing.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  bool operator==(const Rect&) const = default;
};
inline Rect makeRect(double x, double y, double w, double h) {
  return Rect{{x, y}, {w, h}};
}

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

}  // namespace ui
