// A simulated server's whole road into the registry: control listener and
// push connection on its own loopback address, hello, opening through the
// server control module, registration, pushes, removal.

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>


#include "KhErrLogApi.h"
#include "ManagerSettings.h"
#include "ManagerTestHarness.h"
#include "PlaylistsFile.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "RegistryTestSupport.h"
#include "SimPushBasicInfo.h"

namespace {

const QString kClient = QStringLiteral("QVR:127.0.0.1:41000");

using qvrm_test::SimServer;

QByteArray entry(uint8_t kind, uint16_t fileId, const std::string& clipId, const std::string& fileName)
{
    SimClip c;
    c.entryType = kind;
    c.fileId = fileId;
    c.clipId = clipId;
    c.fileName = fileName;
    c.length = 500;
    c.clipName = u"road clip";
    const auto r = c.ToRecord();
    return QByteArray(reinterpret_cast<const char*>(r.data()), int(r.size()));
}

class ServerRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_h.options().silenceTimeoutMs = 10000;
        // Default settings (PTP domains 100 and 101) in the test's own folder.
        ASSERT_TRUE(m_h.start());
        watchRegistry();
    }
    void TearDown() override { m_h.stop(); }

    void watchRegistry()
    {
        m_mgr = &m_h.registry();
        QObject::connect(m_mgr, &QVRDeviceManager::sigNewServer, m_mgr,
                         [this](QString id, QString desc) { m_events << QStringLiteral("new ") + id; m_descs << desc; });
        QObject::connect(m_mgr, &QVRDeviceManager::sigServerDisconnected, m_mgr,
                         [this](QString id, QString ip) { m_events << QStringLiteral("gone ") + id + QLatin1Char(' ') + ip; });
    }

    // A server at address whose hello says helloSerial and whose control
    // connection reports basicSerial.
    // The server reports its genlock link up and ready in its share-play
    // status; true once the control has taken it.
    bool linkUp(SimServer& s, QVRDeviceCtrl& ctrl)
    {
        SimSharePlay status = s.model().SharePlay();
        status.ready = 1;
        status.link = 1;
        status.genlock = 3;
        s.model().SetSharePlay(status);
        return pumpUntil([&] { return ctrl.isGenlockReady(); }, 5000);
    }

    SimServer& addServer(const char* address, uint32_t helloSerial, uint32_t basicSerial)
    {
        SimServer& s = m_h.addServer(address, helloSerial, {}, basicSerial);
        EXPECT_TRUE(s.listening);
        return s;
    }

    bool connectAndWaitRegistered(SimServer& s, const QString& id)
    {
        return m_h.connectPush(s) && m_h.waitNewServer(id);
    }

    bool connectedFlag(const QString& id, bool* known = nullptr)
    {
        for (const qvr::ServerInfo& i : m_mgr->getServerInfos())
            if (i.id == id) {
                if (known)
                    *known = true;
                return i.flag7;
            }
        if (known)
            *known = false;
        return false;
    }

    // Server info records pushed with 118, in order, for one id.
    QVector<bool> pushedConnectedFlags(const QString& id)
    {
        QVector<bool> out;
        for (const RecordedPush& p : m_sink.withId(118)) {
            EXPECT_EQ(p.route, RecordedPush::Subscribers);
            QDataStream ds(p.payload);
            ds.setVersion(QDataStream::Qt_5_15);
            qvr::ServerInfo info;
            ds >> info;
            if (info.id == id)
                out << info.flag7;
        }
        return out;
    }

    RecordingSink m_sink;
    qvrm_test::ManagerHarness m_h;
    QVRDeviceManager* m_mgr = nullptr;
    QStringList m_events;
    QStringList m_descs;
};

}  // namespace

TEST_F(ServerRoad, HelloRegistersAndTheEndOfTheConnectionUnregisters)
{
    SimServer& s = addServer("127.0.0.2", 0x15000002u, 0x15000002u);
    ASSERT_TRUE(connectAndWaitRegistered(s, QStringLiteral("15000002")));
    ASSERT_EQ(m_descs.size(), 1);
    EXPECT_EQ(m_descs[0], QStringLiteral("[15000002] Name: 15000002    , Ip: 127.0.0.2      , Role: Slave   , "
                                         "Master Ip:                "));
    EXPECT_TRUE(connectedFlag(QStringLiteral("15000002")));
    QVRDeviceManager::CtrlPtr ctrl = m_mgr->getDeviceCtrl(QStringLiteral("15000002"));
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(ctrl->addresses(), (QStringList{QStringLiteral("127.0.0.2"), QStringLiteral("10.2.2.1"),
                                             QStringLiteral("10.3.2.1")}));
    EXPECT_EQ(ctrl->transferAddress(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(ctrl->storagePath(), QStringLiteral("/RXC7100/InternalStorage1/"));
    EXPECT_TRUE(ctrl->playlistsPath().endsWith(QStringLiteral("Playlists/playlist_15000002.xml")));
    EXPECT_TRUE(ctrl->waitReadyFor(5000)) << "the file list arrives through the module";
    ctrl.reset();
    // No settings entry: the id became the name, the first address the
    // transfer address, both kept in the settings.
    ServerEntry e;
    ASSERT_TRUE(ManagerSettings::instance()->serverEntry(QStringLiteral("15000002"), &e));
    EXPECT_EQ(e.name, QStringLiteral("15000002"));
    EXPECT_EQ(e.transferIp, QStringLiteral("127.0.0.2"));

    s.push->close();
    ASSERT_TRUE(pumpUntil([this] { return !m_mgr->getDeviceCtrl(QStringLiteral("15000002")); }, 5000));
    bool known = false;
    EXPECT_FALSE(connectedFlag(QStringLiteral("15000002"), &known));
    EXPECT_TRUE(known) << "a server that went away stays listed, not connected";
    EXPECT_EQ(m_events, (QStringList{QStringLiteral("new 15000002"), QStringLiteral("gone 15000002 127.0.0.2")}));
    EXPECT_EQ(pushedConnectedFlags(QStringLiteral("15000002")), (QVector<bool>{true, false}));
}

TEST_F(ServerRoad, InsertUpdateAndDeleteReachTheTablesAndTheRegisteredClient)
{
    SimServer& s = addServer("127.0.0.3", 0x15000003u, 0x15000003u);
    const QString id = QStringLiteral("15000003");
    ASSERT_TRUE(connectAndWaitRegistered(s, id));
    QVRDeviceManager::CtrlPtr ctrl = m_mgr->getDeviceCtrl(id);
    ASSERT_TRUE(ctrl);
    ASSERT_TRUE(ctrl->waitReadyFor(5000));
    ASSERT_TRUE(m_mgr->registerNotification(id, kClient, 1));
    m_sink.clear();

    // A record train inserted, a sub clip updated.
    ASSERT_TRUE(s.push->sendInsert(entry(0x80, 5, "", "RT0005")));
    ASSERT_TRUE(s.push->sendUpdate(entry(0x42, 10, "111A", "RT0005")));
    ASSERT_TRUE(pumpUntil([&] { return ctrl->clipCopy(QStringLiteral("111A"), nullptr) && ctrl->recordTrainCount() == 1; },
                          5000));
    qvr::ClipInfo clip;
    ASSERT_TRUE(ctrl->clipCopy(QStringLiteral("111A"), &clip));
    EXPECT_EQ(clip.clipName, QStringLiteral("road clip"));
    EXPECT_EQ(clip.fileId, 10);
    EXPECT_TRUE(ctrl->recordTrainCopy(5, nullptr));
    EXPECT_EQ(m_sink.toClientOf(kClient, 104).size(), 1);
    EXPECT_EQ(m_sink.toClientOf(kClient, 102).size(), 1);

    // Too short an entry is ignored; the connection stays.
    ASSERT_TRUE(s.push->sendInsert(entry(0x80, 6, "", "RT0006").left(431)));
    EXPECT_FALSE(closedWithin(*s.push, 300));
    EXPECT_EQ(ctrl->recordTrainCount(), 1);

    m_sink.clear();
    ASSERT_TRUE(s.push->sendDelete(10));
    ASSERT_TRUE(pumpUntil([&] { return !ctrl->clipCopy(QStringLiteral("111A"), nullptr); }, 5000));
    ASSERT_TRUE(s.push->sendDelete(5));
    ASSERT_TRUE(pumpUntil([&] { return ctrl->recordTrainCount() == 0; }, 5000));
    QStringList deleted;
    ASSERT_TRUE(pumpUntil([&] { return m_sink.toClientOf(kClient, 107).size() == 2; }, 3000));
    for (const RecordedPush& p : m_sink.toClientOf(kClient, 107)) {
        QDataStream ds(p.payload);
        ds.setVersion(QDataStream::Qt_5_15);
        QString sid, cid;
        ds >> sid >> cid;
        EXPECT_EQ(sid, id);
        deleted << cid;
    }
    EXPECT_EQ(deleted, (QStringList{QStringLiteral("111A"), QStringLiteral("RT@5")}));
}

TEST_F(ServerRoad, SilenceAfterRegistrationRemovesTheServer)
{
    QVRDeviceCtrl::setSilenceTimeoutMs(1000);
    SimServer& s = addServer("127.0.0.4", 0x15000004u, 0x15000004u);
    ASSERT_TRUE(connectAndWaitRegistered(s, QStringLiteral("15000004")));
    // The keep-alive hello (every 200 ms) holds it; then it falls silent.
    EXPECT_FALSE(closedWithin(*s.push, 1500));
    s.push->stopKeepAlive();
    EXPECT_TRUE(closedWithin(*s.push, 5000));
    EXPECT_TRUE(pumpUntil([this] { return m_events.contains(QStringLiteral("gone 15000004 127.0.0.4")); }, 5000));
    EXPECT_FALSE(connectedFlag(QStringLiteral("15000004")));
}

TEST_F(ServerRoad, BadHeaderAfterRegistrationRemovesTheServer)
{
    SimServer& s = addServer("127.0.0.5", 0x15000005u, 0x15000005u);
    ASSERT_TRUE(connectAndWaitRegistered(s, QStringLiteral("15000005")));
    s.push->stopKeepAlive();
    ASSERT_TRUE(s.push->sendRaw(QByteArray("\x06\x00\x03", 3)));
    EXPECT_TRUE(closedWithin(*s.push, 5000));
    EXPECT_TRUE(pumpUntil([this] { return !m_mgr->getDeviceCtrl(QStringLiteral("15000005")); }, 5000));
}

TEST_F(ServerRoad, ServerWhoseIdChangedAfterItsHelloCanReconnect)
{
    // The hello says 15000066; the control connection says 15000077.
    SimServer& s = addServer("127.0.0.6", 0x15000066u, 0x15000077u);
    ASSERT_TRUE(connectAndWaitRegistered(s, QStringLiteral("15000077")));
    s.push->close();
    ASSERT_TRUE(pumpUntil([this] { return m_events.contains(QStringLiteral("gone 15000077 127.0.0.6")); }, 5000));
    ASSERT_TRUE(pumpUntil([this] { return !m_mgr->isActiveId(QStringLiteral("15000066")); }, 5000))
        << "the id claimed at the hello is forgotten";

    m_events.clear();
    ASSERT_TRUE(connectAndWaitRegistered(s, QStringLiteral("15000077")));
    EXPECT_FALSE(closedWithin(*s.push, 300));
    EXPECT_TRUE(connectedFlag(QStringLiteral("15000077")));
}

TEST_F(ServerRoad, MasterLeavingMakesTheRemainingServerMaster)
{
    SimServer& a = addServer("127.0.0.7", 0x15000007u, 0x15000007u);
    SimServer& b = addServer("127.0.0.8", 0x15000008u, 0x15000008u);
    ASSERT_TRUE(connectAndWaitRegistered(a, QStringLiteral("15000007")));
    ASSERT_TRUE(connectAndWaitRegistered(b, QStringLiteral("15000008")));
    auto ca = m_mgr->getDeviceCtrl(QStringLiteral("15000007"));
    auto cb = m_mgr->getDeviceCtrl(QStringLiteral("15000008"));
    ASSERT_TRUE(ca && cb);
    // Without a genlock link nobody is eligible.
    EXPECT_EQ(ca->requestedRole(), 0);
    EXPECT_EQ(cb->requestedRole(), 0);
    // Both report their link up (as the share-play status would).
    ASSERT_TRUE(linkUp(a, *ca));
    ASSERT_TRUE(linkUp(b, *cb));
    m_mgr->electMaster(nullptr, false);
    ASSERT_EQ(ca->requestedRole(), 1);
    EXPECT_EQ(cb->requestedRole(), 2);
    EXPECT_EQ(m_mgr->masterIp1(), QStringLiteral("10.0.7.1"));
    EXPECT_EQ(cb->genlockState().masterIp1, QStringLiteral("10.0.7.1"));
    ca.reset();

    // A slave leaving changes nothing.
    SimServer& c = addServer("127.0.0.17", 0x15000017u, 0x15000017u);
    ASSERT_TRUE(connectAndWaitRegistered(c, QStringLiteral("15000017")));
    auto cc = m_mgr->getDeviceCtrl(QStringLiteral("15000017"));
    ASSERT_TRUE(linkUp(c, *cc));
    m_mgr->electMaster(nullptr, false);
    ASSERT_EQ(cc->requestedRole(), 2);
    const QDateTime setUpTime = cb->genlockState().time;
    cc.reset();
    c.push->close();
    ASSERT_TRUE(pumpUntil([this] { return !m_mgr->getDeviceCtrl(QStringLiteral("15000017")); }, 5000));
    EXPECT_EQ(m_mgr->masterIp1(), QStringLiteral("10.0.7.1"));
    EXPECT_EQ(cb->requestedRole(), 2);
    EXPECT_EQ(cb->genlockState().time, setUpTime);

    // The master leaving re-elects.
    a.push->close();
    ASSERT_TRUE(pumpUntil([this] { return !m_mgr->getDeviceCtrl(QStringLiteral("15000007")); }, 5000));
    ASSERT_TRUE(pumpUntil([&] { return cb->requestedRole() == 1; }, 5000));
    EXPECT_EQ(m_mgr->masterIp1(), QStringLiteral("10.0.8.1"));
    EXPECT_EQ(cb->genlockState().masterIp1, QStringLiteral("10.0.8.1"));
}

TEST_F(ServerRoad, PeriodicSaveWritesPlaylistsAndKeepsAFileThatFailedToLoad)
{
    // A malformed playlists file from an earlier run.
    const QString dir = ManagerSettings::instance()->dataFolder + QStringLiteral("Playlists/");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("playlist_15000009.xml");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<qvr><metadata><version>2.0</version");
    }
    m_h.stopRegistry();
    QVRDeviceManager::setSaveIntervalMs(200);
    ASSERT_TRUE(m_h.startRegistry());
    QVRDeviceManager::setSaveIntervalMs(60000);
    watchRegistry();

    SimServer& s = addServer("127.0.0.9", 0x15000009u, 0x15000009u);
    ASSERT_TRUE(connectAndWaitRegistered(s, QStringLiteral("15000009")));
    auto ctrl = m_mgr->getDeviceCtrl(QStringLiteral("15000009"));
    ASSERT_TRUE(ctrl && ctrl->waitReadyFor(5000));
    EXPECT_TRUE(ctrl->playlists().isEmpty()) << "nothing is taken from a malformed file";

    qvr::VflObject p;
    p.location = QStringLiteral("PL7");
    p.name = QStringLiteral("saved by the timer");
    ctrl->setPlaylist(QStringLiteral("PL7"), p);
    auto read = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(pumpUntil([&] { return read(path).contains("saved by the timer"); }, 5000));
    EXPECT_EQ(read(path + QStringLiteral(".bad")), QByteArray("<qvr><metadata><version>2.0</version"));
    QString id;
    QMap<QString, qvr::VflObject> table;
    EXPECT_TRUE(parsePlaylistsXml(read(path), &id, &table));
    EXPECT_EQ(id, QStringLiteral("15000009"));
    EXPECT_TRUE(table.contains(QStringLiteral("PL7")));
}

TEST_F(ServerRoad, PlaylistsFileOfAnotherServerIsRefused)
{
    const QString dir = ManagerSettings::instance()->dataFolder + QStringLiteral("Playlists/");
    QDir().mkpath(dir);
    QMap<QString, qvr::VflObject> table;
    qvr::VflObject p;
    p.location = QStringLiteral("PL1");
    p.name = QStringLiteral("foreign");
    table.insert(QStringLiteral("PL1"), p);
    bool keep = false;
    ASSERT_TRUE(writeFileReplacing(dir + QStringLiteral("playlist_1500000a.xml"),
                                   playlistsToXml(QStringLiteral("1500000b"), table), &keep));
    QMap<QString, qvr::VflObject> own;
    own.insert(QStringLiteral("PL2"), p);
    own[QStringLiteral("PL2")].name = QStringLiteral("own");
    ASSERT_TRUE(writeFileReplacing(dir + QStringLiteral("playlist_1500000c.xml"),
                                   playlistsToXml(QStringLiteral("1500000c"), own), &keep));

    SimServer& a = addServer("127.0.0.10", 0x1500000au, 0x1500000au);
    SimServer& c = addServer("127.0.0.11", 0x1500000cu, 0x1500000cu);
    ASSERT_TRUE(connectAndWaitRegistered(a, QStringLiteral("1500000a")));
    ASSERT_TRUE(connectAndWaitRegistered(c, QStringLiteral("1500000c")));
    auto ca = m_mgr->getDeviceCtrl(QStringLiteral("1500000a"));
    auto cc = m_mgr->getDeviceCtrl(QStringLiteral("1500000c"));
    ASSERT_TRUE(ca && ca->waitReadyFor(5000) && cc && cc->waitReadyFor(5000));
    EXPECT_TRUE(ca->playlists().isEmpty());
    ASSERT_EQ(cc->playlists().size(), 1);
    EXPECT_EQ(cc->playlists().first().name, QStringLiteral("own"));
}

TEST_F(ServerRoad, RegetClearsTheClipsAndReadsTheFileListAgain)
{
    SimServer& s = addServer("127.0.0.12", 0x1500000du, 0x1500000du);
    const QString id = QStringLiteral("1500000d");
    ASSERT_TRUE(connectAndWaitRegistered(s, id));
    auto ctrl = m_mgr->getDeviceCtrl(id);
    ASSERT_TRUE(ctrl && ctrl->waitReadyFor(5000));
    ASSERT_TRUE(m_mgr->registerNotification(id, kClient, 1));
    ASSERT_TRUE(s.push->sendUpdate(entry(0x42, 10, "111A", "RT0005")));
    ASSERT_TRUE(pumpUntil([&] { return ctrl->clipCopy(QStringLiteral("111A"), nullptr); }, 5000));
    m_sink.clear();

    ASSERT_TRUE(s.push->sendReget());
    ASSERT_TRUE(pumpUntil([&] { return !m_sink.toClientOf(kClient, 108).isEmpty(); }, 5000));
    // The server's file list (empty here) replaces what was known.
    EXPECT_TRUE(ctrl->waitReadyFor(5000));
    EXPECT_FALSE(ctrl->clipCopy(QStringLiteral("111A"), nullptr));
    EXPECT_FALSE(closedWithin(*s.push, 200));
}

TEST_F(ServerRoad, NetworkChangeReadsTheAddressesAgain)
{
    SimServer& s = addServer("127.0.0.13", 0x1500000eu, 0x1500000eu);
    const QString id = QStringLiteral("1500000e");
    ASSERT_TRUE(connectAndWaitRegistered(s, id));
    auto ctrl = m_mgr->getDeviceCtrl(id);
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(ctrl->primaryVirelIp(), QStringLiteral("10.0.13.1"));

    SimBasicInfo changed = SimBasicInfo::forAddress(0x1500000eu, "127.0.0.13");
    changed.virelPrimary = {{192, 168, 5, 13}};
    s.control->ClearRules();
    s.control->AddRule(changed.rule());
    ASSERT_TRUE(s.push->sendNetworkChange());
    EXPECT_TRUE(pumpUntil([&] { return ctrl->primaryVirelIp() == QLatin1String("192.168.5.13"); }, 5000));
    EXPECT_EQ(ctrl->serverId(), id);
}

TEST_F(ServerRoad, SecondRegistrationOfAnIdStopsTheFirstControl)
{
    // Two connections whose hellos differ but whose control connections
    // report the same server: the newer control replaces the older.
    SimServer& a = addServer("127.0.0.14", 0x15000021u, 0x15000020u);
    SimServer& b = addServer("127.0.0.15", 0x15000022u, 0x15000020u);
    const QString id = QStringLiteral("15000020");
    ASSERT_TRUE(connectAndWaitRegistered(a, id));
    auto first = m_mgr->getDeviceCtrl(id);
    m_events.clear();
    ASSERT_TRUE(b.push->connectToManager() && b.push->sendHello());
    ASSERT_TRUE(pumpUntil([&] { return m_events.contains(QStringLiteral("new ") + id); }, 8000));
    EXPECT_EQ(m_events, (QStringList{QStringLiteral("gone ") + id + QStringLiteral(" 127.0.0.14"),
                                    QStringLiteral("new ") + id}));
    auto second = m_mgr->getDeviceCtrl(id);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->ip(), QStringLiteral("127.0.0.15"));
    EXPECT_TRUE(closedWithin(*a.push, 5000)) << "the replaced control's connection is ended";
    first.reset();
    // The replaced control's end does not unregister its successor.
    EXPECT_FALSE(closedWithin(*b.push, 300));
    EXPECT_EQ(m_mgr->getDeviceCtrl(id), second);
    EXPECT_TRUE(connectedFlag(id));
}

TEST_F(ServerRoad, PtpDomainChangesReelectAndPushBothValues)
{
    SimServer& s = addServer("127.0.0.16", 0x15000030u, 0x15000030u);
    ASSERT_TRUE(connectAndWaitRegistered(s, QStringLiteral("15000030")));
    auto ctrl = m_mgr->getDeviceCtrl(QStringLiteral("15000030"));
    ASSERT_TRUE(linkUp(s, *ctrl));
    m_mgr->electMaster(nullptr, false);
    ASSERT_EQ(ctrl->genlockState().ptpDomain1, 100);
    m_sink.clear();

    m_mgr->setPtpDomains(-1, -1);
    m_mgr->setPtpDomains(100, 101);
    EXPECT_TRUE(m_sink.withId(131).isEmpty()) << "no change, nothing sent";

    m_mgr->setPtpDomains(7, -1);
    const auto pushed = m_sink.withId(131);
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed[0].route, RecordedPush::Subscribers);
    EXPECT_EQ(pushed[0].bitsOrKind, 4);
    QDataStream ds(pushed[0].payload);
    ds.setVersion(QDataStream::Qt_5_15);
    qint32 d1 = 0, d2 = 0;
    ds >> d1 >> d2;
    EXPECT_EQ(d1, 7);
    EXPECT_EQ(d2, 101);
    EXPECT_EQ(ctrl->genlockState().ptpDomain1, 7) << "re-elected from scratch with the new domain";
    EXPECT_EQ(ctrl->requestedRole(), 1);
}

TEST_F(ServerRoad, DestructionStopsEveryRegisteredServer)
{
    SimServer& a = addServer("127.0.0.18", 0x15000018u, 0x15000018u);
    SimServer& b = addServer("127.0.0.19", 0x15000019u, 0x15000019u);
    ASSERT_TRUE(connectAndWaitRegistered(a, QStringLiteral("15000018")));
    ASSERT_TRUE(connectAndWaitRegistered(b, QStringLiteral("15000019")));
    QObject observer;
    QStringList gone;
    QObject::connect(m_mgr, &QVRDeviceManager::sigServerDisconnected, &observer,
                     [&](QString id, QString) { gone << id; });
    m_h.endRegistry();
    EXPECT_EQ(gone, (QStringList{QStringLiteral("15000018"), QStringLiteral("15000019")}));
    EXPECT_TRUE(closedWithin(*a.push, 3000));
    EXPECT_TRUE(closedWithin(*b.push, 3000));
    ASSERT_TRUE(m_h.startRegistry());  // for the fixture's tear-down
}


TEST_F(ServerRoad, ClosingAServerWhoseSessionsHangKeepsTheMainThreadFree)
{
    // Reads wait up to 6 s; the server stops answering while its status
    // thread waits for a reply. Removing it must not hold the main thread
    // (where controllers are served) for that long.
    m_h.options().ioTimeoutMs = 6000;
    SimServer& s = addServer("127.0.0.2", 0x15000002u, 0x15000002u);
    ASSERT_TRUE(connectAndWaitRegistered(s, QStringLiteral("15000002")));
    {
        QVRDeviceManager::CtrlPtr ctrl = m_mgr->getDeviceCtrl(QStringLiteral("15000002"));
        ASSERT_TRUE(ctrl);
        ASSERT_TRUE(ctrl->waitReadyFor(5000));
    }
    s.control->AddRule({"SITE", SimControlServer::Rule::Silence, "", -1});
    s.model().ClearReceived();
    ASSERT_TRUE(pumpUntil([&] { return !s.model().ReceivedLines().empty(); }, 3000))
        << "the status thread asks again";

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    sinceTick.start();
    tick.start(10);
    QElapsedTimer removal;
    removal.start();
    s.push->close();
    ASSERT_TRUE(pumpUntil([this] { return !m_mgr->getDeviceCtrl(QStringLiteral("15000002")); }, 10000));
    EXPECT_LT(removal.elapsed(), 2000);
    pumpUntil([] { return false; }, 300);
    tick.stop();
    EXPECT_LT(longestGap, 1000) << "the main thread was held while the server was closed";
}

TEST_F(ServerRoad, ServerIdInCapitalsReachesTheSameServer)
{
    SimServer& s = addServer("127.0.0.2", 0x1500000au, 0x1500000au);
    ASSERT_TRUE(connectAndWaitRegistered(s, QStringLiteral("1500000a")));
    const QString upper = QStringLiteral("1500000A");
    QVRDeviceManager::CtrlPtr ctrl = m_mgr->getDeviceCtrl(upper);
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(ctrl, m_mgr->getDeviceCtrl(QStringLiteral("1500000a")));
    ctrl.reset();

    EXPECT_TRUE(m_mgr->registerNotification(upper, QStringLiteral("QVR:127.0.0.1:41000"), 4));
    EXPECT_EQ(m_mgr->notifyFilters(QStringLiteral("1500000a")).value(QStringLiteral("QVR:127.0.0.1:41000")), 4);
    m_mgr->unregisterNotification(upper, QStringLiteral("QVR:127.0.0.1:41000"));
    EXPECT_TRUE(m_mgr->notifyFilters(QStringLiteral("1500000a")).isEmpty());

    qvr::ServerPort port;
    port.serverId = upper;
    port.port = 1;
    m_mgr->setPortName(port, QStringLiteral("P1"));
    const QMap<QString, ServerEntry> entries = ManagerSettings::instance()->serversCopy();
    EXPECT_EQ(entries.keys(), QStringList{QStringLiteral("1500000a")}) << "one entry for one server";
    EXPECT_EQ(entries.value(QStringLiteral("1500000a")).portNames.value(1), QStringLiteral("P1"));
}

