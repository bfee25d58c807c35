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

  // The pixel budget of a decoded picture (128 MiB of pixels): a picture whose header asks for
  // more is refused before anything is allocated for it, whatever its file's size.
  static constexpr uint64_t kMaxPixels = 32ull * 1024 * 1024;
  // A progressive JPEG makes its decoder pass over the whole picture once per scan; real ones have
  // about ten. More than this many is refused while reading.
  static constexpr int kMaxJpegScans = 100;

  struct Decoded {
    std::shared_ptr<Image> image;  // nullptr when the bytes give no picture
    std::string problem;           // then why, for an error message ("a damaged PNG picture")
  };
  // Whether the bytes start as a PNG or JPEG file does; cheap, and says nothing of the rest.
  static bool looksLikePicture(std::span<const uint8_t> bytes);
  static constexpr const char* kNotAPicture = "bytes that are no PNG or JPEG picture";  // the problem otherwise
  // Decodes PNG or JPEG bytes within the limits above.
  static Decoded decode(std::span<const uint8_t> bytes);
  static std::shared_ptr<Image> fromData(std::span<const uint8_t> bytes) { return decode(bytes).image; }

  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }  // points
  double scale() const { return scale_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  int stride() const { return stride_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  Rgba pixelAt(int x, int y) const;  // un-premultiplied
  bool opaque() const;               // every pixel's alpha is full

  // Encodes as PNG, 8 bits a channel: RGB when the picture is opaque, RGBA otherwise. Written for
  // speed (fast deflate, one fixed filter); nullopt when encoding fails.
  std::optional<std::vector<uint8_t>> pngData() const;

 private:
  bool hasWholeRows() const;

  int pixelWidth_, pixelHeight_;
  double scale_;
  std::vector<uint8_t> pixels_;
  int stride_;
};

}  // namespace ui
