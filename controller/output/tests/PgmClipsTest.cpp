// An output channel makes and trims clips, holds the picture at still
// points, writes its lines on the monitor, switches loop play and asks a
// playlist for its next clip: the requests as the manager receives them.
#include <gtest/gtest.h>

#include <QDataStream>
#include <QElapsedTimer>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "DisplayMng.h"
#include "MakeClipParam.h"
#include "PanelController.h"
#include "PgmController.h"
#include "PlaylistMng.h"
#include "SettingData.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");

class PgmClipsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"));
        local.settings.map21 = {{1, 1}, {2, 2}};
        script.setServers({local});
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        settings.Guardbands = 5;
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        ASSERT_TRUE(link->connectQvrm());
        ASSERT_TRUE(link->initAfterConnect());
        AppClipManager::instance()->setLocalServerId(kLocal);
        PlaylistMng::instance()->localServerId = kLocal;
        PlaylistMng::instance()->currentServerId = kLocal;
        pgm = std::make_unique<PgmController>(link.get(), 1, 1);
        pgm->m_strLiveServerId = pgm->m_strClipServerId = pgm->m_strHomeServerId = kLocal;
        pgm->m_tcCur.format = fmt30;
        pgm->m_tcCur.frames = 0;
        pgm->m_tcCur.offset = 0;
    }
    void TearDown() override
    {
        pgm.reset();
        AppClipManager::instance()->clearLocalClips();
        link.reset();
        mgr.stop();
    }

    // Payloads of one command once count of them arrived (a close-port
    // request sent last marks the end of what the channel sent).
    QList<QByteArray> sent(int cmd)
    {
        link->closePort(99);
        EXPECT_TRUE(mgr.waitForRequests(65, ++m_marks, 3000));
        QList<QByteArray> out;
        for (const sim::ReceivedRequest &r : mgr.requests())
            if (r.frame.id == cmd)
                out << r.frame.payload;
        return out;
    }
    static TimeCode mark(int offset)
    {
        TimeCode t;
        t.format = cmn::timecode_format_of_rate(30, false);
        t.frames = 0;
        t.offset = offset;
        t.scaled = true;
        return t;
    }
    static RecordTrain train(int fileId)
    {
        RecordTrain t;
        t.fileName = QStringLiteral("RT@%1").arg(fileId);
        t.fileId = quint16(fileId);
        t.serverSerial = kLocal.toUInt(nullptr, 16);
        t.frameRateCode = 30;
        t.startTc = 0;
        t.value5 = 1;
        t.width = 1920;
        t.height = 1080;
        t.recording = true;
        return t;
    }
    // Still points of a "Set Play StillPoints" payload as (second, position).
    static QList<QPair<bool, int>> stillPoints(const QByteArray &payload)
    {
        QDataStream ds(payload);
        qvr::setupStream(ds);
        QString server;
        qint32 port = 0, n = 0;
        ds >> server >> port >> n;
        QList<QPair<bool, int>> out;
        for (int i = 0; i < n && i < 100; ++i) {
            bool first = false, second = false;
            qint32 pos = 0;
            ds >> first >> second >> pos;
            out << qMakePair(second, int(pos));
        }
        return out;
    }

    const cmn::timecode_format fmt30 = cmn::timecode_format_of_rate(30, false);
    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
    std::unique_ptr<PgmController> pgm;
    int m_marks = 0;
};

TEST_F(PgmClipsTest, MakeClipParametersFromMarks)
{
    const RecordTrain rt = train(7);
    const ClipLoc loc(0, 1, 2);
    struct Case {
        const char *name;
        int in, out;  // -1: no mark
        bool defaultDur;
        bool ok;
        int wantIn, wantOut;
    };
    const TimeCode none;
    const Case cases[] = {
        {"nine frames", 100, 108, false, false, 0, 0},
        {"ten frames", 100, 109, false, true, 100, 109},
        {"only in, no default", 100, -1, false, false, 0, 0},
        {"only in, default 5 s", 100, -1, true, true, 100, 249},
        {"only out, default 5 s", -1, 400, true, true, 251, 400},
        {"a whole day", 0, 30 * 86400, false, false, 0, 0},
    };
    settings.m_iDefaultClipDur = 0x00000500;  // 00:00:05:00
    for (const Case &k : cases) {
        settings.m_bEnableDefaultClipDur = k.defaultDur;
        MakeClipParam e;
        const bool ok = pgm->buildMakeClipParam(loc, 2, &rt, k.in < 0 ? none : mark(k.in),
                                                k.out < 0 ? none : mark(k.out), &e, false, 2);
        ASSERT_EQ(ok, k.ok) << k.name;
        if (!ok)
            continue;
        EXPECT_EQ(e.value4, k.wantIn) << k.name;
        EXPECT_EQ(e.value5, k.wantOut) << k.name;
        EXPECT_EQ(e.value6, k.wantIn - 150) << k.name;  // 5 s guard band
        EXPECT_EQ(e.value7, k.wantOut + 150) << k.name;
        EXPECT_EQ(e.value3, 2);
        EXPECT_EQ(e.value8, 7);
        EXPECT_EQ(e.clipId, QStringLiteral("123B"));
        EXPECT_LE(e.clipName.size(), 32);
    }

    // The channel's position lies before the train's start: marks shift.
    RecordTrain later = rt;
    later.startTc = 0x00000100;  // 00:00:01:00, 30 frames
    MakeClipParam e;
    ASSERT_TRUE(pgm->buildMakeClipParam(loc, 1, &later, mark(100), mark(200), &e, false, 1));
    EXPECT_EQ(e.value4, 70);
    EXPECT_EQ(e.value5, 170);
    // High frame rates: two clip frames per timecode frame.
    later.frameRatio = 2;
    ASSERT_TRUE(pgm->buildMakeClipParam(loc, 1, &later, mark(100), mark(200), &e, true, 1));
    EXPECT_EQ(e.value4, 140);
    EXPECT_EQ(e.value5, 341);
    EXPECT_EQ(e.value6, 140 - 300);
}

TEST_F(PgmClipsTest, RolesOfAGroup)
{
    auto entries = [](QVector<int> roles) {
        QVector<MakeClipParam> v;
        const char *ids[] = {"123A", "123B", "123C"};
        for (int i = 0; i < roles.size(); ++i) {
            MakeClipParam p;
            p.clipId = QLatin1String(ids[i]);
            p.value12 = roles[i];
            v << p;
        }
        return v;
    };
    auto roles = [](const QVector<MakeClipParam> &v) {
        QVector<int> r;
        for (const MakeClipParam &p : v)
            r << p.value12;
        return r;
    };
    QVector<MakeClipParam> v = entries({0, 2, 0});
    PgmController::setEntryRole(v, -1, 1);
    EXPECT_EQ(roles(v), (QVector<int>{1, 2, 0}));
    v = entries({2, 1, 2});
    PgmController::setEntryRole(v, -1, 1);  // no entry without a role
    EXPECT_EQ(roles(v), (QVector<int>{2, 1, 2}));

    // Through the manager: cameras 1 and 2, camera 2 primary, none secondary.
    pgm->m_recordTrains = {{1, train(11)}, {2, train(12)}};
    pgm->m_tcIn = mark(100);
    pgm->m_tcOut = mark(199);
    int err = 0;
    ASSERT_TRUE(pgm->makeClip(ClipLoc(0, 1, 2), 0x3, 2, 0, &err));
    const QList<QByteArray> made = sent(46);
    ASSERT_EQ(made.size(), 1);
    QDataStream ds(made.first());
    qvr::setupStream(ds);
    QString server;
    QList<MakeClipParam> list;
    ds >> server >> list;
    EXPECT_EQ(server, kLocal);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].clipId, QStringLiteral("123A"));
    EXPECT_EQ(list[0].value12, 1);
    EXPECT_EQ(list[1].value12, 2);
    EXPECT_EQ(list[1].value8, 12);

    // A camera whose clip would be too short stops the whole group.
    pgm->m_recordTrains.insert(3, train(13));
    pgm->m_tcOut = mark(105);
    err = 0;
    EXPECT_FALSE(pgm->makeClip(ClipLoc(0, 1, 3), 0x7, 1, 2, &err));
    EXPECT_EQ(err, 1);
    EXPECT_EQ(sent(46).size(), 1);
}

// A camera mapped to another server makes its clip there: that server's clip
// list (for a free id) is asked away from the GUI thread, and the request goes
// with both clips once the answer is in.
TEST_F(PgmClipsTest, MappedCameraTakesAFreeIdOfItsServerWithoutWaiting)
{
    const QString other = QStringLiteral("15000003");
    ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"));
    local.settings.map21 = {{1, 1}, {2, 2}};
    ScriptedServer remote = makeServer(other, QStringLiteral("127.0.0.3"), 2);
    remote.info.numbers20 = {1};
    script.setServers({local, remote});
    link->noteServerList({local.info, remote.info});
    RecordTrain theirs = train(21);
    theirs.serverSerial = other.toUInt(nullptr, 16);
    qvr::PortState recording;
    recording.value1 = 1;
    recording.currentFile = theirs.fileName;
    mgr.setReply(61, qvr::StatusSuccess, payload(QMap<PortNo, qvr::PortState>{{0, recording}}));
    mgr.setReply(7, qvr::StatusSuccess, payload(QVector<qvr::RecordTrainInfo>{theirs}));
    settings.RecordingPorts = 1;  // camera 2 is not recorded here but there
    NetworkCamEntry mapped;
    mapped.serverId = other;
    mapped.camNumber = 2;
    mapped.serverCam = 1;
    settings.NetworkCams[2] = mapped;
    bool known = false;
    link->askRemoteAnswers(-1, other, true, [&] { known = true; });
    ASSERT_TRUE(waitUntil([&] { return known; }));
    ASSERT_EQ(link->recordTrainsOf(other).value(1).fileName, theirs.fileName);
    pgm->m_recordTrains = {{1, train(11)}};
    pgm->m_tcIn = mark(100);
    pgm->m_tcOut = mark(199);
    qvr::QVRMClientSettings slow = qvr::QVRMClient::instance()->settings();
    slow.requestTimeoutMs = 8000;
    qvr::QVRMClient::instance()->setSettings(slow);
    mgr.setAnswerDelay(3000);

    QElapsedTimer t;
    t.start();
    int err = 0;
    EXPECT_TRUE(pgm->makeClip(ClipLoc(0, 1, 2), 0x3, 1, 2, &err));
    EXPECT_LT(t.elapsed(), 100);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(mgr.requestCount(46), 0);
    ASSERT_TRUE(waitUntil([&] { return mgr.requestCount(46) == 1; }, 20000));
    QList<MakeClipParam> list;
    for (const sim::ReceivedRequest &r : mgr.requests())
        if (r.frame.id == 46) {
            QDataStream ds(r.frame.payload);
            qvr::setupStream(ds);
            QString server;
            ds >> server >> list;
            EXPECT_EQ(server, kLocal);
        }
    ASSERT_EQ(list.size(), 2);
    const MakeClipParam &there = list[0].text9 == other ? list[0] : list[1];
    EXPECT_EQ(there.text9, other);
    EXPECT_FALSE(there.text10.isEmpty());
    EXPECT_NE(there.text10, QStringLiteral("111A"));  // its clips' ids are taken
    EXPECT_NE(there.text10, QStringLiteral("112A"));
}

TEST_F(PgmClipsTest, TrimsAndLocationsInUse)
{
    AppClipObj clip;
    clip.serverNumber = int(kLocal.toUInt(nullptr, 16));
    clip.clipIdText = QStringLiteral("111A");
    clip.page = clip.bank = clip.slot = 0;
    clip.clipState = 2;
    clip.fileName = QStringLiteral("F111A");
    AppClipManager::instance()->updateClip(kLocal, clip);
    pgm->m_clipNum = ClipNum::fromString(QStringLiteral("111A"));
    // The port does not report the state trims need.
    EXPECT_FALSE(pgm->canTrimClip(AppClipManager::instance()->getClip(kLocal, pgm->m_clipNum)));
    qvr::PortState st;
    st.value12 = 1;
    link->onPortStates(kLocal, {{pgm->m_iOutPort, st}});
    EXPECT_TRUE(pgm->canTrimClip(AppClipManager::instance()->getClip(kLocal, pgm->m_clipNum)));
    pgm->m_tcShowOut = mark(200);
    pgm->m_tcShowIn = mark(50);
    pgm->m_tcCur = mark(191);
    EXPECT_FALSE(pgm->trimClipIn());  // 9 frames before the out point
    pgm->m_tcCur = mark(190);
    EXPECT_TRUE(pgm->trimClipIn());
    pgm->m_tcCur = mark(59);
    EXPECT_FALSE(pgm->trimClipOut());
    pgm->m_tcCur = mark(60);
    EXPECT_TRUE(pgm->trimClipOut());
    EXPECT_EQ(sent(10).size(), 2);  // the clip's new in and out

    struct Case {
        int state;
        int progress;
        const char *file;
        bool inUse;
    };
    const Case cases[] = {{1, -1, "CLIP_RESERVED", false}, {1, -1, "F", true}, {1, 40, "F", false},
                          {2, -1, "CLIP_RESERVED", true},  {0, -1, "F", false}};
    for (const Case &k : cases) {
        AppClipObj c = clip;
        c.clipIdText = QStringLiteral("222B");
        c.page = c.bank = c.slot = 1;
        c.cameraIndex = 1;
        c.clipState = k.state;
        c.fileName = QLatin1String(k.file);
        AppClipManager::instance()->updateClip(kLocal, c);
        AppClipManager::instance()->setTransferProgress(kLocal, ClipNum::fromString("222B"), k.progress, false);
        EXPECT_EQ(pgm->isLocationInUse(ClipLoc(1, 1, 1)), k.inUse) << k.state << k.file << k.progress;
    }
}

TEST_F(PgmClipsTest, StillPointsOfEachSource)
{
    AppClipObj clip;
    clip.serverNumber = int(kLocal.toUInt(nullptr, 16));
    clip.clipIdText = QStringLiteral("111A");
    clip.frameRate = 25;
    clip.startTc = 0;
    clip.inOffset = 100;
    clip.outOffset = 500;
    clip.clipState = 2;
    pgm->m_clip = clip;
    pgm->m_iSourceType = 2;
    pgm->m_iLoopMode = 0;
    PanelController panel(1);
    pgm->m_pPanel = &panel;
    pgm->updateStillPoints();
    pgm->m_bLoopRange = 1;
    pgm->m_iLoopOut = 300;
    pgm->updateStillPoints();
    pgm->m_bLoopRange = 0;
    panel.m_bPostRoll = true;
    settings.m_iPostRollDur = 2;
    pgm->updateStillPoints();  // 50 frames at 25
    pgm->m_cutoutStillPoints = {StillPoint{true, true, 20}};
    pgm->m_iLoopMode = 1;
    pgm->updateStillPoints();  // looping: only the cut-out point
    pgm->m_iSourceType = 3;
    pgm->updateStillPoints();  // a playlist: nothing

    // A still for the clip on the channel, then cleared.
    pgm->m_iSourceType = 2;
    pgm->m_iLoopMode = 0;
    pgm->m_cutoutStillPoints.clear();
    panel.m_bPostRoll = false;
    AppClipManager::instance()->updateClip(kLocal, clip);
    pgm->m_clipNum = ClipNum::fromString(QStringLiteral("111A"));
    pgm->m_strStillServerId = kLocal;
    pgm->m_strStillClipId = QStringLiteral("111A");
    pgm->m_iStillTc = 0x00000102;  // 00:00:01:02 = 27 frames
    pgm->m_iStillMode = 0;
    pgm->makeStill();
    pgm->updateStillPoints();
    pgm->clearStill(true);
    pgm->m_pPanel = nullptr;

    using L = QList<QPair<bool, int>>;
    // A live channel holds at its cue marks; its out mark counts only when
    // scaled and the setting asks for it.
    settings.HfrTcMode = 0;
    settings.FreezeOnCuepoints = true;
    PanelController marks(2);
    for (int offset : {300, 100, 200})
        marks.addMark(mark(offset), false, 0, 0, 1, 255);
    pgm->m_pPanel = &marks;
    pgm->m_iSourceType = 1;
    pgm->m_tcOut = mark(400);
    settings.m_iRecTrainOutMode = 0;
    pgm->updateStillPoints();
    settings.m_iRecTrainOutMode = 1;
    pgm->updateStillPoints();
    pgm->m_pPanel = nullptr;

    const QList<QByteArray> points = sent(25);
    ASSERT_EQ(points.size(), 8);
    EXPECT_EQ(stillPoints(points[6]), (L{{true, 100}, {true, 200}, {true, 300}}));
    EXPECT_EQ(stillPoints(points[7]), (L{{true, 100}, {true, 200}, {true, 300}, {false, 400}}));
    EXPECT_EQ(stillPoints(points[0]), (L{{false, 500}}));
    EXPECT_EQ(stillPoints(points[1]), (L{{false, 300}}));
    EXPECT_EQ(stillPoints(points[2]), (L{{false, 550}}));
    EXPECT_EQ(stillPoints(points[3]), (L{{true, 20}}));
    EXPECT_EQ(stillPoints(points[4]), (L{{true, 27}, {false, 500}}));
    EXPECT_EQ(stillPoints(points[5]), (L{{false, 500}}));
}

TEST_F(PgmClipsTest, MonitorLinesControlModeAndRequests)
{
    DisplayMng display;
    pgm->m_pDisplay = &display;
    settings.m_iCharacterSuper = 0;
    pgm->setCtrlMode(0);  // no monitor line without the character display
    EXPECT_EQ(display.overlayText(1, 7), QStringLiteral("NO CTRL"));
    settings.m_iCharacterSuper = 1;
    pgm->setCtrlMode(0);
    display.setOverlayText(1, 7, QStringLiteral("EFFECT CTRL"));
    pgm->setCtrlMode(1);
    EXPECT_EQ(display.overlayText(1, 7), QStringLiteral("EFFECT CTRL"));
    EXPECT_EQ(pgm->m_bCtrl, 1);
    pgm->m_iStatus = 2;
    pgm->setOsdStatus(2, true);  // unchanged: nothing
    pgm->setOsdStatus(3, true);  // 65, 30 (50 only for playlists)
    pgm->m_bLoopPlay = 0;
    pgm->m_iLoopMode = 3;
    pgm->setLoopPlaySwitch(false);
    EXPECT_TRUE(pgm->playlistNextClip(1));
    CutoutCtrlKeyFrame kf;
    kf.ptX = 0.5f;
    kf.ptY = 0.25f;
    kf.ptZ = 2.0f;
    EXPECT_TRUE(pgm->sendCutoutControl(kf));

    const QList<QByteArray> osd = sent(59);
    ASSERT_EQ(osd.size(), 4);
    qvr::MonitorOsdItem noCtrl;
    noCtrl.firstColumn = 32;
    noCtrl.lastColumn = 38;
    noCtrl.text = QStringLiteral("NO CTRL");
    EXPECT_EQ(osd[0], payload(kLocal, qint32(1), qint32(12), noCtrl, qint32(63)));
    qvr::MonitorOsdItem effect = noCtrl;
    effect.firstColumn = 28;
    effect.text = QStringLiteral("EFFECT CTRL");
    EXPECT_EQ(osd[1], payload(kLocal, qint32(1), qint32(12), effect, qint32(63)));
    qvr::MonitorOsdItem status;
    status.value = 5;  // HfrTcMode 1: status + 2
    EXPECT_EQ(osd[2], payload(kLocal, qint32(1), qint32(65), status, qint32(8)));
    EXPECT_EQ(osd[3], payload(kLocal, qint32(1), qint32(30), status, qint32(8)));
    EXPECT_EQ(sent(49), QList<QByteArray>{payload(kLocal, qint32(1), qint32(0), qint32(0), qint32(0))});
    EXPECT_EQ(sent(50), QList<QByteArray>{payload(kLocal, qint32(1), qint32(1))});
    EXPECT_EQ(sent(23), QList<QByteArray>{payload(kLocal, qint32(1), 0.5, 0.25, 2.0)});
    pgm->m_pDisplay = nullptr;
}

}  // namespace
