// JPEG through libjpeg-turbo. Its errors end in our error_exit, which longjmps back (the library
// must never exit the process); as with PNG, what survives an error lives in a state struct.
// A progress monitor caps the number of scans, the one measure of a JPEG's decoding work that its
// size in pixels does not bound.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

#include "ui/image.h"
#include "ui/image_codecs.h"

namespace ui::codecs {

namespace {

struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

struct JpegReadState {
  std::span<const uint8_t> bytes;
  JDIMENSION width = 0, height = 0;
  std::vector<uint8_t> pixels;  // premultiplied ARGB32 (opaque)
  std::vector<uint8_t> row;     // one decoded scanline
  std::string problem;          // set before our own refusals; the library's errors leave it empty
};

[[noreturn]] void failJpeg(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Warnings are silent, except those saying the picture's data is cut off or damaged: the library
// would carry on and pad the rest with grey, and such a file is no picture.
void onJpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE) failJpeg(cinfo);
}

JpegReadState& stateOf(j_decompress_ptr cinfo) { return *static_cast<JpegReadState*>(cinfo->client_data); }

// Each refusal stores its problem in a statement of its own, so that no temporary text is alive
// when the jump leaves the frame.
[[noreturn]] void refuseJpeg(j_decompress_ptr cinfo) { failJpeg(reinterpret_cast<j_common_ptr>(cinfo)); }

// Called by the library as it reads, at least once per scan.
void limitScans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->input_scan_number <= Image::kMaxJpegScans) return;
  stateOf(cinfo).problem = "a progressive JPEG of more than " + std::to_string(Image::kMaxJpegScans) + " scans";
  refuseJpeg(cinfo);
}

bool reserveJpeg(JpegReadState& state, int components) {
  try {
    state.pixels.resize(static_cast<size_t>(state.width) * 4 * state.height);
    state.row.resize(static_cast<size_t>(state.width) * static_cast<size_t>(components));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

uint32_t opaqueArgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// One scanline into ARGB. Adobe writes CMYK inverted (0 is full ink), others plainly.
void convertRow(const JpegReadState& state, const jpeg_decompress_struct& cinfo, uint8_t* out) {
  const uint8_t* in = state.row.data();
  for (JDIMENSION x = 0; x < state.width; ++x) {
    uint32_t argb;
    if (cinfo.output_components == 4) {
      const uint8_t* p = in + x * 4;
      uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
      if (!cinfo.saw_Adobe_marker) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      argb = opaqueArgb(c * k / 255, m * k / 255, y * k / 255);
    } else {
      const uint8_t* p = in + x * 3;
      argb = opaqueArgb(p[0], p[1], p[2]);
    }
    std::memcpy(out + static_cast<size_t>(x) * 4, &argb, 4);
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
  jpeg_mem_src(&cinfo, state.bytes.data(), static_cast<unsigned long>(state.bytes.size()));
  jpeg_read_header(&cinfo, TRUE);

  // Only the header has been read: refuse absurd sizes before anything is allocated for them.
  if (!acceptableSize(cinfo.image_width, cinfo.image_height)) {
    state.problem = sizeProblem(cinfo.image_width, cinfo.image_height);
    refuseJpeg(&cinfo);
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);

  state.width = cinfo.output_width;
  state.height = cinfo.output_height;
  if (!acceptableSize(state.width, state.height)) {
    state.problem = sizeProblem(state.width, state.height);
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
    convertRow(state, cinfo, state.pixels.data() + static_cast<size_t>(y) * state.width * 4);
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
  const int width = static_cast<int>(state.width);
  return {std::make_shared<Image>(width, static_cast<int>(state.height), 1.0, std::move(state.pixels),
                                  width * 4),
          {}};
}

}  // namespace ui::codecs
