// Numeric id of the calling thread (the kernel's thread id).
#pragma once

#include <cstdint>

namespace platform {

uint32_t GetCurrentThreadId();

} // namespace platform
