#pragma once
// What one quick walk over a page message's text tells without reading it into values: how many
// commas stand outside its texts (each adds a value, so the count bounds the values from below),
// and the text of its top-level "callbackId", so that a message refused unread still answers
// its call. The walk jumps from quote to quote, so a long text inside (a picture) costs about
// what memchr does; it trusts nothing and reads nothing outside `text`.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace webshell {

struct MessageOutline {
  size_t commas = 0;
  std::optional<std::string> callbackId;  // as a text value, escapes decoded
};

MessageOutline outlineOfMessage(std::string_view text);

}  // namespace webshell
