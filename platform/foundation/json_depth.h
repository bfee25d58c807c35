#pragma once
// JSON text from outside (a page's message, a value in the settings file) read within bounds:
// its nesting (the parser itself is iterative, but copying, comparing and writing a value recurse
// once per level, so a value nested deeper than anything legitimate would overflow the stack
// later) and its count of values (a few bytes of "[]," each become a list on the heap, so a text
// within any byte limit could still become a tree many times its size).
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// A value may hold lists and objects up to this many levels deep; the outermost list is level 1.
inline constexpr int kMaxJsonNestingDepth = 512;
// A value may be made of at most this many values, itself and every item and member included.
// Far beyond what a page passes or keeps (a picture is one text), and small enough that the tree
// stays within tens of megabytes.
inline constexpr size_t kMaxJsonValueCount = 100'000;

// The value, or nullopt with the reason in `whyNot` (as jsonErrorText words it). Every failure of
// the library is caught, a too-large number included. Integers beyond 64 bits are read as
// floating point; a NUL byte anywhere refuses the text (JSON has no place for one outside an
// escape, and nlohmann would take it as the end of the text).
std::optional<nlohmann::json> parseJsonWithinDepth(std::string_view text, std::string& whyNot);

// The reasons given for a text beyond the bounds above, and for one holding a NUL byte.
std::string nestedTooDeepText();
std::string tooManyValuesText();
std::string nulByteText();
// Whether `text` holds a NUL byte (refused, as above, by every JSON reader of the app).
bool holdsNulByte(std::string_view text);

// The text of one of nlohmann's exceptions without its "[json.exception.<kind>.<id>] " prefix.
std::string jsonErrorText(const std::string& what);

}  // namespace foundation
