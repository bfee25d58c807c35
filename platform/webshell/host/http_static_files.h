#pragma once
// Read-only files from one folder: a URL path is resolved to a regular file whose real path (links
// followed) lies inside the folder; nothing else is handed out.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace webshell::host {

struct ResolvedFile {
  enum class Outcome { Found, NotFound, Forbidden };
  Outcome outcome = Outcome::NotFound;
  std::filesystem::path path;  // the real path, when found
};

// `root` must be canonical already. `urlPath` is decoded and starts with "/". A path whose real
// location is outside the root is Forbidden; a missing file, a folder or anything that is not a
// regular file is NotFound.
ResolvedFile resolveInside(const std::filesystem::path& root, std::string_view urlPath);

// The Content-Type for a file, with the charset for text kinds.
std::string contentTypeFor(const std::filesystem::path& file);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

}  // namespace webshell::host
