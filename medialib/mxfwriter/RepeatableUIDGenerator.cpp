#include "mxfwriter/RepeatableUIDGenerator.h"

#include <algorithm>

namespace {

inline uint32_t Rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= c; a ^= Rot(c, 4);  c += b;
    b -= a; b ^= Rot(a, 6);  a += c;
    c -= b; c ^= Rot(b, 8);  b += a;
    a -= c; a ^= Rot(c, 16); c += b;
    b -= a; b ^= Rot(a, 19); a += c;
    c -= b; c ^= Rot(b, 4);  b += a;
}

inline void Final(uint32_t& a, uint32_t& b, uint32_t& c)
{
    c ^= b; c -= Rot(b, 14);
    a ^= c; a -= Rot(c, 11);
    b ^= a; b -= Rot(a, 25);
    c ^= b; c -= Rot(b, 16);
    a ^= c; a -= Rot(c, 4);
    b ^= a; b -= Rot(a, 14);
    c ^= b; c -= Rot(b, 24);
}

inline uint32_t Word(const uint8_t* k, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint32_t(k[i]) << (8 * i);
    return v;
}

// The system's own version-1 UUID, mixed into every generated UID.
const zarkit::Binary16 kUidBase = {0x5b, 0x3e, 0x1c, 0x52, 0x8a, 0x0f, 0x11, 0xe4,
                                   0x9d, 0x41, 0x00, 0x1e, 0x4b, 0x75, 0x76, 0x6f};

class RepeatableUIDGenerator final : public ZarkitRandomUIDGeneratorBase<util::minstd_rng_vector>
{
public:
    RepeatableUIDGenerator() : ZarkitRandomUIDGeneratorBase(kUidBase) {}
};

} // namespace

void HashLittle2(const uint8_t* k, size_t length, uint32_t* pc, uint32_t* pb)
{
    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + uint32_t(length) + *pc;
    c += *pb;
    while (length > 12) {
        a += Word(k, 4);
        b += Word(k + 4, 4);
        c += Word(k + 8, 4);
        Mix(a, b, c);
        length -= 12;
        k += 12;
    }
    if (length == 0) {
        *pc = c;
        *pb = b;
        return;
    }
    a += Word(k, std::min<size_t>(length, 4));
    if (length > 4)
        b += Word(k + 4, std::min<size_t>(length - 4, 4));
    if (length > 8)
        c += Word(k + 8, length - 8);
    Final(a, b, c);
    *pc = c;
    *pb = b;
}

std::shared_ptr<zarkit::MXFUIDGenerator> MakeRepeatableUIDGenerator(const zarkit::UMID& umid)
{
    uint32_t c = 0, b = 0;
    HashLittle2(umid.bytes.data(), umid.size(), &c, &b);
    auto generator = std::make_shared<RepeatableUIDGenerator>();
    const uint32_t seeds[] = {c, b};
    generator->rng().reseed(std::begin(seeds), std::end(seeds));
    return generator;
}
