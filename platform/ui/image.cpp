/*
 * Gives Image its pixel reads, its opacity test and its PNG encoding, plus helpers shared with the
 * codecs. Every read first checks hasWholeRows. Straight RGB or RGBA bytes are read as stored,
 * while cairo's premultiplied ARGB32 words are unpremultiplied, and straightRow hands the PNG
 * encoder rows in either form.
 */
#include "ui/image.h"

#include <cstring>

#include "ui/image_codecs.h"

namespace ui {

namespace {

// memcpy reads the word in native byte order, as cairo stores it, without assuming the row is
// 4-byte aligned.
uint32_t argbAt(const uint8_t* row, int x) {
  uint32_t argb;
  std::memcpy(&argb, row + static_cast<size_t>(x) * 4, 4);
  return argb;
}

}  // namespace

int bytesPerPixel(PixelLayout layout) {
  return layout == PixelLayout::Rgb ? 3 : 4;
}

// A scale of zero, a negative scale or NaN becomes 1, so size() never divides by zero.
Image::Image(int pixelWidth, int pixelHeight, double scale, std::vector<uint8_t> pixels, int stride,
             PixelLayout layout)
    : pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      scale_(scale > 0 ? scale : 1),
      pixels_(std::move(pixels)),
      stride_(stride),
      layout_(layout) {}

bool Image::looksLikePicture(std::span<const uint8_t> bytes) {
  return codecs::looksLikePng(bytes) || codecs::looksLikeJpeg(bytes);
}

// PNG is tried before JPEG; bytes that match neither give kNotAPicture.
Image::Decoded Image::decode(std::span<const uint8_t> bytes) {
  if (codecs::looksLikePng(bytes)) return codecs::decodePng(bytes);
  if (codecs::looksLikeJpeg(bytes)) return codecs::decodeJpeg(bytes);
  return {nullptr, kNotAPicture};
}

Rgba Image::pixelAt(int x, int y) const {
  // Out-of-range coordinates, and images without whole rows, give an all-zero Rgba.
  if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_ || !hasWholeRows()) return {};
  const uint8_t* p = row(y) + static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel(layout_));
  switch (layout_) {
    case PixelLayout::Rgb:
      return {p[0], p[1], p[2], 255};
    case PixelLayout::Rgba:
      return {p[0], p[1], p[2], p[3]};
    case PixelLayout::PremultipliedArgb32:
      break;
  }
  uint8_t rgba[4];
  codecs::unpremultiply(argbAt(p, 0), rgba);
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

bool Image::hasWholeRows() const {
  // The stride must hold one row and the buffer stride times height bytes: an RGB image 10 pixels
  // wide needs a stride of at least 30.
  return pixelWidth_ > 0 && pixelHeight_ > 0 &&
         static_cast<int64_t>(stride_) >= int64_t{pixelWidth_} * bytesPerPixel(layout_) &&
         pixels_.size() >= static_cast<size_t>(stride_) * static_cast<size_t>(pixelHeight_);
}

bool Image::opaque() const {
  if (!hasWholeRows()) return false;
  // RGB has no alpha, so it is opaque without reading a pixel.
  if (layout_ == PixelLayout::Rgb) return true;
  for (int y = 0; y < pixelHeight_; ++y) {
    const uint8_t* r = row(y);
    for (int x = 0; x < pixelWidth_; ++x) {
      const uint8_t alpha = layout_ == PixelLayout::Rgba ? r[static_cast<size_t>(x) * 4 + 3]
                                                         : static_cast<uint8_t>(argbAt(r, x) >> 24);
      if (alpha != 0xFF) return false;
    }
  }
  return true;
}

std::optional<std::vector<uint8_t>> Image::pngData() const {
  if (!hasWholeRows()) return std::nullopt;
  return codecs::encodePng(*this, opaque());
}

namespace codecs {

bool acceptableSize(uint64_t width, uint64_t height, int bytesPerPixel) {
  // Each side is capped at kMaxSide before the product is taken, so the product cannot overflow
  // uint64_t.
  return width > 0 && height > 0 && width <= Image::kMaxSide && height <= Image::kMaxSide &&
         width * height * static_cast<uint64_t>(bytesPerPixel) <= Image::kMaxPixelBytes;
}

std::string sizeProblem(uint64_t width, uint64_t height, int bytesPerPixel) {
  // The pixel count named is the budget divided by bytes per pixel: 160 MiB over 3 is 55924053.
  const uint64_t most = Image::kMaxPixelBytes / static_cast<uint64_t>(bytesPerPixel);
  return "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels (at most " + std::to_string(most) + " pixels " +
         (bytesPerPixel == 3 ? "without" : "with") + " transparency and " +
         std::to_string(Image::kMaxSide) + " a side are read)";
}

const uint8_t* straightRow(const Image& image, int y, bool withAlpha, uint8_t* scratch) {
  const uint8_t* in =
      image.pixels().data() + static_cast<size_t>(y) * static_cast<size_t>(image.stride());
  const int width = image.pixelWidth();
  switch (image.layout()) {
    case PixelLayout::Rgb:
      // A stored row already in the wanted form is returned as it is, with no copy.
      if (!withAlpha) return in;
      for (int x = 0; x < width; ++x, in += 3, scratch += 4) {
        scratch[0] = in[0], scratch[1] = in[1], scratch[2] = in[2], scratch[3] = 0xFF;
      }
      // The pointer has walked width times 4 bytes, so this steps back to where scratch started.
      return scratch - static_cast<size_t>(width) * 4;
    case PixelLayout::Rgba:
      if (withAlpha) return in;
      for (int x = 0; x < width; ++x, in += 4, scratch += 3) {
        scratch[0] = in[0], scratch[1] = in[1], scratch[2] = in[2];
      }
      return scratch - static_cast<size_t>(width) * 3;
    case PixelLayout::PremultipliedArgb32:
      break;
  }
  uint8_t* out = scratch;
  // Premultiplied words are unpremultiplied one by one, and alpha is kept only when it is wanted.
  for (int x = 0; x < width; ++x) {
    uint8_t rgba[4];
    unpremultiply(argbAt(in, x), rgba);
    std::memcpy(out, rgba, withAlpha ? 4 : 3);
    out += withAlpha ? 4 : 3;
  }
  return scratch;
}

void unpremultiply(uint32_t argb, uint8_t out[4]) {
  const uint32_t a = argb >> 24;
  if (a == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  auto un = [a](uint32_t c) {
    // Rounds to nearest: c=64 with a=128 gives (16320+64)/128 = 128. Results above 255, from
    // colour bytes larger than their alpha, are clamped.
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
