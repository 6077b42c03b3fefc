// The cut-out controller against a fake manager: another server's key frames
// are asked without holding the GUI thread, and applied only to the clip
// they were asked for.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <ctime>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "ControllerTestSupport.h"
#include "CutOutWidget.h"
#include "CutoutController.h"
#include "CutoutZoomWidget.h"
#include "DirectDrawWidget.h"
#include "PgmController.h"
#include "SettingData.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");
const QString kOther = QStringLiteral("15000003");
constexpr int kGetCutoutData = 41;
constexpr int kCutoutControl = 24;

CutoutCtrlKeyFrames twoKeyFrames()
{
    CutoutCtrlKeyFrames set(2);
    set[0].frame = 10;
    set[0].ptX = 1000;
    set[0].ptY = 600;
    set[0].ptZ = 200;
    set[0].stillOut = true;  // another server's still: dropped here
    set[0].stillX = 5;
    set[1].frame = 40;
    set[1].ptX = 2000;
    set[1].ptY = 1000;
    set[1].ptZ = 150;
    return set;
}

class CutoutManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qRegisterMetaType<CutoutCtrlKeyFrames>("CutoutCtrlKeyFrames");
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        script.setServers({makeServer(kLocal, QStringLiteral("127.0.0.2")),
                           makeServer(kOther, QStringLiteral("127.0.0.3"))});
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        settings.m_strLocalServerId = kLocal;
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        ASSERT_TRUE(link->connectQvrm());
        ASSERT_TRUE(link->initAfterConnect());
        qvr::QVRMClientSettings s = qvr::QVRMClient::instance()->settings();
        s.requestTimeoutMs = 8000;  // the held answer must not time out
        qvr::QVRMClient::instance()->setSettings(s);

        AppClipManager *cache = AppClipManager::instance();
        cache->setLocalServerId(kLocal);
        cache->setNetworkServerId(kOther);
        for (const ClipNum &n : {remoteClip, otherRemoteClip}) {
            AppClipObj *obj = cache->getNetworkClip(n);
            ASSERT_NE(obj, nullptr);
            obj->frameRate = 25;
            obj->startTc = 0x0A000000;  // 10:00:00:00
            obj->duration = 300;
            obj->clipState = 2;
        }
        pgm = std::make_shared<PgmController>(link.get(), 1, 1);
        pgm->m_iSourceType = 2;
        pgm->m_strClipServerId = kOther;
        pgm->m_clipNum = remoteClip;
        widget.m_pZoomWidget = &zoom;
        ctl = std::make_unique<CutoutController>(pgm);
        ctl->setSettingFilePath(dir.filePath(QStringLiteral("CutOutSetting.xml")));
        ctl->attach(&widget, &viewer);
        mgr.setReply(kGetCutoutData, qvr::StatusSuccess,
                     payload(QMap<QString, CutoutCtrlKeyFrames>{{remoteClip.toString(), twoKeyFrames()}}));
    }
    void TearDown() override
    {
        ctl->done();
        ctl.reset();  // joins the request thread
        pgm.reset();
        AppClipManager::instance()->clearLocalClips();
        link.reset();
        mgr.stop();
    }

    const ClipNum remoteClip = ClipNum(0, 0, 4, 1);       // "115A"
    const ClipNum otherRemoteClip = ClipNum(0, 0, 5, 1);  // "116A"
    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    QTemporaryDir dir;
    std::unique_ptr<XAVCServerController> link;
    std::shared_ptr<PgmController> pgm;
    CutoutZoomWidget zoom;
    CutOutWidget widget;
    DirectDrawWidget viewer;
    std::unique_ptr<CutoutController> ctl;
};

TEST_F(CutoutManagerTest, HeldAnswerLeavesTheGuiThreadServingEvents)
{
    mgr.setHoldReplies(kGetCutoutData, true);
    QElapsedTimer call;
    call.start();
    ctl->clipChanged(-1);
    EXPECT_LT(call.elapsed(), 100);
    ASSERT_TRUE(mgr.waitForRequests(kGetCutoutData, 1, 5000));

    // A 10 ms timer keeps firing while the manager holds the answer.
    QElapsedTimer gaps;
    gaps.start();
    qint64 last = 0, worst = 0;
    int ticks = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worst = qMax(worst, gaps.elapsed() - last);
        last = gaps.elapsed();
        ++ticks;
    });
    tick.start();
    waitUntil([] { return false; }, 1000);
    tick.stop();
    EXPECT_GT(ticks, 20);
    EXPECT_LT(worst, 100);
    EXPECT_TRUE(ctl->keyFrames().isEmpty());

    const int sends = mgr.requestCount(kCutoutControl);
    ASSERT_TRUE(waitUntil([&] { return mgr.heldCount() == 1; }, 5000));
    mgr.releaseHeld(false);
    ASSERT_TRUE(waitUntil([&] { return !ctl->keyFrames().isEmpty(); }, 5000));
    EXPECT_EQ(ctl->keyFrames().keys(), (QList<int>{10, 40}));
    EXPECT_FALSE(ctl->keyFrames().value(10).bHasStill);
    EXPECT_EQ(ctl->viewKeyFrames().value(40).strTc, QStringLiteral("10:00:01:15"));
    EXPECT_EQ(widget.m_pModel->rowCount(), 2);
    // The window of the loaded key frames goes to the channel's server.
    EXPECT_TRUE(mgr.waitForRequests(kCutoutControl, sends + 1, 5000));

    // Another server's set is never stored back.
    ctl->informQvrmUpdate();
    ctl->done();
    EXPECT_TRUE(ctl->cutoutData().isEmpty());
}

TEST_F(CutoutManagerTest, AnswerForAClipNoLongerShownIsDropped)
{
    mgr.setHoldReplies(kGetCutoutData, true);
    ctl->clipChanged(-1);
    ASSERT_TRUE(mgr.waitForRequests(kGetCutoutData, 1, 5000));
    ASSERT_TRUE(waitUntil([&] { return mgr.heldCount() == 1; }, 5000));
    // The operator loads another clip of that server before the answer.
    pgm->m_clipNum = otherRemoteClip;
    ctl->clipChanged(-1);
    mgr.setReply(kGetCutoutData, qvr::StatusSuccess, payload(QMap<QString, CutoutCtrlKeyFrames>()));
    mgr.setHoldReplies(kGetCutoutData, false);
    mgr.releaseHeld(false);
    // The worker asks for the second clip only once the first answer came
    // back and was handed to the GUI thread.
    ASSERT_TRUE(mgr.waitForRequests(kGetCutoutData, 2, 5000));
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(ctl->keyFrames().isEmpty());
    EXPECT_EQ(ctl->currentClip(), otherRemoteClip);
    EXPECT_EQ(widget.m_pModel->rowCount(), 0);
}

struct SentWindow {
    int entries = -1;
    float firstX = 0;
    int tc = -1;
};

SentWindow readWindow(const QByteArray &payloadBytes)
{
    QDataStream ds(payloadBytes);
    qvr::setupStream(ds);
    QString server;
    qint32 port = 0, n = 0, tc = -1;
    ds >> server >> port >> n;
    SentWindow w;
    w.entries = n;
    for (qint32 i = 0; i < n && ds.status() == QDataStream::Ok; ++i) {
        float x = 0, y = 0, z = 0;
        ds >> x >> y >> z;
        if (i == 0)
            w.firstX = x;
    }
    ds >> tc;
    w.tc = ds.status() == QDataStream::Ok ? tc : -2;
    return w;
}

TEST_F(CutoutManagerTest, PlayingAClipSendsTheWindowAgainNearItsEnds)
{
    const ClipNum local(0, 0, 6, 1);  // "117A"
    AppClipObj *obj = AppClipManager::instance()->getLocalClip(local);
    ASSERT_NE(obj, nullptr);
    obj->frameRate = 25;
    obj->startTc = 0;
    obj->duration = 2500;
    obj->clipState = 2;
    CutoutCtrlKeyFrames set(2);
    set[0].frame = 100;
    set[0].ptX = 1920;
    set[0].ptY = 1080;
    set[0].ptZ = 100;
    set[1].frame = 2000;
    set[1].ptX = 1920;
    set[1].ptY = 1080;
    set[1].ptZ = 100;
    ctl->initCutoutData({{local.toString(), set}});
    pgm->m_strClipServerId = kLocal;
    pgm->m_clipNum = local;
    ctl->setFramePosition(0);
    ctl->clipChanged(-1);
    EXPECT_EQ(ctl->rangeStartTc(), 0);
    EXPECT_EQ(ctl->rangeEndTc(), 1124);
    // The first step after a source change always sends again.
    for (int frame : {0, 1114, 1115, 2229, 2230}) {
        ctl->setFramePosition(frame);
        ctl->slotLTCChanged(frame);
    }
    ASSERT_TRUE(mgr.waitForRequests(kCutoutControl, 4, 5000));
    QList<SentWindow> sent;
    for (const sim::ReceivedRequest &r : mgr.requests())
        if (r.frame.id == kCutoutControl)
            sent << readWindow(r.frame.payload);
    ASSERT_GE(sent.size(), 4);
    // 90 s of the clip from the start three times (1114 and 2229 sent
    // nothing), then the window from 45 s before 2230 to the clip's end.
    const int expected[4][2] = {{2250, 0}, {2250, 0}, {2250, 0}, {1395, 1105}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].entries, expected[i][0]) << i;
        EXPECT_EQ(sent[i].tc, expected[i][1]) << i;
    }
    EXPECT_EQ(ctl->rangeEndTc(), 2499);
}

// The windows of a live-zoom list (command 62) as the manager got them.
QVector<CutoutPoint> readLiveList(const QByteArray &payloadBytes)
{
    QDataStream ds(payloadBytes);
    qvr::setupStream(ds);
    QString server;
    qint32 port = 0, n = 0;
    ds >> server >> port >> n;
    QVector<CutoutPoint> list;
    for (qint32 i = 0; i < n && ds.status() == QDataStream::Ok; ++i) {
        CutoutPoint p;
        ds >> p.x >> p.y >> p.zoom;
        list.append(p);
    }
    return list;
}

constexpr int kLiveZoom = 62;
constexpr int kCutoutJump = 23;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

TEST_F(CutoutManagerTest, LiveTouchTakeAndCancel)
{
    viewer.resize(384, 216);
    ctl->clipChanged(-1);
    ctl->setFramePosition(10);
    emit widget.sigZoomTransitionChanged(QStringLiteral("01:00"));
    ASSERT_EQ(ctl->zoomTransFrames(), 25);

    ctl->setCutoutLive(true);
    ASSERT_TRUE(mgr.waitForRequests(kCutoutJump, 1, 5000));
    // Touch zoom off: the window jumps to the touched point at 100 %.
    emit viewer.sigMousePress(QPoint(96, 54));
    ASSERT_TRUE(mgr.waitForRequests(kCutoutJump, 2, 5000));
    EXPECT_FALSE(ctl->liveZoomedIn());
    EXPECT_EQ(ctl->liveBasePoint().zoom, 100.0f);
    ctl->liveZoomChanged(200);  // zoomed out: nothing goes on air
    EXPECT_EQ(ctl->livePoint().zoom, 200.0f);

    // TAKE zooms in over twice the transition length.
    ctl->take();
    EXPECT_TRUE(ctl->liveZoomedIn());
    EXPECT_TRUE(ctl->liveSender().isBusy());
    ASSERT_TRUE(mgr.waitForRequests(kLiveZoom, 1, 5000));
    ctl->take();  // refused while the zoom runs
    auto lists = [&] {
        QList<QVector<CutoutPoint>> out;
        for (const sim::ReceivedRequest &r : mgr.requests())
            if (r.frame.id == kLiveZoom)
                out << readLiveList(r.frame.payload);
        return out;
    };
    const QVector<CutoutPoint> in = lists().value(0);
    ASSERT_EQ(in.size(), 50);
    EXPECT_NEAR(in.first().x, ctl->liveBasePoint().x, 0.01);
    EXPECT_NEAR(in.first().zoom, 100.0, 0.01);
    EXPECT_NEAR(in.last().x, ctl->livePoint().x, 0.01);
    EXPECT_NEAR(in.last().zoom, 200.0, 0.01);
    // The list plays for (50 - 8) / 50 s; then new actions are taken.
    ASSERT_TRUE(waitUntil([&] { return !ctl->liveSender().isBusy(); }, 5000));
    EXPECT_EQ(mgr.requestCount(kLiveZoom), 1);

    // TAKE again zooms out through the same windows in reverse.
    ctl->take();
    EXPECT_FALSE(ctl->liveZoomedIn());
    ASSERT_TRUE(mgr.waitForRequests(kLiveZoom, 2, 5000));
    const QVector<CutoutPoint> out = lists().value(1);
    ASSERT_EQ(out.size(), 50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_NEAR(out[i].x, in[49 - i].x, 0.5) << i;
        EXPECT_NEAR(out[i].zoom, in[49 - i].zoom, 0.05) << i;
    }
    // Leaving live mode while it runs stops the zoom with an empty list.
    ctl->setCutoutLive(false);
    ASSERT_TRUE(mgr.waitForRequests(kLiveZoom, 3, 5000));
    EXPECT_TRUE(lists().value(2).isEmpty());
    EXPECT_FALSE(ctl->liveSender().isBusy());
}

TEST_F(CutoutManagerTest, IdleSenderUsesNoProcessor)
{
    ctl->clipChanged(-1);
    ctl->setCutoutLive(true);
    ASSERT_TRUE(ctl->liveSender().isRunning());
    const double before = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    waitUntil([] { return false; }, 3000);
    const double used = processCpuSeconds() - before;
    // A sender polling its flag would take a whole core: 3 s here.
    EXPECT_LT(used, 0.1 * double(wall.elapsed()) / 1000.0 + 0.3) << used << " s of CPU";
}

RecordTrain completeTrain(const QString &server, int fileId, int length)
{
    RecordTrain t;
    t.fileName = QStringLiteral("RT@%1").arg(fileId);
    t.fileId = quint16(fileId);
    t.serverSerial = server.toUInt(nullptr, 16);
    t.frameRateCode = 25;
    t.startTc = 0;
    t.value5 = 0;
    t.width = 3840;
    t.height = 2160;
    t.length = quint32(length);
    return t;
}

TEST_F(CutoutManagerTest, RecordTrainWindowFollowsThePosition)
{
    CutoutCtrlKeyFrames set(2);
    set[0].frame = 1000;
    set[0].ptX = 1000;
    set[0].ptY = 1000;
    set[0].ptZ = 100;
    set[1].frame = 4000;
    set[1].ptX = 3000;
    set[1].ptY = 1000;
    set[1].ptZ = 300;
    ctl->initCutoutData({{QStringLiteral("RT@5"), set}});
    pgm->m_iSourceType = 1;
    pgm->m_recordTrain = completeTrain(kLocal, 5, 6000);
    ctl->setFramePosition(0);
    ctl->recordTrainChanged();
    ASSERT_TRUE(ctl->recordTrainSource());
    EXPECT_EQ(ctl->keyFrames().keys(), (QList<int>{1000, 4000}));
    EXPECT_EQ(widget.m_pModel->rowCount(), 2);
    EXPECT_EQ(ctl->rangeStartTc(), 0);
    EXPECT_EQ(ctl->rangeEndTc(), 2249);
    ASSERT_EQ(ctl->frameTable().size(), 2250);
    // Before the first key frame the window rests on it.
    EXPECT_EQ(ctl->frameTable()[0].x, ctl->viewKeyFrames().value(1000).x);

    // The first step after the change sends again; then nothing until
    // within 10 frames of the end.
    for (int frame : {0, 2239, 2240}) {
        ctl->setFramePosition(frame);
        ctl->slotLTCChanged(frame);
    }
    EXPECT_EQ(ctl->rangeStartTc(), 1115);
    EXPECT_EQ(ctl->rangeEndTc(), 3364);
    ASSERT_EQ(ctl->frameTable().size(), 2250);
    // The window opens inside the key-frame interval: its first entry is the
    // interpolation at 1115, linear in the window width.
    const float a = ctl->viewKeyFrames().value(1000).x, b = ctl->viewKeyFrames().value(4000).x;
    EXPECT_NEAR(ctl->frameTable()[0].x, a + (b - a) * 115.0f / 3000.0f, 0.5);
    const double w = 3840.0 * (1 - 115.0 / 3000.0) + 1280.0 * (115.0 / 3000.0);
    EXPECT_NEAR(ctl->frameTable()[0].zoom, 384000.0 / w, 0.01);

    ASSERT_TRUE(mgr.waitForRequests(kCutoutControl, 3, 5000));
    QList<SentWindow> sent;
    for (const sim::ReceivedRequest &r : mgr.requests())
        if (r.frame.id == kCutoutControl)
            sent << readWindow(r.frame.payload);
    ASSERT_EQ(sent.size(), 3);
    const int expected[3][2] = {{2250, 0}, {2250, 0}, {2250, 1115}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].entries, expected[i][0]) << i;
        EXPECT_EQ(sent[i].tc, expected[i][1]) << i;
    }
}

TEST_F(CutoutManagerTest, AnotherServersLiveRecordTrainIsKeptHereOnly)
{
    pgm->m_iSourceType = 1;
    pgm->m_iRecTrainMode = 0;
    pgm->m_strLiveServerId = link->localServerId();
    pgm->m_recordTrain = completeTrain(kOther, 7, 3000);
    ctl->setFramePosition(100);
    ctl->recordTrainChanged();
    ASSERT_TRUE(ctl->isRemoteRecordTrain());
    viewer.resize(384, 216);
    emit viewer.sigMousePress(QPoint(192, 108));
    ASSERT_EQ(ctl->keyFrames().keys(), (QList<int>{100}));
    QSignalSpy spy(ctl.get(), &CutoutController::sigUpdateCutoutData);
    ctl->informQvrmUpdate();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(ctl->cutoutData().isEmpty());
    EXPECT_EQ(ctl->storedRecordTrainKeyFrames().keys(), (QList<int>{100}));
    // Back on the same train later, its key frames come from here.
    pgm->m_iSourceType = 2;
    ctl->clipChanged(-1);
    pgm->m_iSourceType = 1;
    ctl->recordTrainChanged();
    EXPECT_EQ(ctl->keyFrames().keys(), (QList<int>{100}));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(CutoutManagerTest, AnotherServersClipIsNotEditedHere)
{
    viewer.resize(384, 216);
    ctl->setFramePosition(20);
    ctl->clipChanged(-1);
    ASSERT_TRUE(waitUntil([&] { return !ctl->keyFrames().isEmpty(); }, 5000));
    // Its key frames could not be stored: editing is locked.
    EXPECT_TRUE(ctl->editLocked());
    EXPECT_FALSE(viewer.isEnabled());
    EXPECT_FALSE(widget.m_bEditEnabled);
    emit viewer.sigMousePress(QPoint(100, 100));
    emit viewer.sigWheelChanged(false);
    EXPECT_EQ(ctl->keyFrames().keys(), (QList<int>{10, 40}));

    // A local clip unlocks it again.
    const ClipNum local(0, 0, 7, 1);
    AppClipObj *obj = AppClipManager::instance()->getLocalClip(local);
    ASSERT_NE(obj, nullptr);
    obj->frameRate = 25;
    obj->duration = 100;
    pgm->m_strClipServerId = kLocal;
    pgm->m_clipNum = local;
    ctl->clipChanged(-1);
    EXPECT_FALSE(ctl->editLocked());
    EXPECT_TRUE(viewer.isEnabled());
    EXPECT_TRUE(widget.m_bEditEnabled);
    emit viewer.sigMousePress(QPoint(100, 100));
    EXPECT_EQ(ctl->keyFrames().keys(), (QList<int>{20}));
}

} // namespace
