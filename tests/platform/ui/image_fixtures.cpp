/*
 * Builds PNG and JPEG test files in memory with libpng, libjpeg and zlib. makePng and compressJpeg
 * produce real files. pngClaimingSize, jpegClaimingSize, progressiveJpegWithScans and
 * withExifOrientation start from one of those files and rewrite its bytes, either at fixed offsets
 * or by walking its segments. The results are headers that claim sizes the pixel data lacks,
 * progressive JPEGs with extra copies of a scan, and JPEGs with a hand-written EXIF orientation.
 * makePng, progressiveJpegWithScans and jpegClaimingSize report a fixture they cannot build by
 * throwing std::runtime_error.
 */
#include "image_fixtures.h"

// jpeglib.h needs FILE and size_t declared before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace image_fixtures {

namespace {

// libpng's write callback: the io pointer is the output vector handed to png_set_write_fn, and
// each piece libpng emits is appended to it in order.
void appendToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Puts the most significant byte first, as PNG and JPEG store numbers: 0x00001000 becomes 00 00 10
// 00.
void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

std::vector<uint8_t> makePng(const PngSpec& spec) {
  std::vector<uint8_t> out;
  std::vector<png_color> palette;
  // Groups the flat palette bytes into triples; the i + 2 bound drops an incomplete trailing
  // triple.
  for (size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
    palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
  }
  std::vector<png_bytep> rows;
  // png_write_image takes non-const row pointers; the rows stay owned by spec, which must outlive
  // the write.
  for (const auto& row : spec.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on any error while writing, and the throw turns that into an exception
  // for the test.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("fixture PNG could not be written");
  png_set_write_fn(png, &out, appendToVector, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A PLTE chunk is written only when a palette is given, and a tRNS chunk only when transparency
  // values are given.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!spec.transparency.empty()) {
    png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()),
                 nullptr);
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> pngClaimingSize(uint32_t width, uint32_t height) {
  // A 4 x 4 RGBA picture whose every byte is 0x7F; its header is then rewritten to claim width x
  // height.
  std::vector<std::vector<uint8_t>> rows(4, std::vector<uint8_t>(16, 0x7F));
  std::vector<uint8_t> png =
      makePng(PngSpec{4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, rows, {}, {}});
  // Signature (8), length (4), then "IHDR" and its 13 bytes of data, then the checksum.
  std::vector<uint8_t> header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  // Width goes to bytes 16 to 19 and height to bytes 20 to 23, right after the 8-byte signature,
  // the 4-byte length and the 4-byte type.
  std::copy(header.begin(), header.end(), png.begin() + 16);
  std::vector<uint8_t> checksum;
  // The CRC covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12, and sits at
  // offset 12 + 17 = 29; recomputing it lets a decoder that checks it get past the header to the
  // size.
  appendBigEndian(checksum, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
  std::copy(checksum.begin(), checksum.end(), png.begin() + 29);
  return png;
}

namespace {

std::vector<uint8_t> compressJpeg(int width, int height, int components,
                                  const std::vector<uint8_t>& pixels, bool progressive) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  // 1 component means grey, 3 means RGB, and any other count means CMYK.
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  // For CMYK the colour space is set after jpeg_set_defaults, and the Adobe marker is written so
  // readers know how the ink values are stored.
  if (components == 4) {
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    cinfo.write_Adobe_marker = TRUE;
  }
  // Quality 100 keeps the lossy error small, and the decode tests' tolerances of a few levels
  // depend on that.
  jpeg_set_quality(&cinfo, 100, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Rows are packed with no padding, width x components bytes each; libjpeg takes non-const
    // rows.
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_mem_dest allocated the buffer itself, so it is copied out and then released with free.
  std::vector<uint8_t> out(buffer, buffer + size);
  free(buffer);
  return out;
}

// Offset of the next marker at or after `from` that starts a segment: FF followed by neither
// stuffing (00), a restart marker (D0-D7) nor fill (FF).
size_t nextMarker(const std::vector<uint8_t>& jpeg, size_t from) {
  // The i + 1 bound keeps the look-ahead byte in range.
  for (size_t i = from; i + 1 < jpeg.size(); ++i) {
    const uint8_t next = jpeg[i + 1];
    if (jpeg[i] == 0xFF && next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
      return i;
  }
  throw std::runtime_error("fixture JPEG ends without a marker");
}

}  // namespace

std::vector<uint8_t> makeJpeg(int width, int height, int components,
                              const std::vector<uint8_t>& pixels) {
  return compressJpeg(width, height, components, pixels, false);
}

std::vector<uint8_t> progressiveJpegWithScans(int scans) {
  std::vector<uint8_t> rgb;
  // A 16 x 16 pattern of varied bytes rather than a flat colour.
  for (int i = 0; i < 16 * 16 * 3; ++i) rgb.push_back(static_cast<uint8_t>((i * 29) & 0xFF));
  const std::vector<uint8_t> jpeg = compressJpeg(16, 16, 3, rgb, true);
  // Walk the segments by their lengths; a scan (SOS, FF DA) runs on past its header through its
  // entropy-coded data up to the next marker.
  int found = 0;
  // Starts after the 2-byte start-of-image marker. Each segment is FF, a type byte and a two-byte
  // length that counts itself but not the marker, hence at + 2 + length.
  size_t lastScan = 0, at = 2;
  // at() throws out_of_range if the walk runs past the end, so it never reads beyond the buffer.
  while (jpeg.at(at + 1) != 0xD9) {
    const size_t length = static_cast<size_t>(jpeg.at(at + 2)) << 8 | jpeg.at(at + 3);
    const bool scan = jpeg[at + 1] == 0xDA;
    if (scan) ++found, lastScan = at;
    // For a scan, the search starts after the scan header, so bytes in that header are never taken
    // for a marker.
    at = scan ? nextMarker(jpeg, at + 2 + length) : at + 2 + length;
  }
  const size_t end = at;  // the end-of-image marker
  // The encoded file already has found scans, and repeating scans can only add to that count,
  // never make it smaller.
  if (found == 0 || scans < found)
    throw std::runtime_error("fixture JPEG cannot have that few scans");
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  // Each added copy runs from the last scan's FF DA up to the end-of-image marker; if 10 scans are
  // found and 100 are wanted, 90 copies are added.
  for (int i = found; i < scans; ++i) {
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan),
               jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  }
  // The end-of-image marker closes the file after the repeats.
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
  return out;
}

std::vector<uint8_t> greyPngBomb(int side) {
  // A 1-bit grey row packs 8 pixels into a byte, rounded up: 8192 pixels take 1024 bytes and 7000
  // take 875. Every byte is 0, so every pixel is black and the rows compress to very little.
  const std::vector<uint8_t> row(static_cast<size_t>((side + 7) / 8), 0);
  PngSpec spec{side, side,  PNG_COLOR_TYPE_GRAY,
               1,    false, std::vector<std::vector<uint8_t>>(static_cast<size_t>(side), row),
               {},   {}};
  return makePng(spec);
}

std::vector<uint8_t> jpegClaimingSize(uint16_t width, uint16_t height) {
  std::vector<uint8_t> jpeg = makeJpeg(8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, 0x40));
  // The baseline frame marker: FF C0, length (2), precision (1), height (2), width (2).
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      return jpeg;
    }
  }
  throw std::runtime_error("fixture JPEG has no baseline frame marker");
}

std::vector<uint8_t> withExifOrientation(const std::vector<uint8_t>& jpeg, uint16_t orientation,
                                         bool bigEndian) {
  // The APP1 payload is the Exif identifier with its two zero bytes, then a TIFF header and one
  // directory.
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
  auto put16 = [&](uint16_t v) {
    const uint8_t high = static_cast<uint8_t>(v >> 8), low = static_cast<uint8_t>(v);
    exif.push_back(bigEndian ? high : low);
    exif.push_back(bigEndian ? low : high);
  };
  // A 32-bit value is written as two 16-bit halves, the high half first in Motorola order and the
  // low half first in Intel order.
  auto put32 = [&](uint32_t v) {
    if (bigEndian)
      put16(static_cast<uint16_t>(v >> 16)), put16(static_cast<uint16_t>(v));
    else
      put16(static_cast<uint16_t>(v)), put16(static_cast<uint16_t>(v >> 16));
  };
  exif.push_back(bigEndian ? 'M' : 'I');
  exif.push_back(bigEndian ? 'M' : 'I');
  put16(42);  // TIFF
  // TIFF offsets count from the byte-order mark, and the header is 8 bytes long: 2 for the order,
  // 2 for 42 and 4 for this offset.
  put32(8);   // the first directory follows the header
  put16(1);   // one entry: Orientation, SHORT, one value
  // Tag 0x0112, type 3 (SHORT), count 1, then the value, padded with a zero half to fill the
  // 4-byte value field.
  put16(0x0112), put16(3), put32(1), put16(orientation), put16(0);
  put32(0);  // no further directory
  // The segment length counts its own two bytes: the payload is 6 + 26 = 32 bytes, so the length
  // is 34.
  const size_t length = exif.size() + 2;
  const uint8_t marker[] = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length)};
  // The start marker, the segment, then the rest of the file.
  std::vector<uint8_t> out(jpeg.size() + sizeof marker + exif.size());
  // The new segment goes right after the start-of-image marker, ahead of every segment of the
  // encoded file.
  auto at = std::copy_n(jpeg.begin(), 2, out.begin());
  at = std::copy(std::begin(marker), std::end(marker), at);
  at = std::copy(exif.begin(), exif.end(), at);
  std::copy(jpeg.begin() + 2, jpeg.end(), at);
  return out;
}

}  // namespace image_fixtures
