// Picture sizes from the headers of coded video, as the modules report them
// before a picture is decoded: the H.264 sequence parameter set, the MPEG-2
// sequence header and the MPEG-4 video object layer header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codecmodule {

struct SequenceHeader
{
    bool found = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t aspectCode = 0;
    uint32_t frameRateCode = 0;
    uint32_t frameRateNumerator = 0;
    uint32_t frameRateDenominator = 0;
};

// Each scans the bytes for the first header of its kind.
SequenceHeader FindH264Sequence(const uint8_t* data, size_t size);
SequenceHeader FindMpeg2Sequence(const uint8_t* data, size_t size);
SequenceHeader FindMpeg4Sequence(const uint8_t* data, size_t size);

} // namespace codecmodule
