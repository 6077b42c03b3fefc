#include "core/KuBlockArena.h"

#include <new>

KuBlockArena::~KuBlockArena()
{
    FreeAll();
}

uint8_t* KuBlockArena::NewBlock(uint32_t bytes)
{
    return new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes];
}

HRESULT KuBlockArena::Init()
{
    FreeAll();
    m_block = NewBlock(kBlockSize);
    if (!m_block)
        return static_cast<HRESULT>(0x8007000E);
    m_used = 0;
    m_capacity = kBlockSize;
    return 0;
}

void* KuBlockArena::Allocate(uint32_t bytes)
{
    if (m_block && bytes <= m_capacity && bytes <= m_capacity - m_used) {
        void* at = m_block + m_used;
        m_used += bytes;
        return at;
    }
    // A request larger than a block gets a block of its own size.
    const uint32_t size = bytes > kBlockSize ? bytes : kBlockSize;
    uint8_t* block = NewBlock(size);
    if (!block)
        return nullptr;
    if (m_block)
        m_retired.push_back(Retired{m_used, m_block});
    m_block = block;
    m_capacity = size;
    m_used = bytes;
    return block;
}

HRESULT KuBlockArena::Reset()
{
    if (m_retired.empty()) {
        m_used = 0;
        return 0;
    }
    uint64_t total = m_used;
    for (const Retired& retired : m_retired)
        total += retired.used;
    for (const Retired& retired : m_retired)
        delete[] retired.block;
    m_retired.clear();
    delete[] m_block;
    m_block = nullptr;
    m_used = 0;
    m_capacity = 0;
    // The total of a run cannot exceed what a block may be; larger totals
    // start over with a standard block.
    const uint32_t size = total > UINT32_MAX ? kBlockSize : static_cast<uint32_t>(total);
    m_block = NewBlock(size);
    if (!m_block)
        return static_cast<HRESULT>(0x8007000E);
    m_capacity = size;
    return 0;
}

void KuBlockArena::FreeAll()
{
    for (const Retired& retired : m_retired)
        delete[] retired.block;
    m_retired.clear();
    delete[] m_block;
    m_block = nullptr;
    m_used = 0;
    m_capacity = 0;
}
