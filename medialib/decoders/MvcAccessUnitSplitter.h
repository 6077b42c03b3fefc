// Cuts the PES payloads of an MVC stream's two views into NAL units, groups
// them into access units shared by both views, and puts each access unit's
// units into one decoding order for the MVC decoder. All storage comes from
// one arena that is rewound after every delivered pair of access units.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/KuBlockArena.h"
#include "decoders/DecoderResults.h"

struct MvcNalUnit
{
    explicit MvcNalUnit(KuBlockArena* arena) : bytes(KuArenaAllocator<uint8_t>(arena)) {}

    int32_t type = 0;
    // Payload type of the first SEI message for type 6; 0xFFFF otherwise.
    int32_t seiPayloadType = 0xFFFF;
    int32_t viewIndex = 0;
    uint32_t orderKey = 0;
    // From the first byte of its start code to the next unit.
    std::vector<uint8_t, KuArenaAllocator<uint8_t>> bytes;
};

class MvcAccessUnit
{
public:
    explicit MvcAccessUnit(KuBlockArena* arena);

    HRESULT AddNal(int32_t type, int32_t seiPayloadType, int32_t viewIndex, const uint8_t* data, uint32_t length);
    // Every unit of [data, end), without access-unit grouping.
    HRESULT AddFromBuffer(const uint8_t* data, const uint8_t* end, int32_t viewIndex);
    HRESULT CountType(uint32_t* count, int32_t type) const;
    HRESULT Begin(const MvcNalUnit** first) const;
    HRESULT End(const MvcNalUnit** last) const;
    HRESULT Clear();
    // Order keys by type, then a stable sort by key.
    HRESULT SortNalUnits();

    size_t Size() const { return m_units.size(); }
    const MvcNalUnit& At(size_t i) const { return m_units[i]; }

private:
    KuBlockArena* m_arena;
    bool m_firstPresent = false;
    uint64_t m_first = 0;
    bool m_secondPresent = false;
    uint64_t m_second = 0;
    std::vector<MvcNalUnit, KuArenaAllocator<MvcNalUnit>> m_units;
};

class MvcAccessUnitSplitter
{
public:
    MvcAccessUnitSplitter() = default;
    ~MvcAccessUnitSplitter();
    MvcAccessUnitSplitter(const MvcAccessUnitSplitter&) = delete;
    MvcAccessUnitSplitter& operator=(const MvcAccessUnitSplitter&) = delete;

    HRESULT Initialize();
    HRESULT Add(const uint8_t* data, const uint8_t* end, uint32_t viewIndex);
    HRESULT ViewsMatch(bool* match) const;
    HRESULT SortSlots();
    // The first slot (when filled) and the first empty one: the filled
    // slots lie between them.
    HRESULT GetCurrent(MvcAccessUnit* const** slot) const;
    HRESULT GetFreeSlot(MvcAccessUnit* const** slot) const;
    HRESULT Reset();

private:
    void ReleaseSlots();

    std::unique_ptr<KuBlockArena> m_arena;
    uint32_t m_opened[2] = {0, 0};
    MvcAccessUnit* m_slots[3] = {nullptr, nullptr, nullptr};
};
