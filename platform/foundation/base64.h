#pragma once
// Strict standard base64 (RFC 4648 alphabet, '=' padding, length a multiple of four). Any other
// character, white space included, makes the whole text invalid.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);
std::string base64Encode(std::span<const uint8_t> bytes);

}  // namespace foundation
