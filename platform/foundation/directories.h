#pragma once
// Making a folder (with its parents) for the app's own files, with a reason a user can act on
// when that is not possible. The library's own error for a dangling symbolic link or a file in
// the way is "File exists", which names neither the path nor the cause.
#include <filesystem>
#include <string>

namespace foundation {

// Empty when `directory` exists as a folder (through links) or was made; else why not, naming
// the path that is in the way.
std::string createDirectories(const std::filesystem::path& directory);

}  // namespace foundation
