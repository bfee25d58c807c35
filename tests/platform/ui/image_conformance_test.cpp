// Public test pictures nobody on this project made: PngSuite and libjpeg-turbo's test images
// (tests/data, with their licences). Every one that decodes keeps exactly its pixels through
// decoding and the PNG the album writes (8 bits a channel; 16-bit values to the nearest 8-bit
// one); every broken one is refused with a reason.
// jpeglib.h needs FILE and size_t declared before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/image.h"

namespace {

namespace fs = std::filesystem;
using ui::Image;
using ui::Rgba;

const fs::path kData = QV_TEST_DATA_DIR;

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The reference: straight RGBA as libpng's own reader gives it with the plainest transforms, one
// pixel after another, rows top first. Empty when libpng refuses the file.
std::vector<Rgba> referencePng(const std::vector<uint8_t>& bytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<Rgba> pixels;
  struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
  } source{&bytes};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &source, [](png_structp p, png_bytep out, size_t count) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    if (count > s->bytes->size() - s->at) png_error(p, "cut");
    std::copy_n(s->bytes->data() + s->at, count, out);
    s->at += count;
  });
  png_read_info(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info),
                    height = png_get_image_height(png, info);
  std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = raw.data() + static_cast<size_t>(y) * width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  for (size_t i = 0; i < raw.size(); i += 4)
    pixels.push_back({raw[i], raw[i + 1], raw[i + 2], raw[i + 3]});
  return pixels;
}

// The reference for JPEG: libjpeg's RGB output, as its own djpeg writes it.
std::vector<Rgba> referenceJpeg(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  std::vector<Rgba> pixels;
  std::vector<uint8_t> row(static_cast<size_t>(cinfo.output_width) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (size_t i = 0; i < row.size(); i += 3)
      pixels.push_back({row[i], row[i + 1], row[i + 2], 255});
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

std::vector<Rgba> pixelsOf(const Image& image) {
  std::vector<Rgba> pixels;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) pixels.push_back(image.pixelAt(x, y));
  }
  return pixels;
}

// The first pixel where two pictures differ, for a readable failure.
std::string firstDifference(const std::vector<Rgba>& got, const std::vector<Rgba>& expected,
                            int width) {
  if (got.size() != expected.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == expected[i]) continue;
    const auto& g = got[i];
    const auto& e = expected[i];
    return "at " + std::to_string(i % static_cast<size_t>(width)) + "," +
           std::to_string(i / static_cast<size_t>(width)) + ": " + std::to_string(g.r) + " " +
           std::to_string(g.g) + " " + std::to_string(g.b) + " " + std::to_string(g.a) +
           " instead of " + std::to_string(e.r) + " " + std::to_string(e.g) + " " +
           std::to_string(e.b) + " " + std::to_string(e.a);
  }
  return {};
}

std::vector<std::string> picturesIn(const fs::path& folder, const std::string& extension) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void expectKeptExactly(const fs::path& file, bool jpeg) {
  const auto bytes = readFile(file);
  ASSERT_FALSE(bytes.empty()) << file;
  const std::vector<Rgba> expected = jpeg ? referenceJpeg(bytes) : referencePng(bytes);
  ASSERT_FALSE(expected.empty()) << file;

  const Image::Decoded decoded = Image::decode(bytes);
  ASSERT_NE(decoded.image, nullptr) << decoded.problem;
  const int width = decoded.image->pixelWidth();
  EXPECT_EQ(firstDifference(pixelsOf(*decoded.image), expected, width), "") << "decoded";

  const auto png = decoded.image->pngData();
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(firstDifference(referencePng(*png), expected, width), "") << "saved";
}

class PngSuiteTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PngSuiteTest, KeepsEveryPixelOrRefusesABrokenFile) {
  const fs::path file = kData / "pngsuite" / GetParam();
  if (GetParam().front() != 'x') {
    expectKeptExactly(file, false);
    return;
  }
  const Image::Decoded decoded = Image::decode(readFile(file));
  EXPECT_EQ(decoded.image, nullptr);
  EXPECT_FALSE(decoded.problem.empty());
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, PngSuiteTest,
                         ::testing::ValuesIn(picturesIn(kData / "pngsuite", ".png")), testName);

class JpegTestImagesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(JpegTestImagesTest, KeepsEveryPixel) {
  expectKeptExactly(kData / "jpeg-testimages" / GetParam(),
                    fs::path(GetParam()).extension() == ".jpg");
}

INSTANTIATE_TEST_SUITE_P(Files, JpegTestImagesTest,
                         ::testing::Values("testorig.jpg", "testimgari.jpg", "testimgint.jpg",
                                           "testorig.png", "monkey16.png"),
                         testName);

// A valid 12-bit JPEG is a form this build does not read, not a damaged file.
TEST(JpegTestImagesTest, TwelveBitJpegIsAFormNotSupported) {
  const Image::Decoded decoded =
      Image::decode(readFile(kData / "jpeg-testimages" / "monkey12.jpg"));
  EXPECT_EQ(decoded.image, nullptr);
  EXPECT_EQ(decoded.problem,
            "a JPEG of 12 bits a sample, a form that is not supported (only 8-bit JPEG pictures "
            "are read)");
}

}  // namespace
