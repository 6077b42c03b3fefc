// The paint command server against a paint client built from the frames:
// identification, requests relayed, notifications to every identified
// client, and frames a hostile client sends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>

#include <memory>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include "ControllerTestSupport.h"
#include "PaintClientPeer.h"
#include "PaintServer.h"
#include "SettingData.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

constexpr quint32 kCode = kPaintDefaultIdentifyCode;

class PaintServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PaintServer::setReceiveDeadlineMs(2000);
        server = std::make_unique<PaintServer>();
        server->setConfiguredPort(freePort());
        ASSERT_TRUE(server->start());
    }

    static quint16 freePort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }

    // A connected client that identified and read the two statuses.
    std::unique_ptr<PaintClientPeer> identified()
    {
        auto c = std::make_unique<PaintClientPeer>();
        const int before = server->clientCount();
        EXPECT_TRUE(c->connectTo(quint16(server->boundPort())));
        EXPECT_TRUE(c->sendBody(PaintClientPeer::identify(kCode)));
        QByteArray body;
        EXPECT_TRUE(waitUntil([&] { return server->clientCount() == before + 1; }, 5000));
        EXPECT_TRUE(c->readBody(&body, 3000));
        EXPECT_TRUE(c->readBody(&body, 3000));
        return c;
    }

    std::unique_ptr<PaintServer> server;
};

TEST_F(PaintServerTest, IdentifiedClientGetsBothChannelsAtOnce)
{
    PaintClientPeer c;
    ASSERT_TRUE(c.connectTo(quint16(server->boundPort())));
    ASSERT_TRUE(c.sendBody(PaintClientPeer::identify(kCode)));
    QByteArray body;
    for (int pgm = 1; pgm <= 2; ++pgm) {
        // Processing the identification happens in this thread.
        ASSERT_TRUE(waitUntil([&] { return c.readBody(&body, 10); }, 5000));
        PaintClientPeer::LoadStatus s;
        ASSERT_TRUE(PaintClientPeer::decodeLoadStatus(body, &s));
        EXPECT_EQ(s.loadType, -1);
        EXPECT_EQ(s.port, -1);
        EXPECT_EQ(s.pgm, pgm);
        EXPECT_EQ(s.texts, (QStringList{"unknown", "unknown", "unknown", ""}));
        // Texts go out with their byte-order mark.
        EXPECT_EQ(s.textBytes, (QVector<int>{16, 16, 16, 2}));
        EXPECT_EQ(s.numbers, (QVector<int>{-1, -1, -1, 0}));
        EXPECT_EQ(s.flag, 0);
        EXPECT_TRUE(s.extra.isEmpty());
    }
    // A second identify is ignored.
    ASSERT_TRUE(c.sendBody(PaintClientPeer::identify(kCode)));
    ASSERT_TRUE(c.sendBody(PaintClientPeer::play(3, 100)));
    QSignalSpy plays(server.get(), &PaintServer::sigClientRequestPlay);
    ASSERT_TRUE(waitUntil([&] { return plays.count() == 1; }));
    EXPECT_EQ(server->clientCount(), 1);
    EXPECT_FALSE(c.readBody(&body, 50));
}

TEST_F(PaintServerTest, RequestsAfterIdentificationAreRelayedWhenWhole)
{
    auto c = identified();
    QSignalSpy cues(server.get(), &PaintServer::sigClientRequestCueup);
    QSignalSpy plays(server.get(), &PaintServer::sigClientRequestPlay);
    QSignalSpy stills(server.get(), &PaintServer::sigClientRequestCutoutMakeStill);
    QSignalSpy clears(server.get(), &PaintServer::sigClientRequestCutoutClearStill);
    using P = PaintClientPeer;
    // Each short body is ignored; the last, whole one of each goes through.
    const QByteArray shortCue = P::be32(1) + P::be32(4) + P::be32(1000);
    const QByteArray shortPlay = P::be32(2) + P::be32(4);
    QByteArray badCount = P::be32(5) + P::be32(1) + P::be32(400) + P::text("ab");
    QByteArray negativeCount = P::be32(6) + P::be32(1) + P::be32(-2);
    const QByteArray stillNoMode = P::makeStill(1, "ABC", "123A", 50, 2).left(4 + 4 + 10 + 12 + 4);
    for (const QByteArray &b : {shortCue, shortPlay, badCount, negativeCount, stillNoMode, P::be32(9) + P::be32(1),
                                P::be32(2).left(3)})
        ASSERT_TRUE(c->sendBody(b));
    ASSERT_TRUE(c->sendBody(P::cueup(4, 1000, 2)));
    ASSERT_TRUE(c->sendBody(P::play(4, -50)));
    const QByteArray still = P::makeStill(2, "ABC", "123A", 50, 2);
    // Three characters in the server id: the clip id's count follows at 18.
    EXPECT_EQ(P::readBe32(still.constData() + 8), 6);
    EXPECT_EQ(P::readBe32(still.constData() + 18), 8);
    ASSERT_TRUE(c->sendBody(still));
    ASSERT_TRUE(c->sendBody(P::clearStill(1, "15000002", "Cutout_123A")));
    ASSERT_TRUE(waitUntil([&] { return clears.count() == 1; }));
    ASSERT_EQ(cues.count(), 1);
    EXPECT_EQ(cues.at(0), (QList<QVariant>{4, 1000, 2}));
    ASSERT_EQ(plays.count(), 1);
    EXPECT_EQ(plays.at(0), (QList<QVariant>{4, -50}));
    ASSERT_EQ(stills.count(), 1);
    EXPECT_EQ(stills.at(0), (QList<QVariant>{2, "ABC", "123A", 50, 2}));
    EXPECT_EQ(clears.at(0), (QList<QVariant>{1, "15000002", "Cutout_123A"}));
}

TEST_F(PaintServerTest, HostileFramesCloseTheConnection)
{
    using P = PaintClientPeer;
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"request before identification", P::frame(P::cueup(4, 0, 0))},
        {"wrong code", P::frame(P::identify(kCode + 1))},
        {"identify without its code", P::frame(P::be32(4))},
        {"empty body", P::be32(0)},
        {"negative length", P::be32(-8)},
        {"longer than the buffer", P::be32(0x100001) + QByteArray(64, 'x')},
    };
    for (const Case &k : cases) {
        P c;
        ASSERT_TRUE(c.connectTo(quint16(server->boundPort()))) << k.name;
        ASSERT_TRUE(c.sendRaw(k.bytes)) << k.name;
        bool closed = false;
        ASSERT_TRUE(waitUntil([&] { return (closed = c.closedByServer(10)); }, 5000)) << k.name;
    }
    // A frame that stops half-way is given up after the receive deadline.
    PaintServer::setReceiveDeadlineMs(100);
    P c;
    ASSERT_TRUE(c.connectTo(quint16(server->boundPort())));
    ASSERT_TRUE(c.sendRaw(P::be32(8) + P::be32(4)));
    ASSERT_TRUE(waitUntil([&] { return c.closedByServer(10); }, 5000));
    EXPECT_EQ(server->clientCount(), 0);
    // The server still serves.
    PaintServer::setReceiveDeadlineMs(2000);
    auto good = identified();
    EXPECT_EQ(server->clientCount(), 1);
}

namespace {

int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// Bytes the heap holds (mapped blocks included).
qint64 heapBytes()
{
    const struct mallinfo2 m = ::mallinfo2();
    return qint64(m.uordblks) + qint64(m.hblkhd);
}

// Connects without waiting for the server to take the connection.
int connectSilently(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TEST_F(PaintServerTest, AClientThatDoesNotIdentifyInTimeIsClosed)
{
    PaintServer::setReceiveDeadlineMs(300);
    PaintClientPeer silent;
    ASSERT_TRUE(silent.connectTo(quint16(server->boundPort())));
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(waitUntil([&] { return silent.closedByServer(10); }, 5000));
    EXPECT_GE(t.elapsed(), 200);
    EXPECT_EQ(server->clientCount(), 0);
}

TEST_F(PaintServerTest, SilentConnectionsNeitherKeepOutAClientNorGrowTheThreads)
{
    // Both ends of every connection live in this process.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < 4096) {
        files.rlim_cur = std::min<rlim_t>(4096, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    const int threadsBefore = threadCount();
    ASSERT_GT(threadsBefore, 0);
    const qint64 heapBefore = heapBytes();
    const quint16 port = quint16(server->boundPort());
    std::vector<int> silent;
    for (int i = 0; i < 1000; ++i) {
        const int fd = connectSilently(port);
        ASSERT_GE(fd, 0) << i;
        silent.push_back(fd);
    }
    // The server takes them in; none of them says a word.
    int mostThreads = threadsBefore;
    qint64 mostHeap = heapBefore;
    waitUntil(
        [&] {
            mostThreads = std::max(mostThreads, threadCount());
            mostHeap = std::max(mostHeap, heapBytes());
            return false;
        },
        1500);
    // Connections that sent nothing hold no receive buffer.
    EXPECT_LT(mostHeap - heapBefore, 8 << 20);

    QElapsedTimer t;
    t.start();
    PaintClientPeer good;
    ASSERT_TRUE(good.connectTo(port, "127.0.0.1", 1000));
    ASSERT_TRUE(good.sendBody(PaintClientPeer::identify(kCode)));
    QByteArray body;
    EXPECT_TRUE(waitUntil(
        [&] {
            mostThreads = std::max(mostThreads, threadCount());
            return server->clientCount() == 1;
        },
        1000));
    EXPECT_TRUE(good.readBody(&body, 1000));
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_LE(mostThreads - threadsBefore, 2 * kPaintMaxConnections);
    for (int fd : silent)
        ::close(fd);
}

TEST_F(PaintServerTest, NotificationsReachEveryClientInOrder)
{
    auto a = identified();
    auto b = identified();
    PaintLoadStatus st;
    st.loadType = 1;
    st.pgm = 2;
    st.port = 5;
    st.texts = QStringList{"15000002", "123A", QString::fromUtf8("Näme"), "F123A"};
    st.numbers = {10, 20, 30, 40};
    st.flag = 1;
    st.extra = QByteArray("\x00\x01\x02", 3);
    server->notifyLoadStatus(st);
    QMap<int, PaintPortStateEntry> ports;
    PaintPortStateEntry e;
    e.pgm = 2;
    e.port = 5;
    e.ltc = 7;
    e.tc = 0x01020304;
    e.frameRatio = 2;
    e.value10 = 3;
    e.value8 = 8;
    e.flag3 = 1;
    e.playState = 2;
    ports.insert(2, e);
    e.pgm = 1;
    e.port = 4;
    ports.insert(1, e);
    server->sendPortStates(ports);
    for (PaintClientPeer *c : {a.get(), b.get()}) {
        QByteArray body;
        ASSERT_TRUE(c->readBody(&body, 3000));
        PaintClientPeer::LoadStatus got;
        ASSERT_TRUE(PaintClientPeer::decodeLoadStatus(body, &got));
        EXPECT_EQ(got.texts, st.texts);
        EXPECT_EQ(got.numbers, QVector<int>({10, 20, 30, 40}));
        EXPECT_EQ(got.flag, 1);
        EXPECT_EQ(got.extra, st.extra);
        EXPECT_EQ(got.pgm, 2);
        ASSERT_TRUE(c->readBody(&body, 3000));
        int count = 0;
        QVector<PaintClientPeer::PortEntry> entries;
        ASSERT_TRUE(PaintClientPeer::decodePortStates(body, &count, &entries));
        ASSERT_EQ(count, 2);
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries.at(0).numbers, (QVector<int>{1, 4, 7, 0x01020304, 2, 3, 8}));
        EXPECT_EQ(entries.at(1).numbers.at(1), 5);
        EXPECT_EQ(entries.at(0).flag, 1);
        EXPECT_EQ(entries.at(0).playState, 2);
    }
    // A client that comes later first gets the stored status of channel 2.
    PaintClientPeer late;
    ASSERT_TRUE(late.connectTo(quint16(server->boundPort())));
    ASSERT_TRUE(late.sendBody(PaintClientPeer::identify(kCode)));
    QByteArray body;
    ASSERT_TRUE(waitUntil([&] { return late.readBody(&body, 10); }, 5000));
    ASSERT_TRUE(late.readBody(&body, 3000));
    PaintClientPeer::LoadStatus second;
    ASSERT_TRUE(PaintClientPeer::decodeLoadStatus(body, &second));
    EXPECT_EQ(second.port, 5);

    // A client gone: the others still receive.
    a.reset();
    ASSERT_TRUE(waitUntil([&] { return server->clientCount() == 2; }));
    server->sendPortStates(ports);
    ASSERT_TRUE(b->readBody(&body, 3000));
}

TEST(PaintEncoders, SizeLimits)
{
    std::unique_ptr<char[]> buffer(new char[kPaintBufferSize]);
    const char *msg = nullptr;
    int size = 0;
    // Texts past the buffer: no message, while the record is stored.
    PaintLoadStatus big;
    big.texts[0] = QString(300000, QChar('x'));
    big.texts[1] = QString(300000, QChar('y'));
    EXPECT_FALSE(encodePaintLoadStatus(buffer.get(), big, &msg, &size));
    PaintServer server;
    server.notifyLoadStatus(big);
    EXPECT_EQ(server.loadStatusOf(1).texts.at(0).size(), 300000);
    big.texts[1].clear();
    ASSERT_TRUE(encodePaintLoadStatus(buffer.get(), big, &msg, &size));
    EXPECT_EQ(size, 4 + PaintClientPeer::readBe32(msg));

    // Port states stop at the last whole field that fits.
    QMap<int, PaintPortStateEntry> many;
    for (int i = 0; i < 40000; ++i)
        many.insert(i, PaintPortStateEntry());
    ASSERT_TRUE(encodePaintPortStates(buffer.get(), many, &msg, &size));
    EXPECT_LE(size, kPaintBufferSize);
    EXPECT_EQ(PaintClientPeer::readBe32(msg + 8), 40000);
    EXPECT_GT(size, kPaintBufferSize - 33);
}

// The server link starts the paint server from its marker file: on
// 127.0.0.1, the port of the first line, the code of the marker; cue-up and
// play from a client reach the manager.
TEST(PaintServerLink, MarkerFileStartsItAndRequestsReachTheManager)
{
    useShortClientWaits();
    sim::FakeManager mgr;
    ASSERT_TRUE(mgr.start());
    ScriptedManager script{mgr};
    const QString local = QStringLiteral("15000002");
    script.setServers({makeServer(local, QStringLiteral("127.0.0.2"))});
    SettingData settings;
    settings.m_strPrimaryQvrMngIp = mgr.address().toString();
    settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QDir().mkpath(SettingData::getAppDataPath());
    QFile marker(SettingData::getAppDataPath() + QStringLiteral("PaintServerOn"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(QByteArray::number(port) + "\nIdentifyCode=0x1234\n");
    marker.close();
    XAVServerConfig c;
    c.address = QStringLiteral("127.0.0.2");
    auto link = std::make_unique<XAVCServerController>(c);
    QFile::remove(marker.fileName());
    ASSERT_TRUE(link->paintServer()->isListening());
    EXPECT_EQ(link->paintServer()->boundPort(), port);
    ASSERT_TRUE(link->connectQvrm());
    ASSERT_TRUE(link->initAfterConnect());

    // Only this machine's loopback address listens unless the marker says
    // otherwise.
    PaintClientPeer elsewhere;
    EXPECT_FALSE(elsewhere.connectTo(port, "127.0.0.2"));

    // The built-in code is not the one in force.
    PaintClientPeer wrong;
    ASSERT_TRUE(wrong.connectTo(port));
    ASSERT_TRUE(wrong.sendBody(PaintClientPeer::identify(kCode)));
    ASSERT_TRUE(waitUntil([&] { return wrong.closedByServer(10); }, 5000));

    PaintClientPeer client;
    ASSERT_TRUE(client.connectTo(port));
    ASSERT_TRUE(client.sendBody(PaintClientPeer::identify(0x1234)));
    ASSERT_TRUE(waitUntil([&] { return link->paintServer()->clientCount() == 1; }));
    ASSERT_TRUE(client.sendBody(PaintClientPeer::cueup(4, 0x00010203, 1)));
    ASSERT_TRUE(client.sendBody(PaintClientPeer::play(4, 100)));
    ASSERT_TRUE(waitUntil([&] { return mgr.waitForRequests(19, 1, 10) && mgr.waitForRequests(20, 1, 10); }, 5000));
    EXPECT_EQ(link->portPlayOp(4), 2);
    link.reset();
    mgr.stop();
}

}  // namespace
