// Controller connections of the command port: identification gate,
// heartbeat, command table answers, framing across segments, hostile
// lengths and push delivery only to identified clients.
#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>
#include <thread>

#include "KhErrLogApi.h"
#include "ManagerSettings.h"
#include "ProtocolIdentify.h"
#include "QVRClient.h"
#include "QVRClientManager.h"
#include "QVRListenThread.h"
#include "TcpServerEx.h"
#include "TestPeer.h"

namespace {

const QString kIdentity = QString::fromLatin1(qvr::kDefaultClientIdentity);

// Peak resident memory of this process in KiB.
long peakRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

class ClientConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry = std::make_unique<QVRClientManager>();
        QObject::connect(&listener, &QVRListenThread::sigClientConnected, registry.get(),
                         &QVRClientManager::slotNewClientConnected);
        ASSERT_TRUE(listener.openPort(0));
        port = listener.boundPort();
        listener.start();
    }
    void TearDown() override
    {
        listener.stopListening();
        registry->clearClients();
        ManagerSettings::destroy();
    }

    // Connects and waits until the registry has filed the connection.
    void connectPeer(TestPeer &peer)
    {
        const int before = registry->clientIds().size();
        ASSERT_TRUE(peer.connectTo(port));
        ASSERT_TRUE(waitUntil([&] { return registry->clientIds().size() > before; }));
    }

    // Identify request; returns the response (type 2 expected).
    qvr::Frame identify(TestPeer &peer, const QString &identity = kIdentity, qint32 kind = 1)
    {
        const QString rid = peer.sendRequest(qvr::kCmdIdentify, identifyPayload(identity, kind));
        qvr::Frame f;
        EXPECT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
        EXPECT_EQ(f.requestId, rid);
        return f;
    }

    QString identityId(const TestPeer &peer) const
    {
        return QStringLiteral("QVR@127.0.0.1:%1").arg(peer.localPort());
    }

    QVRListenThread listener;
    std::unique_ptr<QVRClientManager> registry;
    int port = 0;
};

// A request payload written the way the controller writes its arguments.
template <class... T>
QByteArray argsPayload(const T &...args)
{
    QByteArray bytes;
    QDataStream ds(&bytes, QIODevice::WriteOnly);
    qvr::prepareStream(ds);
    (ds << ... << args);
    return bytes;
}

struct IdentifyAnswer {
    bool accepted = false;
    qint32 version = 0;
};

IdentifyAnswer answerOf(const qvr::Frame &f)
{
    IdentifyAnswer a;
    EXPECT_TRUE(qvr::parseIdentifyReply(f.payload, &a.accepted, &a.version));
    return a;
}

}  // namespace

TEST_F(ClientConnections, CommandBeforeIdentifyClosesWithoutResponse)
{
    for (qint16 id : {qint16(99), qint16(2), qint16(22), qint16(4242)}) {
        SCOPED_TRACE(id);
        TestPeer peer;
        connectPeer(peer);
        peer.sendRequest(id);
        QByteArray trailing;
        EXPECT_TRUE(peer.waitClosed(5000, &trailing));
        EXPECT_TRUE(trailing.isEmpty()) << "no response may be sent";
        EXPECT_TRUE(waitUntil([&] { return registry->clientIds().isEmpty(); }));
    }
}

TEST_F(ClientConnections, WrongIdentityIsRefusedAndNextCommandCloses)
{
    TestPeer peer;
    connectPeer(peer);

    qvr::Frame f = identify(peer, QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_EQ(f.type, qvr::PacketResponse);
    EXPECT_EQ(f.id, qvr::kCmdIdentify);
    EXPECT_EQ(f.status, qvr::StatusFailure);
    IdentifyAnswer a = answerOf(f);
    EXPECT_FALSE(a.accepted);
    EXPECT_EQ(a.version, 0x60002);

    // A payload not in the compressed form reads as an empty identity.
    const QString rid = peer.sendRequest(qvr::kCmdIdentify, QByteArray("not compressed"));
    ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.requestId, rid);
    EXPECT_EQ(f.status, qvr::StatusFailure);
    EXPECT_FALSE(answerOf(f).accepted);

    // Still unidentified: the next other command ends the connection.
    peer.sendRequest(qvr::kCmdHeartbeat);
    QByteArray trailing;
    EXPECT_TRUE(peer.waitClosed(5000, &trailing));
    EXPECT_TRUE(trailing.isEmpty());
}

TEST_F(ClientConnections, RightIdentityThenHeartbeatAndNoSecondIdentify)
{
    TestPeer peer;
    connectPeer(peer);
    qvr::Frame f = identify(peer);
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    IdentifyAnswer a = answerOf(f);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.version, 0x60002);
    EXPECT_TRUE(waitUntil([&] { return registry->clientIds() == QStringList{identityId(peer)}; }))
        << registry->clientIds().join(',').toStdString();

    QString rid = peer.sendRequest(qvr::kCmdHeartbeat);
    ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.type, qvr::PacketResponse);
    EXPECT_EQ(f.id, qvr::kCmdHeartbeat);
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_EQ(f.requestId, rid);
    EXPECT_TRUE(f.payload.isEmpty());

    // A second identify gets no answer; the heartbeat behind it does.
    peer.sendRequest(qvr::kCmdIdentify, identifyPayload(kIdentity, 3));
    rid = peer.sendRequest(qvr::kCmdHeartbeat);
    ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.id, qvr::kCmdHeartbeat);
    EXPECT_EQ(f.requestId, rid);
    auto client = registry->findClient(identityId(peer));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->kind(), 1);
}

TEST_F(ClientConnections, IdentityIsASetting)
{
    ManagerSettings::create({QStringLiteral("KDS-QVRM")});
    ManagerSettings::instance()->setIdentity(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    TestPeer peer;
    connectPeer(peer);
    EXPECT_FALSE(answerOf(identify(peer)).accepted) << "the built-in default must no longer pass";
    EXPECT_TRUE(answerOf(identify(peer, QStringLiteral("{11111111-2222-3333-4444-555555555555}"))).accepted);
}

TEST_F(ClientConnections, UnknownAndNotYetSupportedCommands)
{
    TestPeer peer;
    connectPeer(peer);
    ASSERT_EQ(identify(peer).status, qvr::StatusSuccess);

    // 22 and 64 are gaps of the table, 4242 is no command at all: no answer.
    // 4 answers never; 56 answers with status 2 while it is not supported.
    for (qint16 id : {qint16(22), qint16(64), qint16(4242)})
        peer.sendRequest(id);
    peer.sendRequest(4, argsPayload(QStringLiteral("srv1")));
    const QString rid2 = peer.sendRequest(56);
    const QString rid99 = peer.sendRequest(qvr::kCmdHeartbeat);

    qvr::Frame f;
    ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.id, 56);
    EXPECT_EQ(f.requestId, rid2);
    EXPECT_EQ(f.status, qvr::StatusFailure);
    ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.id, qvr::kCmdHeartbeat);
    EXPECT_EQ(f.requestId, rid99);
}

TEST_F(ClientConnections, TableHoldsEightyCommandsWithGaps)
{
    const auto &table = QVRClient::commandTable();
    EXPECT_EQ(table.size(), 80u);
    EXPECT_EQ(table.count(22), 0u);
    EXPECT_EQ(table.count(64), 0u);
    for (int id = 1; id <= 65; ++id) {
        if (id != 22 && id != 64) {
            EXPECT_EQ(table.count(id), 1u) << id;
        }
    }
    for (int id = 1001; id <= 1015; ++id)
        EXPECT_EQ(table.count(id), 1u) << id;
    EXPECT_EQ(table.count(99), 1u);
    EXPECT_EQ(table.count(1999), 1u);
}

TEST_F(ClientConnections, FramesByteByByteAndTwoInOneWrite)
{
    TestPeer peer;
    connectPeer(peer);
    const QString rid = QStringLiteral("{0a0b0c0d-0000-0000-0000-000000000001}");
    ASSERT_TRUE(peer.sendBytewise(qvr::buildRequestFrame(qvr::kCmdIdentify, rid, identifyPayload(kIdentity))));
    qvr::Frame f;
    ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.requestId, rid);
    EXPECT_EQ(f.status, qvr::StatusSuccess);

    const QString r1 = QStringLiteral("{0a0b0c0d-0000-0000-0000-000000000002}");
    const QString r2 = QStringLiteral("{0a0b0c0d-0000-0000-0000-000000000003}");
    ASSERT_TRUE(peer.sendRaw(qvr::buildRequestFrame(qvr::kCmdHeartbeat, r1, QByteArray()) +
                             qvr::buildRequestFrame(qvr::kCmdHeartbeat, r2, QByteArray())));
    ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.requestId, r1);
    ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.requestId, r2);
}

TEST_F(ClientConnections, HostileLengthsCloseWithoutLargeMemory)
{
    const long before = peakRssKiB();
    const qint64 lengths[] = {-1, 0, 0x100001, qint64(1) << 32, qint64(1) << 40,
                              std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
    for (bool identified : {false, true}) {
        for (qint64 len : lengths) {
            SCOPED_TRACE(len);
            TestPeer peer;
            connectPeer(peer);
            if (identified) {
                ASSERT_EQ(identify(peer).status, qvr::StatusSuccess);
            }
            QByteArray header(8, 0);
            for (int i = 0; i < 8; ++i)
                header[i] = char(quint64(len) >> (56 - 8 * i));
            ASSERT_TRUE(peer.sendRaw(header + QByteArray(64, 'x')));
            EXPECT_TRUE(peer.waitClosed());
        }
    }
    EXPECT_TRUE(waitUntil([&] { return registry->clientIds().isEmpty(); }));
    const long after = peakRssKiB();
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 32 * 1024) << "peak memory grew by " << (after - before) << " KiB";

    // The manager still serves the next client.
    TestPeer peer;
    connectPeer(peer);
    EXPECT_EQ(identify(peer).status, qvr::StatusSuccess);
}

TEST_F(ClientConnections, LargestAllowedLengthWaitsForItsBody)
{
    TestPeer peer;
    connectPeer(peer);
    ASSERT_EQ(identify(peer).status, qvr::StatusSuccess);
    // A header at the limit is legal: the connection stays and the frame
    // after the (junk) body is still read.
    QByteArray header(8, 0);
    header[5] = 0x10;  // 0x100000
    QByteArray junkBody(0x100000, '\0');
    ASSERT_TRUE(peer.sendRaw(header + junkBody));
    const QString rid = peer.sendRequest(qvr::kCmdHeartbeat);
    qvr::Frame f;
    ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.requestId, rid);
}

TEST_F(ClientConnections, PushesReachOnlyIdentifiedClientsWithMatchingFilter)
{
    TestPeer a, b;
    connectPeer(a);
    connectPeer(b);
    ASSERT_EQ(identify(a).status, qvr::StatusSuccess);

    ClientCommandFrame push(118);
    push.payload() = QByteArray("server info");
    registry->pushToSubscribers(push, 0);
    registry->pushToKind(push, 1);

    qvr::Frame f;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(a.readFrame(&f), TestPeer::Read::Frame);
        EXPECT_EQ(f.type, qvr::PacketPush);
        EXPECT_EQ(f.id, 118);
        EXPECT_EQ(f.payload, QByteArray("server info"));
    }

    // b was not identified when the pushes went out: its first frame is the
    // answer to its identify.
    f = identify(b);
    EXPECT_EQ(f.type, qvr::PacketResponse);
    EXPECT_EQ(f.id, qvr::kCmdIdentify);

    // A filter without bit 4 keeps a bit-4 push away; a matching one passes.
    auto client = registry->findClient(identityId(a));
    ASSERT_TRUE(client);
    client->setNotificationFilter(0x03);
    registry->pushToSubscribers(push, 4);
    registry->pushToClient(identityId(a), push, 4);
    registry->pushToSubscribers(push, 2);
    ASSERT_EQ(a.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.type, qvr::PacketPush);
    const QString rid = a.sendRequest(qvr::kCmdHeartbeat);
    ASSERT_EQ(a.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.requestId, rid) << "only the bit-2 push may have arrived";
}

TEST_F(ClientConnections, RegistryKeysAndDisconnect)
{
    auto first = std::make_unique<TestPeer>();
    connectPeer(*first);
    TestPeer second;
    connectPeer(second);
    EXPECT_EQ(registry->clientIds(), (QStringList{"0", "1"}));
    first.reset();
    EXPECT_TRUE(waitUntil([&] { return registry->clientIds() == QStringList{"1"}; }));
    TestPeer third;
    connectPeer(third);
    EXPECT_EQ(registry->clientIds(), (QStringList{"1", "2"}));

    ASSERT_EQ(identify(third).status, qvr::StatusSuccess);
    EXPECT_TRUE(waitUntil([&] { return registry->clientIds() == (QStringList{"1", identityId(third)}); }));
    third.close();
    EXPECT_TRUE(waitUntil([&] { return registry->clientIds() == QStringList{"1"}; }));
}

TEST(TcpServerEx, HandsOverDescriptorsAndClosesUnwantedOnes)
{
    qvr::TcpServerEx server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const int port = server.serverPort();

    // Nobody takes the descriptors yet: the connection is closed, not leaked.
    {
        TestPeer peer;
        ASSERT_TRUE(peer.connectTo(port));
        EXPECT_TRUE(peer.waitClosed());
    }

    QList<qintptr> fds;
    QObject::connect(&server, &qvr::TcpServerEx::sigNewClient, [&](qintptr fd) { fds << fd; });
    TestPeer a, b;
    ASSERT_TRUE(a.connectTo(port));
    ASSERT_TRUE(b.connectTo(port));
    ASSERT_TRUE(waitUntil([&] { return fds.size() == 2; }));
    EXPECT_NE(fds[0], fds[1]);
    EXPECT_FALSE(server.hasPendingConnections());
    // The descriptor is a working socket connected to the peer.
    ASSERT_TRUE(a.sendRaw("ping"));
    char buf[8] = {};
    ASSERT_TRUE(waitUntil([&] { return ::recv(int(fds[0]), buf, sizeof buf, MSG_DONTWAIT) == 4; }));
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("ping"));
    for (qintptr fd : fds)
        ::close(int(fd));
}

TEST_F(ClientConnections, PeerCloseIsLoggedWithTheMissingByteCount)
{
    const QString root = QDir::currentPath() + QStringLiteral("/log");
    g_pKhErrLogApi = new CKhErrLogApi(root.toUtf8().constData(), "HwErrLog", 30);

    {
        // Between two frames: the 8 length bytes are missing.
        TestPeer peer;
        connectPeer(peer);
        ASSERT_EQ(identify(peer).status, qvr::StatusSuccess);
    }
    ASSERT_TRUE(waitUntil([&] { return registry->clientIds().isEmpty(); }));
    {
        // In a body announced with 100 bytes of which 30 came.
        TestPeer peer;
        connectPeer(peer);
        QByteArray header(8, 0);
        header[7] = 100;
        ASSERT_TRUE(peer.sendRaw(header + QByteArray(30, 'x')));
        QThread::msleep(50);
    }
    ASSERT_TRUE(waitUntil([&] { return registry->clientIds().isEmpty(); }));

    CKhErrLogApi *log = g_pKhErrLogApi;
    g_pKhErrLogApi = nullptr;
    delete log;  // flushes
    QByteArray text;
    QDirIterator it(root, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += f.readAll();
    }
    EXPECT_TRUE(text.contains("WARNING <ReadCmdSocketThread> Recv cmd socket error: [0], need len : [8].")) << text.constData();
    EXPECT_TRUE(text.contains("need len : [70].")) << text.constData();
    EXPECT_TRUE(text.contains("INFO <QVRClientManager> New Client Connected. IP : [127.0.0.1]"));
    EXPECT_TRUE(text.contains("INFO <QVRClientManager> Client Disconnected. IP : [127.0.0.1], Type : [1]"));
    EXPECT_FALSE(text.contains(qvr::kDefaultClientIdentity)) << "the identity text is never logged";
}

TEST_F(ClientConnections, LastYtaClientLeavingPushesMaintenanceMode)
{
    ManagerSettings::create({QStringLiteral("KDS-QVRM")});
    ManagerSettings::instance()->setMaintenanceMode(1);
    TestPeer controller, yta;
    connectPeer(controller);
    connectPeer(yta);
    ASSERT_EQ(identify(controller, kIdentity, 1).status, qvr::StatusSuccess);
    ASSERT_EQ(identify(yta, kIdentity, 3).status, qvr::StatusSuccess);
    EXPECT_TRUE(registry->hasYtaClient());

    yta.close();
    qvr::Frame f;
    ASSERT_EQ(controller.readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.type, qvr::PacketPush);
    EXPECT_EQ(f.id, 2008);
    QDataStream ds(f.payload);
    qvr::prepareStream(ds);
    qint32 mode = -1;
    bool noYta = false;
    ds >> mode >> noYta;
    EXPECT_EQ(ds.status(), QDataStream::Ok);
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(noYta);
    EXPECT_FALSE(registry->hasYtaClient());
}


TEST_F(ClientConnections, UnreadablePayloadsAnswerFailureAndTheClientGoesOn)
{
    const QString srv = QStringLiteral("srv1");
    struct Case {
        const char *what;
        qint16 command;
        QByteArray payload;
    };
    const Case cases[] = {
        // Counts far beyond the bytes present: nothing may be reserved for them.
        {"clip id list count 0x7FFFFFFF", 11, argsPayload(srv, quint32(0x7FFFFFFF))},
        {"clip id list count 0xFFFFFFFE", 11, argsPayload(srv, quint32(0xFFFFFFFE))},
        {"make-clip list count", 46, argsPayload(srv, quint32(0x7FFFFFFF))},
        {"transfer map count", 13, argsPayload(srv, srv, quint32(0x7FFFFFFF))},
        {"criteria map count", 6, argsPayload(srv, false, quint32(0x10000000))},
        {"record-train map count", 33, argsPayload(srv, qint32(1), quint32(0x7FFFFFFF))},
        // A text whose length runs past the payload.
        {"server id length", 5, argsPayload(quint32(0x7FFFFFF0)) + QByteArray(16, 'a')},
        // Arguments cut short.
        {"play without its numbers", 20, argsPayload(srv, qint32(1))},
        {"load without any argument", 15, QByteArray()},
    };

    TestPeer peer;
    connectPeer(peer);
    ASSERT_EQ(identify(peer).status, qvr::StatusSuccess);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString rid = peer.sendRequest(c.command, c.payload);
        qvr::Frame f;
        ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
        EXPECT_EQ(f.type, qvr::PacketResponse);
        EXPECT_EQ(f.id, c.command);
        EXPECT_EQ(f.requestId, rid);
        EXPECT_EQ(f.status, qvr::StatusFailure);
        EXPECT_TRUE(f.payload.isEmpty());

        // The connection is still served.
        const QString hb = peer.sendRequest(qvr::kCmdHeartbeat);
        ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
        EXPECT_EQ(f.requestId, hb);
        EXPECT_EQ(f.status, qvr::StatusSuccess);
    }
    EXPECT_EQ(registry->clientIds(), QStringList{identityId(peer)});
}

namespace {

// Text of every log file under root (the tracer flushed first).
QByteArray logText(const QString &root)
{
    QByteArray text;
    QDirIterator it(root, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += f.readAll();
    }
    return text;
}

}  // namespace

// A controller that stops reading while pushes keep coming: the others are
// still answered, new clients still identify, the silent one is dropped with
// one log line (its queue overflows, or a frame cannot leave in time), and
// the registry closes at once afterwards.
TEST_F(ClientConnections, AClientThatStopsReadingHoldsUpNobody)
{
    struct Case {
        const char *what;
        qint64 queueBytes;
        int timeoutMs;
    };
    const Case cases[] = {
        {"queue overflow", 1 << 20, 60000},
        {"frame deadline", qint64(1) << 30, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = QDir::currentPath() + QStringLiteral("/slowlog-") + QString::number(c.timeoutMs);
        g_pKhErrLogApi = new CKhErrLogApi(root.toUtf8().constData(), "HwErrLog", 30);
        ManagerSettings::create({QStringLiteral("KDS-QVRM")});
        ClientLimits limits;
        limits.sendQueueBytes = c.queueBytes;
        limits.sendTimeoutMs = c.timeoutMs;
        ManagerSettings::instance()->setClientLimits(limits);

        TestPeer slow, fast;
        connectPeer(slow);
        connectPeer(fast);
        ASSERT_EQ(identify(slow).status, qvr::StatusSuccess);
        ASSERT_EQ(identify(fast).status, qvr::StatusSuccess);
        auto fastClient = registry->findClient(identityId(fast));
        ASSERT_TRUE(fastClient);
        fastClient->setNotificationFilter(0x1);  // the bit-8 pushes go to the slow one only
        fastClient.reset();

        const QString slowId = identityId(slow);
        // A manager that does freeze must not freeze the test: past 8 s the
        // silent peer is closed with its bytes unread (a reset), which frees a
        // sender blocked on it. The main thread may be blocked meanwhile.
        std::atomic<bool> finished{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 800 && !finished.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!finished.load())
                slow.close();
        });

        // 64 MiB of pushes: far more than the kernel buffers between the two.
        std::atomic<bool> pushing{true};
        std::thread pusher([&] {
            ClientCommandFrame push(118);
            push.payload() = QByteArray(512 * 1024, 'p');
            // Until the silent one is gone: later clients subscribe to bit 8 too.
            for (int i = 0; i < 128 && pushing.load() && registry->findClient(slowId); ++i)
                registry->pushToSubscribers(push, 8);
            pushing.store(false);
        });

        QElapsedTimer t;
        qint64 worst = 0;
        for (int i = 0; i < 20; ++i) {
            t.start();
            const QString rid = fast.sendRequest(qvr::kCmdHeartbeat);
            qvr::Frame f;
            ASSERT_EQ(fast.readFrame(&f, 3000), TestPeer::Read::Frame);
            EXPECT_EQ(f.requestId, rid);
            worst = std::max(worst, t.elapsed());
        }
        EXPECT_LT(worst, 2000) << "heartbeat answered after " << worst << " ms";

        // (The silent one may be dropped meanwhile: the count of clients
        // says nothing here, the answer does.)
        TestPeer late;
        ASSERT_TRUE(late.connectTo(port));
        qvr::Frame f;
        late.sendRequest(qvr::kCmdIdentify, identifyPayload(kIdentity));
        EXPECT_EQ(late.readFrame(&f, 3000), TestPeer::Read::Frame) << "a new client could not identify";
        if (auto lateClient = registry->findClient(identityId(late)))
            lateClient->setNotificationFilter(0x1);  // it reads no pushes either

        EXPECT_TRUE(waitUntil([&] { return !pushing.load(); }, 5000)) << "the pushes were held up";
        EXPECT_TRUE(waitUntil([&] { return !registry->findClient(identityId(slow)); }, 5000))
            << "the silent client was never dropped";
        finished.store(true);
        watchdog.join();
        slow.close();
        pusher.join();

        t.start();
        registry->clearClients();
        EXPECT_LT(t.elapsed(), 1000) << "closing the clients took " << t.elapsed() << " ms";

        CKhErrLogApi *log = g_pKhErrLogApi;
        g_pKhErrLogApi = nullptr;
        delete log;
        const QByteArray text = logText(root);
        EXPECT_EQ(text.count("dropped"), 1) << text.constData();
        ManagerSettings::destroy();
    }
}

TEST(CommandPort, ListenQueueTakesABurstOfConnects)
{
    // Nobody accepts: whatever completes the handshake waits in the queue.
    QVRListenThread listener;
    ASSERT_TRUE(listener.openPort(0));
    const int port = listener.boundPort();
    std::vector<int> fds;
    for (int i = 0; i < 40; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        fds.push_back(fd);
    }
    int connected = 0;
    for (int fd : fds) {
        pollfd p{fd, POLLOUT, 0};
        int err = -1;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, 500) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            ++connected;
        ::close(fd);
    }
    EXPECT_EQ(connected, 40);
    listener.stopListening();
}

// Connections that never identify are bounded in number, time and bytes;
// one that identifies is not held to them.
TEST_F(ClientConnections, UnidentifiedConnectionsAreBounded)
{
    ManagerSettings::create({QStringLiteral("KDS-QVRM")});
    ClientLimits limits;
    limits.maxUnidentified = 3;
    limits.identifyTimeoutMs = 400;
    limits.unidentifiedBytes = 4096;
    ManagerSettings::instance()->setClientLimits(limits);

    // Bytes: a frame announced above the cap ends the connection at once,
    // whether its body came or not; so does a pile of small frames' worth.
    QByteArray bigHeader(8, 0);
    bigHeader[5] = 0x10;  // 0x100000
    const QByteArray tooMuch[] = {bigHeader + QByteArray(512, 'x'), bigHeader,
                                  qvr::buildRequestFrame(qvr::kCmdIdentify, QStringLiteral("{x}"),
                                                         QByteArray(5000, 'i'))};
    QElapsedTimer t;
    for (const QByteArray &bytes : tooMuch) {
        TestPeer peer;
        connectPeer(peer);
        t.start();
        ASSERT_TRUE(peer.sendRaw(bytes));
        EXPECT_TRUE(peer.waitClosed(3000));
        EXPECT_LT(t.elapsed(), limits.identifyTimeoutMs) << "closed for its size, not its time";
    }
    ASSERT_TRUE(waitUntil([&] { return registry->clientIds().isEmpty(); }));

    // Number: three wait, the fourth is closed on arrival.
    TestPeer waiting[3];
    for (TestPeer &p : waiting)
        connectPeer(p);
    TestPeer fourth;
    ASSERT_TRUE(fourth.connectTo(port));
    EXPECT_TRUE(fourth.waitClosed(1000));
    EXPECT_EQ(registry->clientIds().size(), 3);

    // One of them identifies in time and stays past the limit; the two silent
    // ones are closed by it.
    ASSERT_EQ(identify(waiting[0]).status, qvr::StatusSuccess);
    for (int i : {1, 2})
        EXPECT_TRUE(waiting[i].waitClosed(3000)) << i;
    QThread::msleep(limits.identifyTimeoutMs);
    const QString rid = waiting[0].sendRequest(qvr::kCmdHeartbeat);
    qvr::Frame f;
    ASSERT_EQ(waiting[0].readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.requestId, rid);
    // A frame above the bytes cap is fine once identified.
    const QString bigRid = waiting[0].sendRequest(qvr::kCmdHeartbeat, QByteArray(8000, 'h'));
    ASSERT_EQ(waiting[0].readFrame(&f), TestPeer::Read::Frame);
    EXPECT_EQ(f.requestId, bigRid);

    // Room again for newcomers.
    TestPeer late;
    connectPeer(late);
    EXPECT_EQ(identify(late).status, qvr::StatusSuccess);
}

// Many half-sent frames from connections that never identify: the memory
// they cost stays small and goes with them.
TEST_F(ClientConnections, HalfSentFramesOfUnidentifiedClientsCostLittle)
{
    const long before = peakRssKiB();
    QByteArray header(8, 0);
    header[5] = 0x10;  // 0x100000
    const QByteArray half = header + QByteArray(0x80000, 'h');
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<TestPeer>> peers;
        for (int i = 0; i < 40; ++i) {
            peers.push_back(std::make_unique<TestPeer>());
            ASSERT_TRUE(peers.back()->connectTo(port));
            peers.back()->sendRaw(half);
        }
        for (auto &p : peers)
            EXPECT_TRUE(p->waitClosed(3000));
    }
    ASSERT_TRUE(waitUntil([&] { return registry->clientIds().isEmpty(); }));
    const long after = peakRssKiB();
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 48 * 1024) << "peak memory grew by " << (after - before) << " KiB";
}
