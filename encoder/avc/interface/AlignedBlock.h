// The encoder's aligned-block convention: a block is allocated 32 bytes
// larger, the object starts at the next 32-byte boundary (at least one byte
// in), and the byte before it holds the distance back to the allocation.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace tvcore {

void* AlignedAlloc(std::size_t size);
void AlignedFree(void* p);

// Constructs T in an aligned block; null when memory is short.
template <class T, class... Args>
T* AlignedNew(Args&&... args)
{
    void* p = AlignedAlloc(sizeof(T));
    if (!p)
        return nullptr;
    return new (p) T(std::forward<Args>(args)...);
}

template <class T>
void AlignedDelete(T* object)
{
    if (!object)
        return;
    object->~T();
    AlignedFree(object);
}

constexpr std::size_t RoundUp32(std::size_t n) { return (n + 31) & ~std::size_t(31); }

} // namespace tvcore
