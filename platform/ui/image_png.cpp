// PNG through libpng. libpng reports errors by longjmp, so every object that must survive an
// error lives in a state struct outside the frame that calls setjmp, and that frame holds no
// C++ object whose destructor a jump could skip.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

#include "ui/image.h"
#include "ui/image_codecs.h"

namespace ui::codecs {

namespace {

constexpr size_t kSignatureLength = 8;

struct PngReadState {
  std::span<const uint8_t> bytes;
  size_t position = 0;
  png_uint_32 width = 0, height = 0;
  int channels = 0;  // 3 (RGB) or 4 (RGBA, straight alpha)
  std::vector<uint8_t>
      pixels;  // as decoded: exactly the file's values, 16-bit ones to the nearest 8-bit
  std::vector<png_bytep> rows;
  std::string problem;  // set before our own png_error calls; libpng's own errors leave it empty
};

struct PngWriteState {
  std::vector<uint8_t> out;  // reserved up front for the largest file the picture can give
  std::vector<uint8_t> row;  // one row, when the picture does not hold it as the file needs it
};

void failPng(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// Each refusal stores its problem in a statement of its own, so that no temporary text is alive
// when the jump leaves the frame.
[[noreturn]] void refusePng(png_structp png) {
  png_error(png, "refused");
}
void ignorePngWarning(png_structp, png_const_charp) {}

void readFromMemory(png_structp png, png_bytep out, size_t count) {
  auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (count > state->bytes.size() - state->position) png_error(png, "truncated");
  std::memcpy(out, state->bytes.data() + state->position, count);
  state->position += count;
}

void writeToMemory(png_structp png, png_bytep data, size_t count) {
  auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
  try {
    state->out.insert(state->out.end(), data, data + count);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void flushNothing(png_structp) {}

// Reserves the buffers; false when memory is short.
bool reserveRows(PngReadState& state) {
  try {
    const size_t rowBytes = static_cast<size_t>(state.width) * static_cast<size_t>(state.channels);
    state.pixels.resize(rowBytes * state.height);
    state.rows.resize(state.height);
    for (png_uint_32 y = 0; y < state.height; ++y)
      state.rows[y] = state.pixels.data() + y * rowBytes;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool readPng(PngReadState& state) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &state, readFromMemory);
  png_set_user_limits(png, 32768, 32768);
  png_read_info(png, info);

  // Only the header has been read: refuse absurd sizes before anything is allocated for them.
  // Pixels stay as the file has them, in RGB or, when it carries transparency, RGBA.
  const int colorType = png_get_color_type(png, info);
  const bool transparent =
      (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  state.channels = transparent ? 4 : 3;
  state.width = png_get_image_width(png, info);
  state.height = png_get_image_height(png, info);
  if (!acceptableSize(state.width, state.height, state.channels)) {
    state.problem = sizeProblem(state.width, state.height, state.channels);
    refusePng(png);
  }

  png_set_expand(png);    // palette, low-depth grey and tRNS to whole channels
  png_set_scale_16(png);  // 16-bit values to the nearest 8-bit ones
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) !=
      static_cast<size_t>(state.width) * static_cast<size_t>(state.channels)) {
    png_error(png, "layout");
  }
  if (!reserveRows(state)) {
    state.problem = kNoMemoryProblem;
    refusePng(png);
  }

  png_read_image(png, state.rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Written for speed: deflate at level 1 with the one fixed filter "sub" costs a tenth of libpng's
// defaults on a photo, for a file about a fifth larger.
bool writePng(PngWriteState& state, const Image& image, bool opaque) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, writeToMemory, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.pixelWidth()),
               static_cast<png_uint_32>(image.pixelHeight()), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  for (int y = 0; y < image.pixelHeight(); ++y) {
    png_write_row(png, straightRow(image, y, !opaque, state.row.data()));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool looksLikePng(std::span<const uint8_t> bytes) {
  return bytes.size() >= kSignatureLength && png_sig_cmp(bytes.data(), 0, kSignatureLength) == 0;
}

Image::Decoded decodePng(std::span<const uint8_t> bytes) {
  PngReadState state;
  state.bytes = bytes;
  if (!readPng(state)) {
    return {nullptr, state.problem.empty() ? "a damaged or cut-off PNG picture" : state.problem};
  }
  const int width = static_cast<int>(state.width);
  return {std::make_shared<Image>(width, static_cast<int>(state.height), 1.0,
                                  std::move(state.pixels), width * state.channels,
                                  state.channels == 4 ? PixelLayout::Rgba : PixelLayout::Rgb),
          {}};
}

std::optional<std::vector<uint8_t>> encodePng(const Image& image, bool opaque) {
  PngWriteState state;
  try {
    const size_t rowBytes = static_cast<size_t>(image.pixelWidth()) * (opaque ? 3 : 4);
    state.row.resize(rowBytes);
    // Deflate at its worst stores the rows (a filter byte each) with a few bytes a block, and
    // libpng adds 12 a chunk: reserved once, the file never moves while it grows. Pages of the
    // reserve that the file does not reach are never touched.
    const size_t raw = (rowBytes + 1) * static_cast<size_t>(image.pixelHeight());
    state.out.reserve(raw + raw / 256 + 4096);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!writePng(state, image, opaque)) return std::nullopt;
  return std::move(state.out);
}

}  // namespace ui::codecs
