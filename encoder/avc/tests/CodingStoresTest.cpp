// The stores and derivations the slice writers read: the macroblock
// neighbour store, the motion-vector predictor, the parameter records'
// derivations, the HRD plan, the scaling-matrix catalogue and its quantiser
// tables, and the CAVLC residual codes at their edges.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AvcMbRecord.h"
#include "AvcMvPredictor.h"
#include "AvcParameterSetRecords.h"
#include "AvcScalingLists.h"
#include "CAvcCavlcWriter.h"
#include "CHmlMbInfo.h"
#include "HrdPlan.h"

namespace tvcore::test {
namespace {

// ---------------------------------------------------------------------------
// Macroblock neighbour store.

bool Unavailable(const MbInfo& e)
{
    for (int i = 0; i < 4; ++i)
        if (e.intraModes[i] != 0x9F || e.lumaCounts[i] != 0x40)
            return false;
    for (int i = 0; i < 8; ++i)
        if (e.chromaCounts[i] != 0x40 || e.motion[i].refIdx != -5)
            return false;
    return true;
}

void MarkCoded(MbInfo& e, uint8_t v)
{
    std::memset(e.intraModes, 2, 4);
    std::memset(e.lumaCounts, v, 4);
    std::memset(e.chromaCounts, v, 8);
    for (MbInfoMotion& m : e.motion)
        m = MbInfoMotion{v, v, 0, 0};
}

struct NeighbourStore {
    static constexpr int kW = 6, kH = 5;
    std::vector<MbInfo> ring = std::vector<MbInfo>(4 * (kW + 2));
    CHmlMbInfoBuffer buffer;
    CHmlMbInfoCtx ctx;

    NeighbourStore()
    {
        buffer.Allocate(0);
        buffer.SetRowBase(ring.data(), kW * 16);
        buffer.SetPictureSize(kW, kH);
        buffer.ResetAll();
    }
    // Codes the macroblocks from (x0, y0) in raster order up to (x1, y1)
    // exclusive, marking each current entry and right-edge entry as coded.
    void Code(int from, int to)
    {
        for (int a = from; a < to; ++a) {
            ctx.Attach(&buffer, a % kW, a / kW, kW, 0);
            MarkCoded(*ctx.current, uint8_t(a + 1));
            MarkCoded(*ctx.side, uint8_t(a + 1));
        }
    }
};

TEST(NeighbourStore, TheFirstMacroblockOfARowHasNoLeftNeighbourWhateverTheRowBeforeLeft)
{
    NeighbourStore s;
    s.Code(0, NeighbourStore::kW); // row 0, its last right-edge entries coded
    s.ctx.Attach(&s.buffer, 0, 1, NeighbourStore::kW, 0);
    EXPECT_TRUE(Unavailable(*s.ctx.left));
    EXPECT_FALSE(Unavailable(*s.ctx.top));
    EXPECT_FALSE(Unavailable(*s.ctx.topRight));
    EXPECT_TRUE(Unavailable(*s.ctx.topLeft)) << "the entry left of column 0";
    // The next macroblock sees the first as its left neighbour.
    MarkCoded(*s.ctx.current, 50);
    MarkCoded(*s.ctx.side, 50);
    s.ctx.Attach(&s.buffer, 1, 1, NeighbourStore::kW, 0);
    EXPECT_EQ(s.ctx.left->lumaCounts[0], 50);
    EXPECT_EQ(s.ctx.topLeft->lumaCounts[0], 1);
}

TEST(NeighbourStore, ASliceStartingInsideARowSeesNothingOfThePreviousSlice)
{
    NeighbourStore s;
    const int W = NeighbourStore::kW;
    s.Code(0, 2 * W + 3); // the previous slice ends at column 2 of row 2
    s.buffer.StartSlice(W, NeighbourStore::kH);
    s.buffer.ResetAll();
    s.ctx.Attach(&s.buffer, 3, 2, W, 0);
    EXPECT_TRUE(Unavailable(*s.ctx.top));
    EXPECT_TRUE(Unavailable(*s.ctx.topRight));
    EXPECT_TRUE(Unavailable(*s.ctx.topLeft));
    EXPECT_TRUE(Unavailable(*s.ctx.left)) << "column 2 belongs to the previous slice";
    MarkCoded(*s.ctx.current, 90);
    MarkCoded(*s.ctx.side, 90);
    s.Code(2 * W + 4, 3 * W + 2);
    // Row 3, column 2: top-right is the new slice's (3, 2); top is the old slice's.
    s.ctx.Attach(&s.buffer, 2, 3, W, 0);
    EXPECT_TRUE(Unavailable(*s.ctx.top));
    EXPECT_EQ(s.ctx.topRight->lumaCounts[0], 90);
    EXPECT_FALSE(Unavailable(*s.ctx.left));
}

TEST(NeighbourStore, TheRightmostMacroblockReadsTheSpareEntryAsItsTopRight)
{
    NeighbourStore s;
    const int W = NeighbourStore::kW;
    s.Code(0, 2 * W - 1);
    s.ctx.Attach(&s.buffer, W - 1, 1, W, 0);
    EXPECT_EQ(s.ctx.topRight, s.buffer.EntryAt(W, 0));
    EXPECT_TRUE(Unavailable(*s.ctx.topRight));
    EXPECT_EQ(s.ctx.top->lumaCounts[0], W);
    EXPECT_EQ(s.ctx.topLeft->lumaCounts[0], W - 1);
    // Rows reuse the ring after four: row 4's top is row 3's entries.
    s.Code(2 * W - 1, 4 * W + 1);
    s.ctx.Attach(&s.buffer, 1, 4, W, 0);
    EXPECT_EQ(s.ctx.top->lumaCounts[0], 3 * W + 2);
}

// ---------------------------------------------------------------------------
// Motion-vector prediction.

MbCodingRecord Inter16(int mvx, int mvy, int ref, int list = 0)
{
    MbCodingRecord r;
    r.mbKind = list == 0 ? kMbP16x16 : 8 | 3 << 4 | 2 << 6;
    for (int l = 0; l < 2; ++l)
        for (AvcMvEntry& m : r.motion[l])
            m = l == list ? AvcMvEntry{mvx, mvy, ref, 0} : AvcMvEntry{0, 0, -1, 0};
    return r;
}

MbCodingRecord Intra()
{
    MbCodingRecord r;
    r.mbKind = kMbINxN;
    return r;
}

// The predictor of a P 16x16 macroblock: its vector minus the mvd written.
AvcMvEntry PredictedP(AvcMvPredictor& p, const MbCodingRecord& r, int column)
{
    AvcMvEntry out[32];
    p.PredictP(out, r, r.mbKind, column);
    return AvcMvEntry{r.motion[0][0].mvx - out[0].mvx, r.motion[0][0].mvy - out[0].mvy, r.motion[0][0].refIdx, 0};
}

void Predict(AvcMvPredictor& p, const std::vector<MbCodingRecord>& mbs, int width, bool bSlice = false)
{
    AvcMvEntry out[32];
    for (size_t a = 0; a < mbs.size(); ++a) {
        if (bSlice)
            p.PredictB(out, mbs[a], mbs[a].mbKind, int(a) % width);
        else
            p.PredictP(out, mbs[a], mbs[a].mbKind, int(a) % width);
    }
}

TEST(MvPredictor, TheFirstMacroblockOfASliceHasNoNeighbours)
{
    AvcMvPredictor p;
    p.Clear(8);
    const AvcMvEntry m = PredictedP(p, Inter16(12, -8, 0), 0);
    EXPECT_EQ(m.mvx, 0);
    EXPECT_EQ(m.mvy, 0);
    // Column 3 of the first row: only A exists, and A is taken.
    Predict(p, {Inter16(1, 1, 0), Inter16(8, 4, 0)}, 8);
    p.Clear(8);
    Predict(p, {Inter16(5, 5, 0), Inter16(6, 6, 0), Inter16(8, 4, 0)}, 8);
    const AvcMvEntry a = PredictedP(p, Inter16(0, 0, 0), 3);
    EXPECT_EQ(a.mvx, 8);
    EXPECT_EQ(a.mvy, 4);
}

TEST(MvPredictor, TheLastMacroblockOfARowTakesDForC)
{
    const int W = 4;
    AvcMvPredictor p;
    p.Clear(W);
    // Row 0: D of (3, 1) is (2, 0) = (30, 0); B is (3, 0) = (20, 0).
    Predict(p, {Inter16(0, 0, 0), Inter16(0, 0, 0), Inter16(30, 0, 0), Inter16(20, 0, 0), Inter16(0, 0, 0),
            Inter16(0, 0, 0), Inter16(10, 0, 0)},
        W);
    const AvcMvEntry m = PredictedP(p, Inter16(0, 0, 0), 3);
    EXPECT_EQ(m.mvx, 20) << "median of A 10, B 20 and D 30";
}

TEST(MvPredictor, TwoMatchingReferencesStillTakeTheMedianOfAllThree)
{
    const int W = 4;
    AvcMvPredictor p;
    p.Clear(W);
    // Current (1, 1): A (0, 1) ref 0 (4, 0); B (1, 0) ref 0 (40, 8); C (2, 0) ref 1 (-20, 2).
    Predict(p, {Inter16(0, 0, 0), Inter16(40, 8, 0), Inter16(-20, 2, 1), Inter16(0, 0, 0), Inter16(4, 0, 0)}, W);
    const AvcMvEntry m = PredictedP(p, Inter16(0, 0, 0), 1);
    EXPECT_EQ(m.mvx, 4);
    EXPECT_EQ(m.mvy, 2);
}

TEST(MvPredictor, PSkipWithAnIntraLeftAndATopOfAnotherReference)
{
    const int W = 4;
    AvcMvPredictor p;
    p.Clear(W);
    // Current (1, 1): A intra, B ref 1 (8, 8), C ref 0 (12, -4).
    Predict(p, {Inter16(4, 4, 1), Inter16(8, 8, 1), Inter16(12, -4, 0), Inter16(0, 0, 0), Intra()}, W);
    EXPECT_EQ(AvcPSkipMvIsZero(p), 0);
    const AvcMvEntry& m = p.PredictPSkip();
    EXPECT_EQ(m.mvx, 12);
    EXPECT_EQ(m.mvy, -4);
    // A left neighbour of reference 0 and vector (0, 0) makes the skip vector zero.
    p.Clear(W);
    Predict(p, {Inter16(4, 4, 1), Inter16(8, 8, 1), Inter16(12, -4, 0), Inter16(0, 0, 0), Inter16(0, 0, 0)}, W);
    EXPECT_EQ(AvcPSkipMvIsZero(p), 1);
}

TEST(MvPredictor, AtTheStartOfARowThePSkipVectorIsZeroWhateverTheRowBeforeEnded)
{
    const int W = 5;
    AvcMvPredictor p;
    p.Clear(W);
    std::vector<MbCodingRecord> row;
    for (int x = 0; x < W; ++x)
        row.push_back(Inter16(16 + 4 * x, 12, 0));
    Predict(p, row, W);
    // (0, 1): A does not exist, so the vector is (0, 0) although B and C have motion.
    EXPECT_EQ(AvcPSkipMvIsZero(p), 1);
    const AvcMvEntry& m = p.PredictPSkip();
    EXPECT_EQ(m.mvx, 0);
    EXPECT_EQ(m.mvy, 0);
    // And the 16x16 predictor of (0, 1) is the median of none, B and C.
    const AvcMvEntry q = PredictedP(p, Inter16(0, 0, 0), 0);
    EXPECT_EQ(q.mvx, 16);
    EXPECT_EQ(q.mvy, 12);
}

TEST(MvPredictor, ASliceStartingInsideARowForgetsTheMacroblocksBeforeIt)
{
    const int W = 6;
    AvcMvPredictor p;
    p.Clear(W);
    std::vector<MbCodingRecord> mbs;
    for (int a = 0; a < 2 * W + 3; ++a)
        mbs.push_back(Inter16(8 * a + 4, -4 * a, 0));
    Predict(p, mbs, W);
    p.Clear(W); // the new slice starts at (3, 2)
    EXPECT_EQ(AvcPSkipMvIsZero(p), 1);
    const AvcMvEntry m = PredictedP(p, Inter16(100, 100, 0), 3);
    EXPECT_EQ(m.mvx, 0);
    EXPECT_EQ(m.mvy, 0);
}

TEST(MvPredictor, AFullWidthOf256ColumnsPredictsItsLastColumnFromItsOwnRow)
{
    const int W = 256;
    AvcMvPredictor p;
    p.Clear(W);
    std::vector<MbCodingRecord> mbs;
    for (int x = 0; x < W; ++x)
        mbs.push_back(Inter16(4 * x, 0, 0));
    for (int x = 0; x < W - 1; ++x)
        mbs.push_back(Inter16(4 * x + 1, 0, 0));
    Predict(p, mbs, W);
    // (255, 1): A (254, 1) 1017, B (255, 0) 1020, D (254, 0) 1016.
    const AvcMvEntry m = PredictedP(p, Inter16(0, 0, 0), W - 1);
    EXPECT_EQ(m.mvx, 1017);
    // The store holds every column's entries and the entries past them.
    EXPECT_GE(AvcMvStore::kStoreEntries, 4 * W + 10);
}

TEST(MvPredictor, DirectReferenceIndexIsTheSmallestNonNegativeOne)
{
    const int W = 4;
    AvcMvPredictor p;
    p.Clear(W);
    // List 0 at (1, 1): A (0, 1) does not use list 0, B (1, 0) ref 2, C (2, 0) ref 0.
    Predict(p, {Inter16(0, 0, 1), Inter16(8, 0, 2), Inter16(-8, 4, 0), Inter16(0, 0, 0), Inter16(3, 3, 0, 1)}, W,
        true);
    const AvcMvEntry& d = p.PredictDirect(0);
    EXPECT_EQ(d.refIdx, 0);
    EXPECT_EQ(d.mvx, -8);
    EXPECT_EQ(d.mvy, 4);
    // A and B without list 0, C outside the picture and D in another slice
    // (this one starts at the last column of row 0): not both B and C are
    // unavailable, so the smallest of -1, -1 and -5 read unsigned, negative.
    p.Clear(W);
    AvcMvEntry out[32];
    const MbCodingRecord l1 = Inter16(0, 0, 0, 1);
    p.PredictB(out, l1, l1.mbKind, W - 1);
    for (int x = 0; x < W - 1; ++x)
        p.PredictB(out, l1, l1.mbKind, x);
    const AvcMvEntry& e = p.PredictDirect(0);
    EXPECT_LT(e.refIdx, 0);
}

// ---------------------------------------------------------------------------
// Parameter records.

TEST(ParameterRecords, RatesAreCodedInTheirScaleAndValue)
{
    AvcSpsRecord sps;
    AvcSpsSettings st;
    st.rateNumerator = 60000;
    st.rateDenominator = 2002;
    sps.SetVuiDefaults(st);
    sps.nal_hrd_parameters_present_flag = sps.vcl_hrd_parameters_present_flag = 1;
    sps.DeriveHrd(st, 50000000, 50000000, 1000, 1000, 0, 24, 0);
    EXPECT_EQ(sps.nalHrd.bit_rate_scale, 1);
    EXPECT_EQ(sps.nalHrd.bit_rate_value_minus1[0], 390624u);
    EXPECT_EQ(uint64_t(sps.nalHrd.bit_rate_value_minus1[0] + 1) << (6 + sps.nalHrd.bit_rate_scale), 50000000u);
    // 1000 bits per second: the low six bits go, 960 = 15 x 64.
    EXPECT_EQ(sps.vclHrd.bit_rate_scale, 0);
    EXPECT_EQ(sps.vclHrd.bit_rate_value_minus1[0], 14u);
    // An override with only one of value and scale is not taken.
    st.vclRateValue = 99;
    sps.DeriveHrd(st, 50000000, 50000000, 1000, 1000, 0, 24, 0);
    EXPECT_EQ(sps.vclHrd.bit_rate_value_minus1[0], 14u);
    st.vclRateScale = 3;
    sps.DeriveHrd(st, 50000000, 50000000, 1000, 1000, 0, 24, 0);
    EXPECT_EQ(sps.vclHrd.bit_rate_value_minus1[0], 99u);
    EXPECT_EQ(sps.vclHrd.bit_rate_scale, 3);
}

TEST(ParameterRecords, PictureSizeInMacroblocksAndMapUnits)
{
    AvcSpsRecord sps;
    AvcSpsSettings st;
    st.width = 1920;
    st.height = 544;
    st.interlaceBits = 1;
    sps.SetDefaults(st);
    EXPECT_EQ(sps.pic_width_in_mbs_minus1, 119);
    EXPECT_EQ(sps.frame_mbs_only_flag, 0);
    EXPECT_EQ(sps.pic_height_in_map_units_minus1, 33);
    EXPECT_EQ(sps.FrameHeightInMbs(), 68);
    st.height = 1088;
    st.interlaceBits = 0;
    sps.SetDefaults(st);
    EXPECT_EQ(sps.frame_mbs_only_flag, 1);
    EXPECT_EQ(sps.pic_height_in_map_units_minus1, 67);
}

// ---------------------------------------------------------------------------
// HRD plan.

TEST(HrdPlanDerivation, AVclOnlyPlanLeavesTheNalSetUnset)
{
    HrdPlan plan;
    HrdRequest vcl, nal;
    vcl.bitRate = 1234567;
    HrdPlanInputs in;
    in.mode = 1;
    DeriveHrdPlan(plan, vcl, nal, in);
    EXPECT_EQ(plan.vcl.hrdBitRate, 1234560);
    EXPECT_EQ(plan.nal.hrdBitRate, -1);
    EXPECT_EQ(plan.nal.hrdCpbSize, -1);
    EXPECT_EQ(plan.nal.initialFill, -1);
    EXPECT_EQ(plan.nal.initialDelay, -1);
    EXPECT_EQ(plan.governingSet, 1);
}

TEST(HrdPlanDerivation, TheNalRateAddsTheNonVclRoomRoundedTo64AndStaysUnderTheLevel)
{
    HrdPlan plan;
    HrdRequest vcl, nal;
    vcl.bitRate = 50000000;
    HrdLevelLimits(122, 42, false, &vcl.maxBitRate, &vcl.maxCpbSize);
    HrdLevelLimits(122, 42, true, &nal.maxBitRate, &nal.maxCpbSize);
    HrdPlanInputs in;
    in.cbr = 1;
    in.mode = 2;
    in.targetRate = 50000000;
    DeriveHrdPlan(plan, vcl, nal, in);
    EXPECT_EQ(plan.vcl.hrdBitRate, 50000000);
    EXPECT_GE(plan.nal.hrdBitRate, plan.vcl.hrdBitRate);
    EXPECT_EQ(plan.nal.hrdBitRate % 64, 0);
    EXPECT_LE(plan.nal.hrdBitRate, nal.maxBitRate);
    EXPECT_EQ(plan.nal.hrdBitRate, std::min(nal.maxBitRate, (plan.vcl.hrdBitRate + plan.overheadRate + 63) / 64 * 64));
    // A VCL rate at the level's limit: the NAL rate is capped there.
    vcl.bitRate = vcl.maxBitRate;
    in.targetRate = vcl.maxBitRate;
    DeriveHrdPlan(plan, vcl, nal, in);
    EXPECT_LE(plan.nal.hrdBitRate, nal.maxBitRate);
}

TEST(HrdPlanDerivation, TheOneSecondLimitCutsTheInitialDelay)
{
    HrdPlan plan;
    HrdRequest vcl, nal;
    vcl.bitRate = 20000000;
    vcl.cpbSize = 40000000;
    vcl.initialDelay = 120000;
    HrdPlanInputs in;
    in.mode = 1;
    in.oneSecondLimit = 1;
    DeriveHrdPlan(plan, vcl, nal, in);
    EXPECT_EQ(plan.vcl.initialDelay, 90000);
    EXPECT_EQ(plan.vcl.initialFill, plan.vcl.hrdBitRate);
}

// ---------------------------------------------------------------------------
// Scaling matrices.

std::vector<uint8_t> ListOf(const CAvcNewScalingListInfo& set, int index, int mode)
{
    const uint8_t* l = AvcScalingListFor(&set, index, mode);
    return l ? std::vector<uint8_t>(l, l + (index < 6 || index > 7 ? 16 : 64)) : std::vector<uint8_t>{};
}

std::vector<uint8_t> Flat(int n) { return std::vector<uint8_t>(size_t(n), 16); }

TEST(ScalingMatrices, ModesZeroOneAndThirtyOne)
{
    CAvcNewScalingListInfo set;
    ASSERT_EQ(set.Create(0, 0, nullptr), 0u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(AvcScalingListPresent(&set, i, 0), 0) << i;
        const uint8_t* d = AvcDefaultScalingList(i);
        EXPECT_EQ(ListOf(set, i, 0), std::vector<uint8_t>(d, d + (i < 6 ? 16 : 64))) << i;
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(AvcScalingListPresent(&set, i, 1), i == 0 || i == 3 || i == 6 || i == 7 ? 1 : 0) << i;
    EXPECT_EQ(ListOf(set, 0, 1), Flat(16));
    EXPECT_EQ(ListOf(set, 6, 1), Flat(64));
    EXPECT_EQ(ListOf(set, 6, 31), ListOf(set, 7, 31));
    for (int i = 0; i < 6; ++i) {
        const uint8_t* d = AvcDefaultScalingList(i);
        EXPECT_EQ(ListOf(set, i, 31), std::vector<uint8_t>(d, d + 16)) << i;
    }
}

TEST(ScalingMatrices, UndefinedModesAreFlatAndTransmitNothing)
{
    CAvcNewScalingListInfo set;
    set.Create(0, 0, nullptr);
    for (int mode : {4, 12, 55, 90, -2, 128}) {
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(ListOf(set, i, mode), Flat(i < 6 ? 16 : 64)) << mode << " " << i;
            EXPECT_EQ(AvcScalingListPresent(&set, i, mode), 0) << mode << " " << i;
        }
    }
    EXPECT_EQ(ListOf(set, 8, 1), Flat(16)) << "a built-in mode past the last list";
}

TEST(ScalingMatrices, CustomEntries)
{
    tagTVENC_SCALING_LIST_ENTRY entries[3]{};
    entries[0].index = 100;
    entries[0].flags = 0; // nothing transmitted: the standard's defaults
    entries[1].index = 101;
    entries[1].flags = 0xFF;
    std::memset(entries[1].lists, 20, sizeof entries[1].lists);
    entries[2].index = 101; // the same id again: the later entry counts
    entries[2].flags = 0xFF;
    std::memset(entries[2].lists, 30, sizeof entries[2].lists);
    tagTVENC_SCALING_LISTS record{3, 0, entries};
    CAvcNewScalingListInfo set;
    ASSERT_EQ(set.Create(0, 0, &record), 0u);
    set.SetCustomLists(&record);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(AvcScalingListPresent(&set, i, 100), 0) << i;
        const uint8_t* d = AvcDefaultScalingList(i);
        EXPECT_EQ(ListOf(set, i, 100), std::vector<uint8_t>(d, d + (i < 6 ? 16 : 64))) << i;
        EXPECT_EQ(AvcScalingListPresent(&set, i, 101), 1) << i;
        EXPECT_EQ(ListOf(set, i, 101), std::vector<uint8_t>(i < 6 ? 16 : 64, 30)) << i;
    }
    EXPECT_EQ(AvcScalingListFor(&set, 8, 101), nullptr);
}

TEST(ScalingMatrices, QuantiserTablesOfA10Bit422Instance)
{
    CAvcNewScalingListInfo set;
    set.Create(0, 0, nullptr);
    const uint64_t bytes = CAvcQuantMatrixTables::PoolBytes(set, 10, 10);
    std::vector<uint8_t> pool(bytes);
    CAvcQuantMatrixTables t;
    t.Setup(pool.data(), set, 2, 10, 10);
    EXPECT_EQ(t.nQP, 64);
    EXPECT_EQ(t.stride, 102400u);
    EXPECT_EQ(bytes, uint64_t(set.ModeCount()) * 102400u);
    t.Build(set);
    const uint8_t* block = t.Block(0, 30, false);
    ASSERT_NE(block, nullptr);
    // 4:2:2: the chroma DC pairs are filled.
    bool anyPair = false;
    for (int i = 0; i < 32; ++i)
        anyPair |= block[AvcQuantSetLayout::k4x4Cb + AvcQuantSetLayout::kChromaDcPair + i] != 0;
    EXPECT_TRUE(anyPair);
    // 4:2:0 8-bit: 52 QP indices, no chroma DC pairs.
    std::vector<uint8_t> pool8(CAvcQuantMatrixTables::PoolBytes(set, 8, 8));
    CAvcQuantMatrixTables t8;
    t8.Setup(pool8.data(), set, 1, 8, 8);
    EXPECT_EQ(t8.nQP, 52);
    t8.Build(set);
    const uint8_t* b8 = t8.Block(0, 30, false);
    ASSERT_NE(b8, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(b8[AvcQuantSetLayout::k4x4Cb + AvcQuantSetLayout::kChromaDcPair + i], 0) << i;
    EXPECT_EQ(t8.Block(55, 30, false), nullptr) << "an undefined mode has no tables";
}

TEST(ScalingMatrices, TheLevelSelectorFollowsTheMeanOfPredictedPictures)
{
    AvcMatrixLevelSelector s;
    EXPECT_EQ(s.Reset(30), 3);
    EXPECT_EQ(s.Update(1, 41, 0), 4);
    EXPECT_EQ(s.history[0], 41);
    EXPECT_EQ(s.history[2], 41);
    EXPECT_EQ(s.Update(2, 20, 0), 4) << "another picture type changes nothing";
    EXPECT_EQ(s.latestQp, 41);
    EXPECT_EQ(s.history[1], 41);
    EXPECT_EQ(s.Update(1, 41, 0), 4);
    EXPECT_EQ(s.Update(1, 41, 0), 4);
    int level = 4;
    for (int i = 0; i < 8; ++i) {
        const int next = s.Update(1, 52, 0);
        EXPECT_LE(next, level + 1);
        level = next;
    }
    EXPECT_EQ(level, 9);
    EXPECT_EQ(s.Update(1, 52, 0), 9);
}

// ---------------------------------------------------------------------------
// CAVLC residual codes.

struct CavlcOut {
    std::vector<uint8_t> bytes;
    int bits = 0;
    uint32_t status = 0;
};

std::string BitsOf(const CavlcOut& o)
{
    std::string s;
    for (int i = 0; i < o.bits; ++i)
        s += char('0' + ((o.bytes[size_t(i / 8)] >> (7 - i % 8)) & 1));
    return s;
}

CavlcOut WriteBlock(const std::vector<int32_t>& scanned, int nC, int maxNumCoeff, int profile, int depth)
{
    CavlcOut o;
    o.bytes.assign(64, 0);
    CAvcBitWriter w;
    w.Attach(o.bytes.data(), 64, 0, 0, CMpxEpBitWriter::kNoEmulationPrevention);
    CAvcCavlcWriter c;
    c.output = &w;
    c.SetLevelLimit(profile, depth);
    CavlcDescribeBlock(scanned.data(), int(scanned.size()), c.block);
    c.WriteResidualBlock(nC, maxNumCoeff);
    c.FlushBits();
    o.bits = w.SizeInBits();
    if (o.bits % 8)
        w.WriteBits(0, 8 - o.bits % 8); // the writer stores whole bytes
    w.Flush();
    o.status = c.GetStatus();
    return o;
}

TEST(CavlcCodes, AnEmptyBlockIsItsCoeffTokenAlone)
{
    const std::vector<int32_t> zero(16, 0);
    const struct {
        int nC;
        const char* bits;
    } cases[] = {{0, "1"}, {1, "1"}, {2, "11"}, {3, "11"}, {4, "1111"}, {7, "1111"},
                 {8, "000011"}, {16, "000011"}, {-1, "01"}, {-2, "1"}};
    for (const auto& c : cases)
        EXPECT_EQ(BitsOf(WriteBlock(zero, c.nC, c.nC < 0 ? (c.nC == -1 ? 4 : 8) : 16, 100, 8)), c.bits) << c.nC;
    EXPECT_EQ(CavlcNc(64, 64), 0);
    EXPECT_EQ(CavlcNc(64, 5), 5);
    EXPECT_EQ(CavlcNc(3, 64), 3);
    EXPECT_EQ(CavlcNc(3, 6), 5);
}

TEST(CavlcCodes, TrailingOnesAndTheFirstLevel)
{
    // A lone 2 with no trailing ones: levelCode 0, so level_prefix 0 ("1").
    std::vector<int32_t> b(16, 0);
    b[0] = 2;
    // nC 0, TotalCoeff 1, TrailingOnes 0: coeff_token 000101; level "1";
    // total_zeros 0 for TotalCoeff 1: "1".
    EXPECT_EQ(BitsOf(WriteBlock(b, 0, 16, 100, 8)), "000101" "1" "1");
    // Four +1 at the highest positions: three trailing ones, the fourth is a
    // level coded with its magnitude (levelCode 0 once the adjustment is not
    // made: trailingOnes is 3).
    std::vector<int32_t> four(16, 0);
    for (int i = 12; i < 16; ++i)
        four[size_t(i)] = 1;
    CavlcBlockDescription d;
    CavlcDescribeBlock(four.data(), 16, d);
    EXPECT_EQ(d.totalCoeff, 4);
    EXPECT_EQ(d.trailingOnes, 3);
    // Sixteen nonzero coefficients: no total_zeros, no run_before.
    std::vector<int32_t> full(16, 3);
    CavlcDescribeBlock(full.data(), 16, d);
    EXPECT_EQ(d.totalCoeff, 16);
    EXPECT_EQ(d.totalZeros, 0);
    bool outOfRange = false;
    const int bits = CavlcResidualBits(d, 0, 16, 19, &outOfRange);
    EXPECT_EQ(WriteBlock(full, 0, 16, 100, 8).bits, bits);
    EXPECT_FALSE(outOfRange);
}

// Levels beyond the profile's longest level_prefix: the Main profile allows
// 15, the High profiles 11 + bit depth; such a block is not written and the
// writer's status says so.
TEST(CavlcCodes, ALevelThatNoCodeOfTheProfileCarriesIsRefused)
{
    std::vector<int32_t> b(16, 0);
    b[0] = 2065; // levelCode 4126 with suffixLength 0: level_prefix 16
    const CavlcOut main = WriteBlock(b, 0, 16, 77, 8);
    EXPECT_EQ(main.status & kStatusLevelOutOfRange, kStatusLevelOutOfRange);
    EXPECT_EQ(main.bits, 0) << "nothing of the block is written";
    const CavlcOut high = WriteBlock(b, 0, 16, 100, 8);
    EXPECT_EQ(high.status & kStatusLevelOutOfRange, 0u);
    // coeff_token 000101, then level_prefix 16 (sixteen zeros and a one) and a
    // 13-bit suffix, then total_zeros "1".
    const std::string bits = BitsOf(high);
    EXPECT_EQ(bits.substr(0, 6), "000101");
    EXPECT_EQ(bits.substr(6, 17), std::string(16, '0') + "1");
    EXPECT_EQ(int(bits.size()), 6 + 17 + 13 + 1);
    // The level-prefix limit of 8-bit High is 19: a level needing 20 is refused.
    b[0] = 70000;
    EXPECT_EQ(WriteBlock(b, 0, 16, 100, 8).status & kStatusLevelOutOfRange, kStatusLevelOutOfRange);
    // With 14-bit depth (limit 25) the same level is written.
    EXPECT_EQ(WriteBlock(b, 0, 16, 244, 14).status & kStatusLevelOutOfRange, 0u);
}

} // namespace
} // namespace tvcore::test
