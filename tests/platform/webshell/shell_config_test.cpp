/*
 * Checks how the shell's JSON configuration is loaded: ShellConfig::load reads a file and either
 * returns a config holding a name, a start page and plugin entries, or fails with an error text
 * that begins with the file's path. Tests write the file into the fixture's web folder through
 * writeConfig and load it back. Besides defaults and the two forms of plugin entry, they cover a
 * list of refused files with their reasons, the web view controller falling back to defaults with
 * a single log line, and the configuration bundled with the app.
 */
#include "webshell/shell_config.h"

#include <gtest/gtest.h>

#include <string>

#include "webshell/web_view_controller.h"
#include "webshell_fixture.h"

namespace {

using webshell::ShellConfig;

class ShellConfigTest : public webshell_testing::WebShellTest {
 protected:
  // The path writeConfig writes to, inside the fixture's web folder.
  std::filesystem::path file() const { return www_.path() / "config.json"; }
};

TEST_F(ShellConfigTest, ReadsNamesEntriesAndDefaults) {
  // Entries may be a bare service name or an object; when "class" is missing it takes the service
  // name, "onload" defaults to false, and a missing "startPage" defaults to index.html.
  writeConfig(
      R"({"name":"Demo","plugins":["A", {"service":"B"}, {"service":"C","class":"CPlugin","onload":true}]})");
  std::string error;
  auto config = ShellConfig::load(file(), &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->name, "Demo");
  EXPECT_EQ(config->startPage, "index.html");
  ASSERT_EQ(config->plugins.size(), 3u);
  const std::vector<std::tuple<std::string, std::string, bool>> expected = {
      {"A", "A", false}, {"B", "B", false}, {"C", "CPlugin", true}};
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& entry = config->plugins[i];
    EXPECT_EQ(std::tie(entry.service, entry.className, entry.onload), expected[i]);
  }
  // Lookup is by service name only, so the class name CPlugin finds nothing.
  EXPECT_EQ(config->entryForService("C"), &config->plugins[2]);
  EXPECT_EQ(config->entryForService("CPlugin"), nullptr);
}

TEST_F(ShellConfigTest, BadFilesAreRefusedWithTheReason) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "no such file"},
      {"{\"name\":", "not valid JSON"},
      {"[]", "must be a JSON object"},
      {R"({"name":5})", "\"name\" must be a text"},
      {R"({"startPage":null})", "\"startPage\" must be a text"},
      {R"({"plugins":{}})", "\"plugins\" must be a list"},
      {R"({"plugins":[7]})", "plugins[0]: must be a name or an object"},
      {R"({"plugins":["A",{"class":"X"}]})", "plugins[1]: \"service\" is missing"},
      {R"({"plugins":[{"service":"A","onload":"yes"}]})",
       "plugins[0]: \"onload\" must be true or false"},
      {R"({"plugins":["A",{"service":"A","class":"B"}]})",
       "plugins[1]: service \"A\" is listed twice"},
  };
  for (const auto& [text, reason] : cases) {
    // Removing the file before each case lets the first case test a missing file and keeps every
    // case from seeing the previous one's file.
    std::filesystem::remove(file());
    if (text) writeConfig(*text);
    std::string error;
    EXPECT_FALSE(ShellConfig::load(file(), &error)) << reason;
    // Every error starts with the path and ": ", and then the reason follows somewhere after it.
    EXPECT_TRUE(error.starts_with(file().string() + ": ")) << error;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

TEST_F(ShellConfigTest, ControllerWithABrokenConfigLogsOnceAndUsesDefaults) {
  writeConfig("{ broken");
  auto controller = std::make_shared<webshell::WebViewController>();
  // The test expects asking for the view to be what makes the controller read its configuration.
  controller->view();
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(log_.lines()[0],
            "webshell: " + file().string() + ": not valid JSON; using the default configuration");
  EXPECT_EQ(controller->webView()->currentPage(), "index.html");
  EXPECT_TRUE(controller->config().plugins.empty());
  // With no name configured, the lowercased default name is "webshell".
  EXPECT_EQ(controller->config().nameLowercase(), "webshell");
}

TEST_F(ShellConfigTest, BundledConfigNamesTheAppsServices) {
  // Clearing the launch setting makes webContentDirectory point at the bundled web content rather
  // than the fixture's folder.
  foundation::LaunchSettings::current().wwwDir.clear();
  std::string error;
  auto config = ShellConfig::load(webshell::webContentDirectory() / "config.json", &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->name, "WebShell");
  EXPECT_EQ(config->startPage, "index.html");
  std::vector<std::tuple<std::string, std::string, bool>> entries;
  for (const auto& e : config->plugins) entries.emplace_back(e.service, e.className, e.onload);
  const std::vector<std::tuple<std::string, std::string, bool>> expected = {
      {"SendCommand", "SendCommand", false},
      {"GetBundleId", "GetBundleId", false},
      {"GetData", "GetData", false},
      {"PhotoAlbumSaver", "PhotoAlbumSaver", false},
      {"AdMob", "AdMobPlugin", true}};
  // Entries come back in the order the file lists them, with class names filled in.
  EXPECT_EQ(entries, expected);
}

}  // namespace
