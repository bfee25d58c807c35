#pragma once
// Internal to the ui library: the PNG and JPEG codecs behind Image.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/image.h"

namespace ui::codecs {

// Sizes a decoder accepts: no empty side, no side beyond 32768 and at most Image::kMaxPixels.
bool acceptableSize(uint64_t width, uint64_t height);
// Why a picture of this size is refused, for Image::Decoded::problem.
std::string sizeProblem(uint64_t width, uint64_t height);
inline constexpr const char* kNoMemoryProblem = "a picture too large for the memory at hand";

bool looksLikePng(std::span<const uint8_t> bytes);
bool looksLikeJpeg(std::span<const uint8_t> bytes);

// No image, and the problem, for anything that is not a whole, readable picture within the limits.
Image::Decoded decodePng(std::span<const uint8_t> bytes);
Image::Decoded decodeJpeg(std::span<const uint8_t> bytes);

// The picture as a PNG file, RGB (opaque) or RGBA rows. The image has whole rows.
std::optional<std::vector<uint8_t>> encodePng(const Image& image, bool opaque);

// One row of the picture as straight RGB or RGBA bytes (width * 3 or 4).
void packRow(const Image& image, int y, bool withAlpha, uint8_t* out);

// One pixel between straight RGBA bytes and premultiplied ARGB32 in native byte order.
uint32_t premultipliedArgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void unpremultiply(uint32_t argb, uint8_t out[4]);

}  // namespace ui::codecs
