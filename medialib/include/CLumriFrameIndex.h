// Where one frame of a video stream lies and what kind of frame it is, and
// (CLumriFrameMapEntry) a whole evenly spaced run of frames in one record.
#pragma once

#include "ModelApi.h"

#include <cstdint>
#include <string>

class KU_MODEL_API CLumriFrameIndex
{
public:
    enum FrameType : uint8_t { kI = 0, kP = 1, kB = 2, kBB = 3, kNeedsRefine = 4, kUnknown = 5 };

    CLumriFrameIndex() = default;
    CLumriFrameIndex(uint64_t frameNumber, uint64_t frameStart, uint32_t frameSize,
                     uint8_t frameType, int8_t deltaToStream, uint8_t frameParamSetIndex);
    CLumriFrameIndex(const CLumriFrameIndex&) = default;
    CLumriFrameIndex& operator=(const CLumriFrameIndex&) = default;
    virtual ~CLumriFrameIndex() = default;

    uint64_t GetFrameNumber() const { return frameNumber_; }
    void SetFrameNumber(uint64_t v) { frameNumber_ = v; }
    uint64_t GetFrameStart() const { return frameStart_; }
    void SetFrameStart(uint64_t v) { frameStart_ = v; }
    uint32_t GetFrameSize() const { return frameSize_; }
    void SetFrameSize(uint32_t v) { frameSize_ = v; }
    uint8_t GetFrameType() const { return frameType_; }
    void SetFrameType(uint8_t v) { frameType_ = v; }
    int8_t GetDeltaToStream() const { return deltaToStream_; }
    void SetDeltaToStream(int8_t v) { deltaToStream_ = v; }
    uint32_t GetFrameParamSetIndex() const { return frameParamSetIndex_; }
    void SetFrameParamSetIndex(uint32_t v) { frameParamSetIndex_ = static_cast<uint8_t>(v); }

    bool IsIFrame() const { return frameType_ == kI; }
    bool IsPFrame() const { return frameType_ == kP; }
    bool IsBFrame() const { return frameType_ == kB; }
    bool IsBBFrame() const { return frameType_ == kBB; }
    // The entry stands for a unit (a whole GOP) still to be split into frames.
    bool NeedsRefine() const { return frameType_ == kNeedsRefine; }
    std::string GetFrameTypeString() const;

    static void Test() {}

    // Zeroes every field but the frame number.
    void ClearAfterFrameNumber();

private:
    uint64_t frameNumber_ = 0;
    uint64_t frameStart_ = 0;
    uint32_t frameSize_ = 0;
    uint8_t frameType_ = 0;
    int8_t deltaToStream_ = 0;
    uint8_t frameParamSetIndex_ = 0;
};

class KU_MODEL_API CLumriFrameMapEntry : public CLumriFrameIndex
{
public:
    CLumriFrameMapEntry() = default;
    CLumriFrameMapEntry(uint64_t frameNumber, uint64_t frameStart, uint32_t frameSize,
                        uint64_t pitch, uint64_t count, uint8_t frameType, int8_t deltaToStream,
                        uint8_t frameParamSetIndex);
    CLumriFrameMapEntry(const CLumriFrameMapEntry&) = default;
    CLumriFrameMapEntry& operator=(const CLumriFrameMapEntry&) = default;

    uint64_t GetPitch() const { return pitch_; }
    void SetPitch(uint64_t v) { pitch_ = v; }
    uint64_t GetCount() const { return count_; }
    void SetCount(uint64_t v) { count_ = v; }

    static CLumriFrameMapEntry* RandomValuesEntry() { return nullptr; }

private:
    uint64_t pitch_ = 0;
    uint64_t count_ = 0;
};
