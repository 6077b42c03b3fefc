// The core's picture flow: input frames out and back, messages to the task
// realizer, and the output queues, with the AVC stand-in realizer and with a
// test realizer that returns access units.
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "AvcCoreSettings.h"
#include "CAvcBufferControlCommon.h"
#include "CAvcEncCore_C.h"
#include "CAvcTaskRealizer.h"
#include "ParameterChecks.h"
#include "PresetDefaults.h"

using namespace tvcore;
using namespace std::chrono_literals;

namespace {

AvcCoreSettings Settings(uint32_t type, uint32_t kind)
{
    AvcCoreSettings s;
    deriveEncoderSettings(s, type, kind, 2);
    uint32_t counter = 2048;
    EXPECT_EQ(0u, CheckAndCompleteParameters(s, counter, 0));
    s.runtimeGroup[2] = 3;
    return s;
}

std::atomic<bool> gHold{false};

// Returns each picture as an access unit of 10 + sequence bytes, in the
// request's stream buffer or, while it has them, in one of the pool's.
class UnitRealizer : public CMpxTaskRealizer {
public:
    static CTQRWorker* Construct(void* b, void*) { return new (b) UnitRealizer(); }
    static void Destroy(CTQRWorker* u) { u->~CTQRWorker(); }

protected:
    CMpxBufferControl* CreateBufferControl() override { return tvcore::CreateBufferControl(16); }
    void RunPicture(const MasterMessage& q, MasterMessage& r) override
    {
        for (int guard = 0; gHold.load() && guard < 2000; ++guard)
            std::this_thread::sleep_for(1ms);
        const auto* pool = static_cast<const PicturePool*>(settingsReference_);
        r.lastOutput = q.flags & 1;
        auto* record = static_cast<MpxPictureRecord*>(q.second);
        if (!q.first || !record)
            return;
        uint8_t* stream = static_cast<uint8_t*>(q.third);
        if (!stream && stockStreams_ < pool->plan.streamBuffers)
            stream = pool->StreamBuffer(stockStreams_++);
        void* recon = q.fourth;
        if (!recon && stockRecon_ < pool->plan.reconstructionBuffers)
            recon = pool->ReconstructionFrame(stockRecon_++);
        const bool firstOfPair = (record->structureWord & 1) && (record->code == 1 || record->code == 3);
        r.fourth = record;
        r.third = firstOfPair ? nullptr : q.first;
        if (stream) {
            record->codedBytes = 10 + q.sequence;
            std::memset(stream, int('a' + q.sequence % 26), record->codedBytes);
            r.first = stream;
            r.flags |= 1;
        }
        if (recon) {
            r.second = recon;
            r.flags |= 2;
        }
    }

private:
    int stockStreams_ = 0, stockRecon_ = 0;
};

class UnitCore : public CMpxEncCore_C {
public:
    int inputFrames = 3;
    int reconstructionBuffers = 2;

protected:
    uint32_t PlanTasks(AvcCoreSettings*) override
    {
        graph_[0].copies = 1;
        unitIds_[0] = 0;
        unitCount_ = 1;
        return Runtime().RegisterUnit(0, 0, &UnitRealizer::Construct, &UnitRealizer::Destroy,
                                      int32_t(sizeof(UnitRealizer)), nullptr);
    }
    PoolPlan PlanPool(const AvcCoreSettings& s) const override
    {
        PoolPlan p = CMpxEncCore_C::PlanPool(s);
        p.inputFrames = inputFrames;
        p.streamBuffers = 2;
        p.reconstructionBuffers = reconstructionBuffers;
        p.streamBytes = 64;
        return p;
    }
};

struct Taken {
    CMpxP16Frame* frame = nullptr;
    MpxPictureRecord* first = nullptr;
    MpxPictureRecord* second = nullptr;
};

Taken Take(CMpxEncCore& core, int wait = 0)
{
    Taken t;
    EXPECT_EQ(0u, core.GetFrameForInput(&t.frame, &t.first, &t.second, wait));
    return t;
}

template <class F>
bool Within(std::future<F>& f, std::chrono::milliseconds d)
{
    return f.wait_for(d) == std::future_status::ready;
}

// Binds a realizer outside a running core: no memory rows, as before a boot.
uint32_t BindOutsideCore(CMpxTaskRealizer& realizer)
{
    const MpxMsgPayload bind = ToPayload(MasterMessage{});
    MpxMsgPayload reply{};
    realizer.HandleRequest(reply, &bind);
    return FromPayload(reply).result;
}

class NoControlRealizer : public CAvcTaskRealizer {
public:
    NoControlRealizer() : CAvcTaskRealizer(nullptr) {}

protected:
    CMpxBufferControl* CreateBufferControl() override { return nullptr; } // as when memory is short
};

} // namespace

// Each bind makes the buffer control its encoding mode selects, compared as
// an unsigned number; without one the bind fails with the allocation code.
TEST(TvcoreRealizer, BindCreatesTheBufferControlOfTheEncodingMode)
{
    using K = MpxBufferControlKind;
    const struct {
        int32_t mode;
        K kind;
    } cases[] = {{0, K::X86},      {8, K::X86},      {256, K::X86},     {9, K::General},  {16, K::Intra},
                 {17, K::General}, {255, K::General}, {257, K::General}, {-999, K::General}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        AvcIntraCodingPlan plan;
        plan.encodingMode = c.mode;
        CAvcTaskRealizer realizer(&plan);
        EXPECT_EQ(0u, BindOutsideCore(realizer));
        const auto* made = dynamic_cast<const CAvcBufferControlCommon*>(realizer.BufferControl());
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(c.kind, made->Kind());
        // A later bind replaces it with the variant of the mode then current.
        plan.encodingMode = c.kind == K::Intra ? 0 : 16;
        EXPECT_EQ(0u, BindOutsideCore(realizer));
        made = dynamic_cast<const CAvcBufferControlCommon*>(realizer.BufferControl());
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(c.kind == K::Intra ? K::X86 : K::Intra, made->Kind());
    }

    NoControlRealizer failing;
    EXPECT_EQ(0x81000000u, BindOutsideCore(failing));
    EXPECT_EQ(0x81000000u, failing.status & 0x81000000u);
    EXPECT_EQ(nullptr, failing.BufferControl());
}

TEST(TvcoreCore, APlanNeedingUnitsNotBuiltFailsTheBoot)
{
    // Progressive and interlaced mode 0: their pipeline units are not built,
    // so the boot stops at the plan instead of starting a realizer that
    // never finishes a picture; no frame is handed out.
    for (uint32_t kind : {1u, 259u}) {
        SCOPED_TRACE(kind);
        AvcCoreSettings s = Settings(0, kind);
        ASSERT_EQ(0, s.Get(TVENC_EXP_ENCODING_MODE));
        CAvcEncCore_C core;
        core.Reset();
        EXPECT_EQ(uint32_t(TVENC_ERR_PICTURE_OPTION), core.Bootup(nullptr, 0, &s));
        int free = -1;
        core.GetNumFrameForInput(&free);
        EXPECT_LE(free, 0);
        core.Shutdown();
    }
}

TEST(TvcoreCore, AccessUnitsComeOutWholeOrNotAtAll)
{
    AvcCoreSettings s = Settings(0, 1);
    UnitCore core;
    ASSERT_EQ(0u, core.Bootup(nullptr, 0, &s));
    tagTVENC_RESULT r{};
    Taken t = Take(core);
    ASSERT_EQ(0u, core.FrameEncode(t.frame, t.first, 0));
    ASSERT_EQ(0u, core.GetResult(&r, 2));
    EXPECT_EQ(1u, r.streamCount);
    EXPECT_EQ(1u, r.auInfoCount);
    EXPECT_EQ(1u, r.localDecodedCount);
    uint8_t bytes[64];
    tagTVENC_STREAM_BUFFER b{bytes, 9}; // one byte short of the unit
    EXPECT_EQ(304u, core.GetStream(&b));
    EXPECT_EQ(0u, b.size);
    EXPECT_EQ(304u, core.GetStream(&b)); // a 0-byte buffer, and the unit is still there
    b.size = sizeof bytes;
    ASSERT_EQ(0u, core.GetStream(&b));
    EXPECT_EQ(10u, b.size);
    EXPECT_EQ('a', bytes[0]);
    EXPECT_EQ(320u, core.GetStream(&b));
    tagTVENC_AU_INFO info{};
    EXPECT_EQ(0u, core.GetAuInfo(&info));
    EXPECT_EQ(384u, core.GetAuInfo(&info));
    tagTVENC_INPUT_FRAME held{}, other{};
    ASSERT_EQ(0u, core.GetLocalDecodedFrame(&held));
    EXPECT_EQ(336u, core.GetLocalDecodedFrame(&other));
    other = held;
    other.plane0 = static_cast<uint16_t*>(held.plane0) + 1;
    EXPECT_EQ(261u, core.ReleaseLocalDecodedFrame(&other));
    EXPECT_EQ(0u, core.ReleaseLocalDecodedFrame(&held));
    // The buffers came back as credits: the next picture uses them again.
    t = Take(core);
    ASSERT_EQ(0u, core.FrameEncode(t.frame, t.first, 0));
    ASSERT_EQ(0u, core.GetResult(&r, 2));
    EXPECT_EQ(1u, r.streamCount);
    EXPECT_EQ(0u, core.GetStream(nullptr)); // dropped, its buffer free for reuse
    EXPECT_EQ(320u, core.GetStream(&b));
}

TEST(TvcoreCore, BackPressureHoldsTheCallerWhereItMust)
{
    AvcCoreSettings s = Settings(0, 1);
    UnitCore core;
    core.inputFrames = 7;
    core.reconstructionBuffers = 0;
    ASSERT_EQ(0u, core.Bootup(nullptr, 0, &s));
    tagTVENC_RESULT r{};

    // 1. The result wait: mode 2 blocks until the realizer replies.
    gHold = true;
    Taken t = Take(core);
    ASSERT_EQ(0u, core.FrameEncode(t.frame, t.first, 0));
    auto result = std::async(std::launch::async, [&] { return core.GetResult(&r, 2); });
    EXPECT_FALSE(Within(result, 30ms));
    // 2. The realizer queue: four places while the realizer is busy.
    std::vector<Taken> frames;
    for (int i = 0; i < 5; ++i)
        frames.push_back(Take(core));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(0u, core.FrameEncode(frames[size_t(i)].frame, frames[size_t(i)].first, 0));
    auto fifth = std::async(std::launch::async, [&] { return core.FrameEncode(frames[4].frame, frames[4].first, 0); });
    EXPECT_FALSE(Within(fifth, 30ms));
    // 3. The free input frames: none left, a waiting take blocks.
    Taken last = Take(core);
    auto waitingTake = std::async(std::launch::async, [&] { return Take(core, 1).frame != nullptr; });
    EXPECT_FALSE(Within(waitingTake, 30ms));
    gHold = false;
    ASSERT_TRUE(Within(result, 2000ms));
    EXPECT_EQ(0u, result.get());
    ASSERT_TRUE(Within(fifth, 2000ms));
    EXPECT_EQ(0u, fifth.get());
    // Replies bring frames back; the waiting take gets one.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(0u, core.GetResult(&r, 2));
    ASSERT_TRUE(Within(waitingTake, 2000ms));
    EXPECT_TRUE(waitingTake.get());
    // 4. The output buffers: both streams wait for the caller and their
    // pairs are free again, so the next picture waits until one is taken.
    EXPECT_EQ(2u, r.streamCount);
    auto credit = std::async(std::launch::async, [&] { return core.FrameEncode(last.frame, last.first, 0); });
    EXPECT_FALSE(Within(credit, 30ms));
    ASSERT_EQ(0u, core.GetStream(nullptr));
    ASSERT_TRUE(Within(credit, 2000ms));
    EXPECT_EQ(0u, credit.get());
}

