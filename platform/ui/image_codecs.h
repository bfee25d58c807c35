#pragma once
// Internal to the ui library: the PNG and JPEG codecs behind Image.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ui {

class Image;

namespace codecs {

// Sizes a decoder accepts: no empty side, no side beyond 32768 and at most Image::kMaxPixels.
bool acceptableSize(uint64_t width, uint64_t height);

bool looksLikePng(std::span<const uint8_t> bytes);
bool looksLikeJpeg(std::span<const uint8_t> bytes);

// nullptr for anything that is not a whole, readable picture of an acceptable size.
std::shared_ptr<Image> decodePng(std::span<const uint8_t> bytes);
std::shared_ptr<Image> decodeJpeg(std::span<const uint8_t> bytes);

// Un-premultiplied RGBA rows (width * 4 bytes each, top first) as a PNG file.
std::optional<std::vector<uint8_t>> encodePng(const std::vector<uint8_t>& rgba, int width, int height);

// One pixel between straight RGBA bytes and premultiplied ARGB32 in native byte order.
uint32_t premultipliedArgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void unpremultiply(uint32_t argb, uint8_t out[4]);

}  // namespace codecs
}  // namespace ui
