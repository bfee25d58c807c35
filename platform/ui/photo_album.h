#pragma once
// The saved-photos album: a folder in the data directory. Each picture is written as a PNG file
// under a name the album makes itself, to a temporary name first, flushed and renamed, so that a
// crash never leaves half a picture. Decoding, encoding and the file's sync run on the album's
// worker, off the main loop; the report comes back on the main loop.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/error.h"

namespace foundation {
class Worker;
}

namespace ui {

class Image;

using SaveCompletion =
    std::function<void(std::shared_ptr<Image> image, std::optional<foundation::Error> error)>;

// Saves that may wait while one is written. Each holds its picture's bytes.
inline constexpr size_t kMaxWaitingSaves = 4;

// Decodes `bytes` (PNG or JPEG) and writes the picture into the album, all on the album's worker,
// then calls `completion` once, on the main run loop, with the picture (nullptr when the bytes
// gave none) and an error when the save failed. Until then the main loop counts the save as
// outside work (RunLoop::beginOutsideWork). Answers false at once, and never calls `completion`,
// when kMaxWaitingSaves saves are already waiting.
[[nodiscard]] bool writeImageDataToSavedPhotosAlbum(std::vector<uint8_t> bytes, SaveCompletion completion);

// The same for a picture already decoded; its pixels are only read, on the worker.
[[nodiscard]] bool writeImageToSavedPhotosAlbum(std::shared_ptr<Image> image, SaveCompletion completion);

// The album folder: <data directory>/Photos unless set (tests set their own).
std::filesystem::path savedPhotosAlbumDirectory();
void setSavedPhotosAlbumDirectory(const std::filesystem::path& directory);

// Tests: the worker the album uses from now on (nullptr: its own again), and a wait until every
// save accepted so far has posted its report (which the main loop still has to run).
void setSavedPhotosAlbumWorker(std::shared_ptr<foundation::Worker> worker);
void waitForSavedPhotosAlbumWrites();

// Main thread, once the main loop has stopped (SIGTERM): saves not yet begun are dropped (never
// written, never answered), the one in hand is finished and its report runs now, so that every
// save is either answered or not written. Then the album's worker is idle.
void finishSavedPhotosAlbumWrites();

}  // namespace ui
