#include "ZarkitReader.h"
#include "ZarkitTypes.h"

#include <cstdio>
#include <cstring>

namespace zarkit {

KLVKey::KLVKey(const uint8_t *p) { std::memcpy(bytes.data(), p, 16); }

KLVKey::KLVKey(std::initializer_list<uint8_t> b)
{
    size_t i = 0;
    for (uint8_t v : b) {
        if (i == 16)
            break;
        bytes[i++] = v;
    }
}

bool KLVKey::isZero() const
{
    for (uint8_t b : bytes)
        if (b)
            return false;
    return true;
}

std::string KLVKey::toString() const
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < 16; ++i) {
        std::snprintf(buf, sizeof buf, i ? ".%02X" : "%02X", bytes[i]);
        s += buf;
    }
    return s;
}

std::string UMID::toString() const
{
    std::string s;
    char buf[3];
    for (size_t i = 0; i < size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        s += buf;
    }
    return s;
}

PartitionKind PartitionPack::kind() const
{
    switch (key[13]) {
    case 2: return PartitionKind::Header;
    case 3: return PartitionKind::Body;
    case 4: return PartitionKind::Footer;
    default: return PartitionKind::Unknown;
    }
}

BerLength decodeBerLength(const uint8_t *bytes, size_t available)
{
    if (available < 1)
        throw Error("BER length: no bytes");
    BerLength r;
    const uint8_t first = bytes[0];
    if (first < 0x80) {
        r.length = first;
        r.size = 1;
        return r;
    }
    const unsigned n = first & 0x7F;
    if (n < 1 || n > 8) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", first);
        throw Error(std::string("invalid BER long form - 0x") + hex);
    }
    if (available < 1 + n)
        throw Error("BER length: " + std::to_string(n) + " length bytes, " + std::to_string(available - 1) +
                    " present");
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v = v << 8 | bytes[1 + i];
    r.length = v;
    r.size = static_cast<uint8_t>(1 + n);
    return r;
}

} // namespace zarkit
