// The pipeline's shape for given settings: unit ids in registration order,
// instances, parallel modes, working memory and the frame-store counts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AvcCoreSettings.h"
#include "AvcTaskPlan.h"
#include "CAvcEncCore_C.h"
#include "CMpxExecTaskUnit.h"
#include "ParameterChecks.h"
#include "PresetDefaults.h"

using namespace tvcore;

namespace {

// 1920x1080 progressive at 59.94, one picture in flight per stage.
AvcTaskPlanInputs Hd()
{
    AvcTaskPlanInputs in;
    in.width = 1920;
    in.height = 1080;
    in.chromaFormat = 2;
    in.timeScale = 60000;
    in.frameDuration = 1001;
    in.inputFrames = 4;
    in.threadLimit = 8;
    in.profile = 122;
    in.lumaDepth = in.chromaDepth = 10;
    return in;
}

std::vector<std::string> Units(const AvcTaskPlan& p)
{
    std::vector<std::string> v;
    for (const PlannedUnit& u : p.units)
        v.push_back(std::to_string(u.id & 0xFF) + "." + std::to_string(u.id >> 8) + " " + u.className);
    return v;
}

// The plane terms of the working sizes at 1920x1080: (1952 x 1088) and (1984 x 544).
constexpr uint32_t kPlane = 1952 * 1088, kHalfPlane = 1984 * 544;

} // namespace

TEST(TaskPlan, IntraOnlyPipelineHasOneUnitPerStageAndNoMotionStages)
{
    AvcTaskPlanInputs in = Hd();
    in.encodingMode = 16;
    const AvcTaskPlan p = PlanAvcTasks(in);
    EXPECT_EQ((std::vector<std::string>{"0.0 CAvcTaskRealizer", "6.0 CAvcTaskA", "8.0 CAvcTaskM", "9.0 CAvcTaskG",
                                        "13.0 CAvcTaskJ", "14.0 CAvcTaskQ", "16.0 CAvcTaskF", "17.0 CAvcTaskI",
                                        "18.0 CAvcTaskC"}),
              Units(p));
    struct Row {
        int type;
        uint8_t mode, partner, partneredBy, instances;
        uint32_t working;
    };
    const Row rows[] = {
        {6, 0, 0, 0, 1, kPlane + kHalfPlane + 2272},
        {8, 0, 0, 0, 1, kPlane + 64},
        {9, 0, 0, 0, 1, kPlane + 128 + kHalfPlane},
        {13, 0, 0, 0, 1, 42 * (12 + 52) * 1600}, // 10-bit High 4:2:2
        {14, 0, 0, 0, 1, (120 + 2) * 90112 + 64},
        {16, 0, 0, 0, 1, 32},
        {17, 0, 0, 18, 1, 0},
        {18, 2, 17, 0, 1, (120 + 2) * 90112 + 32},
        {10, 0, 0, 0, 0, 0},
        {11, 0, 0, 0, 0, 0},
        {12, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("type " + std::to_string(r.type));
        const TaskTypeConfig& c = p.types[size_t(r.type)];
        EXPECT_EQ(r.mode, c.parallelMode);
        EXPECT_EQ(r.partner, c.partner);
        EXPECT_EQ(r.partneredBy, c.partneredBy);
        EXPECT_EQ(r.instances, c.instances);
        EXPECT_EQ(r.working, c.workingSize);
    }
    // Frame store: four pictures in flight, one reference, no B pictures;
    // the last count stays 0 in intra-only mode.
    EXPECT_EQ((std::array<uint16_t, 14>{1, 4, 2, 1, 1, 1, 4, 2, 2, 2, 1, 1, 0, 0}), p.store.counts);
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1}),
              p.store.bytes);
    EXPECT_EQ(4, p.store.inputFrames);
    EXPECT_EQ(1u, p.messageSlots);
    ASSERT_EQ(2u, p.blocks.size());
    EXPECT_EQ(8, p.blocks[0].id);
    EXPECT_EQ(96u, p.blocks[0].bytes);
    EXPECT_EQ(7, p.blocks[1].id);
    EXPECT_EQ(58592u, p.blocks[1].bytes);
}

TEST(TaskPlan, LongGopPipelineRunsFourCopiesOfEachBandStage)
{
    AvcTaskPlanInputs in = Hd();
    in.encodingMode = 0;
    in.chromaFormat = 1;
    in.profile = 100;
    in.lumaDepth = in.chromaDepth = 8;
    in.subGop = 3;
    in.references = 2;
    in.gopValue = 15;
    in.lookAhead = 2;
    in.slices = 2;
    in.sliceBands = 4;
    in.rowsPerBand = 8;
    in.unitCountFrame = in.unitCountField = 4;
    const AvcTaskPlan p = PlanAvcTasks(in);
    std::vector<std::string> expected{"0.0 CAvcTaskRealizer"};
    auto four = [&expected](int type, const char* cls, int first) {
        for (int i = first; i < first + 4; ++i)
            expected.push_back(std::to_string(type) + "." + std::to_string(i - first) + " " + cls);
    };
    four(6, "CAvcTaskA", 0);
    four(7, "CAvcTaskE", 0);
    four(8, "CAvcTaskM", 0);
    four(9, "CAvcTaskG", 0);
    four(10, "CAvcTaskD", 0);
    four(11, "CAvcTaskY", 0);
    four(12, "CAvcTaskK", 0);
    four(13, "CAvcTaskJ", 0);
    four(16, "CAvcTaskF", 0);
    expected.push_back("17.0 CAvcTaskI");
    four(18, "CAvcTaskC", 0);
    EXPECT_EQ(expected, Units(p));
    // Several slices: the band stages carry their slice state.
    EXPECT_EQ(kPlane + kHalfPlane + 2272 + 128 * 2 * 68, p.types[6].workingSize);
    EXPECT_EQ(27712u, p.types[7].workingSize);
    EXPECT_EQ(kPlane + 64 + 1600, p.types[8].workingSize);
    EXPECT_EQ(kPlane + 96 + 1600, p.types[10].workingSize);
    EXPECT_EQ(kPlane + 96 + 1600, p.types[11].workingSize);
    EXPECT_EQ(42u * 52 * 1600, p.types[12].workingSize);
    // The J stage shares the K objects; I is partnered by C.
    EXPECT_EQ(2, p.types[13].parallelMode);
    EXPECT_EQ(12, p.types[13].partner);
    EXPECT_EQ(13, p.types[12].partneredBy);
    EXPECT_EQ(18, p.types[17].partneredBy);
    EXPECT_EQ(1, p.types[17].instances);
    // Look-ahead of a fifth of a second (12 pictures at 59.94), sub-GOP 3.
    EXPECT_EQ((std::array<uint16_t, 14>{1, 19, 3, 1, 15, 1, 19, 35, 32, 14, 2, 4, 0, 35}), p.store.counts);
    EXPECT_EQ(13u, p.messageSlots);
}

TEST(TaskPlan, StagesFollowTheSettings)
{
    struct Case {
        const char* name;
        void (*set)(AvcTaskPlanInputs&);
        std::vector<uint32_t> present, absent;
        void (*check)(const AvcTaskPlan&);
    };
    const Case cases[] = {
        {"one reference, no sub-GOP, no look-ahead: no E stage",
         [](AvcTaskPlanInputs& in) { in.encodingMode = 0; },
         {6, 8, 9, 10, 11, 12, 13, 16, 17, 18}, {7}, nullptr},
        {"field coding brings the E stage back",
         [](AvcTaskPlanInputs& in) {
             in.encodingMode = 0;
             in.fieldCoding = true;
         },
         {7}, {}, nullptr},
        {"intra-only with look-ahead above bit 0 places E",
         [](AvcTaskPlanInputs& in) {
             in.encodingMode = 16;
             in.lookAhead = 2;
         },
         {7}, {10, 11, 12}, nullptr},
        {"selector 1 with four slice bands: bands win over the unit count",
         [](AvcTaskPlanInputs& in) {
             in.encodingMode = 0;
             in.subGop = 3;
             in.unitSelector = 1;
             in.unitCountFrame = 8;
             in.sliceBands = 4;
             in.rowsPerBand = 8;
         },
         {6 | 3 << 8, 7 | 3 << 8, 17}, {6 | 4 << 8, 17 | 1 << 8},
         [](const AvcTaskPlan& p) {
             EXPECT_EQ(4, p.types[6].instances);
             EXPECT_EQ(1, p.types[6].parallelMode);
             EXPECT_EQ(4, p.types[7].instances);
             EXPECT_EQ(4, p.types[17].instances);
             EXPECT_EQ(0, p.types[17].parallelMode);
             // u = 1 and c = 4: K is one object with a second for the parts.
             EXPECT_EQ(2, p.types[12].subInstances);
         }},
        {"external per-picture parameters: the P classes",
         [](AvcTaskPlanInputs& in) {
             in.encodingMode = 16;
             in.externalParams = true;
         },
         {6, 8, 9, 14}, {},
         [](const AvcTaskPlan& p) {
             EXPECT_STREQ("CAvcTaskAP", p.Find(6)->className);
             EXPECT_STREQ("CAvcTaskMP", p.Find(8)->className);
             EXPECT_STREQ("CAvcTaskGP", p.Find(9)->className);
             EXPECT_STREQ("CAvcTaskQP", p.Find(14)->className);
             EXPECT_STREQ("CAvcTaskF", p.Find(16)->className);
             EXPECT_EQ((kPlane + kHalfPlane + 2256 + 31) & ~31u, p.types[6].workingSize);
         }},
        {"GPU search mode: the Z stage and its block",
         [](AvcTaskPlanInputs& in) { in.encodingMode = 2; },
         {10}, {},
         [](const AvcTaskPlan& p) {
             EXPECT_STREQ("CAvcTaskZ", p.Find(10)->className);
             ASSERT_EQ(3u, p.blocks.size());
             EXPECT_EQ(9, p.blocks[0].id);
             EXPECT_EQ(32u, p.blocks[0].bytes);
         }},
        {"intra-only CAVLC with fixed-size units: O, N and H",
         [](AvcTaskPlanInputs& in) {
             in.encodingMode = 16;
             in.cabac = false;
             in.auSizeMode = 2;
         },
         {14, 15, 18}, {},
         [](const AvcTaskPlan& p) {
             EXPECT_STREQ("CAvcTaskO", p.Find(14)->className);
             EXPECT_STREQ("CAvcTaskN", p.Find(15)->className);
             EXPECT_STREQ("CAvcTaskH", p.Find(18)->className);
             EXPECT_EQ(14, p.types[15].partner);
             EXPECT_EQ(15, p.types[14].partneredBy);
             EXPECT_EQ(0u, p.types[15].workingSize);
         }},
        {"a reconstruction store sizes the F stage (4:2:2)",
         [](AvcTaskPlanInputs& in) {
             in.encodingMode = 16;
             in.reconstructionStore = 1;
         },
         {16}, {},
         [](const AvcTaskPlan& p) {
             const uint32_t cw = 1952 * (1088 + 64) + 32;
             EXPECT_EQ((1088 + 64) * (2 * 1920 + 64) + 64 + 2 * cw + 32, p.types[16].workingSize);
         }},
        {"the thread limit caps the F stage",
         [](AvcTaskPlanInputs& in) {
             in.encodingMode = 16;
             in.unitCountFrame = 8;
             in.threadLimit = 3;
         },
         {16 | 2 << 8}, {16 | 3 << 8}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvcTaskPlanInputs in = Hd();
        c.set(in);
        const AvcTaskPlan p = PlanAvcTasks(in);
        for (uint32_t id : c.present)
            EXPECT_TRUE(p.Find(id)) << "id " << (id & 0xFF) << "." << (id >> 8);
        for (uint32_t id : c.absent)
            EXPECT_FALSE(p.Find(id)) << "id " << (id & 0xFF) << "." << (id >> 8);
        if (c.check)
            c.check(p);
    }
}

TEST(TaskPlan, CorePlansTheIntraPipelineOfAnIntraFormat)
{
    // The XAVC 1920x1080 intra class as its preset and checks leave it.
    AvcCoreSettings s;
    deriveEncoderSettings(s, 1031, 0, 4);
    uint32_t counter = 2048;
    ASSERT_EQ(0u, CheckAndCompleteParameters(s, counter, 0));
    ASSERT_EQ(16, s.Get(TVENC_EXP_ENCODING_MODE));
    CAvcEncCore_C core;
    core.Reset();
    ASSERT_TRUE(core.Runtime().BeginPlanning(s.runtimeGroup[2]));
    ASSERT_EQ(0u, core.PlanMemory(&s));
    const AvcTaskPlan& p = core.TaskPlan();
    for (int type : {0, 6, 8, 9, 13, 14, 16, 17, 18})
        EXPECT_TRUE(p.Has(type)) << type;
    for (int type : {10, 11, 12})
        EXPECT_FALSE(p.Has(type)) << type;
    EXPECT_EQ(0, p.store.counts[13]);
}

// The core registers the intra plan's stage units and binds them at boot:
// the loop filter takes one copy per unit (four here) within the thread
// limit, the slice coding one per unit; a plan that needs a unit not built (task E,
// placed by the look-ahead setting) fails the plan, never the pictures.
TEST(TaskPlan, CoreBootsTheIntraUnitsOrFailsAPlanNeedingOthers)
{
    struct Case {
        int threads, lookAhead;
        uint32_t boot;
        int filterCopies;
    };
    for (const Case c : {Case{1, 0, 0u, 1}, Case{8, 0, 0u, 4}, Case{8, 2, uint32_t(TVENC_ERR_PICTURE_OPTION), 0}}) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + " look-ahead " + std::to_string(c.lookAhead));
        AvcCoreSettings s;
        deriveEncoderSettings(s, 1031, 0, 4);
        uint32_t counter = 2048;
        ASSERT_EQ(0u, CheckAndCompleteParameters(s, counter, 0));
        s.runtimeGroup[0] = c.threads;
        s.Set(TVENC_EXP_1068, c.lookAhead);
        CAvcEncCore_C core;
        core.Reset();
        EXPECT_EQ(c.boot, core.Bootup(nullptr, 0, &s));
        if (c.boot == 0) {
            const AvcTaskPlan& p = core.TaskPlan();
            EXPECT_FALSE(p.Has(7));
            EXPECT_EQ(c.filterCopies, p.types[16].instances);
            // Every planned unit exists, bound to its graph entry.
            for (const PlannedUnit& u : p.units) {
                CTQRWorker* w = core.Runtime().FindUnit(int32_t(u.id));
                ASSERT_NE(nullptr, w) << u.className;
                if (u.id == 0)
                    continue;
                const auto* unit = dynamic_cast<CMpxExecTaskUnit*>(w);
                ASSERT_NE(nullptr, unit) << u.className;
                EXPECT_EQ(int(u.id & 0xFF), unit->UnitIndex()) << u.className;
            }
            const auto* graph = static_cast<const TaskGraphEntry*>(core.Runtime().MemoryRow(kRowGraph));
            ASSERT_NE(nullptr, graph);
            EXPECT_EQ(c.filterCopies, graph[16].copies);
            EXPECT_EQ(p.types[13].instances, graph[13].copies);
            EXPECT_EQ(p.types[13].workingSize, graph[13].workingBytes);
        }
        core.Shutdown();
    }
}
