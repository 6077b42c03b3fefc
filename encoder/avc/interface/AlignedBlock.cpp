#include "AlignedBlock.h"

#include <cstdint>
#include <cstdlib>

namespace tvcore {

void* AlignedAlloc(std::size_t size)
{
    auto* raw = static_cast<uint8_t*>(std::malloc(size + 32));
    if (!raw)
        return nullptr;
    const std::size_t distance = 32 - (reinterpret_cast<uintptr_t>(raw) & 31);
    uint8_t* aligned = raw + distance;
    aligned[-1] = uint8_t(distance);
    return aligned;
}

void AlignedFree(void* p)
{
    if (!p)
        return;
    auto* aligned = static_cast<uint8_t*>(p);
    std::free(aligned - aligned[-1]);
}

} // namespace tvcore
