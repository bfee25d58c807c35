/*
 * Escapes a text for one log line and cuts it at a byte limit without splitting a UTF-8 character.
 */
#include "foundation/printable.h"

#include <cstdio>

namespace foundation {
namespace {

// Where to cut so that no UTF-8 sequence is split: back up over continuation bytes.
size_t cutPoint(std::string_view text, size_t limit) {
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

}  // namespace

std::string printableText(std::string_view text, size_t limit) {
  const bool cut = text.size() > limit;
  const std::string_view kept = cut ? text.substr(0, cutPoint(text, limit)) : text;
  std::string out;
  out.reserve(kept.size() + 16);
  for (char c : kept) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Other control bytes and DEL become four characters, 0x1B as \x1B; bytes from 0x80 up
        // pass unchanged, so UTF-8 stays readable.
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
          out += escaped;
        } else {
          out.push_back(c);
        }
    }
  }
  // The note gives the original size, so a reader knows how much was dropped; escaping can make
  // the output longer than the limit.
  if (cut) out += "\xE2\x80\xA6 (cut, " + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace foundation
