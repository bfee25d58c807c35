// Arbitrary bytes as the text of a value in the settings file. Decoding must answer a value or a
// reason, never crash or throw; a value it answers is within the nesting limit, is written back
// to the same text form and decodes to itself, holds no more values than allowed,, and its typed
// readings do not fail.
#include "foundation/stored_value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/json_depth.h"
#include "foundation/text.h"

namespace {

// Deepest nesting of lists and objects and the count of values, without recursion.
std::pair<int, size_t> depthAndCountOf(const nlohmann::json& value) {
  int deepest = 0;
  size_t count = 0;
  std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [current, depth] = pending.back();
    pending.pop_back();
    ++count;
    if (!current->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *current) pending.emplace_back(&child, depth + 1);
  }
  return {deepest, count};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string whyNot;
  auto value = foundation::decodeStoredValue(text, whyNot);
  if (!value) {
    if (whyNot.empty()) std::abort();
    return 0;
  }
  const auto [depth, count] = depthAndCountOf(*value);
  if (depth > foundation::kMaxJsonNestingDepth || count > foundation::kMaxJsonValueCount)
    std::abort();
  if (text.find('\0') != std::string_view::npos) std::abort();  // a NUL byte is never JSON

  const std::string stored = foundation::encodeStoredValue(*value);
  std::string again;
  auto back = foundation::decodeStoredValue(stored, again);
  if (!back || *back != *value || foundation::encodeStoredValue(*back) != stored) std::abort();

  auto asText = foundation::storedText(*value);
  const bool flag = foundation::storedFlag(*value);
  const int64_t integer = foundation::storedInteger(*value);
  if (value->is_string()) {
    const auto& original = value->get_ref<const std::string&>();
    if (asText != original || flag != foundation::boolValue(original) ||
        integer != foundation::intValue(original)) {
      std::abort();
    }
  } else if (value->is_structured() || value->is_null()) {
    if (asText || flag || integer != 0) std::abort();
  }
  return 0;
}
