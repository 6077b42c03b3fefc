// The manager client against the fake manager on loopback.

#include <gtest/gtest.h>

#include <QDataStream>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "FakeManager.h"
#include "QVRMClient.h"
#include "RecordingDelegate.h"

using namespace qvr;
using sim::FakeReply;

namespace {

template <class... T>
QByteArray pl(const T &...v) {
    QByteArray b;
    QDataStream ds(&b, QIODevice::WriteOnly);
    setupStream(ds);
    (ds << ... << v);
    return b;
}

QByteArray pushFrame(int id, const QByteArray &payload) {
    return buildPushFrame(qint16(id), payload);
}

// A port on which nothing listens (bound, then released).
quint16 closedPort(const QHostAddress &addr) {
    QTcpServer s;
    if (!s.listen(addr, 0))
        return 0;
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

Frame lastRequest(const sim::FakeManager &m, int cmd) {
    const auto all = m.requests();
    for (int i = all.size() - 1; i >= 0; --i)
        if (all[i].frame.id == cmd)
            return all[i].frame;
    return Frame();
}

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mgr.start());
        QVRMClientSettings s;
        s.connectTimeoutMs = 2000;
        s.requestTimeoutMs = 1000;
        s.heartbeatIntervalMs = 600000;  // heartbeats only where a test asks
        s.tryConnectIntervalMs = 100;
        QVRMClient::setDefaultSettings(s);
        client = std::make_unique<QVRMClient>(&delegate);
    }
    void TearDown() override {
        QVRMClient::setInstance(nullptr);
        client.reset();
        mgr.stop();
        QVRMClient::setDefaultSettings(QVRMClientSettings());
    }
    bool connectOnly() { return client->connectToManager(mgr.address().toString(), mgr.port()); }
    bool connectAndIdentify() { return connectOnly() && client->identify(); }

    RecordingDelegate delegate;
    sim::FakeManager mgr;
    std::unique_ptr<QVRMClient> client;
};

}  // namespace

TEST_F(ClientTest, ConnectsAndIdentifies) {
    int err = 12345;
    ASSERT_TRUE(client->connectToManager(mgr.address().toString(), mgr.port(), &err));
    EXPECT_EQ(err, 12345);  // untouched on success
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(client->lastError(), -1);
    ASSERT_TRUE(client->identify());
    EXPECT_TRUE(mgr.waitForIdentified(1, 5000));

    const Frame req = lastRequest(mgr, kCmdIdentify);
    EXPECT_EQ(req.type, PacketRequest);
    EXPECT_EQ(req.status, 0);
    EXPECT_EQ(req.requestId.size(), 38);
    IdentifyInfo info;
    ASSERT_TRUE(parseIdentifyPayload(req.payload, &info));
    EXPECT_EQ(info.identity, QString::fromLatin1(kDefaultClientIdentity));
    EXPECT_EQ(info.kind, 1);
    EXPECT_EQ(info.clientName, QString(128, QChar(0)));
}

TEST_F(ClientTest, WrongIdentityIsRefusedAndLaterCommandsCloseTheConnection) {
    QVRMClientSettings s = client->settings();
    s.identity = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    client->setSettings(s);
    ASSERT_TRUE(connectOnly());
    EXPECT_FALSE(client->identify());
    EXPECT_EQ(mgr.identifiedCount(), 0);

    // The manager closes an unidentified client that sends anything else.
    QVRMReply r;
    EXPECT_FALSE(client->sendRequest(2, QByteArray(), false, &r));
    ASSERT_TRUE(delegate.waitForCount(1, 5000));
    EXPECT_EQ(delegate.events().first(),
              QStringLiteral("connection 0 %1").arg(int(QAbstractSocket::RemoteHostClosedError)));
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(mgr.closedByManager(), 1);
}

TEST_F(ClientTest, ConnectFailures) {
    const QHostAddress other(QStringLiteral("127.0.0.3"));
    const quint16 nobody = closedPort(other);
    ASSERT_NE(nobody, 0);
    struct Case {
        QString host;
        int port;
        bool errorSet;
    } cases[] = {
        {QString(), mgr.port(), false},
        {mgr.address().toString(), 0, false},
        {other.toString(), nobody, true},
    };
    for (const Case &c : cases) {
        int err = 12345;
        EXPECT_FALSE(client->connectToManager(c.host, c.port, &err)) << c.host.toStdString();
        EXPECT_FALSE(client->isConnected());
        if (c.errorSet)
            EXPECT_EQ(err, int(QAbstractSocket::ConnectionRefusedError));
        else
            EXPECT_EQ(err, 12345);
    }
}

TEST_F(ClientTest, RequestsNeedAnInstanceAndAConnection) {
    QVector<ServerInfo> servers(3);
    EXPECT_FALSE(QVRMClient::getServers(&servers));  // no process-wide instance
    EXPECT_FALSE(QVRMClient::setMaintenanceMode(1));
    EXPECT_EQ(QVRMClient::transferClips("a", "b", {{"1", "2"}}, 1), -1);
    QVRMClient::setInstance(client.get());
    EXPECT_FALSE(QVRMClient::getServers(&servers));  // not connected
    EXPECT_FALSE(QVRMClient::setMaintenanceMode(1));
    EXPECT_EQ(servers.size(), 3);
    EXPECT_EQ(mgr.requests().size(), 0);
}

TEST_F(ClientTest, SynchronousRequestsAnsweredWithheldAndLate) {
    ASSERT_TRUE(connectAndIdentify());
    QVRMClient::setInstance(client.get());

    mgr.setReply(38, StatusSuccess, pl(true));
    EXPECT_TRUE(QVRMClient::createPlaylist("0a1b2c3d", "PL01"));
    mgr.setReply(38, StatusSuccess, pl(false));
    EXPECT_FALSE(QVRMClient::createPlaylist("0a1b2c3d", "PL01"));
    mgr.setReply(38, StatusFailure, pl(true));
    EXPECT_FALSE(QVRMClient::createPlaylist("0a1b2c3d", "PL01"));

    mgr.withhold(38);
    EXPECT_FALSE(QVRMClient::createPlaylist("0a1b2c3d", "PL01"));  // times out
    EXPECT_EQ(mgr.requestCount(38), 4);

    // A late answer (false) lands while the next request waits for its own
    // (true): it must be dropped, not taken for the waiting one.
    FakeReply late;
    late.payload = pl(false);
    late.delayMs = 1500;
    mgr.setReply(38, late);
    EXPECT_FALSE(QVRMClient::createPlaylist("0a1b2c3d", "PL01"));
    FakeReply slow;
    slow.payload = pl(true);
    slow.delayMs = 800;
    mgr.setReply(38, slow);
    EXPECT_TRUE(QVRMClient::createPlaylist("0a1b2c3d", "PL01"));
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(delegate.count(), 0);
}

TEST_F(ClientTest, RepliesOutOfOrderAreMatchedByRequestId) {
    ASSERT_TRUE(connectAndIdentify());
    mgr.setHandler(3, [](const Frame &req) {
        FakeReply r;
        r.payload = req.payload;  // echo
        return r;
    });
    mgr.setHoldReplies(3, true);
    constexpr int kCallers = 4;
    std::vector<std::future<QVRMReply>> results;
    for (int i = 0; i < kCallers; ++i) {
        results.push_back(std::async(std::launch::async, [this, i] {
            QVRMReply r;
            if (!client->sendRequest(3, pl(qint32(i)), false, &r))
                r.status = -1;
            return r;
        }));
    }
    QElapsedTimer t;
    t.start();
    while (mgr.heldCount() < kCallers && t.elapsed() < 900)
        QThread::msleep(5);
    ASSERT_EQ(mgr.heldCount(), kCallers);
    mgr.releaseHeld(true);  // last asked, first answered
    for (int i = 0; i < kCallers; ++i) {
        const QVRMReply r = results[size_t(i)].get();
        EXPECT_EQ(r.status, StatusSuccess) << i;
        EXPECT_EQ(r.data, pl(qint32(i))) << i;
    }
}

TEST_F(ClientTest, TwoFramesInOneWriteAndOneFrameInPieces) {
    ASSERT_TRUE(connectAndIdentify());
    mgr.sendRaw(pushFrame(108, pl(QStringLiteral("A"))) + pushFrame(108, pl(QStringLiteral("B"))));
    ASSERT_TRUE(delegate.waitForCount(2, 5000));

    // Pieces cut inside the length field, right after it, and in the body.
    const QByteArray f = pushFrame(109, pl(qint32(3), QStringLiteral("v"), QStringLiteral("S1")));
    mgr.sendRawChunks({f.left(3), f.mid(3, 6), f.mid(9, 10), f.mid(19)}, 30);
    ASSERT_TRUE(delegate.waitForCount(3, 5000));
    // Followed by one more frame so that a duplicate would show.
    mgr.sendPush(108, pl(QStringLiteral("C")));
    ASSERT_TRUE(delegate.waitForCount(4, 5000));
    EXPECT_EQ(delegate.events(), QStringList({"cleared A", "cleared B", "status S1 3 v",
                                              "cleared C"}));
}

TEST_F(ClientTest, PushesReachTheDelegateInOrder) {
    ASSERT_TRUE(connectAndIdentify());
    QStringList expected;
    for (int i = 0; i < 10; ++i) {
        mgr.sendPush(108, pl(QStringLiteral("S%1").arg(i)));
        expected << QStringLiteral("cleared S%1").arg(i);
        mgr.sendPush(116, pl(qint32(i)));  // no handler: logged, dropped
        mgr.sendPush(131, pl(qint32(i), qint32(-i)));
        expected << QStringLiteral("ptp %1 %2").arg(i).arg(-i);
    }
    // Argument order differs from wire order for 109, 112, 113 and 2006.
    mgr.sendPush(109, pl(qint32(4), QStringLiteral("val"), QStringLiteral("SRV")));
    expected << "status SRV 4 val";
    mgr.sendPush(112, pl(QMap<qint32, PortState>(), QStringLiteral("S9")));
    expected << "ports S9 0";
    mgr.sendPush(113, pl(qint32(2), qint32(1), ServerClipId("S", "C"), true, QStringLiteral("m"),
                         QByteArray("\x01\x02", 2), qint32(8)));
    expected << "load 2 1 S C 8 1 m 0102";
    mgr.sendPush(2006, pl(QStringLiteral("T"), qint32(5), QDate(2026, 1, 2), qint32(7)));
    expected << "dated T 7";
    mgr.sendPush(132, QByteArray());
    mgr.sendPush(117, QByteArray());
    expected << "push117";
    ASSERT_TRUE(delegate.waitForCount(expected.size(), 5000));
    EXPECT_EQ(delegate.events(), expected);
}

TEST_F(ClientTest, ClientWithoutDelegateReadsAndDropsPushes) {
    QVRMClient bare(nullptr);
    ASSERT_TRUE(bare.connectToManager(mgr.address().toString(), mgr.port()));
    ASSERT_TRUE(bare.identify());
    mgr.sendPush(108, pl(QStringLiteral("A")));
    mgr.sendPush(101, pl(QStringLiteral("S"), QVector<ClipInfo>(2)));
    mgr.setReply(38, StatusSuccess, pl(true));
    QVRMReply r;
    ASSERT_TRUE(bare.sendRequest(38, QByteArray(), false, &r));  // still in step
    EXPECT_EQ(r.data, pl(true));
    EXPECT_EQ(delegate.count(), 0);
}

TEST_F(ClientTest, HeartbeatsKeepTheConnectionAndAMissedOneIsReportedOnce) {
    QVRMClientSettings s = client->settings();
    s.heartbeatIntervalMs = 150;
    s.requestTimeoutMs = 300;
    ASSERT_TRUE(connectAndIdentify());
    client->setSettings(s);
    ASSERT_TRUE(mgr.waitForRequests(kCmdHeartbeat, 3, 5000));
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(delegate.count(), 0);

    mgr.setAnswerHeartbeats(false);
    ASSERT_TRUE(delegate.waitForCount(1, 5000));
    EXPECT_EQ(delegate.events().first(),
              QStringLiteral("connection 0 %1").arg(int(QAbstractSocket::SocketTimeoutError)));
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->lastError(), 5);
    // No second report, and nothing more is sent while disconnected.
    const int beats = mgr.requestCount(kCmdHeartbeat);
    EXPECT_FALSE(delegate.waitForCount(2, 600));
    EXPECT_EQ(mgr.requestCount(kCmdHeartbeat), beats);

    // A new connection works again. Heartbeats pause while it identifies:
    // the manager closes a client whose first command is not identify.
    mgr.setAnswerHeartbeats(true);
    s.heartbeatIntervalMs = 600000;
    client->setSettings(s);
    ASSERT_TRUE(connectAndIdentify());
    s.heartbeatIntervalMs = 150;
    client->setSettings(s);
    EXPECT_TRUE(mgr.waitForRequests(kCmdHeartbeat, beats + 2, 5000));
    EXPECT_EQ(delegate.count(), 1);
}

TEST_F(ClientTest, BadLengthsCloseTheConnection) {
    // 0x4000001: one byte above the largest answer a manager sends.
    const char *lengths[] = {"0000000000000000", "4000000000000000", "ffffffffffffff00",
                             "0000000004000001"};
    int reports = 0;
    for (const char *len : lengths) {
        ASSERT_TRUE(connectAndIdentify()) << len;
        mgr.sendRaw(QByteArray::fromHex(len) + pushFrame(108, pl(QStringLiteral("X"))));
        ++reports;
        ASSERT_TRUE(delegate.waitForCount(reports, 5000)) << len;
        EXPECT_TRUE(delegate.events().last().startsWith("connection 0")) << len;
        EXPECT_FALSE(client->isConnected()) << len;
    }
    EXPECT_EQ(delegate.countOf("cleared"), 0);
}

namespace {
class ThrowingDelegate : public RecordingDelegate {
public:
    void onPush117() override { throw std::runtime_error("handler failed"); }
};
}  // namespace

TEST_F(ClientTest, MalformedBodiesAreDroppedByTheirLength) {
    ThrowingDelegate throwing;
    client = std::make_unique<QVRMClient>(&throwing);
    ASSERT_TRUE(connectAndIdentify());

    QByteArray stream;
    // Push 109 cut after its first field.
    stream += pushFrame(109, pl(qint32(4)));
    stream += pushFrame(108, pl(QStringLiteral("after1")));
    // Push 101 claiming 0x7fffffff clips in a few bytes.
    stream += pushFrame(101, pl(QStringLiteral("S"), quint32(0x7fffffff), qint32(1)));
    stream += pushFrame(108, pl(QStringLiteral("after2")));
    // Packet type 7.
    QByteArray odd = pushFrame(108, pl(QStringLiteral("never")));
    odd[9] = 7;
    stream += odd;
    stream += pushFrame(108, pl(QStringLiteral("after3")));
    // A body whose payload count runs past its end.
    QByteArray cut = pushFrame(108, pl(QStringLiteral("never")));
    cut[cut.size() - pl(QStringLiteral("never")).size() - 1] = 0x7f;
    stream += cut;
    stream += pushFrame(108, pl(QStringLiteral("after4")));
    // A handler that throws.
    stream += pushFrame(117, QByteArray());
    stream += pushFrame(108, pl(QStringLiteral("after5")));
    mgr.sendRaw(stream);

    ASSERT_TRUE(throwing.waitForCount(5, 5000));
    EXPECT_EQ(throwing.events(), QStringList({"cleared after1", "cleared after2", "cleared after3",
                                              "cleared after4", "cleared after5"}));
    EXPECT_TRUE(client->isConnected());
    mgr.setReply(38, StatusSuccess, pl(true));
    QVRMReply r;
    EXPECT_TRUE(client->sendRequest(38, QByteArray(), false, &r));
}

TEST_F(ClientTest, AnswersAndPushesAboveTheRequestCapAreRead) {
    // A whole clip table of a server answers several MiB.
    ASSERT_TRUE(connectAndIdentify());
    // This is about size, not time: a loaded machine may take seconds.
    QVRMClientSettings s = client->settings();
    s.requestTimeoutMs = 30000;
    client->setSettings(s);
    const QByteArray big(int(6 * kMaxFrameBody), 'c');
    mgr.setReply(6, StatusSuccess, big);
    QVRMReply r;
    ASSERT_TRUE(client->sendRequest(6, QByteArray(), false, &r));
    EXPECT_EQ(r.status, StatusSuccess);
    EXPECT_EQ(r.data.size(), big.size());
    EXPECT_EQ(r.data, big);
    EXPECT_TRUE(client->isConnected());
    // A push of that size too, and the connection goes on.
    mgr.sendRaw(pushFrame(108, pl(QString(int(3 * kMaxFrameBody / 2), QLatin1Char('p')))));
    ASSERT_TRUE(delegate.waitForCount(1, 30000));
    mgr.setReply(38, StatusSuccess, pl(true));
    EXPECT_TRUE(client->sendRequest(38, QByteArray(), false, &r));
    EXPECT_TRUE(client->isConnected());
}

TEST_F(ClientTest, ReconnectingWhileTheHeartbeatGivesUpKeepsEachConnectionsFrames) {
    // The heartbeat thread releases the connection whenever the manager
    // stays silent, while this thread reconnects and reads large answers
    // that arrive in pieces. Whatever one connection had half read must never
    // mix with the next: an answer is whole or missing, never other bytes.
    mgr.setAnswerHeartbeats(false);
    const QByteArray big(200 * 1024, 'b');
    mgr.setReply(38, StatusSuccess, big);
    QVRMClientSettings s = client->settings();
    s.heartbeatIntervalMs = 15;
    s.requestTimeoutMs = 200;
    client->setSettings(s);
    int whole = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 40 && t.elapsed() < 8000; ++i) {
        if (!client->isConnected() && !connectAndIdentify())
            continue;
        QVRMReply r;
        if (client->sendRequest(38, QByteArray(), false, &r)) {
            EXPECT_EQ(r.status, StatusSuccess);
            EXPECT_EQ(r.data.size(), big.size());
            EXPECT_TRUE(r.data == big);
            ++whole;
        }
    }
    EXPECT_GT(whole, 0);
    // Quiet heartbeats again: the next connection works as ever.
    s.heartbeatIntervalMs = 600000;
    s.requestTimeoutMs = 2000;
    client->setSettings(s);
    mgr.setAnswerHeartbeats(true);
    client->releaseTcpClient();
    ASSERT_TRUE(connectAndIdentify());
    QVRMReply r;
    EXPECT_TRUE(client->sendRequest(38, QByteArray(), false, &r));
    EXPECT_EQ(r.data, big);
}

TEST_F(ClientTest, OversizedRequestsAreRefusedBeforeSending) {
    ASSERT_TRUE(connectAndIdentify());
    const QByteArray huge(int(kMaxFrameBody), 'x');
    EXPECT_FALSE(client->sendRequest(46, huge, true));
    QVRMReply r;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(client->sendRequest(46, huge, false, &r));
    // Refused at once rather than after the request time-out.
    EXPECT_LT(t.elapsed(), 1000);
    mgr.setReply(38, StatusSuccess, pl(true));
    EXPECT_TRUE(client->sendRequest(38, QByteArray(), false, &r));
    EXPECT_EQ(mgr.requestCount(46), 0);
    // The largest payload that fits is sent.
    Frame probe;
    probe.type = PacketRequest;
    probe.id = 46;
    probe.requestId = QUuid::createUuid().toString();
    probe.time = QDateTime::currentDateTime();
    const int fits = int(kMaxFrameBody - frameBodySize(probe));
    EXPECT_TRUE(client->sendRequest(46, QByteArray(fits, 'y'), true));
    EXPECT_TRUE(mgr.waitForRequests(46, 1, 5000));
}

TEST_F(ClientTest, RequestPayloadsOnTheWire) {
    ASSERT_TRUE(connectAndIdentify());
    QVRMClient::setInstance(client.get());
    const ServerPort target("0a1b2c3d", 2);
    const ServerClipId clip("0a1b2c3e", "123A");

    mgr.setReply(35, StatusSuccess, pl(true, QStringLiteral("0a1b2c3d"), QStringLiteral("456B")));
    QString sid, cid;
    ASSERT_TRUE(QVRMClient::tryReserveClipId("0a1b2c3d", &sid, &cid));
    EXPECT_EQ(sid, "0a1b2c3d");
    EXPECT_EQ(cid, "456B");
    EXPECT_EQ(lastRequest(mgr, 35).payload,
              pl(QStringLiteral("0a1b2c3d"), QString(), true, qint32(5)));

    struct Case {
        int cmd;
        std::function<bool()> call;
        QByteArray payload;
    } cases[] = {
        {35, [&] { return QVRMClient::unreserveClipId(clip); },
         pl(clip.serverId, clip.clipId, false)},
        {15, [&] { return QVRMClient::loadClip(target, clip, 200, 1, 0x01020304, 6); },
         pl(target.serverId, qint32(2), clip.serverId, clip.clipId, qint32(0), qint32(1),
            qint32(0x01020304), qint32(6))},
        {19, [&] { return QVRMClient::cueup(target, 77, 3, 1); },
         pl(target.serverId, qint32(2), qint32(77), qint32(3), qint32(0), qint32(1))},
        {20, [&] { return QVRMClient::play(target, -50, 2, 5); },
         pl(target.serverId, qint32(2), qint32(-50), qint32(2), qint32(5))},
        {27, [&] { return QVRMClient::startRecord("S", 255, true); },
         pl(QStringLiteral("S"), qint32(255), true)},
        {53, [&] { return QVRMClient::setPtpDomain(3, 4); }, pl(qint32(3), qint32(4))},
        {56, [&] { return QVRMClient::transcodeClip("S", "111A"); },
         pl(QStringLiteral("S"), QStringLiteral("111A"), true)},
        {37, [&] {
             QVector<VflObject> untouched(2);
             const bool ok = QVRMClient::getPlaylists("S", &untouched, true);
             return ok && untouched.size() == 2;
         },
         pl(QStringLiteral("S"), true)},
        {26, [&] {
             return QVRMClient::cutoutControlPlaylist(target, VflObject(),
                                                      {{0.5f, 0.25f, 2.0f}}, 9);
         },
         pl(target.serverId, qint32(2), VflObject(), qint32(1), 0.5, 0.25, 2.0, qint32(9))},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(c.call()) << c.cmd;
    // Asynchronous requests arrive in the order sent.
    ASSERT_TRUE(mgr.waitForRequests(26, 1, 5000));
    for (const Case &c : cases)
        EXPECT_EQ(lastRequest(mgr, c.cmd).payload.toHex(), c.payload.toHex()) << c.cmd;
}

TEST_F(ClientTest, SyncRepliesFillOutputsOnlyWhenWhole) {
    ASSERT_TRUE(connectAndIdentify());
    QVRMClient::setInstance(client.get());
    QVector<ClipInfo> two(2);
    two[0].clipId = "111A";
    two[1].clipId = "112B";
    const QByteArray whole = pl(two);

    struct Case {
        qint16 status;
        QByteArray payload;
        bool ok;
    } cases[] = {
        {StatusSuccess, whole, true},
        {StatusFailure, whole, false},
        {StatusSuccess, whole.left(whole.size() - 5), false},
        {StatusSuccess, pl(quint32(0x7fffffff)), false},
        {StatusSuccess, QByteArray(), false},
    };
    for (const Case &c : cases) {
        mgr.setReply(6, c.status, c.payload);
        QVector<ClipInfo> out(5);
        EXPECT_EQ(QVRMClient::getClipsOfServer("S", &out), c.ok);
        if (c.ok) {
            ASSERT_EQ(out.size(), 2);
            EXPECT_EQ(out[1].clipId, "112B");
        } else {
            EXPECT_EQ(out.size(), 5);
        }
    }
    EXPECT_EQ(lastRequest(mgr, 6).payload, pl(QStringLiteral("S"), false, QMap<qint32, QString>()));

    mgr.setReply(13, StatusSuccess, pl(qint32(0)));
    EXPECT_EQ(QVRMClient::transferClips("A", "B", {{"111A", "211A"}}, 1), 0);
    mgr.setReply(13, StatusFailure, pl(qint32(0)));
    EXPECT_EQ(QVRMClient::transferClips("A", "B", {{"111A", "211A"}}, 1), -1);

    // 56 with a result asks for the answer and reads its code.
    mgr.setReply(56, StatusSuccess, pl(qint32(3)));
    int code = -1;
    EXPECT_TRUE(QVRMClient::transcodeClip("S", "111A", &code));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(lastRequest(mgr, 56).payload, pl(QStringLiteral("S"), QStringLiteral("111A"), false));
    mgr.setReply(56, StatusSuccess, QByteArray());
    code = -1;
    EXPECT_FALSE(QVRMClient::transcodeClip("S", "111A", &code));
    EXPECT_EQ(code, -1);

    TranscodeTaskInfo task;
    task.serverId = "15000001";
    task.clipId = "111A";
    task.statusText = "Processing";
    task.progress = 25;
    mgr.setReply(60, StatusSuccess, pl(QVector<TranscodeTaskInfo>{task}));
    QVector<TranscodeTaskInfo> tasks;
    ASSERT_TRUE(QVRMClient::getTranscodeTasks(QString(), &tasks));
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0], task);
    EXPECT_EQ(lastRequest(mgr, 60).payload, pl(QString()));
    mgr.setReply(60, StatusFailure, QByteArray());
    EXPECT_FALSE(QVRMClient::getTranscodeTasks("X", &tasks));
    EXPECT_EQ(tasks.size(), 1);

    // 1008 reads the per-clip map only for a caller that asks for it.
    mgr.setReply(1008, StatusSuccess, pl(true));
    EXPECT_TRUE(QVRMClient::canRemoveClip("S", {"111A"}));
    QMap<QString, bool> perClip;
    EXPECT_FALSE(QVRMClient::canRemoveClip("S", {"111A"}, &perClip));
    mgr.setReply(1008, StatusSuccess, pl(true, QMap<QString, bool>{{"111A", false}}));
    EXPECT_TRUE(QVRMClient::canRemoveClip("S", {"111A"}, &perClip));
    EXPECT_EQ(perClip.value("111A", true), false);
}

TEST_F(ClientTest, TryConnectProbesUntilTheManagerAnswers) {
    const QHostAddress addr(QStringLiteral("127.0.0.4"));
    const quint16 port = closedPort(addr);
    ASSERT_NE(port, 0);
    std::promise<void> done;
    auto doneFuture = done.get_future();
    QVRMClient::tryConnect(addr.toString(), port, [&done] { done.set_value(); });
    // Let it fail a few times before a manager appears.
    EXPECT_EQ(doneFuture.wait_for(std::chrono::milliseconds(350)), std::future_status::timeout);
    sim::FakeManagerOptions o;
    o.address = addr;
    o.port = port;
    sim::FakeManager late(o);
    ASSERT_TRUE(late.start());
    ASSERT_EQ(doneFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_GE(late.identifiedCount() + late.requestCount(kCmdIdentify), 1);
    QVRMClient::stopTryConnect();
}

TEST_F(ClientTest, TryConnectReplacesARunningProbe) {
    const QHostAddress addr(QStringLiteral("127.0.0.5"));
    const quint16 port = closedPort(addr);
    std::atomic<int> ends{0};
    QVRMClient::tryConnect(addr.toString(), port, [&ends] { ++ends; });
    QVRMClient::tryConnect(addr.toString(), port, [&ends] { ends += 10; });
    EXPECT_EQ(ends.load(), 1);  // the first probe ended, its callback ran
    QVRMClient::stopTryConnect();
    EXPECT_EQ(ends.load(), 11);
}

TEST_F(ClientTest, SendersSurviveTheSocketClientBeingReleasedUnderThem) {
    // The heartbeat thread releases the socket client while other threads are
    // sending through it.
    ASSERT_TRUE(connectAndIdentify());
    mgr.setAnswerHeartbeats(false);
    QVRMClientSettings s = client->settings();
    s.heartbeatIntervalMs = 50;
    s.requestTimeoutMs = 100;
    client->setSettings(s);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < 100000 && !stop; ++i) {
                if (client->sendRequest(40, pl(qint32(i)), true))
                    ++sent;
                if (i % 64 == 0)
                    QThread::yieldCurrentThread();
            }
        });
    }
    const bool lost = delegate.waitForCount(1, 5000);
    QThread::msleep(50);
    stop = true;
    for (auto &th : senders)
        th.join();
    ASSERT_TRUE(lost);
    EXPECT_EQ(delegate.events(),
              QStringList({QStringLiteral("connection 0 %1")
                               .arg(int(QAbstractSocket::SocketTimeoutError))}));
    EXPECT_GT(sent.load(), 0);
    EXPECT_FALSE(client->isConnected());
}
