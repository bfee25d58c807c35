// The browser sessions kept across launches: what the file may hold, and what is made of a file
// that was damaged or put there by someone else.
#include "webshell/host/http_sessions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using webshell::host::digestOfSessionKey;
using webshell::host::formatSessionFile;
using webshell::host::SessionDigest;
using webshell::host::SessionStore;

// A key of an earlier launch; the sessions file below holds its digest.
const std::string kKey = "0123456789abcdef0123456789abcdef";

using testing_support::readFile;

// Permissions are set after the text is written and replace whatever mode the file got, so the
// final mode is exactly `mode`. The default of owner read and write is the one mode a trusted file
// may have.
void writeFile(const fs::path& path, const std::string& text,
               fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  testing_support::writeFile(path, text);
  fs::permissions(path, mode);
}

// Builds a well-formed file with kKey's digest last and `digests - 1` copies of one other digest
// before it. For example, validFile(3) holds two digests of "another browser", then kKey's. It
// expects at least 1.
std::string validFile(size_t digests = 1) {
  std::vector<SessionDigest> kept(digests - 1, digestOfSessionKey("another browser"));
  kept.push_back(digestOfSessionKey(kKey));
  return formatSessionFile(kept);
}

// Collects bare file names in directory order. The tests compare the result with a single name,
// which checks that exactly one entry exists.
std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

class SessionStoreTest : public ::testing::Test {
 protected:
  testing_support::TempDir temp_;
  fs::path file_ = temp_.path() / "browser-session-key";
};

TEST_F(SessionStoreTest, TheFileHoldsNoKeyAndIsForItsOwnerOnly) {
  SessionStore store(file_);
  // An empty result means there is nothing to report, and a file that does not exist yet counts as
  // nothing to report.
  ASSERT_FALSE(store.load());  // no file yet: nothing to complain about
  const auto minted = store.mint();
  // The message after << is evaluated only when the assertion fails, which is exactly when
  // notStored holds a value to dereference.
  ASSERT_FALSE(minted.notStored) << *minted.notStored;

  const std::string text = readFile(file_);
  // The key must appear neither as written nor upper-cased, so the file holds only a digest.
  EXPECT_EQ(text.find(minted.key), std::string::npos) << text;
  std::string upper = minted.key;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  EXPECT_EQ(text.find(upper), std::string::npos) << text;
  // This is an exact comparison, so any group or other bit, or a missing owner bit, fails it.
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(filesIn(temp_.path()),
            std::vector<fs::path>{file_.filename()});  // no temporary file left
  EXPECT_TRUE(store.accepts(minted.key));
}

TEST_F(SessionStoreTest, ALaterLaunchKnowsTheNewestSessions) {
  std::vector<std::string> keys;
  {
    SessionStore first(file_);
    ASSERT_FALSE(first.load());
    // The loop runs kMaxSessions + 1 times, one more than is kept, so the first key has to be
    // pushed out.
    for (size_t i = 0; i <= SessionStore::kMaxSessions; ++i) keys.push_back(first.mint().key);
  }
  SessionStore later(file_);
  ASSERT_FALSE(later.load());
  EXPECT_FALSE(later.accepts(keys.front())) << "the oldest session ends when one too many begins";
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_TRUE(later.accepts(keys[i])) << i;

  // A session of the later launch joins them in the file.
  const std::string newest = later.mint().key;
  // The third store reads the file that later.mint() rewrote, so accepting keys.back() shows that
  // minting kept the earlier entries.
  SessionStore third(file_);
  ASSERT_FALSE(third.load());
  EXPECT_TRUE(third.accepts(newest));
  EXPECT_TRUE(third.accepts(keys.back()));
}

TEST_F(SessionStoreTest, NothingButAKeyHandedOutIsAccepted) {
  SessionStore store(file_);
  const std::string key = store.mint().key;
  const SessionDigest digest = digestOfSessionKey(key);
  std::string upper = key;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  const std::string stored = readFile(file_);
  // The candidates are: empty, one character short, one too long, upper-cased, 32 zeros, the hex
  // text of the file's last line without its newline, and the digest's raw bytes. None of them may
  // pass.
  for (const std::string& wrong :
       {std::string(), key.substr(1), key + "0", upper, std::string(32, '0'),
        stored.substr(stored.size() - 65, 64),  // the digest from the file
        std::string(digest.begin(), digest.end())}) {
    EXPECT_FALSE(store.accepts(wrong)) << wrong;
  }
}

TEST_F(SessionStoreTest, ASessionThatCannotBeStoredLastsThisLaunch) {
  // A plain file named "data" stands where the folder should be, so both reading and writing the
  // path beneath it fail.
  writeFile(temp_.path() / "data", "a file where the data folder should be");
  SessionStore store(temp_.path() / "data" / "browser-session-key");
  const auto unread = store.load();
  ASSERT_TRUE(unread);
  EXPECT_NE(unread->find("cannot be read"), std::string::npos) << *unread;
  const auto minted = store.mint();
  ASSERT_TRUE(minted.notStored);
  EXPECT_NE(minted.notStored->find("cannot be written"), std::string::npos) << *minted.notStored;
  // The real cause, naming the file that stands where the folder should be.
  EXPECT_NE(minted.notStored->find((temp_.path() / "data").string() + " is not a folder"),
            std::string::npos)
      << *minted.notStored;
  // The failure message must not leak the key.
  EXPECT_EQ(minted.notStored->find(minted.key), std::string::npos);
  // The key still works from memory for the rest of this launch.
  EXPECT_TRUE(store.accepts(minted.key));
}

// ---- a file that is not trusted: the sessions start afresh, and the file is replaced

struct UntrustedFile {
  // This also becomes the test's name through the instantiation's name generator, so it may hold
  // only letters, digits and underscores.
  std::string name;
  std::function<bool(const fs::path&)> make;  // false: cannot be made here (the case is skipped)
  std::string because;                        // in the answer
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const UntrustedFile& file) {
  return out << file.name;
}

const fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

const UntrustedFile kUntrustedFiles[] = {
    {"AKeyInTheClearAsOlderLaunchesKeptIt",
     [](const fs::path& f) {
       writeFile(f, kKey + "\n");
       return true;
     },
     "not in the form"},
    {"CutShort",
     [](const fs::path& f) {
       auto t = validFile();
       // Drops the last 9 bytes, cutting into the final line.
       writeFile(f, t.substr(0, t.size() - 9));
       return true;
     },
     "not in the form"},
    {"WithoutItsLastNewline",
     [](const fs::path& f) {
       auto t = validFile();
       t.pop_back();
       writeFile(f, t);
       return true;
     },
     "not in the form"},
    {"CapitalHex",
     [](const fs::path& f) {
       auto t = validFile();
       // The first line is left as it is, and everything after its newline is upper-cased.
       const auto firstLine = t.find('\n') + 1;
       std::transform(t.begin() + firstLine, t.end(), t.begin() + firstLine,
                      [](unsigned char c) { return std::toupper(c); });
       writeFile(f, t);
       return true;
     },
     "not in the form"},
    {"MoreSessionsThanEverKept",
     [](const fs::path& f) {
       // One more entry than the store ever writes.
       writeFile(f, validFile(SessionStore::kMaxSessions + 1));
       return true;
     },
     "not in the form"},
    {"JunkAfterTheSessions",
     [](const fs::path& f) {
       writeFile(f, validFile() + "x\n");
       return true;
     },
     "not in the form"},
    {"BinaryBytes",
     [](const fs::path& f) {
       // The length of 7 is given explicitly because the literal starts with a NUL, which would
       // otherwise end the string.
       writeFile(f, std::string("\0\xff\n\x1b[2J", 7));
       return true;
     },
     "not in the form"},
    {"Empty",
     [](const fs::path& f) {
       writeFile(f, "");
       return true;
     },
     "not in the form"},
    {"TooLarge",
     [](const fs::path& f) {
       // Appends 1 MiB, 1048576 bytes, after otherwise valid content.
       writeFile(f, validFile() + std::string(1u << 20, 'a'));
       return true;
     },
     "too large"},
    {"OpenToOtherUsers",
     [](const fs::path& f) {
       writeFile(f, validFile(), kOwnerOnly | fs::perms::group_read | fs::perms::others_read);
       return true;
     },
     "open to other users"},
    {"AnotherUsersFile",
     [](const fs::path& f) {
       writeFile(f, validFile());
       // When chown fails, as it usually does without privileges, the case is skipped.
       return ::chown(f.c_str(), 65534, 65534) == 0;
     },
     "another user"},
    {"ALinkToAGoodFile",
     [](const fs::path& f) {
       // The link points at a valid file beside it, so only the link itself can make it untrusted.
       writeFile(f.string() + ".elsewhere", validFile());
       fs::create_symlink(f.string() + ".elsewhere", f);
       return true;
     },
     "symbolic link"},
    {"AFifoThatNoOneWrites", [](const fs::path& f) { return ::mkfifo(f.c_str(), 0600) == 0; },
     "not a plain file"},
};

class UntrustedFileTest : public ::testing::TestWithParam<UntrustedFile> {
 protected:
  testing_support::TempDir temp_;
  fs::path file_ = temp_.path() / "browser-session-key";
};

TEST_P(UntrustedFileTest, StartsAfreshAndIsReplaced) {
  // A case whose file cannot be made here reports as skipped rather than passed.
  if (!GetParam().make(file_)) GTEST_SKIP() << "cannot make such a file here";
  SessionStore store(file_);
  const auto refused = store.load();
  ASSERT_TRUE(refused) << "the file was trusted";
  EXPECT_NE(refused->find(GetParam().because), std::string::npos) << *refused;
  // The complaint must be a single line.
  EXPECT_EQ(refused->find('\n'), std::string::npos) << "one line";
  // kKey's digest from the refused file must not survive: sessions start afresh.
  EXPECT_FALSE(store.accepts(kKey));

  // What stood there is gone, an older key in the clear with it, and the next launch trusts the
  // file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_)));
  EXPECT_EQ(fs::status(file_).permissions(), kOwnerOnly);
  EXPECT_EQ(readFile(file_).find(kKey), std::string::npos);
  SessionStore next(file_);
  // The replacement file is trusted on the next launch, yet it still does not hold the old
  // session.
  EXPECT_FALSE(next.load());
  EXPECT_FALSE(next.accepts(kKey));
}

// Each test is named after its case's `name` field.
INSTANTIATE_TEST_SUITE_P(Files, UntrustedFileTest, ::testing::ValuesIn(kUntrustedFiles),
                         [](const auto& info) { return info.param.name; });

TEST_F(SessionStoreTest, AFolderInItsPlaceIsNotTrustedAndStaysAsItIs) {
  // A directory stands at the file's own path.
  fs::create_directory(file_);
  SessionStore store(file_);
  const auto refused = store.load();
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("not a plain file"), std::string::npos) << *refused;
  EXPECT_NE(refused->find("cannot be written"), std::string::npos) << *refused;
  EXPECT_TRUE(store.mint().notStored);
  // The directory is refused but never removed, and minting into it fails.
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_EQ(filesIn(temp_.path()),
            std::vector<fs::path>{file_.filename()});  // no temporary file left
}

}  // namespace
