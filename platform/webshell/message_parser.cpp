#include "webshell/message_parser.h"

#include <simdjson.h>

#include <string>

namespace webshell {
namespace {

using nlohmann::json;
namespace dom = simdjson::dom;

// simdjson counts the outermost container as level 1 and refuses a value inside the deepest
// allowed one; with this limit it refuses exactly what nlohmann's depth callback refused at 512.
constexpr size_t kSimdjsonDepth = kMaxMessageNestingDepth + 1;
// Messages up to this size reuse one parser per thread; a larger one gets a parser of its own,
// so that a picture's worth of parser memory is not kept by every thread that once saw one.
constexpr size_t kReusedParserBytes = 64 * 1024;
// simdjson refuses integers beyond 64 bits, which nlohmann reads as floating point. Such a
// message up to this size is read by nlohmann instead; a larger one is refused.
constexpr size_t kNumberFallbackBytes = 64 * 1024;

json toJson(dom::element element) {
  switch (element.type()) {
    case dom::element_type::ARRAY: {
      json out = json::array();
      auto& items = out.get_ref<json::array_t&>();
      dom::array array;
      if (element.get(array) != simdjson::SUCCESS) return out;  // cannot fail: the type is known
      items.reserve(array.size());
      for (dom::element item : array) items.push_back(toJson(item));
      return out;
    }
    case dom::element_type::OBJECT: {
      json out = json::object();
      auto& fields = out.get_ref<json::object_t&>();
      // insert_or_assign: a repeated key keeps its last value, as nlohmann's parser does.
      dom::object object;
      if (element.get(object) != simdjson::SUCCESS) return out;
      for (dom::key_value_pair field : object) {
        fields.insert_or_assign(std::string(field.key), toJson(field.value));
      }
      return out;
    }
    case dom::element_type::STRING:
      return std::string(element.get_string().value_unsafe());
    case dom::element_type::INT64: {
      // nlohmann keeps non-negative integers unsigned.
      int64_t value = element.get_int64().value_unsafe();
      return value >= 0 ? json(static_cast<uint64_t>(value)) : json(value);
    }
    case dom::element_type::UINT64:
      return element.get_uint64().value_unsafe();
    case dom::element_type::DOUBLE:
      return element.get_double().value_unsafe();
    case dom::element_type::BOOL:
      return element.get_bool().value_unsafe();
    case dom::element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

json parseWithNlohmann(std::string_view text) {
  struct NestedTooDeep {};
  try {
    return json::parse(text.begin(), text.end(), [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxMessageNestingDepth) throw NestedTooDeep();
      return true;
    });
  } catch (const json::exception& error) {
    throw MalformedJson(foundation::jsonErrorText(error.what()));
  } catch (const NestedTooDeep&) {
    throw MalformedJson(foundation::nestedTooDeepText());
  }
}

// Reads `text`; where it lies when `spare` bytes after its end leave simdjson its padding, else
// from a padded copy.
json parse(std::string_view text, size_t spare) {
  // nlohmann skips a UTF-8 byte order mark; simdjson does not.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const bool inPlace = spare >= simdjson::SIMDJSON_PADDING;
  dom::element root;
  simdjson::error_code error;
  if (text.size() <= kReusedParserBytes) {
    thread_local dom::parser shared(kReusedParserBytes);
    thread_local bool ready = shared.allocate(kReusedParserBytes, kSimdjsonDepth) == simdjson::SUCCESS;
    if (!ready) throw std::bad_alloc();
    error = shared.parse(text.data(), text.size(), !inPlace).get(root);
    if (!error) return toJson(root);
  } else {
    dom::parser own(text.size());
    if (own.allocate(text.size(), kSimdjsonDepth) != simdjson::SUCCESS) throw std::bad_alloc();
    error = own.parse(text.data(), text.size(), !inPlace).get(root);
    if (!error) return toJson(root);
  }
  if (error == simdjson::NUMBER_ERROR || error == simdjson::NUMBER_OUT_OF_RANGE) {
    if (text.size() <= kNumberFallbackBytes) return parseWithNlohmann(text);
  }
  if (error == simdjson::DEPTH_ERROR) throw MalformedJson(foundation::nestedTooDeepText());
  if (error == simdjson::MEMALLOC) throw std::bad_alloc();
  throw MalformedJson(simdjson::error_message(error));
}

}  // namespace

const size_t kMessagePaddingBytes = simdjson::SIMDJSON_PADDING;

json parseMessageJson(std::string_view text) { return parse(text, 0); }

json parseMessageJson(std::string& buffer) {
  if (buffer.size() > kReusedParserBytes) buffer.reserve(buffer.size() + kMessagePaddingBytes);
  return parse(buffer, buffer.capacity() - buffer.size());
}

}  // namespace webshell
