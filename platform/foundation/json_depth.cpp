#include "foundation/json_depth.h"

#include <exception>

#include <nlohmann/json.hpp>

namespace foundation {
namespace {

struct NestedTooDeep {};

}  // namespace

std::string nestedTooDeepText() {
  return "nested deeper than " + std::to_string(kMaxJsonNestingDepth) + " levels";
}

std::string jsonErrorText(const std::string& what) {
  if (!what.empty() && what.front() == '[') {
    auto end = what.find("] ");
    if (end != std::string::npos) return what.substr(end + 2);
  }
  return what;
}

std::optional<nlohmann::json> parseJsonWithinDepth(std::string_view text, std::string& whyNot) {
  try {
    return nlohmann::json::parse(text.begin(), text.end(), [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      // `depth` counts the levels around the one that opens, so the outermost list opens at 0.
      if (depth >= kMaxJsonNestingDepth) throw NestedTooDeep{};
      return true;
    });
  } catch (const NestedTooDeep&) {
    whyNot = nestedTooDeepText();
  } catch (const nlohmann::json::exception& error) {
    whyNot = jsonErrorText(error.what());
  }
  return std::nullopt;
}

}  // namespace foundation
