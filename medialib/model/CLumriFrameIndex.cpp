#include "CLumriFrameIndex.h"

CLumriFrameIndex::CLumriFrameIndex(uint64_t frameNumber, uint64_t frameStart, uint32_t frameSize,
                                   uint8_t frameType, int8_t deltaToStream,
                                   uint8_t frameParamSetIndex)
    : frameNumber_(frameNumber), frameStart_(frameStart), frameSize_(frameSize),
      frameType_(frameType), deltaToStream_(deltaToStream), frameParamSetIndex_(frameParamSetIndex)
{
}

std::string CLumriFrameIndex::GetFrameTypeString() const
{
    switch (frameType_) {
    case kI: return "I";
    case kP: return "P";
    case kB: return "B";
    case kBB: return "K";
    default: return "?";
    }
}

void CLumriFrameIndex::ClearAfterFrameNumber()
{
    frameStart_ = 0;
    frameSize_ = 0;
    frameType_ = 0;
    deltaToStream_ = 0;
    frameParamSetIndex_ = 0;
}

CLumriFrameMapEntry::CLumriFrameMapEntry(uint64_t frameNumber, uint64_t frameStart,
                                         uint32_t frameSize, uint64_t pitch, uint64_t count,
                                         uint8_t frameType, int8_t deltaToStream,
                                         uint8_t frameParamSetIndex)
    : CLumriFrameIndex(frameNumber, frameStart, frameSize, frameType, deltaToStream,
                       frameParamSetIndex),
      pitch_(pitch), count_(count)
{
}
