/*
 * Tests the saved-photos album, which writes pictures as PNG files into a configurable folder and
 * reports each save once, later, on the main loop. Most tests point the album at a fresh temporary
 * folder, start saves, then call runFinishedSaves to wait for the worker and deliver the reports.
 * Several tests swap in a HeldWorker to show the work happens off the main loop or to fill the
 * waiting limit; the fixture's destructor clears that worker again. Other tests cover failure
 * reports and their wording, the cleanup of files left by killed saves, and file modes under
 * different umasks.
 */
#include "ui/photo_album.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/run_loop.h"
#include "foundation/worker.h"
#include "support/held_worker.h"
#include "support/test_support.h"
#include "ui/image.h"

namespace {

namespace fs = std::filesystem;
using ui::Image;

std::shared_ptr<Image> sampleImage() {
  // 3 x 2 premultiplied ARGB: a row of red, green, half-blue over a row of white, clear, black.
  const std::vector<uint32_t> argb = {0xFFFF0000u, 0xFF00FF00u, 0x80000080u,
                                      0xFFFFFFFFu, 0x00000000u, 0xFF000000u};
  // Six 32-bit pixels make 24 bytes, so the memcpy copies every word in the host's byte order.
  std::vector<uint8_t> pixels(argb.size() * 4);
  std::memcpy(pixels.data(), argb.data(), pixels.size());
  return std::make_shared<Image>(3, 2, 1.0, std::move(pixels), 12);
}

// Lists every entry directly in the folder, hidden temporary names and subfolders included, so
// leftovers show up in the counts. The directory_iterator constructor throws if the folder does
// not exist, so callers rely on the album having been made.
std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  return files;
}

// Counting calls lets each test catch a report that never came as well as one that came twice;
// image and error keep only the last report's values.
struct Outcome {
  int calls = 0;
  std::shared_ptr<Image> image;
  std::optional<foundation::Error> error;
};

// The completion holds a reference, so the Outcome must outlive the report; every test keeps it on
// its own stack until after runFinishedSaves.
ui::SaveCompletion recordInto(Outcome& outcome) {
  return [&outcome](std::shared_ptr<Image> image, std::optional<foundation::Error> error) {
    ++outcome.calls;
    outcome.image = std::move(image);
    outcome.error = std::move(error);
  };
}

// The saves' reports, once the worker has done them.
void runFinishedSaves() {
  // The worker posts each report to the main loop, so the wait must come first; running the loop
  // before it could find the queue still empty.
  ui::waitForSavedPhotosAlbumWrites();
  foundation::RunLoop::main().runPending();
}

std::vector<uint8_t> pngOf(const Image& image) {
  // Dereferences without a check, so it is meant only for pictures that encode, such as
  // sampleImage.
  return *image.pngData();
}

class PhotoAlbumTest : public ::testing::Test {
 protected:
  // A HeldWorker is a local of the test body and is already gone here; clearing the album's worker
  // keeps later tests from using it.
  ~PhotoAlbumTest() override { ui::setSavedPhotosAlbumWorker(nullptr); }

  testing_support::ManualClockScope clock;
  testing_support::TempDir temp;
};

TEST_F(PhotoAlbumTest, WritesAPngOfThePictureAndAnswersLaterOnTheLoop) {
  const fs::path album = temp.path() / "Photos";  // not there yet: the album makes it
  ui::setSavedPhotosAlbumDirectory(album);
  auto image = sampleImage();
  Outcome first, second;

  // Both saves of the same picture are accepted and must end up as two separate files.
  ASSERT_TRUE(ui::writeImageToSavedPhotosAlbum(image, recordInto(first)));
  ASSERT_TRUE(ui::writeImageToSavedPhotosAlbum(image, recordInto(second)));
  EXPECT_EQ(first.calls, 0);  // never inside the call
  runFinishedSaves();
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_FALSE(first.error.has_value());
  EXPECT_EQ(first.image, image);

  const auto files = filesIn(album);
  ASSERT_EQ(files.size(), 2u);  // two pictures, two names, and no temporary files left
  // An exact match, so a leftover name such as ".incoming-..." would fail here as well as in the
  // count above.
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
      // Comparing every pixel, the half-blue and fully clear ones included, shows that the PNG
      // round trip loses nothing.
      for (int x = 0; x < 3; ++x) EXPECT_EQ(saved->pixelAt(x, y), image->pixelAt(x, y));
    }
  }
  // One more loop turn checks that nothing was queued to report the first save a second time.
  foundation::RunLoop::main().runPending();
  EXPECT_EQ(first.calls, 1);  // once only
}

TEST_F(PhotoAlbumTest, FailuresAnswerAnErrorOnceAndLeaveNothingBehind) {
  // The blocker is a plain file where a folder is expected, and both links point at "gone", which
  // never exists; the last checks show that no save created it through a link.
  const fs::path blocker = temp.path() / "blocker";
  std::ofstream(blocker) << "a plain file";
  const fs::path links = temp.path() / "links";
  fs::create_directory(links);
  fs::create_symlink(temp.path() / "gone", links / "album");
  fs::create_symlink(temp.path() / "gone", links / "data");
  using Start = std::function<bool(ui::SaveCompletion)>;
  // Each factory delays its call, so the loop can point the album at the case's folder before the
  // save starts.
  auto picture = [](std::shared_ptr<Image> image) -> Start {
    return [image](ui::SaveCompletion done) {
      return ui::writeImageToSavedPhotosAlbum(image, std::move(done));
    };
  };
  auto data = [](std::vector<uint8_t> bytes) -> Start {
    return [bytes](ui::SaveCompletion done) {
      return ui::writeImageDataToSavedPhotosAlbum(bytes, std::move(done));
    };
  };
  auto text = [](std::string base64) -> Start {
    return [base64](ui::SaveCompletion done) {
      return ui::writeBase64ImageDataToSavedPhotosAlbum(base64, std::move(done));
    };
  };
  // Whatever a save throws on the worker, it is reported.
  auto throwing = [](std::function<void()> fault) -> Start {
    return [fault](ui::SaveCompletion done) {
      // The fault hook is set just before the save, so only this case's worker run throws; the
      // loop clears it after the wait.
      ui::setSavedPhotosAlbumFaultForTesting(fault);
      return ui::writeImageToSavedPhotosAlbum(sampleImage(), std::move(done));
    };
  };
  // reason is the text after the fixed prefix that every failure description shares.
  struct Case {
    const char* what;
    fs::path album;
    Start start;
    std::string reason;
  };
  const std::vector<uint8_t> png = pngOf(*sampleImage());
  // The cases cover bad folders, bad input and throws on the worker. A throw with a message keeps
  // that message with its newline escaped: "disk\ngone" comes back as the characters disk,
  // backslash, n, gone. A throw of a non-exception value such as 42 falls back to "the save
  // failed".
  const std::vector<Case> cases = {
      {"album is a file", blocker, picture(sampleImage()), "Not a directory"},
      {"album inside a file", blocker / "Photos", picture(sampleImage()), "Not a directory"},
      {"album is a dangling link", links / "album", picture(sampleImage()),
       (links / "album").string() + " is a dangling symbolic link"},
      {"data folder is a dangling link", links / "data" / "Photos", data(png),
       (links / "data").string() + " is a dangling symbolic link"},
      {"no picture", temp.path() / "Photos", picture(nullptr), "There is no picture"},
      {"empty picture", temp.path() / "Photos",
       picture(std::make_shared<Image>(0, 0, 1, std::vector<uint8_t>{}, 0)),
       "The picture could not be encoded"},
      {"bytes cut short", temp.path() / "Photos",
       data(std::vector<uint8_t>(png.begin(), png.begin() + 40)),
       "could not read a damaged or cut-off PNG picture"},
      {"bytes of no picture", temp.path() / "Photos", data({'h', 'e', 'l', 'l', 'o'}),
       "could not read bytes that are no PNG or JPEG picture"},
      {"text with a line break", temp.path() / "Photos",
       text(foundation::base64Encode(png) + "\nAAAA"),
       "could not read text that is not strict base64"},
      {"memory runs short", temp.path() / "Photos", throwing([] { throw std::bad_alloc(); }),
       "there was not enough memory for the picture"},
      {"a failure with its reason", temp.path() / "Photos",
       throwing([] { throw std::runtime_error("disk\ngone"); }), "disk\\ngone"},
      {"a failure of no known kind", temp.path() / "Photos", throwing([] { throw 42; }),
       "the save failed"},
  };
  for (const auto& c : cases) {
    ui::setSavedPhotosAlbumDirectory(c.album);
    Outcome outcome;
    // Even failing saves are accepted; the failure comes only through the report.
    ASSERT_TRUE(c.start(recordInto(outcome))) << c.what;
    ui::waitForSavedPhotosAlbumWrites();
    ui::setSavedPhotosAlbumFaultForTesting(nullptr);
    // Even a save that fails at once must not report inside the call or on the worker.
    EXPECT_EQ(outcome.calls, 0) << c.what;
    runFinishedSaves();
    // A second loop turn finds no duplicate report.
    foundation::RunLoop::main().runPending();
    EXPECT_EQ(outcome.calls, 1) << c.what;
    ASSERT_TRUE(outcome.error.has_value()) << c.what;
    EXPECT_EQ(outcome.error->domain, "QVPhotoAlbumErrorDomain");
    // Every failure code is negative.
    EXPECT_LT(outcome.error->code, 0);
    EXPECT_EQ(outcome.error->localizedDescription,
              "The picture could not be written to the album: " + c.reason)
        << c.what;
  }
  EXPECT_EQ(filesIn(temp.path()).size(), 2u);  // the blocker and the links: nothing was left behind
  EXPECT_FALSE(fs::exists(temp.path() / "gone"));
  EXPECT_FALSE(fs::exists(temp.path() / "Photos") && !fs::is_empty(temp.path() / "Photos"));
}

// Decoding, encoding and writing happen on the worker: the call and the loop's turns meanwhile
// return at once, and the report comes only once the worker has written the picture.
TEST_F(PhotoAlbumTest, PictureDataIsDecodedAndWrittenOffTheMainLoop) {
  const fs::path album = temp.path() / "Photos";
  ui::setSavedPhotosAlbumDirectory(album);
  // The held worker keeps queued work until release, so the test can look at the state while the
  // save waits.
  testing_support::HeldWorker held(ui::kMaxWaitingSaves);
  ui::setSavedPhotosAlbumWorker(held.worker());
  auto image = sampleImage();
  Outcome outcome;

  ASSERT_TRUE(ui::writeImageDataToSavedPhotosAlbum(pngOf(*image), recordInto(outcome)));
  // Five seconds of loop turns with no report and no album folder show that decoding and writing
  // wait for the worker, not for the loop.
  foundation::RunLoop::main().runFor(5.0);
  EXPECT_EQ(outcome.calls, 0);
  EXPECT_FALSE(fs::exists(album));

  held.release();
  runFinishedSaves();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.error.has_value());
  EXPECT_EQ(outcome.image, nullptr);  // the picture the album made was released on the worker
  ASSERT_EQ(filesIn(album).size(), 1u);
  std::ifstream in(filesIn(album)[0], std::ios::binary);
  const auto saved = Image::fromData(std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}});
  ASSERT_NE(saved, nullptr);
  // Pixel (2, 0) is the half-blue one, so it checks that the partly clear colour survived decoding
  // and encoding again.
  EXPECT_EQ(saved->pixelAt(2, 0), image->pixelAt(2, 0));
}

// A save killed half way leaves its temporary file; the next launch removes those whose process
// is gone, and leaves alone those of a process still writing (another instance on the folder).
TEST_F(PhotoAlbumTest, LaunchRemovesTheTemporaryFilesOfKilledSavesOnly) {
  const fs::path album = temp.path() / "Photos";
  fs::create_directories(album);
  ui::setSavedPhotosAlbumDirectory(album);
  // The child exits at once and is reaped, which frees its process id for use as a dead owner in
  // the temporary names.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // now a process id that no process has
  const std::string gone = std::to_string(child), running = std::to_string(::getpid());

  // Only names of the form ".incoming-", a process id, "-", then digits, whose process is gone,
  // are removed.
  const std::vector<std::string> removed = {".incoming-" + gone + "-1",
                                            ".incoming-" + gone + "-27"};
  // Kept: the test's own live process id, a picture, a missing number, a missing dash, a leading
  // zero, a non-numeric id and a missing leading dot.
  const std::vector<std::string> kept = {
      ".incoming-" + running + "-3",  // a save under way
      "IMG_20260101_120000_1.png",    // a picture
      ".incoming-" + gone + "-",      // not a name the album makes
      ".incoming-" + gone,           ".incoming-0" + gone + "-1", ".incoming-x-1",
      "incoming-" + gone + "-1",
  };
  for (const auto& name : removed) std::ofstream(album / name) << "half a picture";
  for (const auto& name : kept) std::ofstream(album / name) << "keep";
  // A directory and a symbolic link with removable names both stay, so only regular files are
  // deleted.
  fs::create_directory(album / (".incoming-" + gone + "-5"));  // no file a save makes
  fs::create_symlink(temp.path() / "elsewhere", album / (".incoming-" + gone + "-6"));

  ui::removeAbandonedSavedPhotosAlbumFiles();
  // The test waits for the worker before checking, so the removal may run on it.
  ui::waitForSavedPhotosAlbumWrites();
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(album / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(album / name)) << name;
  EXPECT_TRUE(fs::is_directory(album / (".incoming-" + gone + "-5")));
  EXPECT_TRUE(fs::is_symlink(album / (".incoming-" + gone + "-6")));
}

TEST_F(PhotoAlbumTest, RemovingLeftoversOfAnAlbumNotYetMadeDoesNothing) {
  ui::setSavedPhotosAlbumDirectory(temp.path() / "Photos");
  // Cleanup of a folder that does not exist must not create it.
  ui::removeAbandonedSavedPhotosAlbumFiles();
  ui::waitForSavedPhotosAlbumWrites();
  EXPECT_FALSE(fs::exists(temp.path() / "Photos"));
}

TEST_F(PhotoAlbumTest, SavesBeyondTheWaitingLimitAreRefusedAtOnce) {
  ui::setSavedPhotosAlbumDirectory(temp.path() / "Photos");
  testing_support::HeldWorker held(ui::kMaxWaitingSaves);
  ui::setSavedPhotosAlbumWorker(held.worker());
  // Filling the held worker's queue to kMaxWaitingSaves makes the next save over the limit.
  std::vector<Outcome> waiting(ui::kMaxWaitingSaves);
  for (auto& outcome : waiting)
    ASSERT_TRUE(ui::writeImageToSavedPhotosAlbum(sampleImage(), recordInto(outcome)));
  Outcome refused;
  // A refused save returns false at once and its completion is dropped.
  EXPECT_FALSE(ui::writeImageToSavedPhotosAlbum(sampleImage(), recordInto(refused)));

  held.release();
  runFinishedSaves();
  for (const auto& outcome : waiting) EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(refused.calls, 0);  // never reported
  // Each accepted save still writes its own file once released.
  EXPECT_EQ(filesIn(temp.path() / "Photos").size(), ui::kMaxWaitingSaves);
}

// A loop told to stop once idle (the end of the page's input) waits for a save under way and runs
// its report first.
TEST_F(PhotoAlbumTest, LoopStoppingWhenIdleWaitsForTheSavesReport) {
  ui::setSavedPhotosAlbumDirectory(temp.path() / "Photos");
  testing_support::HeldWorker held(ui::kMaxWaitingSaves);
  ui::setSavedPhotosAlbumWorker(held.worker());
  Outcome outcome;
  ASSERT_TRUE(ui::writeImageToSavedPhotosAlbum(sampleImage(), recordInto(outcome)));

  auto& loop = foundation::RunLoop::main();
  // Releasing from a posted task means the worker is still held when run starts, so the save is
  // truly under way while the loop idles.
  loop.post([&held] { held.release(); });  // the worker goes on once the loop runs
  loop.stopWhenIdle();
  // run must not return while the save is pending; if it counted only its own empty queue as idle,
  // calls would still be 0.
  loop.run();
  EXPECT_EQ(outcome.calls, 1);
}

struct UmaskCase {
  const char* name;
  mode_t umask;
  mode_t mode;
};

class PhotoAlbumModeTest : public PhotoAlbumTest,
                           public ::testing::WithParamInterface<UmaskCase> {};

// A saved picture is as readable to the user's other programs as any file the user saves.
TEST_P(PhotoAlbumModeTest, PicturesAreCreated0644LessTheUmask) {
  const fs::path album = temp.path() / "Photos";
  ui::setSavedPhotosAlbumDirectory(album);
  // The umask is set before the save starts and restored only after the worker has finished, so
  // the file is created under the case's umask.
  const mode_t previous = ::umask(GetParam().umask);
  Outcome outcome;
  const bool accepted = ui::writeImageToSavedPhotosAlbum(sampleImage(), recordInto(outcome));
  runFinishedSaves();
  ::umask(previous);
  ASSERT_TRUE(accepted);
  // gtest evaluates the streamed message only on failure, so description() is called only when an
  // error is present.
  ASSERT_FALSE(outcome.error.has_value()) << outcome.error->description();

  const auto files = filesIn(album);
  ASSERT_EQ(files.size(), 1u);
  struct stat info {};
  ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
  // Expected mode is 0644 with the umask bits cleared: 027 gives 0640, and 002 leaves 0644 because
  // 0644 has no bit for others to write.
  EXPECT_EQ(info.st_mode & 07777, GetParam().mode);
}

// The name function turns each case's name field into the test name, for example
// Umasks/PhotoAlbumModeTest.PicturesAreCreated0644LessTheUmask/Umask027.
INSTANTIATE_TEST_SUITE_P(
    Umasks, PhotoAlbumModeTest,
    ::testing::Values(UmaskCase{"Umask022", 022, 0644}, UmaskCase{"Umask002", 002, 0644},
                      UmaskCase{"Umask027", 027, 0640}, UmaskCase{"Umask077", 077, 0600}),
    [](const ::testing::TestParamInfo<UmaskCase>& info) { return std::string(info.param.name); });

}  // namespace
