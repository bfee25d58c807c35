#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Plugins/GetBundleId/GetBundleId.h"
#include "Plugins/PhotoAlbumSaver/PhotoAlbumSaver.h"
#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "plugin_fixture.h"
#include "support/held_worker.h"
#include "ui/image.h"
#include "ui/photo_album.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using plugin_testing::attachedPlugin;
using plugin_testing::ExtensionViewController;

constexpr const char* kBadPicture =
    "saveImageDataToLibrary: argument 0 must be base64 text of a PNG or JPEG picture";

// A 3 x 2 opaque picture with a different colour in every pixel.
std::shared_ptr<ui::Image> samplePicture() {
  const ui::Rgba colours[] = {{255, 0, 0, 255},  {0, 255, 0, 255},    {0, 0, 255, 255},
                              {10, 20, 30, 255}, {200, 100, 50, 255}, {255, 255, 255, 255}};
  const int width = 3, height = 2, stride = width * 4;
  std::vector<uint8_t> pixels(stride * height);
  for (int i = 0; i < width * height; ++i) {
    const auto& c = colours[i];
    uint32_t argb = uint32_t{c.a} << 24 | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
    std::memcpy(&pixels[i * 4], &argb, 4);  // native byte order, as cairo keeps it
  }
  return std::make_shared<ui::Image>(width, height, 1.0, std::move(pixels), stride);
}

std::string base64Png(const ui::Image& image) {
  auto png = image.pngData();
  EXPECT_TRUE(png);
  return foundation::base64Encode(*png);
}

void expectSamePixels(const ui::Image& actual, const ui::Image& expected) {
  ASSERT_EQ(actual.pixelWidth(), expected.pixelWidth());
  ASSERT_EQ(actual.pixelHeight(), expected.pixelHeight());
  for (int y = 0; y < expected.pixelHeight(); ++y) {
    for (int x = 0; x < expected.pixelWidth(); ++x) {
      EXPECT_EQ(actual.pixelAt(x, y), expected.pixelAt(x, y)) << x << "," << y;
    }
  }
}

class PhotoAlbumSaverTest : public plugin_testing::PluginTest {
 protected:
  PhotoAlbumSaverTest() { ui::setSavedPhotosAlbumDirectory(album_); }
  ~PhotoAlbumSaverTest() override { ui::setSavedPhotosAlbumWorker(nullptr); }

  std::vector<fs::path> albumFiles() const {
    std::vector<fs::path> files;
    std::error_code ignored;
    if (fs::is_directory(album_, ignored)) {
      for (const auto& entry : fs::directory_iterator(album_)) files.push_back(entry.path());
    }
    return files;
  }
  // Lets the album finish what it has started and report it.
  void runLoop() {
    ui::waitForSavedPhotosAlbumWrites();
    foundation::RunLoop::main().runFor(1.0);
  }
  // Holds the album's worker: saves are accepted but not done until release().
  std::unique_ptr<testing_support::HeldWorker> holdAlbum() {
    auto held = std::make_unique<testing_support::HeldWorker>(ui::kMaxWaitingSaves);
    ui::setSavedPhotosAlbumWorker(held->worker());
    return held;
  }
  static json answer(const std::string& callbackId, int status, const std::string& message) {
    return {{"type", "result"},
            {"callbackId", callbackId},
            {"status", status},
            {"message", message},
            {"keepCallback", false}};
  }

  testing_support::TempDir dataDir_;
  fs::path album_ = dataDir_.path() / "Photos";
  foundation::LogCapture log_;
  std::shared_ptr<ui::Image> picture_ = samplePicture();
  std::string pictureText_ = base64Png(*picture_);
  std::shared_ptr<ExtensionViewController> controller_ =
      std::make_shared<ExtensionViewController>();
  std::shared_ptr<PhotoAlbumSaver> plugin_ = attachedPlugin<PhotoAlbumSaver>(controller_);
};

TEST_F(PhotoAlbumSaverTest, SavedPictureIsInTheAlbumAndAnsweredOnItsOwnCallback) {
  call(*plugin_, "s1", "saveImageDataToLibrary", json::array({pictureText_, "extra"}));
  EXPECT_EQ(resultCount(), 0u);  // the album answers later

  // The save in flight keeps the plug-in alive on its own.
  std::weak_ptr<PhotoAlbumSaver> weak = plugin_;
  plugin_.reset();
  runLoop();
  EXPECT_TRUE(weak.expired());

  auto files = albumFiles();
  ASSERT_EQ(files.size(), 1u);
  std::ifstream file(files[0], std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  auto saved = ui::Image::fromData(bytes);
  ASSERT_TRUE(saved);
  expectSamePixels(*saved, *picture_);

  EXPECT_TRUE(log_.contains("IMAGE SAVED!"));
  EXPECT_EQ(resultsFor("s1"), std::vector<json>{json::parse(R"({"type":"result",
      "callbackId":"s1","status":1,"message":"Image saved","keepCallback":false})")});
}

TEST_F(PhotoAlbumSaverTest, FailedWriteAnswersTheErrorWithItsFullDescription) {
  fs::create_directories(album_.parent_path());
  std::ofstream(album_) << "a file where the album folder should be";

  call(*plugin_, "s1", "saveImageDataToLibrary", json::array({pictureText_}));
  runLoop();

  auto results = resultsFor("s1");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["status"], 9);
  const std::string description = results[0]["message"];
  EXPECT_EQ(description.rfind("Error Domain=", 0), 0u) << description;
  EXPECT_NE(description.find("UserInfo="), std::string::npos) << description;
  EXPECT_TRUE(log_.contains("ERROR: " + description));
  EXPECT_FALSE(log_.contains("IMAGE SAVED!"));
}

// One callback id is shared: every save answers to the latest call of either action.
TEST_F(PhotoAlbumSaverTest, PendingSavesAnswerToTheLatestCall) {
  struct Case {
    std::string laterAction;
    json laterArguments;
    size_t answers;  // on the later call's callback
  };
  const Case cases[] = {
      {"sendImageToMessageExtension", json::array({pictureText_, nullptr, nullptr, nullptr}), 1},
      {"saveImageDataToLibrary", json::array({pictureText_}), 2},
  };
  for (const auto& c : cases) {
    call(*plugin_, "first", "saveImageDataToLibrary", json::array({pictureText_}));
    call(*plugin_, "later", c.laterAction, c.laterArguments);
    runLoop();

    EXPECT_TRUE(resultsFor("first").empty()) << c.laterAction;
    auto results = resultsFor("later");
    ASSERT_EQ(results.size(), c.answers) << c.laterAction;
    for (const auto& result : results) EXPECT_EQ(result["message"], "Image saved");
    EXPECT_EQ(plugin_->callbackId(), "later");
    bridge_.bridge().messages.clear();
  }
}

// Refused at once, on its own callback: the remembered id stays that of the latest taken call.
TEST_F(PhotoAlbumSaverTest, InputThatIsPlainlyNoPictureIsAnsweredAtOnceAndWritesNothing) {
  call(*plugin_, "taken", "sendImageToMessageExtension",
       json::array({pictureText_, nullptr, nullptr, nullptr}));
  const json badArguments[] = {
      json::array(),
      json::array({nullptr}),
      json::array({12}),
      json::array({true}),
      json::array({json::array({pictureText_})}),
      json::array({json::object({{"data", pictureText_}})}),
      json::array({"aGVs bG8="}),                              // white space
      json::array({"aGVsbG8"}),                                // not a multiple of four
      json::array({"data:image/png;base64," + pictureText_}),  // data-URL prefix
      json::array({" " + pictureText_.substr(1)}),             // white space first
      json::array({"aGVsbG8="}),                               // "hello": no picture
      json::array({""}),                                       // no bytes at all
  };
  int n = 0;
  for (const auto& arguments : badArguments) {
    std::string id = "bad" + std::to_string(++n);
    call(*plugin_, id, "saveImageDataToLibrary", arguments);

    auto results = resultsFor(id);
    ASSERT_EQ(results.size(), 1u) << arguments;
    EXPECT_EQ(results[0]["status"], 9) << arguments;
    EXPECT_EQ(results[0]["message"].get<std::string>().rfind(kBadPicture, 0), 0u) << arguments;
    EXPECT_EQ(plugin_->callbackId(), "taken");
  }
  runLoop();
  EXPECT_TRUE(albumFiles().empty());
  EXPECT_EQ(resultCount(), std::size(badArguments));
  EXPECT_FALSE(log_.contains("IMAGE SAVED!"));
}

// Text that starts like a picture's is read on the album's worker, never on the main loop: what
// is wrong further on is reported like a failed save, to the remembered id.
TEST_F(PhotoAlbumSaverTest, TextSpoiltPastItsStartIsReportedAsAFailedSave) {
  const std::string cases[] = {
      pictureText_.substr(0, 16) + "\n" +
          pictureText_.substr(16, pictureText_.size() - 17),     // a line break
      pictureText_.substr(0, pictureText_.size() - 4) + "A=A=",  // padding inside
  };
  for (const auto& text : cases) {
    ASSERT_EQ(text.size() % 4, 0u);
    bridge_.bridge().messages.clear();
    call(*plugin_, "s", "saveImageDataToLibrary", json::array({text}));
    EXPECT_EQ(resultCount(), 0u);
    runLoop();
    auto results = resultsFor("s");
    ASSERT_EQ(results.size(), 1u) << text;
    EXPECT_EQ(results[0]["status"], 9);
    EXPECT_NE(results[0]["message"].get<std::string>().find(
                  "could not read text that is not strict base64"),
              std::string::npos);
  }
  EXPECT_TRUE(albumFiles().empty());
}

// Whatever a save throws on the album's worker, the page is answered.
TEST_F(PhotoAlbumSaverTest, SaveThatThrowsIsAnswered) {
  ui::setSavedPhotosAlbumFaultForTesting([] { throw std::logic_error("unexpected"); });
  call(*plugin_, "s1", "saveImageDataToLibrary", json::array({pictureText_}));
  ui::waitForSavedPhotosAlbumWrites();
  ui::setSavedPhotosAlbumFaultForTesting(nullptr);
  runLoop();
  auto results = resultsFor("s1");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["status"], 9);
  EXPECT_TRUE(log_.contains("ERROR: " + results[0]["message"].get<std::string>()));
}

TEST_F(PhotoAlbumSaverTest, HandOverPassesThePictureAndTheDesignUnchangedAndNeverAnswers) {
  struct Case {
    json arguments;
    json designData, uniqueName, bkgImgData;
  };
  const json design = json::parse(R"({"layers":[1,2],"name":null})");
  const Case cases[] = {
      {json::array({pictureText_, design, "card-7", "bg"}), design, "card-7", "bg"},
      {json::array({pictureText_, nullptr, 5, nullptr, "extra"}), nullptr, 5, nullptr},
      {json::array({pictureText_, design}), design, nullptr, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    controller_->handOvers.clear();
    std::string id = "h" + std::to_string(++n);
    call(*plugin_, id, "sendImageToMessageExtension", c.arguments);

    ASSERT_EQ(controller_->handOvers.size(), 1u) << c.arguments;
    const auto& handOver = controller_->handOvers[0];
    ASSERT_TRUE(handOver.image);
    expectSamePixels(*handOver.image, *picture_);
    EXPECT_EQ(handOver.designData, c.designData);
    EXPECT_EQ(handOver.uniqueName, c.uniqueName);
    EXPECT_EQ(handOver.bkgImgData, c.bkgImgData);
    EXPECT_EQ(plugin_->callbackId(), id);
  }
  runLoop();
  EXPECT_EQ(resultCount(), 0u);
  EXPECT_TRUE(albumFiles().empty());
}

// Nothing is handed over without a picture or without a message extension; one line says why.
TEST_F(PhotoAlbumSaverTest, HandOverThatCannotHappenIsLoggedAndNeverAnswered) {
  auto application = std::make_shared<webshell::WebViewController>();
  auto inApplication = attachedPlugin<PhotoAlbumSaver>(application);
  struct Case {
    PhotoAlbumSaver* plugin;
    json arguments;
  };
  const Case cases[] = {
      {inApplication.get(), json::array({pictureText_, "d", "n", "b"})},
      {plugin_.get(), json::array()},
      {plugin_.get(), json::array({nullptr, "d"})},
      {plugin_.get(), json::array({"aGVs bG8=", "d"})},
      {plugin_.get(), json::array({"aGVsbG8=", "d"})},
  };
  for (const auto& c : cases) {
    log_.clear();
    call(*c.plugin, "h", "sendImageToMessageExtension", c.arguments);
    ASSERT_EQ(log_.lines().size(), 1u) << c.arguments;
    EXPECT_EQ(log_.lines()[0].rfind("sendImageToMessageExtension: ", 0), 0u) << log_.lines()[0];
    EXPECT_EQ(c.plugin->callbackId(), "h");
  }
  runLoop();
  EXPECT_TRUE(controller_->handOvers.empty());
  EXPECT_EQ(resultCount(), 0u);
}

// The picture is decoded, encoded and written on the album's worker: the action returns at once
// and the page's other calls are answered meanwhile; the save's answer follows the write.
TEST_F(PhotoAlbumSaverTest, OtherCallsAreAnsweredWhileASaveIsUnderWay) {
  auto held = holdAlbum();
  auto bundle = attachedPlugin<GetBundleId>(controller_);
  call(*plugin_, "save", "saveImageDataToLibrary", json::array({pictureText_}));
  call(*bundle, "bundle", "getBundleId", json::array());
  foundation::RunLoop::main().runFor(1.0);

  EXPECT_EQ(resultsFor("bundle").size(), 1u);
  EXPECT_TRUE(resultsFor("save").empty());
  EXPECT_TRUE(albumFiles().empty());

  held->release();
  runLoop();
  EXPECT_EQ(resultsFor("save"), std::vector<json>{answer("save", 1, "Image saved")});
  EXPECT_EQ(albumFiles().size(), 1u);
}

// A burst of saves while the album is busy: those beyond its waiting limit are refused at once,
// each on its own call, and leave the remembered id alone; the saves taken all answer to the
// latest taken call, as every save does.
TEST_F(PhotoAlbumSaverTest, BurstOfSavesGetsEachAnswerRight) {
  auto held = holdAlbum();
  constexpr size_t kBurst = 8;
  for (size_t i = 0; i < kBurst; ++i) {
    call(*plugin_, "s" + std::to_string(i), "saveImageDataToLibrary", json::array({pictureText_}));
  }
  const std::string lastTaken = "s" + std::to_string(ui::kMaxWaitingSaves - 1);
  EXPECT_EQ(plugin_->callbackId(), lastTaken);
  for (size_t i = ui::kMaxWaitingSaves; i < kBurst; ++i) {
    const std::string id = "s" + std::to_string(i);
    EXPECT_EQ(resultsFor(id),
              std::vector<json>{answer(id, 9,
                                       "saveImageDataToLibrary: the album is busy with 4 pictures "
                                       "waiting; try again once one is answered")});
  }

  held->release();
  runLoop();
  EXPECT_EQ(resultsFor(lastTaken),
            std::vector<json>(ui::kMaxWaitingSaves, answer(lastTaken, 1, "Image saved")));
  for (size_t i = 0; i + 1 < ui::kMaxWaitingSaves; ++i)
    EXPECT_TRUE(resultsFor("s" + std::to_string(i)).empty());
  for (size_t i = ui::kMaxWaitingSaves; i < kBurst; ++i)
    EXPECT_EQ(resultsFor("s" + std::to_string(i)).size(), 1u);
  EXPECT_EQ(albumFiles().size(), ui::kMaxWaitingSaves);
}

// Bytes that start like a picture but cannot be read are found out on the worker: the album
// reports the reason like any failed save.
TEST_F(PhotoAlbumSaverTest, PictureThatCannotBeReadIsReportedAsAFailedSave) {
  auto png = *picture_->pngData();
  png.resize(png.size() - 20);  // cut in the data
  call(*plugin_, "s1", "saveImageDataToLibrary", json::array({foundation::base64Encode(png)}));
  runLoop();

  const std::string description =
      "Error Domain=QVPhotoAlbumErrorDomain Code=-1001 \"The picture could not be written to the "
      "album: "
      "could not read a damaged or cut-off PNG picture\" UserInfo={NSLocalizedDescription=The "
      "picture "
      "could not be written to the album: could not read a damaged or cut-off PNG picture}";
  EXPECT_EQ(resultsFor("s1"), std::vector<json>{answer("s1", 9, description)});
  EXPECT_TRUE(log_.contains("ERROR: " + description));
  EXPECT_TRUE(albumFiles().empty());
}

}  // namespace
