#pragma once
// The name the browser server answers to: one per installation below "localhost" (browsers send
// *.localhost to the loopback address), such as "q-0123456789abcdef.localhost". A browser keeps
// cookies by host name and not by port, so cookies set for 127.0.0.1 would reach any other local
// server on another port; under a name of its own, and one that other users cannot read, the
// app's sessions never reach another server.
// It blocks on the file: the http bridge calls it once, on the main thread, as it starts.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace webshell::host {

// Whether `name` is of the form this app makes.
bool isInstallationHostName(std::string_view name);

struct InstallationHostName {
  std::string name;
  std::optional<std::string> notStored;  // why a fresh name could not be kept for the next launch
};
// The name kept in `file`, or a fresh one, then kept there (readable by its owner only). A file
// that is damaged or not in the form is replaced. An empty path gives a fresh name each time.
// Throws std::runtime_error when no random name can be made.
InstallationHostName installationHostName(const std::filesystem::path& file);

}  // namespace webshell::host
