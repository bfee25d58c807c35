#pragma once
// Colours with components from 0 to 1.
namespace ui {

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;

  static Color black() { return {0, 0, 0, 1}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }
  bool operator==(const Color&) const = default;

  // Makes this the stroke or fill colour of the current image context.
  void setStroke() const;
  void setFill() const;
};

}  // namespace ui
