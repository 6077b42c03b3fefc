// A bump allocator over large blocks for the containers of one demultiplexer
// event handler: allocation takes the next bytes of the current block,
// single frees do nothing, and Reset hands everything back at once (keeping
// one block large enough for all that the last run took).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <new>

#include "platform/WinTypes.h"

class KuBlockArena
{
public:
    static constexpr uint32_t kBlockSize = 0x10000;

    KuBlockArena() = default;
    KuBlockArena(const KuBlockArena&) = delete;
    KuBlockArena& operator=(const KuBlockArena&) = delete;
    ~KuBlockArena();

    HRESULT Init();
    // Null when the sizes would overflow or memory runs out.
    void* Allocate(uint32_t bytes);
    void Deallocate(void*, std::size_t) {}
    HRESULT Reset();
    void FreeAll();

    uint32_t Used() const { return m_used; }
    uint32_t Capacity() const { return m_capacity; }
    std::size_t RetiredBlocks() const { return m_retired.size(); }

private:
    struct Retired
    {
        uint32_t used;
        uint8_t* block;
    };

    uint8_t* NewBlock(uint32_t bytes);

    uint32_t m_used = 0;
    uint32_t m_capacity = 0;
    uint8_t* m_block = nullptr;
    std::list<Retired> m_retired;
};

// The standard allocator over an arena, for the handlers' containers.
template <typename T>
struct KuArenaAllocator
{
    using value_type = T;
    KuBlockArena* arena;
    explicit KuArenaAllocator(KuBlockArena* a) : arena(a) {}
    template <typename U>
    KuArenaAllocator(const KuArenaAllocator<U>& other) : arena(other.arena)
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > UINT32_MAX / sizeof(T))
            throw std::bad_alloc();
        void* p = arena->Allocate(static_cast<uint32_t>(n * sizeof(T)));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) { arena->Deallocate(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const KuArenaAllocator<U>& other) const
    {
        return arena == other.arena;
    }
    template <typename U>
    bool operator!=(const KuArenaAllocator<U>& other) const
    {
        return arena != other.arena;
    }
};
