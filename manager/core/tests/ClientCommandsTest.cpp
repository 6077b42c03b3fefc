// The command handlers of a client against a registry holding simulated
// servers (loopback addresses of the program's own): server list, notification registrations,
// settings records, clip and record-train lists with criteria, loading and
// playing, the asynchronous answers as pushes, and the refusals of bad ids.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QDataStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>
#include <memory>

#include "ClipSearch.h"
#include "ManagerSettings.h"
#include "ManagerTestHarness.h"
#include "MgwCtrl.h"
#include "MgwManager.h"
#include "ScheduleInfo.h"
#include "ScheduleRequest.h"
#include "ProtocolIdentify.h"
#include "QVRClient.h"
#include "QVRClientManager.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "QVRMClient.h"
#include "ServerCtrlModule.h"
#include "ServerStatusClass.h"
#include "SimGateway.h"
#include "TestPeer.h"
#include "MonitorOsd.h"
#include "VflObject.h"
#include "CutoutCtrlKeyFrames.h"

#include <limits>

namespace {

const QString kIdentity = QString::fromLatin1(qvr::kDefaultClientIdentity);
const QString kServerA = QStringLiteral("15000002");
const QString kServerB = QStringLiteral("15000003");

SimClip simClip(uint16_t fileId, const std::string &clipId, const std::u16string &name, uint8_t type = 0x60)
{
    SimClip c;
    c.entryType = type;
    c.fileId = fileId;
    c.clipId = clipId;
    c.fileName = type == 0x80 ? "RT" + std::to_string(fileId) : "C" + clipId;
    c.length = 300;
    c.startTimecode = 0x10000000;  // 10:00:00:00
    c.clipName = name;
    c.inOffset = 0;
    c.outOffset = c.length - 1;
    // A file of its own: neither identifier may come out all zero, whatever the file id.
    c.identity.fill(uint8_t(fileId));
    c.identity[0] = uint8_t(0x80 | (fileId >> 8));
    c.materialId.fill(uint8_t(0x40 + fileId));
    c.materialId[0] = uint8_t(0x80 | (fileId >> 8));
    return c;
}

SimClip recording(SimClip c)
{
    c.recording = true;
    return c;
}

template <class T>
QByteArray payloadOf(const T &write)
{
    QByteArray bytes;
    QDataStream ds(&bytes, QIODevice::WriteOnly);
    qvr::prepareStream(ds);
    write(ds);
    return bytes;
}

// The simulated servers' addresses: this program's own, as its cases run
// as separate programs at once, each with servers sharing one control port.
QByteArray simAddress(int host)
{
    const int n = int(QCoreApplication::applicationPid() % 60000);
    return QStringLiteral("127.%1.%2.%3").arg(1 + n / 250).arg(n % 250).arg(host).toLatin1();
}

class ClientCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_h.options().commandSide = true;
        ASSERT_TRUE(m_h.start());
        m_servers = &m_h.registry();
        m_clients = m_h.clients();
        ASSERT_TRUE(m_h.startServer(simAddress(2).constData(), 0x15000002u,
                                    {simClip(10, "111A", u"Goal home"), simClip(11, "111B", u"Save away"),
                                     recording(simClip(12, "123C", u"Goal away")), simClip(5, "", u"", 0x80)}))
            << kServerA.toStdString();
        ASSERT_TRUE(m_h.startServer(simAddress(3).constData(), 0x15000003u, {simClip(20, "211A", u"Goal late")}))
            << kServerB.toStdString();
    }

    void TearDown() override { m_h.stop(); }

    SimServerModel &model(int i) { return m_h.sim(i).model(); }

    void connectIdentified(TestPeer &peer, qint32 kind = 1)
    {
        const int before = m_clients->clientIds().size();
        ASSERT_TRUE(peer.connectTo(m_h.commandPort()));
        ASSERT_TRUE(waitUntil([&] { return m_clients->clientIds().size() > before; }));
        const QString rid = peer.sendRequest(qvr::kCmdIdentify, identifyPayload(kIdentity, kind));
        qvr::Frame f;
        ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
        ASSERT_EQ(f.requestId, rid);
        ASSERT_EQ(f.status, qvr::StatusSuccess);
    }

    QString clientName(const TestPeer &peer) const
    {
        return QStringLiteral("QVR@127.0.0.1:%1").arg(peer.localPort());
    }

    // Sends a request and reads its response (pushes before it are skipped).
    qvr::Frame request(TestPeer &peer, qint16 id, const QByteArray &payload)
    {
        const QString rid = peer.sendRequest(id, payload);
        qvr::Frame f;
        for (int i = 0; i < 20; ++i) {
            if (peer.readFrame(&f) != TestPeer::Read::Frame)
                break;
            if (f.type == 2 && f.requestId == rid)
                return f;
        }
        ADD_FAILURE() << "no response to command " << id;
        return qvr::Frame();
    }

    // A request that answers nothing: a heartbeat behind it must be the
    // next response; pushes in between are returned.
    QVector<qvr::Frame> requestWithoutAnswer(TestPeer &peer, qint16 id, const QByteArray &payload)
    {
        peer.sendRequest(id, payload);
        const QString hb = peer.sendRequest(qvr::kCmdHeartbeat);
        QVector<qvr::Frame> pushes;
        qvr::Frame f;
        for (int i = 0; i < 20; ++i) {
            if (peer.readFrame(&f) != TestPeer::Read::Frame)
                break;
            if (f.type == 3) {
                pushes << f;
                continue;
            }
            EXPECT_EQ(f.requestId, hb) << "command " << id << " must not answer";
            return pushes;
        }
        ADD_FAILURE() << "no heartbeat answer after command " << id;
        return pushes;
    }

    static QStringList clipIdsOf(const QByteArray &bytes, QString *serverId = nullptr)
    {
        QDataStream ds(bytes);
        qvr::prepareStream(ds);
        if (serverId)
            ds >> *serverId;
        QVector<qvr::ClipInfo> clips;
        ds >> clips;
        EXPECT_EQ(ds.status(), QDataStream::Ok);
        QStringList ids;
        for (const qvr::ClipInfo &c : clips)
            ids << c.clipId;
        return ids;
    }

    qvrm_test::ManagerHarness m_h;
    QVRDeviceManager *m_servers = nullptr;
    QVRClientManager *m_clients = nullptr;
};

QByteArray clipsRequest(const QString &serverId, bool async, const QMap<qint32, QString> &criteria = {})
{
    return payloadOf([&](QDataStream &ds) { ds << serverId << async << criteria; });
}

}  // namespace

TEST_F(ClientCommands, ServerListRegistrationsAndSettings)
{
    TestPeer peer;
    connectIdentified(peer);

    qvr::Frame f = request(peer, 2, QByteArray());
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    {
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        quint32 n = 0;
        ds >> n;
        ASSERT_EQ(n, 2u);
        QStringList ids;
        for (quint32 i = 0; i < n; ++i) {
            qvr::ServerInfo info;
            ds >> info;
            ids << info.id;
            EXPECT_TRUE(info.flag7) << "connected";
        }
        EXPECT_EQ(ds.status(), QDataStream::Ok);
        EXPECT_TRUE(ds.atEnd());
        EXPECT_EQ(ids, (QStringList{kServerA, kServerB}));
    }

    // A registration for one server is stored under the client's name.
    f = request(peer, 3, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(6); }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_EQ(f.payload, payloadOf([](QDataStream &ds) { ds << true; }));
    EXPECT_EQ(m_servers->notifyFilters(kServerA).value(clientName(peer), 0), 6);

    // An empty server id changes only the client's own filter.
    f = request(peer, 3, payloadOf([&](QDataStream &ds) { ds << QString() << qint32(2); }));
    EXPECT_EQ(f.payload, payloadOf([](QDataStream &ds) { ds << true; }));
    std::shared_ptr<QVRClient> self = m_clients->findClient(clientName(peer));
    ASSERT_TRUE(self);
    EXPECT_EQ(self->notificationFilter(), 2);

    // Unregistering answers nothing and removes the entry.
    requestWithoutAnswer(peer, 4, payloadOf([&](QDataStream &ds) { ds << kServerA; }));
    EXPECT_FALSE(m_servers->notifyFilters(kServerA).contains(clientName(peer)));

    // A gateway asking for the clip pushes gets them by its kind: nothing
    // is stored; another filter is stored as for any client.
    TestPeer gateway;
    connectIdentified(gateway, 2);
    const QString gatewayName = QStringLiteral("MGW@127.0.0.1:%1").arg(gateway.localPort());
    f = request(gateway, 3, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(1); }));
    EXPECT_EQ(f.payload, payloadOf([](QDataStream &ds) { ds << true; }));
    EXPECT_FALSE(m_servers->notifyFilters(kServerA).contains(gatewayName));
    f = request(gateway, 3, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(3); }));
    EXPECT_EQ(m_servers->notifyFilters(kServerA).value(gatewayName, 0), 3);

    // The settings record of a registered server; nothing for another id.
    f = request(peer, 5, payloadOf([&](QDataStream &ds) { ds << kServerB; }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_EQ(f.payload, payloadOf([&](QDataStream &ds) { ds << m_servers->getDeviceCtrl(kServerB)->serverSettings(); }));
    f = request(peer, 5, payloadOf([&](QDataStream &ds) { ds << QStringLiteral("0badc0de"); }));
    EXPECT_EQ(f.status, qvr::StatusFailure);
    EXPECT_TRUE(f.payload.isEmpty());
}

TEST_F(ClientCommands, ServerInfoFieldsReachSettingsAndClients)
{
    TestPeer peer;
    connectIdentified(peer);
    struct Case {
        qint32 field;
        QString value;
        std::function<void(const ServerEntry &, const qvr::ServerInfo &)> check;
    } cases[] = {
        {1, "", [](const ServerEntry &e, const qvr::ServerInfo &i) {
             EXPECT_EQ(e.name, kServerA);
             EXPECT_EQ(i.name, kServerA);
         }},
        {1, "Replay 1", [](const ServerEntry &e, const qvr::ServerInfo &i) {
             EXPECT_EQ(e.name, QStringLiteral("Replay 1"));
             EXPECT_EQ(i.name, QStringLiteral("Replay 1"));
         }},
        {2, "true", [](const ServerEntry &e, const qvr::ServerInfo &i) {
             EXPECT_TRUE(e.canReadWrite);
             EXPECT_TRUE(i.clipsUsable);
         }},
        {2, "True", [](const ServerEntry &e, const qvr::ServerInfo &i) {
             EXPECT_FALSE(e.canReadWrite) << "only exactly \"true\" sets the flag";
             EXPECT_FALSE(i.clipsUsable);
         }},
        {4, "1;2;x;4", [](const ServerEntry &e, const qvr::ServerInfo &i) {
             EXPECT_EQ(e.pushPages, (QList<int>{1, 2, 0, 4}));
             EXPECT_EQ(i.numbers19, (QVector<qint32>{1, 2, 0, 4}));
         }},
        {6, "5", [](const ServerEntry &e, const qvr::ServerInfo &i) {
             EXPECT_EQ(e.clipProtectedPages, (QList<int>{5}));
             EXPECT_EQ(i.numbers21, (QVector<qint32>{5}));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        const QVector<qvr::Frame> pushes = requestWithoutAnswer(
            peer, 34, payloadOf([&](QDataStream &ds) { ds << kServerA << c.field << c.value; }));
        qvr::ServerInfo pushed;
        bool seen = false;
        for (const qvr::Frame &p : pushes)
            if (p.id == 118) {
                QDataStream ds(p.payload);
                qvr::prepareStream(ds);
                ds >> pushed;
                seen = pushed.id == kServerA;
            }
        EXPECT_TRUE(seen) << "push 118 with the changed record";
        ServerEntry entry;
        ASSERT_TRUE(ManagerSettings::instance()->serverEntry(kServerA, &entry));
        c.check(entry, pushed);
    }
}

// Command 34 makes settings entries that are kept across restarts: only
// server ids are taken. The record of a server id that has none is stored
// with the new page list, pushed, and listed by command 2.
TEST_F(ClientCommands, ServerInfoUpdatesTakeOnlyServerIdsAndStoreNewRecords)
{
    TestPeer peer;
    connectIdentified(peer);
    const int entriesBefore = ManagerSettings::instance()->serversCopy().size();
    const QString refused[] = {
        QString(2000, QLatin1Char('a')), QStringLiteral("1500000"), QStringLiteral("1500000g"),
        QStringLiteral("150000020"),     QStringLiteral("../x"),    QString(),
    };
    for (const QString &id : refused) {
        SCOPED_TRACE(id.left(12).toStdString());
        for (qint32 field : {1, 4, 5, 6}) {
            const QVector<qvr::Frame> pushes = requestWithoutAnswer(
                peer, 34, payloadOf([&](QDataStream &ds) { ds << id << field << QStringLiteral("3"); }));
            EXPECT_TRUE(pushes.isEmpty());
        }
    }
    EXPECT_EQ(ManagerSettings::instance()->serversCopy().size(), entriesBefore);

    const QString unknown = QStringLiteral("0a0b0c0d");
    const QVector<qvr::Frame> pushes = requestWithoutAnswer(
        peer, 34, payloadOf([&](QDataStream &ds) { ds << unknown << qint32(5) << QStringLiteral("3;4"); }));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes[0].id, 118);
    ServerEntry entry;
    ASSERT_TRUE(ManagerSettings::instance()->serverEntry(unknown, &entry));
    EXPECT_EQ(entry.clipPages, (QList<int>{3, 4}));
    // Stored: a second list lands in the same record, which command 2 lists.
    requestWithoutAnswer(peer, 34,
                         payloadOf([&](QDataStream &ds) { ds << unknown << qint32(4) << QStringLiteral("7"); }));
    const qvr::Frame f = request(peer, 2, QByteArray());
    QDataStream ds(f.payload);
    qvr::prepareStream(ds);
    quint32 n = 0;
    ds >> n;
    bool listed = false;
    for (quint32 i = 0; i < n && ds.status() == QDataStream::Ok; ++i) {
        qvr::ServerInfo info;
        ds >> info;
        if (info.id != unknown)
            continue;
        listed = true;
        EXPECT_FALSE(info.flag7) << "not connected";
        EXPECT_EQ(info.numbers20, (QVector<qint32>{3, 4}));
        EXPECT_EQ(info.numbers19, (QVector<qint32>{7}));
    }
    EXPECT_TRUE(listed);
}

TEST_F(ClientCommands, ClipListsAnswerOrPushWithCriteria)
{
    TestPeer peer;
    connectIdentified(peer);

    // One server, synchronous: the used entries in table order.
    qvr::Frame f = request(peer, 6, clipsRequest(kServerA, false));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_EQ(clipIdsOf(f.payload), (QStringList{"111A", "111B", "123C"}));

    // Every connected server in the registry's order.
    f = request(peer, 6, clipsRequest(QString(), false));
    EXPECT_EQ(clipIdsOf(f.payload), (QStringList{"111A", "111B", "123C", "211A"}));

    // Criteria: name and clip number.
    f = request(peer, 6, clipsRequest(QString(), false, {{FilterKeyName, "Goal"}}));
    EXPECT_EQ(clipIdsOf(f.payload), (QStringList{"111A", "123C", "211A"}));
    f = request(peer, 6, clipsRequest(QString(), false, {{FilterKeyName, "Goal"}, {FilterKeyClipNumber, "123"}}));
    EXPECT_EQ(clipIdsOf(f.payload), (QStringList{"123C"}));
    // Texts that are all empty are the same as no criteria.
    f = request(peer, 6, clipsRequest(kServerA, false, {{FilterKeyName, ""}, {FilterKeyMemo, ""}}));
    EXPECT_EQ(clipIdsOf(f.payload), (QStringList{"111A", "111B", "123C"}));

    // An unknown server: status 1 and an empty list.
    f = request(peer, 6, clipsRequest(QStringLiteral("0badc0de"), false));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_TRUE(clipIdsOf(f.payload).isEmpty());

    // Asynchronous: push 101 with the server id, no response.
    const QVector<qvr::Frame> pushes = requestWithoutAnswer(peer, 6, clipsRequest(kServerB, true));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes[0].id, 101);
    QString sid;
    EXPECT_EQ(clipIdsOf(pushes[0].payload, &sid), (QStringList{"211A"}));
    EXPECT_EQ(sid, kServerB);

    // Record trains: response, then push 103.
    f = request(peer, 7, clipsRequest(kServerA, false));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    {
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        QVector<qvr::RecordTrainInfo> trains;
        ds >> trains;
        ASSERT_EQ(trains.size(), 1);
        EXPECT_EQ(trains[0].fileId, 5);
    }
    const QVector<qvr::Frame> trainPushes = requestWithoutAnswer(peer, 7, clipsRequest(kServerB, true));
    ASSERT_EQ(trainPushes.size(), 1);
    EXPECT_EQ(trainPushes[0].id, 103);
}

TEST_F(ClientCommands, ControllerClientReadsTheAnswers)
{
    // The controller's own client decodes what the handlers write.
    qvr::QVRMClientSettings settings = qvr::QVRMClient::defaultSettings();
    settings.identity = kIdentity;
    settings.heartbeatIntervalMs = 60000;
    qvr::QVRMClient::setDefaultSettings(settings);
    qvr::QVRMClient client;
    qvr::QVRMClient::setInstance(&client);
    using Result = std::tuple<bool, int, QString, int>;
    Result result;
    const bool finished = qvrm_test::runClient<Result>([&] {
        QVector<qvr::ServerInfo> servers;
        QVector<qvr::ClipInfo> clips;
        QVector<qvr::RecordTrainInfo> trains;
        const bool ok = client.connectToManager(QStringLiteral("127.0.0.1"), m_h.commandPort()) &&
                        client.identify() && qvr::QVRMClient::getServers(&servers) &&
                        qvr::QVRMClient::registerServerNotifications(kServerA, 3) &&
                        qvr::QVRMClient::getClipsOfServer(kServerA, &clips, {{FilterKeyName, "Save"}}) &&
                        qvr::QVRMClient::getRecordTrainsOfServer(kServerA, &trains);
        return Result(ok, servers.size(), clips.size() == 1 ? clips[0].clipId : QString(), trains.size());
    }, &result, 20000);
    qvr::QVRMClient::setInstance(nullptr);
    client.releaseTcpClient();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(std::get<0>(result));
    EXPECT_EQ(std::get<1>(result), 2);
    EXPECT_EQ(std::get<2>(result), QStringLiteral("111B"));
    EXPECT_EQ(std::get<3>(result), 1);
}

TEST_F(ClientCommands, LoadAndPlayReachTheServer)
{
    TestPeer peer;
    connectIdentified(peer);
    SimServerModel &server = model(0);
    auto commandsOnPort = [&](int port, const std::function<bool(const SimSiteCommand &)> &pred) {
        int n = 0;
        for (const SimSiteCommand &c : server.SiteCommands())
            n += (c.port == port && pred(c)) ? 1 : 0;
        return n;
    };
    auto isOpen = [](const SimSiteCommand &c) { return c.c1 == 0x10; };
    server.ClearReceived();

    // Loading 111A on port 1 sends the server an open and cue-up of it.
    auto load = [&](int port, const QString &clipId) {
        requestWithoutAnswer(peer, 15, payloadOf([&](QDataStream &ds) {
                                 ds << kServerA << qint32(port) << kServerA << clipId << qint32(0) << qint32(0)
                                    << qint32(-1) << qint32(0);
                             }));
    };
    load(1, QStringLiteral("111A"));
    EXPECT_TRUE(waitUntil([&] { return commandsOnPort(1, isOpen) > 0; }, 8000));
    // A clip that server A does not hold loads nothing.
    load(2, QStringLiteral("999F"));
    QThread::msleep(300);
    EXPECT_EQ(commandsOnPort(2, isOpen), 0);

    // Play (shuttle at half speed) once the server shows a file on the port.
    server.LoadFile(1, "C111A");
    auto isSpeed = [](const SimSiteCommand &c) {
        return (c.kind == "Shuttle" || c.kind == "Variable") && c.speed == 500;
    };
    bool shuttled = false;
    for (int round = 0; round < 40 && !shuttled; ++round) {
        requestWithoutAnswer(peer, 20, payloadOf([&](QDataStream &ds) {
                                 ds << kServerA << qint32(1) << qint32(50) << qint32(3) << qint32(0);
                             }));
        shuttled = waitUntil([&] { return commandsOnPort(1, isSpeed) > 0; }, 250);
    }
    EXPECT_TRUE(shuttled);
    EXPECT_EQ(server.Port(1).speed, 500);
}

TEST_F(ClientCommands, BadIdsAreRefused)
{
    TestPeer peer;
    connectIdentified(peer);
    QVRDeviceManager::CtrlPtr ctrl = m_servers->getDeviceCtrl(kServerA);
    ASSERT_TRUE(ctrl);

    // Reserving: a clip id that is not one answers status 2, nothing kept.
    for (const QString &bad : {QStringLiteral("../1"), QStringLiteral("11/A"), QStringLiteral("111a"),
                               QStringLiteral("111A/..")}) {
        SCOPED_TRACE(bad.toStdString());
        const qvr::Frame f = request(peer, 35, payloadOf([&](QDataStream &ds) {
                                         ds << kServerA << bad << true << qint32(5);
                                     }));
        EXPECT_EQ(f.status, qvr::StatusFailure);
        EXPECT_TRUE(f.payload.isEmpty());
    }
    EXPECT_TRUE(ctrl->reservationsCopy().isEmpty());

    // Making clips with a bad id or a bad source server id makes nothing.
    MakeClipParam bad;
    bad.clipId = QStringLiteral("..\\A");
    MakeClipParam badSource;
    badSource.clipId = QStringLiteral("131A");
    badSource.text10 = QStringLiteral("../etc");
    badSource.text11 = QStringLiteral("111A");
    for (const MakeClipParam &p : {bad, badSource}) {
        requestWithoutAnswer(peer, 46, payloadOf([&](QDataStream &ds) {
                                 ds << kServerA << QVector<MakeClipParam>{p};
                             }));
    }
    EXPECT_TRUE(ctrl->reservationsCopy().isEmpty());
    EXPECT_FALSE(ctrl->clipCopy(QStringLiteral("131A"), nullptr));

    // Thumbnails: ids that would name a file elsewhere are refused before
    // the server is asked (no push 114 follows).
    const QVector<qvr::Frame> pushes = requestWithoutAnswer(peer, 8, payloadOf([&](QDataStream &ds) {
                                                                ds << QStringLiteral("../15000002")
                                                                   << QStringLiteral("111A") << qint32(0);
                                                            }));
    EXPECT_TRUE(pushes.isEmpty());
}

TEST_F(ClientCommands, ClipChangesNeedTheRightAndAnUnprotectedPage)
{
    TestPeer peer;
    connectIdentified(peer);
    auto setField = [&](qint32 field, const QString &value) {
        requestWithoutAnswer(peer, 34, payloadOf([&](QDataStream &ds) { ds << kServerA << field << value; }));
    };
    auto transfer = [&](const QString &src, const QString &dst, const QMap<QString, QString> &clips, qint32 op) {
        return request(peer, 13, payloadOf([&](QDataStream &ds) { ds << src << dst << clips << op; }));
    };
    auto code = [](const qvr::Frame &f) {
        qint32 c = -1;
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        ds >> c;
        return ds.status() == QDataStream::Ok ? c : -1;
    };
    const QMap<QString, QString> move{{QStringLiteral("111A"), QStringLiteral("131A")}};

    struct Case {
        const char *what;
        std::function<void()> setUp;
        QString src;
        QMap<QString, QString> clips;
        qint32 expectedCode;  // 0: passed the checks and queued on the server
    } cases[] = {
        {"no read-write right", [] {}, kServerA, move, 4},
        {"source clip on a protected page",
         [&] {
             setField(2, QStringLiteral("true"));
             setField(6, QStringLiteral("1"));
         },
         kServerA, move, 4},
        {"pages elsewhere protected", [&] { setField(6, QStringLiteral("5;7")); }, kServerA, move, 0},
        {"destination id that names no clip", [] {}, kServerA, {{QStringLiteral("111A"), QStringLiteral("../A")}}, 4},
        {"right taken away again", [&] { setField(2, QStringLiteral("false")); }, kServerA, move, 4},
        {"unknown server", [] {}, QStringLiteral("0badc0de"), move, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        const qvr::Frame f = transfer(c.src, kServerA, c.clips, 2);
        EXPECT_EQ(f.status, c.expectedCode == 0 ? qvr::StatusSuccess : qvr::StatusFailure);
        EXPECT_EQ(code(f), c.expectedCode);
    }
    ServerEntry entry;
    ASSERT_TRUE(ManagerSettings::instance()->serverEntry(kServerA, &entry));
    EXPECT_FALSE(entry.canReadWrite);
    EXPECT_EQ(entry.clipProtectedPages, (QList<int>{5, 7}));
}

TEST_F(ClientCommands, TimecodeSearchesRunBesideThePeriodicSave)
{
    // The save holds the registry's lock while it takes each server's clip
    // lock; a search with a timecode criterion over a recording must never
    // wait for the registry while it holds a clip lock.
    TestPeer peer;
    connectIdentified(peer);
    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::thread saver([&] {
        for (int i = 0; i < 200 && !stop.load(); ++i) {
            m_servers->saveAll();
            saves.fetch_add(1);
        }
    });
    const QMap<qint32, QString> criteria{{FilterKeyTimecode, QString::number(0x0A000001)}};
    // Searches go on until saves ran beside them (a loaded machine may start the saver late).
    int asked = 0, answered = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (asked < 30 || (saves.load() < 2 && std::chrono::steady_clock::now() < deadline)) {
        const qvr::Frame f = request(peer, 6, clipsRequest(QString(), false, criteria));
        ++asked;
        answered += f.status == qvr::StatusSuccess ? 1 : 0;
    }
    stop.store(true);
    saver.join();
    EXPECT_EQ(answered, asked);
    EXPECT_GT(saves.load(), 0);
    const qvr::Frame f = request(peer, 6, clipsRequest(kServerA, false, criteria));
    EXPECT_EQ(clipIdsOf(f.payload), (QStringList{"111A", "111B", "123C"}));
}

TEST_F(ClientCommands, ReservationsAnswerAndList)
{
    TestPeer peer;
    connectIdentified(peer);
    auto reserve = [&](const QString &clipId) {
        return request(peer, 35, payloadOf([&](QDataStream &ds) { ds << kServerA << clipId << true << qint32(5); }));
    };
    auto reserved = [&]() {
        const qvr::Frame f = request(peer, 36, payloadOf([&](QDataStream &ds) { ds << kServerA; }));
        EXPECT_EQ(f.status, qvr::StatusSuccess);
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        quint32 n = 0;
        ds >> n;
        QStringList out;
        for (quint32 i = 0; i < n && ds.status() == QDataStream::Ok; ++i) {
            QString id;
            qint32 type = 0;
            ds >> id >> type;
            out << QStringLiteral("%1/%2").arg(id).arg(type);
        }
        EXPECT_TRUE(ds.atEnd());
        return out;
    };
    qvr::Frame f = reserve(QStringLiteral("131A"));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    {
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        bool ok = false;
        QString token, clipId;
        ds >> ok >> token >> clipId;
        EXPECT_TRUE(ok);
        EXPECT_FALSE(token.isEmpty());
        EXPECT_EQ(clipId, QStringLiteral("131A"));
    }
    EXPECT_EQ(reserved(), QStringList{QStringLiteral("131A/5")});

    // A second reservation of the id fails but still answers status 1.
    f = reserve(QStringLiteral("131A"));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_EQ(f.payload.left(1), QByteArray(1, '\0'));

    // Releasing answers nothing; the list is empty again.
    requestWithoutAnswer(peer, 35, payloadOf([&](QDataStream &ds) {
                             ds << kServerA << QStringLiteral("131A") << false << qint32(0);
                         }));
    EXPECT_TRUE(reserved().isEmpty());

    // An unknown server: status 2, nothing in the payload.
    f = request(peer, 36, payloadOf([&](QDataStream &ds) { ds << QStringLiteral("0badc0de"); }));
    EXPECT_EQ(f.status, qvr::StatusFailure);
    EXPECT_TRUE(f.payload.isEmpty());
}

TEST_F(ClientCommands, AFullClipTableListsWhole)
{
    // Every clip id a server has (000A to 999F): far above 1 MiB on the wire.
    // The answer, the push and the controller's own client all take it whole.
    std::vector<SimClip> many;
    for (int n = 0; n < 1000; ++n)
        for (char l = 'A'; l <= 'F'; ++l) {
            const std::string id = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')).toStdString() + l;
            many.push_back(simClip(uint16_t(1 + many.size()), id, u"a clip name of thirty-two chars!"));
        }
    ASSERT_EQ(many.size(), 6000u);
    qvrm_test::SimServer &s = m_h.addServer(simAddress(4).constData(), 0x15000004u, many);
    ASSERT_TRUE(s.listening);
    const QString id = QStringLiteral("15000004");
    ASSERT_TRUE(m_h.connectPush(s) && m_h.waitNewServer(id));
    ASSERT_TRUE(m_servers->getDeviceCtrl(id)->waitReadyFor(30000));

    TestPeer peer;
    connectIdentified(peer);
    qvr::Frame f = request(peer, 6, clipsRequest(id, false));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_GT(f.payload.size(), 3 * qvr::kMaxFrameBody);
    // Every clip the server has arrives, in table order (111A first, 000F last).
    QStringList held;
    for (const qvr::ClipInfo &c : ClipSearch::clipsOf(m_servers, id, {}))
        held << c.clipId;
    ASSERT_EQ(held.size(), 6000);
    QStringList every;
    for (const SimClip &c : many)
        every << QString::fromStdString(c.clipId);
    std::sort(every.begin(), every.end(), [](const QString &a, const QString &b) {
        return QVRDeviceCtrl::clipIndex(a) < QVRDeviceCtrl::clipIndex(b);
    });
    EXPECT_EQ(held, every);
    EXPECT_EQ(clipIdsOf(f.payload), held);
    const QVector<qvr::Frame> pushes = requestWithoutAnswer(peer, 6, clipsRequest(id, true));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes[0].id, 101);
    QString pushedServer;
    EXPECT_EQ(clipIdsOf(pushes[0].payload, &pushedServer), held);
    EXPECT_EQ(pushedServer, id);

    // A narrower request still answers just its clips.
    f = request(peer, 6, clipsRequest(id, false, {{FilterKeyClipNumber, "112"}}));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_EQ(clipIdsOf(f.payload), (QStringList{"112A", "112B", "112C", "112D", "112E", "112F"}));

    qvr::QVRMClientSettings settings = qvr::QVRMClient::defaultSettings();
    settings.identity = kIdentity;
    settings.heartbeatIntervalMs = 60000;
    settings.requestTimeoutMs = 20000;
    qvr::QVRMClient::setDefaultSettings(settings);
    qvr::QVRMClient client;
    qvr::QVRMClient::setInstance(&client);
    int listed = -1;
    const bool finished = qvrm_test::runClient<int>([&] {
        QVector<qvr::ClipInfo> clips;
        const bool ok = client.connectToManager(QStringLiteral("127.0.0.1"), m_h.commandPort()) &&
                        client.identify() && qvr::QVRMClient::getClipsOfServer(id, &clips);
        return ok ? clips.size() : -1;
    }, &listed, 30000);
    qvr::QVRMClient::setInstance(nullptr);
    client.releaseTcpClient();
    ASSERT_TRUE(finished);
    EXPECT_EQ(listed, held.size());
}

TEST_F(ClientCommands, QueuedPortCommandsReachTheServer)
{
    TestPeer peer;
    connectIdentified(peer);
    SimServerModel &server = model(0);
    // A port is closed only when something is loaded on it.
    server.LoadFile(3, "C111A");
    ASSERT_TRUE(waitUntil([&] {
        ServerCtrlModule::PeerRef m = ServerCtrlModule::findPeer(kServerA);
        return m.module && m.module->statusStore() &&
               m.module->statusStore()->portLoadedName(3) == QStringLiteral("C111A");
    }, 8000));
    const struct {
        const char *what;
        qint16 id;
        QByteArray payload;
        const char *kind;  // the server command expected; null: none on that port
        int port;
    } cases[] = {
        {"loop play", 49,
         payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(1) << qint32(1) << qint32(10) << qint32(20); }),
         "LoopPlayModeSetup", 1},
        {"close port", 65, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(3); }), "PortClose", 3},
        {"close port 8 is refused by the module", 65, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(8); }),
         nullptr, 8},
        {"record train 5 on port 2", 16, payloadOf([&](QDataStream &ds) {
             ds << kServerA << qint32(2) << kServerA << QStringLiteral("5") << qint32(100) << qint32(0) << qint32(-1)
                << qint32(0) << qint32(0);
         }),
         "ShareOpenAndCueup", 2},
        {"unknown record train 6 on port 4", 16, payloadOf([&](QDataStream &ds) {
             ds << kServerA << qint32(4) << kServerA << QStringLiteral("6") << qint32(100) << qint32(0) << qint32(-1)
                << qint32(0) << qint32(0);
         }),
         nullptr, 4},
        {"unknown server", 49,
         payloadOf([&](QDataStream &ds) {
             ds << QStringLiteral("0badc0de") << qint32(5) << qint32(1) << qint32(10) << qint32(20);
         }),
         nullptr, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.ClearReceived();
        requestWithoutAnswer(peer, c.id, c.payload);
        auto seen = [&] {
            for (const SimSiteCommand &s : server.SiteCommands())
                if (s.port == c.port && s.c1 != 0xF1 && (!c.kind || s.kind == c.kind))
                    return true;
            return false;
        };
        if (c.kind) {
            EXPECT_TRUE(waitUntil(seen, 8000));
        } else {
            QThread::msleep(300);
            EXPECT_FALSE(seen());
        }
    }
}
TEST_F(ClientCommands, DirectSettingsReachTheServer)
{
    TestPeer peer;
    connectIdentified(peer);
    SimServerModel &server = model(0);
    auto codes = [&] {
        QStringList out;
        for (const SimSiteCommand &c : server.SiteCommands())
            if (c.c2 == 0x86 || c.c2 == 0xB9)  // the monitor and jog-muting families
                out << QStringLiteral("%1%2").arg(c.c1, 2, 16, QLatin1Char('0')).arg(c.c2, 2, 16, QLatin1Char('0'));
        return out;
    };
    const struct {
        const char *what;
        qint16 id;
        QByteArray payload;
        QStringList expected;
    } cases[] = {
        {"monitor display", 54, payloadOf([&](QDataStream &ds) { ds << kServerA << true; }), {"f086"}},
        {"jog muting: sensed, then set", 55, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(1) << true; }),
         {"f7b9", "f6b9"}},
        {"unknown server", 54, payloadOf([&](QDataStream &ds) { ds << QStringLiteral("0badc0de") << true; }), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.ClearReceived();
        requestWithoutAnswer(peer, c.id, c.payload);
        // Sent in the client's thread: done once the heartbeat behind it answered.
        EXPECT_EQ(codes(), c.expected);
    }
}

TEST_F(ClientCommands, GatewayListAnswersOrPushes)
{
    SimGateway gw;
    SimGateway::Drive d;
    d.driveId = "D1";
    d.cartridgeId = "C1";
    d.driveName = "Drive 1";
    d.mountPoint = "/mnt/";
    gw.setDrives({d});
    ASSERT_TRUE(gw.start(QHostAddress(QStringLiteral("127.0.0.4"))));
    MgwManager gateways;
    GatewaySettings settings;
    settings.httpPort = gw.port();
    settings.applicationId = QStringLiteral("7c30f9e2-5d41-4b8a-9e67-2f0d83a1c5b4");
    gateways.setGatewaySettings(settings);
    ASSERT_TRUE(gateways.addMgw(QStringLiteral("127.0.0.4"), 2));
    auto ctrl = gateways.getMgw(QStringLiteral("MGW@127.0.0.4"));
    ASSERT_TRUE(ctrl);
    ASSERT_TRUE(waitUntil([&] { return ctrl->drives().size() == 1; }, 3000));

    TestPeer peer;
    connectIdentified(peer);
    auto listOf = [](const QByteArray &payload) {
        QDataStream ds(payload);
        qvr::prepareStream(ds);
        QVector<qvr::MgwInfo> list;
        ds >> list;
        return list;
    };
    const qvr::MgwInfo expected{"MGW@127.0.0.4", "127.0.0.4", "127.0.0.4", {{"D1", "/mnt/Drive 1"}}};

    const qvr::Frame f = request(peer, 47, payloadOf([](QDataStream &ds) { ds << false; }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_EQ(listOf(f.payload), QVector<qvr::MgwInfo>{expected});

    const QVector<qvr::Frame> pushes = requestWithoutAnswer(peer, 47, payloadOf([](QDataStream &ds) { ds << true; }));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes[0].id, 129);
    EXPECT_EQ(listOf(pushes[0].payload), QVector<qvr::MgwInfo>{expected});

    // Folder lists reach the gateway named; an unknown gateway is asked nothing.
    requestWithoutAnswer(peer, 1006, payloadOf([](QDataStream &ds) {
                             ds << QStringLiteral("MGW@127.0.0.9") << QStringLiteral("D1") << QString();
                         }));
    requestWithoutAnswer(peer, 1006, payloadOf([](QDataStream &ds) {
                             ds << QStringLiteral("MGW@127.0.0.4") << QStringLiteral("D1") << QStringLiteral("F 1");
                         }));
    auto catalogGets = [&] {
        QList<SimGateway::Request> out;
        for (const SimGateway::Request &r : gw.requests())
            if (r.path == QLatin1String("/library/catalogs"))
                out.append(r);
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return catalogGets().size() == 1; }, 3000));
    EXPECT_EQ(catalogGets().at(0).query.value("cartridgeId"), "C1");
    EXPECT_EQ(catalogGets().at(0).query.value("parentId"), "F 1");
}

TEST_F(ClientCommands, SchedulesAreAddedListedAndRemoved)
{
    TestPeer peer;
    connectIdentified(peer);
    auto listOf = [](const QByteArray &payload) {
        QDataStream ds(payload);
        qvr::prepareStream(ds);
        quint32 count = 0;
        ds >> count;
        QVector<qvr::ScheduleInfo> list;
        for (quint32 i = 0; i < count && ds.status() == QDataStream::Ok; ++i) {
            qvr::ScheduleInfo s;
            ds >> s;
            list.append(s);
        }
        qint64 counter = -1;
        ds >> counter;
        EXPECT_EQ(counter, 0);
        return list;
    };
    auto recordings = [&](const QVector<qvr::ScheduleInfo> &list) {
        QVector<qvr::ScheduleInfo> out;
        for (const qvr::ScheduleInfo &s : list)
            if (s.type != 255)
                out.append(s);
        return out;
    };
    const int before = recordings(listOf(request(peer, 1001, payloadOf([](QDataStream &ds) { ds << false; })).payload)).size();

    ScheduleRequest add;
    add.names = QStringLiteral("Evening news");
    add.startDate = QDate::currentDate().addDays(1);
    add.endDate = add.startDate;
    add.start = 0x0A000000;
    add.end = 0x0B000000;
    add.type = 2;
    add.targets = {{kServerA, 2}};
    requestWithoutAnswer(peer, 1002, payloadOf([&](QDataStream &ds) { ds << add; }));

    const qvr::Frame f = request(peer, 1001, payloadOf([](QDataStream &ds) { ds << false; }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    QVector<qvr::ScheduleInfo> list = recordings(listOf(f.payload));
    ASSERT_EQ(list.size(), before + 1);
    qvr::ScheduleInfo added;
    for (const qvr::ScheduleInfo &s : list)
        if (s.name == QLatin1String("Evening news"))
            added = s;
    EXPECT_EQ(added.serverId, kServerA);
    EXPECT_EQ(added.port, 2);

    // Asked asynchronously: one push 2001 and no answer.
    const QVector<qvr::Frame> pushes = requestWithoutAnswer(peer, 1001, payloadOf([](QDataStream &ds) { ds << true; }));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes[0].id, 2001);
    EXPECT_EQ(recordings(listOf(pushes[0].payload)).size(), before + 1);

    requestWithoutAnswer(peer, 1003, payloadOf([&](QDataStream &ds) { ds << added.id; }));
    list = recordings(listOf(request(peer, 1001, payloadOf([](QDataStream &ds) { ds << false; })).payload));
    EXPECT_EQ(list.size(), before);
}

// A playlist name becomes a word of the server's edit-list command and a
// file name: names the line would split on, or that would leave the folder,
// are refused before anything is queued, with a failed load push (113).
TEST_F(ClientCommands, PlaylistNamesThatCannotNameAnEditListAreRefused)
{
    TestPeer peer;
    connectIdentified(peer);
    SimServerModel &server = model(0);
    ASSERT_TRUE(waitUntil([&] {
        ServerCtrlModule::PeerRef m = ServerCtrlModule::findPeer(kServerA);
        return m.module && m.module->isConnected();
    }, 8000));
    ASSERT_EQ(request(peer, 3, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(4); })).status,
              qvr::StatusSuccess);

    qvr::VflObject playlist;
    qvr::VflClip c;
    c.serverId = kServerA;
    c.clipId = QStringLiteral("111A");
    c.videoIn = c.audioIn = 0;
    c.videoOut = c.audioOut = 29;
    playlist.clips.append(c);
    auto load = [&](const QString &name, qint32 flags) {
        playlist.name = name;
        return requestWithoutAnswer(peer, 17, payloadOf([&](QDataStream &ds) {
                                        ds << kServerA << qint32(1) << playlist << qint32(0) << flags << qint32(0)
                                           << qint32(0) << qint32(-1);
                                    }));
    };
    const QString names[] = {
        QStringLiteral("X 7 0 0 1 0"),   QStringLiteral("../../../../x"), QStringLiteral("a/b"),
        QStringLiteral("a\\b"),          QStringLiteral(".."),            QStringLiteral("tab\tname"),
        QStringLiteral("bell\x07"),      QStringLiteral("nul") + QChar(0) + QStringLiteral("x"),
        QString(112, QLatin1Char('P')),  QStringLiteral("no\u00a0break"),
    };
    for (const QString &name : names) {
        for (qint32 flags : {0, 2}) {
            SCOPED_TRACE(name.toStdString() + (flags ? " (append)" : ""));
            const QVector<qvr::Frame> pushes = load(name, flags);
            int refused = 0;
            for (const qvr::Frame &p : pushes) {
                if (p.id != 113)
                    continue;
                QDataStream ds(p.payload);
                qvr::prepareStream(ds);
                qint32 kind = 0, port = 0;
                QString sid, id, message;
                bool ok = true;
                ds >> kind >> port >> sid >> id >> ok >> message;
                EXPECT_EQ(kind, 3);
                EXPECT_EQ(port, 1);
                EXPECT_FALSE(ok);
                if (!flags) {
                    EXPECT_EQ(message, QStringLiteral("Load Playlist Failed: Wrong playlist name.!"));
                }
                ++refused;
            }
            EXPECT_EQ(refused, 1);
        }
    }
    // A plain name still loads, and it is the only edit list the server saw.
    load(QStringLiteral("PL0001"), 0);
    ASSERT_TRUE(waitUntil([&] { return server.Port(1).loadedFile == "PL0001"; }, 8000));
    int lists = 0;
    for (const SimUpload &u : server.Uploads())
        if (u.verb == "VLSP" || u.verb == "VLSV" || u.verb == "VLAO") {
            ++lists;
            EXPECT_EQ(u.argument.rfind("PL0001 ", 0), 0u) << u.argument;
        }
    EXPECT_EQ(lists, 1);
}

TEST_F(ClientCommands, PlaylistStillPointsAndMeltPortsReachTheServer)
{
    TestPeer peer;
    connectIdentified(peer);
    SimServerModel &server = model(0);
    ASSERT_TRUE(waitUntil([&] {
        ServerCtrlModule::PeerRef m = ServerCtrlModule::findPeer(kServerA);
        return m.module && m.module->isConnected();
    }, 8000));

    // A playlist of two clips loads on port 1 under its name.
    qvr::VflObject playlist;
    playlist.name = QStringLiteral("PL0001");
    for (const char *id : {"111A", "111B"}) {
        qvr::VflClip c;
        c.serverId = kServerA;
        c.clipId = QString::fromLatin1(id);
        c.videoIn = c.audioIn = 0;
        c.videoOut = c.audioOut = 29;
        playlist.clips.append(c);
    }
    requestWithoutAnswer(peer, 17, payloadOf([&](QDataStream &ds) {
                             ds << kServerA << qint32(1) << playlist << qint32(0) << qint32(0) << qint32(0)
                                << qint32(0) << qint32(-1);
                         }));
    ASSERT_TRUE(waitUntil([&] { return server.Port(1).loadedFile == "PL0001"; }, 8000));
    EXPECT_EQ(server.EditList(1).tracks[0].size(), 2u);

    // A playlist entry that does not resolve loads nothing.
    playlist.name = QStringLiteral("PL0002");
    playlist.clips[1].clipId = QStringLiteral("999F");
    requestWithoutAnswer(peer, 17, payloadOf([&](QDataStream &ds) {
                             ds << kServerA << qint32(2) << playlist << qint32(0) << qint32(0) << qint32(0)
                                << qint32(0) << qint32(-1);
                         }));
    QThread::msleep(300);
    EXPECT_TRUE(server.Port(2).loadedFile.empty());

    // Still points: the two that stop go to the server.
    requestWithoutAnswer(peer, 25, payloadOf([&](QDataStream &ds) {
                             ds << kServerA << qint32(1) << quint32(3) << true << false << qint32(10) << false
                                << false << qint32(20) << false << true << qint32(30);
                         }));
    auto spdl = [&] {
        for (const SimUpload &u : server.Uploads())
            if (u.verb == "SPDL")
                return u.data;
        return std::vector<uint8_t>();
    };
    ASSERT_TRUE(waitUntil([&] { return !spdl().empty(); }, 8000));
    EXPECT_EQ(spdl(), (std::vector<uint8_t>{0x40, 0, 0, 10, 0x80, 0, 0, 30}));

    // Record ports a melt of port 1 may use; port 8 is refused.
    qvr::Frame f = request(peer, 1014, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(1); }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    QDataStream ds(f.payload);
    qvr::setupStream(ds);
    quint32 n = 99;
    ds >> n;
    EXPECT_EQ(ds.status(), QDataStream::Ok);
    EXPECT_LE(n, 8u);
    f = request(peer, 1014, payloadOf([&](QDataStream &ds2) { ds2 << kServerA << qint32(8); }));
    EXPECT_NE(f.status, qvr::StatusSuccess);
    EXPECT_TRUE(f.payload.isEmpty());

    // On-screen display: a layout with a title, then the roll seconds of a
    // port without item 50; each reaches the server as a record.
    auto spcs = [&] {
        std::vector<SimUpload> out;
        for (const SimUpload &u : server.Uploads())
            if (u.verb == "SPCS")
                out.push_back(u);
        return out;
    };
    OsdItem title;
    title.text = QStringLiteral("TITLE");
    OsdLayout layout;
    layout[1][0] = title;
    requestWithoutAnswer(peer, 58, payloadOf([&](QDataStream &ds2) { ds2 << kServerA << layout; }));
    ASSERT_TRUE(waitUntil([&] { return spcs().size() == 1; }, 8000));
    ASSERT_EQ(spcs()[0].data.size(), 308u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(spcs()[0].data.data()) + 24, 5), QByteArray("TITLE"));
    OsdItem roll;
    roll.text = QStringLiteral("5:3");
    requestWithoutAnswer(peer, 59, payloadOf([&](QDataStream &ds2) {
                             ds2 << kServerA << qint32(2) << qint32(50) << roll << qint32(63);
                         }));
    ASSERT_TRUE(waitUntil([&] { return spcs().size() == 2; }, 8000));
    EXPECT_EQ(spcs()[1].data[0], 0);
    EXPECT_EQ(spcs()[1].data[2], 5);
    EXPECT_EQ(spcs()[1].data[3], 3);
}

namespace {

// The pushes a peer got before the answer to a heartbeat sent now.
QVector<qvr::Frame> pushesBeforeHeartbeat(TestPeer &peer)
{
    const QString hb = peer.sendRequest(qvr::kCmdHeartbeat);
    QVector<qvr::Frame> pushes;
    qvr::Frame f;
    for (int i = 0; i < 20; ++i) {
        if (peer.readFrame(&f) != TestPeer::Read::Frame)
            break;
        if (f.type == 3) {
            pushes << f;
            continue;
        }
        EXPECT_EQ(f.requestId, hb);
        return pushes;
    }
    ADD_FAILURE() << "no heartbeat answer";
    return pushes;
}

// Of those, the pushes about playlists and cut-out data (a subscriber may
// get the server's other news at any time).
QVector<qvr::Frame> tablePushes(const QVector<qvr::Frame> &pushes)
{
    QVector<qvr::Frame> kept;
    for (const qvr::Frame &f : pushes)
        if (f.id >= 121 && f.id <= 125)
            kept << f;
    return kept;
}

qvr::VflObject playlistRecord(const QString &id, const QStringList &clipIds)
{
    qvr::VflObject p;
    p.location = id;
    p.name = QStringLiteral("List ") + id;
    for (const QString &c : clipIds) {
        qvr::VflClip clip;
        clip.serverId = kServerA;
        clip.clipId = c;
        clip.videoIn = 0;
        clip.videoOut = 99;
        p.clips.append(clip);
    }
    return p;
}

QVector<qvr::VflObject> playlistsOf(const QByteArray &bytes, QString *serverId = nullptr)
{
    QDataStream ds(bytes);
    qvr::prepareStream(ds);
    if (serverId)
        ds >> *serverId;
    QVector<qvr::VflObject> list;
    ds >> list;
    EXPECT_EQ(ds.status(), QDataStream::Ok);
    EXPECT_TRUE(ds.atEnd());
    return list;
}

CutoutCtrlKeyFrame keyFrame(qint32 frame, float x, bool stillIn = false)
{
    CutoutCtrlKeyFrame k;
    k.frame = frame;
    k.ptX = x;
    k.ptY = 0.25f;
    k.ptZ = 1.5f;
    k.stillIn = stillIn;
    k.stillX = 0.5f;
    k.stillY = 0.5f;
    k.stillZ = 2.0f;
    return k;
}

QByteArray cutoutUpdate(const QString &serverId, const QString &clipId, const QVector<CutoutCtrlKeyFrame> &frames)
{
    return payloadOf([&](QDataStream &ds) { ds << serverId << clipId << frames; });
}

}  // namespace

TEST_F(ClientCommands, PlaylistsAreCreatedListedUpdatedAndDeleted)
{
    TestPeer peer, list4, list8;
    connectIdentified(peer);
    connectIdentified(list4);
    connectIdentified(list8);
    request(list4, 3, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(4); }));
    request(list8, 3, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(8); }));
    const std::shared_ptr<QVRDeviceCtrl> ctrl = m_servers->getDeviceCtrl(kServerA);
    ASSERT_TRUE(ctrl);
    const QMap<QString, qvr::VflObject> before = ctrl->playlists();
    ASSERT_FALSE(before.contains(QStringLiteral("PL11")));
    // The pushes a subscriber got since its last look.
    auto pushesTo = [&](TestPeer &p) {
        QVector<qint16> ids;
        for (const qvr::Frame &f : tablePushes(pushesBeforeHeartbeat(p)))
            ids << f.id;
        return ids;
    };

    // Created empty; listed under its id.
    qvr::Frame f = request(peer, 38, payloadOf([](QDataStream &ds) { ds << kServerA << QStringLiteral("PL11"); }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_EQ(f.payload, payloadOf([](QDataStream &ds) { ds << true; }));
    f = request(peer, 37, payloadOf([](QDataStream &ds) { ds << kServerA << false; }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    QVector<qvr::VflObject> listed = playlistsOf(f.payload);
    ASSERT_EQ(listed.size(), before.size() + 1);
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [](const qvr::VflObject &p) { return p.location == "PL11" && p.clips.isEmpty(); }));

    // An update replaces the entry and tells the subscribers: change 2 the
    // bit-4 ones, any other change the bit-8 ones.
    const qvr::VflObject two = playlistRecord("PL11", {"111A", "111B"});
    requestWithoutAnswer(peer, 39, payloadOf([&](QDataStream &ds) { ds << kServerA << two << qint32(1); }));
    EXPECT_EQ(ctrl->playlists().value("PL11"), two);
    EXPECT_EQ(pushesTo(list8), QVector<qint16>{121});
    EXPECT_TRUE(pushesTo(list4).isEmpty());
    const qvr::VflObject one = playlistRecord("PL11", {"111B"});
    requestWithoutAnswer(peer, 39, payloadOf([&](QDataStream &ds) { ds << kServerA << one << qint32(2); }));
    EXPECT_EQ(ctrl->playlists().value("PL11"), one);
    EXPECT_TRUE(pushesTo(list8).isEmpty());
    {
        const QVector<qvr::Frame> pushed = tablePushes(pushesBeforeHeartbeat(list4));
        ASSERT_EQ(pushed.size(), 1);
        EXPECT_EQ(pushed[0].id, 121);
        QDataStream ds(pushed[0].payload);
        qvr::prepareStream(ds);
        QString sid;
        qvr::VflObject p;
        qint32 change = 0;
        ds >> sid >> p >> change;
        EXPECT_EQ(sid, kServerA);
        EXPECT_EQ(p, one);
        EXPECT_EQ(change, 2);
    }
    // An update of an id the table lacks creates it.
    const qvr::VflObject other = playlistRecord("PL12", {"111A"});
    requestWithoutAnswer(peer, 39, payloadOf([&](QDataStream &ds) { ds << kServerA << other << qint32(1); }));
    EXPECT_EQ(ctrl->playlists().value("PL12"), other);
    pushesTo(list8);

    // A playlist with content is not created again; the answer is still a success.
    f = request(peer, 38, payloadOf([](QDataStream &ds) { ds << kServerA << QStringLiteral("PL11"); }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_EQ(f.payload, payloadOf([](QDataStream &ds) { ds << false; }));
    EXPECT_EQ(ctrl->playlists().value("PL11"), one);

    // Asynchronous list: push 123 to the asker only.
    QVector<qvr::Frame> pushes = tablePushes(requestWithoutAnswer(peer, 37, payloadOf([](QDataStream &ds) { ds << kServerA << true; })));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes[0].id, 123);
    QString sid;
    listed = playlistsOf(pushes[0].payload, &sid);
    EXPECT_EQ(sid, kServerA);
    EXPECT_EQ(listed, ctrl->playlists().values().toVector());
    EXPECT_TRUE(pushesTo(list8).isEmpty());

    // Deleting removes the entry and tells the bit-8 subscribers; an
    // unknown id changes nothing and tells no one.
    requestWithoutAnswer(peer, 40, payloadOf([](QDataStream &ds) { ds << kServerA << QStringLiteral("PL11"); }));
    EXPECT_FALSE(ctrl->playlists().contains("PL11"));
    {
        const QVector<qvr::Frame> pushed = tablePushes(pushesBeforeHeartbeat(list8));
        ASSERT_EQ(pushed.size(), 1);
        EXPECT_EQ(pushed[0].id, 122);
        EXPECT_EQ(pushed[0].payload, payloadOf([](QDataStream &ds) { ds << kServerA << QStringLiteral("PL11"); }));
    }
    requestWithoutAnswer(peer, 40, payloadOf([](QDataStream &ds) { ds << kServerA << QStringLiteral("PL99"); }));
    EXPECT_TRUE(pushesTo(list8).isEmpty());
    EXPECT_TRUE(ctrl->playlists().contains("PL12"));

    // A server that is not registered: a failure where an answer is due,
    // nothing at all for an asynchronous list.
    const QString unknown = QStringLiteral("0badc0de");
    f = request(peer, 37, payloadOf([&](QDataStream &ds) { ds << unknown << false; }));
    EXPECT_EQ(f.status, qvr::StatusFailure);
    EXPECT_TRUE(tablePushes(requestWithoutAnswer(peer, 37, payloadOf([&](QDataStream &ds) { ds << unknown << true; }))).isEmpty());
    f = request(peer, 38, payloadOf([&](QDataStream &ds) { ds << unknown << QStringLiteral("PL11"); }));
    EXPECT_EQ(f.status, qvr::StatusFailure);
    EXPECT_TRUE(f.payload.isEmpty());
}

TEST_F(ClientCommands, CutoutDataIsStoredAndAnswered)
{
    TestPeer peer, watcher;
    connectIdentified(peer);
    connectIdentified(watcher);
    request(watcher, 3, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(0xffff); }));
    const std::shared_ptr<QVRDeviceCtrl> ctrl = m_servers->getDeviceCtrl(kServerA);
    ASSERT_TRUE(ctrl);

    const QVector<CutoutCtrlKeyFrame> frames{keyFrame(0, 0.125f, true), keyFrame(50, 0.75f)};
    requestWithoutAnswer(peer, 42, cutoutUpdate(kServerA, "111A", frames));
    // An empty list leaves the clip with an entry and no key frames.
    requestWithoutAnswer(peer, 42, cutoutUpdate(kServerA, "111B", {keyFrame(3, 0.5f)}));
    requestWithoutAnswer(peer, 42, cutoutUpdate(kServerA, "111B", {}));
    const QMap<QString, QVector<CutoutKeyFrame>> table = ctrl->cutoutsCopy();
    ASSERT_TRUE(table.contains("111A"));
    ASSERT_TRUE(table.contains("111B"));
    EXPECT_TRUE(table.value("111B").isEmpty());
    ASSERT_EQ(table.value("111A").size(), 2);
    EXPECT_EQ(table.value("111A")[1].frame, 50);
    EXPECT_FLOAT_EQ(table.value("111A")[1].x, 0.75f);
    EXPECT_TRUE(table.value("111A")[0].stillIn);
    EXPECT_FLOAT_EQ(table.value("111A")[0].stillZ, 2.0f);
    // No push goes out for an update.
    EXPECT_TRUE(tablePushes(pushesBeforeHeartbeat(watcher)).isEmpty());

    // The answer: count, then the entries from the last clip id to the first.
    auto checkMap = [&](QDataStream &ds) {
        quint32 n = 0;
        ds >> n;
        ASSERT_EQ(n, quint32(table.size()));
        QStringList order;
        for (quint32 i = 0; i < n; ++i) {
            QString clipId;
            QVector<CutoutCtrlKeyFrame> got;
            ds >> clipId >> got;
            order << clipId;
            if (clipId == "111A") {
                EXPECT_EQ(got, frames);
            } else if (clipId == "111B") {
                EXPECT_TRUE(got.isEmpty());
            }
        }
        EXPECT_EQ(ds.status(), QDataStream::Ok);
        EXPECT_TRUE(ds.atEnd());
        QStringList reversed = table.keys();
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(order, reversed);
    };
    qvr::Frame f = request(peer, 41, payloadOf([](QDataStream &ds) { ds << kServerA << false; }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    {
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        checkMap(ds);
    }
    const QVector<qvr::Frame> pushes =
        tablePushes(requestWithoutAnswer(peer, 41, payloadOf([](QDataStream &ds) { ds << kServerA << true; })));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes[0].id, 124);
    {
        QDataStream ds(pushes[0].payload);
        qvr::prepareStream(ds);
        QString sid;
        ds >> sid;
        EXPECT_EQ(sid, kServerA);
        checkMap(ds);
    }
    f = request(peer, 41, payloadOf([](QDataStream &ds) { ds << QStringLiteral("0badc0de") << false; }));
    EXPECT_EQ(f.status, qvr::StatusFailure);
}

TEST_F(ClientCommands, HostilePlaylistAndCutoutRequestsStoreNothing)
{
    TestPeer peer, watcher;
    connectIdentified(peer);
    connectIdentified(watcher);
    request(watcher, 3, payloadOf([&](QDataStream &ds) { ds << kServerA << qint32(0xffff); }));
    const std::shared_ptr<QVRDeviceCtrl> ctrl = m_servers->getDeviceCtrl(kServerA);
    ASSERT_TRUE(ctrl);
    const QMap<QString, qvr::VflObject> playlists = ctrl->playlists();
    const QMap<QString, QVector<CutoutKeyFrame>> cutouts = ctrl->cutoutsCopy();

    auto update = [](const QString &id) {
        return payloadOf([&](QDataStream &ds) { ds << kServerA << playlistRecord(id, {"111A"}) << qint32(1); });
    };
    const QByteArray whole = update("PL11");
    QByteArray hugeCount = payloadOf([](QDataStream &ds) { ds << kServerA << quint32(0x7fffffff); });
    hugeCount.append(64, '\0');
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CutoutCtrlKeyFrame badStill = keyFrame(1, 0.5f);
    badStill.stillY = inf;
    const QByteArray frames = cutoutUpdate(kServerA, "111A", {keyFrame(0, 0.5f), keyFrame(9, 0.5f)});
    QByteArray hugeFrames = payloadOf([](QDataStream &ds) { ds << kServerA << QStringLiteral("111A") << quint32(0x10000000); });
    hugeFrames.append(100, '\x01');

    const struct {
        const char *what;
        qint16 command;
        QByteArray payload;
        bool unreadable;
    } cases[] = {
        {"parent folder id", 39, update("../PL11"), false},
        {"separator in id", 39, update("PL/11"), false},
        {"backslash in id", 39, update("PL\\11"), false},
        {"empty id", 39, update(""), false},
        {"long id", 39, update(QString(65, QLatin1Char('P'))), false},
        {"cut short", 39, whole.left(whole.size() - 3), true},
        {"clip count beyond the bytes", 39, hugeCount, true},
        {"create with a path", 38, payloadOf([](QDataStream &ds) { ds << kServerA << QStringLiteral("../x"); }), false},
        {"bad clip id", 42, cutoutUpdate(kServerA, "../1", {keyFrame(0, 0.5f)}), false},
        {"clip id out of range", 42, cutoutUpdate(kServerA, "111G", {keyFrame(0, 0.5f)}), false},
        {"not a number", 42, cutoutUpdate(kServerA, "111A", {keyFrame(0, nan)}), false},
        {"infinite still point", 42, cutoutUpdate(kServerA, "111A", {keyFrame(0, 0.5f), badStill}), false},
        {"key frames cut short", 42, frames.left(frames.size() - 5), true},
        {"key-frame count beyond the bytes", 42, hugeFrames, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // An unreadable payload is answered as a failure; a create answers
        // that nothing was created; the others say nothing.
        if (c.unreadable) {
            const qvr::Frame f = request(peer, c.command, c.payload);
            EXPECT_EQ(f.status, qvr::StatusFailure);
            EXPECT_TRUE(f.payload.isEmpty());
        } else if (c.command == 38) {
            const qvr::Frame f = request(peer, c.command, c.payload);
            EXPECT_NE(f.payload, payloadOf([](QDataStream &ds) { ds << true; }));
        } else {
            EXPECT_TRUE(tablePushes(requestWithoutAnswer(peer, c.command, c.payload)).isEmpty());
        }
        EXPECT_EQ(ctrl->playlists(), playlists);
        EXPECT_EQ(ctrl->cutoutsCopy().keys(), cutouts.keys());
        EXPECT_TRUE(tablePushes(pushesBeforeHeartbeat(watcher)).isEmpty());
    }
    // The connection still serves a sound request.
    requestWithoutAnswer(peer, 39, whole);
    EXPECT_TRUE(ctrl->playlists().contains("PL11"));
}
