#include "ui/photo_album.h"

#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "foundation/base64.h"
#include "foundation/printable.h"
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
  static auto* own = new std::shared_ptr<foundation::Worker>(
      std::make_shared<foundation::Worker>(kMaxWaitingSaves));
  std::lock_guard lock(workerMutex);
  return replacementWorker ? replacementWorker : *own;
}

std::mutex faultMutex;
std::function<void()> fault;

void runFault() {
  std::function<void()> current;
  {
    std::lock_guard lock(faultMutex);
    current = fault;
  }
  if (current) current();
}

struct SaveOutcome {
  std::shared_ptr<Image> image;
  std::optional<foundation::Error> error;
};

// Everything of a save that may take long, on the worker.
std::optional<foundation::Error> encodeAndWrite(const Image& image,
                                                const std::filesystem::path& directory) {
  std::optional<std::vector<uint8_t>> png = image.pngData();
  if (!png) return albumError(album_files::kEncodingFailed, "The picture could not be encoded");
  return album_files::writePictureFile(*png, directory);
}

// The bytes are given up once decoded, and the picture once written: a large one is not held
// longer than needed, and never released on the main loop.
SaveOutcome decodeEncodeAndWrite(std::vector<uint8_t> bytes,
                                 const std::filesystem::path& directory) {
  Image::Decoded decoded = Image::decode(bytes);
  std::vector<uint8_t>().swap(bytes);
  if (!decoded.image)
    return {nullptr,
            albumError(album_files::kUnreadablePicture, "could not read " + decoded.problem)};
  return {nullptr, encodeAndWrite(*decoded.image, directory)};
}

SaveOutcome unexpectedFailure(const std::string& what) {
  return {nullptr, albumError(album_files::kEncodingFailed, what)};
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
bool submit(std::function<SaveOutcome(const std::filesystem::path&)> save,
            SaveCompletion completion) {
  auto token = foundation::RunLoop::main().beginOutsideWork();
  return albumWorker()->trySubmit([save = std::move(save), completion = std::move(completion),
                                   directory = savedPhotosAlbumDirectory(), token]() mutable {
    if (foundation::RunLoop::main().stopped())
      return;  // the app is ending: never begun, never answered
    SaveOutcome outcome;
    // Whatever goes wrong, the page is answered: a save that fails is reported like a failed write.
    try {
      runFault();
      outcome = save(directory);
    } catch (const std::bad_alloc&) {
      outcome = unexpectedFailure("there was not enough memory for the picture");
    } catch (const std::exception& e) {
      outcome = unexpectedFailure(foundation::printableText(e.what()));
    } catch (...) {
      outcome = unexpectedFailure("the save failed");
    }
    save = nullptr;  // what the save held (the page's text or bytes) goes here, on the worker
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
  return submit(
      [bytes = std::move(bytes)](const std::filesystem::path& directory) mutable {
        return decodeEncodeAndWrite(std::move(bytes), directory);
      },
      std::move(completion));
}

bool writeBase64ImageDataToSavedPhotosAlbum(std::string base64Text, SaveCompletion completion) {
  return submit(
      [text = std::move(base64Text)](const std::filesystem::path& directory) mutable {
        std::optional<std::vector<uint8_t>> bytes = foundation::base64Decode(text);
        std::string().swap(text);
        if (!bytes)
          return SaveOutcome{nullptr, albumError(album_files::kUnreadablePicture,
                                                 "could not read text that is not strict base64")};
        return decodeEncodeAndWrite(std::move(*bytes), directory);
      },
      std::move(completion));
}

bool writeImageToSavedPhotosAlbum(std::shared_ptr<Image> image, SaveCompletion completion) {
  return submit(
      [image = std::move(image)](const std::filesystem::path& directory) {
        if (!image)
          return SaveOutcome{nullptr,
                             albumError(album_files::kEncodingFailed, "There is no picture")};
        return SaveOutcome{image, encodeAndWrite(*image, directory)};
      },
      std::move(completion));
}

void removeAbandonedSavedPhotosAlbumFiles() {
  [[maybe_unused]] const bool queued =
      albumWorker()->trySubmit([directory = savedPhotosAlbumDirectory()] {
        album_files::removeAbandonedTemporaries(directory);
      });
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

void setSavedPhotosAlbumFaultForTesting(std::function<void()> newFault) {
  std::lock_guard lock(faultMutex);
  fault = std::move(newFault);
}

void waitForSavedPhotosAlbumWrites() {
  albumWorker()->waitUntilIdle();
}

void finishSavedPhotosAlbumWrites() {
  waitForSavedPhotosAlbumWrites();  // jobs not begun see the stop and end at once
  pendingReports().runAll();
}

}  // namespace ui
