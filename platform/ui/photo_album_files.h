#pragma once
// Internal to the ui library (and its benchmark): the album's files on disk.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/error.h"

namespace ui::album_files {

// Codes of the album's own errors; a failed system call gives the negated errno.
inline constexpr int64_t kEncodingFailed = -1;
inline constexpr int64_t kUnreadablePicture = -1001;

// "The picture could not be written to the album: <reason>" in the album's error domain.
foundation::Error albumError(int64_t code, const std::string& reason);

// Writes the PNG bytes into the album folder (made when missing) as a new picture: a temporary
// file created 0644 less the umask, synced, linked to a fresh IMG_<date>_<time>_<n>.png name,
// and the folder synced. Nothing is left behind on failure.
std::optional<foundation::Error> writePictureFile(const std::vector<uint8_t>& png,
                                                  const std::filesystem::path& directory);

// Removes the album's temporary files (".incoming-<pid>-<n>") whose process no longer runs: what
// a save killed half way leaves. Those of running processes, and every other file, stay.
void removeAbandonedTemporaries(const std::filesystem::path& directory);

// The process id a temporary file's name carries, or nullopt when the name is not one of ours.
std::optional<long> temporaryOwner(const std::string& fileName);

}  // namespace ui::album_files
