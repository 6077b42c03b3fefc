#pragma once
// One captured picture handed to a viewer, read in place from the capture
// buffer.

#include <QString>

#include <cstdint>

struct CapturedImageDesc {
    int width = 0;
    int height = 0;
    const unsigned char *pixels = nullptr;
    int kind = 0;  // 1 resized (B, G, R, unused), 3 baseband (8-bit 4:2:2)
    uint32_t timecode = 0;
    uint32_t userBits = 0;
    QString label;  // shown as the timecode item
};
