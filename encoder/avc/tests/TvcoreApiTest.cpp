// The exported functions: the calling order, the state rules and the codes
// a caller sees.
#include <cstring>
#include <functional>
#include <string>

#include "CAvcEncGateway.h"
#include "CMpxEncCore_C.h"
#include "TvcoreTestSupport.h"

using namespace tvcore_test;

namespace {

enum class Reached { Opened, Initialised, Sized, Running, InputOut, InputEnded, OutputDone };

// Brings a fresh instance into a state through the calling order.
void Reach(Instance& in, Reached state, tagTVENC_INPUT_FRAME& frame)
{
    if (state == Reached::Opened)
        return;
    ASSERT_EQ(0u, tvencInitialize(in.h(), kSmallIntraType, kSmallIntraKind));
    if (state == Reached::Initialised)
        return;
    int size = -1;
    ASSERT_EQ(0u, tvencGetHeapSize(in.h(), &size));
    if (state == Reached::Sized)
        return;
    ASSERT_EQ(0u, tvencBootup(in.h(), nullptr, 0));
    if (state == Reached::Running)
        return;
    if (state == Reached::InputOut) {
        ASSERT_EQ(0u, tvencGetFrameForInput(in.h(), &frame, 0));
        return;
    }
    ASSERT_EQ(0u, tvencSetEndPoint(in.h()));
    if (state == Reached::InputEnded)
        return;
    tagTVENC_RESULT r{};
    ASSERT_EQ(0u, tvencGetResult(in.h(), &r, 1));
    ASSERT_EQ(2u, r.status);
}

const char* Name(Reached s)
{
    static const char* names[] = {"Opened", "Initialised", "Sized", "Running", "InputOut", "InputEnded", "OutputDone"};
    return names[int(s)];
}

} // namespace

TEST(TvcoreApi, InstanceFreeFunctionsAnswerTheirValues)
{
    int v = 0;
    EXPECT_EQ(0u, tvencGetInstanceSize(&v));
    EXPECT_EQ(8, v);
    EXPECT_EQ(0u, tvencGetApiVersion(&v));
    EXPECT_EQ(5, v);
    EXPECT_EQ(0u, tvencGetVersion(&v));
    EXPECT_EQ(42377000, v);
    EXPECT_EQ(uint32_t(TVENC_ERR_NULL_OUTPUT), tvencGetInstanceSize(nullptr));
    EXPECT_EQ(uint32_t(TVENC_ERR_NULL_OUTPUT), tvencGetApiVersion(nullptr));
    EXPECT_EQ(uint32_t(TVENC_ERR_NULL_OUTPUT), tvencGetVersion(nullptr));
}

TEST(TvcoreApi, CallsByStateFollowTheStateRules)
{
    using Call = std::function<uint32_t(Instance&, tagTVENC_INPUT_FRAME&)>;
    struct Row {
        const char* name;
        Call call;
        uint32_t expect[7]; // Opened .. OutputDone
    };
    tagTVENC_BASIC_PARAM basic{320, 240, 1, 768000, 8008, 240000};
    const Row rows[] = {
        {"SetBasicParam", [&](Instance& i, tagTVENC_INPUT_FRAME&) { return tvencSetBasicParam(i.h(), &basic); },
         {257, 0, 0, 257, 257, 257, 257}},
        {"GetHeapSize", [](Instance& i, tagTVENC_INPUT_FRAME&) { int s; return tvencGetHeapSize(i.h(), &s); },
         {257, 0, 257, 257, 257, 257, 257}},
        {"Bootup", [](Instance& i, tagTVENC_INPUT_FRAME&) { return tvencBootup(i.h(), nullptr, 0); },
         {257, 257, 0, 257, 257, 257, 257}},
        {"GetRuntimeInfo",
         [](Instance& i, tagTVENC_INPUT_FRAME&) { tagTVENC_RUNTIME_INFO r; return tvencGetRuntimeInfo(i.h(), &r); },
         {257, 257, 257, 0, 0, 0, 0}},
        {"GetFrameForInput",
         [](Instance& i, tagTVENC_INPUT_FRAME&) { tagTVENC_INPUT_FRAME f; return tvencGetFrameForInput(i.h(), &f, 0); },
         {257, 257, 257, 0, 0, 257, 257}},
        {"FrameEncode",
         [](Instance& i, tagTVENC_INPUT_FRAME& f) {
             tagTVENC_PIC_TIMING t = Timing(0, 240000, 0);
             return tvencFrameEncode(i.h(), &f, &t, nullptr);
         },
         {257, 257, 257, 257, 0, 257, 257}},
        {"SetEndPoint", [](Instance& i, tagTVENC_INPUT_FRAME&) { return tvencSetEndPoint(i.h()); },
         {257, 257, 257, 0, 257, 257, 257}},
        {"GetResult",
         [](Instance& i, tagTVENC_INPUT_FRAME&) { tagTVENC_RESULT r; return tvencGetResult(i.h(), &r, 1); },
         {257, 257, 257, 0, 0, 0, 257}},
        {"GetAuInfo", [](Instance& i, tagTVENC_INPUT_FRAME&) { tagTVENC_AU_INFO a; return tvencGetAuInfo(i.h(), &a); },
         {257, 257, 257, 384, 384, 384, 257}},
        {"GetStream",
         [](Instance& i, tagTVENC_INPUT_FRAME&) {
             uint8_t bytes[16];
             tagTVENC_STREAM_BUFFER b{bytes, sizeof bytes};
             return tvencGetStream(i.h(), &b);
         },
         {257, 257, 257, 320, 320, 320, 257}},
        {"GetLocalDecodedFrame",
         [](Instance& i, tagTVENC_INPUT_FRAME&) { tagTVENC_INPUT_FRAME f; return tvencGetLocalDecodedFrame(i.h(), &f); },
         {257, 257, 257, 336, 336, 336, 257}},
        {"Initialize", [](Instance& i, tagTVENC_INPUT_FRAME&) { return tvencInitialize(i.h(), kSmallIntraType, kSmallIntraKind); },
         {0, 0, 0, 0, 0, 0, 0}},
        {"GetMvcStream", [](Instance& i, tagTVENC_INPUT_FRAME&) { return tvencGetMvcStream(i.h(), nullptr); },
         {257, 257, 257, 257, 257, 257, 257}},
        {"GetMvcAuInfo", [](Instance& i, tagTVENC_INPUT_FRAME&) { return tvencGetMvcAuInfo(i.h(), nullptr); },
         {257, 257, 257, 257, 257, 257, 257}},
    };
    for (const Row& row : rows) {
        for (int s = 0; s < 7; ++s) {
            Instance in;
            tagTVENC_INPUT_FRAME frame{};
            Reach(in, Reached(s), frame);
            EXPECT_EQ(row.expect[s], row.call(in, frame)) << row.name << " in " << Name(Reached(s));
        }
    }
}

TEST(TvcoreApi, NullHandlesAndArgumentsGetTheirCodes)
{
    void* zero[1] = {nullptr};
    const std::function<uint32_t(void*)> calls[] = {
        [](void* h) { return tvencReleaseInstance(h); },
        [](void* h) { return tvencInitialize(h, 0, 1); },
        [](void* h) { tagTVENC_BASIC_PARAM b; return tvencGetBasicParam(h, &b); },
        [](void* h) { int s; return tvencGetHeapSize(h, &s); },
        [](void* h) { return tvencBootup(h, nullptr, 0); },
        [](void* h) { tagTVENC_INPUT_FRAME f; return tvencGetFrameForInput(h, &f, 0); },
        [](void* h) { return tvencSetEndPoint(h); },
        [](void* h) { tagTVENC_RESULT r; return tvencGetResult(h, &r, 0); },
        [](void* h) { return tvencCancelStream(h); },
        [](void* h) { tagTVENC_NALU_INFO n; return tvencGetNaluInfo(h, &n); },
    };
    for (const auto& call : calls) {
        EXPECT_EQ(uint32_t(TVENC_ERR_NULL_HANDLE), call(nullptr));
        EXPECT_EQ(uint32_t(TVENC_ERR_NULL_HANDLE), call(zero)); // a block whose gateway word is zero
    }

    Instance in;
    ASSERT_EQ(0u, tvencInitialize(in.h(), 0, 1));
    EXPECT_EQ(261u, tvencGetBasicParam(in.h(), nullptr));
    EXPECT_EQ(261u, tvencSetBasicParam(in.h(), nullptr));
    EXPECT_EQ(261u, tvencGetEncParam(in.h(), nullptr));
    EXPECT_EQ(261u, tvencSetEncParam(in.h(), nullptr));
    EXPECT_EQ(261u, tvencGetExParam(in.h(), nullptr, 1));
    tagTVENC_EX_PARAM e = Ex(989, 2);
    EXPECT_EQ(261u, tvencSetExParam(in.h(), &e, -1));
    EXPECT_EQ(261u, tvencGetHeapSize(in.h(), nullptr));
    EXPECT_EQ(258u, tvencInitialize(in.h(), 0x305, 1));
    EXPECT_EQ(258u, tvencInitialize(in.h(), 0, 0x11F));
    EXPECT_EQ(0u, tvencInitialize(in.h(), 0x303, 0x223));
}

TEST(TvcoreApi, CreateWithABlockTooSmallWritesNothing)
{
    uint8_t block[8];
    std::memset(block, 0xA5, sizeof block);
    EXPECT_EQ(uint32_t(TVENC_ERR_NO_MEMORY), tvencCreateInstance(block, 4));
    for (uint8_t b : block)
        EXPECT_EQ(0xA5, b);
    EXPECT_EQ(uint32_t(TVENC_ERR_NULL_HANDLE), tvencCreateInstance(nullptr, 8));
}

TEST(TvcoreApi, SettersAfterBootNeedANewInitialise)
{
    Instance in;
    ASSERT_EQ(0u, in.BootSmall());
    tagTVENC_BASIC_PARAM b{};
    ASSERT_EQ(0u, tvencGetBasicParam(in.h(), &b));
    EXPECT_EQ(257u, tvencSetBasicParam(in.h(), &b));
    EXPECT_EQ(257u, in.Set(989, 2));
    ASSERT_EQ(0u, tvencInitialize(in.h(), kSmallIntraType, kSmallIntraKind));
    EXPECT_EQ(0u, tvencSetBasicParam(in.h(), &b));
    // A new boot reuses the instance: size, boot, and pictures flow again.
    ASSERT_EQ(0u, in.BootSmall());
    tagTVENC_INPUT_FRAME f{};
    EXPECT_EQ(0u, tvencGetFrameForInput(in.h(), &f, 0));
}

TEST(TvcoreApi, HeapSizeIsZeroAndANonZeroHeapFailsTheBoot)
{
    Instance in;
    ASSERT_EQ(0u, tvencInitialize(in.h(), kSmallIntraType, kSmallIntraKind));
    int size = -1;
    ASSERT_EQ(0u, tvencGetHeapSize(in.h(), &size));
    EXPECT_EQ(0, size);
    uint8_t heap[64];
    EXPECT_EQ(uint32_t(TVENC_ERR_HEAP_SIZE), tvencBootup(in.h(), heap, sizeof heap));
    // Back to initialised: the sizing must run again before a boot.
    EXPECT_EQ(257u, tvencBootup(in.h(), nullptr, 0));
    ASSERT_EQ(0u, tvencGetHeapSize(in.h(), &size));
    EXPECT_EQ(0u, tvencBootup(in.h(), nullptr, 0));
    tagTVENC_RUNTIME_INFO info{};
    ASSERT_EQ(0u, tvencGetRuntimeInfo(in.h(), &info));
    EXPECT_EQ(320, info.codedWidth);
    EXPECT_EQ(240, info.codedHeight);
    EXPECT_EQ((1382400u + 7) / 8, info.streamBufferBytes);
}

TEST(TvcoreApi, FramesGoBackOldestFirst)
{
    Instance in;
    EXPECT_EQ(257u, in.Set(989, 2)); // not before the first Initialise
    ASSERT_EQ(0u, tvencInitialize(in.h(), kSmallIntraType, kSmallIntraKind));
    ASSERT_EQ(0u, in.Set(989, 2)); // two in flight, so the end point may come with one out
    int size;
    ASSERT_EQ(0u, tvencGetHeapSize(in.h(), &size));
    ASSERT_EQ(0u, tvencBootup(in.h(), nullptr, 0));
    tagTVENC_INPUT_FRAME a{}, b{};
    ASSERT_EQ(0u, tvencGetFrameForInput(in.h(), &a, 0));
    ASSERT_EQ(0u, tvencGetFrameForInput(in.h(), &b, 0));
    EXPECT_NE(a.plane0, b.plane0);
    EXPECT_EQ(TVENC_FRAME_16_420, a.format);
    EXPECT_EQ(320, a.width);
    EXPECT_EQ(240, a.height);
    tagTVENC_PIC_TIMING t = Timing(0, 240000, 0);
    EXPECT_EQ(352u, tvencFrameEncode(in.h(), &b, &t, nullptr));
    EXPECT_EQ(352u, tvencCancelFrameEncode(in.h(), &b));
    EXPECT_EQ(0u, tvencFrameEncode(in.h(), &a, &t, nullptr));
    EXPECT_EQ(0u, tvencCancelFrameEncode(in.h(), &b));
    // Nothing outstanding: the input side is back to running.
    EXPECT_EQ(257u, tvencFrameEncode(in.h(), &b, &t, nullptr));
    EXPECT_EQ(0u, tvencSetEndPoint(in.h()));
    EXPECT_EQ(257u, tvencGetFrameForInput(in.h(), &a, 0));
}

TEST(TvcoreApi, AFullRingRefusesBeforeTakingAFrame)
{
    Instance in;
    ASSERT_EQ(0u, in.BootSmall());
    int n = 0;
    ASSERT_EQ(0u, tvencGetNumFrameForInput(in.h(), &n));
    EXPECT_EQ(4, n); // the ring's four places, though the pool holds more
    tagTVENC_INPUT_FRAME f[5]{};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(0u, tvencGetFrameForInput(in.h(), &f[i], 0));
    ASSERT_EQ(0u, tvencGetNumFrameForInput(in.h(), &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(800u, tvencGetFrameForInput(in.h(), &f[4], 0));
    EXPECT_EQ(800u, tvencGetFrameForInput(in.h(), &f[4], 1));
    // Every frame taken can still be handed back.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0u, tvencCancelFrameEncode(in.h(), &f[i]));
    ASSERT_EQ(0u, tvencGetNumFrameForInput(in.h(), &n));
    EXPECT_EQ(4, n);
}

TEST(TvcoreApi, ResultWaitModesAndOutputDone)
{
    Instance in;
    ASSERT_EQ(0u, in.BootSmall());
    tagTVENC_RESULT r{};
    EXPECT_EQ(261u, tvencGetResult(in.h(), &r, 3));
    EXPECT_EQ(261u, tvencGetResult(in.h(), &r, -1));
    EXPECT_EQ(261u, tvencGetResult(in.h(), nullptr, 0));
    EXPECT_EQ(0u, tvencGetResult(in.h(), &r, 0)); // nothing outstanding: the counts at once
    EXPECT_EQ(0u, r.status);
    for (uint32_t i = 0; i < 3; ++i) {
        tagTVENC_INPUT_FRAME f{};
        ASSERT_EQ(0u, tvencGetFrameForInput(in.h(), &f, 1));
        tagTVENC_PIC_TIMING t = Timing(i * 8008, 240000, i);
        ASSERT_EQ(0u, tvencFrameEncode(in.h(), &f, &t, nullptr));
    }
    ASSERT_EQ(0u, tvencSetEndPoint(in.h()));
    // Each picture comes out as an access unit, the end after them all.
    Exports api{in.h()};
    const Drained d = DrainResults(api);
    EXPECT_EQ(3, d.coded);
    EXPECT_EQ(0, d.failed);
    EXPECT_EQ(2u, d.last.status);
    EXPECT_EQ(0u, d.last.auInfoCount);
    EXPECT_EQ(0u, d.last.streamCount);
    EXPECT_EQ(257u, tvencGetResult(in.h(), &r, 0));
    EXPECT_EQ(257u, tvencCancelAuInfo(in.h()));
    EXPECT_EQ(257u, tvencGetMvcStream(in.h(), nullptr));
}

TEST(TvcoreApi, AnInterlacedStreamFailsItsPlanAtBoot)
{
    // Field coding has no intra-only set-up, and the units of the other
    // modes are not built: the boot fails with the plan's code and the
    // instance is back to initialised. (The field timing checks of
    // FrameEncode are out of reach until such a stream boots.)
    Instance in;
    ASSERT_EQ(0u, tvencInitialize(in.h(), 0, 259)); // 720x480 interlaced
    int size;
    ASSERT_EQ(0u, tvencGetHeapSize(in.h(), &size));
    EXPECT_EQ(uint32_t(TVENC_ERR_PICTURE_OPTION), tvencBootup(in.h(), nullptr, 0));
    EXPECT_EQ(257u, tvencBootup(in.h(), nullptr, 0));
    tagTVENC_INPUT_FRAME f{};
    EXPECT_EQ(257u, tvencGetFrameForInput(in.h(), &f, 0));
}

TEST(TvcoreApi, ReleaseStopsTheCoreAndForgetsTheGateway)
{
    void* block[1] = {nullptr};
    ASSERT_EQ(0u, tvencCreateInstance(block, 8));
    tagTVENC_EX_PARAM e = Ex(989, 2);
    ASSERT_EQ(0u, tvencInitialize(block, kSmallIntraType, kSmallIntraKind));
    ASSERT_EQ(0u, tvencSetExParam(block, &e, 1));
    int size;
    ASSERT_EQ(0u, tvencGetHeapSize(block, &size));
    ASSERT_EQ(0u, tvencBootup(block, nullptr, 0));
    tagTVENC_INPUT_FRAME f{};
    ASSERT_EQ(0u, tvencGetFrameForInput(block, &f, 0));
    EXPECT_EQ(0u, tvencReleaseInstance(block));
    EXPECT_EQ(nullptr, block[0]);
    EXPECT_EQ(uint32_t(TVENC_ERR_NULL_HANDLE), tvencReleaseInstance(block));
}

// The gateway itself, for what the exports cannot reach.
TEST(TvcoreGateway, CreatedStateRefusesEverythingButCreate)
{
    tvcore::CAvcEncGateway g;
    tagTVENC_BASIC_PARAM b{};
    EXPECT_EQ(257u, g.GetBasicParam(&b));
    EXPECT_EQ(257u, g.ReleaseInstance());
    EXPECT_EQ(257u, g.Initialize(0, 1));
    EXPECT_EQ(uint32_t(TVENC_ERR_NO_MEMORY), g.CreateInstance(7));
    EXPECT_EQ(1u, g.MainState());
    EXPECT_EQ(0u, g.CreateInstance(8));
    EXPECT_EQ(2u, g.MainState());
}

TEST(TvcoreGateway, AFieldPairStreamFailsItsPlanAndReleasesTheCore)
{
    // Interlaced type 0 plans units that are not built: the boot fails with
    // the plan's code and the gateway keeps no running core.
    tvcore::CAvcEncGateway g;
    ASSERT_EQ(0u, g.CreateInstance(8));
    ASSERT_EQ(0u, g.Initialize(0, 259));
    tagTVENC_EX_PARAM direct = Ex(1068, 0);
    ASSERT_EQ(0u, g.SetExParam(&direct, 1));
    int size;
    ASSERT_EQ(0u, g.GetHeapSize(&size));
    EXPECT_EQ(uint32_t(TVENC_ERR_PICTURE_OPTION), g.Bootup(nullptr, 0));
    EXPECT_EQ(uint32_t(TVENC_STATE_INITIALISED), g.MainState());
}

TEST(TvcoreGateway, ABootThatNeedsParallelUnitEncodersFailsItsCheck)
{
    tvcore::CAvcEncGateway g;
    ASSERT_EQ(0u, g.CreateInstance(8));
    ASSERT_EQ(0u, g.Initialize(1030, 533));
    const tagTVENC_EX_PARAM four[] = {Ex(7647, 4), Ex(989, 1)};
    ASSERT_EQ(0u, g.SetExParam(four, 2));
    int size;
    ASSERT_EQ(0u, g.GetHeapSize(&size));
    const uint32_t rc = g.Bootup(nullptr, 0);
    EXPECT_GT(rc, 2322u);
    EXPECT_LE(rc, 2559u);
    EXPECT_EQ(nullptr, g.Core());
    EXPECT_EQ(uint32_t(TVENC_STATE_INITIALISED), g.MainState());
    // One unit encoder: the standard core.
    const tagTVENC_EX_PARAM one = Ex(7647, 1);
    ASSERT_EQ(0u, g.SetExParam(&one, 1));
    ASSERT_EQ(0u, g.GetHeapSize(&size));
    EXPECT_EQ(0u, g.Bootup(nullptr, 0));
    EXPECT_NE(nullptr, dynamic_cast<tvcore::CMpxEncCore_C*>(g.Core()));
    // Type 1024 allows no second unit encoder at all: the sizing fails.
    ASSERT_EQ(0u, g.Initialize(1024, 64));
    ASSERT_EQ(0u, g.GetHeapSize(&size));
    ASSERT_EQ(0u, g.Initialize(1024, 64));
    ASSERT_EQ(0u, g.SetExParam(four, 2));
    EXPECT_GT(g.GetHeapSize(&size), 2322u);
}

TEST(TvcoreGateway, UserPayloadsAreCopiedWhole)
{
    tvcore::CAvcEncGateway g;
    ASSERT_EQ(0u, g.CreateInstance(8));
    ASSERT_EQ(0u, g.Initialize(kSmallIntraType, kSmallIntraKind));
    const tagTVENC_EX_PARAM mode[] = {Ex(47024, 1), Ex(1068, 0)};
    ASSERT_EQ(0u, g.SetExParam(mode, 2));
    int size;
    ASSERT_EQ(0u, g.GetHeapSize(&size));
    ASSERT_EQ(0u, g.Bootup(nullptr, 0));
    tagTVENC_SEI_PAYLOAD payload{};
    payload.length = 277; // one byte more than a payload holds
    tagTVENC_PIC_OPTION option{};
    option.qp = -999;
    option.seiCount = 1;
    option.sei[0] = &payload;
    tagTVENC_INPUT_FRAME f{};
    ASSERT_EQ(0u, g.GetFrameForInput(&f, 0));
    tagTVENC_PIC_TIMING t = Timing(0, 240000, 0);
    EXPECT_EQ(261u, g.FrameEncode(&f, &t, &option));
    EXPECT_EQ(1, g.RingCount()); // the frame is still offered
    payload.length = 276;
    std::memset(payload.data, 0x5A, sizeof payload.data);
    EXPECT_EQ(0u, g.FrameEncode(&f, &t, &option));
    EXPECT_EQ(0, g.RingCount());
}

TEST(TvcoreGateway, EndPointInTimingModeSubmitsTheLastPictureWithTheEndFlag)
{
    // Type 0 pairs submissions: each picture goes one step late.
    tvcore::CAvcEncGateway g;
    ASSERT_EQ(0u, g.CreateInstance(8));
    ASSERT_EQ(0u, g.Initialize(kSmallIntraType, kSmallIntraKind));
    const tagTVENC_EX_PARAM timing = Ex(1068, 1);
    ASSERT_EQ(0u, g.SetExParam(&timing, 1));
    int size;
    ASSERT_EQ(0u, g.GetHeapSize(&size));
    ASSERT_EQ(0u, g.Bootup(nullptr, 0));
    auto* core = dynamic_cast<tvcore::CMpxEncCore_C*>(g.Core());
    ASSERT_NE(nullptr, core);
    for (uint32_t i = 0; i < 2; ++i) {
        tagTVENC_INPUT_FRAME f{};
        ASSERT_EQ(0u, g.GetFrameForInput(&f, 0));
        tagTVENC_PIC_TIMING t = Timing(i * 8008, 240000, i);
        ASSERT_EQ(0u, g.FrameEncode(&f, &t, nullptr));
        EXPECT_EQ(int(i), core->PicturesSubmitted());
    }
    ASSERT_EQ(0u, g.SetEndPoint());
    EXPECT_EQ(2, core->PicturesSubmitted()); // the held picture, carrying the end flag
    // The first lasts until the second began; the last one nominal frame.
    const tvcore::MpxPictureRecord* records = core->Pool().records;
    EXPECT_EQ(8008, records[0].duration.ticks);
    EXPECT_EQ(0u, records[0].flags & 8);
    EXPECT_EQ(8008, records[1].duration.ticks);
    EXPECT_EQ(12u, records[1].flags & 12);
    tagTVENC_RESULT r{};
    // Both pictures come out coded, then the end; the output side is done.
    const Drained d = DrainResults(g);
    EXPECT_EQ(2, d.coded);
    EXPECT_EQ(0, d.failed);
    EXPECT_EQ(2u, d.last.status);
    EXPECT_EQ(uint32_t(TVENC_STATE_OUTPUT_DONE), g.OutputState());
}
