// The rate controller's picture flow: window depth, entries after the end,
// a full window, replacement entries and the QPs of a step ratio.
#include <gtest/gtest.h>

#include "MpxRcController.h"

using namespace tvcore;

namespace {

struct ControllerFlow : ::testing::Test {
    std::unique_ptr<MpxRcController> c = std::make_unique<MpxRcController>();
    MpxPictureInfo cfg;
    void SetUp() override
    {
        MpxRcController::Init(*c);
        cfg.timeScale = 60000, cfg.timeUnit = 1001, cfg.pictureStructure = 0, cfg.periodSeconds = 1;
        cfg.mbCount = 8160, cfg.chromaFormat = 2, cfg.intraFrameBytes = 472576;
        cfg.rcEnabled = 0, cfg.qpI = 20, cfg.qpP = 22, cfg.qpB = 24;
        cfg.preloadLast = 3; // four slots
        cfg.minPending = 3;
    }
    static MpxRcHistoryEntry Entry(int id, int type, uint8_t flags = 0)
    {
        MpxRcHistoryEntry e;
        e.pictureId = id, e.pictureType = type, e.flags = flags, e.isIdr = type == 0;
        e.structure = 0, e.intraCost = 1000, e.interCost = 400;
        return e;
    }
};

} // namespace

TEST_F(ControllerFlow, WindowFillsBeforeAPictureBegins)
{
    ASSERT_EQ(c->SetupStream(cfg), 0u);
    for (int id = 0; id < 3; ++id) {
        const MpxRcHistoryEntry e = Entry(id, id == 0 ? 0 : 1);
        EXPECT_EQ(c->AddEntry(&e), 0u);
        EXPECT_EQ(c->CanBeginPicture(), 0) << id;
    }
    const MpxRcHistoryEntry e3 = Entry(3, 1);
    EXPECT_EQ(c->AddEntry(&e3), 0u);
    EXPECT_EQ(c->CanBeginPicture(), 1);
    // Costs gain one unit per macroblock, inter costs quartered first.
    EXPECT_EQ(c->pending.Held(0)->intraCost, 1000 + 8160);
    EXPECT_EQ(c->pending.Held(0)->interCost, 100 + 8160);

    // A fifth entry finds no free slot: reported, not silently dropped.
    testing::internal::CaptureStderr();
    const MpxRcHistoryEntry e4 = Entry(4, 1);
    EXPECT_EQ(c->AddEntry(&e4), MpxRcController::kEntryDropped);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("dropped look-ahead entry of picture 4"), std::string::npos);
    EXPECT_EQ(c->PendingCount(), 4);

    int id = -1, qp = -1, modelQp = -1;
    ASSERT_EQ(c->BeginPicture(id, qp, modelQp, nullptr, nullptr), 0u);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(qp, 20); // rate control off: the fixed QP of the type
    ASSERT_EQ(c->EndPicture(0, 0, 1000, 1000, 100, 0, 20, 20, 0, 0), 0u);
    EXPECT_EQ(c->CanBeginPicture(), 0); // three left: more needed

    // The end entry lets the rest be coded one by one; later entries are refused.
    const MpxRcHistoryEntry end = Entry(5, 1, MpxRcHistoryEntry::kFlagEnd);
    EXPECT_EQ(c->AddEntry(&end), 0u);
    EXPECT_EQ(c->endReached, 1);
    EXPECT_EQ(c->AddEntry(&e4), MpxRcController::kEntryAfterEnd);
    EXPECT_EQ(c->AddEntry(nullptr), 0u);
    for (int left = 4; left > 0; --left) {
        EXPECT_EQ(c->CanBeginPicture(), 1) << left;
        ASSERT_EQ(c->BeginPicture(id, qp, modelQp, nullptr, nullptr), 0u);
        EXPECT_EQ(qp, 22);
        c->EndPicture(1, 0, 1000, 1000, 100, 0, 22, 22, 0, 0);
    }
    EXPECT_EQ(c->PendingCount(), 0);
}

TEST_F(ControllerFlow, DepthLimitsAndNoSlots)
{
    cfg.preloadLast = 61;
    EXPECT_EQ(c->SetupStream(cfg), MpxRcController::kSetupFailure);
    EXPECT_EQ(c->pending.capacity, 0);
    cfg.preloadLast = 60;
    EXPECT_EQ(c->SetupStream(cfg), 0u);
    EXPECT_EQ(c->done.count, 61);

    MpxRcController::Init(*c);
    cfg.preloadLast = -1;
    cfg.minPending = 0;
    ASSERT_EQ(c->SetupStream(cfg), 0u);
    const MpxRcHistoryEntry e = Entry(0, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c->AddEntry(&e), MpxRcController::kEntryDropped);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c->PendingCount(), 0);
    EXPECT_EQ(c->CanBeginPicture(), 0);
}

TEST_F(ControllerFlow, ReplacementKeepsTheLookAheadsKeyFields)
{
    cfg.preloadLast = 0;
    cfg.minPending = 0;
    ASSERT_EQ(c->SetupStream(cfg), 0u);
    MpxRcHistoryEntry e = Entry(0, 0);
    e.pulldown = 3, e.refLevel = 0;
    ASSERT_EQ(c->AddEntry(&e), 0u);
    MpxRcHistoryEntry repl = Entry(9, 2);
    repl.isIdr = 0, repl.pulldown = 5, repl.refLevel = 2, repl.intraCost = 7;
    int id, qp, modelQp;
    ASSERT_EQ(c->BeginPicture(id, qp, modelQp, &repl, nullptr), 0u);
    const MpxRcHistoryEntry& now = *c->pending.Held(0);
    EXPECT_EQ(id, 9);
    EXPECT_EQ(now.isIdr, 1);
    EXPECT_EQ(now.pulldown, 3);
    EXPECT_EQ(now.refLevel, 1); // kept 0, then classified as a key picture's class
    EXPECT_EQ(now.intraCost, 7 + 8160);
    EXPECT_EQ(qp, 24); // the replacement's type
}

TEST_F(ControllerFlow, ModelRatioBeyondQp51)
{
    cfg.rcEnabled = 1, cfg.rcKind = 1, cfg.xavcIntra = 1;
    cfg.preloadLast = 0, cfg.minPending = 0;
    struct Case {
        int limit51, qp, modelQp;
    } cases[] = {{1, 51, 60}, {0, 51, 51}};
    for (const Case& k : cases) {
        MpxRcController::Init(*c);
        cfg.limitStepTo51 = k.limit51;
        cfg.maxStepRatio = 362.0;
        ASSERT_EQ(c->SetupStream(cfg), 0u);
        MpxRcHistoryEntry e = Entry(0, 0);
        // Activity for a step ratio of about 1000 (1.81 per 1.4e7 units).
        e.lumaActivity = int64_t(1000 / 1.8103773438849644 * 1.4e7);
        e.chromaActivity = 0;
        ASSERT_EQ(c->AddEntry(&e), 0u);
        int id, qp, modelQp;
        ASSERT_EQ(c->BeginPicture(id, qp, modelQp, nullptr, nullptr), 0u);
        EXPECT_EQ(qp, k.qp) << k.limit51;
        EXPECT_EQ(modelQp, k.modelQp) << k.limit51;
    }
}
