// Frame maps: where every frame of a video stream lies. A fixed map is one
// formula (evenly spaced frames of one size), a variable map one entry per
// frame. Lookups answer through CLumriFrameIndex.
#pragma once

#include "ModelApi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/thread/shared_mutex.hpp>

#include "CLumriFrameIndex.h"

class CLumriFrameMap;

// Start and size of the unsplit unit (frame type 4) holding a frame.
using GopUnitHookFn = bool (*)(CLumriFrameMap* map, uint64_t context, uint64_t frameNumber,
                               uint64_t* unitStart, int32_t* unitSize);
// Splits a loaded unsplit unit into its frames.
using GopSplitHookFn = bool (*)(CLumriFrameMap* map, uint64_t context, uint64_t frameNumber,
                                const uint8_t* data, uint32_t size);

constexpr uint32_t kFrameNotFound = 0xFFFFFFFFu;

class KU_MODEL_API CLumriFrameMap
{
public:
    CLumriFrameMap() = default;
    // A copy starts with its own mutex, no hooks, context 0 and NAL unit size
    // 0; an assigned map keeps its own.
    CLumriFrameMap(const CLumriFrameMap&) {}
    CLumriFrameMap& operator=(const CLumriFrameMap&) { return *this; }
    virtual ~CLumriFrameMap() = default;

    virtual bool IsEqual(const CLumriFrameMap* other) const;
    virtual void Reset(uint64_t value);
    virtual bool GetFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index) const;
    virtual bool GetStreamIndex(uint64_t frameNumber, CLumriFrameIndex& index) const;
    virtual uint32_t GetEntryCount() const;
    virtual uint32_t GetFrameCount() const;
    virtual uint32_t GetLargestFrameSize() const;
    virtual uint32_t GetAverageFrameSize() const;
    virtual uint32_t GetFrameNumberAtOffset(uint64_t offset) const;
    virtual uint32_t GetFrameNumberNearOffset(uint64_t offset) const;
    virtual bool GetPrevIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                    bool& refine) const;
    virtual bool GetNextIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                    bool& refine) const;
    virtual bool GetPrevPIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                     bool& refine) const;
    virtual bool GetNextPIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                     bool& refine) const;
    virtual bool GetNextPFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                    bool& refine) const;
    virtual bool GetFirstIFrameIndex(CLumriFrameIndex& index, bool& refine) const;
    virtual uint32_t GetMaxGOPLength() const;

    bool IsCBG() const { return GetAverageFrameSize() == GetLargestFrameSize(); }
    bool IsVBR() const { return !IsCBG(); }
    std::string toString() const;
    std::string toTestToolString() const;

    GopUnitHookFn GetGopUnitHook() const { return gopUnitHook_; }
    void SetGopUnitHook(GopUnitHookFn hook) { gopUnitHook_ = hook; }
    GopSplitHookFn GetGopSplitHook() const { return gopSplitHook_; }
    void SetGopSplitHook(GopSplitHookFn hook) { gopSplitHook_ = hook; }
    uint64_t GetRefineClassInstance() const { return refineClassInstance_; }
    void SetRefineClassInstance(uint64_t context) { refineClassInstance_ = context; }
    uint8_t GetNalUnitSize() const { return nalUnitSize_; }
    void SetNalUnitSize(uint8_t size) { nalUnitSize_ = size; }

protected:
    // Held exclusively only while a growing map swaps its entry array;
    // readers of that array hold it shared.
    mutable boost::shared_mutex mutex_;

private:
    GopUnitHookFn gopUnitHook_ = nullptr;
    GopSplitHookFn gopSplitHook_ = nullptr;
    uint64_t refineClassInstance_ = 0;
    uint8_t nalUnitSize_ = 0;
};

class KU_MODEL_API CLumriFixedFrameSizeMap : public CLumriFrameMap
{
public:
    CLumriFixedFrameSizeMap() = default;
    CLumriFixedFrameSizeMap(uint64_t firstFrameStart, uint64_t frameSize, uint64_t pitch,
                            uint64_t frameCount);
    explicit CLumriFixedFrameSizeMap(const CLumriFrameMapEntry& entry);
    CLumriFixedFrameSizeMap(const CLumriFixedFrameSizeMap& other);
    CLumriFixedFrameSizeMap& operator=(const CLumriFixedFrameSizeMap& other);

    bool GetFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index) const override;
    bool GetStreamIndex(uint64_t frameNumber, CLumriFrameIndex& index) const override;
    uint32_t GetEntryCount() const override { return 1; }
    uint32_t GetFrameCount() const override { return static_cast<uint32_t>(frameCount_); }
    uint32_t GetLargestFrameSize() const override { return static_cast<uint32_t>(frameSize_); }
    uint32_t GetAverageFrameSize() const override { return static_cast<uint32_t>(frameSize_); }
    uint32_t GetFrameNumberAtOffset(uint64_t offset) const override;
    uint32_t GetFrameNumberNearOffset(uint64_t offset) const override;
    bool GetPrevIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                            bool& refine) const override;
    bool GetNextIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                            bool& refine) const override;

private:
    uint64_t firstFrameStart_ = 0;
    uint64_t frameSize_ = 0;
    uint64_t pitch_ = 0;
    uint64_t frameCount_ = 0;
};

class KU_MODEL_API CLumriVariableFrameSizeMap : public CLumriFrameMap
{
public:
    CLumriVariableFrameSizeMap() = default;
    explicit CLumriVariableFrameSizeMap(uint32_t capacity);
    CLumriVariableFrameSizeMap(const CLumriVariableFrameSizeMap& other);
    CLumriVariableFrameSizeMap& operator=(const CLumriVariableFrameSizeMap& other);

    bool GetFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index) const override;
    bool GetStreamIndex(uint64_t frameNumber, CLumriFrameIndex& index) const override;
    uint32_t GetEntryCount() const override { return entryCount_.load(); }
    uint32_t GetFrameCount() const override { return entryCount_.load(); }
    uint32_t GetLargestFrameSize() const override { return largestFrameSize_; }
    uint32_t GetAverageFrameSize() const override;
    uint32_t GetFrameNumberAtOffset(uint64_t offset) const override;
    uint32_t GetFrameNumberNearOffset(uint64_t offset) const override;
    bool GetPrevIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                            bool& refine) const override;
    bool GetNextIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                            bool& refine) const override;
    bool GetPrevPIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                             bool& refine) const override;
    bool GetNextPIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                             bool& refine) const override;
    bool GetNextPFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                            bool& refine) const override;
    bool GetFirstIFrameIndex(CLumriFrameIndex& index, bool& refine) const override;
    uint32_t GetMaxGOPLength() const override;

    void AddFrame(uint64_t frameStart, uint32_t frameSize, uint8_t frameType,
                  int8_t deltaToStream, uint8_t frameParamSetIndex);
    void Grow(uint32_t capacity);
    // For parsers that add whole GOPs as units still to be split: the GOP
    // length the map reports until its next I-frame.
    void SetCurrentGopLength(uint32_t length) { currentGopLength_ = length; }
    // Rewrites where an entry lies and its type (a unit split into its
    // frames); the map's totals stay. False past the entries.
    bool SetFrameEntry(uint64_t frameNumber, uint64_t frameStart, uint32_t frameSize, uint8_t frameType);
    void GrowBy(uint32_t extra) { Grow(capacity_ + extra); }
    uint32_t GetCapacity() const { return capacity_; }

private:
    struct Entry
    {
        uint64_t frameStart;
        uint32_t frameSize;
        uint8_t frameType;
        int8_t deltaToStream;
        uint8_t frameParamSetIndex;
    };

    uint8_t TypeAt(uint64_t position) const;
    void Fill(uint64_t position, CLumriFrameIndex& index) const;
    // Walks forward to the next entry of one of the stop types; type 4 is
    // always a stop and sets refine.
    bool WalkForward(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine,
                     bool stopAtI, bool stopAtP) const;
    bool WalkBack(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine,
                  bool stopAtP) const;
    void CopyFrom(const CLumriVariableFrameSizeMap& other);

    uint32_t capacity_ = 0;
    std::atomic<uint32_t> entryCount_{0};
    uint32_t largestFrameSize_ = 0;
    uint64_t totalBytes_ = 0;
    std::unique_ptr<Entry[]> entries_;
    uint32_t maxGopLength_ = 1;
    uint32_t currentGopLength_ = 1;
};
