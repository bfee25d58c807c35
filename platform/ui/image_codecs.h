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

// Sizes a decoder accepts for pixels of `bytesPerPixel`: no empty side, no side beyond
// Image::kMaxSide and at most Image::kMaxPixelBytes of pixels.
bool acceptableSize(uint64_t width, uint64_t height, int bytesPerPixel);
// Why a picture of this size is refused, for Image::Decoded::problem.
std::string sizeProblem(uint64_t width, uint64_t height, int bytesPerPixel);
inline constexpr const char* kNoMemoryProblem = "a picture too large for the memory at hand";

bool looksLikePng(std::span<const uint8_t> bytes);
bool looksLikeJpeg(std::span<const uint8_t> bytes);

// No image, and the problem, for anything that is not a whole, readable picture within the limits.
Image::Decoded decodePng(std::span<const uint8_t> bytes);
Image::Decoded decodeJpeg(std::span<const uint8_t> bytes);

// The picture as a PNG file, RGB (opaque) or RGBA rows. The image has whole rows.
std::optional<std::vector<uint8_t>> encodePng(const Image& image, bool opaque);

// Row y as straight RGB or RGBA bytes (width * 3 or 4): the image's own row when it is stored so,
// otherwise `scratch` (as large) filled with it.
const uint8_t* straightRow(const Image& image, int y, bool withAlpha, uint8_t* scratch);

// One premultiplied ARGB32 pixel (native byte order) as straight RGBA bytes.
void unpremultiply(uint32_t argb, uint8_t out[4]);

}  // namespace ui::codecs
