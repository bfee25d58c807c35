// The plug-ins in the real app, over the stdio bridge.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/error.h"
#include "image_fixtures.h"
#include "support/app_process.h"
#include "support/test_support.h"
#include "ui/image.h"

namespace {

using nlohmann::json;
using testing_support::AppProcess;
using testing_support::TempDir;

// Seconds each call waits for its answer before exec gives back nothing.
constexpr double kTimeout = 10;

class PluginsProcessTest : public ::testing::Test {
 protected:
  // Every app started by a test uses the fixture's data directory, so the test can inspect files
  // such as the album. Extra flags go after the fixed ones.
  std::unique_ptr<AppProcess> start(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--bridge", "stdio", "--data-dir", data_.path().string()};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<AppProcess>(args);
  }

  // One page call; answers the result for its callback id, or nothing within the timeout.
  static std::optional<json> exec(AppProcess& app, const std::string& service,
                                  const std::string& action, const json& args,
                                  const std::string& callbackId, double timeout = kTimeout) {
    return app.call(service, action, args, callbackId, timeout);
  }

  static json result(const std::string& callbackId, int status, const json& message) {
    return testing_support::resultMessage(callbackId, status, message);
  }

  // A fresh directory per test, since gtest builds a new fixture for each test.
  TempDir data_;
};

TEST_F(PluginsProcessTest, SettingsCommandIsStoredAndReadBack) {
  auto app = start();
  // Setting answers an empty message and the getter reads the value back. A key never set, such as
  // getQT, answers null with status 1.
  EXPECT_EQ(exec(*app, "SendCommand", "send", {"setFavColors", "red"}, "a"), result("a", 1, ""));
  EXPECT_EQ(exec(*app, "SendCommand", "send", {"getFavColors"}, "b"), result("b", 1, "red"));
  EXPECT_EQ(exec(*app, "SendCommand", "send", {"getQT"}, "c"), result("c", 1, nullptr));
}

TEST_F(PluginsProcessTest, BundleIdentifierTellsApplicationFromExtension) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--bundle-id", "com.x.QuilvorentaMessage"}, "extension"},
      {{}, "app"},
  };
  for (const auto& [flags, answer] : cases) {
    // Each case starts its own process, because the bundle identifier is given at launch.
    auto app = start(flags);
    EXPECT_EQ(exec(*app, "GetBundleId", "getBundleId", json::array(), "a"), result("a", 1, answer));
  }
}

TEST_F(PluginsProcessTest, MessageDataInTheApplicationIsNull) {
  auto app = start();
  EXPECT_EQ(exec(*app, "GetData", "getMessageData", json::array(), "a"), result("a", 1, nullptr));
}

TEST_F(PluginsProcessTest, PictureIsSavedAndBadBase64IsAnsweredAtOnce) {
  auto app = start();
  // Base64 containing white space is refused at once with status 9, before any album work.
  auto bad = exec(*app, "PhotoAlbumSaver", "saveImageDataToLibrary", {"aGVs bG8="}, "bad");
  EXPECT_EQ(*bad, result("bad", 9,
                         "saveImageDataToLibrary: argument 0 must be base64 text of a PNG or JPEG "
                         "picture (got text that is not strict base64)"));

  // A 2 x 2 picture at 4 bytes per pixel, so the stride is 2 * 4 = 8 and 16 bytes of 0xff fill it.
  ui::Image picture(2, 2, 1.0, std::vector<uint8_t>(16, 0xff), 8);
  std::string text = foundation::base64Encode(*picture.pngData());
  EXPECT_EQ(exec(*app, "PhotoAlbumSaver", "saveImageDataToLibrary", {text}, "good"),
            result("good", 1, "Image saved"));
  // The answer can arrive before the log line is read from stderr, so the log line is awaited.
  EXPECT_TRUE(app->waitForStderr("IMAGE SAVED!", kTimeout));
  auto album = data_.path() / "Photos";
  // Exactly one file was written to the Photos folder under the data directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(album), {}), 1);

  // Still answering after both.
  EXPECT_EQ(exec(*app, "GetBundleId", "getBundleId", json::array(), "after"),
            result("after", 1, "app"));
}

// The album's report on a picture it could not read, as the page receives it.
std::string unreadable(const std::string& problem) {
  // Builds the same description the album produces, so tests compare whole messages.
  return foundation::Error{
      "QVPhotoAlbumErrorDomain", -1001,
      "The picture could not be written to the album: could not read " + problem}
      .description();
}

struct HostilePicture {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  int status;
  std::function<std::string()> message;
  bool slow;  // decoded and written in full: the getter is answered first
};

class HostilePictureTest : public PluginsProcessTest,
                           public ::testing::WithParamInterface<HostilePicture> {};

// A hostile picture is refused, or written off the main loop, while a getter sent after it is
// answered; nothing ends the app.
TEST_P(HostilePictureTest, IsAnsweredAndDoesNotHoldOtherCalls) {
  const std::string text = foundation::base64Encode(GetParam().bytes());
  auto app = start();
  // Both requests are written before any reading, so the getter is already queued while the save
  // is handled.
  ASSERT_TRUE(app->writeLine(json{{"type", "exec"},
                                  {"service", "PhotoAlbumSaver"},
                                  {"action", "saveImageDataToLibrary"},
                                  {"args", {text}},
                                  {"callbackId", "save"}}));
  ASSERT_TRUE(app->writeLine(json{{"type", "exec"},
                                  {"service", "GetBundleId"},
                                  {"action", "getBundleId"},
                                  {"args", json::array()},
                                  {"callbackId", "get"}}));
  std::vector<std::string> order;
  std::optional<json> saved;
  // Records the first two results in arrival order. Each wait allows 60 s because a slow case
  // decodes and writes a large picture.
  while (order.size() < 2) {
    auto message =
        app->waitForMessage([](const json& m) { return m.value("type", "") == "result"; }, 60);
    ASSERT_TRUE(message) << "answers so far: " << order.size();
    order.push_back((*message)["callbackId"]);
    if (order.back() == "save") saved = message;
  }
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, result("save", GetParam().status, GetParam().message()));
  // Order is checked only for slow cases; a refused picture may be answered before or after the
  // getter.
  if (GetParam().slow) {
    EXPECT_EQ(order, (std::vector<std::string>{"get", "save"}));
  }
  // A later call is still answered, showing the process survived the picture.
  EXPECT_EQ(exec(*app, "GetBundleId", "getBundleId", json::array(), "after"),
            result("after", 1, "app"));
}

// 7477 x 7477 = 55905529 pixels, which is within the 55924053 budget, so that picture is decoded
// and saved.
INSTANTIATE_TEST_SUITE_P(
    Pictures, HostilePictureTest,
    ::testing::Values(
        HostilePicture{
            "PngBombOf8192x8192", [] { return image_fixtures::greyPngBomb(8192); }, 9,
            [] {
              // 8192 x 8192 = 67108864 pixels, which exceeds 55924053, so the album refuses the
              // picture.
              return unreadable(
                  "a picture of 8192 x 8192 pixels (at most 55924053 pixels without transparency "
                  "and 32768 a side are read)");
            },
            false},
        HostilePicture{"ProgressiveJpegOf60000Scans",
                       [] { return image_fixtures::progressiveJpegWithScans(60000); }, 9,
                       [] { return unreadable("a progressive JPEG of more than 100 scans"); },
                       false},
        HostilePicture{"PngBombJustWithinThePixelBudget",
                       [] { return image_fixtures::greyPngBomb(7477); }, 1,
                       [] { return std::string("Image saved"); }, true}),
    [](const ::testing::TestParamInfo<HostilePicture>& info) {
      // Each instance is named by its name field.
      return std::string(info.param.name);
    });

}  // namespace
