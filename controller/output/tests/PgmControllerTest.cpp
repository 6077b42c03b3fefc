// An output channel: its ports from the local server's maps, its label, its
// info line and camera title, and the camera restored on the local server.
#include <gtest/gtest.h>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "PanelController.h"
#include "PgmController.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");

class PgmControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"));
        local.settings.map21 = {{1, 1}, {2, 2}};  // channel -> output port
        local.settings.map22 = {{1, 0}, {2, 3}};  // camera -> recording port
        shapeLocal(local.settings);
        script.setServers({local});
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        ASSERT_TRUE(link->connectQvrm());
        ASSERT_TRUE(link->initAfterConnect());
        ASSERT_EQ(link->localServerId(), kLocal);
        AppClipManager::instance()->setLocalServerId(kLocal);
    }
    void TearDown() override
    {
        AppClipManager::instance()->clearLocalClips();
        link.reset();
        mgr.stop();
    }

    virtual void shapeLocal(qvr::ServerSettings &) {}

    std::unique_ptr<PgmController> channel(int pgm, int cam)
    {
        auto c = std::make_unique<PgmController>(link.get(), pgm, cam);
        c->m_strLiveServerId = c->m_strClipServerId = c->m_strHomeServerId = kLocal;
        return c;
    }

    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
};

}  // namespace

TEST_F(PgmControllerTest, PortsAndLabels)
{
    struct Case {
        int pgm, cam, outPort, camPort;
        const char *label, *pgmPrvLabel;
    };
    for (const Case &c : {Case{1, 1, 1, 0, "PGM1", "PGM"}, Case{2, 2, 2, 3, "PGM2", "PRV"},
                          Case{4, 5, PgmController::kNoPort, PgmController::kNoPort, "PGM0", "PGM0"}}) {
        auto ch = channel(c.pgm, c.cam);
        EXPECT_EQ(ch->m_iOutPort, c.outPort) << c.pgm;
        EXPECT_EQ(ch->m_iCamPort, c.camPort) << c.pgm;
        settings.PgmPrvMode = false;
        EXPECT_EQ(ch->channelLabel(), QLatin1String(c.label));
        settings.PgmPrvMode = true;
        EXPECT_EQ(ch->channelLabel(), QLatin1String(c.pgmPrvLabel));
        settings.PgmPrvMode = false;
        EXPECT_EQ(ch->m_iSourceType, 1);
        EXPECT_EQ(ch->m_iStatus, 1);
        EXPECT_FALSE(ch->m_clipNum.isValid());
    }
}

TEST_F(PgmControllerTest, InfoLineAndTitle)
{
    UIBrowser browser;  // owns the settings store from here on
    SettingData::current()->m_strLocalServerId = kLocal;  // named "Local" on the info line
    auto ch = channel(1, 1);
    ch->setViewer(nullptr, &browser);  // no viewer: no info line yet
    EXPECT_TRUE(browser.pgmInfo(QStringLiteral("PGM1")).isEmpty());
    QObject viewer;
    ch->setViewer(&viewer, &browser);
    EXPECT_EQ(browser.pgmInfo(QStringLiteral("PGM1")), QStringLiteral("PGM1 CAM A Local"));

    // The same camera without force changes nothing.
    browser.takeCamChanged(7);
    ch->updateTitle(1, false);
    EXPECT_EQ(browser.takeCam(), 7);
    EXPECT_TRUE(browser.displayMng()->overlayText(1, 1).isEmpty());

    ch->updateTitle(2, false);
    EXPECT_EQ(ch->m_iCam, 2);
    EXPECT_EQ(ch->m_iCamPort, 3);  // live on the local server: the camera's port
    EXPECT_EQ(browser.takeCam(), 2);
    EXPECT_EQ(browser.displayMng()->overlayText(1, 1), QStringLiteral("CAM B"));
    EXPECT_EQ(browser.pgmInfo(QStringLiteral("PGM1")), QStringLiteral("PGM1 CAM B Local"));

    // Selected-file mode keeps the port.
    ch->m_iRecTrainMode = 1;
    ch->updateTitle(1, true);
    EXPECT_EQ(ch->m_iCam, 1);
    EXPECT_EQ(ch->m_iCamPort, 3);
}

TEST_F(PgmControllerTest, LocalCameraRestored)
{
    UIBrowser browser;
    auto ch = channel(2, 2);
    ch->setViewer(nullptr, &browser);
    struct Case {
        bool restore;
        int localCam, cam, camPort;
    };
    // Not asked: nothing; a camera without a port falls back to camera 1.
    for (const Case &c : {Case{false, 1, 2, 3}, Case{true, 2, 2, 3}, Case{true, 5, 1, 0}}) {
        ch->m_bRestoreLocalCam = c.restore;
        ch->m_iLocalCam = c.localCam;
        ch->refreshCamPort();
        EXPECT_EQ(ch->m_iCam, c.cam) << c.localCam;
        EXPECT_EQ(ch->m_iCamPort, c.camPort) << c.localCam;
        EXPECT_EQ(ch->m_bRestoreLocalCam, 0);
    }
    EXPECT_EQ(browser.takeCam(), 1);
    EXPECT_EQ(browser.displayMng()->overlayText(2, 1), QStringLiteral("CAM A"));
}

TEST_F(PgmControllerTest, ReturningToTheLocalServerRestoresItsCamera)
{
    const QString other = QStringLiteral("15000003");
    struct Case {
        QString from, to;
        bool restore;
    };
    const Case cases[] = {
        {kLocal, other, false},
        {other, kLocal, true},
        {QString(), kLocal, false},  // first naming of the server
        {other, QStringLiteral("15000004"), false},
    };
    for (const Case &c : cases) {
        auto ch = channel(1, 1);
        ch->m_strLiveServerId = c.from;
        ch->setCurrentServer(c.to);
        EXPECT_EQ(ch->m_strLiveServerId, c.to);
        EXPECT_EQ(bool(ch->m_bRestoreLocalCam), c.restore) << qPrintable(c.from) << " -> " << qPrintable(c.to);
    }
    // The same server again leaves a pending restore alone.
    auto ch = channel(1, 1);
    ch->m_strLiveServerId = other;
    ch->setCurrentServer(kLocal);
    ch->setCurrentServer(kLocal);
    EXPECT_TRUE(ch->m_bRestoreLocalCam);
}

namespace {

AppClipObj localClip(const char *id, int state)
{
    AppClipObj c;
    c.serverNumber = int(0x15000002u);
    c.clipIdText = QLatin1String(id);
    c.clipState = state;
    return c;
}

// Payloads of the requests of one command, waiting for count of them.
QList<QByteArray> sentTo(sim::FakeManager &mgr, int cmd, int count)
{
    EXPECT_TRUE(mgr.waitForRequests(cmd, count, 3000)) << cmd;
    QList<QByteArray> out;
    for (const sim::ReceivedRequest &r : mgr.requests())
        if (r.frame.id == cmd)
            out << r.frame.payload;
    return out;
}

}  // namespace

TEST_F(PgmControllerTest, PlaySendsOperationAndFlagsAndSetsStatus)
{
    struct Case {
        int speed;
        bool slowAudio;
        int keyMode, op, flags;
    } cases[] = {{100, false, 0, 0, 0}, {0, true, 1, 1, 3}, {-50, true, 0, 0, 2}, {200, false, 1, 0, 1}};
    auto c = channel(1, 1);
    int n = 0;
    for (const Case &k : cases) {
        settings.AudioSlowMotion = k.slowAudio;
        settings.m_iPlayKeyMode = k.keyMode;
        c->m_iStatus = 2;
        c->m_bRunning = 0;
        c->m_bPreroll = 1;
        ASSERT_TRUE(c->play(k.speed)) << k.speed;
        const QList<QByteArray> got = sentTo(mgr, 20, ++n);
        ASSERT_EQ(got.size(), n);
        EXPECT_EQ(got.last(), payload(kLocal, qint32(1), qint32(k.speed), qint32(k.op), qint32(k.flags))) << k.speed;
        EXPECT_EQ(link->portPlayOp(1), k.op) << k.speed;
        // A stop is still a play request: the channel counts as running.
        EXPECT_EQ(c->m_iStatus, 3);
        EXPECT_TRUE(c->m_bRunning);
        EXPECT_FALSE(c->m_bPreroll);
        EXPECT_EQ(c->m_iPlaySpeed, k.speed);
    }
}

TEST_F(PgmControllerTest, CueupFlagsResetAndPlaylistPosition)
{
    AppClipManager::instance()->updateClip(kLocal, localClip("123A", 1));
    auto c = channel(2, 1);
    c->m_iSourceType = 2;
    c->m_clipNum = ClipNum::fromString(QStringLiteral("123A"));
    c->m_iStatus = 3;
    c->m_bRunning = 1;
    // A clip still being made is cued with flag 8.
    ASSERT_TRUE(c->cueup(500, 2, true, 1, true));
    ASSERT_TRUE(c->cueup(600, 3, false, 0, false));
    const QList<QByteArray> got = sentTo(mgr, 19, 2);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], payload(kLocal, qint32(2), qint32(500), qint32(2), qint32(0), qint32(1 | 8)));
    EXPECT_EQ(got[1], payload(kLocal, qint32(2), qint32(600), qint32(3), qint32(0), qint32(8)));
    EXPECT_EQ(c->m_iStatus, 2);
    EXPECT_FALSE(c->m_bRunning);
    EXPECT_FALSE(c->m_bPreroll);

    // A playlist follows the cue position even when the request fails.
    PgmController offline(nullptr, 1, 1);
    offline.m_iSourceType = 3;
    QList<int> positions;
    QObject::connect(&offline, &PgmController::sigGotoTC4playlist, [&](int tc) { positions << tc; });
    offline.m_iStatus = 3;
    EXPECT_FALSE(offline.cueup(700, 2, true, 0, true));
    EXPECT_EQ(positions, (QList<int>{700}));
    EXPECT_EQ(offline.m_iStatus, 3);
    EXPECT_TRUE(offline.m_bPreroll);
}

TEST_F(PgmControllerTest, ViewClipLoadsReadyLocalClipsOnly)
{
    AppClipManager *clips = AppClipManager::instance();
    clips->updateClip(kLocal, localClip("111A", 2));
    clips->updateClip(kLocal, localClip("112A", 0));
    auto c = channel(1, 1);
    QList<PgmNum> loads;
    QObject::connect(c.get(), &PgmController::sigLoad, [&](PgmNum p) { loads << p; });
    c->m_bFromClip = 1;
    EXPECT_FALSE(c->doViewClip(ClipNum::fromString(QStringLiteral("112A"))));  // empty slot
    EXPECT_FALSE(c->doViewClip(ClipNum()));
    ASSERT_TRUE(c->doViewClip(ClipNum::fromString(QStringLiteral("111A"))));
    const QList<QByteArray> got = sentTo(mgr, 15, 1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], payload(kLocal, qint32(1), kLocal, QStringLiteral("111A"), qint32(0), qint32(0), qint32(-1),
                              qint32(0)));
    EXPECT_EQ(mgr.requestCount(15), 1);
    EXPECT_EQ(c->m_loadedId, ServerClipId(kLocal, QStringLiteral("111A")));
    EXPECT_EQ(c->m_clip.clipIdText, QStringLiteral("111A"));
    EXPECT_FALSE(c->m_bFromClip);
    EXPECT_FALSE(c->m_bClipCreating);
    EXPECT_EQ(loads, (QList<PgmNum>{1}));
    EXPECT_FALSE(c->loadClip(nullptr, 0, 0, false));
}

TEST_F(PgmControllerTest, ClipOverAPlaylistNeedsAPlaylistPanel)
{
    const AppClipObj clip = localClip("121B", 1);
    PanelController panel(0);
    struct Case {
        bool playlistPanel;
        int loadMode, panelMode;
        bool loads;
    } cases[] = {{false, 1, 0, false}, {true, 0, 0, false}, {true, 1, 1, false}, {true, 1, 0, true}};
    for (const Case &k : cases) {
        auto c = channel(1, 1);
        c->m_iSourceType = 3;
        c->m_plLoc = ClipLoc(2, 9, 1);
        c->m_pCtrlPanel = &panel;
        panel.setPlaylistPanel(k.playlistPanel);
        settings.LoadPlaylistMode = k.loadMode;
        settings.m_iPanelMode = k.panelMode;
        EXPECT_EQ(c->loadClip(&clip, 0, 0, false), k.loads) << k.playlistPanel << k.loadMode << k.panelMode;
        // The playlist is let go only by a load that went out.
        EXPECT_EQ(c->m_plLoc.isValid(), !k.loads);
        if (k.loads) {
            EXPECT_TRUE(c->m_bClipCreating);
        }
    }
    EXPECT_EQ(sentTo(mgr, 15, 1).size(), 1);
}

TEST_F(PgmControllerTest, ConfirmedLoadRefreshesTheClip)
{
    AppClipObj stored = localClip("131A", 2);
    stored.startTc = 100;
    stored.inOffset = 5;
    stored.outOffset = 50;
    stored.clipName = QStringLiteral("new name");
    AppClipManager::instance()->updateClip(kLocal, stored);
    auto c = channel(1, 1);
    c->m_iSourceType = 2;

    // The same clip: only its times follow.
    c->m_clip = localClip("131A", 2);
    c->m_clip.clipName = QStringLiteral("old name");
    c->reloadClip(ClipNum::fromString(QStringLiteral("131A")), 4);
    EXPECT_EQ(c->m_iLoadFlags, 4);
    EXPECT_TRUE(c->m_bLoadDone);
    EXPECT_EQ(c->m_iStatus, 2);
    EXPECT_EQ(c->m_clip.startTc, 100);
    EXPECT_EQ(c->m_clip.inOffset, 5);
    EXPECT_EQ(c->m_clip.outOffset, 50);
    EXPECT_EQ(c->m_clip.clipName, QStringLiteral("old name"));

    // Another clip is taken whole.
    c->m_clip = localClip("999F", 2);
    c->reloadClip(ClipNum::fromString(QStringLiteral("131A")), 0);
    EXPECT_EQ(c->m_clip.clipIdText, QStringLiteral("131A"));
    EXPECT_EQ(c->m_clip.clipName, QStringLiteral("new name"));

    // An invalid number idles the channel, unless a playlist holds it.
    struct Case {
        int sourceType;
        int status;
    } cases[] = {{2, 1}, {3, 2}};
    for (const Case &k : cases) {
        c->m_iSourceType = k.sourceType;
        c->m_plLoc = ClipLoc(1, 9, 1);
        c->m_iStatus = 2;
        c->m_bRunning = 1;
        c->reloadClip(ClipNum(0, 2, 0, 7), 0);
        EXPECT_EQ(c->m_iStatus, k.status) << k.sourceType;
        EXPECT_FALSE(c->m_bRunning);
    }
}

TEST_F(PgmControllerTest, AnglesOfAClipAndSwitching)
{
    settings.HfrTcMode = 0;
    AppClipManager *clips = AppClipManager::instance();
    clips->updateClip(kLocal, localClip("131A", 2));
    clips->updateClip(kLocal, localClip("131B", 0));  // empty: no angle
    clips->updateClip(kLocal, localClip("131C", 1));  // being made: an angle
    auto c = channel(1, 1);
    c->m_iSourceType = 2;
    c->m_clipNum = ClipNum::fromString(QStringLiteral("131A"));
    c->m_tcCur.offset = 25;
    c->updateAvailableAngles();
    EXPECT_EQ(c->m_angles, (QVector<int>{1, 3}));

    EXPECT_FALSE(c->switchAngle(1));  // camera 2 is no angle
    ASSERT_TRUE(c->switchAngle(2));
    const QList<QByteArray> got = sentTo(mgr, 15, 1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], payload(kLocal, qint32(1), kLocal, QStringLiteral("131C"), qint32(0), qint32(2), qint32(25),
                              qint32(0)));
    EXPECT_EQ(c->m_loadedId, ServerClipId(kLocal, QStringLiteral("131C")));
    EXPECT_EQ(c->m_clip.clipIdText, QStringLiteral("131C"));

    // Angles of the second group count from camera 4.
    clips->updateClip(kLocal, localClip("141D", 2));
    c->m_clipNum = ClipNum::fromString(QStringLiteral("141D"));
    c->updateAvailableAngles();
    EXPECT_EQ(c->m_angles, (QVector<int>{4}));
    ASSERT_TRUE(c->switchAngle(0));
    EXPECT_EQ(sentTo(mgr, 15, 2).size(), 2);
    EXPECT_EQ(c->m_clip.clipIdText, QStringLiteral("141D"));

    c->m_angles.clear();
    EXPECT_FALSE(c->switchAngle(0));
    EXPECT_EQ(mgr.requestCount(15), 2);
}

TEST_F(PgmControllerTest, AnglesOfRecordTrainsInCameraOrder)
{
    auto c = channel(1, 1);
    c->m_iRecTrainMode = 1;
    for (int cam : {5, 2, 3}) {
        RecordTrain t;
        t.serverSerial = 0x15000002u;
        t.flag24 = cam != 3;  // camera 3's recording is not playable
        c->m_recordTrains.insert(cam, t);
    }
    c->updateAvailableAngles();
    EXPECT_EQ(c->m_angles, (QVector<int>{2, 5}));
}

TEST_F(PgmControllerTest, WhoMayViewAClip)
{
    AppClipManager::instance()->updateClip(kLocal, localClip("151A", 2));
    const ClipNum num = ClipNum::fromString(QStringLiteral("151A"));
    PanelController first(1), second(2);
    struct Case {
        QMap<int, int> panels;
        int panelMode;
        PanelController *ctrl;
        bool playlist, playlistPanel;
        bool may;
    } cases[] = {
        {{{1, 3}, {2, 4}}, 0, nullptr, false, false, true},
        {{{1, 2}, {2, 4}}, 0, nullptr, false, false, false},  // no panel with bit 0
        {{{1, 2}, {2, 5}}, 1, &second, false, false, true},
        {{{1, 3}, {2, 5}}, 1, &second, false, false, false},  // not the first such panel
        {{{1, 3}}, 0, nullptr, true, false, false},
        {{{1, 3}}, 0, nullptr, true, true, true},
    };
    settings.LoadPlaylistMode = 1;
    for (const Case &k : cases) {
        auto c = channel(1, 1);
        settings.PanelConfig = k.panels;
        settings.m_iPanelMode = k.panelMode;
        c->m_pCtrlPanel = k.ctrl;
        c->m_pPanel = &first;
        first.setPlaylistPanel(k.playlistPanel);
        if (k.playlist)
            c->m_plLoc = ClipLoc(1, 9, 1);
        EXPECT_EQ(c->canViewClip(num), k.may) << k.panelMode << " " << k.playlist << " " << k.playlistPanel;
    }
    auto c = channel(1, 1);
    settings.PanelConfig = {{1, 3}};
    settings.m_iPanelMode = 0;
    EXPECT_FALSE(c->canViewClip(ClipNum::fromString(QStringLiteral("152A"))));  // empty slot
}

namespace {
// A 4K server doing effects across two ports.
class TwoPortEffectsServer : public PgmControllerTest {
    void shapeLocal(qvr::ServerSettings &s) override
    {
        s.flag20 = true;
        s.value9 = 2160;
    }
};
}  // namespace

TEST_F(TwoPortEffectsServer, SecondChannelOfAnEffectPanelTakesNoPlaylist)
{
    PanelController panel(1);
    struct Case {
        int pgm;
        bool effectPanel, twoPortSetting, playlistPanel;
        bool may;
    } cases[] = {
        {2, true, true, false, false}, {1, true, true, false, true},  {2, false, true, false, true},
        {2, true, false, false, true}, {2, true, true, true, true},
    };
    settings.LoadPlaylistMode = 1;
    for (const Case &k : cases) {
        auto c = channel(k.pgm, 1);
        c->m_pPanel = &panel;
        panel.setEffectPanel(k.effectPanel);
        panel.setPlaylistPanel(k.playlistPanel);
        settings.m_bEffectByTwoPorts = k.twoPortSetting;
        EXPECT_EQ(c->canLoadPlaylistHere(), k.may)
            << k.pgm << " " << k.effectPanel << " " << k.twoPortSetting << " " << k.playlistPanel;
    }
    // In program/preview mode even a playlist panel's second channel is refused.
    auto c = channel(2, 1);
    c->m_pPanel = &panel;
    panel.setEffectPanel(true);
    panel.setPlaylistPanel(true);
    settings.m_bEffectByTwoPorts = true;
    settings.PgmPrvMode = true;
    EXPECT_FALSE(c->canLoadPlaylistHere());
}
