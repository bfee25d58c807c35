#include "webshell/message_outline.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace webshell {
namespace {

// A call's id is short; a longer one is not looked at.
constexpr size_t kMaxCallbackIdBytes = 1024;

// The index of the quote that closes the text opening at `open`: the next quote not escaped by
// an odd run of backslashes; text.size() when there is none.
size_t closingQuote(std::string_view text, size_t open) {
  size_t at = open + 1;
  while (at < text.size()) {
    const size_t quote = std::min(text.find('"', at), text.size());
    if (quote == text.size()) break;
    size_t backslashes = 0;
    while (quote - backslashes > open + 1 && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
    at = quote + 1;
  }
  return text.size();
}

size_t skipWhiteSpace(std::string_view text, size_t at) {
  return std::min(text.find_first_not_of(" \t\r\n", at), text.size());
}

long countOf(std::string_view segment, char c) {
  return std::count(segment.begin(), segment.end(), c);
}

// The value of a JSON text token (quotes included), or nullopt when it is none.
std::optional<std::string> decodedText(std::string_view token) {
  if (token.size() > kMaxCallbackIdBytes) return std::nullopt;
  try {
    return nlohmann::json::parse(token).get<std::string>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

MessageOutline outlineOfMessage(std::string_view text) {
  MessageOutline outline;
  long depth = 0;  // lists and objects open around the next quote
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = std::min(text.find('"', at), text.size());
    const std::string_view between = text.substr(at, open - at);
    outline.commas += static_cast<size_t>(countOf(between, ','));
    depth += countOf(between, '[') + countOf(between, '{') - countOf(between, ']') -
             countOf(between, '}');
    if (open == text.size()) break;
    const size_t close = closingQuote(text, open);
    if (close == text.size()) break;
    at = close + 1;
    // A key of the outermost object: a text followed by a colon.
    if (depth != 1 || text.substr(open + 1, close - open - 1) != "callbackId") continue;
    const size_t colon = skipWhiteSpace(text, at);
    if (colon == text.size() || text[colon] != ':') continue;
    const size_t value = skipWhiteSpace(text, colon + 1);
    if (value == text.size() || text[value] != '"') continue;
    const size_t end = closingQuote(text, value);
    if (end == text.size()) break;
    // A repeated key counts with its last value, as in a message that is read.
    outline.callbackId = decodedText(text.substr(value, end - value + 1));
    at = end + 1;
  }
  return outline;
}

}  // namespace webshell
