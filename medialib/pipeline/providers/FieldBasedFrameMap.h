// A stream indexed per field seen per frame: frame f is fields 2f and
// 2f + 1, which lie next to each other in the file. The inner map stays
// the media model's.
#pragma once

#include "CLumriFrameMap.h"

class CLumriFieldBasedFrameMap : public CLumriFrameMap
{
public:
    explicit CLumriFieldBasedFrameMap(const CLumriFrameMap* inner) : m_inner(inner) {}

    bool GetFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index) const override;
    bool GetStreamIndex(uint64_t, CLumriFrameIndex&) const override { return false; }
    uint32_t GetEntryCount() const override { return 0; }
    uint32_t GetFrameCount() const override { return m_inner->GetFrameCount() / 2; }
    uint32_t GetLargestFrameSize() const override { return m_inner->GetLargestFrameSize() * 2; }
    uint32_t GetAverageFrameSize() const override { return 0; }
    uint32_t GetFrameNumberAtOffset(uint64_t) const override { return 0; }
    uint32_t GetFrameNumberNearOffset(uint64_t) const override { return 0; }
    bool GetPrevIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine) const override;
    bool GetNextIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine) const override;
    bool GetPrevPIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine) const override;
    bool GetNextPIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine) const override;
    bool GetNextPFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine) const override;
    bool GetFirstIFrameIndex(CLumriFrameIndex& index, bool& refine) const override;
    uint32_t GetMaxGOPLength() const override { return m_inner->GetMaxGOPLength(); }

private:
    // Field g and the next one as frame g / 2.
    bool Pair(uint64_t field, CLumriFrameIndex& index) const;

    const CLumriFrameMap* m_inner;
};
