/*
 * Exercises the sqlite-backed settings store. Values set through its setters must read back after
 * reopening the file and after the process is killed, and the typed readers must convert each JSON
 * kind. Every test gets a fresh temporary folder and a log capture from the fixture, and checks
 * both what the store answers and the exact lines it logs. Fault cases, such as a full disk, a
 * foreign or damaged file, an unusable folder or a value tampered with in the file, expect the
 * store to keep answering from memory and to name the cause in its log lines.
 */
#include "foundation/user_defaults.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "foundation/json_depth.h"
#include "foundation/log.h"
#include "foundation/process_info.h"
#include "full_disk_vfs.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using foundation::LogCapture;
using foundation::UserDefaults;
using nlohmann::json;

using testing_support::readFile;
using testing_support::writeFile;

// Edits the file directly, without the store, to build foreign or tampered databases. An ASSERT
// failure here returns from this helper only, not from the calling test.
void runSql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Members are built in order: the temp folder, then the path inside it, then the log capture. Each
// test therefore starts with an empty folder and no captured lines.
struct UserDefaultsTest : testing::Test {
  testing_support::TempDir temp;
  fs::path file = temp.path() / "settings.sqlite";
  LogCapture logged;
};

TEST_F(UserDefaultsTest, ValuesSurviveReopeningTheFile) {
  // This key mixes quotes, a semicolon and an SQL comment. Reading it back intact shows it reached
  // the file as data, not as SQL.
  const std::string awkwardKey = "it's \"x\"; DROP TABLE settings; --";
  {
    UserDefaults store(file);
    ASSERT_TRUE(store.persistent()) << store.openError();
    EXPECT_TRUE(store.setObject("red,green", "favColors"));
    EXPECT_TRUE(store.setBool(true, "rate"));
    EXPECT_TRUE(store.setInteger(-3, "fontIndex"));
    EXPECT_TRUE(store.setObject(json{{"a", {1, 2}}}, awkwardKey));
    EXPECT_TRUE(store.setObject("first", "lang"));
    // The second write to "lang" replaces the first, so the reopened store must answer "second".
    EXPECT_TRUE(store.setObject("second", "lang"));
  }
  UserDefaults store(file);
  ASSERT_TRUE(store.persistent());
  EXPECT_EQ(store.stringForKey("favColors"), "red,green");
  EXPECT_TRUE(store.boolForKey("rate"));
  EXPECT_EQ(store.integerForKey("fontIndex"), -3);
  EXPECT_EQ(store.objectForKey(awkwardKey), (json{{"a", {1, 2}}}));
  EXPECT_EQ(store.stringForKey("lang"), "second");
  // Writes that succeed log nothing.
  EXPECT_TRUE(logged.lines().empty());
}

// Each value is stored under its own key, then read through all four readers after reopening.
// Strings follow the text rules: " YES" is true but reads as integer 0, and "99999999999" clamps
// to the int32 maximum. Numbers give their JSON text and truncate toward zero, so -2.5 gives -2.
// Doubles beyond the int64 range saturate. Booleans have no string form, and arrays and objects
// read as no string, false and 0.
TEST_F(UserDefaultsTest, TypedReadsConvertEachKindOfValue) {
  const struct {
    json value;
    std::optional<std::string> text;
    bool flag;
    int64_t integer;
  } cases[] = {
      {"abc", "abc", false, 0},
      {"12px", "12px", true, 12},
      {" YES", " YES", true, 0},
      {"99999999999", "99999999999", true, 2147483647},
      {"", "", false, 0},
      {true, std::nullopt, true, 1},
      {false, std::nullopt, false, 0},
      {42, "42", true, 42},
      {-7, "-7", true, -7},
      {0, "0", false, 0},
      {std::numeric_limits<uint64_t>::max(), "18446744073709551615", true,
       std::numeric_limits<int64_t>::max()},
      {3.9, "3.9", true, 3},
      {-2.5, "-2.5", true, -2},
      {0.0, "0", false, 0},
      {1e30, "1e+30", true, std::numeric_limits<int64_t>::max()},
      {-1e30, "-1e+30", true, std::numeric_limits<int64_t>::min()},
      {json::array({1}), std::nullopt, false, 0},
      {json::object(), std::nullopt, false, 0},
  };
  {
    UserDefaults store(file);
    for (size_t i = 0; i < std::size(cases); ++i)
      store.setObject(cases[i].value, "k" + std::to_string(i));
  }
  // Reopening shows each kind is kept through the file and not only in memory. An unsigned 64-bit
  // integer, for example, must come back as the same JSON value.
  UserDefaults reopened(file);  // the kinds must come back from the file as they went in
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    std::string key = "k" + std::to_string(i);
    EXPECT_EQ(reopened.objectForKey(key), c.value) << c.value;
    EXPECT_EQ(reopened.stringForKey(key), c.text) << c.value;
    EXPECT_EQ(reopened.boolForKey(key), c.flag) << c.value;
    EXPECT_EQ(reopened.integerForKey(key), c.integer) << c.value;
  }
  // An unset key answers nullopt, false and 0.
  EXPECT_EQ(reopened.stringForKey("unset"), std::nullopt);
  EXPECT_FALSE(reopened.boolForKey("unset"));
  EXPECT_EQ(reopened.integerForKey("unset"), 0);
}

// Setting null and removing both delete the key. Removing a key that was never set still reports
// success.
TEST_F(UserDefaultsTest, NullAndRemoveDeleteTheKeyForGood) {
  {
    UserDefaults store(file);
    store.setObject("x", "a");
    store.setObject("y", "b");
    EXPECT_TRUE(store.setObject(nullptr, "a"));
    EXPECT_TRUE(store.removeObjectForKey("b"));
    EXPECT_TRUE(store.removeObjectForKey("never set"));
    // objectForKey answers an optional, so EXPECT_FALSE here checks that it is empty.
    EXPECT_FALSE(store.objectForKey("a"));
  }
  UserDefaults store(file);
  EXPECT_FALSE(store.objectForKey("a"));
  EXPECT_FALSE(store.objectForKey("b"));
}

// The child writes two values and then kills itself with SIGKILL, so nothing of its own runs after
// the setters return. The parent's reopen then sees only what the setters had already put on disk.
TEST_F(UserDefaultsTest, AValueIsOnDiskOnceTheSetterReturns) {
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    UserDefaults store(file);
    store.setObject("kept", "favColors");
    store.setInteger(12, "fontIndex");
    raise(SIGKILL);  // no destructors, no checkpoint, no chance to flush anything
    // Reached only if raise returns. _exit keeps the forked copy from running exit handlers.
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must have died from a signal. A normal exit would mean the kill never happened.
  ASSERT_TRUE(WIFSIGNALED(status));

  UserDefaults store(file);
  ASSERT_TRUE(store.persistent()) << store.openError();
  EXPECT_EQ(store.stringForKey("favColors"), "kept");
  EXPECT_EQ(store.integerForKey("fontIndex"), 12);
}

// Whether the main file, read alone as it lies on disk, is a consistent database.
bool mainFileReadsAlone(const fs::path& file) {
  sqlite3* db = nullptr;
  // immutable=1 tells sqlite the file cannot change, so it takes no locks and ignores any -wal
  // file beside it. The count query then succeeds only if the main file alone holds the settings
  // table.
  const std::string uri = "file:" + file.string() + "?immutable=1";
  sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  const bool readable =
      sqlite3_exec(db, "SELECT count(*) FROM settings", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return readable;
}

// The disk fills midway through the run. The write to "lang" fails, but its value stays readable
// for this run and one line explains why. After closing, the first two values must still load from
// disk and "lang" must be gone.
TEST_F(UserDefaultsTest, ADiskThatFillsUpLosesNoStoredValue) {
  testing_support::FullDiskScope disk;
  {
    UserDefaults store(file);
    ASSERT_TRUE(store.persistent()) << store.openError();
    EXPECT_TRUE(store.setObject("kept", "favColors"));
    EXPECT_TRUE(store.setInteger(7, "fontIndex"));
    disk.setFull(true);
    logged.clear();
    EXPECT_FALSE(store.setObject("this run only", "lang"));
    EXPECT_EQ(store.stringForKey("lang"), "this run only");
    EXPECT_EQ(logged.lines(),
              (std::vector<std::string>{"settings: cannot save 'lang' in " + file.string() +
                                        " (database or disk is full); the value is kept in "
                                        "memory for this run only"}));
  }
  // Closing could fold only part of the write-ahead log into the file: file and log together
  // hold the settings, the file alone does not.
  ASSERT_FALSE(mainFileReadsAlone(file));
  // The first reopen happens while the disk is still full and must still read the stored values
  // and log nothing. The second happens with room again.
  for (bool stillFull : {true, false}) {
    SCOPED_TRACE(stillFull ? "the disk is still full" : "the disk has room again");
    disk.setFull(stillFull);
    logged.clear();
    UserDefaults store(file);
    EXPECT_TRUE(store.persistent()) << store.openError();
    EXPECT_EQ(store.stringForKey("favColors"), "kept");
    EXPECT_EQ(store.integerForKey("fontIndex"), 7);
    EXPECT_EQ(store.stringForKey("lang"), std::nullopt);
    // gtest streams the message only when the expectation fails, so lines()[0] is read only when
    // there is at least one line.
    EXPECT_TRUE(logged.lines().empty()) << logged.lines()[0];
  }
  EXPECT_TRUE(mainFileReadsAlone(file));  // with room again, closing folded the log in
}

// A clean first run leaves only the main file. On a full disk the store cannot use that file, but
// it still reads "favColors" from it and keeps new values in memory. The file's bytes must not
// change.
TEST_F(UserDefaultsTest, ALaunchOnAFullDiskStillReadsTheStoredValues) {
  testing_support::FullDiskScope disk;
  { UserDefaults(file).setObject("kept", "favColors"); }  // a clean exit: no log or index left
  const std::string before = readFile(file);
  disk.setFull(true);
  {
    UserDefaults store(file);
    EXPECT_FALSE(store.persistent());
    EXPECT_EQ(store.stringForKey("favColors"), "kept");
    EXPECT_FALSE(store.setObject("this run only", "lang"));
    EXPECT_EQ(store.stringForKey("lang"), "this run only");
    ASSERT_EQ(logged.lines().size(), 1u);
    // rfind(prefix, 0) == 0 tests whether the line starts with the prefix. The message after "disk
    // I/O error" may carry more detail.
    EXPECT_EQ(
        logged.lines()[0].rfind("settings: cannot use " + file.string() + " (disk I/O error", 0),
        0u)
        << logged.lines()[0];
  }
  EXPECT_EQ(readFile(file), before);
  disk.setFull(false);
  UserDefaults store(file);
  EXPECT_TRUE(store.persistent()) << store.openError();
  EXPECT_EQ(store.stringForKey("favColors"), "kept");
  // With room again the file opens normally, and the in-memory "lang" from the full-disk run is
  // absent.
  EXPECT_EQ(store.stringForKey("lang"), std::nullopt);
}

TEST_F(UserDefaultsTest, AFileThatIsNotOursIsLeftAloneAndValuesStayInMemory) {
  // A fixed seed makes the 8 KiB of noise the same on every run.
  std::mt19937 random(3);
  std::string noise(8192, '\0');
  for (auto& c : noise) c = static_cast<char>(random());

  const struct {
    const char* name;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"random bytes", [&] { writeFile(file, noise); }, "file is not a database"},
      {"another program's database",
       [&] { runSql(file, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine');"); },
       "file is a database of another program"},
      {"another program's empty database", [&] { runSql(file, "PRAGMA application_id = 42;"); },
       "file is a database of another program"},
      {"our file, damaged",
       [&] {
         { UserDefaults(file).setObject("v", "k"); }
         std::string bytes = readFile(file);
         // The file must be longer than 4096 bytes, or there is nothing past that point to damage.
         ASSERT_GT(bytes.size(), 4096u);
         // Keeps the first 4096 bytes, which include the database header, and overwrites the rest
         // with noise of the same length. The file keeps its size but its later pages are garbage.
         bytes.replace(4096, bytes.size() - 4096, noise.substr(0, bytes.size() - 4096));
         writeFile(file, bytes);
       },
       "database disk image is malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a file, because the previous case left its own behind.
    fs::remove(file);
    c.make();
    const std::string before = readFile(file);
    logged.clear();
    {
      UserDefaults store(file);
      EXPECT_FALSE(store.persistent());
      // The reason is both what openError() answers and the text inside the log line.
      EXPECT_EQ(store.openError(), c.reason);
      EXPECT_FALSE(store.setObject("in memory", "favColors"));
      EXPECT_EQ(store.stringForKey("favColors"), "in memory");
    }
    EXPECT_EQ(logged.lines(),
              (std::vector<std::string>{"settings: cannot use " + file.string() + " (" + c.reason +
                                        "); settings will not be kept after this run"}));
    // The refused file must be byte for byte as the case left it, and no -wal file may appear
    // beside it.
    EXPECT_EQ(readFile(file), before);
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
  }
}

// A value changed in the file by someone else, and whether the store still takes it.
struct TamperedValue {
  const char* name;
  std::string text;        // as it stands in the file
  std::string whyRefused;  // empty: read back as JSON
};

// Writes depth opening brackets and then as many closing ones: depth 2 gives "[[]]".
std::string nestedArrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A list of `count` zeros: count + 1 values in all.
std::string listOfZeros(size_t count) {
  // For example, count 3 gives "[0,0,0]": three zeros plus the array, four values.
  std::string text = "[0";
  for (size_t i = 1; i < count; ++i) text += ",0";
  return text + "]";
}

// Lets gtest print a parameter by its name instead of as a dump of its bytes.
void PrintTo(const TamperedValue& value, std::ostream* out) {
  *out << value.name;
}

struct TamperedValueTest : UserDefaultsTest, testing::WithParamInterface<TamperedValue> {};

// The store writes two keys, and then the stored text of favColors is overwritten directly in the
// file. On reopen the other key must read as before. The tampered value is either parsed as JSON
// with no log line, or refused with exactly one line and read as unset.
TEST_P(TamperedValueTest, IsReadBackOrRefusedWithOneLine) {
  const TamperedValue& tampered = GetParam();
  {
    UserDefaults store(file);
    store.setObject("untouched", "lang");
    store.setObject("before", "favColors");
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* update = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE settings SET value = ?1 WHERE key = 'favColors'", -1,
                               &update, nullptr),
            SQLITE_OK);
  // The explicit byte length keeps a NUL inside the text, as in NulAfterTheValue, instead of
  // ending it there. SQLITE_STATIC stops sqlite from copying, which holds because tampered.text
  // outlives both the step and the finalize.
  sqlite3_bind_text(update, 1, tampered.text.data(), static_cast<int>(tampered.text.size()),
                    SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(update), SQLITE_DONE);
  sqlite3_finalize(update);
  sqlite3_close(db);

  logged.clear();
  UserDefaults store(file);
  ASSERT_TRUE(store.persistent()) << store.openError();
  EXPECT_EQ(store.stringForKey("lang"), "untouched");
  if (tampered.whyRefused.empty()) {
    EXPECT_EQ(store.objectForKey("favColors"), json::parse(tampered.text));
    EXPECT_TRUE(logged.lines().empty());
  } else {
    EXPECT_EQ(store.objectForKey("favColors"), std::nullopt);
    EXPECT_EQ(store.stringForKey("favColors"), std::nullopt);
    EXPECT_EQ(logged.lines(),
              (std::vector<std::string>{"settings: ignoring the value of 'favColors' in " +
                                        file.string() + " (" + tampered.whyRefused + ")"}));
  }
}

// These cases probe the reader's limits. 512 levels of nesting are read, while 513 and 300000 are
// refused. kMaxJsonValueCount - 1 zeros plus their array make exactly kMaxJsonValueCount values
// and are read, but one more zero is refused. An integer beyond the uint64 range is read, while
// "[1e400]" overflows.
INSTANTIATE_TEST_SUITE_P(
    Values, TamperedValueTest,
    testing::Values(
        TamperedValue{"NestedAsDeepAsAPageMessageMay", nestedArrays(512), ""},
        TamperedValue{"NestedOneLevelTooDeep", nestedArrays(513), "nested deeper than 512 levels"},
        TamperedValue{"Nested300000Deep", nestedArrays(300000), "nested deeper than 512 levels"},
        TamperedValue{"NestedAsDeepHoldingAValue", "[" + nestedArrays(510) + ",[[1]]]", ""},
        TamperedValue{"AsManyValuesAsAPageMessageMay",
                      listOfZeros(foundation::kMaxJsonValueCount - 1), ""},
        TamperedValue{"OneValueTooMany", listOfZeros(foundation::kMaxJsonValueCount),
                      "more than 100000 values"},
        TamperedValue{"IntegerOf2ToThe64", "[18446744073709552000]", ""},
        TamperedValue{"NulAfterTheValue", std::string("123\0garbage", 11),
                      "a NUL byte outside a text escape"},
        TamperedValue{"NumberTooLarge", "[1e400]", "number overflow parsing '1e400'"},
        TamperedValue{
            "NotJson", "{\"a\":",
            "parse error at line 1, column 6: syntax error while parsing value - unexpected "
            "end of input; expected '[', '{', or a literal"}),
    [](const testing::TestParamInfo<TamperedValue>& info) { return std::string(info.param.name); });

// atLimit has kMaxStoredValueBytes - 2 characters, so with its two JSON quotes it fills the limit
// exactly. overLimit is one byte over it, and the array adds "[" and "]" for two over, which gives
// the 1048577 and 1048578 in the log. A refused write leaves the key's old value in place.
TEST_F(UserDefaultsTest, AValueOverTheSizeLimitIsNotKeptAndSaysSoOnce) {
  const std::string atLimit(foundation::kMaxStoredValueBytes - 2, 'a');  // with its quotes
  const std::string overLimit(foundation::kMaxStoredValueBytes - 1, 'a');
  const json listOverLimit = json::array({atLimit});
  {
    UserDefaults store(file);
    ASSERT_TRUE(store.setObject("before", "favColors"));
    EXPECT_TRUE(store.setObject(atLimit, "lang"));
    EXPECT_FALSE(store.setObject(overLimit, "favColors"));
    EXPECT_FALSE(store.setObject(listOverLimit, "favColors"));
    EXPECT_EQ(store.stringForKey("favColors"), "before") << "the key keeps its value";
  }
  EXPECT_EQ(logged.lines(),
            (std::vector<std::string>{"settings: not saving 'favColors': its value takes 1048577 "
                                      "bytes, over the limit of 1048576",
                                      "settings: not saving 'favColors': its value takes 1048578 "
                                      "bytes, over the limit of 1048576"}));
  UserDefaults store(file);
  EXPECT_EQ(store.stringForKey("favColors"), "before");
  EXPECT_EQ(store.stringForKey("lang"), atLimit);
}

TEST_F(UserDefaultsTest, TextFromTheFileIsLoggedOnOneShortLine) {
  { UserDefaults(file).setObject("v", "k"); }
  // The parser quotes the megabyte of text it read before it met the bad escape.
  const std::string longBadValue = "\"" + std::string(1 << 20, 'x') + "\\q\"";
  // The key holds a real newline, and the log line must show it escaped. The line must also stay
  // under 1000 characters even though the parser's message would quote the megabyte of text.
  runSql(file,
         ("INSERT INTO settings VALUES ('forged\nDark mode', '" + longBadValue + "');").c_str());
  logged.clear();
  UserDefaults store(file);
  ASSERT_EQ(logged.lines().size(), 1u);
  EXPECT_NE(logged.lines()[0].find("'forged\\nDark mode'"), std::string::npos) << logged.lines()[0];
  EXPECT_LT(logged.lines()[0].size(), 1000u);

  // SQLite names a broken schema entry in its message.
  runSql(file,
         "CREATE TABLE \"x\nDark mode\" (a); PRAGMA writable_schema = ON;"
         "UPDATE sqlite_schema SET sql = 'CREATE TABLE broken(' WHERE name LIKE 'x%';");
  logged.clear();
  UserDefaults broken(file);
  EXPECT_FALSE(broken.persistent());
  EXPECT_EQ(logged.lines(),
            (std::vector<std::string>{"settings: cannot use " + file.string() +
                                      " (malformed database schema (x\\nDark mode)); settings "
                                      "will not be kept after this run"}));
}

// The settings are the user's own: a new file is readable and writable by the user only (its
// write-ahead log and index too), and a file others can change is worth one line, once.
TEST_F(UserDefaultsTest, ANewFileIsTheUsersAloneAndOneOthersCanWriteIsWarnedAbout) {
  // Under umask 022, a file opened with the usual 0666 mode would get 0644, so 0600 here shows the
  // store set the mode itself.
  const mode_t previous = ::umask(022);
  UserDefaults(file).setObject("v", "k");
  ::umask(previous);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat info {};
    if (::stat((file.string() + suffix).c_str(), &info) != 0) continue;  // the log may be folded in
    EXPECT_EQ(info.st_mode & 07777, 0600u) << suffix;
  }
  EXPECT_TRUE(logged.lines().empty());

  // Loosening the file to 0666 must bring one warning that names the mode, while the store goes on
  // using the file.
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  logged.clear();
  UserDefaults store(file);
  store.setObject("w", "k");
  EXPECT_EQ(store.stringForKey("k"), "w");  // still used
  EXPECT_EQ(logged.lines(),
            (std::vector<std::string>{"settings: other users can change " + file.string() +
                                      " (mode 0666); chmod 600 it to keep them out"}));
}

// A newline in the data folder's name cannot forge a log line of its own.
TEST_F(UserDefaultsTest, TheDataFolderIsLoggedOnOneLine) {
  // The folder name contains a real newline. The junk file inside makes opening fail, and the
  // failure must be logged on one line with the newline escaped.
  const fs::path folder = temp.path() / "data\nDark mode";
  fs::create_directories(folder);
  writeFile(folder / "settings.sqlite",
            "not a database, and long enough to be read as one by SQLite........");
  logged.clear();
  UserDefaults store(folder / "settings.sqlite");
  ASSERT_EQ(logged.lines().size(), 1u);
  EXPECT_EQ(logged.lines()[0].find('\n'), std::string::npos);
  EXPECT_NE(logged.lines()[0].find("data\\nDark mode"), std::string::npos) << logged.lines()[0];
}

// A zero-byte file is taken as a new database: the write persists and reads back.
TEST_F(UserDefaultsTest, AnEmptyFileIsTakenAsANewStore) {
  writeFile(file, "");
  UserDefaults(file).setObject("v", "k");
  UserDefaults store(file);
  EXPECT_TRUE(store.persistent()) << store.openError();
  EXPECT_EQ(store.stringForKey("k"), "v");
}

TEST_F(UserDefaultsTest, AMissingDirectoryIsCreatedWithItsParents) {
  fs::path nested = temp.path() / "a" / "b" / "c" / "settings.sqlite";
  UserDefaults(nested).setObject("v", "k");
  EXPECT_EQ(UserDefaults(nested).stringForKey("k"), "v");
}

// A settings file whose folder cannot be had: `make` sets the fault up in a fresh folder and
// answers the file to open; `reason` is what the log line must name.
struct UnusableFolder {
  const char* name;
  std::function<fs::path(const fs::path& temp)> make;
  std::function<std::string(const fs::path& temp)> reason;
};

void PrintTo(const UnusableFolder& folder, std::ostream* out) {
  *out << folder.name;
}

// The cases are built when the suite is instantiated. The permission case is added only when not
// running as root, because root can write into a folder with mode 0500.
std::vector<UnusableFolder> unusableFolders() {
  // Shared by the first two cases: the message names the blocking file even when the wanted folder
  // lies a level below it.
  const auto fileInTheWay = [](const fs::path& temp) {
    return "cannot create the folder: " + (temp / "blocker").string() + " is not a folder";
  };
  std::vector<UnusableFolder> folders = {
      {"AFileWhereTheFolderShouldBe",
       [](const fs::path& temp) {
         writeFile(temp / "blocker", "not a folder");
         return temp / "blocker" / "settings.sqlite";
       },
       fileInTheWay},
      {"AFileWhereAParentFolderShouldBe",
       [](const fs::path& temp) {
         writeFile(temp / "blocker", "not a folder");
         return temp / "blocker" / "missing" / "settings.sqlite";
       },
       fileInTheWay},
      {"ADanglingSymbolicLinkAsTheFolder",
       [](const fs::path& temp) {
         fs::create_directory_symlink(temp / "gone", temp / "data");
         return temp / "data" / "settings.sqlite";
       },
       [](const fs::path& temp) {
         return "cannot create the folder: " + (temp / "data").string() +
                " is a symbolic link to " + (temp / "gone").string() + ", which does not exist";
       }},
  };
  // Permissions bind every user but root; the cases above bind root as well.
  if (::geteuid() != 0) {
    folders.push_back({"AFolderWithoutWritePermission",
                       [](const fs::path& temp) {
                         fs::create_directory(temp / "locked");
                         ::chmod((temp / "locked").c_str(), 0500);
                         return temp / "locked" / "settings.sqlite";
                       },
                       [](const fs::path&) {
                         return std::string("cannot write in the directory: Permission denied");
                       }});
  }
  return folders;
}

struct UnusableFolderTest : UserDefaultsTest, testing::WithParamInterface<UnusableFolder> {
  // Gives the locked folder its write bit back before the fixture's members are destroyed. In the
  // other cases the path does not exist and the call has no effect.
  ~UnusableFolderTest() override { ::chmod((temp.path() / "locked").c_str(), 0700); }
};

// Each case must leave the store non-persistent, with openError() equal to the case's reason. The
// write is refused but still readable from memory, and exactly one line is logged.
TEST_P(UnusableFolderTest, GivesOneErrorLineNamingTheCauseAndKeepsValuesInMemory) {
  const fs::path target = GetParam().make(temp.path());
  const std::string reason = GetParam().reason(temp.path());
  logged.clear();
  UserDefaults store(target);
  EXPECT_FALSE(store.persistent());
  EXPECT_EQ(store.openError(), reason);
  EXPECT_FALSE(store.setInteger(4, "fontIndex"));
  EXPECT_EQ(store.integerForKey("fontIndex"), 4);
  EXPECT_EQ(logged.lines(),
            (std::vector<std::string>{"settings: cannot use " + target.string() + " (" + reason +
                                      "); settings will not be kept after this run"}));
}

INSTANTIATE_TEST_SUITE_P(Folders, UnusableFolderTest, testing::ValuesIn(unusableFolders()),
                         [](const testing::TestParamInfo<UnusableFolder>& info) {
                           return std::string(info.param.name);
                         });

// The data directory and the standard store are process-wide. Each reset forces the next
// standard() to open the store again, so "v" must come from the file. Clearing both at the end
// leaves later tests with the defaults.
TEST_F(UserDefaultsTest, TheStandardStoreLivesInTheDataDirectory) {
  UserDefaults::setDataDirectory(temp.path() / "data");
  UserDefaults::resetStandard();
  UserDefaults::standard().setObject("v", "k");
  EXPECT_TRUE(fs::exists(temp.path() / "data" / "settings.sqlite"));
  UserDefaults::resetStandard();
  EXPECT_EQ(UserDefaults::standard().stringForKey("k"), "v");
  UserDefaults::resetStandard();
  UserDefaults::setDataDirectory({});
}

// An absolute XDG_DATA_HOME wins. A missing, relative or empty one falls back to
// HOME/.local/share, and the application folder is appended either way. The overrides go through
// ProcessInfo and are cleared at the end, after which dataDirectory() must equal the default.
TEST_F(UserDefaultsTest, TheDefaultDirectoryFollowsXdgThenHome) {
  auto& info = foundation::ProcessInfo::processInfo();
  const struct {
    std::optional<std::string> xdg, home;
    fs::path expected;
  } cases[] = {
      {"/xdg", "/home/u", "/xdg/quilvorenta"},
      {std::nullopt, "/home/u", "/home/u/.local/share/quilvorenta"},
      {"relative/xdg", "/home/u", "/home/u/.local/share/quilvorenta"},
      {"", "/home/u", "/home/u/.local/share/quilvorenta"},
  };
  for (const auto& c : cases) {
    info.overrideEnvironment("XDG_DATA_HOME", c.xdg);
    info.overrideEnvironment("HOME", c.home);
    EXPECT_EQ(UserDefaults::defaultDataDirectory(), c.expected);
  }
  info.clearEnvironmentOverrides();
  EXPECT_EQ(UserDefaults::dataDirectory(), UserDefaults::defaultDataDirectory());
}

}  // namespace
