// The picture geometry, rates, aspect ratio and profile of an MPEG-2 video
// elementary stream, read from its sequence header and extension; the
// transport-stream reader's per-stream video record.
#pragma once

#include <cstdint>

#include "params/ParamTypes.h"

struct Mpeg2SequenceHeader
{
    // One frame in units of 1/9,000,000 s.
    int64_t frameDuration = 0;
    uint8_t progressive = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    double frameRate = 0;
    int64_t bitRate = 0;
    uint32_t aspectNumerator = 0;
    uint32_t aspectDenominator = 0;
    int32_t codecKind = 0;
    int32_t chromaFormat = 0;
    uint64_t frameRateNumerator = 0;
    uint32_t frameRateDenominator = 0;
    uint32_t profile = 0;
    uint32_t level = 0;
    // The reader's own fields.
    int32_t videoCodecKind = 0;
    uint8_t mvc = 0;
    int32_t outputPixelType = 0;
    // The transport-stream reader's stream description: first PTS (time
    // units), scan (-1 unknown, 0 progressive, 1 top field first, 2 bottom
    // field first), bit depths, MVC dependent views, the nominal bit rate
    // and whether it is a constant rate, the time stamp of the time code.
    uint64_t startTime = 0;
    int32_t scan = 0;
    uint32_t bitDepthLuma = 0;
    uint32_t bitDepthChroma = 0;
    uint32_t dependentViewCount = 0;
    uint64_t nominalBitRate = 0;
    uint8_t nominalAuthoritative = 0;
    uint64_t timecodeTimestamp = 0;
    // Found by the analysis of a whole file: the largest PTS of the last
    // GOP, frames, pictures before the first numbered one, field pictures,
    // the bit rate measured or taken, the packed BCD time code (frames,
    // seconds, minutes, hours from the top byte down) and frame offset.
    uint64_t lastVideoTime = 0;
    uint64_t frameCount = 0;
    uint32_t leadingPictures = 0;
    uint32_t fieldPictureCount = 0;
    int64_t effectiveBitRate = 0;
    uint32_t timecode = 0;
    int64_t frameOffset = 0;

    // 0 when header and extension were read; E_FAIL for a wrong start code,
    // a refused value or a missing extension. Fields are written as read.
    HRESULT Parse(const uint8_t* data, uint32_t length);
};

HRESULT Mpeg2AspectRatio(uint32_t code, uint32_t width, uint32_t height, uint32_t* numerator,
                         uint32_t* denominator);
HRESULT Mpeg2FrameRate(uint32_t code, uint64_t* numerator, uint32_t* denominator);

// A frame rate as the fraction that Quick Sync parameters carry: 0, or -2
// for a null output.
int32_t FrameRateToFraction(double rate, uint32_t* numerator, uint32_t* denominator);
