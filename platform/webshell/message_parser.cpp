#include "webshell/message_parser.h"

#include <simdjson.h>

#include <string>

#include "webshell/message_outline.h"

namespace webshell {
namespace {

using nlohmann::json;
namespace dom = simdjson::dom;

// simdjson counts a scalar inside the deepest list as one level more; the levels of lists and
// objects themselves are counted while converting.
constexpr size_t kSimdjsonDepth = kMaxMessageNestingDepth + 1;
// The reader starts with room for this much text and grows to the largest message it meets.
constexpr size_t kInitialCapacity = 64 * 1024;

struct NestedTooDeep {};
struct TooManyValues {};

// simdjson's document turned into nlohmann values, counting values and levels as it goes.
class Converter {
 public:
  json convert(dom::element element, int level) {
    if (++values_ > kMaxMessageValueCount) throw TooManyValues{};
    switch (element.type()) {
      case dom::element_type::ARRAY: {
        if (level > kMaxMessageNestingDepth) throw NestedTooDeep{};
        json out = json::array();
        auto& items = out.get_ref<json::array_t&>();
        dom::array array;
        if (element.get(array) != simdjson::SUCCESS) return out;  // cannot fail: the type is known
        items.reserve(array.size());
        for (dom::element item : array) items.push_back(convert(item, level + 1));
        return out;
      }
      case dom::element_type::OBJECT: {
        if (level > kMaxMessageNestingDepth) throw NestedTooDeep{};
        json out = json::object();
        auto& fields = out.get_ref<json::object_t&>();
        // insert_or_assign: a repeated key keeps its last value, as nlohmann's parser does.
        dom::object object;
        if (element.get(object) != simdjson::SUCCESS) return out;
        for (dom::key_value_pair field : object) {
          fields.insert_or_assign(std::string(field.key), convert(field.value, level + 1));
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

 private:
  size_t values_ = 0;
};

// One per thread, kept between messages: a fresh parser for each large message cost its
// allocation and page faults every time.
class ReusedReader {
 public:
  json read(std::string_view text, bool inPlace) {
    // Each comma outside a text adds a value: as many commas as the bound are one value too
    // many, refused before the reader touches memory in proportion to the text's structure.
    const auto outline = outlineOfMessage(text);
    if (outline.commas >= kMaxMessageValueCount) {
      throw MalformedJson(foundation::tooManyValuesText(), outline.callbackId);
    }
    if (!ready_) reset();
    if (!inPlace) {
      // Into a padded buffer of its own, kept like the parser (simdjson's own copy is fresh each
      // time).
      copy_.reserve(text.size() + simdjson::SIMDJSON_PADDING);
      copy_.assign(text);
      text = copy_;
    }
    dom::element root;
    const auto error =
        parser_.parse_into_document(document_, text.data(), text.size(), false).get(root);
    if (error) {
      try {
        return fallBack(text, error);
      } catch (MalformedJson& refused) {
        refused.callbackId = outline.callbackId;
        throw;
      }
    }
    if (tapeEntries() / 2 > kMaxMessageValueCount + 1) {
      // Every value takes one or two entries: far too many, known without building anything. The
      // memory such a text made the reader touch is given back.
      reset();
      throw MalformedJson(foundation::tooManyValuesText(), outline.callbackId);
    }
    try {
      return Converter().convert(root, 1);
    } catch (const NestedTooDeep&) {
      throw MalformedJson(foundation::nestedTooDeepText(), outline.callbackId);
    } catch (const TooManyValues&) {
      throw MalformedJson(foundation::tooManyValuesText(), outline.callbackId);
    }
  }

 private:
  void reset() {
    parser_ = dom::parser();
    document_ = dom::document();
    copy_ = std::string();
    ready_ = parser_.allocate(kInitialCapacity, kSimdjsonDepth) == simdjson::SUCCESS &&
             document_.allocate(kInitialCapacity) == simdjson::SUCCESS;
    if (!ready_) throw std::bad_alloc();
  }

  // The root's entry holds the index of the tape's last entry.
  size_t tapeEntries() const {
    return (document_.tape[0] & simdjson::internal::JSON_VALUE_MASK) + 1;
  }

  json fallBack(std::string_view text, simdjson::error_code error) {
    switch (error) {
      case simdjson::NUMBER_ERROR:
      case simdjson::NUMBER_OUT_OF_RANGE: {
        // simdjson refuses integers beyond 64 bits, which the app's other reader takes as floating
        // point: that reader decides, at any size, so that both read numbers alike.
        std::string whyNot;
        if (auto value = foundation::parseJsonWithinDepth(text, whyNot)) return std::move(*value);
        throw MalformedJson(whyNot);
      }
      case simdjson::DEPTH_ERROR:
        throw MalformedJson(foundation::nestedTooDeepText());
      case simdjson::MEMALLOC:
        reset();
        throw std::bad_alloc();
      default:
        throw MalformedJson(simdjson::error_message(error));
    }
  }

  dom::parser parser_;
  dom::document document_;
  std::string copy_;
  bool ready_ = false;
};

// Reads `text`; where it lies when `spare` bytes after its end leave simdjson its padding, else
// from a padded copy.
json parse(std::string_view text, size_t spare) {
  // nlohmann skips a UTF-8 byte order mark; simdjson does not.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  thread_local ReusedReader reader;
  return reader.read(text, spare >= simdjson::SIMDJSON_PADDING);
}

}  // namespace

const size_t kMessagePaddingBytes = simdjson::SIMDJSON_PADDING;

json parseMessageJson(std::string_view text) {
  return parse(text, 0);
}

json parseMessageJson(std::string& buffer) {
  if (buffer.size() > kInitialCapacity) buffer.reserve(buffer.size() + kMessagePaddingBytes);
  return parse(buffer, buffer.capacity() - buffer.size());
}

}  // namespace webshell
