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
#include <string>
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
// then calls `completion` once, on the main run loop, with an error when the save failed. The
// picture the album made itself is released on the worker (a large one takes a while to give
// back), so the completion's picture is nullptr. Until then the main loop counts the save as
// outside work (RunLoop::beginOutsideWork). Answers false at once, and never calls `completion`,
// when kMaxWaitingSaves saves are already waiting. Every failure, whatever its kind, is reported.
[[nodiscard]] bool writeImageDataToSavedPhotosAlbum(std::vector<uint8_t> bytes,
                                                    SaveCompletion completion);

// The same for strict base64 text of the picture's bytes, which is decoded on the worker too: the
// main loop only hands the text over. Text that is not strict base64 is reported as a failed save.
[[nodiscard]] bool writeBase64ImageDataToSavedPhotosAlbum(std::string base64Text,
                                                          SaveCompletion completion);

// The same for a picture already decoded; its pixels are only read, on the worker, and the
// completion receives it back.
[[nodiscard]] bool writeImageToSavedPhotosAlbum(std::shared_ptr<Image> image,
                                                SaveCompletion completion);

// At launch: removes, on the album's worker, the temporary files of saves whose process was
// killed while writing. Those of processes still running (another instance on the same data
// folder) are left alone.
void removeAbandonedSavedPhotosAlbumFiles();

// The album folder: <data directory>/Photos unless set (tests set their own).
std::filesystem::path savedPhotosAlbumDirectory();
void setSavedPhotosAlbumDirectory(const std::filesystem::path& directory);

// Tests: the worker the album uses from now on (nullptr: its own again), and a wait until every
// save accepted so far has posted its report (which the main loop still has to run).
void setSavedPhotosAlbumWorker(std::shared_ptr<foundation::Worker> worker);
// Tests: runs on the worker at the start of every save from now on (nullptr: nothing), so that a
// test can make a save throw what a real one throws only rarely.
void setSavedPhotosAlbumFaultForTesting(std::function<void()> fault);
void waitForSavedPhotosAlbumWrites();

// Main thread, once the main loop has stopped (SIGTERM): saves not yet begun are dropped (never
// written, never answered), the one in hand is finished and its report runs now, so that every
// save is either answered or not written. Then the album's worker is idle.
void finishSavedPhotosAlbumWrites();

}  // namespace ui
