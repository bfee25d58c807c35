#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/run_loop.h"
#include "support/test_support.h"
#include "ui/image.h"
#include "ui/photo_album.h"

namespace {

namespace fs = std::filesystem;
using ui::Image;

std::shared_ptr<Image> sampleImage() {
  // 3 x 2 premultiplied ARGB: a row of red, green, half-blue over a row of white, clear, black.
  const std::vector<uint32_t> argb = {0xFFFF0000u, 0xFF00FF00u, 0x80000080u,
                                      0xFFFFFFFFu, 0x00000000u, 0xFF000000u};
  std::vector<uint8_t> pixels(argb.size() * 4);
  std::memcpy(pixels.data(), argb.data(), pixels.size());
  return std::make_shared<Image>(3, 2, 1.0, std::move(pixels), 12);
}

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  return files;
}

struct Outcome {
  int calls = 0;
  std::shared_ptr<Image> image;
  std::optional<foundation::Error> error;
};

ui::SaveCompletion recordInto(Outcome& outcome) {
  return [&outcome](std::shared_ptr<Image> image, std::optional<foundation::Error> error) {
    ++outcome.calls;
    outcome.image = std::move(image);
    outcome.error = std::move(error);
  };
}

class PhotoAlbumTest : public ::testing::Test {
 protected:
  testing_support::ManualClockScope clock;
  testing_support::TempDir temp;
};

TEST_F(PhotoAlbumTest, WritesAPngOfThePictureAndAnswersLaterOnTheLoop) {
  const fs::path album = temp.path() / "Photos";  // not there yet: the album makes it
  ui::setSavedPhotosAlbumDirectory(album);
  auto image = sampleImage();
  Outcome first, second;

  ui::writeImageToSavedPhotosAlbum(image, recordInto(first));
  ui::writeImageToSavedPhotosAlbum(image, recordInto(second));
  EXPECT_EQ(first.calls, 0);  // never inside the call
  foundation::RunLoop::main().runPending();
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_FALSE(first.error.has_value());
  EXPECT_EQ(first.image, image);

  const auto files = filesIn(album);
  ASSERT_EQ(files.size(), 2u);  // two pictures, two names, and no temporary files left
  const std::regex name(R"(IMG_\d{8}_\d{6}_\d+\.png)");
  for (const auto& file : files) {
    EXPECT_TRUE(std::regex_match(file.filename().string(), name)) << file;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto saved = Image::fromData(bytes);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->pixelWidth(), 3);
    ASSERT_EQ(saved->pixelHeight(), 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(saved->pixelAt(x, y), image->pixelAt(x, y));
    }
  }
  foundation::RunLoop::main().runPending();
  EXPECT_EQ(first.calls, 1);  // once only
}

TEST_F(PhotoAlbumTest, FailuresAnswerAnErrorOnceAndLeaveNothingBehind) {
  const fs::path blocker = temp.path() / "blocker";
  std::ofstream(blocker) << "a plain file";
  struct Case {
    const char* what;
    fs::path album;
    std::shared_ptr<Image> image;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"album is a file", blocker, sampleImage(), "Not a directory"},
      {"album inside a file", blocker / "Photos", sampleImage(), "Not a directory"},
      {"no picture", temp.path() / "Photos", nullptr, "There is no picture"},
      {"empty picture", temp.path() / "Photos", std::make_shared<Image>(0, 0, 1, std::vector<uint8_t>{}, 0),
       "The picture could not be encoded"},
  };
  for (const auto& c : cases) {
    ui::setSavedPhotosAlbumDirectory(c.album);
    Outcome outcome;
    ui::writeImageToSavedPhotosAlbum(c.image, recordInto(outcome));
    EXPECT_EQ(outcome.calls, 0) << c.what;
    foundation::RunLoop::main().runPending();
    foundation::RunLoop::main().runPending();
    EXPECT_EQ(outcome.calls, 1) << c.what;
    ASSERT_TRUE(outcome.error.has_value()) << c.what;
    EXPECT_EQ(outcome.error->domain, "QVPhotoAlbumErrorDomain");
    EXPECT_LT(outcome.error->code, 0);
    EXPECT_EQ(outcome.error->localizedDescription,
              "The picture could not be written to the album: " + c.reason)
        << c.what;
  }
  EXPECT_EQ(filesIn(temp.path()), (std::vector<fs::path>{blocker}));
}

}  // namespace
