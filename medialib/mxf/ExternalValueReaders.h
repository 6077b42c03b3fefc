// Readers of values in their MXF external form: big-endian unsigned
// integers, and arrays stored as an element count and an element length in
// front of the elements. Failures throw util::assertion_failure.
#pragma once

#include <cstdint>
#include <istream>
#include <vector>

// The output is written even when the stream ran out.
void ReadExternalUInt8(std::istream& stream, uint8_t& value);
void ReadExternalUInt16(std::istream& stream, uint16_t& value);
void ReadExternalUInt32(std::istream& stream, uint32_t& value);
// Keeps the first byte of each element and skips the rest of it.
void ReadExternalByteArray(std::istream& stream, std::vector<uint8_t>& bytes);
