#pragma once
// The JSON text of one page message read into the values the handlers take (nlohmann::json).
//
// simdjson does the reading: it takes a message that is mostly one long string (a picture) at
// gigabytes per second, where nlohmann's own parser manages tens of megabytes. The result is the
// value nlohmann would have made of the same text, and the same texts are refused.
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "foundation/json_depth.h"

namespace webshell {

// Deeper nesting than any page sends; refused so that nothing downstream recurses without bound.
inline constexpr int kMaxMessageNestingDepth = foundation::kMaxJsonNestingDepth;

// Why a text is no message; what() is the reason, without any library's prefix.
struct MalformedJson : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Safe on any thread. Throws MalformedJson for malformed JSON and for nesting deeper than
// kMaxMessageNestingDepth; a failure to allocate shows as std::bad_alloc.
nlohmann::json parseMessageJson(std::string_view text);
// The same, reading the text where it lies when the buffer has kMessagePaddingBytes of room after
// its end (a long message is then not copied first); the buffer's capacity may grow for that.
nlohmann::json parseMessageJson(std::string& buffer);

// Spare capacity the reader wants after a text to read it where it lies.
extern const size_t kMessagePaddingBytes;


}  // namespace webshell
