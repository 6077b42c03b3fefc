// Time formats of the library: the code a stream reports for its frame
// rate (how positions on its time line are shown).
#pragma once

#include <cstdint>

// Codes of the frame-based time formats.
enum KuTimeFormatCode : int32_t {
    kTimeFormatMilliseconds = 1,
    kTimeFormatClockFrames = 3,
    kTimeFormatTimecode2997 = 6,
    kTimeFormatTimecode30 = 7,
    kTimeFormatTimecode2997Drop = 8,
    kTimeFormatTimecode25 = 9,
    kTimeFormatTimecode24 = 10,
    kTimeFormatTimecode75 = 17,
    kTimeFormatTimecode23976 = 18,
};

// The time format of a frame rate: a whole rate by its family (75 has a
// code of its own, any other whole rate counts frames on a clock); other
// rates within 0.005 of a family member take that family, the 29.97 family
// its drop-frame code when asked; anything else milliseconds.
int32_t TimeFormatFromFrameRate(double rate, bool dropFrame);
