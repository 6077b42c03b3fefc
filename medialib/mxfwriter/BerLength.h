// The size of a KLV item's BER length field from its first byte.
#pragma once

#include <cstdint>

// Bytes of the whole length field: 1 for the short form, (first & 0x7F) + 1
// for the long form. Throws util::assertion_failure ("valid BER length
// form") for 0x80, the indefinite form, which KLV does not allow.
uint8_t CheckBerLengthForm(uint8_t first);
