/*
 * Serves files from one folder: resolveInside maps a decoded URL path to a real regular file under
 * a canonical root, contentTypeFor picks the header from the extension, and openForReading opens
 * it as an OpenFile whose read() hands it out in pieces. Resolution and opening are separate
 * steps, so the opened descriptor is checked again.
 */
#include "webshell/host/http_static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

namespace webshell::host {

namespace fs = std::filesystem;

namespace {

// Compares whole path elements, not characters, so root /srv/web does not hold /srv/webx/a ("web"
// and "webx" differ); the root itself counts as inside.
bool isInside(const fs::path& root, const fs::path& candidate) {
  auto [rootEnd, candidateAt] =
      std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return rootEnd == root.end();
}

bool isText(std::string_view type) {
  return type.starts_with("text/") || type == "application/javascript" ||
         type == "application/json" || type == "image/svg+xml";
}

}  // namespace

ResolvedFile resolveInside(const fs::path& root, std::string_view urlPath) {
  // A decoded NUL would cut the path short in the system's calls.
  if (urlPath.empty() || urlPath.front() != '/' || urlPath.find('\0') != std::string_view::npos) {
    return {};
  }
  std::error_code error;
  // canonical fails when the file does not exist, and follows links, so a link pointing out of the
  // root is caught below.
  fs::path real = fs::canonical(root / fs::path(urlPath.substr(1)), error);
  if (error) {
    // Even a missing file is refused when its path leads out of the folder.
    fs::path lexical = (root / fs::path(urlPath.substr(1))).lexically_normal();
    return {isInside(root, lexical) ? ResolvedFile::Outcome::NotFound
                                    : ResolvedFile::Outcome::Forbidden,
            {}};
  }
  if (!isInside(root, real)) return {ResolvedFile::Outcome::Forbidden, {}};
  // A folder, or a failed check, is NotFound.
  if (!fs::is_regular_file(real, error)) return {};
  return {ResolvedFile::Outcome::Found, real};
}

std::string contentTypeFor(const fs::path& file) {
  // The kinds a web content folder holds; anything else is plain bytes.
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html"},
      {".htm", "text/html"},
      {".css", "text/css"},
      {".js", "application/javascript"},
      {".mjs", "application/javascript"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain"},
      {".xml", "text/xml"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".bmp", "image/bmp"},
      {".wasm", "application/wasm"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
      {".pdf", "application/pdf"},
  };
  std::string extension = file.extension().string();
  // Lowercased first, so ".PNG" finds ".png".
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto known = kTypes.find(extension);
  const std::string type = known != kTypes.end() ? known->second : "application/octet-stream";
  // For example ".css" gives "text/css; charset=utf-8" and ".png" gives "image/png".
  return isText(type) ? type + "; charset=utf-8" : type;
}

OpenFile openForReading(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat status {};
  // fstat checks the file actually opened, not the path, in case the path changed after it was
  // resolved.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return {};
  }
  // The size is taken at open time.
  return OpenFile(fd, static_cast<size_t>(status.st_size));
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

long OpenFile::read(char* into, size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(fd_, into, capacity);
    // Only an interrupted call is retried; other failures and end of file are returned as they
    // are.
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

}  // namespace webshell::host
