// Binary-coded decimal fields of a timecode record: byte 1 frames, 2
// seconds, 3 minutes, 4 hours. A units digit of 10 or more throws
// util::assertion_failure ("valid decimal units").
#pragma once

#include <cstdint>

uint32_t TimecodeFrames(const uint8_t* record);
uint32_t TimecodeSeconds(const uint8_t* record);
uint32_t TimecodeMinutes(const uint8_t* record);
uint32_t TimecodeHours(const uint8_t* record);
