#pragma once
// Text that came from outside (a page, a file) made safe for one log line or one error message:
// control characters are escaped, so it cannot forge a line of its own, and it is cut to a length
// a reader can take in, so a flood is not copied whole.
#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {

inline constexpr size_t kPrintableLimit = 200;

// "\n", "\r" and "\t" become those two-character escapes, other control characters and DEL
// "\xHH", a backslash "\\". Past `limit` bytes of the original the text is cut (never inside a
// UTF-8 sequence) and ends in "… (cut, N bytes)".
std::string printableText(std::string_view text, size_t limit = kPrintableLimit);

}  // namespace foundation
