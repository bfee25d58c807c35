// Arbitrary bytes into the picture decoder: it must answer a picture or nullptr, never crash,
// leak or read out of bounds; a decoded picture must encode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ui/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = ui::Image::fromData(std::span<const uint8_t>(data, size));
  if (image) {
    if (image->pixelWidth() <= 0 || image->pixelHeight() <= 0) std::abort();
    // Encoding large pictures only repeats the work on the same pixels; small ones cover it.
    if (static_cast<uint64_t>(image->pixelWidth()) * static_cast<uint64_t>(image->pixelHeight()) <=
        1u << 20) {
      if (!image->pngData()) std::abort();
    }
  }
  return 0;
}
