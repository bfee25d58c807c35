// The page-message reader against the app's other JSON reader (the settings file's,
// foundation::parseJsonWithinDepth): the same texts are refused, for nesting, value count, NUL
// bytes and syntax alike, and what is read is the same value (dump() also tells 1 from 1.0). One
// difference is meant: "-0" is the whole number 0 to both, signed to nlohmann, unsigned like
// every other 0 to the reader. The reader is also run where the text lies, from a padded buffer.
#include "webshell/message_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json_depth.h"

namespace {

std::optional<nlohmann::json> reference(std::string_view text) {
  std::string whyNot;
  return foundation::parseJsonWithinDepth(text, whyNot);
}

template <class Text>
std::optional<nlohmann::json> bridge(Text&& text) {
  try {
    return webshell::parseMessageJson(std::forward<Text>(text));
  } catch (const webshell::MalformedJson&) {
    return std::nullopt;
  }
}

bool same(const std::optional<nlohmann::json>& a, const std::optional<nlohmann::json>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->dump() == b->dump() && (a->is_number_unsigned() == b->is_number_unsigned() || *a == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto expected = reference(text);
  if (!same(expected, bridge(text))) std::abort();
  std::string buffer(text);
  buffer.reserve(size + webshell::kMessagePaddingBytes);
  if (!same(expected, bridge(buffer))) std::abort();
  return 0;
}
