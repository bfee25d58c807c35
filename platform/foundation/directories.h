#pragma once
// Making a folder (with its parents) for the app's own files, with a reason a user can act on
// when that is not possible. The library's own error for a dangling symbolic link or a file in
// the way is "File exists", which names neither the path nor the cause.
#include <filesystem>
#include <optional>
#include <string>

namespace foundation {

// A path as a log line or error message shows it: control characters escaped (a newline in a
// folder's name cannot forge a line), and long paths kept whole up to the system's path limit.
std::string printablePath(const std::filesystem::path& path);

// Empty when `directory` exists as a folder (through links) or was made; else why not, naming
// the path that is in the way.
std::string createDirectories(const std::filesystem::path& directory);

// Empty when `directory` exists as a folder (made if need be) that this process may write in; else
// why not, as createDirectories says it or as the system does ("Read-only file system").
std::string makeWritableDirectory(const std::filesystem::path& directory);

// A new folder, readable by this user only, in the system's temporary folder; nullopt when none
// can be made.
std::optional<std::filesystem::path> makePrivateTemporaryDirectory(const std::string& prefix);

// The first part of `directory`, from its root down, that is a symbolic link to nothing (creating
// the folder then fails with "File exists", which hides the real cause).
std::optional<std::filesystem::path> danglingLinkOn(const std::filesystem::path& directory);

}  // namespace foundation
