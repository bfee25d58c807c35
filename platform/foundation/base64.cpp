#include "foundation/base64.h"

#include <array>

namespace foundation {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One table per position in a group of four: each entry is the character's six bits already
// shifted into place, so a group decodes with three ORs. Characters outside the alphabet carry a
// bit above the 24 data bits; OR-ing it in marks the whole group invalid without a branch.
constexpr uint32_t kInvalid = 0x01000000;

using Table = std::array<uint32_t, 256>;

constexpr Table makeTable(int shift) {
  Table table{};
  for (auto& entry : table) entry = kInvalid;
  for (uint32_t value = 0; value < 64; ++value) {
    table[static_cast<unsigned char>(kAlphabet[value])] = value << shift;
  }
  return table;
}

constexpr Table kShift18 = makeTable(18);
constexpr Table kShift12 = makeTable(12);
constexpr Table kShift6 = makeTable(6);
constexpr Table kShift0 = makeTable(0);

inline uint32_t group(const unsigned char* in) {
  return kShift18[in[0]] | kShift12[in[1]] | kShift6[in[2]] | kShift0[in[3]];
}

}  // namespace

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::vector<uint8_t>{};

  // '=' may only end the text: "xx==" or "xxx=". Anything else with '=' fails the table check.
  size_t padding = 0;
  if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t groups = text.size() / 4;
  const size_t fullGroups = padding ? groups - 1 : groups;
  std::vector<uint8_t> bytes(groups * 3 - padding);
  uint8_t* out = bytes.data();

  uint32_t invalid = 0;
  for (size_t g = 0; g < fullGroups; ++g, in += 4, out += 3) {
    uint32_t bits = group(in);
    invalid |= bits;
    out[0] = static_cast<uint8_t>(bits >> 16);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits);
  }
  if (padding) {
    // Stand 'A' (zero bits) in for the padding so the table check still covers the rest.
    const unsigned char zero = 'A';
    const unsigned char last[4] = {in[0], in[1], padding == 2 ? zero : in[2], zero};
    uint32_t bits = group(last);
    invalid |= bits;
    out[0] = static_cast<uint8_t>(bits >> 16);
    if (padding == 1) out[1] = static_cast<uint8_t>(bits >> 8);
  }
  if (invalid & kInvalid) return std::nullopt;
  return bytes;
}

std::string base64Encode(std::span<const uint8_t> bytes) {
  std::string text;
  text.resize((bytes.size() + 2) / 3 * 4);
  char* out = text.data();
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, out += 4) {
    uint32_t bits = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out[0] = kAlphabet[bits >> 18];
    out[1] = kAlphabet[(bits >> 12) & 63];
    out[2] = kAlphabet[(bits >> 6) & 63];
    out[3] = kAlphabet[bits & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t bits = uint32_t{bytes[i]} << 16 | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out[0] = kAlphabet[bits >> 18];
    out[1] = kAlphabet[(bits >> 12) & 63];
    out[2] = rest == 2 ? kAlphabet[(bits >> 6) & 63] : '=';
    out[3] = '=';
  }
  return text;
}

}  // namespace foundation
