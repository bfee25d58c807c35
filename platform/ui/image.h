#pragma once
// Bitmap images: a size in points, a scale, and pixels in one of three layouts. A decoded picture
// keeps exactly the pixels its file holds (straight RGB or RGBA bytes); what cairo draws arrives
// premultiplied, as cairo keeps it. Colour values are only ever premultiplied for drawing.
// An image never changes once made, so any thread may read it: the album decodes and encodes
// pictures on its worker.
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

enum class PixelLayout {
  Rgb,                  // 3 bytes a pixel, R G B: a decoded picture without transparency
  Rgba,                 // 4 bytes a pixel, R G B A, straight alpha: a decoded picture with it
  PremultipliedArgb32,  // cairo's ARGB32: one native-order word a pixel, colours times alpha
};

int bytesPerPixel(PixelLayout layout);

class Image {
 public:
  // Pixels in `layout`, `stride` bytes per row. Without a layout: premultiplied ARGB32 (cairo's).
  Image(int pixelWidth, int pixelHeight, double scale, std::vector<uint8_t> pixels, int stride,
        PixelLayout layout = PixelLayout::PremultipliedArgb32);

  // The memory budget of a decoded picture: at most this many bytes of pixels (3 a pixel without
  // transparency, 4 with it), and 32768 pixels a side. A picture whose header asks for more is
  // refused before anything is allocated for it, whatever its file's size. 160 MiB lets a 50 MP
  // photo through (8192 x 6144 in RGB); with transparency 41.9 MP.
  static constexpr uint64_t kMaxPixelBytes = 160ull * 1024 * 1024;
  static constexpr uint64_t kMaxSide = 32768;
  // A progressive JPEG makes its decoder pass over the whole picture once per scan; real ones have
  // about ten. More than this many is refused while reading.
  static constexpr int kMaxJpegScans = 100;

  struct Decoded {
    std::shared_ptr<Image> image;  // nullptr when the bytes give no picture
    std::string problem;           // then why, for an error message ("a damaged PNG picture")
  };
  // Whether the bytes start as a PNG or JPEG file does; cheap, and says nothing of the rest.
  static bool looksLikePicture(std::span<const uint8_t> bytes);
  static constexpr const char* kNotAPicture =
      "bytes that are no PNG or JPEG picture";  // the problem otherwise
  // Decodes PNG or JPEG bytes within the limits above. A JPEG's EXIF orientation is applied: the
  // picture comes out upright, as it is meant to be seen.
  static Decoded decode(std::span<const uint8_t> bytes);
  static std::shared_ptr<Image> fromData(std::span<const uint8_t> bytes) {
    return decode(bytes).image;
  }

  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }  // points
  double scale() const { return scale_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  int stride() const { return stride_; }
  PixelLayout layout() const { return layout_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  Rgba pixelAt(int x, int y) const;  // straight alpha
  bool opaque() const;               // every pixel's alpha is full

  // Encodes as PNG, 8 bits a channel: RGB when the picture is opaque, RGBA otherwise, with the
  // same straight values pixelAt gives. Written for speed (fast deflate, one fixed filter);
  // nullopt when encoding fails.
  std::optional<std::vector<uint8_t>> pngData() const;

 private:
  bool hasWholeRows() const;
  const uint8_t* row(int y) const {
    return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(stride_);
  }

  int pixelWidth_, pixelHeight_;
  double scale_;
  std::vector<uint8_t> pixels_;
  int stride_;
  PixelLayout layout_;
};

}  // namespace ui
