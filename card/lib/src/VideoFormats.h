// The system video-format table shared by the managers: 60 rows indexed by
// the format index; an index of 60 or more counts as row 2.
#pragma once

#include <cstdint>

namespace qtx60 {

struct VideoFormatRow
{
    uint32_t code;
    uint8_t scan;         // 0 interlaced, 1 progressive, 2 segmented, 3-5 3G and quad variants
    uint8_t progressive;
    uint8_t rate;
    uint8_t reserved;
    uint16_t width;
    uint16_t height;
};

constexpr int kVideoFormatRows = 60;
constexpr int kNoFormatRow = 60;

const VideoFormatRow& FormatRow(int index);
// Row of a format code, or -1.
int FormatRowOfCode(uint32_t code);

} // namespace qtx60
