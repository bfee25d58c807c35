#include "ui/photo_album.h"

#include <new>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/run_loop.h"
#include "foundation/user_defaults.h"
#include "foundation/worker.h"
#include "ui/image.h"
#include "ui/photo_album_files.h"

namespace ui {

namespace {

using album_files::albumError;

std::optional<std::filesystem::path>& configuredDirectory() {
  static std::optional<std::filesystem::path> directory;
  return directory;
}

// The album's worker, and the one tests put in its place. Guarded: tests swap it while the
// previous one may still be finishing.
std::mutex workerMutex;
std::shared_ptr<foundation::Worker> replacementWorker;

std::shared_ptr<foundation::Worker> albumWorker() {
  // Made on first use and never destroyed: a save may still be running while the process exits.
  static auto* own = new std::shared_ptr<foundation::Worker>(std::make_shared<foundation::Worker>(kMaxWaitingSaves));
  std::lock_guard lock(workerMutex);
  return replacementWorker ? replacementWorker : *own;
}

struct SaveOutcome {
  std::shared_ptr<Image> image;
  std::optional<foundation::Error> error;
};

// Everything of a save that may take long, on the worker.
SaveOutcome encodeAndWrite(std::shared_ptr<Image> image, const std::filesystem::path& directory) {
  if (!image) return {nullptr, albumError(album_files::kEncodingFailed, "There is no picture")};
  std::optional<std::vector<uint8_t>> png = image->pngData();
  if (!png) return {std::move(image), albumError(album_files::kEncodingFailed, "The picture could not be encoded")};
  auto error = album_files::writePictureFile(*png, directory);
  return {std::move(image), std::move(error)};
}

SaveOutcome decodeEncodeAndWrite(const std::vector<uint8_t>& bytes, const std::filesystem::path& directory) {
  Image::Decoded decoded = Image::decode(bytes);
  if (!decoded.image) return {nullptr, albumError(album_files::kUnreadablePicture, "could not read " + decoded.problem)};
  return encodeAndWrite(std::move(decoded.image), directory);
}

// Runs `save` on the worker and posts its outcome to `completion` on the main loop. The token
// keeps the save counted as the loop's outside work until the report has run.
bool submit(std::function<SaveOutcome(const std::filesystem::path&)> save, SaveCompletion completion) {
  auto token = foundation::RunLoop::main().beginOutsideWork();
  return albumWorker()->trySubmit([save = std::move(save), completion = std::move(completion),
                                   directory = savedPhotosAlbumDirectory(), token]() mutable {
    SaveOutcome outcome;
    try {
      outcome = save(directory);
    } catch (const std::bad_alloc&) {  // memory ran short: report it like any failed write
      outcome = {nullptr, albumError(album_files::kEncodingFailed, "there was not enough memory for the picture")};
    }
    if (!completion) return;
    foundation::RunLoop::main().post([completion = std::move(completion), outcome = std::move(outcome),
                                      token = std::move(token)]() mutable {
      completion(std::move(outcome.image), std::move(outcome.error));
    });
  });
}

}  // namespace

bool writeImageDataToSavedPhotosAlbum(std::vector<uint8_t> bytes, SaveCompletion completion) {
  return submit([bytes = std::move(bytes)](const std::filesystem::path& directory) {
    return decodeEncodeAndWrite(bytes, directory);
  }, std::move(completion));
}

bool writeImageToSavedPhotosAlbum(std::shared_ptr<Image> image, SaveCompletion completion) {
  return submit([image = std::move(image)](const std::filesystem::path& directory) {
    return encodeAndWrite(image, directory);
  }, std::move(completion));
}

std::filesystem::path savedPhotosAlbumDirectory() {
  if (configuredDirectory()) return *configuredDirectory();
  return foundation::UserDefaults::dataDirectory() / "Photos";
}

void setSavedPhotosAlbumDirectory(const std::filesystem::path& directory) {
  configuredDirectory() = directory;
}

void setSavedPhotosAlbumWorker(std::shared_ptr<foundation::Worker> worker) {
  std::lock_guard lock(workerMutex);
  replacementWorker = std::move(worker);
}

void waitForSavedPhotosAlbumWrites() { albumWorker()->waitUntilIdle(); }

}  // namespace ui
