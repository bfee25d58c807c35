/*
 * Tests two descriptor helpers: syncDirectory, which returns 0 or an errno value for a path, and
 * writeAll, which writes a whole string and returns false with errno set when a write is refused.
 * The fixture gives each test a fresh private temporary directory and removes it afterwards.
 */
#include "foundation/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/directories.h"

namespace {

namespace fs = std::filesystem;

struct FdIoTest : testing::Test {
  void SetUp() override {
    auto made = foundation::makePrivateTemporaryDirectory("fd-io-test-");
    // An assertion failing in SetUp stops the test before its body runs.
    ASSERT_TRUE(made);
    dir = *made;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps teardown from throwing if removal fails.
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

TEST_F(FdIoTest, SyncDirectoryAnswersZeroOrTheReason) {
  std::ofstream(dir / "file") << "x";
  // The link's target is never created, so syncing through it fails with ENOENT like a missing
  // path, showing the link is followed.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  struct Case {
    fs::path path;
    int error;
  } cases[] = {
      {dir, 0},
      {dir / ".", 0},
      {dir / "missing", ENOENT},
      {dir / "file", ENOTDIR},
      {dir / "dangling", ENOENT},
  };
  // Streaming the path names the failing case in the message.
  for (const auto& c : cases) EXPECT_EQ(foundation::syncDirectory(c.path), c.error) << c.path;
}

TEST_F(FdIoTest, WriteAllWritesEverythingAndReportsARefusal) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  EXPECT_TRUE(foundation::writeAll(fds[1], "hello"));
  char got[8] = {};
  // Asking for 8 bytes and getting exactly 5 shows writeAll wrote the five characters and nothing
  // more; the zeroed buffer ends the string.
  EXPECT_EQ(::read(fds[0], got, sizeof got), 5);
  EXPECT_EQ(std::string(got), "hello");
  ::close(fds[0]);
  ::close(fds[1]);

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);  // every write fails: no space
  ASSERT_GE(full, 0);
  EXPECT_FALSE(foundation::writeAll(full, "x"));
  // errno is read before close, which may change it.
  EXPECT_EQ(errno, ENOSPC);
  ::close(full);
}

}  // namespace
