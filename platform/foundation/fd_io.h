#pragma once
// Writing to file descriptors, and making a rename last.
#include <filesystem>
#include <string_view>

namespace foundation {

// Writes all of `bytes`, going on after short writes and interruptions. Answers false, with errno
// set, when the descriptor refuses.
bool writeAll(int fd, std::string_view bytes);

// Flushes `directory` itself to disk, so that a file just renamed into it keeps its name after a
// power cut. Answers 0 or the errno of the step that failed (open, fsync or close).
int syncDirectory(const std::filesystem::path& directory);

}  // namespace foundation
