#include "constants/KlvKeys.h"

#include <cstring>

bool KLVKey::operator==(const KLVKey& other) const
{
    return std::memcmp(bytes, other.bytes, 7) == 0 && std::memcmp(bytes + 8, other.bytes + 8, 8) == 0;
}

bool KLVKey::operator<(const KLVKey& other) const
{
    const int head = std::memcmp(bytes, other.bytes, 7);
    if (head != 0)
        return head < 0;
    return std::memcmp(bytes + 8, other.bytes + 8, 8) < 0;
}

bool KLVKey::SameBytes(const KLVKey& other) const
{
    return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

KeyPattern::KeyPattern(const KLVKey& k) : key(k), mask{}
{
    for (int i = 0; i < 16; ++i)
        mask.bytes[i] = (i != 7 && k.bytes[i] != 0) ? 0xFF : 0x00;
}

bool KeyPattern::Matches(const KLVKey& candidate) const
{
    for (int i = 0; i < 16; ++i) {
        if ((candidate.bytes[i] ^ key.bytes[i]) & mask.bytes[i])
            return false;
    }
    return true;
}
