// JPEG through libjpeg-turbo. Its errors end in our error_exit, which longjmps back (the library
// must never exit the process); as with PNG, what survives an error lives in a state struct.
// A progress monitor caps the number of scans, the one measure of a JPEG's decoding work that its
// size in pixels does not bound. Scanlines go straight to their upright place (EXIF orientation),
// so turning the picture costs no second copy of it.

// jpeglib.h needs FILE and size_t declared before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

#include "ui/image.h"
#include "ui/image_codecs.h"
#include "ui/image_orientation.h"

namespace ui::codecs {

namespace {

constexpr int kRgb = 3;  // a JPEG has no transparency: its pixels are kept as RGB
constexpr int kExifMarker = JPEG_APP0 + 1;

struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

struct JpegReadState {
  std::span<const uint8_t> bytes;
  JDIMENSION width = 0, height = 0;  // as stored
  int orientation = 1;
  std::vector<uint8_t> pixels;  // RGB, upright
  std::vector<uint8_t> row;     // one decoded scanline
  std::string problem;          // set before our own refusals; the library's errors leave it empty
};

JpegReadState& stateOf(j_common_ptr cinfo) {
  return *static_cast<JpegReadState*>(cinfo->client_data);
}

std::string precisionProblem(int bits) {
  return "a JPEG of " + std::to_string(bits) +
         " bits a sample, a form that is not supported (only 8-bit JPEG pictures are read)";
}

[[noreturn]] void failJpeg(j_common_ptr cinfo) {
  // A valid picture in a form this build cannot read is told apart from a damaged one.
  if (cinfo->err->msg_code == JERR_BAD_PRECISION && cinfo->client_data) {
    stateOf(cinfo).problem = precisionProblem(cinfo->err->msg_parm.i[0]);
  }
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Warnings are silent, except those saying the picture's data is cut off or damaged: the library
// would carry on and pad the rest with grey, and such a file is no picture.
void onJpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE)
    failJpeg(cinfo);
}

// Each refusal stores its problem in a statement of its own, so that no temporary text is alive
// when the jump leaves the frame.
[[noreturn]] void refuseJpeg(j_decompress_ptr cinfo) {
  failJpeg(reinterpret_cast<j_common_ptr>(cinfo));
}

// Called by the library as it reads, at least once per scan.
void limitScans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->input_scan_number <= Image::kMaxJpegScans) return;
  stateOf(common).problem =
      "a progressive JPEG of more than " + std::to_string(Image::kMaxJpegScans) + " scans";
  refuseJpeg(cinfo);
}

int orientationOf(const jpeg_decompress_struct& cinfo) {
  static constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
    if (marker->marker != kExifMarker || marker->data_length < sizeof kExifHeader ||
        std::memcmp(marker->data, kExifHeader, sizeof kExifHeader) != 0) {
      continue;
    }
    return orientation::fromExif({marker->data, marker->data_length});
  }
  return 1;
}

bool reserveJpeg(JpegReadState& state, int components) {
  try {
    state.pixels.resize(static_cast<size_t>(state.width) * kRgb * state.height);
    state.row.resize(static_cast<size_t>(state.width) * static_cast<size_t>(components));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Scanline y into its upright place. Adobe writes CMYK inverted (0 is full ink), others plainly.
void placeScanline(JpegReadState& state, const jpeg_decompress_struct& cinfo, JDIMENSION y) {
  const auto placement = orientation::placeRow(state.orientation, state.width, state.height, y);
  const uint8_t* in = state.row.data();
  uint8_t* out = state.pixels.data();
  int64_t at = placement.first;
  for (JDIMENSION x = 0; x < state.width; ++x, at += placement.step) {
    uint8_t* p = out + at * kRgb;
    if (cinfo.output_components == 4) {
      uint32_t c = in[0], m = in[1], ye = in[2], k = in[3];
      if (!cinfo.saw_Adobe_marker) c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
      p[0] = static_cast<uint8_t>(c * k / 255), p[1] = static_cast<uint8_t>(m * k / 255),
      p[2] = static_cast<uint8_t>(ye * k / 255);
      in += 4;
    } else {
      p[0] = in[0], p[1] = in[1], p[2] = in[2];
      in += 3;
    }
  }
}

bool readJpeg(JpegReadState& state) {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};
  progress.progress_monitor = limitScans;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = failJpeg;
  errors.base.emit_message = onJpegMessage;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.client_data = &state;
  cinfo.progress = &progress;
  jpeg_save_markers(&cinfo, kExifMarker, 0xFFFF);
  jpeg_mem_src(&cinfo, state.bytes.data(), static_cast<unsigned long>(state.bytes.size()));
  jpeg_read_header(&cinfo, TRUE);

  // Only the header has been read: refuse absurd sizes before anything is allocated for them.
  if (!acceptableSize(cinfo.image_width, cinfo.image_height, kRgb)) {
    state.problem = sizeProblem(cinfo.image_width, cinfo.image_height, kRgb);
    refuseJpeg(&cinfo);
  }
  state.orientation = orientationOf(cinfo);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);

  state.width = cinfo.output_width;
  state.height = cinfo.output_height;
  if (!acceptableSize(state.width, state.height, kRgb)) {
    state.problem = sizeProblem(state.width, state.height, kRgb);
    refuseJpeg(&cinfo);
  }
  if (cinfo.output_components != (cmyk ? 4 : 3)) ERREXIT(&cinfo, JERR_BAD_J_COLORSPACE);
  if (!reserveJpeg(state, cinfo.output_components)) {
    state.problem = kNoMemoryProblem;
    refuseJpeg(&cinfo);
  }

  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = state.row.data();
    const JDIMENSION y = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) ERREXIT(&cinfo, JERR_INPUT_EOF);
    placeScanline(state, cinfo, y);
  }
  // Every scanline is in; a missing end marker after them does not spoil the picture.
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool looksLikeJpeg(std::span<const uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Image::Decoded decodeJpeg(std::span<const uint8_t> bytes) {
  JpegReadState state;
  state.bytes = bytes;
  if (!readJpeg(state)) {
    return {nullptr, state.problem.empty() ? "a damaged or cut-off JPEG picture" : state.problem};
  }
  const bool turned = orientation::swapsSides(state.orientation);
  const int width = static_cast<int>(turned ? state.height : state.width);
  const int height = static_cast<int>(turned ? state.width : state.height);
  return {std::make_shared<Image>(width, height, 1.0, std::move(state.pixels), width * kRgb,
                                  PixelLayout::Rgb),
          {}};
}

}  // namespace ui::codecs
