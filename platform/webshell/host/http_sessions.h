#pragma once
// The browser sessions the server has handed out. A browser's session key lives only in its cookie
// and in this launch's memory; what is kept on disk, so that a page left open reconnects after a
// restart, is the SHA-256 digest of each key. Reading the file therefore lets no one in.
// SessionStore locks for itself, so any thread may use it; the server calls it on the loop thread.
#include <array>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webshell::host {

using SessionDigest = std::array<unsigned char, 32>;  // SHA-256

// The digest under which a key is kept and looked up. Throws std::runtime_error when OpenSSL fails.
SessionDigest digestOfSessionKey(std::string_view key);

// The file: a first line naming the form, then one digest per line in lowercase hex, oldest first.
std::string formatSessionFile(const std::vector<SessionDigest>& digests);
// The digests of a file in exactly that form with at most `limit` of them; nullopt for anything
// else.
std::optional<std::vector<SessionDigest>> parseSessionFile(std::string_view text, size_t limit);

class SessionStore {
 public:
  // Enough for the browsers one person uses; the oldest session ends when one more begins.
  static constexpr size_t kMaxSessions = 8;

  // Sessions kept in `file`; with an empty path they last for this launch only.
  explicit SessionStore(std::filesystem::path file);
  SessionStore(const SessionStore&) = delete;
  SessionStore& operator=(const SessionStore&) = delete;

  // Takes in the sessions of earlier launches. A file that is there but is not trusted (damaged,
  // not in our form, another user's, open to other users, not a plain file) or cannot be read is
  // replaced by an empty set; the answer then says why, for one log line (the path is not in it).
  std::optional<std::string> load();

  struct Minted {
    std::string key;                       // for the browser's cookie only
    std::optional<std::string> notStored;  // why the session lasts for this launch only
  };
  // A fresh key for a browser that has shown the printed token. Its digest joins the set and the
  // set is stored. Throws std::runtime_error when no key can be made.
  Minted mint();

  // Whether `key` is the key of a session in the set, compared by digest in constant time.
  bool accepts(std::string_view key) const;

 private:
  std::optional<std::string> store(const std::vector<SessionDigest>& digests) const;

  const std::filesystem::path file_;
  std::mutex writing_;        // one store at a time, in the order the sets were made
  mutable std::mutex mutex_;  // guards digests_
  std::vector<SessionDigest> digests_;
};

}  // namespace webshell::host
