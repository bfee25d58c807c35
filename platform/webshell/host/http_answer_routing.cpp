/*
 * Adds a page-number mark to the callback ids of incoming "exec" calls and strips it from outgoing
 * answers and error lines, so each answer can reach its page.
 */
#include "webshell/host/http_answer_routing.h"

#include <charconv>
#include <string_view>

namespace webshell::host {

namespace {
constexpr std::string_view kAnswerStart = R"({"type":"result","callbackId":")";
constexpr size_t kMostDigits = 20;
}  // namespace

void markCallbackWithPage(nlohmann::json& message, uint64_t page) {
  if (!message.is_object()) return;
  auto type = message.find("type");
  if (type == message.end() || !type->is_string() || *type != "exec") return;
  auto id = message.find("callbackId");
  if (id == message.end() || !id->is_string()) return;
  *id = "p" + std::to_string(page) + "/" + id->get<std::string>();
}

std::optional<uint64_t> takeAnswerPage(std::string& text) {
  if (!std::string_view(text).starts_with(kAnswerStart)) return std::nullopt;
  const size_t markAt = kAnswerStart.size();
  if (markAt >= text.size() || text[markAt] != 'p') return std::nullopt;
  const char* digits = text.data() + markAt + 1;
  // Reads at most 20 digits, the most a uint64_t can have, plus one slot for the '/'. A number out
  // of range fails in from_chars and yields nullopt.
  const char* end = text.data() + std::min(text.size(), markAt + 1 + kMostDigits + 1);
  uint64_t page = 0;
  auto [after, problem] = std::from_chars(digits, end, page);
  if (problem != std::errc() || after == digits || after == end || *after != '/')
    return std::nullopt;
  // For "p7/abc", after points at '/', so three bytes ("p7/") are erased, leaving "abc".
  text.erase(markAt, static_cast<size_t>(after + 1 - (text.data() + markAt)));
  return page;
}

void takeCallbackMark(std::string& text, uint64_t page) {
  constexpr std::string_view kKey = R"("callbackId":")";
  const std::string marked = std::string(kKey) + "p" + std::to_string(page) + "/";
  // Only the first marked id in the text is unmarked.
  if (auto at = text.find(marked); at != std::string::npos) {
    text.erase(at + kKey.size(), marked.size() - kKey.size());
  }
}

}  // namespace webshell::host
