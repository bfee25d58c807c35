#pragma once
// The shell's configuration file (www/config.json):
// {"name":"WebShell","startPage":"index.html",
//  "plugins":[{"service":"SendCommand","class":"SendCommand","onload":false}, ...]}
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace webshell {

struct PluginEntry {
  std::string service;
  std::string className;
  bool onload = false;
};

struct ShellConfig {
  std::string name = "WebShell";  // the shell's name; extras carry it in lower case
  std::string startPage = "index.html";
  std::vector<PluginEntry> plugins;

  // Reads the file; nullopt with `error` set when it is missing or malformed.
  static std::optional<ShellConfig> load(const std::filesystem::path& file, std::string* error);
  const PluginEntry* entryForService(const std::string& service) const;
  // The name in lower case ("webshell").
  std::string nameLowercase() const;
};

// The web content folder of this process (LaunchSettings::wwwDir, else the bundled www/).
std::filesystem::path webContentDirectory();

}  // namespace webshell
