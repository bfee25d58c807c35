#pragma once
// The JSON text of one page message read into the values the handlers take (nlohmann::json).
//
// simdjson does the reading: it takes a message that is mostly one long string (a picture) at
// gigabytes per second, where nlohmann's own parser manages tens of megabytes. The rules are the
// ones every JSON reader of the app keeps (foundation/json_depth.h): the same texts are refused,
// with the same reasons for nesting, value count and NUL bytes, and numbers are read alike
// (an integer beyond 64 bits, as JavaScript writes 2**64, becomes floating point at any size).
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/json_depth.h"

namespace webshell {

// Deeper nesting than any page sends; refused so that nothing downstream recurses without bound.
inline constexpr int kMaxMessageNestingDepth = foundation::kMaxJsonNestingDepth;
// More values than any page sends in one message; refused before they become a tree.
inline constexpr size_t kMaxMessageValueCount = foundation::kMaxJsonValueCount;

// Why a text is no message; what() is the reason, without any library's prefix.
struct MalformedJson : std::runtime_error {
  explicit MalformedJson(const std::string& why,
                         std::optional<std::string> callbackId = std::nullopt)
      : std::runtime_error(why), callbackId(std::move(callbackId)) {}
  // The message's top-level "callbackId", when the reader got far enough to see it.
  std::optional<std::string> callbackId;
};

// Safe on any thread; each thread reuses one reader, so a run of large messages costs no fresh
// allocation each. Throws MalformedJson for malformed JSON and for a text beyond the bounds
// above; a failure to allocate shows as std::bad_alloc.
nlohmann::json parseMessageJson(std::string_view text);
// The same, reading the text where it lies when the buffer has kMessagePaddingBytes of room after
// its end (a long message is then not copied first); the buffer's capacity may grow for that.
nlohmann::json parseMessageJson(std::string& buffer);

// Spare capacity the reader wants after a text to read it where it lies.
extern const size_t kMessagePaddingBytes;

}  // namespace webshell
