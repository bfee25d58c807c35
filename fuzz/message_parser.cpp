// The page-message reader against nlohmann's own parser with the bridge's old nesting guard: the
// same texts are refused, and what is read is the same value (dump() also tells 1 from 1.0).
// Two differences are meant: nlohmann takes a NUL byte outside a string as the end of the text
// and ignores what follows, where the reader refuses such a text, as JSON does; and "-0" is the
// whole number 0 to both, signed to nlohmann, unsigned like every other 0 to the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "webshell/message_parser.h"

namespace {

std::optional<nlohmann::json> reference(std::string_view text) {
  try {
    return nlohmann::json::parse(text.begin(), text.end(), [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (depth > webshell::kMaxMessageNestingDepth) throw std::length_error("too deep");
      return true;
    });
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<nlohmann::json> bridge(std::string_view text) {
  try {
    return webshell::parseMessageJson(text);
  } catch (const webshell::MalformedJson&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto expected = reference(text);
  const auto actual = bridge(text);
  const bool nulEndsTheReference = expected && !actual && text.find('\0') != std::string_view::npos;
  if (expected.has_value() != actual.has_value() && !nulEndsTheReference) std::abort();
  if (expected && actual) {
    if (expected->dump() != actual->dump()) std::abort();
    if (expected->is_number_unsigned() != actual->is_number_unsigned() && *expected != 0) std::abort();
  }
  return 0;
}
