// Packed BCD timecodes (hours, minutes, seconds and frames with a field
// flag and a drop-frame flag in one 32-bit value) of clip metadata, MXF and
// AVI files, turned into frame counts and into timecode records.
#pragma once

#include <cstdint>
#include <string>

// The frame count of a packed timecode at a rounded rate of 24, 25 or 30,
// counted in fields when halfStep is set; 0 for a bad digit or rate.
// dropFrame always takes bit 30.
uint32_t BcdTimecodeToFrames(uint32_t bcd, uint16_t roundedRate, bool halfStep, bool& dropFrame);

// The same for a hexadecimal text, whose bit 23 is ignored; throws
// util::assertion_failure for a bad text, digit or rate.
void LtcValueToFrames(uint16_t roundedRate, bool halfStep, const std::string& hexText, uint64_t& frames,
                      bool& dropFrame);

// Throws util::assertion_failure ("valid UInt32 (hex)") when the text is
// not a hexadecimal number.
uint32_t ParseHexUInt32(const std::string& text);

// Timecode records: the value's bytes from the most significant, then four
// zeroes. The hexadecimal form clears the flag bit 7 of byte 1.
void HexTimecodeToBytes(uint8_t (&record)[8], const std::string& hexText);
void TimecodeToBytes(uint8_t (&record)[8], uint32_t value);
