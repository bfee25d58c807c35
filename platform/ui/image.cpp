#include "ui/image.h"

#include <cstring>

#include "ui/image_codecs.h"

namespace ui {

namespace {

uint32_t argbAt(const uint8_t* row, int x) {
  uint32_t argb;
  std::memcpy(&argb, row + static_cast<size_t>(x) * 4, 4);
  return argb;
}

}  // namespace

Image::Image(int pixelWidth, int pixelHeight, double scale, std::vector<uint8_t> pixels, int stride)
    : pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      scale_(scale > 0 ? scale : 1),
      pixels_(std::move(pixels)),
      stride_(stride) {}

bool Image::looksLikePicture(std::span<const uint8_t> bytes) {
  return codecs::looksLikePng(bytes) || codecs::looksLikeJpeg(bytes);
}

Image::Decoded Image::decode(std::span<const uint8_t> bytes) {
  if (codecs::looksLikePng(bytes)) return codecs::decodePng(bytes);
  if (codecs::looksLikeJpeg(bytes)) return codecs::decodeJpeg(bytes);
  return {nullptr, kNotAPicture};
}

Rgba Image::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_ || stride_ <= 0) return {};
  const size_t offset = static_cast<size_t>(y) * static_cast<size_t>(stride_) + static_cast<size_t>(x) * 4;
  if (offset + 4 > pixels_.size()) return {};
  uint8_t rgba[4];
  codecs::unpremultiply(argbAt(pixels_.data() + offset, 0), rgba);
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

bool Image::hasWholeRows() const {
  return pixelWidth_ > 0 && pixelHeight_ > 0 && stride_ >= pixelWidth_ * 4 &&
         pixels_.size() >= static_cast<size_t>(stride_) * static_cast<size_t>(pixelHeight_);
}

bool Image::opaque() const {
  if (!hasWholeRows()) return false;
  for (int y = 0; y < pixelHeight_; ++y) {
    const uint8_t* row = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(stride_);
    for (int x = 0; x < pixelWidth_; ++x) {
      if (argbAt(row, x) >> 24 != 0xFF) return false;
    }
  }
  return true;
}

std::optional<std::vector<uint8_t>> Image::pngData() const {
  if (!hasWholeRows()) return std::nullopt;
  return codecs::encodePng(*this, opaque());
}

namespace codecs {

bool acceptableSize(uint64_t width, uint64_t height) {
  constexpr uint64_t kMaxSide = 32768;
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= Image::kMaxPixels;
}

std::string sizeProblem(uint64_t width, uint64_t height) {
  return "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels (at most " + std::to_string(Image::kMaxPixels) +
         " pixels and 32768 a side are read)";
}

void packRow(const Image& image, int y, bool withAlpha, uint8_t* out) {
  const uint8_t* row = image.pixels().data() + static_cast<size_t>(y) * static_cast<size_t>(image.stride());
  for (int x = 0; x < image.pixelWidth(); ++x) {
    const uint32_t argb = argbAt(row, x);
    if (!withAlpha) {  // opaque: nothing to undo
      out[0] = static_cast<uint8_t>(argb >> 16);
      out[1] = static_cast<uint8_t>(argb >> 8);
      out[2] = static_cast<uint8_t>(argb);
      out += 3;
    } else {
      unpremultiply(argb, out);
      out += 4;
    }
  }
}

uint32_t premultipliedArgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (a == 0xFF) return 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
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
