// The CABAC arithmetic coder against the standard's encoding engine written
// plainly (codILow, codIRange, bitsOutstanding, firstBitFlag), and its
// counting twin against both; the context initialisation table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "CAvcCabacWriter.h"
#include "CAvcCabacWriter_BCE.h"
#include "CabacTables.h"

namespace tvcore {
namespace {

// Clause 9.3.4.2 as written.
struct ReferenceEngine {
    uint32_t low = 0, range = 510;
    int outstanding = 0;
    bool first = true;
    std::vector<int> bits;
    CabacContextState states[kCabacContexts] = {};

    void PutBit(int b)
    {
        if (first)
            first = false;
        else
            bits.push_back(b);
        for (; outstanding > 0; --outstanding)
            bits.push_back(1 - b);
    }
    void Renorm()
    {
        while (range < 256) {
            if (low < 256) {
                PutBit(0);
            } else if (low >= 512) {
                low -= 512;
                PutBit(1);
            } else {
                low -= 256;
                ++outstanding;
            }
            range <<= 1;
            low <<= 1;
        }
    }
    void Decision(int bin, int ctx)
    {
        CabacContextState& s = states[ctx];
        const uint32_t rLps = kRangeTabLPS[s.pStateIdx][(range >> 6) & 3];
        range -= rLps;
        if (bin != s.valMPS) {
            low += range;
            range = rLps;
            if (s.pStateIdx == 0)
                s.valMPS = uint8_t(1 - s.valMPS);
            s.pStateIdx = kTransIdxLPS[s.pStateIdx];
        } else {
            s.pStateIdx = kTransIdxMPS[s.pStateIdx];
        }
        Renorm();
    }
    void Bypass(int bin)
    {
        low <<= 1;
        if (bin)
            low += range;
        if (low >= 1024) {
            PutBit(1);
            low -= 1024;
        } else if (low < 512) {
            PutBit(0);
        } else {
            low -= 512;
            ++outstanding;
        }
    }
    void Terminate(int bin)
    {
        range -= 2;
        if (!bin) {
            Renorm();
            return;
        }
        low += range;
        range = 2;
        Renorm();
        PutBit((low >> 9) & 1);
        bits.push_back((low >> 8) & 1);
        bits.push_back(1); // ((codILow >> 7) & 3) | 1, its last bit the stop bit
    }
};

struct Bin {
    int kind; // 0 decision, 1 bypass, 2 terminate 0
    int bin, ctx;
};

std::vector<Bin> RandomBins(std::mt19937& rng, int n, int style)
{
    std::vector<Bin> bins;
    for (int i = 0; i < n; ++i) {
        const int r = std::uniform_int_distribution<int>(0, 99)(rng);
        Bin b;
        if (style == 1) {
            // Long runs of bypass ones: many withheld 0xFFFF chunks, then carries.
            b = Bin{1, r < 97 ? 1 : 0, 0};
        } else if (style == 2) {
            // A skewed context: long MPS runs with rare LPS bins.
            b = Bin{0, r < 98 ? 0 : 1, 5};
        } else {
            b.kind = r < 70 ? 0 : r < 97 ? 1 : 2;
            b.bin = std::uniform_int_distribution<int>(0, 1)(rng);
            b.ctx = std::uniform_int_distribution<int>(0, 40)(rng);
            if (b.kind == 2)
                b.bin = 0;
        }
        bins.push_back(b);
    }
    return bins;
}

TEST(CabacCoder, EqualsTheStandardsEngineBitForBitAndItsTwinCountsTheBytes)
{
    std::mt19937 rng(42);
    for (int round = 0; round < 400; ++round) {
        const int style = round % 3;
        const std::vector<Bin> bins = RandomBins(rng, std::uniform_int_distribution<int>(0, 3000)(rng), style);
        const int qp = std::uniform_int_distribution<int>(0, 51)(rng);

        ReferenceEngine ref;
        CAvcCabacWriter coder;
        CAvcCabacWriter_BCE counter;
        for (int ctx = 0; ctx < kCabacContexts; ++ctx) {
            coder.InitContextState(ctx, qp, kCabacInitPairs[1][ctx][0], kCabacInitPairs[1][ctx][1]);
            counter.contexts[ctx] = ref.states[ctx] = coder.ctxState[ctx];
        }
        std::vector<uint8_t> buffer(16384);
        CAvcBitWriter bw;
        bw.Attach(buffer.data(), int32_t(buffer.size()), 0, 0, 0);
        bw.WriteBits(0x5, 3); // slice header bits before the data
        bw.AlignWithZeros();
        const int headerBits = bw.SizeInBits();
        coder.bitWriter = &bw;
        coder.Reset();
        coder.StartOutput();
        CAvcBitWriter countWriter;
        countWriter.Attach(nullptr, 0, 0, 0, 0);
        countWriter.WriteBits(0x5, 3);
        countWriter.AlignWithZeros();
        counter.bitWriter = &countWriter;
        counter.Reset();
        for (const Bin& b : bins) {
            if (b.kind == 0) {
                ref.Decision(b.bin, b.ctx);
                coder.EncodeDecision(b.bin, b.ctx);
                counter.EncodeDecision(b.bin, b.ctx);
            } else if (b.kind == 1) {
                ref.Bypass(b.bin);
                coder.EncodeBypass(b.bin);
                counter.EncodeBypass(b.bin);
            } else {
                ref.Terminate(0);
                coder.EncodeTerminate(0);
                counter.EncodeTerminate(0);
            }
        }
        ref.Terminate(1);
        coder.EncodeTerminate(1);
        coder.EncodeFlush();
        counter.EncodeTerminate(1);
        counter.Finish();
        bw.AlignWithZeros();
        bw.Flush();
        // The bytes after the header equal the reference bits, zero padded,
        // with emulation prevention applied as on the real stream.
        std::vector<uint8_t> expected;
        for (size_t i = 0; i < ref.bits.size(); i += 8) {
            uint8_t byte = 0;
            for (size_t k = 0; k < 8; ++k)
                byte = uint8_t(byte << 1 | (i + k < ref.bits.size() ? ref.bits[i + k] : 0));
            expected.push_back(byte);
        }
        std::vector<uint8_t> raw;
        int zeros = 0;
        for (int i = headerBits / 8; i < bw.SizeInBits() / 8; ++i) {
            const uint8_t b = buffer[size_t(i)];
            if (zeros == 2 && b == 3) {
                zeros = 0;
                continue;
            }
            raw.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        if (!raw.empty() && raw.back() == 3 && raw.size() == expected.size() + 1)
            raw.pop_back(); // the final 0x03 after a zero end
        ASSERT_EQ(raw, expected) << "round " << round;
        EXPECT_EQ(coder.binCount, uint32_t(bins.size() + 1));
        EXPECT_EQ(counter.binCount, int32_t(bins.size() + 1));
        EXPECT_EQ(countWriter.SizeInBits() - headerBits, int(8 * expected.size())) << "round " << round;
        EXPECT_EQ(std::memcmp(counter.contexts, coder.ctxState, sizeof coder.ctxState), 0);
    }
}

TEST(CabacCoder, ContextStatesComeFromTheStoredRowOfTheSlice)
{
    std::vector<int8_t> table(4 * kCabacTableRowBytes, 0x55);
    CAvcCabacCtxTableAccessor_W filler;
    filler.tables = table.data();
    filler.FillInitTables();
    // Entries the standard names, row by row.
    auto pair = [&](int row, int ctx) { return std::make_pair(int(table[size_t(row * 928 + 2 * ctx)]), int(table[size_t(row * 928 + 2 * ctx + 1)])); };
    EXPECT_EQ(pair(0, 0), std::make_pair(20, -15));
    EXPECT_EQ(pair(0, 1), std::make_pair(2, 54));
    EXPECT_EQ(pair(0, 2), std::make_pair(3, 74));
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(pair(row, 60), std::make_pair(0, 41));
        EXPECT_EQ(pair(row, 63), std::make_pair(0, 63));
        EXPECT_EQ(pair(row, 276), std::make_pair(0, 0));
        for (int ctx = 460; ctx < 464; ++ctx)
            EXPECT_EQ(pair(row, ctx), std::make_pair(0, 0));
    }
    EXPECT_EQ(pair(1, 11), std::make_pair(23, 33));
    EXPECT_EQ(pair(1, 12), std::make_pair(23, 2));
    EXPECT_EQ(pair(1, 13), std::make_pair(21, 0));
    EXPECT_EQ(pair(2, 11), std::make_pair(22, 25));
    EXPECT_EQ(pair(3, 11), std::make_pair(29, 16));
    EXPECT_EQ(pair(0, 417), std::make_pair(23, -13));
    EXPECT_EQ(pair(3, 436), std::make_pair(-3, 78));
    EXPECT_EQ(pair(3, 437), std::make_pair(-8, 74));
    EXPECT_EQ(pair(3, 438), std::make_pair(-9, 72));
    for (int ctx = 11; ctx <= 59; ++ctx)
        EXPECT_EQ(pair(0, ctx), std::make_pair(0, 0));
    for (int row = 1; row < 4; ++row)
        for (int ctx = 0; ctx <= 10; ++ctx)
            EXPECT_EQ(pair(row, ctx), std::make_pair(0, 0));

    AvcSequenceParams sps;
    CAvcCabacWriter coder;
    ASSERT_EQ(coder.Allocate(sps), 0u);
    CabacSliceTables tables{table.data()};
    coder.BeginSlice(2, 0, &tables);
    for (int qp : {-3, 0, 26, 51, 60}) {
        coder.InitContexts(2, 1, qp); // I slices take row 0 whatever cabac_init_idc says
        const int q = std::clamp(qp, 0, 51);
        const int pre = std::clamp(((20 * q) >> 4) - 15, 1, 126);
        EXPECT_EQ(coder.ctxState[0].pStateIdx, pre <= 63 ? 63 - pre : pre - 64) << qp;
        EXPECT_EQ(coder.ctxState[0].valMPS, pre <= 63 ? 0 : 1) << qp;
    }
    coder.InitContexts(0, 2, 30); // P slice, cabac_init_idc 2: row 3
    const int pre = std::clamp(((29 * 30) >> 4) + 16, 1, 126);
    EXPECT_EQ(coder.ctxState[11].pStateIdx, pre - 64);
    EXPECT_EQ(coder.ctxState[11].valMPS, 1);
}

} // namespace
} // namespace tvcore
