// Commands about several servers over a client connection, against
// simulated servers: share play, transcodes and their task list, port
// states and names, one clip's record, removable clips, and the server-wide
// settings that only controllers may change.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>

#include "ManagerSettings.h"
#include "ManagerTestHarness.h"
#include "ProtocolIdentify.h"
#include "QVRClientManager.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "TestPeer.h"
#include "TranscodeTaskInfo.h"

namespace {

const QString kIdentity = QString::fromLatin1(qvr::kDefaultClientIdentity);
const QString kServer = QStringLiteral("12000052");

template <class T>
QByteArray payloadOf(const T& write)
{
    QByteArray bytes;
    QDataStream ds(&bytes, QIODevice::WriteOnly);
    qvr::prepareStream(ds);
    write(ds);
    return bytes;
}

// This program's own loopback addresses: test programs run at once.
QByteArray simAddress(int host)
{
    const int n = int(QCoreApplication::applicationPid() % 60000);
    return QStringLiteral("127.%1.%2.%3").arg(1 + n / 250).arg(n % 250).arg(host).toLatin1();
}

class ServerWideCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_h.options().commandSide = true;
        ASSERT_TRUE(m_h.start());
        m_clients = m_h.clients();
        ASSERT_TRUE(m_h.startServer(simAddress(52).constData(), 0x12000052u,
                                    {qvrm_test::simClip(10, "111A", 0x11, 300)}));
    }
    void TearDown() override { m_h.stop(); }

    void connectIdentified(TestPeer& peer, qint32 kind)
    {
        const int before = m_clients->clientIds().size();
        ASSERT_TRUE(peer.connectTo(m_h.commandPort()));
        ASSERT_TRUE(waitUntil([&] { return m_clients->clientIds().size() > before; }));
        const QString rid = peer.sendRequest(qvr::kCmdIdentify, identifyPayload(kIdentity, kind));
        qvr::Frame f;
        ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
        ASSERT_EQ(f.status, qvr::StatusSuccess);
    }

    qvr::Frame request(TestPeer& peer, qint16 id, const QByteArray& payload)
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

    // A command that answers nothing: the heartbeat behind it is the next
    // response (pushes in between are returned).
    QVector<qvr::Frame> requestWithoutAnswer(TestPeer& peer, qint16 id, const QByteArray& payload)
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

    qvrm_test::ManagerHarness m_h;
    QVRClientManager* m_clients = nullptr;
};

}  // namespace

TEST_F(ServerWideCommands, AnswersAboutServersAndTheirClips)
{
    TestPeer peer;
    connectIdentified(peer, 1);

    // 51: the registry's answer with status 1 (no genlock: no share).
    qvr::Frame f = request(peer, 51, payloadOf([](QDataStream& ds) {
                               ds << kServer << qvr::ServerPort(QStringLiteral("12000099"), 0);
                           }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    {
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        bool can = true;
        ds >> can;
        EXPECT_FALSE(can);
    }

    // 56: 6 for an unregistered server, 3 for a free clip slot, 1 on a
    // server that does not transcode; nothing at all with no-answer set.
    const struct {
        QString server, clip;
        qint32 code;
    } transcodes[] = {{QStringLiteral("12000099"), QStringLiteral("111A"), 6},
                      {kServer, QStringLiteral("999F"), 3},
                      {kServer, QStringLiteral("111A"), 1}};
    for (const auto& c : transcodes) {
        f = request(peer, 56, payloadOf([&](QDataStream& ds) { ds << c.server << c.clip << false; }));
        EXPECT_EQ(f.status, qvr::StatusSuccess);
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        qint32 code = -1;
        ds >> code;
        EXPECT_EQ(code, c.code) << c.server.toStdString() << " " << c.clip.toStdString();
    }
    requestWithoutAnswer(peer, 56, payloadOf([](QDataStream& ds) { ds << kServer << QStringLiteral("111A") << true; }));

    // 60: an empty id answers every server's tasks (none), status 1; an
    // unknown one status 2.
    f = request(peer, 60, payloadOf([](QDataStream& ds) { ds << QString(); }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    {
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        QVector<TranscodeTaskInfo> tasks;
        ds >> tasks;
        EXPECT_EQ(ds.status(), QDataStream::Ok);
        EXPECT_TRUE(tasks.isEmpty());
    }
    f = request(peer, 60, payloadOf([](QDataStream& ds) { ds << QStringLiteral("12000099"); }));
    EXPECT_NE(f.status, qvr::StatusSuccess);

    // 61: empty id: an empty map first, then every server's ports.
    f = request(peer, 61, payloadOf([](QDataStream& ds) { ds << QString(); }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    {
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        quint32 first = 99;
        ds >> first;
        EXPECT_EQ(first, 0u);
    }
    f = request(peer, 61, payloadOf([](QDataStream& ds) { ds << QStringLiteral("12000099"); }));
    EXPECT_NE(f.status, qvr::StatusSuccess);

    // 63: a clip's record; a free slot answers status 2.
    f = request(peer, 63, payloadOf([](QDataStream& ds) { ds << kServer << QStringLiteral("111A"); }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    {
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        qvr::ClipInfo clip;
        ds >> clip;
        EXPECT_EQ(clip.clipId, QStringLiteral("111A"));
    }
    f = request(peer, 63, payloadOf([](QDataStream& ds) { ds << kServer << QStringLiteral("222B"); }));
    EXPECT_NE(f.status, qvr::StatusSuccess);
    EXPECT_TRUE(f.payload.isEmpty());

    // 1008: removable clips, always status 1.
    f = request(peer, 1008, payloadOf([](QDataStream& ds) { ds << kServer << QStringList{QStringLiteral("111A")}; }));
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    {
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        bool all = false;
        QMap<QString, bool> each;
        ds >> all >> each;
        EXPECT_EQ(ds.status(), QDataStream::Ok);
        // The registry's answer as it stands (a server that is not
        // read-write gives up no clip and lists none).
        EXPECT_EQ(all, each.value(QStringLiteral("111A"), false));
    }

    // 1009 then 1011: the name is stored and listed.
    requestWithoutAnswer(peer, 1009, payloadOf([](QDataStream& ds) { ds << kServer << qint32(2) << QStringLiteral("Replay"); }));
    f = request(peer, 1011, QByteArray());
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    {
        QDataStream ds(f.payload);
        qvr::prepareStream(ds);
        qvr::ServerPortNames names;
        ds >> names;
        EXPECT_EQ(names.value(kServer).value(2), QStringLiteral("Replay"));
    }
}

TEST_F(ServerWideCommands, EveryClientKindChangesEveryServer)
{
    // The kind is the client's own word at its identify: PTP domains and
    // the maintenance mode are taken from any identified client.
    TestPeer gateway;
    connectIdentified(gateway, 2);
    TestPeer controller;
    connectIdentified(controller, 1);
    auto pushedToController = [&](const QVector<qvr::Frame>& seen, qint16 id) {
        bool pushed = false;
        for (const qvr::Frame& p : seen)
            pushed = pushed || p.id == id;
        qvr::Frame f;
        for (int i = 0; i < 10 && !pushed; ++i) {
            controller.sendRequest(qvr::kCmdHeartbeat);
            if (controller.readFrame(&f, 2000) != TestPeer::Read::Frame)
                break;
            pushed = f.type == 3 && f.id == id;
        }
        return pushed;
    };
    requestWithoutAnswer(gateway, 53, payloadOf([](QDataStream& ds) { ds << qint32(40) << qint32(41); }));
    EXPECT_TRUE(pushedToController({}, 131));
    int first = 0, second = 0;
    ManagerSettings::instance()->ptpDomains(&first, &second);
    EXPECT_EQ(first, 40);
    EXPECT_EQ(second, 41);

    requestWithoutAnswer(gateway, 1010, payloadOf([](QDataStream& ds) { ds << qint32(1); }));
    EXPECT_TRUE(pushedToController({}, 2008));
    EXPECT_EQ(ManagerSettings::instance()->getMaintenanceMode(), 1);
}
