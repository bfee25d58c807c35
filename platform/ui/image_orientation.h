#pragma once
// Internal to the ui library: a photo's EXIF orientation, and where each decoded pixel goes so
// that the picture comes out upright.
#include <cstdint>
#include <span>

namespace ui::orientation {

// The orientation an EXIF block (a JPEG APP1 segment's payload, "Exif\0\0" first) records: 1 to
// 8, or 1 when it records none or no valid one. Read with libexif.
int fromExif(std::span<const uint8_t> app1);

// Whether orientation `code` turns the picture a quarter (5 to 8): its upright width is the
// stored height.
inline bool swapsSides(int code) {
  return code >= 5 && code <= 8;
}

// Where the pixels of stored row `y` of a width x height picture go in the upright picture, in
// pixels: stored pixel x lands at first + x * step.
struct RowPlacement {
  int64_t first;
  int64_t step;
};
RowPlacement placeRow(int code, int64_t width, int64_t height, int64_t y);

}  // namespace ui::orientation
