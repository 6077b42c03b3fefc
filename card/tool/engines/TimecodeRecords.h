// Packed timecodes, ancillary timecode packets, the ".aum" record of one
// picture's audio and ancillary data, and microsecond intervals.
#pragma once

#include <cstdint>

// Captured ancillary and audio areas as the card fills them.
constexpr uint32_t kAncillaryAreaBytes = 256 + 24 * 256;
constexpr uint32_t kAumHeaderBytes = 16;

// The timecode that must follow (rate in frames a second; drop frame).
uint32_t NextTimecode(uint32_t timecode, int rate, int dropFrame);
// Hours to frames of the 16 data words of an ancillary timecode packet;
// flags: bit 0 drop frame, 0x10 when the low nibble of word 1 is 8, 0x20
// the field mark.
uint32_t DecodeAtc(const uint8_t* words, int* flags, uint32_t* userBits, int family50);
// 0, or -1 when the area's mode is not 2 (parsed by the card).
int ReadAtcPair(const uint8_t* area, int family50, int wantSecond, uint32_t* first, int* firstFlags,
                uint32_t* second, int* secondFlags);
// Length of the record for the two areas (0 when both counts are 0);
// written to destination when it is given. areaBytes bound what is read of
// the audio area (the card's areas are fixed, callers' copies may be less).
uint32_t BuildAumRecord(uint8_t* destination, const uint8_t* ancillary, const uint8_t* audio, int print,
                        uint32_t audioAreaBytes);
// Microseconds between two readings of the steady clock's counter.
uint64_t ElapsedMicroseconds(uint64_t start, uint64_t end);
uint64_t CounterNow();
uint64_t CounterFrequency();
