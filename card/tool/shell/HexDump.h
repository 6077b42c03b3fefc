// Hex dump lines of 16 bytes: address, bytes, characters.
#pragma once

#include <cstdint>
#include <cstdio>

void HexDump(uint32_t address, uint32_t count, const uint8_t* bytes, FILE* out = stdout);
