// Millisecond tick counter.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start (monotonic), wrapping at 2^32 like the
// Windows counter (every 49.7 days). Compare ticks by unsigned difference.
uint32_t GetTickCount();

} // namespace platform
