#include "webshell/wire_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

namespace webshell {
namespace {

using nlohmann::json;

// Keys of the protocol, in the order they are written. Keys not listed follow, sorted.
constexpr std::array<std::string_view, 27> kKeyOrder = {"type",    "page",       "callbackId",
                                                        "status",  "message",    "keepCallback",
                                                        "name",    "data",       "adNetwork",
                                                        "adType",  "adEvent",    "error",
                                                        "reason",  "rewardType", "rewardAmount",
                                                        "markers", "banner",     "presented",
                                                        "tag",     "id",         "x",
                                                        "y",       "width",      "height",
                                                        "alpha",   "fading",     "visible"};

size_t rank(const std::string& key) {
  for (size_t i = 0; i < kKeyOrder.size(); ++i) {
    if (kKeyOrder[i] == key) return i;
  }
  return kKeyOrder.size();
}

// Printable ASCII other than '"' and '\\' goes out as it is; anything else is left to nlohmann's
// own escaping, so that the bytes are exactly what its dump writes.
bool needsEscaping(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\';
  });
}

void appendDumped(std::string& out, const json& value) {
  out += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  out += text;
  out += '"';
}

void appendText(std::string& out, std::string_view text) {
  if (needsEscaping(text)) {
    appendDumped(out, json(std::string(text)));
  } else {
    appendQuoted(out, text);
  }
}

template <class Integer>
void appendInteger(std::string& out, Integer value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendValue(std::string& out, const json& value) {
  switch (value.type()) {
    case json::value_t::object: {
      std::vector<std::pair<size_t, json::const_iterator>> fields;
      fields.reserve(value.size());
      for (auto it = value.begin(); it != value.end(); ++it)
        fields.emplace_back(rank(it.key()), it);
      // nlohmann::json keeps keys sorted, so a stable sort by rank keeps unknown keys sorted too.
      std::stable_sort(fields.begin(), fields.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      out += '{';
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        appendText(out, fields[i].second.key());
        out += ':';
        appendValue(out, fields[i].second.value());
      }
      out += '}';
      return;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        appendValue(out, element);
      }
      out += ']';
      return;
    }
    case json::value_t::string:
      if (needsEscaping(value.get_ref<const std::string&>())) {
        appendDumped(out, value);  // the node itself: a long text is not copied first
      } else {
        appendQuoted(out, value.get_ref<const std::string&>());
      }
      return;
    case json::value_t::number_integer:
      appendInteger(out, value.get<int64_t>());
      return;
    case json::value_t::number_unsigned:
      appendInteger(out, value.get<uint64_t>());
      return;
    case json::value_t::number_float: {
      const double number = value.get<double>();
      // 50.0 goes out as 50; fractions and huge values stay as they are.
      if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15) {
        appendInteger(out, static_cast<int64_t>(number));
      } else {
        appendDumped(out, value);
      }
      return;
    }
    case json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    default:  // null, and the kinds a page message never holds (binary, discarded)
      appendDumped(out, value);
      return;
  }
}

}  // namespace

std::string encodeBridgeMessage(const json& message) {
  std::string out;
  appendValue(out, message);
  return out;
}

std::string encodeResultMessage(std::string_view callbackId, int status,
                                const std::optional<std::string>& message, bool keepCallback) {
  std::string out;
  out.reserve(80 + callbackId.size() + (message ? message->size() : 0));
  out += R"({"type":"result","callbackId":)";
  appendText(out, callbackId);
  out += R"(,"status":)";
  appendInteger(out, status);
  out += R"(,"message":)";
  if (message) {
    appendText(out, *message);
  } else {
    out += "null";
  }
  out += keepCallback ? R"(,"keepCallback":true})" : R"(,"keepCallback":false})";
  return out;
}

}  // namespace webshell
