#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "CutOutWidget.h"
#include "CutoutController.h"
#include "CutoutZoomWidget.h"
#include "DirectDrawWidget.h"
#include "PgmController.h"

namespace {

// A channel showing a local 25 fps clip of 500 frames from 01:00:00:00, with
// the key-frame widget and a viewer of a tenth of the source size attached.
struct Editing : ::testing::Test {
    const QString local = QStringLiteral("15000002");
    const ClipNum clip = ClipNum(0, 0, 2, 1);  // "113A"
    QTemporaryDir dir;
    std::shared_ptr<PgmController> pgm = std::make_shared<PgmController>(nullptr, 1, 1);
    CutoutZoomWidget zoom;
    CutOutWidget widget;
    DirectDrawWidget viewer;
    std::unique_ptr<CutoutController> ctl;

    void SetUp() override
    {
        qRegisterMetaType<CutoutCtrlKeyFrames>("CutoutCtrlKeyFrames");
        AppClipManager *cache = AppClipManager::instance();
        cache->setLocalServerId(local);
        AppClipObj *obj = cache->getLocalClip(clip);
        ASSERT_NE(obj, nullptr);
        obj->frameRate = 25;
        obj->startTc = 0x01000000;
        obj->inTc = 0x01000004;  // in point at frame 4
        obj->outTc = 0x01001000;
        obj->duration = 500;
        obj->clipState = 2;
        widget.m_pZoomWidget = &zoom;
        viewer.resize(384, 216);
        ctl = std::make_unique<CutoutController>(pgm);
        ctl->setSettingFilePath(dir.filePath(QStringLiteral("CutOutSetting.xml")));
        ctl->setServerId(local);
        pgm->m_iSourceType = 2;
        pgm->m_strClipServerId = local;
        pgm->m_clipNum = clip;
        ctl->attach(&widget, &viewer);
        ctl->clipChanged(-1);
    }
    void TearDown() override
    {
        ctl->done();
        AppClipManager::instance()->clearLocalClips();
    }
    void at(int frame) { ctl->setFramePosition(frame); }
    int rows() const { return widget.m_pModel->rowCount(); }
};

TEST_F(Editing, TouchPlacesKeyFrameInSourcePixelsAndRewritesItsRow)
{
    at(40);
    ctl->setZoomValue(200);
    emit viewer.sigMousePress(QPoint(96, 54));
    ASSERT_EQ(ctl->keyFrames().keys(), (QList<int>{40}));
    const CutoutKeyPoint k = ctl->keyFrames().value(40);
    EXPECT_EQ(k.x, 960.0f);
    EXPECT_EQ(k.y, 540.0f);
    EXPECT_EQ(k.zoom, 200.0f);
    EXPECT_EQ(ctl->viewKeyFrames().value(40).strTc, QStringLiteral("01:00:01:15"));
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(ctl->isDirty());

    // Outside the picture, or past the clip's end: nothing.
    emit viewer.sigMousePress(QPoint(400, 10));
    emit viewer.sigMousePress(QPoint(10, -3));
    at(500);
    emit viewer.sigMousePress(QPoint(10, 10));
    EXPECT_EQ(ctl->keyFrames().size(), 1);

    // A second touch on the frame rewrites the row and keeps the still.
    QMap<int, CutoutKeyPoint> kf = ctl->keyFrames();
    kf[40].bHasStill = true;
    kf[40].stillX = 100;
    kf[40].stillY = 200;
    kf[40].stillZoom = 300;
    ctl->setCurrentKeyFrames(kf);
    at(40);
    emit viewer.sigMousePress(QPoint(192, 108));
    EXPECT_EQ(ctl->keyFrames().size(), 1);
    EXPECT_EQ(ctl->keyFrames().value(40).x, 1920.0f);
    EXPECT_TRUE(ctl->keyFrames().value(40).bHasStill);
    EXPECT_EQ(ctl->keyFrames().value(40).stillZoom, 300.0f);
    EXPECT_EQ(rows(), 1);
}

TEST_F(Editing, ZoomSetsTheKeyFrameAtTheFrameOrPlacesOneWhereTheWindowIs)
{
    at(10);
    emit viewer.sigWheelChanged(false);  // first key frame: the picture centre
    ASSERT_EQ(ctl->keyFrames().keys(), (QList<int>{10}));
    EXPECT_EQ(ctl->keyFrames().value(10).x, 1920.0f);
    EXPECT_EQ(ctl->keyFrames().value(10).y, 1080.0f);
    EXPECT_EQ(ctl->keyFrames().value(10).zoom, 101.0f);

    emit widget.sigSetZoom(300);  // rewrites the key frame at 10
    EXPECT_EQ(ctl->keyFrames().size(), 1);
    EXPECT_EQ(ctl->keyFrames().value(10).zoom, 300.0f);

    at(30);
    emit viewer.sigMousePress(QPoint(100, 50));  // (1000, 500) at zoom 300
    at(20);
    ctl->slotLTCChanged(20);  // the channel moved: the window is between them
    emit widget.sigSetZoom(200);
    ASSERT_EQ(ctl->keyFrames().keys(), (QList<int>{10, 20, 30}));
    const CutoutKeyPoint mid = ctl->keyFrames().value(20);
    EXPECT_EQ(mid.zoom, 200.0f);
    EXPECT_EQ(int(mid.x), ctl->currentX());
    EXPECT_GT(mid.x, ctl->viewKeyFrames().value(30).x);
    EXPECT_LT(mid.x, ctl->viewKeyFrames().value(10).x);
    EXPECT_EQ(rows(), 3);

    // A live or locked controller ignores the wheel.
    ctl->setEditLocked(true);
    emit viewer.sigWheelChanged(false);
    EXPECT_EQ(ctl->keyFrames().value(20).zoom, 200.0f);
}

TEST_F(Editing, KeyFramesGoToTheTableTheChannelAndTheManager)
{
    QSignalSpy sent(ctl.get(), &CutoutController::sigUpdateCutoutData);
    at(10);
    emit viewer.sigMousePress(QPoint(192, 108));
    at(20);
    emit viewer.sigMousePress(QPoint(96, 54));
    at(0);
    ctl->refreshPaintKeyPoints();
    // The per-frame table covers the clip and the window is its first 45 s.
    EXPECT_EQ(ctl->frameTable().size(), 500);
    EXPECT_EQ(ctl->rangeStartTc(), 0);
    EXPECT_EQ(ctl->rangeEndTc(), 499);
    EXPECT_EQ(ctl->frameTable()[0].x, ctl->viewKeyFrames().value(10).x);
    EXPECT_EQ(ctl->keyPointList().size(), 2);

    CutoutKeyPointsDescriptor desc;
    emit viewer.sigGetKeyPoints(&desc);
    ASSERT_NE(desc.pPaintList, nullptr);
    EXPECT_EQ(desc.pPaintList->size(), 2);
    EXPECT_TRUE(desc.bChanged);

    // The timer tick stores a dirty set once.
    ctl->informQvrmUpdate();
    ctl->informQvrmUpdate();
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][0].toString(), QStringLiteral("113A"));
    EXPECT_EQ(ctl->localCutoutData(QStringLiteral("113A")).size(), 2);

    // Another clip stores this one's set and shows its own (none); coming
    // back brings the set back.
    pgm->m_clipNum = ClipNum(0, 0, 3, 1);
    ctl->clipChanged(-1);
    EXPECT_TRUE(ctl->keyFrames().isEmpty());
    EXPECT_EQ(rows(), 0);
    pgm->m_clipNum = clip;
    ctl->clipChanged(-1);
    EXPECT_EQ(ctl->keyFrames().keys(), (QList<int>{10, 20}));
    EXPECT_EQ(ctl->keyFrames().value(20).x, 960.0f);
    EXPECT_EQ(rows(), 2);
}

TEST_F(Editing, GotoKeyFrameCuesOnceAndHoldsTheRowUntilNear)
{
    at(10);
    emit viewer.sigMousePress(QPoint(192, 108));
    at(200);
    emit viewer.sigMousePress(QPoint(96, 54));
    at(200);
    emit widget.sigKeyFrameDbClicked(0);
    EXPECT_EQ(ctl->targetFrame(), 10);
    ctl->selectCurrentKeyFrame(150);  // still on the way
    EXPECT_EQ(ctl->targetFrame(), 10);
    ctl->selectCurrentKeyFrame(12);
    EXPECT_EQ(ctl->targetFrame(), -1);
    at(200);
    emit widget.sigKeyFrameDbClicked(1);  // already there
    EXPECT_EQ(ctl->targetFrame(), -1);
    emit widget.sigKeyFrameDbClicked(2);  // no such key point
    EXPECT_EQ(ctl->targetFrame(), -1);
}

TEST_F(Editing, ZoomTransitionTextIsCountedInTheClipsFrames)
{
    emit widget.sigZoomTransitionChanged(QStringLiteral("02:10"));
    EXPECT_EQ(ctl->zoomTransFrames(), 60);
    emit widget.sigZoomTransitionChanged(QStringLiteral("02:10"));  // same: only the previous length moves
    EXPECT_EQ(ctl->zoomTransFrames(), 60);
    EXPECT_EQ(ctl->prevZoomTransFrames(), 60);
    emit widget.sigZoomTransitionChanged(QStringLiteral("00:05"));
    EXPECT_EQ(ctl->zoomTransFrames(), 5);
    EXPECT_EQ(ctl->prevZoomTransFrames(), 60);
}

TEST_F(Editing, RepeatedAttachAndDoneLeaveOneConnectionAndStopTheTimer)
{
    for (int i = 0; i < 3; ++i) {
        ctl->done();
        EXPECT_FALSE(ctl->timerActive());
        ctl->attach(&widget, &viewer);
        EXPECT_TRUE(ctl->timerActive());
    }
    at(10);
    ctl->setZoomValue(100);
    emit viewer.sigWheelChanged(false);  // one connection: one step
    EXPECT_EQ(ctl->zoomValue(), 101);
    ctl->done();
    emit viewer.sigWheelChanged(false);
    EXPECT_EQ(ctl->zoomValue(), 101);
}

TEST_F(Editing, NoChannelNoEditing)
{
    ctl->done();  // the widgets are the lone controller's alone
    CutoutController lone(nullptr);
    lone.setSettingFilePath(dir.filePath(QStringLiteral("other.xml")));
    EXPECT_EQ(lone.currentFtc(), -1);
    lone.attach(&widget, &viewer);
    emit viewer.sigMousePress(QPoint(10, 10));
    emit viewer.sigWheelChanged(false);
    lone.copyPrevKeyFrame();
    EXPECT_TRUE(lone.keyFrames().isEmpty());
    EXPECT_EQ(lone.zoomValue(), 100);
    lone.done();
}

} // namespace

namespace {

TEST_F(Editing, RemoveAndJogWorkOnKeyFramesInFrameOrder)
{
    for (int frame : {10, 50, 90}) {
        at(frame);
        emit viewer.sigMousePress(QPoint(frame, 50));
    }
    at(0);
    ctl->refreshPaintKeyPoints();
    QVector<int> firstLast = ctl->keyframesAt(-1, false);
    EXPECT_EQ(firstLast, (QVector<int>{10, 90}));

    // Jog forward from 50 goes to 90; backward from 50 goes to 10, from 10
    // nowhere.
    struct Case { int cur; bool back; int target; };
    const Case cases[] = {{50, false, 90}, {50, true, 10}, {60, true, 10}, {10, true, -1}, {90, false, -1}};
    for (const Case &c : cases) {
        at(c.cur);
        ctl->selectCurrentKeyFrame(c.cur);  // releases a cue target near cur
        ctl->selectCurrentKeyFrame(c.cur);
        ctl->jogGotoKeyFrame(c.back);
        EXPECT_EQ(ctl->targetFrame(), c.target) << c.cur << (c.back ? " back" : " forward");
        ctl->selectCurrentKeyFrame(c.target < 0 ? c.cur : c.target);
    }

    // The widget's rows 0 and 2 (frames 10 and 90); an index past the end
    // is ignored.
    emit widget.sigRemoveKeyFrame({0, 2, 7});
    EXPECT_EQ(ctl->keyFrames().keys(), (QList<int>{50}));
    EXPECT_EQ(ctl->viewKeyFrames().keys(), (QList<int>{50}));
    EXPECT_EQ(ctl->keyPointList().size(), 1);
    EXPECT_EQ(ctl->keyframesAt(-1, false), (QVector<int>{50}));
    EXPECT_TRUE(ctl->keyframesAt(20, true).isEmpty());  // a clip: only record trains answer
}

TEST_F(Editing, ManagerReportsOnlyOfLocalClipsAreKept)
{
    CutoutCtrlKeyFrames kf(1);
    kf[0].frame = 30;
    kf[0].ptX = 700;
    ctl->cutoutDataChanged(ServerClipId(QStringLiteral("15000003"), QStringLiteral("113A")), kf);
    EXPECT_TRUE(ctl->cutoutData().isEmpty());
    ctl->cutoutDataChanged(ServerClipId(local, QStringLiteral("113A")), kf);
    EXPECT_EQ(ctl->localCutoutData(QStringLiteral("113A")), kf);
    // The current clip has no key frames: the reported set is what the next
    // store sends, instead of the empty one.
    QSignalSpy spy(ctl.get(), &CutoutController::sigUpdateCutoutData);
    ctl->updateLocalCutoutData();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][1].value<CutoutCtrlKeyFrames>(), kf);
}

} // namespace
