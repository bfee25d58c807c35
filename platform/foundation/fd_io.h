#pragma once
// Writing to file descriptors.
#include <string_view>

namespace foundation {

// Writes all of `bytes`, going on after short writes and interruptions. Answers false, with errno
// set, when the descriptor refuses.
bool writeAll(int fd, std::string_view bytes);

}  // namespace foundation
