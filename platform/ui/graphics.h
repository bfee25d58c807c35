#pragma once
// Drawing into bitmap image contexts with cairo. Contexts nest: the current one is the newest.
#include <memory>

#include "ui/color.h"
#include "ui/geometry.h"

namespace ui {

class Image;

// Begins a bitmap context `size` points large; a scale of 0 means the main screen's scale.
void beginImageContext(Size size, bool opaque, double scale);
// The current context's picture so far, or nullptr when there is no context.
std::shared_ptr<Image> imageFromCurrentImageContext();
void endImageContext();

class BezierPath {
 public:
  // A circular arc; angles in radians, clockwise in the flipped (y-down) coordinates.
  static BezierPath arc(Point center, double radius, double startAngle, double endAngle,
                        bool clockwise);
  void setLineWidth(double width) { lineWidth_ = width; }
  // Stroke with the context's stroke colour / fill with its fill colour; no-ops without context.
  void stroke() const;
  void fill() const;

 private:
  Point center_;
  double radius_ = 0, start_ = 0, end_ = 0;
  bool clockwise_ = true;
  double lineWidth_ = 1;
};

}  // namespace ui
