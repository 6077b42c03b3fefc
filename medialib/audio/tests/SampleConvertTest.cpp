// The sample converters and mixers: the look-ups' coverage, the rounding,
// clipping and byte-order rows of each destination type, the ways mixers
// add, and a random round trip through every pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "audio/convert/SampleFormatConversion.h"
#include "audio/convert/SampleTypes.h"

namespace {

const uint32_t kConvertible[] = {kPcm8Unsigned, kPcm8Signed, kPcm16,  kPcm16BigEndian, kPcm24,
                                 kPcm24BigEndian, kPcm32,    kPcm32BigEndian, kPcm24Unpacked, kFloat,
                                 kFloatBigEndian, kDouble,   kDoubleBigEndian};

std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(uint8_t(b));
    return out;
}

template <typename V>
std::vector<uint8_t> Le(V v)
{
    std::vector<uint8_t> out(sizeof v);
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

template <typename V>
std::vector<uint8_t> Be(V v)
{
    std::vector<uint8_t> out = Le(v);
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<uint8_t> Convert(uint32_t to, uint32_t from, const std::vector<uint8_t>& source, float gain)
{
    const int64_t count = int64_t(source.size() / SampleBytes(from));
    std::vector<uint8_t> out(size_t(count) * SampleBytes(to), 0xEE);
    SampleConvertFn fn = GetSampleConverter(to, from);
    EXPECT_TRUE(fn);
    if (fn)
        fn(out.data(), uint64_t(count), source.data(), count, gain);
    return out;
}

std::vector<uint8_t> Mix(uint32_t to, std::vector<uint8_t> destination, uint32_t from,
                         const std::vector<uint8_t>& source, float gain)
{
    SampleMixFn fn = GetSampleMixer(to, from);
    EXPECT_TRUE(fn);
    if (fn)
        fn(destination.data(), 1, 0, source.data(), 1, 0, int64_t(destination.size() / SampleBytes(to)), gain);
    return destination;
}

// The value of one sample at full scale 1 (for the round trips).
double ValueOf(uint32_t type, const uint8_t* p)
{
    auto le32 = [&] { int32_t v; std::memcpy(&v, p, 4); return v; };
    auto be32 = [&] { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); };
    switch (type) {
    case kPcm8Unsigned: return (int(p[0]) - 128) / 128.0;
    case kPcm8Signed: return int8_t(p[0]) / 128.0;
    case kPcm16: return int16_t(uint16_t(p[0] | p[1] << 8)) / 32768.0;
    case kPcm16BigEndian: return int16_t(uint16_t(p[0] << 8 | p[1])) / 32768.0;
    case kPcm24: return (int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8) / 8388608.0;
    case kPcm24BigEndian: return (int32_t(uint32_t(p[0] << 16 | p[1] << 8 | p[2]) << 8) >> 8) / 8388608.0;
    case kPcm24Unpacked: return le32() / 8388608.0;
    case kPcm32: return le32() / 2147483648.0;
    case kPcm32BigEndian: return be32() / 2147483648.0;
    case kFloat: { float f; std::memcpy(&f, p, 4); return f; }
    case kFloatBigEndian: { const int32_t v = be32(); float f; std::memcpy(&f, &v, 4); return f; }
    case kDouble: { double d; std::memcpy(&d, p, 8); return d; }
    default: { uint8_t r[8]; for (int i = 0; i < 8; ++i) r[i] = p[7 - i]; double d; std::memcpy(&d, r, 8); return d; }
    }
}

// The smallest step of a type at full scale 1 (its precision near 1).
double StepOf(uint32_t type)
{
    switch (type) {
    case kPcm8Unsigned: case kPcm8Signed: return 1.0 / 128;
    case kPcm16: case kPcm16BigEndian: return 1.0 / 32768;
    case kPcm24: case kPcm24BigEndian: case kPcm24Unpacked: return 1.0 / 8388608;
    case kPcm32: case kPcm32BigEndian: return 1.0 / 2147483648.0;
    case kFloat: case kFloatBigEndian: return std::ldexp(1.0, -24);
    default: return std::ldexp(1.0, -53);
    }
}

// A random sample of a type inside its range (floats inside -1..1).
std::vector<uint8_t> RandomSamples(uint32_t type, size_t n, std::mt19937& random)
{
    std::vector<uint8_t> out(n * SampleBytes(type));
    std::uniform_real_distribution<double> unit(-1.0, 0.999);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = out.data() + i * SampleBytes(type);
        if (type == kFloat || type == kFloatBigEndian) {
            const std::vector<uint8_t> b = type == kFloat ? Le(float(unit(random))) : Be(float(unit(random)));
            std::memcpy(p, b.data(), 4);
        } else if (type == kDouble || type == kDoubleBigEndian) {
            const std::vector<uint8_t> b = type == kDouble ? Le(unit(random)) : Be(unit(random));
            std::memcpy(p, b.data(), 8);
        } else if (type == kPcm24Unpacked) {
            const int32_t v = int32_t(random() % 16777216) - 8388608;
            std::memcpy(p, &v, 4);
        } else {
            for (size_t b = 0; b < SampleBytes(type); ++b)
                p[b] = uint8_t(random());
        }
    }
    return out;
}

} // namespace

TEST(SampleLookups, EveryConvertiblePairAndNoRightAlignedBlocks)
{
    for (uint32_t to : kConvertible)
        for (uint32_t from : kConvertible) {
            EXPECT_TRUE(GetSampleConverter(to, from)) << std::hex << to << " " << from;
            EXPECT_TRUE(GetSampleMixer(to, from)) << std::hex << to << " " << from;
        }
    EXPECT_FALSE(GetSampleConverter(kPcm16RightAligned, kPcm16));
    EXPECT_FALSE(GetSampleConverter(kPcm16, kPcm16RightAligned));
    EXPECT_TRUE(GetSampleMixer(kPcm16RightAligned, kPcm16));
    EXPECT_TRUE(GetSampleMixer(kPcm16, kPcm16RightAligned));
    EXPECT_FALSE(GetSampleConverter(kPcm24RightAligned, kPcm24));
    EXPECT_FALSE(GetSampleMixer(kPcm24RightAligned, kPcm24));
    EXPECT_FALSE(GetSampleMixer(kPcm24, kPcm24RightAligned));
    EXPECT_FALSE(GetSampleConverter(0, kPcm16));
}

// Rows of the destinations' rules: one source sample, a gain, the bytes.
TEST(SampleConverters, RoundingClippingAndByteOrderRows)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* row;
        uint32_t to, from;
        std::vector<uint8_t> source;
        float gain;
        std::vector<uint8_t> expected;
    } rows[] = {
        // Into 16-bit.
        {"u8 0 to -32768", kPcm16, kPcm8Unsigned, Bytes({0, 128, 255}), 1.0f, Bytes({0, 0x80, 0, 0, 0, 0x7F})},
        {"u8 255 at 0.5", kPcm16, kPcm8Unsigned, Bytes({255}), 0.5f, Le(int16_t(16256))},
        {"24-bit half steps to even", kPcm16, kPcm24, Bytes({128, 0, 0, 128, 1, 0, 128, 2, 0}), 1.0f,
         Bytes({0, 0, 2, 0, 2, 0})},
        {"24-bit top clips", kPcm16, kPcm24, Bytes({0xFF, 0xFF, 0x7F}), 1.0f, Le(int16_t(32767))},
        {"32-bit half steps", kPcm16, kPcm32, [] { auto a = Le(int32_t(98304)); auto b = Le(int32_t(163840));
                                                   a.insert(a.end(), b.begin(), b.end()); return a; }(),
         1.0f, Bytes({2, 0, 2, 0})},
        {"float rows", kPcm16, kFloat, [] { std::vector<uint8_t> v; for (float f : {1.0f, -1.0f, 0.5f, 1e30f})
                                               { auto b = Le(f); v.insert(v.end(), b.begin(), b.end()); } return v; }(),
         1.0f, Bytes({0xFF, 0x7F, 0, 0x80, 0, 0x40, 0xFF, 0x7F})},
        {"float NaN gives 0", kPcm16, kFloat, Le(nan), 1.0f, Le(int16_t(0))},
        {"-32768 at -1 clips", kPcm16, kPcm16, Le(int16_t(-32768)), -1.0f, Le(int16_t(32767))},
        {"cross order at 0.5", kPcm16, kPcm16BigEndian, Bytes({0x80, 0x00}), 0.5f, Bytes({0x00, 0xC0})},
        // Single against double product: 40001 x 2^-16 + 2^-24 at gain 1 - 2^-24.
        {"single product into PCM_16", kPcm16, kFloat, Le(float(40001.0 / 65536 + std::ldexp(1.0, -24))),
         float(1.0 - std::ldexp(1.0, -24)), Le(int16_t(20000))},
        {"double product into PCM_16_BIGENDIAN", kPcm16BigEndian, kFloat,
         Le(float(40001.0 / 65536 + std::ldexp(1.0, -24))), float(1.0 - std::ldexp(1.0, -24)), Be(int16_t(20001))},
        // Into packed 24-bit.
        {"float 1 clips to 7FFFFF", kPcm24, kFloat, Le(1.0f), 1.0f, Bytes({0xFF, 0xFF, 0x7F})},
        {"float 3 x 2^-24", kPcm24, kFloat, Le(float(std::ldexp(3.0, -24))), 1.0f, Bytes({2, 0, 0})},
        {"32-bit divided with rounding", kPcm24, kPcm32, Le(int32_t(-384)), 1.0f, Bytes({0xFE, 0xFF, 0xFF})},
        {"u8 0xFF", kPcm24, kPcm8Unsigned, Bytes({0xFF}), 1.0f, Bytes({0, 0, 0x7F})},
        {"16-bit 12345 at 0.5", kPcm24, kPcm16, Le(int16_t(12345)), 0.5f, Bytes({0x80, 0x1C, 0x18})},
        {"unpacked over range clips", kPcm24, kPcm24Unpacked, Le(int32_t(0x7FFFFFFF)), 1.0f,
         Bytes({0xFF, 0xFF, 0x7F})},
        {"24 in place at 0.5: halves to even", kPcm24, kPcm24, Bytes({1, 0, 0, 3, 0, 0, 5, 0, 0}), 0.5f,
         Bytes({0, 0, 0, 2, 0, 0, 2, 0, 0})},
        // Into big-endian 24-bit and 24-in-32.
        {"16-bit to BE24", kPcm24BigEndian, kPcm16, Le(int16_t(32767)), 1.0f, Bytes({0x7F, 0xFF, 0x00})},
        {"unpacked bits as they stand", kPcm24BigEndian, kPcm24Unpacked, Le(int32_t(8388608)), 1.0f,
         Bytes({0x80, 0, 0})},
        {"unpacked at 0.5", kPcm24BigEndian, kPcm24Unpacked, Le(int32_t(8388608)), 0.5f, Bytes({0x40, 0, 0})},
        {"BE24 identity at 0.5", kPcm24BigEndian, kPcm24BigEndian, Bytes({0x7F, 0xFF, 0xFF}), 0.5f,
         Bytes({0x40, 0, 0})},
        {"-2 unpacked", kPcm24Unpacked, kPcm16, Le(int16_t(-1)), 1.0f / 128, Le(int32_t(-2))},
        // Into 32-bit.
        {"float 1 to 7FFFFFFF", kPcm32, kFloat, Le(1.0f), 1.0f, Le(int32_t(0x7FFFFFFF))},
        {"double 2.5 x 2^-31", kPcm32, kDouble, Le(std::ldexp(2.5, -31)), 1.0f, Le(int32_t(2))},
        {"u8 255", kPcm32, kPcm8Unsigned, Bytes({255}), 1.0f, Le(int32_t(0x7F000000))},
        {"unpacked 0x800000 at unity", kPcm32, kPcm24Unpacked, Le(int32_t(8388608)), 1.0f,
         Le(int32_t(8388607 * 256))},
        {"unpacked 0x800000 into BE", kPcm32BigEndian, kPcm24Unpacked, Le(int32_t(8388608)), 1.0f,
         Be(int32_t(0x7FFFFFFF))},
        {"unpacked 0x800000 at 0.5", kPcm32, kPcm24Unpacked, Le(int32_t(8388608)), 0.5f, Le(int32_t(1073741824))},
        // Into 8-bit.
        {"16 to u8 halves", kPcm8Unsigned, kPcm16, [] { std::vector<uint8_t> v; for (int16_t s : {32767, -32768, 128,
                                                       384, 640, -384}) { auto b = Le(s); v.insert(v.end(), b.begin(), b.end()); } return v; }(),
         1.0f, Bytes({255, 0, 128, 130, 130, 126})},
        {"float to s8", kPcm8Signed, kFloat, [] { std::vector<uint8_t> v; for (float f : {1.0f, -1.0f, 0.5f, 3.0f / 256})
                                                   { auto b = Le(f); v.insert(v.end(), b.begin(), b.end()); } return v; }(),
         1.0f, Bytes({127, 0x80, 64, 2})},
        {"signed to unsigned flip", kPcm8Unsigned, kPcm8Signed, Bytes({0x80, 0xFF, 0, 127}), 1.0f,
         Bytes({0, 127, 128, 255})},
        // Into double and float.
        {"16 to double BE", kDoubleBigEndian, kPcm16, Le(int16_t(32767)), 1.0f,
         Bytes({0x3F, 0xEF, 0xFF, 0xC0, 0, 0, 0, 0})},
        {"24 unpacked word to double", kDouble, kPcm24Unpacked, Le(int32_t(0x00800000)), 1.0f, Le(1.0)},
        {"32-bit full scale x 2", kDouble, kPcm32, Le(int32_t(2147483647)), 2.0f, Le(1.9999999990686774)},
        {"-32768 to float BE", kFloatBigEndian, kPcm16, Le(int16_t(-32768)), 1.0f, Bytes({0xBF, 0x80, 0, 0})},
        {"unpacked 0x7FFFFFFF to float", kFloat, kPcm24Unpacked, Le(int32_t(0x7FFFFFFF)), 1.0f, Le(256.0f)},
        {"32-bit max is 1.0", kFloat, kPcm32, Le(int32_t(2147483647)), 1.0f, Le(1.0f)},
        {"narrow rule of PCM_32", kFloat, kPcm32, Le(int32_t(16777217)), 0.7f, Le(0.0054687499068677425f)},
        {"wide rule of PCM_32_BIGENDIAN", kFloat, kPcm32BigEndian, Be(int32_t(16777217)), 0.7f,
         Le(0.00546875037252903f)},
        {"double beyond float range", kFloat, kDouble, Le(1e39), 1.0f, Le(std::numeric_limits<float>::infinity())},
        {"float BE identity at 2", kFloatBigEndian, kFloatBigEndian, Bytes({0x3F, 0x80, 0, 0}), 2.0f,
         Bytes({0x40, 0, 0, 0})},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.expected, Convert(r.to, r.from, r.source, r.gain)) << r.row;
}

TEST(SampleConverters, IdentityAtUnityCopiesBoundedOrLeavesInPlace)
{
    std::vector<uint8_t> buffer = {1, 2, 3, 4, 5, 6};
    GetSampleConverter(kPcm16, kPcm16)(buffer.data(), 3, buffer.data(), 3, 1.0f);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6}), buffer);
    std::vector<uint8_t> out(6, 0xEE);
    // A count past the capacity copies no more than the capacity.
    GetSampleConverter(kPcm16, kPcm16)(out.data(), 2, buffer.data(), 3, 1.0f);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 0xEE, 0xEE}), out);
    // A float copy keeps every bit, NaN payloads too.
    const uint32_t payload = 0x7FC01234;
    uint32_t copied = 0;
    GetSampleConverter(kFloat, kFloat)(&copied, 1, &payload, 1, 1.0f);
    EXPECT_EQ(payload, copied);
    // Zero samples write nothing.
    GetSampleConverter(kPcm24, kFloat)(out.data(), 2, buffer.data(), 0, 1.0f);
    EXPECT_EQ(0xEE, out[5]);
}

TEST(SampleMixers, EachDestinationAddsItsOwnWay)
{
    // PCM_16 from PCM_16: saturates at 1, wraps at another gain.
    EXPECT_EQ(Le(int16_t(32767)), Mix(kPcm16, Le(int16_t(30000)), kPcm16, Le(int16_t(10000)), 1.0f));
    EXPECT_EQ(Le(int16_t(-20536)), Mix(kPcm16, Le(int16_t(30000)), kPcm16, Le(int16_t(10000)), 1.5f));
    EXPECT_EQ(Le(int16_t(32767)), Mix(kPcm16, Le(int16_t(30000)), kDoubleBigEndian, Be(10000.0 / 32768), 1.5f));
    EXPECT_EQ(Bytes({1, 0}), Mix(kPcm16BigEndian, Bytes({0, 0xFF}), kPcm16, Le(int16_t(1)), 1.0f));
    // Right-aligned sources count their low half only.
    EXPECT_EQ(Le(int16_t(32767)), Mix(kPcm16, Le(int16_t(0)), kPcm16RightAligned, Bytes({0xFF, 0x7F, 1, 0}), 1.0f));
    // PCM_24 saturates on the sum.
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0x7F}), Mix(kPcm24, Bytes({0xFF, 0xFF, 0x7F}), kFloat, Le(0.5f), 1.0f));
    EXPECT_EQ(Bytes({1, 1, 0}), Mix(kPcm24, Bytes({1, 0, 0}), kPcm16, Le(int16_t(1)), 1.0f));
    // Big-endian 24-bit wraps.
    EXPECT_EQ(Bytes({0x80, 0, 0}), Mix(kPcm24BigEndian, Bytes({0x7F, 0xFF, 0xFF}), kPcm24, Bytes({1, 0, 0}), 1.0f));
    // 24-in-32: saturating, and plain for the big-endian sources.
    EXPECT_EQ(Le(int32_t(8388607)), Mix(kPcm24Unpacked, Le(int32_t(8388607)), kPcm16, Le(int16_t(32767)), 1.0f));
    EXPECT_EQ(Le(int32_t(8388607 + 32767 * 256)),
              Mix(kPcm24Unpacked, Le(int32_t(8388607)), kPcm16BigEndian, Be(int16_t(32767)), 1.0f));
    // 32-bit: saturating, wrapping, big-endian wrapping, right-aligned.
    EXPECT_EQ(Le(int32_t(0x7FFFFFFF)), Mix(kPcm32, Le(int32_t(0x7FFFFFFF)), kFloat, Le(0.5f), 1.0f));
    EXPECT_EQ(Le(int32_t(INT32_MIN)), Mix(kPcm32, Le(int32_t(2147418112)), kPcm16BigEndian, Be(int16_t(1)), 1.0f));
    EXPECT_EQ(Bytes({0, 0, 1, 0}), Mix(kPcm32BigEndian, Bytes({0, 0, 0, 0xFF}), kPcm32BigEndian, Be(int32_t(1)), 1.0f));
    EXPECT_EQ(Bytes({0x00, 0x80, 0xAB, 0xCD}),
              Mix(kPcm16RightAligned, Bytes({0xFF, 0x7F, 0xAB, 0xCD}), kPcm16, Le(int16_t(1)), 1.0f));
    // 8-bit: the unsigned rule clips the sum, the signed rules the term.
    EXPECT_EQ(Bytes({255}), Mix(kPcm8Unsigned, Bytes({28}), kDouble, Le(2.0), 1.0f));
    EXPECT_EQ(Bytes({27}), Mix(kPcm8Signed, Bytes({uint8_t(-100)}), kDouble, Le(2.0), 1.0f));
    EXPECT_EQ(Bytes({130}), Mix(kPcm8Unsigned, Bytes({129}), kPcm16, Le(int16_t(128)), 1.0f));
    EXPECT_EQ(Bytes({uint8_t(-92)}), Mix(kPcm8Signed, Bytes({100}), kPcm16BigEndian, Be(int16_t(16384)), 1.0f));
    // Double: no clipping; big-endian sums in single precision except PCM_16.
    EXPECT_EQ(Le(1.5), Mix(kDouble, Le(1.0), kPcm16, Le(int16_t(16384)), 1.0f));
    EXPECT_EQ(Be(0.1), Mix(kDoubleBigEndian, Be(0.1), kPcm16, Le(int16_t(0)), 1.0f));
    EXPECT_EQ(Be(double(0.1f)), Mix(kDoubleBigEndian, Be(0.1), kPcm24, Bytes({0, 0, 0}), 1.0f));
    // Float: double and single sums.
    EXPECT_EQ(Le(0.30546876788139343f), Mix(kFloat, Le(1.0f), kPcm8Signed, Bytes({uint8_t(-127)}), 0.7f));
    EXPECT_EQ(Le(1.5000700950622559f), Mix(kFloat, Le(1.0f), kPcm16, Le(int16_t(23409)), 0.7f));
    EXPECT_EQ(Le(1.749969482421875f), Mix(kFloat, Le(0.75f), kPcm16, Le(int16_t(32767)), 1.0f));
}

TEST(SampleMixers, AChannelIsNotMixedIntoItselfWhereTheRulesSaySo)
{
    for (uint32_t type : {kPcm8Unsigned, kPcm8Signed, kPcm24Unpacked, kFloat, kDouble}) {
        std::vector<uint8_t> buffer(4 * SampleBytes(type), 0x11);
        const std::vector<uint8_t> before = buffer;
        GetSampleMixer(type, type)(buffer.data(), 2, 1, buffer.data(), 2, 1, 2, 1.0f);
        EXPECT_EQ(before, buffer) << std::hex << type;
    }
    // Others add the channel to itself; another channel of the buffer adds.
    std::vector<uint8_t> stereo = {1, 0, 0, 2, 0, 0};
    GetSampleMixer(kPcm24BigEndian, kPcm24BigEndian)(stereo.data(), 2, 0, stereo.data(), 2, 0, 1, 1.0f);
    EXPECT_EQ((std::vector<uint8_t>{2, 0, 0, 2, 0, 0}), stereo);
    std::vector<uint8_t> unpacked = {1, 0, 0, 0, 2, 0, 0, 0};
    GetSampleMixer(kPcm24Unpacked, kPcm24Unpacked)(unpacked.data(), 2, 1, unpacked.data(), 2, 0, 1, 1.0f);
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 3, 0, 0, 0}), unpacked);
    // Strides: only the odd samples of the destination change.
    std::vector<uint8_t> d(8, 0);
    const std::vector<uint8_t> s = {1, 0, 2, 0};
    GetSampleMixer(kPcm16, kPcm16)(d.data(), 2, 1, s.data(), 1, 0, 2, 1.0f);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 2, 0}), d);
}

bool IsFloating(uint32_t type)
{
    return type == kFloat || type == kFloatBigEndian || type == kDouble || type == kDoubleBigEndian;
}

// Every pair there and back at unit gain: exact when an integer type goes
// through a type at least as fine, else within half a step of the coarser
// type (a floating sample keeps finer steps near 0 than any integer type),
// and within a whole step near positive full scale, where the way there may
// clip.
TEST(SampleConverters, RandomRoundTripOfEveryPair)
{
    std::mt19937 random(20261217);
    for (uint32_t from : kConvertible) {
        std::vector<uint8_t> source = RandomSamples(from, 257, random);
        for (uint32_t to : kConvertible) {
            const std::vector<uint8_t> there = Convert(to, from, source, 1.0f);
            const std::vector<uint8_t> back = Convert(from, to, there, 1.0f);
            const bool exact = !IsFloating(from) && StepOf(to) <= StepOf(from);
            const double step = std::max(StepOf(to), StepOf(from));
            for (size_t i = 0; i < 257; ++i) {
                const double a = ValueOf(from, source.data() + i * SampleBytes(from));
                const double b = ValueOf(from, back.data() + i * SampleBytes(from));
                const double tolerance = (a > 1.0 - 2 * step ? step : step / 2) + 1e-12;
                if (exact)
                    EXPECT_EQ(a, b) << std::hex << from << " via " << to << " sample " << std::dec << i;
                else
                    EXPECT_LE(std::fabs(a - b), tolerance) << std::hex << from << " via " << to << " sample "
                                                           << std::dec << i << " value " << a;
            }
        }
    }
}

namespace {

AudioSampleFormat Format(uint32_t type, uint16_t channels, uint32_t rate = 48000)
{
    AudioSampleFormat f;
    f.sampleType = type;
    f.channels = channels;
    f.sampleRate = rate;
    f.bytesPerFrame = uint16_t(SampleBytes(type) * channels);
    return f;
}

} // namespace

TEST(SampleFormats, EqualityNamesAndTheConversionBetweenTwoRecords)
{
    const AudioSampleFormat stereo16 = Format(kPcm16, 2);
    AudioSampleFormat allChannels = stereo16;
    allChannels.channelMask = 3;
    allChannels.bytesPerFrame = 99;
    // Mask 0 means every channel; the bytes per frame are not compared.
    EXPECT_TRUE(AudioSampleFormatEquals(stereo16, allChannels));
    AudioSampleFormat left = stereo16;
    left.channelMask = 1;
    EXPECT_FALSE(AudioSampleFormatEquals(stereo16, left));
    EXPECT_FALSE(AudioSampleFormatEquals(stereo16, Format(kPcm16, 2, 44100)));
    EXPECT_FALSE(AudioSampleFormatEquals(stereo16, Format(kPcm24, 2)));
    // Foreign formats also compare their tag and extra bytes; a record
    // shorter than 34 bytes has none.
    AudioSampleFormat a = stereo16, b = stereo16;
    a.flags = b.flags = kAudioFormatForeign;
    a.size = 34, a.extraLength = 2, a.extra[0] = 7;
    b.extraLength = 2, b.extra[0] = 7;
    EXPECT_FALSE(AudioSampleFormatEquals(a, b));
    b.size = 34;
    EXPECT_TRUE(AudioSampleFormatEquals(a, b));
    b.extra[1] = 1;
    EXPECT_FALSE(AudioSampleFormatEquals(a, b));
    AudioSampleFormat plain = stereo16;
    EXPECT_FALSE(AudioSampleFormatEquals(a, plain));

    EXPECT_EQ(std::u16string(u"KUSAMPLETYPE_PCM_16"), SampleTypeName(kPcm16));
    EXPECT_EQ(std::u16string(u"KUSAMPLETYPE_PCM_8(KUSAMPLETYPE_PCM_8_UNSIGNED)"), SampleTypeName(kPcm8Unsigned));
    for (uint32_t code : {uint32_t(kFloatBigEndian), uint32_t(kDoubleBigEndian), 0u, 0x50000u})
        EXPECT_EQ(std::u16string(u"KUSAMPLETYPE_UNKNOWN"), SampleTypeName(code)) << std::hex << code;

    // Equal formats: nothing to convert.
    SampleFormatConversion same(stereo16, allChannels);
    EXPECT_FALSE(same.IsConverting());
    EXPECT_EQ(nullptr, same.Converter());
    // Other sample types: the block converter of the pair, records copied.
    SampleFormatConversion conversion(Format(kFloat, 2), stereo16);
    EXPECT_TRUE(conversion.IsConverting());
    EXPECT_EQ(GetSampleConverter(kFloat, kPcm16), conversion.Converter());
    EXPECT_EQ(uint32_t(kPcm16), conversion.Source().sampleType);
    EXPECT_EQ(uint32_t(kFloat), conversion.Destination().sampleType);
    // Another channel count is refused and changes nothing.
    EXPECT_FALSE(conversion.Setup(Format(kDouble, 6), Format(kPcm24, 2)));
    EXPECT_EQ(uint32_t(kFloat), conversion.Destination().sampleType);
    EXPECT_TRUE(conversion.IsConverting());
    // A pair without a block converter converts through nothing.
    EXPECT_TRUE(conversion.Setup(Format(kPcm16RightAligned, 2), stereo16));
    EXPECT_TRUE(conversion.IsConverting());
    EXPECT_EQ(nullptr, conversion.Converter());
    EXPECT_TRUE(SampleFormatConversion::FormatsDiffer(stereo16, Format(kFloat, 2)));

    // The scratch buffer holds that many source frames and is kept while
    // it is large enough.
    ASSERT_TRUE(conversion.Setup(Format(kFloat, 2), stereo16));
    uint8_t* buffer = conversion.EnsureBuffer(100);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(400u, conversion.Capacity());
    std::memset(buffer, 0x5A, 400);
    EXPECT_EQ(buffer, conversion.EnsureBuffer(50));
    EXPECT_NE(nullptr, conversion.EnsureBuffer(1000));
    EXPECT_EQ(4000u, conversion.Capacity());
    // A size past any memory is refused.
    EXPECT_EQ(nullptr, conversion.EnsureBuffer(UINT64_MAX / 2));
    EXPECT_EQ(0u, conversion.Capacity());
}
