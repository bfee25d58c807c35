// The per-installation host name: made once, kept, and made anew when what is kept is not ours.
#include "webshell/host/http_host_name.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/test_support.h"

namespace webshell::host {
namespace {

namespace fs = std::filesystem;

// The name is made and stored in a sub folder that does not exist yet, comes back the same on a
// second call, and its file is readable and writable by its owner only. With an empty path nothing
// is kept, so two calls give different names.
TEST(InstallationHostNameTest, IsKeptForTheNextLaunchAndReadableByItsOwnerOnly) {
  testing_support::TempDir data;
  const fs::path file = data.path() / "sub" / "browser-host-name";
  const InstallationHostName first = installationHostName(file);
  EXPECT_TRUE(isInstallationHostName(first.name)) << first.name;
  EXPECT_FALSE(first.notStored);
  EXPECT_EQ(installationHostName(file).name, first.name);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(installationHostName(fs::path()).name, installationHostName(fs::path()).name);
}

TEST(InstallationHostNameTest, WhatIsNotInTheFormIsReplaced) {
  testing_support::TempDir data;
  const fs::path file = data.path() / "browser-host-name";
  // Each kept text fails isInstallationHostName: a wrong suffix, upper-case hex, too few digits,
  // nothing at all, or 200 characters. Each must be replaced by a valid name that is then stored
  // over it.
  for (const std::string& kept : std::vector<std::string>{
           "attacker.example\n", "q-0123456789abcdef.localhost.evil\n",
           "q-0123456789ABCDEF.localhost\n", "q-0123.localhost\n", "", std::string(200, 'q')}) {
    std::ofstream(file, std::ios::trunc) << kept;
    const InstallationHostName name = installationHostName(file);
    EXPECT_TRUE(isInstallationHostName(name.name)) << kept;
    EXPECT_EQ(installationHostName(file).name, name.name) << kept;  // and the fresh one is kept
  }
}

TEST(InstallationHostNameTest, AFolderThatCannotBeWrittenGivesAFreshNameAndSaysWhy) {
  // A plain file stands where a folder is needed, so the name cannot be stored. A valid name is
  // still returned, and notStored carries the reason.
  testing_support::TempDir data;
  std::ofstream(data.path() / "blocked") << "a file where the data folder should be";
  const InstallationHostName name =
      installationHostName(data.path() / "blocked" / "browser-host-name");
  EXPECT_TRUE(isInstallationHostName(name.name));
  ASSERT_TRUE(name.notStored);
  EXPECT_NE(name.notStored->find("cannot be written"), std::string::npos);
}

}  // namespace
}  // namespace webshell::host
