#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "CutoutController.h"
#include "PgmController.h"

namespace {

CutoutKeyPoint point(float x, float y, float zoom)
{
    CutoutKeyPoint p;
    p.x = x;
    p.y = y;
    p.zoom = zoom;
    p.bValid = true;
    return p;
}

CutoutKeyPoint withStill(CutoutKeyPoint p, float sx, float sy, float sz)
{
    p.stillX = sx;
    p.stillY = sy;
    p.stillZoom = sz;
    p.bStillFlag = true;
    p.bHasStill = true;
    return p;
}

struct KeyFrameStore : ::testing::Test {
    const QString local = QStringLiteral("15000002");
    const ClipNum clip = ClipNum(1, 0, 0, 2);  // "211B"
    std::shared_ptr<PgmController> pgm = std::make_shared<PgmController>(nullptr, 1, 1);
    std::unique_ptr<CutoutController> ctl;
    void SetUp() override
    {
        qRegisterMetaType<CutoutCtrlKeyFrames>("CutoutCtrlKeyFrames");
        AppClipManager *cache = AppClipManager::instance();
        cache->setLocalServerId(local);
        AppClipObj *obj = cache->getLocalClip(clip);
        ASSERT_NE(obj, nullptr);
        obj->frameRate = 25;
        obj->startTc = 0x01000000;  // 01:00:00:00
        obj->inTc = 0x01000000;
        obj->outTc = 0x01001000;  // 01:00:16:00
        obj->duration = 500;
        obj->clipState = 2;
        ctl = std::make_unique<CutoutController>(pgm);
        ctl->setServerId(local);
        pgm->m_iSourceType = 2;
        pgm->m_strClipServerId = local;
        pgm->m_clipNum = clip;
        ctl->setCurrentClip(clip);
    }
    void TearDown() override { AppClipManager::instance()->clearLocalClips(); }
};

TEST_F(KeyFrameStore, WireFormRoundTripKeepsOrDropsStills)
{
    QMap<int, CutoutKeyPoint> kf;
    kf.insert(40, withStill(point(1000, 500, 250), 1200, 600, 300));
    kf.insert(10, point(1920, 1080, 100));
    const CutoutCtrlKeyFrames set = CutoutController::toCtrlKeyFrames(kf);
    ASSERT_EQ(set.size(), 2);
    EXPECT_EQ(set[0].frame, 10);  // ascending frames
    EXPECT_EQ(set[1].frame, 40);
    EXPECT_TRUE(set[1].stillIn && set[1].stillOut);
    EXPECT_EQ(set[1].stillZ, 300.0f);

    const QMap<int, CutoutKeyPoint> kept = ctl->fromCtrlKeyFrames(clip, set, false, QString());
    const QMap<int, CutoutKeyPoint> dropped = ctl->fromCtrlKeyFrames(clip, set, true, QString());
    for (const auto *m : {&kept, &dropped}) {
        ASSERT_EQ(m->keys(), (QList<int>{10, 40}));
        EXPECT_EQ(m->value(40).x, 1000.0f);
        EXPECT_EQ(m->value(40).zoom, 250.0f);
        EXPECT_TRUE(m->value(40).bValid);
    }
    EXPECT_EQ(kept.value(40).strTc, QStringLiteral("01:00:01:15"));  // start + 40 frames at 25 fps
    EXPECT_TRUE(kept.value(40).bHasStill);
    EXPECT_EQ(kept.value(40).stillX, 1200.0f);
    EXPECT_FALSE(dropped.value(40).bHasStill);
    EXPECT_FALSE(dropped.value(40).bStillFlag);
    EXPECT_EQ(dropped.value(40).stillX, -1.0f);
    EXPECT_EQ(dropped.value(40).stillZoom, -1.0f);
}

TEST_F(KeyFrameStore, RepeatedFrameFromManagerKeepsLaterElement)
{
    CutoutCtrlKeyFrames set(2);
    set[0].frame = set[1].frame = 7;
    set[0].ptX = 100;
    set[1].ptX = 200;
    const QMap<int, CutoutKeyPoint> kf = ctl->fromCtrlKeyFrames(clip, set, false, QString());
    ASSERT_EQ(kf.size(), 1);
    EXPECT_EQ(kf.value(7).x, 200.0f);
    // Without the clip's information nothing can be named.
    EXPECT_TRUE(ctl->fromCtrlKeyFrames(ClipNum(), set, false, QString()).isEmpty());
}

TEST_F(KeyFrameStore, StillsOfAnotherServersSourceAreDropped)
{
    CutoutCtrlKeyFrames set(1);
    set[0].frame = 3;
    set[0].stillOut = true;
    set[0].stillX = 11;
    EXPECT_TRUE(ctl->fromCtrlKeyFrames(clip, set, false, QString()).value(3).bHasStill);
    // The clip information comes from the local cache; only the source's
    // server differs.
    pgm->m_strClipServerId = QStringLiteral("15000003");
    EXPECT_FALSE(ctl->fromCtrlKeyFrames(clip, set, false, local).value(3).bHasStill);
}

TEST_F(KeyFrameStore, MadeClipSetNeedsServerMapAndValidClip)
{
    QMap<int, CutoutKeyPoint> kf;
    kf.insert(5, point(100, 200, 150));
    QSignalSpy spy(ctl.get(), &CutoutController::sigUpdateCutoutData);
    ASSERT_TRUE(spy.isValid());
    struct Case { ClipNum clip; QString server; QMap<int, CutoutKeyPoint> map; };
    const Case refused[] = {
        {ClipNum(0, 1, 2, 1), QString(), kf},
        {ClipNum(0, 1, 2, 1), local, {}},
        {ClipNum(), local, kf},
    };
    for (const Case &c : refused)
        ctl->updateClipCutoutData(c.clip, c.server, c.map);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(ctl->cutoutData().isEmpty());

    ctl->updateClipCutoutData(ClipNum(0, 1, 2, 1), QStringLiteral("15000003"), kf);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral("123A"));
    EXPECT_EQ(spy[0][2].toString(), QStringLiteral("15000003"));
    ASSERT_EQ(ctl->localCutoutData(QStringLiteral("123A")).size(), 1);
    EXPECT_EQ(ctl->localCutoutData(QStringLiteral("123A"))[0].ptZ, 150.0f);
}

TEST_F(KeyFrameStore, OnlyOwnClipIsStoredAndSent)
{
    QMap<int, CutoutKeyPoint> kf;
    kf.insert(3, point(10, 20, 200));
    ctl->setCurrentClip(ClipNum(1, 0, 0, 2));
    ctl->setCurrentKeyFrames(kf);
    QSignalSpy spy(ctl.get(), &CutoutController::sigUpdateCutoutData);
    ASSERT_TRUE(spy.isValid());

    pgm->m_strClipServerId = QStringLiteral("15000003");  // another server's clip
    ctl->updateLocalCutoutData();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(ctl->cutoutData().isEmpty());

    pgm->m_strClipServerId = local;
    ctl->updateLocalCutoutData();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral("211B"));
    EXPECT_TRUE(spy[0][2].toString().isEmpty());
    EXPECT_EQ(ctl->localCutoutData(QStringLiteral("211B")), CutoutController::toCtrlKeyFrames(kf));

    ctl->setCurrentClip(ClipNum());  // nothing to name: nothing stored
    ctl->updateLocalCutoutData();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(KeyFrameStore, PendingMadeClipSetFillsAnEmptyCurrentSetOnce)
{
    QMap<int, CutoutKeyPoint> made;
    made.insert(9, point(50, 60, 300));
    ctl->setCurrentClip(ClipNum(0, 0, 4, 1));
    ctl->setMadeClipKeyFrames(made);
    ctl->updateLocalCutoutData();
    EXPECT_EQ(ctl->localCutoutData(QStringLiteral("115A")), CutoutController::toCtrlKeyFrames(made));
    ctl->updateLocalCutoutData();  // taken once: the empty current set follows
    EXPECT_TRUE(ctl->localCutoutData(QStringLiteral("115A")).isEmpty());
    EXPECT_TRUE(ctl->cutoutData().contains(QStringLiteral("115A")));
}

TEST_F(KeyFrameStore, ClearAllEmitsEmptySetsAndSlotsMayReadTheStore)
{
    QMap<QString, CutoutCtrlKeyFrames> data;
    CutoutCtrlKeyFrames one(1);
    one[0].frame = 1;
    for (const char *name : {"111A", "112A", "PL12"})
        data.insert(QString::fromLatin1(name), one);
    ctl->initCutoutData(data);
    QMap<int, CutoutKeyPoint> kf;
    kf.insert(1, point(1, 1, 100));
    ctl->setCurrentKeyFrames(kf);

    QStringList names;
    QList<int> sizes;
    QObject::connect(ctl.get(), &CutoutController::sigUpdateCutoutData, ctl.get(),
                     [&](const QString &name, const CutoutCtrlKeyFrames &set, QString server) {
                         names << name;
                         sizes << set.size() + ctl->localCutoutData(name).size();
                         EXPECT_TRUE(server.isEmpty());
                     });
    ctl->clearAllData();
    EXPECT_EQ(names, (QStringList{"111A", "112A", "PL12"}));
    EXPECT_EQ(sizes, (QList<int>{0, 0, 0}));
    EXPECT_TRUE(ctl->cutoutData().isEmpty());
    EXPECT_TRUE(ctl->keyFrames().isEmpty());
    EXPECT_TRUE(ctl->viewKeyFrames().isEmpty());
}

TEST_F(KeyFrameStore, DeleteClipRemovesOnlyItsOwnSet)
{
    QMap<QString, CutoutCtrlKeyFrames> data;
    data.insert(QStringLiteral("111A"), CutoutCtrlKeyFrames(1));
    ctl->initCutoutData(data);
    ctl->deleteClip(ClipNum(0, 0, 1, 1));  // "112A": has no set
    EXPECT_EQ(ctl->cutoutData(), data);
    ctl->deleteClip(ClipNum(0, 0, 0, 1));
    EXPECT_TRUE(ctl->cutoutData().isEmpty());
}

TEST(CutoutZoomSteps, WheelStepsMoveWidthBy64AndClamp)
{
    struct Case { int zoom; bool up; int limit; int expected; };
    const Case cases[] = {
        {100, false, 600, 101},  // 3776 wide
        {100, true, 600, 100},   // 3904 wide gives 98, raised to 100
        {600, false, 600, 600},  // 576 wide gives 666, lowered to the limit
        {200, false, 600, 206},  // 1856 wide: 206.9
        {200, true, 600, 193},   // 1984 wide: 193.5
    };
    for (const Case &c : cases)
        EXPECT_EQ(CutoutController::wheelStepZoom(3840, c.zoom, c.up, c.limit), c.expected)
            << c.zoom << (c.up ? " up" : " down");
}

TEST_F(KeyFrameStore, PinchChangesZoomOnlyWhenGestureEnds)
{
    CutoutController &ctl = *this->ctl;
    ctl.zoomLimitChanged(600);
    ctl.setZoomValue(200);
    ctl.setCurZoom();
    ctl.scale(1.5);
    EXPECT_EQ(ctl.gestureZoom(), 300);
    EXPECT_TRUE(ctl.zoomGestureRunning());
    EXPECT_EQ(ctl.zoomValue(), 200);  // from the gesture's start
    ctl.scale(10.0);
    EXPECT_EQ(ctl.gestureZoom(), 600);
    ctl.scale(0.1);
    EXPECT_EQ(ctl.gestureZoom(), 100);
    ctl.setZoom();
    EXPECT_EQ(ctl.zoomValue(), 100);
    EXPECT_FALSE(ctl.zoomGestureRunning());
    // Each step of the gesture set the zoom of the key frame at the frame.
    ASSERT_EQ(ctl.keyFrames().size(), 1);
    EXPECT_EQ(ctl.keyFrames().first().zoom, 100.0f);

    ctl.setEditLocked(true);
    ctl.wheelZoomChanged(false);
    ctl.setCurZoom();
    ctl.scale(3.0);
    ctl.setZoom();
    EXPECT_EQ(ctl.zoomValue(), 100);  // locked: nothing moves
    ctl.setEditLocked(false);
    ctl.wheelZoomChanged(false);
    EXPECT_EQ(ctl.zoomValue(), 101);
}

} // namespace

namespace {

TEST(CutoutKeyFrameRows, StillRowsPushLaterKeyFramesDown)
{
    QMap<int, CutoutKeyPoint> kf;
    kf.insert(10, point(1, 1, 100));
    kf.insert(20, withStill(point(1, 1, 100), 2, 2, 200));
    kf.insert(30, point(1, 1, 100));
    struct Case { int frame; int row; };
    const Case cases[] = {{0, 0}, {10, 0}, {15, 1}, {20, 1}, {25, 3}, {30, 3}, {99, 4}};
    for (const Case &c : cases)
        EXPECT_EQ(CutoutController::keyFrameRow(kf, c.frame), c.row) << c.frame;
}

TEST_F(KeyFrameStore, CopyPreviousKeyFrameOnlyBetweenKeyFramesAndWithoutStill)
{
    QMap<int, CutoutKeyPoint> kf;
    kf.insert(10, withStill(point(100, 200, 300), 5, 6, 400));
    kf.insert(20, point(700, 800, 150));
    ctl->setCurrentKeyFrames(kf);
    for (int frame : {5, 10, 20}) {  // before the first, on existing ones
        ctl->setFramePosition(frame);
        ctl->copyPrevKeyFrame();
        EXPECT_EQ(ctl->keyFrames().keys(), (QList<int>{10, 20})) << frame;
    }
    EXPECT_FALSE(ctl->isDirty());

    ctl->setFramePosition(15);
    ctl->copyPrevKeyFrame();
    ASSERT_EQ(ctl->keyFrames().keys(), (QList<int>{10, 15, 20}));
    const CutoutKeyPoint copy = ctl->keyFrames().value(15);
    EXPECT_EQ(copy.x, 100.0f);
    EXPECT_EQ(copy.zoom, 300.0f);
    EXPECT_FALSE(copy.bHasStill);
    EXPECT_EQ(copy.stillZoom, -1.0f);
    EXPECT_TRUE(ctl->viewKeyFrames().contains(15));
    EXPECT_TRUE(ctl->isDirty());

    ctl->clear();
    EXPECT_TRUE(ctl->keyFrames().isEmpty());
    EXPECT_TRUE(ctl->viewKeyFrames().isEmpty());
    ctl->setFramePosition(25);
    ctl->copyPrevKeyFrame();  // nothing left to copy
    EXPECT_TRUE(ctl->keyFrames().isEmpty());
}

} // namespace
