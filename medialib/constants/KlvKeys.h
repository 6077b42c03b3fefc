// 16-byte MXF keys and key patterns. Keys that differ only in the register
// version (byte 7) are the same key: equality and order skip that byte.
#pragma once

#include <cstdint>

struct KLVKey
{
    uint8_t bytes[16];

    bool operator==(const KLVKey& other) const;
    bool operator!=(const KLVKey& other) const { return !(*this == other); }
    // Unsigned bytes 0 to 6, then 8 to 15.
    bool operator<(const KLVKey& other) const;
    // All sixteen bytes, the version too.
    bool SameBytes(const KLVKey& other) const;
};

// A key and a mask: a candidate matches when it agrees with the key
// wherever the mask has bits.
struct KeyPattern
{
    KLVKey key;
    KLVKey mask;

    // Derived mask: 0xFF where the key byte is not zero, except byte 7.
    explicit KeyPattern(const KLVKey& key);
    KeyPattern(const KLVKey& key, const KLVKey& mask) : key(key), mask(mask) {}
    bool Matches(const KLVKey& candidate) const;
};
