#include "decoders/MvcAccessUnitSplitter.h"

#include <new>
#include <utility>

#include "fileio/KuResultCodes.h"

namespace {

// Where the next unit begins: two bytes before a 0x01 that follows at
// least two zero bytes, searching from `from`; end when there is none.
const uint8_t* NextUnit(const uint8_t* from, const uint8_t* end)
{
    uint32_t zeros = 0;
    for (const uint8_t* p = from; p < end; ++p)
    {
        if (*p == 0)
            ++zeros;
        else
        {
            if (*p == 1 && zeros >= 2)
                return p - 2;
            zeros = 0;
        }
    }
    return end;
}

struct UnitHeader
{
    int32_t type;
    int32_t seiPayloadType;
};

// The unit must begin with zero bytes and 0x01; the byte after is its header.
bool ReadHeader(const uint8_t* unit, const uint8_t* end, UnitHeader* out)
{
    const uint8_t* p = unit;
    while (p < end && *p == 0)
        ++p;
    if (p >= end || *p != 1 || p + 1 >= end)
        return false;
    ++p;
    out->type = *p & 0x1F;
    out->seiPayloadType = 0xFFFF;
    if (out->type == 6)
    {
        int32_t sum = 0;
        for (++p; p < end; ++p)
        {
            sum += *p;
            if (*p != 0xFF)
                break;
        }
        out->seiPayloadType = sum;
    }
    return true;
}

// Walks the units of [data, end): visit(header, unit begin, unit end).
template <typename Visit>
HRESULT ForEachUnit(const uint8_t* data, const uint8_t* end, Visit visit)
{
    if (!data || !end || end <= data)
        return KU_E_FAIL;
    const uint8_t* unit = data;
    for (;;)
    {
        const uint8_t* next = end - unit > 3 ? NextUnit(unit + 3, end) : end;
        UnitHeader header;
        if (!ReadHeader(unit, next, &header))
            return KU_E_FAIL;
        const HRESULT hr = visit(header, unit, next);
        if (hr < 0)
            return hr;
        if (next == end)
            return KU_S_OK;
        unit = next;
    }
}

uint32_t KeyOf(const MvcNalUnit& unit, int32_t lastType, bool* bufferingSeen, bool* nestingKeyed)
{
    switch (unit.type)
    {
    case 9: return 0;
    case 7: return 1;
    case 8: return unit.viewIndex == 0 ? 2 : 5;
    case 24: return 3;
    case 15: return 4;
    case 6:
        if (unit.seiPayloadType == 0)
        {
            *bufferingSeen = true;
            return 6;
        }
        if (unit.seiPayloadType == 37)
        {
            if (*bufferingSeen && !*nestingKeyed)
            {
                *nestingKeyed = true;
                return 7;
            }
            return 9;
        }
        return 8;
    case 14: return 10;
    case 5: return 11;
    case 1: return 12;
    case 20: return 14;
    case 12: return lastType == 1 || lastType == 5 ? 13 : lastType == 20 ? 15 : 996;
    case 10: return 997;
    case 11: return 998;
    default: return 996;
    }
}

} // namespace

MvcAccessUnit::MvcAccessUnit(KuBlockArena* arena) : m_arena(arena), m_units(KuArenaAllocator<MvcNalUnit>(arena))
{
}

HRESULT MvcAccessUnit::AddNal(int32_t type, int32_t seiPayloadType, int32_t viewIndex, const uint8_t* data,
                              uint32_t length)
{
    try
    {
        if (m_units.size() >= 0xFFFFFFFFu)
            return KU_E_FAIL;
        if (m_units.size() == m_units.capacity())
            m_units.reserve(m_units.capacity() + std::max<size_t>(1, m_units.capacity() / 2));
        MvcNalUnit unit(m_arena);
        unit.type = type;
        unit.seiPayloadType = seiPayloadType;
        unit.viewIndex = viewIndex;
        if (length)
            unit.bytes.assign(data, data + length);
        m_units.push_back(std::move(unit));
    }
    catch (const std::bad_alloc&)
    {
        return KU_E_OUTOFMEMORY;
    }
    return KU_S_OK;
}

HRESULT MvcAccessUnit::AddFromBuffer(const uint8_t* data, const uint8_t* end, int32_t viewIndex)
{
    return ForEachUnit(data, end, [&](const UnitHeader& h, const uint8_t* begin, const uint8_t* stop) {
        return AddNal(h.type, h.seiPayloadType, viewIndex, begin, uint32_t(stop - begin));
    });
}

HRESULT MvcAccessUnit::CountType(uint32_t* count, int32_t type) const
{
    uint32_t n = 0;
    for (const MvcNalUnit& unit : m_units)
        n += unit.type == type;
    if (count)
        *count = n;
    return KU_S_OK;
}

HRESULT MvcAccessUnit::Begin(const MvcNalUnit** first) const
{
    *first = m_units.data();
    return KU_S_OK;
}

HRESULT MvcAccessUnit::End(const MvcNalUnit** last) const
{
    *last = m_units.data() + m_units.size();
    return KU_S_OK;
}

HRESULT MvcAccessUnit::Clear()
{
    m_units.clear();
    return KU_S_OK;
}

HRESULT MvcAccessUnit::SortNalUnits()
{
    if (m_units.empty())
        return KU_S_OK;
    const int32_t lastType = m_units.back().type;
    bool bufferingSeen = false, nestingKeyed = false;
    for (MvcNalUnit& unit : m_units)
        unit.orderKey = KeyOf(unit, lastType, &bufferingSeen, &nestingKeyed);
    // Insertion sort: stable, in place, and the lists are short.
    for (size_t i = 1; i < m_units.size(); ++i)
        for (size_t j = i; j > 0 && m_units[j - 1].orderKey > m_units[j].orderKey; --j)
            std::swap(m_units[j - 1], m_units[j]);
    return KU_S_OK;
}

MvcAccessUnitSplitter::~MvcAccessUnitSplitter()
{
    ReleaseSlots();
}

void MvcAccessUnitSplitter::ReleaseSlots()
{
    for (MvcAccessUnit*& slot : m_slots)
    {
        if (slot)
            slot->~MvcAccessUnit();
        slot = nullptr;
    }
}

HRESULT MvcAccessUnitSplitter::Initialize()
{
    if (m_arena)
        return KU_S_OK;
    std::unique_ptr<KuBlockArena> arena(new (std::nothrow) KuBlockArena());
    if (!arena || arena->Init() < 0)
        return KU_E_OUTOFMEMORY;
    m_arena = std::move(arena);
    return KU_S_OK;
}

HRESULT MvcAccessUnitSplitter::Add(const uint8_t* data, const uint8_t* end, uint32_t viewIndex)
{
    if (!m_arena || viewIndex > 1)
        return KU_E_FAIL;
    uint32_t& opened = m_opened[viewIndex];
    return ForEachUnit(data, end, [&](const UnitHeader& h, const uint8_t* begin, const uint8_t* stop) -> HRESULT {
        if (h.type == 9 || h.type == 24)
        {
            if (opened == 2)
                return KU_E_FAIL;
            if (!m_slots[opened])
            {
                void* memory = m_arena->Allocate(sizeof(MvcAccessUnit));
                if (!memory)
                    return KU_E_OUTOFMEMORY;
                m_slots[opened] = new (memory) MvcAccessUnit(m_arena.get());
            }
            ++opened;
        }
        // Units before the view's first delimiter are dropped.
        if (opened == 0)
            return KU_S_OK;
        return m_slots[opened - 1]->AddNal(h.type, h.seiPayloadType, int32_t(viewIndex), begin,
                                           uint32_t(stop - begin));
    });
}

HRESULT MvcAccessUnitSplitter::ViewsMatch(bool* match) const
{
    *match = m_opened[0] == m_opened[1] && m_opened[0] != 0;
    return KU_S_OK;
}

HRESULT MvcAccessUnitSplitter::SortSlots()
{
    HRESULT hr = KU_S_OK;
    for (int i = 0; i < 2 && m_slots[i]; ++i)
        if ((hr = m_slots[i]->SortNalUnits()) < 0)
            break;
    return hr;
}

HRESULT MvcAccessUnitSplitter::GetCurrent(MvcAccessUnit* const** slot) const
{
    if (!m_slots[0])
    {
        *slot = nullptr;
        return KU_E_FAIL;
    }
    *slot = &m_slots[0];
    return KU_S_OK;
}

HRESULT MvcAccessUnitSplitter::GetFreeSlot(MvcAccessUnit* const** slot) const
{
    for (int i = 0; i < 3; ++i)
        if (!m_slots[i])
        {
            *slot = &m_slots[i];
            return KU_S_OK;
        }
    *slot = nullptr;
    return KU_E_FAIL;
}

HRESULT MvcAccessUnitSplitter::Reset()
{
    if (!m_arena)
        return KU_S_OK;
    m_opened[0] = m_opened[1] = 0;
    ReleaseSlots();
    return m_arena->Reset();
}
