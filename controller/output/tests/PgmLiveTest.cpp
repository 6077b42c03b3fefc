// An output channel's live pictures, source changes, loop play, the viewer's
// slots, the angle chosen from a location, and its marks and displays.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QLabel>
#include <QSignalSpy>

#include <atomic>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "DisplayMng.h"
#include "PanelController.h"
#include "KhDeviceManager.h"
#include "PanelCtrlDelegate.h"
#include "PanelLcdView.h"
#include "RealPanelCtrlModule.h"
#include "SimPanel.h"
#include "PgmController.h"
#include "PlaylistMng.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");
const QString kOther = QStringLiteral("15000003");

class PgmLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"));
        local.settings.map21 = {{1, 1}, {2, 2}};  // channel -> output port
        local.settings.map22 = {{1, 0}, {2, 3}};  // camera -> recording port
        script.setServers({local, makeServer(kOther, QStringLiteral("127.0.0.3"))});
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        ASSERT_TRUE(link->connectQvrm());
        ASSERT_TRUE(link->initAfterConnect());
        AppClipManager::instance()->setLocalServerId(kLocal);
        PlaylistMng::instance()->localServerId = kLocal;
        PlaylistMng::instance()->currentServerId = kLocal;
    }
    void TearDown() override
    {
        AppClipManager::instance()->clearLocalClips();
        link.reset();
        mgr.stop();
    }

    std::unique_ptr<PgmController> channel(int pgm, int cam)
    {
        auto c = std::make_unique<PgmController>(link.get(), pgm, cam);
        c->m_strLiveServerId = c->m_strClipServerId = c->m_strHomeServerId = kLocal;
        return c;
    }
    // Payloads of the requests of one command so far (after waiting for
    // count of them).
    QList<QByteArray> sent(int cmd, int count = 0)
    {
        if (count > 0) {
            EXPECT_TRUE(mgr.waitForRequests(cmd, count, 3000)) << cmd;
        }
        QList<QByteArray> out;
        for (const sim::ReceivedRequest &r : mgr.requests())
            if (r.frame.id == cmd)
                out << r.frame.payload;
        return out;
    }
    void recordedOnPort(int port, int frames)
    {
        qvr::PortState s;
        s.currentLength = frames;
        link->onPortStates(kLocal, {{port, s}});
    }
    // A channel's request reaches the manager before anything sent after it:
    // a later close-port request marks where the channel's requests end.
    int settle()
    {
        link->closePort(99);
        EXPECT_TRUE(mgr.waitForRequests(65, ++m_marks, 3000));
        return m_marks;
    }

    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
    int m_marks = 0;
};

RecordTrain train(const QString &server, int fileId, bool playable)
{
    RecordTrain t;
    t.fileName = QStringLiteral("RT@%1").arg(fileId);
    t.fileId = quint16(fileId);
    t.serverSerial = server.toUInt(nullptr, 16);
    t.flag24 = playable;
    return t;
}

// The LEDs of panel 1 as the panel module last set them, over a simulated
// panel.
class PanelLeds : public PanelCtrlDelegate {
public:
    PanelLeds()
    {
        EXPECT_EQ(0u, m_sim.plug());
        EXPECT_TRUE(m_module.Init(this));
        EXPECT_TRUE(waitUntil([this] { return m_connected.load(); }, 3000));
    }
    ~PanelLeds() override
    {
        m_module.clearLeds(-1);
        if (m_module.panelInterface())
            m_module.panelInterface()->Uninitialize();
        if (m_module.deviceManager())
            ReleaseDevMgr();
    }
    void panelConnectionChanged(int panelId, bool on) override
    {
        if (panelId == 1)
            m_connected = on;
    }
    // 0 first colour, 1 second colour, 2 off.
    int mode(int key)
    {
        const PanelEntry *e = m_module.findPanel(1);
        const uint32_t mask = RealPanelCtrlModule::keyMask(key);
        if (!e || !(e->ledOn & mask))
            return 2;
        return e->ledColour & mask ? 1 : 0;
    }
    bool flashing(int key)
    {
        const PanelEntry *e = m_module.findPanel(1);
        return e && (e->ledFlashing & RealPanelCtrlModule::keyMask(key));
    }

private:
    std::atomic<bool> m_connected{false};
    simpanel::SimPanel m_sim{"\\\\?\\usb#vid_054e&pid_0231#pgmlive-panel", 0};
    RealPanelCtrlModule m_module;
};

QString lcdMessage(PanelController &panel) { return panel.lcd().mainView()->messageOverlay()->text(); }

AppClipObj clipAt(const QString &server, const QString &id, int state)
{
    AppClipObj c;
    c.serverNumber = int(server.toUInt(nullptr, 16));
    c.clipIdText = id;
    const ClipNum n = ClipNum::fromString(id);
    c.page = n.loc.page;
    c.bank = n.loc.bank;
    c.slot = n.loc.slot;
    c.cameraIndex = n.camera - 1;
    c.clipState = state;
    c.fileName = QStringLiteral("F") + id;
    c.fileData1 = QByteArray(4, 'k');
    return c;
}

// A viewer with the requests and questions the channel answers.
class TestViewer : public QObject {
    Q_OBJECT
public:
    int connections(const char *signal) const { return receivers(signal); }
signals:
    bool sigCanViewClip(const ClipNum &num);
    bool sigCanLoadPlayList(const ClipNum &num);
    bool sigCanViewCam(const CamNum &cam, const QString &serverId);
    void sigViewCam(CamNum cam);
    void sigViewClip(ClipNum num);
};

TimeCode at(int frames, int offset)
{
    TimeCode t;
    t.format = cmn::timecode_format_of_rate(25, false);
    t.frames = frames;
    t.offset = offset;
    t.scaled = true;
    return t;
}

}  // namespace

TEST_F(PgmLiveTest, LiveCameraChasesTheRecordingOnlyWhenEnoughIsRecorded)
{
    settings.m_iPgm1ChaseDelayDur = 5;  // 125 frames at 25 frames
    PanelController panel(1);
    auto c = channel(1, 1);
    c->m_pCtrlPanel = &panel;
    c->m_iSourceType = 2;
    QSignalSpy loads(c.get(), SIGNAL(sigLoad(PgmNum)));

    recordedOnPort(0, 100);
    EXPECT_FALSE(c->loadCam(true));
    EXPECT_EQ(panel.beepCount(), 1);
    recordedOnPort(0, 125);
    // A camera without a mapping plays its own recording port at the live edge.
    EXPECT_TRUE(c->loadCam(true));
    settle();
    const QList<QByteArray> plays = sent(18);
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0], payload(kLocal, qint32(0), qint32(1), qint32(100), qint32(-1), qint32(5)));
    EXPECT_EQ(c->m_iSourceType, 1);
    EXPECT_EQ(c->m_iLoopMode, 3);
    EXPECT_EQ(c->m_iStatus, 1);
    EXPECT_FALSE(c->hasLoadedId());
    EXPECT_EQ(loads.count(), 1);
}

TEST_F(PgmLiveTest, RemoteLiveTellsThePanelWhyNothingPlays)
{
    settings.PgmPrvMode = false;
    PanelController own(1), ctrl(2);
    auto c = channel(1, 1);
    c->m_pPanel = &own;
    c->m_pCtrlPanel = &ctrl;
    c->m_iRecTrainMode = 1;  // selected files: the channel's own record trains

    c->m_recordTrains.clear();
    EXPECT_FALSE(c->loadCam(false));
    EXPECT_EQ(lcdMessage(ctrl), QStringLiteral("[PGM1] Recording is not started. "));
    EXPECT_EQ(ctrl.beepCount(), 1);

    // A train of another format for the camera.
    RecordTrain other = train(kOther, 7, true);
    other.frameRateCode = 30;
    c->m_recordTrains = {{1, other}};
    EXPECT_FALSE(c->loadCam(true));
    EXPECT_EQ(lcdMessage(own), QStringLiteral("[PGM1] Format is different from Local. "));
    EXPECT_EQ(c->m_iCam, 1);
}

// From another server's recordings the channel asks the manager first (share
// play, that server's record trains), away from the GUI thread, and tells the
// panel the outcome when the answers are in.
TEST_F(PgmLiveTest, RemoteLiveLoadAsksAwayFromTheGuiThread)
{
    PanelController own(1), ctrl(2);
    auto c = channel(1, 1);
    c->m_pPanel = &own;
    c->m_pCtrlPanel = &ctrl;
    c->m_strLiveServerId = c->m_strHomeServerId = kOther;
    mgr.setReply(51, qvr::StatusSuccess, payload(true));
    mgr.setReply(61, qvr::StatusSuccess, payload(QMap<PortNo, qvr::PortState>()));
    const int trainQuestions = mgr.requestCount(7);  // nothing records there
    qvr::QVRMClientSettings s = qvr::QVRMClient::instance()->settings();
    s.requestTimeoutMs = 8000;
    qvr::QVRMClient::instance()->setSettings(s);
    mgr.setAnswerDelay(3000);

    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(c->loadCam(false));
    EXPECT_LT(t.elapsed(), 100);
    EXPECT_EQ(ctrl.beepCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return ctrl.beepCount() == 1; }, 30000));
    EXPECT_EQ(lcdMessage(ctrl), QStringLiteral("[PGM1] Recording is not started. "));
    EXPECT_EQ(mgr.requestCount(51), 1);
    EXPECT_EQ(mgr.requestCount(7), trainQuestions + 1);
}

TEST_F(PgmLiveTest, RecordTrainsOfTheCurrentCameraAndTheNextPlayableOne)
{
    auto c = channel(1, 6);
    TimeCode none;
    EXPECT_FALSE(c->playCamRecordTrain(6, 1, false, &none));  // already shown, not a clip

    // From camera 6 the cameras after it wrap to 1, and 6 itself comes last.
    c->m_recordTrains = {{6, train(kLocal, 60, true)}, {2, train(kLocal, 20, false)}};
    EXPECT_TRUE(c->loadNextCamRecordTrain(6, 2));
    EXPECT_EQ(c->m_iCam, 6);
    c->m_recordTrains.insert(3, train(kLocal, 30, true));
    EXPECT_TRUE(c->loadNextCamRecordTrain(6, 1));
    EXPECT_EQ(c->m_iCam, 3);
    RecordTrain recording = train(kLocal, 40, true);
    recording.recording = true;
    c->m_recordTrains = {{4, recording}};
    EXPECT_TRUE(c->loadNextCamRecordTrain(1, 7));
    c->m_recordTrains.clear();
    EXPECT_FALSE(c->loadNextCamRecordTrain(1, 1));
    settle();
    const QList<QByteArray> loads = sent(16);
    ASSERT_EQ(loads.size(), 3);
    // type 2: mode 3 from the start; type 1: mode 4 at the live edge;
    // another type on a recording train: the position.
    EXPECT_EQ(loads[0], payload(kLocal, qint32(1), kLocal, QStringLiteral("60"), qint32(0), qint32(3), qint32(0),
                                qint32(0), qint32(0)));
    EXPECT_EQ(loads[1], payload(kLocal, qint32(1), kLocal, QStringLiteral("30"), qint32(0), qint32(4), qint32(-1),
                                qint32(0), qint32(0)));
    EXPECT_EQ(loads[2], payload(kLocal, qint32(1), kLocal, QStringLiteral("40"), qint32(0), qint32(0), qint32(-1),
                                qint32(0), qint32(0)));
}

TEST_F(PgmLiveTest, BackFromAClipToItsRecording)
{
    UIBrowser browser;  // its settings store is the current one from here on
    SettingData &st = *SettingData::current();
    st.m_iPgm1ChaseDelayDur = 3;
    AppClipManager::instance()->updateClip(kLocal, clipAt(kLocal, QStringLiteral("121B"), 2));
    auto c = channel(1, 1);
    QObject viewer;
    c->setViewer(&viewer, &browser);
    c->m_iSourceType = 2;
    c->m_clipNum = ClipNum::fromString(QStringLiteral("121B"));
    c->m_iStatus = 2;
    c->m_iLtc = 0x01020304;
    EXPECT_TRUE(c->backToLive());
    settle();
    const QList<QByteArray> returns = sent(21);
    ASSERT_EQ(returns.size(), 1);
    EXPECT_EQ(returns[0], payload(kLocal, qint32(1), kLocal, QStringLiteral("121B"), QString(), qint16(-1), qint32(0),
                                  qint32(0), qint32(0x01020304), qint32(3)));
    // The channel follows the clip's camera and forgets the clip.
    EXPECT_EQ(c->m_iCam, 2);
    EXPECT_EQ(c->m_iCamPort, 3);
    EXPECT_TRUE(c->m_bFromClip);
    EXPECT_EQ(c->m_iStatus, 1);
    EXPECT_FALSE(c->m_clipNum.isValid());
    EXPECT_EQ(browser.displayMng()->overlayText(1, 1), QStringLiteral("CAM B"));
}

TEST_F(PgmLiveTest, PlayForCutoutRecordsTheOperation)
{
    PanelController panel(1);
    auto c = channel(2, 2);
    c->m_pPanel = &panel;
    c->m_bLeverDirChanged = 1;
    settings.AudioSlowMotion = true;
    panel.addMark(at(0, 5), true, 0, 0, 255, 255);  // on air on both channels
    EXPECT_TRUE(c->playForCutout(-50));
    EXPECT_EQ(link->portPlayOp(2), 2);
    EXPECT_EQ(c->m_iCutoutSpeed, -50);
    EXPECT_EQ(c->m_iPlaySpeed, -50);
    EXPECT_EQ(c->m_iStatus, 3);
    EXPECT_TRUE(c->m_bRunning);
    PanelMark mark;
    TimeCode before;
    ASSERT_TRUE(panel.markBefore(at(0, 6), &before, &mark));
    EXPECT_TRUE(mark.pgm1);
    EXPECT_FALSE(mark.pgm2);  // the channel's flag cleared on the panel
    settle();
    EXPECT_EQ(sent(20).value(0), payload(kLocal, qint32(2), qint32(-50), qint32(2), qint32(2)));
}

TEST_F(PgmLiveTest, LoopPlayIsSentOnlyWhenItChanges)
{
    AppClipObj clip = clipAt(kLocal, QStringLiteral("111A"), 2);
    clip.inOffset = 10;
    clip.outOffset = 90;
    AppClipManager::instance()->updateClip(kLocal, clip);
    auto c = channel(1, 1);
    c->m_iSourceType = 2;
    c->m_clipNum = ClipNum::fromString(QStringLiteral("111A"));
    EXPECT_FALSE(c->setLoopPlay(1));  // loop play off
    c->m_iLoopMode = 0;
    EXPECT_TRUE(c->setLoopPlay(0));   // already off: nothing sent
    c->m_bLoopPlay = 1;
    EXPECT_TRUE(c->setLoopPlay(1));
    EXPECT_TRUE(c->setLoopPlay(1));   // once
    c->changeSourceType(2);           // unknown again, and asks anew
    EXPECT_EQ(c->m_iLoopMode, 1);

    // Playlists loop over their play time after the pre-roll.
    Playlist *pl = PlaylistMng::instance()->getLocalPlaylist(ClipLoc(0, 9, 3));
    pl->cursor.preRoll = 150;
    PlaylistItem item;
    item.duration = 300;
    pl->items = {item};
    c->m_iSourceType = 3;
    c->m_plLoc = ClipLoc(0, 9, 3);
    c->m_iLoopMode = 3;
    EXPECT_TRUE(c->setLoopPlay(1));
    c->m_plLoc = ClipLoc(0, 2, 3);
    c->m_iLoopMode = 3;
    EXPECT_FALSE(c->setLoopPlay(1));  // not a playlist location
    settle();
    const QList<QByteArray> loops = sent(49);
    ASSERT_EQ(loops.size(), 3);
    EXPECT_EQ(loops[0], payload(kLocal, qint32(1), qint32(1), qint32(10), qint32(90)));
    EXPECT_EQ(loops[1], loops[0]);
    EXPECT_EQ(loops[2], payload(kLocal, qint32(1), qint32(1), qint32(150), qint32(449)));
}

TEST_F(PgmLiveTest, SourceChangesKeepOrReleaseThePlaylist)
{
    PlaylistMng *repo = PlaylistMng::instance();
    const ClipLoc loc(1, 9, 5);
    auto c = channel(2, 1);
    c->m_plLoc = loc;
    repo->setPlaylistFlags(loc, true, 2);
    c->changeSourceType(3);
    EXPECT_EQ(c->m_plLoc, loc);
    EXPECT_TRUE(repo->hasAccessFlags(loc));
    EXPECT_EQ(c->m_playlist.location, loc);  // an empty playlist made there
    c->changeSourceType(2);                  // loop play off: nothing sent
    EXPECT_FALSE(c->m_plLoc.isValid());
    EXPECT_FALSE(repo->hasAccessFlags(loc));
    EXPECT_EQ(c->m_iLoopMode, 3);
    settle();
    EXPECT_TRUE(sent(49).isEmpty());
}

TEST_F(PgmLiveTest, ViewerSlotsAnswerForTheirChannel)
{
    UIBrowser browser;  // its settings store is the current one from here on
    SettingData &st = *SettingData::current();
    PanelController one(1), two(2);
    auto c = channel(1, 1);
    QObject viewer;
    c->setViewer(&viewer, &browser);
    EXPECT_EQ(browser.displayMng()->overlayText(1, 7), QStringLiteral("FULL CTRL"));
    c->setCtrlMode(0);
    EXPECT_EQ(browser.displayMng()->overlayText(1, 7), QStringLiteral("NO CTRL"));

    // Playlists load only on the playlist panel's channel, from the local
    // server's browser page.
    Playlist *pl = PlaylistMng::instance()->getLocalPlaylist(ClipLoc(0, 9, 1));
    pl->items = {PlaylistItem()};
    st.PanelConfig = {{1, 1}, {2, 1}};
    two.cmd.playlistMode = true;
    two.setAction(8);
    c->m_pCtrlPanel = &two;
    const ClipNum plNum(0, 9, 1, 1);
    EXPECT_TRUE(c->canLoadPlaylist(plNum));
    c->m_pCtrlPanel = &one;
    EXPECT_FALSE(c->canLoadPlaylist(plNum));
    c->m_pCtrlPanel = &two;
    two.m_bPrvCtl = true;
    EXPECT_FALSE(c->canLoadPlaylist(plNum));
    two.m_bPrvCtl = false;
    PlaylistMng::instance()->currentServerId = kOther;
    EXPECT_FALSE(c->canLoadPlaylist(plNum));
    PlaylistMng::instance()->currentServerId = kLocal;

    // A single output channel: the loop button of channel 2 is reset.
    st.m_iPgm1ChaseDelayDur = 0;
    QSignalSpy loads(c.get(), SIGNAL(sigLoad(PgmNum)));
    c->viewCam(2);
    EXPECT_EQ(browser.lastLoopPlayReset(), 2);
    EXPECT_EQ(c->m_iCam, 2);
    EXPECT_EQ(c->m_iLocalCam, 2);
    EXPECT_GE(loads.count(), 1);
}

TEST_F(PgmLiveTest, ClipOverlayShowsMetadataOnlyWhenAsked)
{
    UIBrowser browser;  // its settings store is the current one from here on
    SettingData &st = *SettingData::current();
    AppClipObj clip = clipAt(kLocal, QStringLiteral("141C"), 2);
    clip.clipName = QStringLiteral("goal");
    clip.keywords = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    AppClipManager::instance()->updateClip(kLocal, clip);
    auto c = channel(1, 1);
    QObject viewer;
    c->setViewer(&viewer, &browser);
    c->m_iSourceType = 2;
    c->m_clipNum = ClipNum::fromString(QStringLiteral("141C"));
    DisplayMng *d = browser.displayMng();
    struct Case {
        int rating;
        bool metadata;
        const char *stars;
    } cases[] = {{0, true, "*"}, {2, true, "***"}, {5, true, "-"}, {1, false, ""}};
    for (const Case &k : cases) {
        AppClipManager::instance()->getClip(kLocal, c->m_clipNum)->rating = k.rating;
        st.m_bMetadataOnOSD = k.metadata;
        c->updateOverlay();
        EXPECT_EQ(d->overlayText(1, 26), QLatin1String(k.stars)) << k.rating;
        EXPECT_EQ(d->overlayText(1, 36), k.metadata ? QStringLiteral("a\rb") : QString());
    }
    EXPECT_EQ(d->overlayText(1, 1), QStringLiteral("CAM C"));
    EXPECT_EQ(d->overlayText(1, 2), QStringLiteral("goal"));
    c->updateClipOverlay(false);
    EXPECT_EQ(d->overlayText(1, 1), QStringLiteral("Close"));
    EXPECT_EQ(browser.pgmInfo(QStringLiteral("PGM1")), QStringLiteral("PGM1 Close Local"));
}

TEST_F(PgmLiveTest, AngleChosenFromALocation)
{
    AppClipManager *cache = AppClipManager::instance();
    for (const char *id : {"151A", "151C", "151D"}) {
        AppClipObj clip = clipAt(kLocal, QLatin1String(id), 2);
        clip.playable = true;
        cache->updateClip(kLocal, clip);
    }
    auto c = channel(1, 2);
    const ClipNum target = ClipNum::fromString(QStringLiteral("151B"));
    // No clip of camera 2 there: the next camera after it.
    AppClipObj *found = c->findPlayableClip(ServerClipId(kLocal, QStringLiteral("151B")), kLocal, target, 0, false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->clipIdText, QStringLiteral("151C"));
    // Recall at the same location finds the reference last.
    found = c->findPlayableClip(ServerClipId(kLocal, QStringLiteral("151C")), kLocal, target, 0, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->clipIdText, QStringLiteral("151D"));
    // Preference for marked angles: none marked 2, so the one marked 1.
    PanelController panel(1);
    panel.m_bPref = true;
    c->m_pPanel = &panel;
    cache->getClip(kLocal, ClipNum::fromString(QStringLiteral("151A")))->markCode = 1;
    found = c->findPlayableClip(ServerClipId(kLocal, QStringLiteral("151D")), kLocal, target, 2, false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->clipIdText, QStringLiteral("151A"));
    // Nothing playable: none.
    for (const char *id : {"151A", "151C", "151D"})
        cache->getClip(kLocal, ClipNum::fromString(QLatin1String(id)))->playable = false;
    EXPECT_EQ(c->findPlayableClip(ServerClipId(kLocal, QStringLiteral("151B")), kLocal, target, 0, false), nullptr);
}

TEST_F(PgmLiveTest, MarksPerCamera)
{
    auto c = channel(1, 1);
    c->setMarkIn(255, at(0, 10));
    EXPECT_EQ(c->m_marksIn.size(), 7);
    EXPECT_FALSE(c->m_marksIn.contains(7));
    settings.m_bMarkForEachAngle = true;
    c->setMarkOut(3, at(0, 20));
    c->setMarkIn(3, at(0, 19));  // one frame before: the out mark stays
    EXPECT_TRUE(c->markOut(3).scaled);
    c->setMarkIn(3, at(0, 20));  // equal: the out mark goes
    EXPECT_FALSE(c->markOut(3).scaled);
    EXPECT_EQ(c->markIn(3).offset, 20);
    settings.m_bMarkForEachAngle = false;
    EXPECT_FALSE(c->markIn(3).scaled);  // the channel's own mark
}

TEST_F(PgmLiveTest, InOutAndDurationTexts)
{
    UIBrowser browser;  // its settings store is the current one from here on
    SettingData &st = *SettingData::current();
    PanelController panel(1);
    auto c = channel(1, 1);
    QObject viewer;
    c->setViewer(&viewer, &browser);
    c->m_pPanel = &panel;
    st.m_bInOutDurOnOSD = true;
    st.m_iCharacterSuper = 0;
    st.HfrTcMode = 0;
    const int tenHours = 10 * 3600 * 25;
    c->m_tcShowIn = at(tenHours, 0);
    c->m_tcShowOut = at(tenHours, 9);
    for (bool include : {true, false}) {
        st.m_bOutPointInclude = include;
        c->updateInOutDur();
        EXPECT_EQ(browser.displayMng()->overlayText(1, 27), QStringLiteral("10:00:00:00"));
        EXPECT_EQ(browser.displayMng()->overlayText(1, 28),
                  include ? QStringLiteral("10:00:00:09") : QStringLiteral("10:00:00:10"));
        EXPECT_EQ(browser.displayMng()->overlayText(1, 29), QStringLiteral("00:00:00:10"));
    }
    const PgmInfo lcd = panel.lcdState().m_pgmInfos.value(1);
    EXPECT_EQ(lcd.strTcIn, QStringLiteral("In   .10:00:00:00"));
    EXPECT_EQ(lcd.strTcOut, QStringLiteral("Out.10:00:00:10"));
    EXPECT_EQ(lcd.strTcDur, QStringLiteral("Dur.00:00:00:10"));
    // A playlist shows none of them.
    c->m_iSourceType = 3;
    c->updateInOutDur();
    EXPECT_TRUE(browser.displayMng()->overlayText(1, 27).isEmpty());
}

TEST_F(PgmLiveTest, PositionLabelsAndKeyLights)
{
    UIBrowser browser;  // its settings store is the current one from here on
    SettingData &st = *SettingData::current();
    PanelLeds leds;
    PanelController panel(1);
    panel.setBlocked(false);
    auto c = channel(1, 1);
    QObject viewer;
    c->setViewer(&viewer, &browser);
    c->m_pCtrlPanel = &panel;
    st.HfrTcMode = 0;
    DisplayMng *d = browser.displayMng();
    struct Case {
        int source, in, out, cur;
        const char *l1, *l2, *distance;
        int inLed, outLed;
    } cases[] = {
        {1, -1, 100, 100, "OUT+", "", "00:00:00:00", 2, 0},  // live at its out mark
        {1, -1, 100, 90, "OUT", "", "00:00:00:10", 2, 1},
        {1, 50, -1, 40, "-IN", "", "00:00:00:10", 1, 2},
        {1, 50, 100, 60, "IN", "OUT", "00:00:01:15", 1, 1},
        {2, 50, 100, 50, "", "", "00:00:02:00", 0, 1},
        {2, 50, 100, 120, "OUT+", "", "00:00:00:20", 1, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.cur);
        c->m_iSourceType = k.source;
        c->m_tcShowIn = k.in < 0 ? TimeCode() : at(0, k.in);
        c->m_tcShowOut = k.out < 0 ? TimeCode() : at(0, k.out);
        c->m_tcCur = at(0, k.cur);
        c->updatePositionText(TimeCode(), TimeCode(), QString());
        EXPECT_EQ(d->overlayText(1, 8), QLatin1String(k.l1));
        EXPECT_EQ(d->overlayText(1, 9), QLatin1String(k.l2));
        EXPECT_EQ(d->overlayText(1, 4), QLatin1String(k.distance));
        EXPECT_EQ(leds.mode(20), k.inLed);
        EXPECT_EQ(leds.mode(21), k.outLed);
    }
    EXPECT_EQ(leds.mode(5), 2);  // play mode 0
    EXPECT_FALSE(leds.flashing(5));
}

TEST_F(PgmLiveTest, CueTextWithPreroll)
{
    UIBrowser browser;  // its settings store is the current one from here on
    SettingData &st = *SettingData::current();
    PanelLeds leds;
    PanelController panel(1);
    panel.setBlocked(false);
    auto c = channel(1, 1);
    QObject viewer;
    c->setViewer(&viewer, &browser);
    c->m_pPanel = c->m_pCtrlPanel = &panel;
    st.HfrTcMode = 0;
    st.PrerollValue = 0x0203;  // 2 seconds 3 frames: 53 frames
    for (int frame : {10, 20, 30, 153, 40})  // cue points 1 to 5
        panel.addMark(at(0, frame), false, 0, 0, 255, 255);
    c->m_tcCur = at(0, 100);
    c->m_bPreroll = 1;
    c->updateCueText();
    EXPECT_EQ(browser.displayMng()->overlayText(1, 5), QStringLiteral("Cue:#4-2:03"));
    EXPECT_EQ(leds.mode(25), 0);
    EXPECT_FALSE(leds.flashing(25));
    c->m_bPreroll = 0;
    c->updateCueText();
    EXPECT_TRUE(browser.displayMng()->overlayText(1, 5).isEmpty());
    EXPECT_EQ(leds.mode(25), 1);  // marks held, none here
    c->m_tcCur = at(0, 30);
    c->updateCueText();
    EXPECT_EQ(browser.displayMng()->overlayText(1, 5), QStringLiteral("Cue:#3"));
}

TEST_F(PgmLiveTest, TimecodesOfThePortMoveTheLivePosition)
{
    auto c = channel(1, 1);
    QSignalSpy ltc(c.get(), SIGNAL(sigLTCChanged(int)));
    QSignalSpy ftc(c.get(), SIGNAL(sigFTCChanged(int)));
    c->userBitsReceived(0x00000105, 77);
    EXPECT_EQ(c->m_iLtc, 0x00000105);
    EXPECT_EQ(c->m_iUserBits, 77);
    EXPECT_TRUE(c->m_tcCur.scaled);
    ASSERT_EQ(ltc.count(), 1);
    EXPECT_EQ(ltc.at(0).at(0).toInt(), c->m_tcCur.offset);
    ASSERT_EQ(ftc.count(), 1);
    EXPECT_EQ(ftc.at(0).at(0).toInt(), 77);
    c->m_iSourceType = 3;
    c->userBitsReceived(0x00000106, 78);
    EXPECT_EQ(ltc.count(), 1);  // no position signal for a playlist
    EXPECT_EQ(ftc.count(), 2);
}

TEST_F(PgmLiveTest, ViewerRequestsReachTheChannelAfterTheViewersEvent)
{
    UIBrowser browser;
    SettingData &st = *SettingData::current();
    st.m_iPgm1ChaseDelayDur = 0;
    AppClipObj clip = clipAt(kLocal, QStringLiteral("161A"), 2);
    clip.playable = true;
    AppClipManager::instance()->updateClip(kLocal, clip);
    auto c = channel(1, 1);
    TestViewer viewer;
    c->setViewer(&viewer, &browser);
    for (const char *signal : {SIGNAL(sigCanViewClip(ClipNum)), SIGNAL(sigCanLoadPlayList(ClipNum)),
                               SIGNAL(sigCanViewCam(CamNum, QString)), SIGNAL(sigViewCam(CamNum)),
                               SIGNAL(sigViewClip(ClipNum))})
        EXPECT_EQ(viewer.connections(signal), 1) << signal;

    // Questions are answered at once.
    st.PanelConfig = {{1, 1}};
    EXPECT_TRUE(emit viewer.sigCanViewClip(ClipNum::fromString(QStringLiteral("161A"))));
    EXPECT_FALSE(emit viewer.sigCanViewClip(ClipNum::fromString(QStringLiteral("162A"))));

    // Requests wait for the event loop.
    emit viewer.sigViewCam(2);
    EXPECT_EQ(c->m_iLocalCam, 1);
    emit viewer.sigViewClip(ClipNum::fromString(QStringLiteral("161A")));
    QCoreApplication::processEvents();
    EXPECT_EQ(c->m_iLocalCam, 2);
    settle();
    const QList<QByteArray> loads = sent(15);
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(c->m_loadedId.clipId, QStringLiteral("161A"));
}

TEST_F(PgmLiveTest, LocationAndPlaylistItemLoads)
{
    AppClipManager *cache = AppClipManager::instance();
    for (const char *id : {"171A", "171B"}) {
        AppClipObj clip = clipAt(kLocal, QLatin1String(id), 2);
        clip.playable = true;
        cache->updateClip(kLocal, clip);
    }
    auto c = channel(1, 2);
    // The channel's camera at the location.
    EXPECT_TRUE(c->loadServerClip(kLocal, ClipLoc(0, 6, 0), 0, false));
    EXPECT_EQ(c->m_loadedId.clipId, QStringLiteral("171B"));
    EXPECT_TRUE(c->hasLoadedId());
    // An empty location loads nothing.
    EXPECT_FALSE(c->loadServerClip(kLocal, ClipLoc(0, 6, 5), 0, false));

    PlaylistItem item;
    item.serverId = kLocal;
    item.clipId = QStringLiteral("171A");
    item.videoIn = 12;
    EXPECT_TRUE(c->loadPlaylistItem(item, 0, false));
    EXPECT_EQ(c->m_item.clipId, QStringLiteral("171A"));
    item.clipId = QStringLiteral("179A");
    EXPECT_FALSE(c->loadPlaylistItem(item, 0, false));
    EXPECT_EQ(c->m_item.clipId, QStringLiteral("171A"));  // unchanged
    settle();
    const QList<QByteArray> loads = sent(15);
    ASSERT_EQ(loads.size(), 2);
    // The playlist item's in point goes with its load.
    EXPECT_EQ(loads[1], payload(kLocal, qint32(1), kLocal, QStringLiteral("171A"), qint32(0), qint32(2), qint32(12),
                                qint32(0)));

    c->resetInOut();
    EXPECT_TRUE(c->m_marksIn.isEmpty());
    EXPECT_FALSE(c->m_tcIn.scaled);
}

#include "PgmLiveTest.moc"

TEST_F(PgmLiveTest, AnglesOfTheLocalLiveServer)
{
    auto c = channel(1, 1);
    settings.RecordingPorts = 0x03;  // cameras 1 and 2 record here
    c->updateAvailableAngles();
    EXPECT_EQ(c->m_angles, (QVector<int>{1, 2}));
    // A camera of another server mapped into the camera slots joins them.
    NetworkCamEntry mapped;
    mapped.serverId = kOther;
    mapped.camNumber = 3;
    mapped.serverCam = 1;
    settings.NetworkCams.insert(3, mapped);
    c->updateAvailableAngles();
    EXPECT_EQ(c->m_angles, (QVector<int>{1, 2, 3}));
    // Unless the slot records locally.
    settings.RecordingPorts = 0x07;
    c->updateAvailableAngles();
    EXPECT_EQ(c->m_angles, (QVector<int>{1, 2}));
}
