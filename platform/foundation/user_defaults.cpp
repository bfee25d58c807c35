#include "foundation/user_defaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "foundation/directories.h"
#include "foundation/log.h"
#include "foundation/printable.h"
#include "foundation/process_info.h"
#include "foundation/stored_value.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "settings.sqlite";
// Written into the database header: tells our settings files apart from other SQLite files.
constexpr int32_t kApplicationId = 0x51564453;  // "QVDS"

// A failed step of opening the store, with the reason for the log line.
struct OpenFailure {
  std::string reason;
};

// SQLite's message may quote the file (the name of an object in a damaged schema).
std::string sqliteReason(sqlite3* db) {
  std::string reason = db ? printableText(sqlite3_errmsg(db)) : "out of memory";
  if (db) {
    if (int error = sqlite3_system_errno(db); error != 0)
      reason += std::string(": ") + std::strerror(error);
  }
  return reason;
}

// Runs SQL without parameters (never built from keys or values) and answers the first column of
// the first row, if any.
std::optional<std::string> queryText(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
    throw OpenFailure{sqliteReason(db)};
  std::optional<std::string> answer;
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    if (auto* text = sqlite3_column_text(statement, 0))
      answer = reinterpret_cast<const char*>(text);
    rc = SQLITE_DONE;
    while (sqlite3_step(statement) == SQLITE_ROW) {
    }
  }
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) throw OpenFailure{sqliteReason(db)};
  return answer;
}

void execute(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw OpenFailure{sqliteReason(db)};
}

// What a database file holds, as far as deciding whether it is ours.
enum class Ownership { Ours, Empty, Foreign };

Ownership ownership(sqlite3* db) {
  int64_t id = std::stoll(queryText(db, "PRAGMA application_id").value_or("0"));
  if (id == kApplicationId) return Ownership::Ours;
  int64_t objects = std::stoll(queryText(db, "SELECT count(*) FROM sqlite_schema").value_or("0"));
  return id == 0 && objects == 0 ? Ownership::Empty : Ownership::Foreign;
}

const char* const kForeignReason = "file is a database of another program";

void requireIntact(sqlite3* db) {
  if (queryText(db, "PRAGMA quick_check") != "ok")
    throw OpenFailure{"database disk image is malformed"};
}

// "file:" URI of a path, every byte outside the unreserved set percent-encoded.
std::string fileUri(const fs::path& file) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri.push_back(static_cast<char>(c));
    } else {
      uri += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return uri;
}

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

// Looks at an existing file through a read-only connection, so a foreign or damaged file is turned
// away before a writable connection could fold a write-ahead log into it or take it over.
// Without a write-ahead log beside it the main file is the whole database, and it is read as an
// immutable file (no locks, no log or index files made beside a file that may not be ours). With
// one, file and log together are the database: after a checkpoint that failed half way (a full
// disk at shutdown) the main file alone is inconsistent, so the log must be read too.
// Answers the connection, which can still read the values when the file turns out not to be
// writable (a launch on a full disk: the write-ahead log's index cannot be made).
Connection inspectExisting(const fs::path& file) {
  std::error_code ignored;
  const bool hasLog = fs::file_size(file.string() + "-wal", ignored) > 0 && !ignored;
  const std::string uri = fileUri(file) + (hasLog ? "" : "?immutable=1");
  sqlite3* opened = nullptr;
  int rc = sqlite3_open_v2(uri.c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  Connection db(opened, &sqlite3_close);
  if (rc != SQLITE_OK) throw OpenFailure{sqliteReason(db.get())};
  sqlite3_busy_timeout(db.get(), 5000);
  Ownership owner = ownership(db.get());
  if (owner == Ownership::Foreign) throw OpenFailure{kForeignReason};
  if (owner == Ownership::Ours) requireIntact(db.get());
  return db;
}

// The settings are the user's own: a new file is made 0600 before SQLite opens it (SQLite gives
// its log and index files the main file's mode).
void createPrivately(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    throw OpenFailure{std::string("cannot create the file: ") + std::strerror(errno)};
  }
}

// One line when other users may change the settings (the app goes on: they are still readable).
void warnIfOthersCanWrite(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || (info.st_mode & S_IWOTH) == 0) return;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  log("settings: other users can change " + printablePath(file) + " (mode " + mode +
      "); chmod 600 it to keep them out");
}

sqlite3* openWritable(const fs::path& file) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  try {
    if (rc != SQLITE_OK) throw OpenFailure{sqliteReason(db)};
    // Until the file is known to be ours, closing must not fold a write-ahead log into it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db, 5000);
    // Checked again: the file may have been replaced since it was inspected.
    Ownership owner = ownership(db);
    if (owner == Ownership::Foreign) throw OpenFailure{kForeignReason};
    if (queryText(db, "PRAGMA journal_mode=WAL") != "wal")
      throw OpenFailure{"cannot use write-ahead logging"};
    execute(db, "PRAGMA synchronous=FULL");
    execute(db, "BEGIN IMMEDIATE");
    try {
      if (owner == Ownership::Empty) execute(db, "PRAGMA application_id=1364608083");
      execute(db,
              "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT "
              "NULL)");
      execute(db, "COMMIT");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  return db;
}
static_assert(kApplicationId == 1364608083, "the PRAGMA text above must carry the same number");

}  // namespace

struct UserDefaults::Impl {
  fs::path file;
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
  std::string openError;
  std::map<std::string, nlohmann::json> values;  // this run's values, mirrored to the file
  mutable std::mutex mutex;

  void open();
  void load(sqlite3* from);
  bool save(const std::string& key, const nlohmann::json* value);
  std::optional<nlohmann::json> find(const std::string& key) const {
    std::lock_guard lock(mutex);
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

void UserDefaults::Impl::open() {
  Connection reader(nullptr, &sqlite3_close);
  try {
    std::error_code error;
    fs::path directory = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (auto whyNot = createDirectories(directory); !whyNot.empty()) throw OpenFailure{whyNot};
    // The write-ahead log and its index are files beside the store, so the directory must be
    // writable even when the file is. Asked up front for a clearer reason than SQLite's.
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
      throw OpenFailure{std::string("cannot write in the directory: ") + std::strerror(errno)};
    }
    auto status = fs::status(file, error);
    if (fs::exists(status)) {
      if (!fs::is_regular_file(status)) throw OpenFailure{"not a regular file"};
      reader = inspectExisting(file);
      if (::access(file.c_str(), R_OK | W_OK) != 0) {
        throw OpenFailure{std::string("cannot write the file: ") + std::strerror(errno)};
      }
    }
    if (!fs::exists(status)) createPrivately(file);
    db = openWritable(file);
    warnIfOthersCanWrite(file);
    const char* upsertSql =
        "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
        "excluded.value";
    if (sqlite3_prepare_v2(db, upsertSql, -1, &upsert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "DELETE FROM settings WHERE key = ?1", -1, &remove, nullptr) !=
            SQLITE_OK) {
      throw OpenFailure{sqliteReason(db)};
    }
    load(db);
  } catch (const OpenFailure& failure) {
    sqlite3_finalize(upsert);
    sqlite3_finalize(remove);
    upsert = remove = nullptr;
    if (db) sqlite3_close(db);
    db = nullptr;
    values.clear();
    // A file found ours and intact that cannot be written still holds the user's settings: they
    // hold for this run, and the file stays as it is.
    if (reader) {
      try {
        load(reader.get());
      } catch (const OpenFailure&) {
        values.clear();
      }
    }
    openError = failure.reason;
    log("settings: cannot use " + printablePath(file) + " (" + openError +
        "); settings will not be kept after this run");
  }
}

void UserDefaults::Impl::load(sqlite3* from) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(from, "SELECT key, value FROM settings", -1, &statement, nullptr) !=
      SQLITE_OK) {
    throw OpenFailure{sqliteReason(from)};
  }
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    auto* key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    if (!key || !text) continue;
    std::string whyNot;
    auto value =
        decodeStoredValue({text, static_cast<size_t>(sqlite3_column_bytes(statement, 1))}, whyNot);
    if (!value) {
      // The parser's reason quotes what it last read from the file.
      log("settings: ignoring the value of '" + printableText(key) + "' in " + printablePath(file) +
          " (" + printableText(whyNot) + ")");
      continue;
    }
    values[key] = std::move(*value);
  }
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) throw OpenFailure{sqliteReason(from)};
}

// One statement in autocommit mode: its own transaction, committed (and, with synchronous=FULL,
// on disk) before this returns.
bool UserDefaults::Impl::save(const std::string& key, const nlohmann::json* value) {
  std::string text;
  if (value) {
    // A long text is known to be too long before it is written out.
    const size_t size = value->is_string() ? value->get_ref<const std::string&>().size() + 2
                                           : (text = encodeStoredValue(*value)).size();
    if (size > kMaxStoredValueBytes) {
      log("settings: not saving '" + printableText(key) + "': its value takes " +
          std::to_string(size) + " bytes, over the limit of " +
          std::to_string(kMaxStoredValueBytes));
      return false;
    }
    if (value->is_string()) text = encodeStoredValue(*value);
    values[key] = *value;
  } else {
    values.erase(key);
  }
  if (!db) return false;
  sqlite3_stmt* statement = value ? upsert : remove;
  sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (value)
    sqlite3_bind_text(statement, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (rc != SQLITE_DONE) {
    log("settings: cannot save '" + printableText(key) + "' in " + printablePath(file) + " (" +
        sqliteReason(db) + "); the value is kept in memory for this run only");
    return false;
  }
  return true;
}

UserDefaults::UserDefaults(const fs::path& file) : impl_(std::make_unique<Impl>()) {
  impl_->file = file;
  impl_->open();
}

UserDefaults::~UserDefaults() {
  sqlite3_finalize(impl_->upsert);
  sqlite3_finalize(impl_->remove);
  if (impl_->db) sqlite3_close(impl_->db);
}

bool UserDefaults::persistent() const {
  return impl_->db != nullptr;
}
const std::string& UserDefaults::openError() const {
  return impl_->openError;
}

std::optional<nlohmann::json> UserDefaults::objectForKey(const std::string& key) const {
  return impl_->find(key);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  auto value = impl_->find(key);
  return value ? storedText(*value) : std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const {
  auto value = impl_->find(key);
  return value && storedFlag(*value);
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
  auto value = impl_->find(key);
  return value ? storedInteger(*value) : 0;
}

bool UserDefaults::setObject(const nlohmann::json& value, const std::string& key) {
  std::lock_guard lock(impl_->mutex);
  return impl_->save(key, value.is_null() || value.is_discarded() ? nullptr : &value);
}

bool UserDefaults::setBool(bool value, const std::string& key) {
  return setObject(nlohmann::json(value), key);
}
bool UserDefaults::setInteger(int64_t value, const std::string& key) {
  return setObject(nlohmann::json(value), key);
}
bool UserDefaults::removeObjectForKey(const std::string& key) {
  return setObject(nullptr, key);
}

// The process-wide store.
namespace {
std::mutex standardMutex;
std::unique_ptr<UserDefaults> standardStore;  // guarded by standardMutex
fs::path configuredDirectory;                 // guarded by standardMutex
}  // namespace

UserDefaults& UserDefaults::standard() {
  std::lock_guard lock(standardMutex);
  if (!standardStore) {
    fs::path directory = configuredDirectory.empty() ? defaultDataDirectory() : configuredDirectory;
    standardStore = std::make_unique<UserDefaults>(directory / kFileName);
  }
  return *standardStore;
}

void UserDefaults::setDataDirectory(const fs::path& directory) {
  std::lock_guard lock(standardMutex);
  configuredDirectory = directory;
}

fs::path UserDefaults::dataDirectory() {
  {
    std::lock_guard lock(standardMutex);
    if (!configuredDirectory.empty()) return configuredDirectory;
  }
  return defaultDataDirectory();
}

fs::path UserDefaults::defaultDataDirectory() {
  auto& process = ProcessInfo::processInfo();
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (auto xdg = process.environment("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    return fs::path(*xdg) / "quilvorenta";
  }
  fs::path home;
  if (auto value = process.environment("HOME"); value && !value->empty()) {
    home = *value;
  } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  } else {
    home = fs::current_path();
  }
  return home / ".local" / "share" / "quilvorenta";
}

void UserDefaults::resetStandard() {
  std::lock_guard lock(standardMutex);
  standardStore.reset();
}

}  // namespace foundation
