/*
 * Tests ui::Image on decoding PNG and JPEG bytes, encoding back to PNG, the limits that refuse
 * oversized or overlong pictures, and EXIF orientation. The test pictures come from
 * image_fixtures, which writes them with libpng and libjpeg or patches their headers. Decoded
 * pixels are read back with pixelAt and compared as straight RGBA. The limit tests wrap each
 * decode in allocation_watch::start and stop and require the value stop returns to stay under 64
 * KiB. layoutOf unpacks an encoded PNG with zlib to check its colour type and row filters.
 */
#include "ui/image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "allocation_watch.h"
#include "image_fixtures.h"

namespace {

using image_fixtures::makeJpeg;
using image_fixtures::makePng;
using image_fixtures::PngSpec;
using image_fixtures::pngSpec;
using ui::Image;
using ui::Rgba;

// Gives the shared-pointer form, null when the bytes are refused; Image::decode also gives the
// reason.
std::shared_ptr<Image> decode(const std::vector<uint8_t>& bytes) {
  return Image::fromData(bytes);
}

struct PngCase {
  const char* what;
  PngSpec spec;
  std::vector<Rgba> expected;  // row by row
};

TEST(ImageDecodeTest, ReadsPngInEveryLayout) {
  // halfBlue's alpha of 128 comes from 0x80 in the 8-bit files and from 0x8000 in the 16-bit one,
  // since 32768 / 257 is 127.5, rounded to 128.
  const Rgba red{255, 0, 0, 255}, halfBlue{0, 0, 255, 128}, clear{0, 0, 0, 0},
      grey{85, 85, 85, 255};
  // Pixels come out exactly as the file holds them: straight alpha, 16-bit to the nearest 8-bit.
  const std::vector<PngCase> cases = {
      {"RGBA 8-bit",
       pngSpec(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8,
               {{255, 0, 0, 255, 0, 0, 255, 128}, {0, 0, 0, 0, 255, 255, 255, 255}}),
       {red, halfBlue, clear, {255, 255, 255, 255}}},
      {"RGB 8-bit",
       pngSpec(2, 1, PNG_COLOR_TYPE_RGB, 8, {{255, 0, 0, 0, 255, 0}}),
       {red, {0, 255, 0, 255}}},
      {"RGBA 16-bit",
       pngSpec(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {{0, 0, 0, 0, 0xFF, 0xFF, 0x80, 0x00}}),
       {halfBlue}},
      {"RGB 16-bit to the nearest 8-bit value",
       pngSpec(1, 1, PNG_COLOR_TYPE_RGB, 16, {{0x12, 0xFF, 0x80, 0x80, 0x00, 0xC0}}),
       {{0x13, 0x80, 0x01, 255}}},  // cutting the low byte would give 0x12 and 0x00
      {"grey 8-bit",
       pngSpec(2, 1, PNG_COLOR_TYPE_GRAY, 8, {{85, 255}}),
       {grey, {255, 255, 255, 255}}},
      {"grey 1-bit",
       pngSpec(3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0b10100000}}),
       {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
      {"grey with alpha",
       pngSpec(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{255, 128}}),
       {{255, 255, 255, 128}}},
      {"palette with transparency",
       pngSpec(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1, 2}}, false, {255, 0, 0, 0, 0, 255, 9, 9, 9},
               {255, 128, 0}),
       {red, halfBlue, {9, 9, 9, 0}}},  // a clear pixel keeps its colour too
      {"faint colours keep their values",
       pngSpec(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{200, 101, 7, 3, 17, 250, 99, 1}}),
       {{200, 101, 7, 3}, {17, 250, 99, 1}}},
      {"interlaced",
       pngSpec(3, 3, PNG_COLOR_TYPE_RGB, 8,
               {{255, 0, 0, 0, 0, 0, 255, 0, 0},
                {0, 0, 0, 85, 85, 85, 0, 0, 0},
                {255, 0, 0, 0, 0, 0, 255, 0, 0}},
               true),
       {red, {0, 0, 0, 255}, red, {0, 0, 0, 255}, grey, {0, 0, 0, 255}, red, {0, 0, 0, 255}, red}},
  };
  // In the RGB 16-bit case, 0x12FF is 4863 and 4863 / 257 is about 18.9, giving 0x13; 0x8080 / 257
  // is exactly 0x80; 0x00C0 / 257 is about 0.75, giving 1. In the 1-bit case the first three bits,
  // 1 0 1, give white, black, white.
  for (const auto& c : cases) {
    // Each spec is written with libpng and read back by the decoder under test, and every decoded
    // picture must have scale 1.
    auto image = decode(makePng(c.spec));
    ASSERT_NE(image, nullptr) << c.what;
    EXPECT_EQ(image->pixelWidth(), c.spec.width) << c.what;
    EXPECT_EQ(image->pixelHeight(), c.spec.height) << c.what;
    EXPECT_EQ(image->scale(), 1) << c.what;
    for (int y = 0; y < c.spec.height; ++y) {
      for (int x = 0; x < c.spec.width; ++x) {
        EXPECT_EQ(image->pixelAt(x, y), c.expected[static_cast<size_t>(y * c.spec.width + x)])
            << c.what << " at " << x << "," << y;
      }
    }
  }
}

TEST(ImageDecodeTest, ReadsJpegInGreyRgbAndCmyk) {
  struct Case {
    const char* what;
    int components;
    std::vector<uint8_t> pixel;  // one pixel's components; the picture is 8x8 of it
    Rgba expected;
  };
  // For CMYK, C 255 and Y 255 mean no cyan and no yellow ink, M 0 means full magenta and K 255
  // means no black, so the picture is magenta, RGB (255, 0, 255).
  const std::vector<Case> cases = {
      {"RGB", 3, {200, 40, 90}, {200, 40, 90, 255}},
      {"grey", 1, {120}, {120, 120, 120, 255}},
      // Adobe CMYK is stored inverted: 255 means no ink.
      {"CMYK", 4, {255, 0, 255, 255}, {255, 0, 255, 255}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> pixels;
    // 64 copies of the one pixel make the 8 x 8 picture, a flat colour that JPEG reproduces
    // closely.
    for (int i = 0; i < 64; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
    auto image = decode(makeJpeg(8, 8, c.components, pixels));
    ASSERT_NE(image, nullptr) << c.what;
    EXPECT_EQ(image->pixelWidth(), 8);
    EXPECT_EQ(image->scale(), 1);
    // Any interior pixel would do; the tolerance of 3 allows for the lossy coding.
    const Rgba got = image->pixelAt(3, 4);
    EXPECT_NEAR(got.r, c.expected.r, 3) << c.what;
    EXPECT_NEAR(got.g, c.expected.g, 3) << c.what;
    EXPECT_NEAR(got.b, c.expected.b, 3) << c.what;
    EXPECT_EQ(got.a, 255) << c.what;
  }
}

TEST(ImageDecodeTest, RefusesAbsurdSizesBeforeAllocatingPixels) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // 8193 x 8192 is 67117056 pixels. pngClaimingSize writes an RGBA file, so the limit with
  // transparency applies to it, and a zero width is refused as well.
  const std::vector<Case> cases = {
      {"PNG 100000 x 100000", image_fixtures::pngClaimingSize(100000, 100000)},
      {"PNG wider than 32768", image_fixtures::pngClaimingSize(32769, 1)},
      {"PNG taller than 32768", image_fixtures::pngClaimingSize(1, 32769)},
      {"PNG over the pixel limit", image_fixtures::pngClaimingSize(8193, 8192)},
      {"PNG empty", image_fixtures::pngClaimingSize(0, 10)},
      {"JPEG 60000 x 60000", image_fixtures::jpegClaimingSize(60000, 60000)},
      {"JPEG wider than 32768", image_fixtures::jpegClaimingSize(40000, 1)},
      {"JPEG over the pixel limit", image_fixtures::jpegClaimingSize(8193, 8192)},
  };
  for (const auto& c : cases) {
    // Only the decode is watched; the fixture bytes were built before.
    allocation_watch::start();
    auto image = decode(c.bytes);
    const size_t largest = allocation_watch::stop();
    EXPECT_EQ(image, nullptr) << c.what;
    // A pixel buffer for even 32769 RGBA pixels, at 131076 bytes, would exceed this bound, so a
    // refusal has to come from the header alone.
    EXPECT_LT(largest, 64u * 1024) << c.what;
  }
}

TEST(ImageDecodeTest, TruncatedCorruptAndForeignBytesGiveNoPicture) {
  // Starts with no rows; the loop below adds 16 rows of 48 bytes (16 RGB pixels) in a varied
  // pattern, so the data does not compress to a trivial stream.
  PngSpec spec = image_fixtures::pngSpec(16, 16, PNG_COLOR_TYPE_RGB, 8, {});
  for (int y = 0; y < 16; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 48; ++x) row.push_back(static_cast<uint8_t>((x * 37 + y * 101) & 0xFF));
    spec.rows.push_back(row);
  }
  const auto png = makePng(spec);
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 32 * 32 * 3; ++i) rgb.push_back(static_cast<uint8_t>((i * 7) & 0xFF));
  const auto jpeg = makeJpeg(32, 32, 3, rgb);
  // Both intact files must decode, so each refusal below comes from the damage alone.
  ASSERT_NE(decode(png), nullptr);
  ASSERT_NE(decode(jpeg), nullptr);

  auto cut = [](const std::vector<uint8_t>& b, size_t n) {
    return std::vector<uint8_t>(b.begin(), b.begin() + n);
  };
  auto withEndMarker = [](std::vector<uint8_t> b) {
    // Appends an end-of-image marker so the cut scan ends as a complete file would; the decoder
    // must still notice the missing data.
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
  };
  auto flipped = [](std::vector<uint8_t> b, size_t at) {
    // XOR with 0x5A changes four bits, so the byte always differs from before.
    b[at] ^= 0x5A;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // PNG offsets: 8 leaves the signature alone, 20 falls inside the IHDR data, and 33 is just past
  // the IHDR chunk (8 + 4 + 4 + 13 + 4). The last 12 bytes are the empty IEND chunk, so size - 13
  // also drops the last byte before it. Byte 18 lies in the width field, so the header no longer
  // matches its CRC.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"not a picture", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
      {"PNG signature only", cut(png, 8)},
      {"PNG cut in the header", cut(png, 20)},
      {"PNG cut after the header", cut(png, 33)},
      {"PNG cut in the data", cut(png, png.size() / 2)},
      {"PNG cut before the data's checksum", cut(png, png.size() - 13)},
      {"PNG header damaged", flipped(png, 18)},
      {"PNG data damaged", flipped(png, png.size() / 2)},
      {"JPEG marker only", cut(jpeg, 3)},
      {"JPEG cut in the tables", cut(jpeg, 40)},
      {"JPEG cut in the scan", cut(jpeg, jpeg.size() / 2)},
      {"JPEG scan cut short before its end marker", withEndMarker(cut(jpeg, jpeg.size() / 2))},
      {"JPEG marker then noise", {0xFF, 0xD8, 0xFF, 0x13, 0x37, 0x00, 0x42, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), nullptr) << c.what;
}

TEST(ImageEncodeTest, PngDataKeepsThePixels) {
  // Premultiplied ARGB in native order: opaque red, half-transparent blue, clear, opaque white.
  const std::vector<uint32_t> argb = {0xFFFF0000u, 0x80000080u, 0x00000000u, 0xFFFFFFFFu};
  std::vector<uint8_t> pixels(argb.size() * 4);
  // memcpy keeps each uint32_t in native byte order, and that is the layout the constructor
  // receives.
  std::memcpy(pixels.data(), argb.data(), pixels.size());
  // 2 x 2 pixels at scale 2, where 8 is one row of 2 pixels at 4 bytes each, so the size in points
  // is 1 x 1.
  Image image(2, 2, 2.0, pixels, 8);
  EXPECT_EQ(image.size(), (ui::Size{1, 1}));

  auto png = image.pngData();
  ASSERT_TRUE(png.has_value());
  auto decoded = decode(*png);
  ASSERT_NE(decoded, nullptr);
  // The PNG carries no scale, so the decoded copy comes back at scale 1 while the source is at 2.
  EXPECT_EQ(decoded->scale(), 1);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(decoded->pixelAt(x, y), image.pixelAt(x, y)) << x << "," << y;
  }
  // 0x80000080 is alpha 0x80 with blue premultiplied to 0x80; once the alpha is divided out, blue
  // is back at 255.
  EXPECT_EQ(image.pixelAt(1, 0), (Rgba{0, 0, 255, 128}));
  EXPECT_EQ(image.pixelAt(2, 0), (Rgba{}));  // outside: nothing

  EXPECT_FALSE(Image(0, 0, 1, {}, 0).pngData().has_value());
  // 4 rows of 16 bytes need 64 bytes, but only 8 are given.
  EXPECT_FALSE(Image(4, 4, 1, std::vector<uint8_t>(8), 16).pngData().has_value());  // too few bytes
}

// Pictures whose decoding work or memory the limits bound: each is refused with a clear
// problem, before its pixels are allocated, or read in full when it stays within them.
struct LimitCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  const char* problem;  // nullptr: the picture is read
};

class ImageLimitsTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ImageLimitsTest, RefusesWorkBeyondTheLimitsWithAClearProblem) {
  // The bytes are built before the watch starts, so only the decode's allocations count.
  const auto bytes = GetParam().bytes();
  allocation_watch::start();
  const Image::Decoded decoded = Image::decode(bytes);
  const size_t largest = allocation_watch::stop();
  if (!GetParam().problem) {
    ASSERT_NE(decoded.image, nullptr) << decoded.problem;
    EXPECT_EQ(decoded.problem, "");
    return;
  }
  EXPECT_EQ(decoded.image, nullptr);
  EXPECT_EQ(decoded.problem, GetParam().problem);
  // The allocation bound applies only to refusals, since a picture that is read needs its full
  // pixel buffer.
  EXPECT_LT(largest, 64u * 1024);
}

// 8192 x 8192 is 67108864 pixels, above the limit without transparency. 7000 x 7000 is 49000000,
// within that limit but above the one with transparency, which applies to the RGBA file that
// pngClaimingSize writes.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ImageLimitsTest,
    ::testing::Values(
        LimitCase{"PngBombOf8192x8192Grey1Bit", [] { return image_fixtures::greyPngBomb(8192); },
                  "a picture of 8192 x 8192 pixels (at most 55924053 pixels without transparency "
                  "and 32768 a side are read)"},
        // A 49 MP photo, as phones take them, is read whole.
        LimitCase{"PngOf7000x7000Grey1BitWithinTheBudget",
                  [] { return image_fixtures::greyPngBomb(7000); }, nullptr},
        LimitCase{"PngOf7000x7000WithTransparency",
                  [] { return image_fixtures::pngClaimingSize(7000, 7000); },
                  "a picture of 7000 x 7000 pixels (at most 41943040 pixels with transparency and "
                  "32768 a side are read)"},
        LimitCase{"JpegClaiming60000x60000",
                  [] { return image_fixtures::jpegClaimingSize(60000, 60000); },
                  "a picture of 60000 x 60000 pixels (at most 55924053 pixels without transparency "
                  "and 32768 a side are read)"},
        LimitCase{"ProgressiveJpegOf100Scans",
                  [] { return image_fixtures::progressiveJpegWithScans(100); }, nullptr},
        LimitCase{"ProgressiveJpegOf101Scans",
                  [] { return image_fixtures::progressiveJpegWithScans(101); },
                  "a progressive JPEG of more than 100 scans"},
        LimitCase{"ProgressiveJpegOf60000Scans",
                  [] { return image_fixtures::progressiveJpegWithScans(60000); },
                  "a progressive JPEG of more than 100 scans"},
        LimitCase{"DamagedPng", [] { return image_fixtures::pngClaimingSize(0, 10); },
                  "a damaged or cut-off PNG picture"},
        LimitCase{"CutJpeg",
                  [] {
                    auto b = image_fixtures::progressiveJpegWithScans(10);
                    // Halving the file drops its second half, including the end-of-image marker.
                    b.resize(b.size() / 2);
                    return b;
                  },
                  "a damaged or cut-off JPEG picture"},
        LimitCase{"NoPicture", [] { return std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}; },
                  "bytes that are no PNG or JPEG picture"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(ImageLimitsTest, BombIsSmall) {
  // The bomb is what a page could send: a few KB that would decode to 64 Mi pixels.
  EXPECT_LT(image_fixtures::greyPngBomb(8192).size(), 16u * 1024);
}

// The PNG file's colour type (IHDR byte 9) and the filter byte of every row, read back with zlib.
struct PngLayout {
  int colorType = -1;
  std::vector<int> rowFilters;
};

// Walks the chunks after the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte
// type, the data and a 4-byte CRC, so the next one starts 12 + length bytes on.
PngLayout layoutOf(const std::vector<uint8_t>& png, int width, int height) {
  PngLayout layout;
  std::vector<uint8_t> compressed;
  for (size_t at = 8; at + 8 <= png.size();) {
    const size_t length =
        size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const uint8_t* data = png.data() + at + 8;
    if (type == "IHDR") layout.colorType = data[9];
    // The image data may span several IDAT chunks, and their contents are joined into one zlib
    // stream.
    if (type == "IDAT") compressed.insert(compressed.end(), data, data + length);
    at += 12 + length;
  }
  // Only 8-bit RGB or RGBA output is expected here, at 3 or 4 bytes a pixel.
  const size_t channels = layout.colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
  // Each unpacked row begins with its filter byte, so 3 RGBA pixels take 1 + 12 = 13 bytes a row.
  const size_t rowBytes = 1 + static_cast<size_t>(width) * channels;
  std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(height));
  uLongf rawLength = raw.size();
  // The stream must inflate to exactly height rows; on any mismatch rowFilters stays empty, and
  // the test's comparison then fails.
  if (uncompress(raw.data(), &rawLength, compressed.data(), compressed.size()) != Z_OK ||
      rawLength != raw.size()) {
    return layout;
  }
  for (int y = 0; y < height; ++y)
    layout.rowFilters.push_back(raw[static_cast<size_t>(y) * rowBytes]);
  return layout;
}

struct EncodeCase {
  const char* name;
  std::vector<uint32_t> argb;  // 3 x 2, premultiplied, native order
  int colorType;
};

class PngEncodeLayoutTest : public ::testing::TestWithParam<EncodeCase> {};

// Written fast: RGB when nothing is transparent (no alpha channel to carry), every row with the
// one fixed filter "sub", and the same pixels read back.
TEST_P(PngEncodeLayoutTest, KeepsThePixelsInTheLeanestLayout) {
  std::vector<uint8_t> pixels(GetParam().argb.size() * 4);
  std::memcpy(pixels.data(), GetParam().argb.data(), pixels.size());
  // 3 x 2 pixels at scale 1, with 12 bytes a row.
  const Image image(3, 2, 1.0, pixels, 12);
  const auto png = image.pngData();
  ASSERT_TRUE(png.has_value());

  const PngLayout layout = layoutOf(*png, 3, 2);
  EXPECT_EQ(layout.colorType, GetParam().colorType);
  // PNG_FILTER_VALUE_SUB is filter type 1, which predicts each byte from the matching byte of the
  // pixel to its left.
  EXPECT_EQ(layout.rowFilters, (std::vector<int>{PNG_FILTER_VALUE_SUB, PNG_FILTER_VALUE_SUB}));
  const auto decoded = decode(*png);
  ASSERT_NE(decoded, nullptr);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(decoded->pixelAt(x, y), image.pixelAt(x, y)) << x << "," << y;
  }
}

// Each case changes one pixel of the same six: all opaque gives RGB, and a single half-transparent
// or fully clear pixel is enough for RGBA.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PngEncodeLayoutTest,
    ::testing::Values(
        EncodeCase{"OpaqueAsRgb",
                   {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF102030u, 0xFFFFFFFFu, 0xFF000000u},
                   PNG_COLOR_TYPE_RGB},
        EncodeCase{"OneHalfTransparentPixelAsRgba",
                   {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF102030u, 0x80000080u, 0xFF000000u},
                   PNG_COLOR_TYPE_RGB_ALPHA},
        EncodeCase{"OneClearPixelAsRgba",
                   {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF102030u, 0xFFFFFFFFu, 0x00000000u},
                   PNG_COLOR_TYPE_RGB_ALPHA}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

// A camera stores the picture as its sensor saw it and records in EXIF how to turn it upright.
// The upright picture here is 64 x 32 with four coloured quarters; each case stores it as that
// orientation says (worked out by hand: which colour lies in which stored corner).
struct OrientationCase {
  const char* name;
  uint16_t orientation;
  bool turned;                 // stored 32 x 64
  std::array<Rgba, 4> stored;  // top-left, top-right, bottom-left, bottom-right as stored
};

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

class JpegOrientationTest : public ::testing::TestWithParam<std::tuple<OrientationCase, bool>> {};

TEST_P(JpegOrientationTest, DecodesUpright) {
  const auto& [c, bigEndian] = GetParam();
  // Orientations that turn the picture store the 64 x 32 upright picture as 32 x 64.
  const int width = c.turned ? 32 : 64, height = c.turned ? 64 : 32;
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // (lower half) * 2 + (right half) gives 0 for top-left, 1 for top-right, 2 for bottom-left
      // and 3 for bottom-right, the order of stored.
      const Rgba colour = c.stored[static_cast<size_t>((y >= height / 2) * 2 + (x >= width / 2))];
      rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
    }
  }
  const auto jpeg = image_fixtures::withExifOrientation(makeJpeg(width, height, 3, rgb),
                                                        c.orientation, bigEndian);
  const auto image = decode(jpeg);
  ASSERT_NE(image, nullptr);
  // Whatever the stored shape, the decoded picture must come out upright at 64 x 32.
  ASSERT_EQ(image->pixelWidth(), 64);
  ASSERT_EQ(image->pixelHeight(), 32);
  // The centres of the four upright quarters, far from their borders.
  const std::array<std::pair<int, int>, 4> centres = {{{16, 8}, {48, 8}, {16, 24}, {48, 24}}};
  const std::array<Rgba, 4> upright = {kRed, kGreen, kBlue, kWhite};
  for (size_t i = 0; i < 4; ++i) {
    const Rgba got = image->pixelAt(centres[i].first, centres[i].second);
    // A tolerance of 8 allows for the JPEG error next to the sharp colour borders.
    EXPECT_NEAR(got.r, upright[i].r, 8) << "quarter " << i;
    EXPECT_NEAR(got.g, upright[i].g, 8) << "quarter " << i;
    EXPECT_NEAR(got.b, upright[i].b, 8) << "quarter " << i;
    EXPECT_EQ(got.a, 255);
  }
}

// Worked case: orientation 6 stores green, white, red, blue. Turning the stored 32 x 64 picture a
// quarter clockwise brings its bottom-left red to the top-left and its top-left green to the
// top-right, giving red, green, blue, white. Each case runs in both byte orders.
INSTANTIATE_TEST_SUITE_P(
    Exif, JpegOrientationTest,
    ::testing::Combine(
        ::testing::Values(
            OrientationCase{"Upright", 1, false, {kRed, kGreen, kBlue, kWhite}},
            OrientationCase{"MirroredLeftToRight", 2, false, {kGreen, kRed, kWhite, kBlue}},
            OrientationCase{"UpsideDown", 3, false, {kWhite, kBlue, kGreen, kRed}},
            OrientationCase{"MirroredTopToBottom", 4, false, {kBlue, kWhite, kRed, kGreen}},
            OrientationCase{"MirroredOnTheDiagonal", 5, true, {kRed, kBlue, kGreen, kWhite}},
            OrientationCase{"PortraitFromAPhone", 6, true, {kGreen, kWhite, kRed, kBlue}},
            OrientationCase{"MirroredOnTheOtherDiagonal", 7, true, {kWhite, kGreen, kBlue, kRed}},
            OrientationCase{"QuarterTurnClockwise", 8, true, {kBlue, kRed, kWhite, kGreen}},
            // Values outside 1 to 8 mean nothing: the picture is taken as stored.
            OrientationCase{"NoValidValue", 9, false, {kRed, kGreen, kBlue, kWhite}},
            OrientationCase{"Zero", 0, false, {kRed, kGreen, kBlue, kWhite}}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<OrientationCase, bool>>& info) {
      // Joins the case name and the byte order into the test name.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Motorola" : "Intel");
    });

// A damaged EXIF block is no reason to refuse the picture: it is taken as stored.
TEST(JpegOrientationTest, DamagedExifLeavesThePictureAsStored) {
  const auto jpeg = makeJpeg(16, 8, 3, std::vector<uint8_t>(16 * 8 * 3, 0x80));
  auto damaged = image_fixtures::withExifOrientation(jpeg, 6, false);
  // Offset 16 follows the start marker (2), the APP1 marker and length (4), the Exif identifier
  // (6), and the byte order with 42 (4). In Intel order that byte is the low byte, so the offset 8
  // becomes 255, past the 26-byte TIFF block.
  damaged[2 + 4 + 6 + 4] = 0xFF;  // the offset of the first directory points far beyond the block
  const auto image = decode(damaged);
  ASSERT_NE(image, nullptr);
  // Orientation 6 would have made the picture 8 x 16, so the stored 16 x 8 shows it was ignored.
  EXPECT_EQ(image->pixelWidth(), 16);
  EXPECT_EQ(image->pixelHeight(), 8);
}

}  // namespace
