// The server link against a scripted manager: connecting, finding the local
// server, the mode table, refusals, and a push arriving while the settings
// are being asked for.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <thread>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "OperatorMessage.h"
#include "SettingData.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

class ServerLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        script.setServers({makeServer(QStringLiteral("15000002"), QStringLiteral("127.0.0.2"), 3),
                           makeServer(QStringLiteral("15000003"), QStringLiteral("127.0.0.3"))});
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        setOperatorMessageHook([this](const QString &, const QString &text) { messages << text; });
    }
    void TearDown() override
    {
        link.reset();
        mgr.stop();
        setOperatorMessageHook(nullptr);
    }
    void makeLink(const QString &address)
    {
        XAVServerConfig c;
        c.name = QStringLiteral("Local");
        c.address = address;
        link = std::make_unique<XAVCServerController>(c);
    }

    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
    QStringList messages;
};

}  // namespace

TEST_F(ServerLinkTest, ConnectsFindsTheLocalServerAndRegisters)
{
    makeLink(QStringLiteral("127.0.0.2"));
    int error = -1;
    ASSERT_TRUE(link->connectQvrm(&error));
    ASSERT_TRUE(link->initAfterConnect());
    EXPECT_EQ(link->localServerId(), QStringLiteral("15000002"));
    EXPECT_EQ(settings.getPgmMode(), 1);  // server mode 20
    EXPECT_EQ(link->getServerInfoCopy(QStringLiteral("15000003")).controlAddress, QStringLiteral("127.0.0.3"));
    ASSERT_EQ(mgr.requestCount(3), 1);
    QString id;
    qint32 bits = 0;
    for (const sim::ReceivedRequest &r : mgr.requests())
        if (r.frame.id == 3) {
            QDataStream rs(r.frame.payload);
            qvr::setupStream(rs);
            rs >> id >> bits;
        }
    EXPECT_EQ(id, QStringLiteral("15000002"));
    EXPECT_EQ(bits, -1);
}

TEST_F(ServerLinkTest, ModeTable)
{
    const std::pair<int, int> modes[] = {{1, 6}, {16, 6}, {25, 6}, {0, 6}, {2, 9}, {5, 13}, {13, 10},
                                         {15, 2}, {19, 4}, {21, 1}, {22, 3}, {23, 18}};
    makeLink(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(link->connectQvrm());
    for (const auto &m : modes) {
        script.changeServer(0, [&](ScriptedServer &s) { s.settings.value1 = m.first; });
        EXPECT_TRUE(link->initAfterConnect()) << m.first;
        EXPECT_EQ(settings.getPgmMode(), m.second) << m.first;
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ServerLinkTest, Mode24IsRefusedWithAMessage)
{
    script.changeServer(0, [](ScriptedServer &s) { s.settings.value1 = 24; });
    makeLink(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(link->connectQvrm());
    EXPECT_FALSE(link->initAfterConnect());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Current Board Setting of TLV-7700 is not supported")));
    EXPECT_EQ(mgr.requestCount(3), 0);
    EXPECT_EQ(settings.getPgmMode(), 6);
}

TEST_F(ServerLinkTest, LocalServerMissingSendsNothingFurther)
{
    makeLink(QStringLiteral("127.0.0.9"));
    ASSERT_TRUE(link->connectQvrm());
    EXPECT_FALSE(link->initAfterConnect());
    EXPECT_EQ(mgr.requestCount(5), 0);
    EXPECT_EQ(mgr.requestCount(3), 0);
    EXPECT_EQ(mgr.requestCount(7), 0);
}

TEST_F(ServerLinkTest, ManagerDownFailsTheConnection)
{
    settings.m_strPrimaryQvrMngPort = QStringLiteral("not a number");
    makeLink(QStringLiteral("127.0.0.2"));
    EXPECT_FALSE(link->connectQvrm());
}

// A push that needs the settings lock arrives while the settings answer is
// on its way: the answer must still be read, not time out.
TEST_F(ServerLinkTest, PushDuringTheSettingsRequestDoesNotStallIt)
{
    makeLink(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(link->connectQvrm());
    mgr.setHoldReplies(5, true);
    std::thread peer([this] {
        if (!mgr.waitForRequests(5, 1, 3000))
            return;
        qvr::ServerInfo gone = makeServer(QStringLiteral("15000003"), QStringLiteral("127.0.0.3")).info;
        gone.flag7 = false;  // a disconnected server: its cached settings go
        mgr.sendPush(118, payload(gone));
        QThread::msleep(100);
        mgr.releaseHeld(false);
    });
    const bool ok = link->initAfterConnect();
    peer.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(link->localSettings().value1, 20);
    EXPECT_EQ(link->localSettings().map22, (QMap<qint32, qint32>{{1, 0}}));
}

TEST_F(ServerLinkTest, QueriesOfTheRecords)
{
    makeLink(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(link->connectQvrm());
    ASSERT_TRUE(link->initAfterConnect());
    EXPECT_EQ(link->portFrameRatio(5), 1);
    EXPECT_EQ(link->portStateNumber5(5), 0);
    EXPECT_EQ(link->setPgmPort(1, 6), 8);  // camera 6 records on no port
    EXPECT_EQ(link->setPgmPort(1, 1), 0);
    EXPECT_EQ(link->pgmOfPort(1), 1);
    EXPECT_EQ(link->pgmOfPort(4), 0);
    settings.setServerController(link.get());
    // Another server's settings come from the cache, filled on the link's
    // thread.
    link->prefetchServerSettings({QStringLiteral("15000003")});
    ASSERT_TRUE(waitUntil([&] { return link->hasServerSettings(QStringLiteral("15000003")); }));
    EXPECT_EQ(settings.getPortOfCam(QStringLiteral("15000003"), 1), 0);
    EXPECT_EQ(settings.getCamOfPort(QStringLiteral("15000003"), 5), 255);
    EXPECT_EQ(settings.getPortOfPgm(1), 1);
    EXPECT_EQ(settings.getPortOfPgm(2), 8);
    EXPECT_EQ(settings.getViewerLabelOfPort(QStringLiteral("15000002"), 0), QStringLiteral("CAM A"));
    EXPECT_EQ(settings.getViewerLabelOfPort(QStringLiteral("15000002"), 1), QStringLiteral("PGM1"));
    settings.m_strLocalServerId = link->localServerId();
    settings.setPortName(qvr::ServerPort(link->localServerId(), 1), QStringLiteral("Main out"));
    EXPECT_EQ(settings.getPgmLabel(1), QStringLiteral("Main out"));
    EXPECT_EQ(settings.getLocalCamLabel(0), QStringLiteral("CAM A"));
    settings.setServerController(nullptr);
}

TEST_F(ServerLinkTest, ServerClipsReachTheCache)
{
    makeLink(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(link->connectQvrm());
    ASSERT_TRUE(link->initAfterConnect());
    AppClipManager *cache = AppClipManager::instance();
    cache->setLocalServerId(link->localServerId());
    ASSERT_TRUE(link->requestServerClips(link->localServerId(), false));
    const AppClipObj *c = cache->getLocalClip(ClipNum(0, 0, 1, 1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->clipName, QStringLiteral("clip 2"));
    EXPECT_EQ(c->clipState, 2);
    EXPECT_EQ(mgr.requestCount(37), 0);  // no playlists for the local server
    ASSERT_TRUE(link->requestServerClips(QStringLiteral("15000003"), false));
    EXPECT_EQ(mgr.requestCount(37), 1);
}

TEST_F(ServerLinkTest, ClipFormatAndUse)
{
    script.changeServer(0, [](ScriptedServer &s) {
        s.settings.value6 = 5;  // XAVC, 1280 x 720
        s.settings.value8 = 1280;
        s.settings.value9 = 720;
    });
    script.changeServer(1, [](ScriptedServer &s) { s.settings.hfrClipsUsable = true; });
    makeLink(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(link->connectQvrm());
    ASSERT_TRUE(link->initAfterConnect());

    AppClipObj hfr;
    hfr.serverNumber = 0x15000003;
    hfr.clipState = 2;
    hfr.codec = 8;
    hfr.width = 1920;
    hfr.height = 1080;
    hfr.serverValue3 = 25;
    EXPECT_TRUE(link->isClipFormatPlayable(&hfr));
    hfr.width = 3840;
    EXPECT_FALSE(link->isClipFormatPlayable(&hfr));
    // Until its server's settings came, the clip counts as not usable.
    EXPECT_FALSE(link->isClipUsable(&hfr));
    ASSERT_TRUE(waitUntil([&] { return link->hasServerSettings(QStringLiteral("15000003")); }));
    EXPECT_TRUE(link->isClipUsable(&hfr));  // its server allows HFR clips
    hfr.serverNumber = 0x15000002;
    EXPECT_FALSE(link->isHfrClipUsable(&hfr));  // the local one does not
    AppClipObj empty;
    EXPECT_TRUE(link->canPasteClip(&hfr, QStringLiteral("15000002"), &empty));
    EXPECT_FALSE(link->canPasteClip(&hfr, QStringLiteral("15000003"), &empty));
    empty.clipState = 1;
    EXPECT_FALSE(link->canPasteClip(&hfr, QStringLiteral("15000002"), &empty));
    EXPECT_FALSE(link->isClipIdle(&empty));

    settings.RecordingPorts = 0b101;
    script.changeServer(0, [](ScriptedServer &s) { s.settings.map22 = {{1, 0}, {2, 1}, {3, 2}}; });
    ASSERT_TRUE(link->initAfterConnect());
    EXPECT_EQ(link->enabledPorts(), (QVector<int>{1, 3}));
}

TEST_F(ServerLinkTest, RecordTrainsKeptWhenTheAnswerFails)
{
    qvr::RecordTrainInfo t;
    t.fileName = QStringLiteral("RT@1");
    mgr.setReply(7, qvr::StatusSuccess, payload(QVector<qvr::RecordTrainInfo>{t}));
    makeLink(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(link->connectQvrm());
    ASSERT_TRUE(link->initAfterConnect());
    ASSERT_EQ(link->localRecordTrains().keys(), QStringList{QStringLiteral("RT@1")});
    mgr.setReply(7, qvr::StatusFailure, QByteArray());
    EXPECT_TRUE(link->loadLocalRecordTrains().isEmpty());
    EXPECT_EQ(link->localRecordTrains().keys(), QStringList{QStringLiteral("RT@1")});
}

TEST_F(ServerLinkTest, SharePlayAsksTheManagerForOtherServers)
{
    makeLink(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(link->connectQvrm());
    ASSERT_TRUE(link->initAfterConnect());
    EXPECT_TRUE(link->canSharePlay(1, QStringLiteral("15000002")));  // local: its connected flag
    EXPECT_EQ(mgr.requestCount(51), 0);
    mgr.setReply(51, qvr::StatusSuccess, payload(true));
    // The GUI thread takes the manager's last answer (a refusal until one
    // came); the question goes on the link's thread.
    int answered = 0;
    QObject::connect(link.get(), &XAVCServerController::sigRemoteAnswersReady, [&] { ++answered; });
    EXPECT_FALSE(link->canSharePlay(1, QStringLiteral("15000003")));
    ASSERT_TRUE(waitUntil([&] { return answered == 1; }));
    EXPECT_TRUE(link->canSharePlay(1, QStringLiteral("15000003")));
    EXPECT_EQ(mgr.requestCount(51), 1);  // a fresh answer is not asked again
    // Other threads ask and wait.
    mgr.setReply(51, qvr::StatusFailure, payload(true));
    bool other = true;
    std::thread([&] { other = link->canSharePlay(1, QStringLiteral("15000003")); }).join();
    EXPECT_FALSE(other);
    EXPECT_EQ(mgr.requestCount(51), 2);
}

// With a manager that answers 3 s late, the GUI thread's questions about
// another server (share play, its record trains and port states, its clip
// records for free ids) and the settings export return at once; the
// answers come later from the link's own thread.
TEST_F(ServerLinkTest, QuestionsAboutOtherServersNeverHoldTheGuiThread)
{
    makeLink(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(link->connectQvrm());
    ASSERT_TRUE(link->initAfterConnect());
    settings.setServerController(link.get());
    const QString remote = QStringLiteral("15000003");
    mgr.setReply(51, qvr::StatusSuccess, payload(true));
    qvr::PortState recording;
    recording.value1 = 1;
    recording.currentFile = QStringLiteral("T1");
    mgr.setReply(61, qvr::StatusSuccess, payload(QMap<PortNo, qvr::PortState>{{0, recording}}));
    qvr::RecordTrainInfo train;
    train.fileName = QStringLiteral("T1");
    train.recording = true;
    train.serverSerial = 0x15000003u;
    mgr.setReply(7, qvr::StatusSuccess, payload(QVector<qvr::RecordTrainInfo>{train}));
    qvr::QVRMClientSettings s = qvr::QVRMClient::instance()->settings();
    s.requestTimeoutMs = 8000;
    qvr::QVRMClient::instance()->setSettings(s);
    mgr.setAnswerDelay(3000);
    const int serverLists = mgr.requestCount(2);

    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(link->canSharePlay(1, remote));              // no answer yet: a refusal
    EXPECT_TRUE(link->recordTrainsOf(remote).isEmpty());      // none known yet
    EXPECT_EQ(settings.getCamPortState(remote, 1), 1);        // not known: as without a manager
    const QByteArray exported = link->exportServerConfig();  // from the link's records
    bool recordsCame = false;
    link->askClipRecords({remote}, [&](const QMap<QString, QVector<qvr::ClipInfo>> &records) {
        recordsCame = records.contains(remote);
    });
    EXPECT_LT(t.elapsed(), 100);

    ASSERT_TRUE(waitUntil([&] { return recordsCame; }, 30000));
    EXPECT_TRUE(link->canSharePlay(1, remote));
    EXPECT_EQ(link->recordTrainsOf(remote).value(1).fileName, QStringLiteral("T1"));  // camera 1 records on port 0
    EXPECT_EQ(settings.getCamPortState(remote, 1), 0);
    EXPECT_EQ(mgr.requestCount(2), serverLists);
    EXPECT_TRUE(XAVCServerController::checkServerConfig(exported));
    settings.setServerController(nullptr);
}
