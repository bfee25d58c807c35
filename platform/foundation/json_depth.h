#pragma once
// JSON text from outside (a page's message, a value in the settings file) read with a bound on
// its nesting: the parser itself is iterative, but copying, comparing and writing a value recurse
// once per level, so a value nested deeper than anything legitimate would overflow the stack later.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace foundation {

// A value may hold lists and objects up to this many levels deep.
inline constexpr int kMaxJsonNestingDepth = 512;

// The value, or nullopt with the reason in `whyNot` (as jsonErrorText words it). Every failure of
// the library is caught, a too-large number included.
std::optional<nlohmann::json> parseJsonWithinDepth(std::string_view text, std::string& whyNot);

// The reason given for a value nested deeper than kMaxJsonNestingDepth.
std::string nestedTooDeepText();

// The text of one of nlohmann's exceptions without its "[json.exception.<kind>.<id>] " prefix.
std::string jsonErrorText(const std::string& what);

}  // namespace foundation
