/*
 * Loads the shell's JSON configuration file into a ShellConfig, reporting the first problem found
 * as text prefixed with the file's path. load reads the whole file and parses it without
 * exceptions. parseConfig then checks the top-level object and hands each plugins entry to
 * parseEntry. Each helper sets `problem` and returns nullopt on failure, and ShellConfig's
 * defaults stand for any key the file leaves out.
 */
#include "webshell/shell_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "foundation/command_line.h"

#ifndef QV_WWW_DIR
// Used when the launch settings name no web folder; a build may define its own.
#define QV_WWW_DIR "www"
#endif

namespace webshell {

namespace {

// Gives nullopt both when the key is missing and when it holds no text; only the second sets
// problem, so callers tell the two apart by checking problem.
std::optional<std::string> optionalText(const nlohmann::json& object, const char* key,
                                        const std::string& where, std::string& problem) {
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (!found->is_string()) {
    problem = where + "\"" + key + "\" must be a text";
    return std::nullopt;
  }
  return found->get<std::string>();
}

// One "plugins" entry: a class name that is also the service name, or
// {"service":S,"class":C,"onload":B} where the class defaults to the service.
std::optional<PluginEntry> parseEntry(const nlohmann::json& item, size_t index,
                                      std::string& problem) {
  const std::string where = "plugins[" + std::to_string(index) + "]: ";
  if (item.is_string()) {
    auto name = item.get<std::string>();
    if (name.empty()) {
      problem = where + "the name is empty";
      return std::nullopt;
    }
    // A plain name serves as both service and class, with onload false.
    return PluginEntry{name, name, false};
  }
  if (!item.is_object()) {
    problem = where + "must be a name or an object";
    return std::nullopt;
  }
  PluginEntry entry;
  auto service = optionalText(item, "service", where, problem);
  if (!problem.empty()) return std::nullopt;
  // An empty service text is treated like a missing one.
  if (!service || service->empty()) {
    problem = where + "\"service\" is missing";
    return std::nullopt;
  }
  entry.service = *service;
  auto className = optionalText(item, "class", where, problem);
  if (!problem.empty()) return std::nullopt;
  // A missing or empty class falls back to the service name: {"service":"Send"} gives class Send.
  entry.className = className && !className->empty() ? *className : entry.service;
  if (auto onload = item.find("onload"); onload != item.end()) {
    if (!onload->is_boolean()) {
      problem = where + "\"onload\" must be true or false";
      return std::nullopt;
    }
    entry.onload = onload->get<bool>();
  }
  return entry;
}

std::optional<ShellConfig> parseConfig(const nlohmann::json& document, std::string& problem) {
  if (!document.is_object()) {
    problem = "the configuration must be a JSON object";
    return std::nullopt;
  }
  ShellConfig config;
  // At the top level `where` is empty, so the problem reads just "name" must be a text.
  if (auto name = optionalText(document, "name", "", problem)) config.name = *name;
  if (!problem.empty()) return std::nullopt;
  if (auto page = optionalText(document, "startPage", "", problem)) config.startPage = *page;
  if (!problem.empty()) return std::nullopt;

  auto plugins = document.find("plugins");
  if (plugins == document.end()) return config;
  if (!plugins->is_array()) {
    problem = "\"plugins\" must be a list";
    return std::nullopt;
  }
  for (size_t i = 0; i < plugins->size(); ++i) {
    auto entry = parseEntry((*plugins)[i], i, problem);
    if (!entry) return std::nullopt;
    // Duplicates are found by a linear search of the entries kept so far, so n entries cost about
    // n squared comparisons; the first repeat ends the load.
    if (config.entryForService(entry->service)) {
      problem =
          "plugins[" + std::to_string(i) + "]: service \"" + entry->service + "\" is listed twice";
      return std::nullopt;
    }
    config.plugins.push_back(std::move(*entry));
  }
  return config;
}

}  // namespace

std::optional<ShellConfig> ShellConfig::load(const std::filesystem::path& file,
                                             std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<ShellConfig> {
    if (error) *error = file.string() + ": " + why;
    return std::nullopt;
  };
  std::error_code ignored;
  // With the error_code overload, exists does not throw; an error while checking counts as no
  // file.
  if (!std::filesystem::exists(file, ignored)) return fail("no such file");
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  // Only a bad stream counts as a read failure, not reaching the end of the file.
  if (in.bad()) return fail("cannot be read");

  // With exceptions off, malformed text yields a discarded value instead of throwing.
  auto document = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return fail("not valid JSON");
  std::string problem;
  auto config = parseConfig(document, problem);
  if (!config) return fail(problem);
  return config;
}

const PluginEntry* ShellConfig::entryForService(const std::string& service) const {
  for (const auto& entry : plugins) {
    if (entry.service == service) return &entry;
  }
  return nullptr;
}

std::filesystem::path webContentDirectory() {
  const auto& configured = foundation::LaunchSettings::current().wwwDir;
  return configured.empty() ? std::filesystem::path(QV_WWW_DIR) : configured;
}

std::string ShellConfig::nameLowercase() const {
  std::string lower = name;
  for (auto& c : lower) {
    // Only ASCII letters are lowered; other bytes, UTF-8 sequences included, stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace webshell
