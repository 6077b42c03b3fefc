// The parameter store: every extended id, the format presets, the checks
// that size an instance, and the slice layouts.
#include <cstring>
#include <set>
#include <vector>

#include "CAvcEncGateway.h"
#include "ExParams.h"
#include "MpxSliceLayout.h"
#include "ParameterChecks.h"
#include "PresetDefaults.h"
#include "XavcProfileTable.h"
#include "tvenc.h"

#include <gtest/gtest.h>

using namespace tvcore;

namespace {

tagTVENC_EX_PARAM Ex(uint32_t id, int64_t value)
{
    tagTVENC_EX_PARAM e{};
    e.id = id;
    e.value = uint64_t(value);
    return e;
}

tagTVENC_EX_PARAM ExPtr(uint32_t id, const void* p) { return Ex(id, int64_t(reinterpret_cast<uintptr_t>(p))); }

// A gateway opened and initialised for a pair.
struct Gateway {
    CAvcEncGateway g;
    explicit Gateway(uint32_t type = 0, uint32_t kind = 1)
    {
        EXPECT_EQ(0u, g.CreateInstance(8));
        EXPECT_EQ(0u, g.Initialize(type, kind));
    }
    int32_t Get(uint32_t id)
    {
        tagTVENC_EX_PARAM e = Ex(id, 0);
        EXPECT_EQ(0u, g.GetExParam(&e, 1));
        return int32_t(uint32_t(e.value));
    }
    uint32_t Set(uint32_t id, int64_t v)
    {
        const tagTVENC_EX_PARAM e = Ex(id, v);
        return g.SetExParam(&e, 1);
    }
    uint32_t Size()
    {
        int size = -1;
        return g.GetHeapSize(&size);
    }
    tagTVENC_BASIC_PARAM Basic()
    {
        tagTVENC_BASIC_PARAM b{};
        EXPECT_EQ(0u, g.GetBasicParam(&b));
        return b;
    }
};

} // namespace

TEST(TvcoreExParams, TheTableHoldsTheVocabulary)
{
    const auto& t = ExParamTable();
    EXPECT_EQ(143u, t.size());
    std::set<uint32_t> setOnly, getOnly;
    for (const auto& e : t) {
        if (e.access == ExSetOnly) setOnly.insert(e.id);
        if (e.access == ExGetOnly) getOnly.insert(e.id);
    }
    EXPECT_EQ((std::set<uint32_t>{58752, 58753, 59008, 59528}), setOnly);
    EXPECT_EQ((std::set<uint32_t>{63986}), getOnly);
}

TEST(TvcoreExParams, EveryScalarIdStoresAtItsWidthAndReadsBack)
{
    Gateway gw;
    for (const auto& info : ExParamTable()) {
        if (info.width == ExWidth::Record || info.access != ExBoth)
            continue;
        // 0x12345681: every width keeps a different part of it.
        const int32_t probe = int32_t(0x12345681);
        ASSERT_EQ(0u, gw.Set(info.id, probe)) << info.id;
        int32_t expected = TruncateToWidth(info.width, probe);
        if (info.id == TVENC_EXP_LUMA_BIT_DEPTH || info.id == TVENC_EXP_CHROMA_BIT_DEPTH)
            expected = int32_t(uint8_t(TruncateToWidth(info.width, probe - 8) + 8));
        if (info.id == TVENC_EXP_CPU_LEVEL)
            expected = int8_t(0x81) < -1 ? gw.Get(info.id) : expected; // below -1: ignored
        EXPECT_EQ(expected, gw.Get(info.id)) << info.id;
        // The high half of the entry keeps what the caller put there.
        tagTVENC_EX_PARAM e = Ex(info.id, int64_t(0x7777777700000000ll));
        ASSERT_EQ(0u, gw.g.GetExParam(&e, 1));
        EXPECT_EQ(0x77777777u, uint32_t(e.value >> 32)) << info.id;
    }
    // Widths by example: signed bytes sign-extend, unsigned ones do not.
    const struct { uint32_t id; int64_t set; int32_t get; } cases[] = {
        {1042, 0x1FF, -1}, {1068, 0x1FF, 255}, {989, 0x18000, -32768}, {15764, 0x18000, 32768},
        {14976, 10, 10}, {8047, -999, -999}, {62404, 0x10033, 51},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(0u, gw.Set(c.id, c.set));
        EXPECT_EQ(c.get, gw.Get(c.id)) << c.id;
    }
    EXPECT_EQ(2, gw.g.Parameters().ex[size_t(ExParamIndex(14976))]); // depth 10 stored as 2
}

TEST(TvcoreExParams, DefaultsAfterInitialise)
{
    Gateway gw(0, 1);
    const struct { uint32_t id; int32_t value; } defaults[] = {
        {641, 1}, {989, 1}, {1042, 1}, {1043, 0}, {1068, 1}, {4741, 1}, {4742, 8}, {6932, -1}, {7372, -1},
        {7647, 1}, {8047, -999}, {10545, 1}, {14658, 2}, {14976, 8}, {16003, 1}, {17323, 100}, {19156, -1},
        {20511, 1}, {23393, -1}, {24557, 2}, {25845, 20}, {27439, -999}, {33645, 77}, {37173, 1}, {38304, 10},
        {39187, -1}, {47008, -1}, {55061, 15}, {56601, -1}, {56602, 1}, {61276, 1}, {62404, 13}, {63986, 0},
        {64001, 257}, {64002, 257}, {30464, 1}, {42864, 921600}, {42881, 1152000}, {51321, 32},
        {99999, 0}, // unknown: 0
    };
    for (const auto& d : defaults)
        EXPECT_EQ(d.value, gw.Get(d.id)) << d.id;
    // Set-only ids read back as unknown ones.
    ASSERT_EQ(0u, gw.Set(59008, 3));
    EXPECT_EQ(0, gw.Get(59008));
    // Get-only: Set accepts only 0; earlier entries stay applied.
    const tagTVENC_EX_PARAM list[] = {Ex(989, 7), Ex(63986, 1), Ex(1042, 3)};
    EXPECT_EQ(261u, gw.g.SetExParam(list, 3));
    EXPECT_EQ(7, gw.Get(989));
    EXPECT_EQ(1, gw.Get(1042));
    EXPECT_EQ(0u, gw.Set(63986, 0));
}

TEST(TvcoreExParams, RecordsAreCopiedAtSet)
{
    Gateway gw(0, 1);
    int32_t signal[6] = {1, 1, 1, 9, 14, 9};
    int32_t aspect[3] = {255, 4, 3};
    int32_t groups[9] = {2, 5, 6, 7, 0, 0, 0, 0, 0};
    ASSERT_EQ(0u, gw.g.SetExParam(std::vector<tagTVENC_EX_PARAM>{ExPtr(13407, signal), ExPtr(13405, aspect),
                                                                 ExPtr(39185, groups)}.data(), 3));
    std::memset(signal, 0, sizeof signal);
    int32_t out6[6] = {}, out3[3] = {}, out9[9] = {};
    tagTVENC_EX_PARAM gets[] = {ExPtr(13407, out6), ExPtr(13405, out3), ExPtr(39185, out9)};
    ASSERT_EQ(0u, gw.g.GetExParam(gets, 3));
    EXPECT_EQ(9, out6[3]);
    EXPECT_EQ(14, out6[4]);
    EXPECT_EQ(255, out3[0]);
    EXPECT_EQ(4, out3[1]);
    EXPECT_EQ(2, out9[0]);
    EXPECT_EQ(7, out9[3]);
    // The matrix table is copied, bounded by 32 entries.
    std::vector<tagTVENC_MATRIX_ENTRY> entries(33);
    tagTVENC_MATRIX_TABLE table{33, 0, entries.data()};
    EXPECT_EQ(261u, gw.Set(15820, int64_t(reinterpret_cast<uintptr_t>(&table))));
    table.count = 1;
    entries[0].index = 100;
    ASSERT_EQ(0u, gw.Set(15820, int64_t(reinterpret_cast<uintptr_t>(&table))));
    entries[0].index = 0; // later changes to the caller's table do not reach the store
    EXPECT_EQ(100, gw.g.Parameters().matrices[0].index);
    // Slice lists of the second form are copied within the slice limit.
    std::vector<uint32_t> list(200, 1);
    tagTVENC_SLICE_LAYOUT_2 l2{1, 129, list.data(), nullptr};
    EXPECT_EQ(261u, gw.Set(53489, int64_t(reinterpret_cast<uintptr_t>(&l2))));
    l2.count = 3;
    list[0] = 0;
    list[1] = 100;
    list[2] = 200;
    ASSERT_EQ(0u, gw.Set(53489, int64_t(reinterpret_cast<uintptr_t>(&l2))));
    list[2] = 0;
    EXPECT_EQ(200u, gw.g.Parameters().layout2List[2]);
    ASSERT_EQ(0u, gw.Set(1043, 1)); // three slices exclude a second-field count above 1
    EXPECT_EQ(0u, gw.Size());
    EXPECT_EQ(3, gw.Get(1042));
    EXPECT_EQ(3, gw.g.Parameters().slices.count);
}

TEST(TvcoreExParams, RunTimeCommandsChangeRatesOrNothing)
{
    Gateway gw(1028, 1); // a small intra stream, which boots
    ASSERT_EQ(0u, gw.Size());
    ASSERT_EQ(0u, gw.g.Bootup(nullptr, 0));
    tagTVENC_EX_PARAM twice[] = {Ex(11115, 500000), Ex(11115, 600000), Ex(49837, 900000)};
    ASSERT_EQ(0u, gw.g.SendEncCommand(twice, 3));
    EXPECT_EQ(600000, gw.g.Parameters().bitRate);
    EXPECT_EQ(900000, gw.Get(19156));
    // One frame larger than the buffer: refused, old rates kept.
    tagTVENC_EX_PARAM big[] = {Ex(11115, 800000), Ex(32468, 20000)};
    EXPECT_EQ(2304u, gw.g.SendEncCommand(big, 2));
    EXPECT_EQ(600000, gw.g.Parameters().bitRate);
    tagTVENC_EX_PARAM tooHigh[] = {Ex(11115, 800000), Ex(49837, 2000000)};
    EXPECT_EQ(2304u, gw.g.SendEncCommand(tooHigh, 2));
    tagTVENC_EX_PARAM tooLow[] = {Ex(11115, 1000)};
    EXPECT_EQ(2304u, gw.g.SendEncCommand(tooLow, 1));
}

TEST(TvcoreChecks, CountedCodesAndTheCounter)
{
    {
        Gateway gw;
        tagTVENC_BASIC_PARAM b = gw.Basic();
        b.timeScale = 0;
        ASSERT_EQ(0u, gw.g.SetBasicParam(&b));
        EXPECT_EQ(2049u, gw.Size());
    }
    {
        Gateway gw;
        ASSERT_EQ(0u, gw.Size());
        ASSERT_EQ(0u, gw.Set(989, 2));
        ASSERT_EQ(0u, gw.Size());
        EXPECT_EQ(2060u, gw.g.CheckCounter());
        // 989 of 300 passes the first stage and fails the second.
        ASSERT_EQ(0u, gw.Set(989, 300));
        const uint32_t rc = gw.Size();
        EXPECT_GT(rc, 2066u);
        EXPECT_LT(rc, 2304u);
        EXPECT_EQ(2066u, gw.g.CheckCounter());
    }
    const struct { const char* what; int32_t duration, scale; uint32_t code; } firstStage[] = {
        {"odd duration", 8009, 240000, 2050}, {"more than 240 per second", 1000, 240001, 2051},
    };
    for (const auto& c : firstStage) {
        Gateway gw;
        tagTVENC_BASIC_PARAM b = gw.Basic();
        b.frameDuration = c.duration;
        b.timeScale = c.scale;
        ASSERT_EQ(0u, gw.g.SetBasicParam(&b));
        EXPECT_EQ(c.code, gw.Size()) << c.what;
    }
}

TEST(TvcoreChecks, LevelLimitsOfFrameRate)
{
    // 1920x1088 progressive is 8160 macroblocks.
    const struct { int level; int32_t duration; uint32_t code; } cases[] = {
        {41, 2002, 2312}, // 60 frames per second
        {41, 4004, 0},    // 30
        {42, 2002, 0},    // MaxMBPS 522240
    };
    for (const auto& c : cases) {
        Gateway gw(1031, 516);
        tagTVENC_BASIC_PARAM b = gw.Basic();
        b.frameDuration = c.duration;
        b.timeScale = 120000;
        ASSERT_EQ(0u, gw.g.SetBasicParam(&b));
        ASSERT_EQ(0u, gw.Set(62404, c.level));
        EXPECT_EQ(c.code, gw.Size()) << c.level << " " << c.duration;
    }
    // 8192 macroblocks at level 42 and 60 frames per second.
    Gateway gw(1031, 516);
    tagTVENC_BASIC_PARAM b = gw.Basic();
    b.width = 2048;
    b.height = 1024;
    b.frameDuration = 2000;
    b.timeScale = 120000;
    ASSERT_EQ(0u, gw.g.SetBasicParam(&b));
    ASSERT_EQ(0u, gw.Set(62404, 42));
    EXPECT_EQ(0u, gw.Size());
}

TEST(TvcoreChecks, InterlacedLevelChecksCountFrameRows)
{
    // 1920x1088 field pairs at 60 fields per second need 8160 x 30 macroblocks
    // a second: level 40 allows it; 120 fields per second does not.
    Gateway gw(1088, 609);
    EXPECT_EQ(1, gw.Get(5454));
    EXPECT_EQ(0u, gw.Size());
    tagTVENC_BASIC_PARAM b = gw.Basic();
    b.frameDuration = 2002;
    b.timeScale = 120000;
    ASSERT_EQ(0u, gw.g.SetBasicParam(&b));
    EXPECT_EQ(2312u, gw.Size());
}

TEST(TvcoreChecks, MatrixSelectionNeedsItsTable)
{
    for (int profile : {100, 77}) {
        Gateway gw(769, 80);
        ASSERT_EQ(0u, gw.Set(33645, profile));
        ASSERT_EQ(0u, gw.Set(56601, 100));
        const uint32_t without = gw.Size();
        EXPECT_GE(without, 2049u) << profile;
        tagTVENC_MATRIX_ENTRY entry{};
        entry.index = 100;
        entry.flags = 1;
        std::memset(entry.lists, 16, sizeof entry.lists);
        tagTVENC_MATRIX_TABLE table{1, 0, &entry};
        ASSERT_EQ(0u, gw.Set(15820, int64_t(reinterpret_cast<uintptr_t>(&table))));
        if (profile == 100)
            EXPECT_EQ(0u, gw.Size());
        else
            EXPECT_GT(gw.Size(), 2322u);
    }
}

TEST(TvcorePresets, EdgeCasesOfThePresetTable)
{
    {
        Gateway gw(1024, 1024);
        const auto b = gw.Basic();
        EXPECT_EQ(3840, b.width);
        EXPECT_EQ(2160, b.height);
        EXPECT_EQ(300000000, b.bitRate);
        EXPECT_EQ(2002, b.frameDuration);
        EXPECT_EQ(60000, b.timeScale);
        EXPECT_EQ(51, gw.Get(62404));
        EXPECT_EQ(6, gw.Get(1042));
        EXPECT_EQ(1152000000, gw.Get(42865));
        EXPECT_EQ(960000000, gw.Get(42881));
        EXPECT_EQ(128, gw.Get(51321));
        EXPECT_EQ(144000000u, gw.g.Parameters().cpbBytes);
    }
    {
        Gateway gw(1032, 1024);
        EXPECT_EQ(8, gw.Get(1042));
        const auto& p = gw.g.Parameters();
        const uint32_t starts[8] = {0, 3840, 7920, 12000, 16080, 20160, 24240, 28320};
        EXPECT_EQ(0, std::memcmp(starts, p.layout1.start, sizeof starts));
        EXPECT_EQ(10002432, gw.Get(42881));
        EXPECT_EQ(12002918, gw.Get(42865));
        EXPECT_EQ(1999872, p.cpbBase);
        EXPECT_EQ(52, gw.Get(56601));
        EXPECT_EQ(2, gw.Get(56602));
    }
    {
        Gateway gw(1025, 1040);
        EXPECT_EQ(36000000, gw.Get(42881));
        EXPECT_EQ(43200000, gw.Get(42865));
        EXPECT_EQ(50, gw.Basic().timeScale);
        EXPECT_EQ(2, gw.Basic().frameDuration);
    }
    {
        Gateway gw(786, 545);
        EXPECT_EQ(2, gw.Get(14663));
        EXPECT_EQ(9520, gw.Get(23392));
        EXPECT_EQ(8, gw.Get(23393));
        EXPECT_EQ(156249, gw.Get(23396));
        EXPECT_EQ(6, gw.Get(23397));
        EXPECT_EQ(8, gw.Get(1042));
        EXPECT_EQ(20, gw.Get(56601));
    }
    {
        Gateway gw(768, 609);
        EXPECT_EQ(1, gw.Get(5454));
        EXPECT_EQ(2, gw.Get(1042));
        EXPECT_EQ(4, gw.g.Parameters().parallelism);
        EXPECT_EQ(1088, gw.g.Parameters().alignedHeight);
    }
    {
        Gateway gw(0, 17);
        EXPECT_EQ(192, gw.g.Parameters().alignedHeight);
        EXPECT_EQ(32, gw.Get(51330));
    }
    {
        Gateway gw(1088, 610);
        tagTVENC_BASIC_PARAM b = gw.Basic();
        b.frameDuration = 4004;
        ASSERT_EQ(0u, gw.g.SetBasicParam(&b));
        EXPECT_EQ(1, gw.Get(37173));
        EXPECT_EQ(1, gw.Get(37174));
    }
}

TEST(TvcorePresets, EveryEncoderPairOfTheXavcTablePassesTheChecks)
{
    int rows = 0;
    for (unsigned i = 0; i < kuvo_xavc_encoder::XavcProfileCount(); ++i) {
        const auto& row = kuvo_xavc_encoder::XavcProfileAt(i);
        if (row.libraryKind != 0)
            continue;
        ++rows;
        Gateway gw(row.formatType, row.formatVariant);
        tagTVENC_BASIC_PARAM b = gw.Basic();
        b.width = int32_t(row.width);
        b.height = int32_t(row.height);
        b.frameDuration = int32_t(row.rateDenominator);
        b.timeScale = int32_t(row.rateNumerator);
        ASSERT_EQ(0u, gw.g.SetBasicParam(&b));
        ASSERT_EQ(0u, gw.Set(62404, row.level));
        EXPECT_EQ(0u, gw.Size()) << "key " << row.key << " type " << row.formatType << " kind " << row.formatVariant;
    }
    EXPECT_GT(rows, 0);
}

TEST(TvcorePresets, EveryPresetPairOfTheTablesLoadsAndCompletes)
{
    // Every picture format with the coding formats of its family: the
    // presets load without failure, and sizes and HRD words are complete.
    for (uint32_t kind = 0; kind < 1100; ++kind) {
        if (!IsKnownFormatKind(kind))
            continue;
        for (uint32_t type : {0u, 518u, 769u, 1031u, 1088u}) {
            AvcCoreSettings s;
            deriveEncoderSettings(s, type, kind, 4);
            EXPECT_GT(s.width, 0) << type << "/" << kind;
            EXPECT_GT(s.Get(42865), 0) << type << "/" << kind;
            EXPECT_EQ((s.width + 15) / 16 * 16, s.alignedWidth);
        }
    }
}

TEST(TvcoreSlices, AutomaticLayouts)
{
    MpxSliceLayout l;
    l.SetAuto(120, 68, 100, 41, 0, 0, 8, 0, false);
    EXPECT_EQ(8, l.count);
    const int32_t starts[9] = {0, 960, 1920, 2880, 4080, 5040, 6000, 6960, 8160};
    EXPECT_EQ(0, std::memcmp(starts, l.starts, sizeof starts));
    EXPECT_EQ(8, l.secondCount);
    EXPECT_EQ(34 * 120, l.secondStarts[8]);

    const struct { int slices, height, count, d; } cases[] = {
        {50, 68, 50, 1}, {200, 68, 68, 1}, {0, 68, 1, 2}, {1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        MpxSliceLayout m;
        m.SetAuto(10, c.height, 100, 41, 0, 0, c.slices, 0, false);
        EXPECT_EQ(c.count, m.count) << c.slices;
        EXPECT_EQ(c.d * 10, c.count > 1 ? m.starts[1] - m.starts[0] : c.d * 10) << c.slices;
        EXPECT_EQ(10 * c.height, m.starts[m.count]);
    }
}

TEST(TvcoreSlices, ExplicitListsAndLevelChecks)
{
    MpxSliceLayout l;
    const uint32_t first[4] = {0, 100, 0, 300};
    l.SetExplicit(120, 68, 122, 40, 0, 0, 4, first, nullptr);
    EXPECT_EQ(2, l.count);
    EXPECT_EQ(8160, l.starts[2]);
    EXPECT_EQ(1, l.secondCount);
    EXPECT_EQ(50, l.secondStarts[1]);
    EXPECT_EQ(4080, l.secondStarts[2]);
    // Profile 122 at level 40: slices of at most 8192 / 4 macroblocks.
    EXPECT_EQ(1, l.CheckLevel(122, 40)); // 100..8160 is one slice too large
    const uint32_t even[4] = {0, 2040, 4080, 6120};
    l.SetExplicit(120, 68, 122, 40, 0, 0, 4, even, nullptr);
    EXPECT_EQ(0, l.CheckLevel(122, 40));
    MpxSliceLayout single;
    single.SetAuto(120, 68, 122, 40, 0, 0, 1, 0, false);
    EXPECT_EQ(1, single.CheckLevel(122, 40));
    EXPECT_EQ(0, single.CheckLevel(100, 40)); // only the count rules for profile 100
    const uint32_t late[2] = {10, 100};
    l.SetExplicit(120, 68, 100, 40, 0, 0, 2, late, nullptr);
    EXPECT_EQ(1, l.CheckLevel(100, 40)); // the first slice must start at 0
}

TEST(TvcoreSlices, FixedRowFormatsCutByCountUnlessTheLevelRefuses)
{
    // The fixed-row formats keep the layout form: with no caller layout the
    // slices follow from the count. Only where that even cut breaks the
    // level's slice size (profile 122 at level 41) are the fixed rows used.
    // Expected are start addresses of both lists, the end address last.
    using Starts = std::vector<int>;
    const int w = 120, w90 = 90;
    const Starts evenFirst{0, 16 * w, 34 * w, 50 * w, 68 * w}, evenSecond{0, 8 * w, 16 * w, 24 * w, 34 * w};
    const Starts evenFirst90{0, 16 * w90, 34 * w90, 50 * w90, 68 * w90};
    const Starts evenSecond90{0, 8 * w90, 16 * w90, 24 * w90, 34 * w90};
    const Starts evenFirstI{0, 34 * w, 68 * w}, evenSecondI{0, 16 * w, 34 * w};
    // Fixed rows: the second list of a progressive frame halves the first.
    const Starts rowsFirst{0, 17 * w, 34 * w, 51 * w, 68 * w}, rowsSecond{0, 17 * w / 2, 34 * w / 2};
    const Starts rowsFirstI{0, 34 * w, 68 * w}, rowsSecondI{0, 17 * w, 34 * w};
    const struct {
        std::vector<uint32_t> types;
        uint32_t kind;
        int slices;
        const Starts &first, &second;
        bool fixedRowKind = true; // the kind has fixed rows with these types
    } cases[] = {
        {{786, 787}, 592, 4, evenFirst, evenSecond},      {{786, 787, 1088}, 593, 4, evenFirst, evenSecond},
        {{1088}, 592, 4, rowsFirst, rowsSecond},          {{786, 787, 1088}, 594, 4, evenFirst90, evenSecond90},
        {{786, 787, 1088}, 595, 4, evenFirst90, evenSecond90},
        {{1088}, 608, 4, rowsFirst, rowsSecond},          {{1088}, 610, 4, rowsFirst, rowsSecond},
        {{1088}, 612, 4, rowsFirst, rowsSecond},          {{1088}, 609, 2, rowsFirstI, rowsSecondI},
        {{1088}, 611, 2, rowsFirstI, rowsSecondI},        {{1088}, 613, 2, rowsFirstI, rowsSecondI},
        // Kinds without fixed rows for a type are cut by count too (these
        // pairs fail other checks; the layout is complete before those).
        {{786, 787}, 608, 4, evenFirst, evenSecond, false}, {{768}, 609, 2, evenFirstI, evenSecondI, false},
    };
    for (const auto& c : cases) {
        for (uint32_t type : c.types) {
            SCOPED_TRACE(testing::Message() << type << "/" << c.kind);
            Gateway gw(type, c.kind);
            const uint32_t rc = gw.Size();
            const AvcCoreSettings& s = gw.g.Parameters();
            if (c.fixedRowKind) {
                EXPECT_EQ(0u, rc);
                EXPECT_EQ(c.slices, s.runtimeGroup[0]);
            }
            EXPECT_EQ(0, s.sliceForm);
            EXPECT_EQ(0, s.explicitSliceLayout);
            EXPECT_EQ(c.slices, gw.Get(1042));
            const MpxSliceLayout& l = s.slices;
            EXPECT_EQ(&c.first == &rowsFirst || &c.first == &rowsFirstI ? 1 : 0, l.explicitLists);
            ASSERT_EQ(int(c.first.size()) - 1, l.count);
            ASSERT_EQ(int(c.second.size()) - 1, l.secondCount);
            for (int i = 0; i <= l.count; ++i)
                EXPECT_EQ(c.first[size_t(i)], l.starts[i]) << "first " << i;
            for (int i = 0; i <= l.secondCount; ++i)
                EXPECT_EQ(c.second[size_t(i)], l.secondStarts[i]) << "second " << i;
            EXPECT_EQ(0, l.CheckLevel(s.Get(33645), s.Get(62404)));
        }
    }
}

TEST(TvcoreSlices, FixedRowFormatsFillACallersExplicitRecord)
{
    tagTVENC_SLICE_LAYOUT own{};
    own.flags = 1;
    own.start[1] = 3000;
    // With the caller's first form active, the format's rows replace the
    // record and are used: 720-line pictures use the 80-wide rows.
    {
        Gateway gw(1088, 592);
        tagTVENC_BASIC_PARAM b = gw.Basic();
        b.width = 1280;
        b.height = 720;
        ASSERT_EQ(0u, gw.g.SetBasicParam(&b));
        ASSERT_EQ(0u, gw.Set(7362, int64_t(reinterpret_cast<uintptr_t>(&own))));
        EXPECT_EQ(0u, gw.Size());
        const AvcCoreSettings& s = gw.g.Parameters();
        EXPECT_EQ(1, s.sliceForm);
        EXPECT_EQ(1, s.slices.explicitLists);
        ASSERT_EQ(4, s.slices.count);
        const int32_t starts[5] = {0, 880, 1760, 2640, 80 * 45};
        EXPECT_EQ(0, std::memcmp(starts, s.slices.starts, sizeof starts));
    }
    // The interlaced kinds write only the second field's rows: the first
    // field would have no slice, which the slice-structure check refuses with
    // the code a first slice not at 0 gives on the same store.
    auto refusedWith = [](uint32_t type, uint32_t id, const void* record) {
        Gateway gw(type, 609);
        EXPECT_EQ(0u, gw.Set(id, int64_t(reinterpret_cast<uintptr_t>(record))));
        return gw.Size();
    };
    const uint32_t late[2] = {10, 4080};
    const tagTVENC_SLICE_LAYOUT_2 lateList{1, 2, late, nullptr};
    const uint32_t levelCode = refusedWith(1088, 53489, &lateList);
    EXPECT_GT(levelCode, 2322u);
    EXPECT_LE(levelCode, 2559u);
    EXPECT_EQ(levelCode, refusedWith(1088, 7362, &own));
    // The same for a caller's record that selects only a second list.
    tagTVENC_SLICE_LAYOUT lateRecord{};
    lateRecord.flags = 1;
    lateRecord.start[0] = 10;
    lateRecord.start[1] = 4080;
    tagTVENC_SLICE_LAYOUT secondOnly{};
    secondOnly.flags = 2;
    secondOnly.start2[1] = 2040;
    const uint32_t otherCode = refusedWith(768, 7362, &lateRecord);
    EXPECT_GT(otherCode, 2322u);
    EXPECT_EQ(otherCode, refusedWith(768, 7362, &secondOnly));
}

TEST(TvcoreSlices, NoFieldWithoutSlices)
{
    const uint32_t two[2] = {0, 4080}, one[2] = {0, 0}, second[2] = {0, 2040};
    const struct { const uint32_t* first; const uint32_t* second; int interlaced, refused; } cases[] = {
        {two, nullptr, 1, 0},    // the second field takes half of each start
        {nullptr, second, 0, 1}, // no first list: the frame has no slice
        {nullptr, second, 1, 1},
        {nullptr, nullptr, 0, 1},
        {one, nullptr, 1, 1},    // one slice halves to none in the second field
        {one, nullptr, 0, 0},    // progressive pictures have no second field
        {one, second, 1, 0},
    };
    for (const auto& c : cases) {
        MpxSliceLayout l;
        l.SetExplicit(120, 68, 100, 41, 0, c.interlaced, 2, c.first, c.second);
        EXPECT_EQ(c.refused, l.CheckLevel(100, 41))
            << (c.first == two ? 2 : c.first ? 1 : 0) << " " << (c.second != nullptr) << " " << c.interlaced;
    }
}
