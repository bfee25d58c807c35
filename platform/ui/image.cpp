#include "ui/image.h"

#include <cstring>

#include "ui/image_codecs.h"

namespace ui {

Image::Image(int pixelWidth, int pixelHeight, double scale, std::vector<uint8_t> pixels, int stride)
    : pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      scale_(scale > 0 ? scale : 1),
      pixels_(std::move(pixels)),
      stride_(stride) {}

std::shared_ptr<Image> Image::fromData(std::span<const uint8_t> bytes) {
  if (codecs::looksLikePng(bytes)) return codecs::decodePng(bytes);
  if (codecs::looksLikeJpeg(bytes)) return codecs::decodeJpeg(bytes);
  return nullptr;
}

Rgba Image::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_ || stride_ <= 0) return {};
  const size_t offset = static_cast<size_t>(y) * static_cast<size_t>(stride_) + static_cast<size_t>(x) * 4;
  if (offset + 4 > pixels_.size()) return {};
  uint32_t argb;
  std::memcpy(&argb, pixels_.data() + offset, 4);
  uint8_t rgba[4];
  codecs::unpremultiply(argb, rgba);
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

std::optional<std::vector<uint8_t>> Image::pngData() const {
  if (pixelWidth_ <= 0 || pixelHeight_ <= 0 || stride_ < pixelWidth_ * 4 ||
      pixels_.size() < static_cast<size_t>(stride_) * static_cast<size_t>(pixelHeight_)) {
    return std::nullopt;
  }
  const size_t rowBytes = static_cast<size_t>(pixelWidth_) * 4;
  std::vector<uint8_t> rgba(rowBytes * static_cast<size_t>(pixelHeight_));
  for (int y = 0; y < pixelHeight_; ++y) {
    const uint8_t* src = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(stride_);
    uint8_t* dst = rgba.data() + static_cast<size_t>(y) * rowBytes;
    for (int x = 0; x < pixelWidth_; ++x) {
      uint32_t argb;
      std::memcpy(&argb, src + static_cast<size_t>(x) * 4, 4);
      codecs::unpremultiply(argb, dst + static_cast<size_t>(x) * 4);
    }
  }
  return codecs::encodePng(rgba, pixelWidth_, pixelHeight_);
}

namespace codecs {

bool acceptableSize(uint64_t width, uint64_t height) {
  constexpr uint64_t kMaxSide = 32768;
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= Image::kMaxPixels;
}

uint32_t premultipliedArgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto mul = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
  return static_cast<uint32_t>(a) << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}

void unpremultiply(uint32_t argb, uint8_t out[4]) {
  const uint32_t a = argb >> 24;
  if (a == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  auto un = [a](uint32_t c) {
    const uint32_t v = (c * 255 + a / 2) / a;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
  };
  out[0] = un((argb >> 16) & 0xFF);
  out[1] = un((argb >> 8) & 0xFF);
  out[2] = un(argb & 0xFF);
  out[3] = static_cast<uint8_t>(a);
}

}  // namespace codecs
}  // namespace ui
