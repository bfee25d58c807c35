#pragma once
// Small pictures made on the spot with libpng and libjpeg, in the layouts a decoder must read.
#include <cstdint>
#include <vector>

namespace image_fixtures {

struct PngSpec {
  int width, height;
  int colorType;  // PNG_COLOR_TYPE_*
  int bitDepth;
  bool interlaced = false;
  std::vector<std::vector<uint8_t>> rows;  // packed as the colour type and depth say
  std::vector<uint8_t> palette;            // RGB triples, for palette images
  std::vector<uint8_t> transparency;       // tRNS alpha per palette entry
};
std::vector<uint8_t> makePng(const PngSpec& spec);
inline PngSpec pngSpec(int width, int height, int colorType, int bitDepth,
                       std::vector<std::vector<uint8_t>> rows, bool interlaced = false,
                       std::vector<uint8_t> palette = {}, std::vector<uint8_t> transparency = {}) {
  return PngSpec{width,      height,          colorType,          bitDepth,
                 interlaced, std::move(rows), std::move(palette), std::move(transparency)};
}

// A small real picture whose header claims the given size (checksum fixed), so that a decoder
// gets past the header and would go on to allocate and read.
std::vector<uint8_t> pngClaimingSize(uint32_t width, uint32_t height);

// colorSpace: 1 gray, 3 RGB, 4 CMYK (written with the Adobe marker). `pixels` hold that many
// components per pixel, rows top first.
std::vector<uint8_t> makeJpeg(int width, int height, int components,
                              const std::vector<uint8_t>& pixels);

std::vector<uint8_t> jpegClaimingSize(uint16_t width, uint16_t height);

// The JPEG with an EXIF segment (APP1, right after the start marker) whose main picture records
// Orientation `orientation`, in Intel ("II") or Motorola ("MM") byte order. Written by hand, as
// a camera writes it, so that the reader is tested against bytes it did not make.
std::vector<uint8_t> withExifOrientation(const std::vector<uint8_t>& jpeg, uint16_t orientation,
                                         bool bigEndian);

// A decompression bomb: a side x side 1-bit grey PNG of nothing but black, a few KB small.
std::vector<uint8_t> greyPngBomb(int side);

// A small progressive colour JPEG whose last scan is repeated until it has `scans` scans in all
// (at least the ten a plain progressive file has). Decoders accept the repeats with a warning.
std::vector<uint8_t> progressiveJpegWithScans(int scans);

}  // namespace image_fixtures
