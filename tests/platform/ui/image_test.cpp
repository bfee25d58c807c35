#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_watch.h"
#include "image_fixtures.h"
#include "ui/image.h"

namespace {

using image_fixtures::makeJpeg;
using image_fixtures::makePng;
using image_fixtures::PngSpec;
using image_fixtures::pngSpec;
using ui::Image;
using ui::Rgba;

std::shared_ptr<Image> decode(const std::vector<uint8_t>& bytes) { return Image::fromData(bytes); }

struct PngCase {
  const char* what;
  PngSpec spec;
  std::vector<Rgba> expected;  // row by row
};

TEST(ImageDecodeTest, ReadsPngInEveryLayout) {
  const Rgba red{255, 0, 0, 255}, halfBlue{0, 0, 255, 128}, clear{0, 0, 0, 0}, grey{85, 85, 85, 255};
  const std::vector<PngCase> cases = {
      {"RGBA 8-bit", pngSpec(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{255, 0, 0, 255, 0, 0, 255, 128}, {0, 0, 0, 0, 255, 255, 255, 255}}),
       {red, halfBlue, clear, {255, 255, 255, 255}}},
      {"RGB 8-bit", pngSpec(2, 1, PNG_COLOR_TYPE_RGB, 8, {{255, 0, 0, 0, 255, 0}}), {red, {0, 255, 0, 255}}},
      {"RGBA 16-bit", pngSpec(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {{0, 0, 0, 0, 0xFF, 0xFF, 0x80, 0x00}}),
       {halfBlue}},
      {"grey 8-bit", pngSpec(2, 1, PNG_COLOR_TYPE_GRAY, 8, {{85, 255}}), {grey, {255, 255, 255, 255}}},
      {"grey 1-bit", pngSpec(3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0b10100000}}),
       {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
      {"grey with alpha", pngSpec(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{255, 128}}), {{255, 255, 255, 128}}},
      {"palette with transparency",
       pngSpec(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1, 2}}, false, {255, 0, 0, 0, 0, 255, 9, 9, 9}, {255, 128, 0}),
       {red, halfBlue, clear}},
      {"interlaced", pngSpec(3, 3, PNG_COLOR_TYPE_RGB, 8,
                              {{255, 0, 0, 0, 0, 0, 255, 0, 0}, {0, 0, 0, 85, 85, 85, 0, 0, 0}, {255, 0, 0, 0, 0, 0, 255, 0, 0}},
                              true),
       {red, {0, 0, 0, 255}, red, {0, 0, 0, 255}, grey, {0, 0, 0, 255}, red, {0, 0, 0, 255}, red}},
  };
  for (const auto& c : cases) {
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
  const std::vector<Case> cases = {
      {"RGB", 3, {200, 40, 90}, {200, 40, 90, 255}},
      {"grey", 1, {120}, {120, 120, 120, 255}},
      // Adobe CMYK is stored inverted: 255 means no ink.
      {"CMYK", 4, {255, 0, 255, 255}, {255, 0, 255, 255}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 64; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
    auto image = decode(makeJpeg(8, 8, c.components, pixels));
    ASSERT_NE(image, nullptr) << c.what;
    EXPECT_EQ(image->pixelWidth(), 8);
    EXPECT_EQ(image->scale(), 1);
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
    allocation_watch::start();
    auto image = decode(c.bytes);
    const size_t largest = allocation_watch::stop();
    EXPECT_EQ(image, nullptr) << c.what;
    EXPECT_LT(largest, 64u * 1024) << c.what;
  }
}

TEST(ImageDecodeTest, TruncatedCorruptAndForeignBytesGiveNoPicture) {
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
  ASSERT_NE(decode(png), nullptr);
  ASSERT_NE(decode(jpeg), nullptr);

  auto cut = [](const std::vector<uint8_t>& b, size_t n) { return std::vector<uint8_t>(b.begin(), b.begin() + n); };
  auto withEndMarker = [](std::vector<uint8_t> b) {
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
  };
  auto flipped = [](std::vector<uint8_t> b, size_t at) {
    b[at] ^= 0x5A;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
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
  std::memcpy(pixels.data(), argb.data(), pixels.size());
  Image image(2, 2, 2.0, pixels, 8);
  EXPECT_EQ(image.size(), (ui::Size{1, 1}));

  auto png = image.pngData();
  ASSERT_TRUE(png.has_value());
  auto decoded = decode(*png);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->scale(), 1);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_EQ(decoded->pixelAt(x, y), image.pixelAt(x, y)) << x << "," << y;
  }
  EXPECT_EQ(image.pixelAt(1, 0), (Rgba{0, 0, 255, 128}));
  EXPECT_EQ(image.pixelAt(2, 0), (Rgba{}));  // outside: nothing

  EXPECT_FALSE(Image(0, 0, 1, {}, 0).pngData().has_value());
  EXPECT_FALSE(Image(4, 4, 1, std::vector<uint8_t>(8), 16).pngData().has_value());  // too few bytes
}

}  // namespace
