#pragma once
// Answers go to the page that made the call. Several pages may use the same callback ids, so a
// call's id is marked with its page's number on the way in ("p7/" before the page's own id) and
// the mark is taken off its answer on the way out, which says where the answer goes.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace webshell::host {

// A page call ({"type":"exec", "callbackId": text, ...}) gets its page's mark; anything else is
// left as it is.
void markCallbackWithPage(nlohmann::json& message, uint64_t page);

// For an answer in its wire text ({"type":"result","callbackId":"p7/...",...}): takes the mark
// off the text and answers the page; nullopt (the text unchanged) for any other text.
std::optional<uint64_t> takeAnswerPage(std::string& text);

// For an error line refusing a call of `page` (which names the call's marked id): takes the mark
// off, so that the page finds its own callback.
void takeCallbackMark(std::string& text, uint64_t page);

}  // namespace webshell::host
