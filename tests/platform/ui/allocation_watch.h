#pragma once
// Watches the largest single allocation made through operator new (this test binary replaces it),
// so that a test can see a buffer was never allocated.
#include <cstddef>

namespace allocation_watch {

void start();
// Stops watching and answers the largest request seen since start().
size_t stop();

}  // namespace allocation_watch
