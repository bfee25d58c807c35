#pragma once
// Bitmap images: a size in points, a scale, and premultiplied ARGB32 pixels (cairo's format).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/geometry.h"

namespace ui {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;  // not premultiplied
  bool operator==(const Rgba&) const = default;
};

class Image {
 public:
  // Pixels are premultiplied ARGB32 in native byte order, `stride` bytes per row.
  Image(int pixelWidth, int pixelHeight, double scale, std::vector<uint8_t> pixels, int stride);

  // Decodes PNG or JPEG bytes; nullptr when the bytes are no picture we read, or when the picture
  // is absurdly large (more than kMaxPixels), which is refused before anything is allocated.
  static std::shared_ptr<Image> fromData(std::span<const uint8_t> bytes);
  static constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }  // points
  double scale() const { return scale_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  int stride() const { return stride_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  Rgba pixelAt(int x, int y) const;  // un-premultiplied

  // Encodes as PNG (RGBA, 8 bits a channel); nullopt when encoding fails.
  std::optional<std::vector<uint8_t>> pngData() const;

 private:
  int pixelWidth_, pixelHeight_;
  double scale_;
  std::vector<uint8_t> pixels_;
  int stride_;
};

}  // namespace ui
