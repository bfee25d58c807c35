#include "ui/photo_album.h"

#include <cstdint>
#include <map>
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

// Saves' reports on their way to the main loop. Each runs once: from the loop, or from
// finishSavedPhotosAlbumWrites() when the loop stopped before it came to it.
class PendingReports {
 public:
  void post(std::function<void()> report) {
    uint64_t id;
    {
      std::lock_guard lock(mutex_);
      id = nextId_++;
      reports_.emplace(id, std::move(report));
    }
    foundation::RunLoop::main().post([this, id] { run(take(id)); });
  }
  void runAll() {
    while (auto report = take(0)) report();
  }

 private:
  static void run(const std::function<void()>& report) {
    if (report) report();
  }
  // The report `id`, or the first one for 0; empty when there is none (already run).
  std::function<void()> take(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto found = id == 0 ? reports_.begin() : reports_.find(id);
    if (found == reports_.end()) return {};
    auto report = std::move(found->second);
    reports_.erase(found);
    return report;
  }

  std::mutex mutex_;
  uint64_t nextId_ = 1;
  std::map<uint64_t, std::function<void()>> reports_;
};

PendingReports& pendingReports() {
  static auto* reports = new PendingReports();  // never destroyed, like the worker
  return *reports;
}

// Runs `save` on the worker and posts its outcome to `completion` on the main loop. The token
// keeps the save counted as the loop's outside work until the report has run.
bool submit(std::function<SaveOutcome(const std::filesystem::path&)> save, SaveCompletion completion) {
  auto token = foundation::RunLoop::main().beginOutsideWork();
  return albumWorker()->trySubmit([save = std::move(save), completion = std::move(completion),
                                   directory = savedPhotosAlbumDirectory(), token]() mutable {
    if (foundation::RunLoop::main().stopped()) return;  // the app is ending: never begun, never answered
    SaveOutcome outcome;
    try {
      outcome = save(directory);
    } catch (const std::bad_alloc&) {  // memory ran short: report it like any failed write
      outcome = {nullptr, albumError(album_files::kEncodingFailed, "there was not enough memory for the picture")};
    }
    if (!completion) return;
    // (A std::function must be copyable: the outcome is shared, and taken by the one call.)
    auto shared = std::make_shared<SaveOutcome>(std::move(outcome));
    pendingReports().post([completion = std::move(completion), shared, token = std::move(token)] {
      completion(std::move(shared->image), std::move(shared->error));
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

void finishSavedPhotosAlbumWrites() {
  waitForSavedPhotosAlbumWrites();  // jobs not begun see the stop and end at once
  pendingReports().runAll();
}

}  // namespace ui
