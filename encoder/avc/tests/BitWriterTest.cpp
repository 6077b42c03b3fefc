// The bit writer: emulation prevention equal to a byte-by-byte application
// of the standard's rule, across word boundaries and unaligned starts; the
// turn to counting when the buffer runs full; Exp-Golomb codes and NAL
// framing through the generators.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "CAvcBitGenerator.h"
#include "CAvcBitWriter.h"

namespace tvcore {
namespace {

using Bytes = std::vector<uint8_t>;

// Clause 7.4.1 applied byte by byte, with the final 0x03 after a zero end.
Bytes Protected(const Bytes& payload)
{
    Bytes out;
    int zeros = 0;
    for (uint8_t b : payload) {
        if (zeros == 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    if (!out.empty() && out.back() == 0)
        out.push_back(3);
    return out;
}

struct Cycle {
    alignas(32) uint8_t buffer[4096];
    CAvcBitWriter w;

    explicit Cycle(int offset = 0, int capacity = 4000)
    {
        std::memset(buffer, 0xEE, sizeof buffer);
        w.Attach(buffer + offset, capacity, 0, 0, 0);
    }
    Bytes Finish(int offset = 0)
    {
        w.Flush();
        const int bytes = w.SizeInBits() / 8;
        return Bytes(buffer + offset, buffer + offset + bytes);
    }
};

TEST(BitWriter, EmulationPreventionEqualsTheByteRule)
{
    const std::vector<Bytes> cases = {
        {0x00, 0x00, 0x00},                         // a zero after two zeros
        {0x00, 0x00, 0x01},                         // start code emulation
        {0x00, 0x00, 0x02},
        {0x00, 0x00, 0x03},
        {0x00, 0x00, 0x04, 0x80},                   // passes unchanged
        {0xAA, 0xBB, 0x00, 0x00, 0x01, 0x80},       // two zeros end a word, 0x01 opens the next
        {0xAA, 0xBB, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, // a zero word after two zeros
        {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // six zeros after a non-zero byte
        {0x80, 0x00, 0x00},                         // a cabac_zero_word ending
    };
    for (const Bytes& payload : cases) {
        Cycle c;
        for (uint8_t b : payload)
            c.w.WriteBits(b, 8);
        const Bytes expected = Protected(payload);
        EXPECT_EQ(c.Finish(), expected);
        EXPECT_EQ(c.w.emulationBytes, int(expected.size() - payload.size()));
    }
    Cycle six;
    for (uint8_t b : Bytes{0x80, 0, 0, 0, 0, 0, 0})
        six.w.WriteBits(b, 8);
    EXPECT_EQ(six.Finish(), (Bytes{0x80, 0, 0, 3, 0, 0, 3, 0, 0, 3}));
}

TEST(BitWriter, RandomFieldsAndZeroRunsComeOutAsTheByteRuleGives)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        // Payload bytes with long zero runs, written as fields of 1..32 bits.
        Bytes payload;
        const int n = std::uniform_int_distribution<int>(1, 200)(rng);
        for (int i = 0; i < n; ++i) {
            const int r = std::uniform_int_distribution<int>(0, 9)(rng);
            payload.push_back(r < 6 ? 0 : r < 8 ? uint8_t(r - 5) : uint8_t(rng()));
        }
        std::vector<int> bits;
        for (uint8_t b : payload)
            for (int k = 7; k >= 0; --k)
                bits.push_back((b >> k) & 1);
        const int offset = round % 4; // every alignment of the unit's start
        Cycle c(offset);
        size_t i = 0;
        while (i < bits.size()) {
            const int count = std::min<int>(std::uniform_int_distribution<int>(1, 32)(rng), int(bits.size() - i));
            uint32_t v = 0;
            for (int k = 0; k < count; ++k)
                v = (v << 1) | uint32_t(bits[i + size_t(k)]);
            c.w.WriteBits(v, count);
            i += size_t(count);
        }
        const Bytes expected = Protected(payload);
        ASSERT_EQ(c.Finish(offset), expected) << "round " << round;
        // The bytes before an unaligned start are stored back unchanged.
        for (int k = 0; k < offset; ++k)
            ASSERT_EQ(c.buffer[k], 0xEE);
    }
}

TEST(BitWriter, StartThreeBytesPastAWordKeepsWhatPrecedes)
{
    alignas(32) uint8_t buffer[64];
    for (int i = 0; i < 64; ++i)
        buffer[i] = uint8_t(0x10 + i);
    CAvcBitWriter w;
    w.Attach(buffer + 3, 60, 0, 0, 0);
    w.WriteBits(0xABCDEF01, 32);
    w.WriteBits(0x80, 8);
    w.Flush();
    EXPECT_EQ(buffer[0], 0x10);
    EXPECT_EQ(buffer[1], 0x11);
    EXPECT_EQ(buffer[2], 0x12);
    EXPECT_EQ(Bytes(buffer + 3, buffer + 8), (Bytes{0xAB, 0xCD, 0xEF, 0x01, 0x80}));
    // Size counts from the start: the preserved bytes are not part of it.
    EXPECT_EQ(w.SizeInBits(), 40);
}

TEST(BitWriter, ABufferThatRunsFullOnlyCountsAndStoresNothingBeyond)
{
    // 40 payload bytes into a buffer one byte short of what they need.
    std::vector<uint8_t> full(48, 0xEE);
    {
        CAvcBitWriter w;
        w.Attach(full.data(), 48, 0, 0, 0);
        for (int i = 0; i < 40; ++i)
            w.WriteBits(0x55, 8);
        w.Flush();
        ASSERT_EQ(w.status & kStatusBufferFull, 0u);
    }
    for (int capacity : {39, 20, 9, 7, 1}) {
        std::vector<uint8_t> heap(static_cast<size_t>(capacity));
        CAvcBitWriter w;
        w.Attach(heap.data(), capacity, 0, 0, 0);
        int32_t previous = 0;
        for (int i = 0; i < 40; ++i) {
            w.WriteBits(0x55, 8);
            EXPECT_GE(w.SizeInBits(), previous); // keeps growing while counting
            previous = w.SizeInBits();
        }
        w.Flush();
        EXPECT_EQ(w.status & kStatusBufferFull, kStatusBufferFull) << capacity;
        // Whatever was stored lies inside the capacity (the vector is exact,
        // so a store beyond it is an AddressSanitizer error).
        EXPECT_LE(w.SizeInBits(), 40 * 8);
    }
    CAvcBitWriter counter;
    counter.Attach(nullptr, 0, 0, 0, 0);
    for (int i = 0; i < 40; ++i)
        counter.WriteBits(0, 8);
    counter.Flush();
    EXPECT_EQ(counter.SizeInBits(), 320); // every bit counted, no emulation bytes
    EXPECT_EQ(counter.emulationBytes, 0);
}

TEST(BitWriter, ExpGolombTrailingBitsAndNalHeader)
{
    struct Ue {
        uint32_t value;
        int length;
    };
    for (const Ue& c : {Ue{0, 1}, Ue{1, 3}, Ue{3, 5}, Ue{6, 5}, Ue{7, 7}, Ue{65534, 31}, Ue{65535, 33}}) {
        EXPECT_EQ(UeLength(c.value), c.length) << c.value;
        CAvcBitWriter w;
        w.Attach(nullptr, 0, 0, 0, 0);
        EXPECT_EQ(w.WriteUe(c.value, "value"), c.length);
        EXPECT_EQ(w.SizeInBits(), c.length);
    }
    {
        Cycle c;
        c.w.WriteUe(65535, "value"); // one zero bit, then 65536 in 32 bits
        c.w.WriteBits(0x7F, 7);
        EXPECT_EQ(c.Finish(), (Bytes{0x00, 0x00, 0x80, 0x00, 0x7F}));
    }
    {
        Cycle c;
        c.w.WriteSe(1, "v");  // 010
        c.w.WriteSe(-1, "v"); // 011
        c.w.WriteSe(0, "v");  // 1
        c.w.WriteUe(3, "v");  // 00100
        c.w.WriteTrailingBits();
        EXPECT_EQ(c.Finish(), (Bytes{0b01001110, 0b01001000}));
    }
    {
        Cycle c;
        c.w.WriteTrailingBits();
        EXPECT_EQ(c.Finish(), (Bytes{0x80}));
    }
    {
        Cycle c;
        c.w.WriteBits(0b101, 3);
        c.w.WriteTrailingBits();
        EXPECT_EQ(c.Finish(), (Bytes{0b10110000}));
    }
    {
        Cycle c;
        c.w.WriteNalHeader(NalHeaderInfo{0, 3, 38});
        EXPECT_EQ(c.Finish(), (Bytes{0x66}));
    }
    {
        Cycle c;
        c.w.WriteBits(0x80, 8);
        c.w.WriteZeroWords(1);
        EXPECT_EQ(c.Finish(), (Bytes{0x80, 0x00, 0x00, 0x03}));
    }
}

// Non-VCL units through the generator: start codes, framing, stuffing.
struct NonVclRig {
    std::vector<uint8_t> out = std::vector<uint8_t>(1024, 0xEE);
    CAvcNonVclBitGenerator gen;
    AvcSequenceParams sps;
    AvcPictureParams pps;
    FillerRecord filler;
    RecoveryPointRecord rp;
    BitGeneratorSetup setup;
    size_t used = 0;

    NonVclRig()
    {
        gen.Init();
        setup.output = out.data();
        setup.capacity = int32_t(out.size());
        setup.sequence = &sps;
        setup.picture = &pps;
        setup.filler = &filler;
        setup.recoveryPoint = &rp;
        setup.delimiter[1] = 6;
    }
    void Configure(int continueFlag) { gen.Configure(setup, continueFlag); }
    uint32_t Unit(int kind, uint8_t refIdc, uint8_t type, int32_t* nonVcl = nullptr)
    {
        NalHeaderInfo h{0, refIdc, type};
        int32_t a = 0, b = 0;
        const uint32_t r = gen.Output(kind, &h, &a, &b);
        used += size_t(a + b) / 8;
        if (nonVcl)
            *nonVcl = a;
        return r;
    }
    Bytes Written() const { return Bytes(out.begin(), out.begin() + std::ptrdiff_t(used)); }
};

TEST(BitGenerator, StartCodesFramingAndStuffing)
{
    NonVclRig rig;
    rig.Configure(0);
    rig.Unit(kNalSeiRecoveryPoint, 0, 6);  // the first unit: four-byte start code
    rig.Unit(kNalSeiRecoveryPoint, 0, 70); // marks in the upper bits of the type byte
    rig.Unit(kNalAccessUnitDelimiter, 0, 9);
    rig.Unit(kNalEndOfSequence, 0, 10);
    rig.filler.count = 5;
    int32_t stuffingBits = 0;
    rig.Unit(kNalZeroStuffing, 0, 0, &stuffingBits);
    EXPECT_EQ(stuffingBits, 40);
    EXPECT_EQ(rig.Written(),
              (Bytes{0, 0, 0, 1, 0x06, 0x06, 0x01, 0x84, 0x80, // recovery point: payload 0x84, trailing 0x80
                     0, 0, 1, 0x06, 0x06, 0x01, 0x84, 0x80,
                     0, 0, 1, 0x09, 0x50,                     // primary_pic_type 2, trailing bits
                     0, 0, 1, 0x0A,                           // end of sequence: header only
                     0, 0, 0, 0, 0}));                        // zero stuffing: no start code, no header
}

TEST(BitGenerator, ParameterSetsAndTheLongStartCodeSettingGetFourBytes)
{
    NonVclRig rig;
    rig.Configure(1); // continuing: the first unit is not long
    rig.Unit(kNalSeiRecoveryPoint, 0, 6);
    rig.Unit(kNalPps, 3, 8);
    rig.Unit(kNalSeiRecoveryPoint, 0, 6);
    const Bytes a = rig.Written();
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 3), (Bytes{0, 0, 1}));
    EXPECT_EQ(Bytes(a.begin() + 8, a.begin() + 13), (Bytes{0, 0, 0, 1, 0x68}));
    EXPECT_EQ(Bytes(a.end() - 8, a.end() - 5), (Bytes{0, 0, 1}));

    NonVclRig longCodes;
    longCodes.setup.longStartCodes = 1;
    longCodes.Configure(1);
    longCodes.Unit(kNalSeiRecoveryPoint, 0, 6);
    longCodes.Unit(kNalSeiRecoveryPoint, 0, 6);
    EXPECT_EQ(longCodes.Written(), (Bytes{0, 0, 0, 1, 6, 6, 1, 0x84, 0x80, 0, 0, 0, 1, 6, 6, 1, 0x84, 0x80}));
}

TEST(BitGenerator, WithoutStartCodeOutputUnitsFollowEachOtherAndAreStillCounted)
{
    NonVclRig rig;
    rig.setup.startCodeOutput = 0;
    rig.Configure(0);
    int32_t bits = 0;
    rig.Unit(kNalSeiRecoveryPoint, 0, 6, &bits);
    EXPECT_EQ(bits, 40); // the unit's bits only
    rig.Unit(kNalSeiRecoveryPoint, 0, 6);
    EXPECT_EQ(rig.Written(), (Bytes{6, 6, 1, 0x84, 0x80, 6, 6, 1, 0x84, 0x80}));
    EXPECT_EQ(rig.gen.startCodeTotal, 32 + 24);
}

TEST(BitGenerator, AUnitThatLeavesNoByteReportsAFullBuffer)
{
    NonVclRig rig;
    rig.setup.capacity = 9; // start code (4) and the recovery point unit (5)
    rig.Configure(0);
    EXPECT_EQ(rig.Unit(kNalSeiRecoveryPoint, 0, 6) & kStatusBufferFull, kStatusBufferFull);
    EXPECT_EQ(rig.gen.capacity, 5); // the output did not move past the unit

    CAvcNonVclBitGenerator counter;
    counter.Init();
    BitGeneratorSetup setup = rig.setup;
    setup.output = nullptr;
    setup.capacity = 0;
    counter.Configure(setup, 0);
    NalHeaderInfo h{0, 0, 6};
    int32_t a = 0, b = 0;
    EXPECT_EQ(counter.Output(kNalSeiRecoveryPoint, &h, &a, &b) & kStatusBufferFull, kStatusBufferFull);
    EXPECT_EQ(a, 32 + 40);
    // A kind it does not produce: refused, after the start code was counted.
    EXPECT_EQ(counter.Output(kNalSlice, &h, &a, &b) & ~kStatusBufferFull, kStatusKindUnknown);
    EXPECT_EQ(counter.Output(kNalSeiRecoveryPoint, nullptr, &a, &b), kStatusNullArgument);
}

} // namespace
} // namespace tvcore
