/*
 * Reads JSON text through nlohmann's parse callback, which sees every opening and value event and
 * throws a local tag type to stop once a bound is passed. The catch blocks turn each tag, and any
 * library exception, into a reason in whyNot. A NUL byte is refused before parsing starts.
 */
#include "foundation/json_depth.h"

#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>

namespace foundation {
namespace {

// Thrown from the callback only to stop the parse; caught below, so it never leaves this file.
struct NestedTooDeep {};
struct TooManyValues {};

}  // namespace

std::string nestedTooDeepText() {
  return "nested deeper than " + std::to_string(kMaxJsonNestingDepth) + " levels";
}

std::string tooManyValuesText() {
  return "more than " + std::to_string(kMaxJsonValueCount) + " values";
}

std::string nulByteText() {
  return "a NUL byte outside a text escape";
}

bool holdsNulByte(std::string_view text) {
  return std::memchr(text.data(), 0, text.size()) != nullptr;
}

std::string jsonErrorText(const std::string& what) {
  if (!what.empty() && what.front() == '[') {
    auto end = what.find("] ");
    if (end != std::string::npos) return what.substr(end + 2);
  }
  return what;
}

std::optional<nlohmann::json> parseJsonWithinDepth(std::string_view text, std::string& whyNot) {
  if (holdsNulByte(text)) {
    whyNot = nulByteText();
    return std::nullopt;
  }
  size_t values = 0;
  try {
    using Event = nlohmann::json::parse_event_t;
    return nlohmann::json::parse(
        text.begin(), text.end(), [&values](int depth, Event event, nlohmann::json&) {
          const bool opens = event == Event::array_start || event == Event::object_start;
          // `depth` counts the levels around the one that opens, so the outermost list opens at 0.
          if (opens && depth >= kMaxJsonNestingDepth) throw NestedTooDeep{};
          // Openings and plain values count, closings and keys do not: "[1,[2]]" counts the outer
          // list, 1, the inner list and 2, four in all.
          if ((opens || event == Event::value) && ++values > kMaxJsonValueCount)
            throw TooManyValues{};
          return true;
        });
  } catch (const NestedTooDeep&) {
    whyNot = nestedTooDeepText();
  } catch (const TooManyValues&) {
    whyNot = tooManyValuesText();
  } catch (const nlohmann::json::exception& error) {
    whyNot = jsonErrorText(error.what());
  }
  return std::nullopt;
}

}  // namespace foundation
