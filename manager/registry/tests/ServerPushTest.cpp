// Push connections of simulated servers (127.0.0.2, 127.0.0.3 ...) against
// the registry over real loopback sockets.

#include <gtest/gtest.h>

#include <QDataStream>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "HelloGate.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "RegistryTestSupport.h"
#include "SimPushClient.h"

namespace {

class ServerPush : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_baseLive = QVRDeviceCtrl::liveCount();
        QVRDeviceCtrl::setSilenceTimeoutMs(10000);
        m_mgr.reset(new QVRDeviceManager(0));
        ASSERT_TRUE(m_mgr->isListening());
        m_port = quint16(m_mgr->listenPort());
        QObject::connect(m_mgr.get(), &QVRDeviceManager::sigNewServer, m_mgr.get(),
                [this](QString id, QString) { m_newServers << id; });
        QObject::connect(m_mgr.get(), &QVRDeviceManager::sigServerDisconnected, m_mgr.get(),
                [this](QString id, QString) { m_gone << id; });
    }
    void TearDown() override
    {
        for (auto& s : m_sims)
            s->close();
        // Controls of connections that never opened go by themselves.
        pumpUntil([this] { return QVRDeviceCtrl::liveCount() <= m_baseLive; }, 5000);
        m_mgr.reset();
        QVRDeviceCtrl::setSilenceTimeoutMs(10000);
    }

    SimPushClient& sim(const char* address, quint32 serial)
    {
        SimPushClient::Options o;
        o.managerHost = QStringLiteral("127.0.0.1");
        o.managerPort = m_port;
        o.sourceAddress = QString::fromLatin1(address);
        o.serial = serial;
        o.helloIntervalMs = 200;
        m_sims.push_back(std::make_unique<SimPushClient>(o));
        return *m_sims.back();
    }

    RecordingSink m_sink;
    std::unique_ptr<QVRDeviceManager> m_mgr;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<SimPushClient>> m_sims;
    QStringList m_newServers;
    QStringList m_gone;
    int m_baseLive = 0;
};

QByteArray header(int command, int total)
{
    QByteArray h(3, '\0');
    h[0] = char(command);
    h[1] = char((total >> 8) & 0xFF);
    h[2] = char(total & 0xFF);
    return h;
}

}  // namespace

struct BadHeaderCase {
    const char* name;
    int command;
    int total;
};

void PrintTo(const BadHeaderCase& c, std::ostream* os) { *os << c.name; }

class ServerPushBadHeader : public ServerPush, public ::testing::WithParamInterface<BadHeaderCase> {};

TEST_P(ServerPushBadHeader, EndsTheConnection)
{
    const BadHeaderCase c = GetParam();
    SimPushClient& s = sim("127.0.0.2", 0x15000002u);
    ASSERT_TRUE(s.connectToManager()) << s.errorText().toStdString();
    ASSERT_TRUE(pumpUntil([this] { return QVRDeviceCtrl::liveCount() > m_baseLive; }, 3000));
    ASSERT_TRUE(s.sendRaw(header(c.command, c.total) + QByteArray(8, '\0')));
    EXPECT_TRUE(closedWithin(s, 5000));
    // Never opened: nothing registered, the control is gone.
    EXPECT_TRUE(pumpUntil([this] { return QVRDeviceCtrl::liveCount() == m_baseLive; }, 5000));
    EXPECT_TRUE(m_mgr->getServerInfos().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerPushBadHeader,
                         ::testing::Values(BadHeaderCase{"Command6", 6, 3}, BadHeaderCase{"Command128", 128, 3},
                                           BadHeaderCase{"Command255", 255, 8}, BadHeaderCase{"LengthTwo", 0, 2},
                                           BadHeaderCase{"Length516", 1, 516},
                                           BadHeaderCase{"LengthHuge", 2, 0xFFFF}),
                         [](const ::testing::TestParamInfo<BadHeaderCase>& i) { return std::string(i.param.name); });

TEST_F(ServerPush, LargestLengthIsAcceptedAndFramingFollows)
{
    // 00 02 03: total 515, a 512-byte payload. The next message after it
    // must be read as a header: an invalid one then ends the connection.
    SimPushClient& s = sim("127.0.0.2", 0x15000002u);
    ASSERT_TRUE(s.connectToManager());
    ASSERT_TRUE(s.sendRaw(header(5, 515) + QByteArray(512, '\x07')));
    EXPECT_FALSE(closedWithin(s, 300));
    ASSERT_TRUE(s.sendRaw(header(9, 3)));
    EXPECT_TRUE(closedWithin(s, 5000));
}

TEST_F(ServerPush, HeaderSplitAcrossSegmentsIsAssembled)
{
    SimPushClient& s = sim("127.0.0.3", 0x15000003u);
    ASSERT_TRUE(s.connectToManager());
    ASSERT_TRUE(pumpUntil([this] { return QVRDeviceCtrl::liveCount() > m_baseLive; }, 3000));
    // A reget header in 1 + 2 bytes, then a network change split 2 + 1,
    // then a delete whose header and payload arrive split in three.
    ASSERT_TRUE(s.sendRaw(SimPushClient::frame(4, QByteArray()), 1, 60));
    ASSERT_TRUE(s.sendRaw(SimPushClient::frame(5, QByteArray()), 2, 60));
    const QByteArray del = SimPushClient::frame(3, QByteArray("\0\0\0\x05", 4));
    ASSERT_TRUE(s.sendRaw(del.left(2), 0, 0));
    QThread::msleep(60);
    ASSERT_TRUE(s.sendRaw(del.mid(2), 3, 60));
    EXPECT_FALSE(closedWithin(s, 400)) << "a split header must not end the connection";
    // The stream is still in step: a bad header is recognised as one.
    ASSERT_TRUE(s.sendRaw(header(7, 3)));
    EXPECT_TRUE(closedWithin(s, 5000));
}

TEST_F(ServerPush, SilenceEndsTheConnection)
{
    QVRDeviceCtrl::setSilenceTimeoutMs(300);
    SimPushClient& s = sim("127.0.0.4", 0x15000004u);
    ASSERT_TRUE(s.connectToManager());
    EXPECT_TRUE(closedWithin(s, 5000));
    EXPECT_TRUE(pumpUntil([this] { return QVRDeviceCtrl::liveCount() == m_baseLive; }, 5000));
}

TEST_F(ServerPush, KeepAliveHelloHoldsTheConnection)
{
    QVRDeviceCtrl::setSilenceTimeoutMs(500);
    SimPushClient& s = sim("127.0.0.5", 0x15000005u);
    ASSERT_TRUE(s.connectToManager());
    ASSERT_TRUE(s.sendHello());
    s.startKeepAlive();  // every 200 ms
    EXPECT_FALSE(closedWithin(s, 1500));
    s.stopKeepAlive();
    EXPECT_TRUE(closedWithin(s, 5000));
}

TEST_F(ServerPush, ConnectionWithoutHelloRegistersNothing)
{
    SimPushClient& s = sim("127.0.0.6", 0x15000006u);
    ASSERT_TRUE(s.connectToManager());
    ASSERT_TRUE(pumpUntil([this] { return QVRDeviceCtrl::liveCount() > m_baseLive; }, 3000));
    ASSERT_TRUE(s.sendReget());
    s.close();
    EXPECT_TRUE(pumpUntil([this] { return QVRDeviceCtrl::liveCount() == m_baseLive; }, 5000));
    EXPECT_TRUE(m_mgr->getServerInfos().isEmpty());
    EXPECT_TRUE(m_newServers.isEmpty());
    EXPECT_TRUE(m_gone.isEmpty());
}

TEST_F(ServerPush, SecondConnectionOfAnActiveIdIsClosedAndIdFreedAfterwards)
{
    SimPushClient& a = sim("127.0.0.2", 0x15000009u);
    SimPushClient& b = sim("127.0.0.3", 0x15000009u);
    ASSERT_TRUE(a.connectToManager());
    ASSERT_TRUE(a.sendHello());
    ASSERT_TRUE(pumpUntil([this] { return m_mgr->isActiveId(QStringLiteral("15000009")); }, 3000));
    ASSERT_TRUE(b.connectToManager());
    ASSERT_TRUE(b.sendHello());
    EXPECT_TRUE(closedWithin(b, 5000));
    EXPECT_FALSE(closedWithin(a, 200));

    // When the first connection goes, its id is free again.
    a.close();
    ASSERT_TRUE(pumpUntil([this] { return !m_mgr->isActiveId(QStringLiteral("15000009")); }, 5000));
    SimPushClient& c = sim("127.0.0.4", 0x15000009u);
    ASSERT_TRUE(c.connectToManager());
    ASSERT_TRUE(c.sendHello());
    EXPECT_TRUE(pumpUntil([this] { return m_mgr->isActiveId(QStringLiteral("15000009")); }, 3000));
    EXPECT_FALSE(closedWithin(c, 200));
}

TEST_F(ServerPush, ConnectionThatNeverSaysHelloIsTimedOut)
{
    // The hello deadline is far shorter than the silence limit: a connection
    // that only keeps quiet goes at the first.
    QVRDeviceCtrl::setSilenceTimeoutMs(10000);
    QVRDeviceCtrl::setHelloLimits(8, 300);
    SimPushClient& s = sim("127.0.0.7", 0x15000007u);
    ASSERT_TRUE(s.connectToManager());
    // Pushes other than the hello do not count as one.
    ASSERT_TRUE(s.sendReget());
    EXPECT_TRUE(closedWithin(s, 3000));
    EXPECT_TRUE(pumpUntil([this] { return QVRDeviceCtrl::liveCount() == m_baseLive; }, 5000));
    QVRDeviceCtrl::setHelloLimits(QVRDeviceCtrl::kDefaultHelloCap, QVRDeviceCtrl::kDefaultHelloTimeoutMs);
}

TEST_F(ServerPush, ConnectionsAwaitingHelloAreCapped)
{
    // At the full cap a newcomer drops the connection that has waited
    // longest without a hello.
    QVRDeviceCtrl::setHelloLimits(3, 1500, 100);
    std::vector<SimPushClient*> quiet;
    for (int i = 0; i < 5; ++i) {
        // One at a time, so which ones are dropped is known.
        const quint64 admitted = HelloGate::instance().droppedCount() + quint64(QVRDeviceCtrl::awaitingHelloCount());
        SimPushClient& s = sim("127.0.0.8", 0x15000100u + quint32(i));
        ASSERT_TRUE(s.connectToManager());
        quiet.push_back(&s);
        ASSERT_TRUE(pumpUntil([&] {
            return HelloGate::instance().droppedCount() + quint64(QVRDeviceCtrl::awaitingHelloCount()) > admitted;
        }, 2000));
    }
    EXPECT_EQ(QVRDeviceCtrl::awaitingHelloCount(), 3);
    EXPECT_TRUE(closedWithin(*quiet[0], 2000));
    EXPECT_TRUE(closedWithin(*quiet[1], 2000));
    EXPECT_FALSE(quiet[4]->waitClosedByPeer(0));

    // A hello frees its place at once.
    ASSERT_TRUE(quiet[4]->sendHello());
    EXPECT_TRUE(pumpUntil([] { return QVRDeviceCtrl::awaitingHelloCount() == 2; }, 3000));
    SimPushClient& filler = sim("127.0.0.11", 0x15000300u);
    ASSERT_TRUE(filler.connectToManager());
    EXPECT_TRUE(pumpUntil([] { return QVRDeviceCtrl::awaitingHelloCount() == 3; }, 3000));
    // Full again: a server that connects now still gets in, and the quiet
    // one that has waited longest goes.
    SimPushClient& late = sim("127.0.0.9", 0x15000200u);
    ASSERT_TRUE(late.connectToManager());
    ASSERT_TRUE(late.sendHello());
    EXPECT_TRUE(pumpUntil([this] { return m_mgr->isActiveId(QStringLiteral("15000200")); }, 3000));
    EXPECT_FALSE(closedWithin(late, 200));
    EXPECT_TRUE(closedWithin(*quiet[2], 2000));
    // The others time out.
    EXPECT_TRUE(closedWithin(*quiet[3], 4000));
    EXPECT_TRUE(closedWithin(filler, 4000));
    EXPECT_TRUE(pumpUntil([] { return QVRDeviceCtrl::awaitingHelloCount() == 0; }, 4000));
    QVRDeviceCtrl::setHelloLimits(QVRDeviceCtrl::kDefaultHelloCap, QVRDeviceCtrl::kDefaultHelloTimeoutMs);
}

TEST_F(ServerPush, OneAddressHoldsOnlyItsShareOfTheWaitingPlaces)
{
    QVRDeviceCtrl::setHelloLimits(10, 3000, 2);
    std::vector<SimPushClient*> quiet;
    for (int i = 0; i < 3; ++i) {
        SimPushClient& s = sim("127.0.0.12", 0x15000400u + quint32(i));
        ASSERT_TRUE(s.connectToManager());
        quiet.push_back(&s);
    }
    EXPECT_TRUE(closedWithin(*quiet[2], 2000)) << "the third from one address is refused";
    EXPECT_EQ(HelloGate::instance().waitingFrom(QStringLiteral("127.0.0.12")), 2);
    EXPECT_FALSE(quiet[0]->waitClosedByPeer(0));
    // A server of another address is not held up by them.
    SimPushClient& other = sim("127.0.0.13", 0x15000410u);
    ASSERT_TRUE(other.connectToManager());
    ASSERT_TRUE(other.sendHello());
    EXPECT_TRUE(pumpUntil([this] { return m_mgr->isActiveId(QStringLiteral("15000410")); }, 3000));
    for (SimPushClient* s : quiet)
        s->close();
    EXPECT_TRUE(pumpUntil([] { return QVRDeviceCtrl::awaitingHelloCount() == 0; }, 4000));
    QVRDeviceCtrl::setHelloLimits(QVRDeviceCtrl::kDefaultHelloCap, QVRDeviceCtrl::kDefaultHelloTimeoutMs);
}

TEST_F(ServerPush, DescriptorNumbersAbove1024AreServed)
{
    // Take descriptor numbers up to past 1100 so that the accepted push
    // connection gets a number beyond what a select() set can hold.
    rlimit rl{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &rl), 0);
    if (rl.rlim_max < 1200)
        GTEST_SKIP() << "descriptor limit " << rl.rlim_max;
    const rlimit saved = rl;
    rl.rlim_cur = std::max<rlim_t>(rl.rlim_cur, 1200);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &rl), 0);
    std::vector<int> filler;
    for (int i = 0; i < 1200; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        filler.push_back(fd);
        if (fd >= 1100)
            break;
    }
    QVRDeviceCtrl::setSilenceTimeoutMs(800);
    SimPushClient& s = sim("127.0.0.10", 0x15000010u);
    ASSERT_TRUE(s.connectToManager());
    ASSERT_TRUE(s.sendHello());
    s.startKeepAlive();
    EXPECT_TRUE(pumpUntil([this] { return m_mgr->isActiveId(QStringLiteral("15000010")); }, 3000));
    // Kept alive past the silence limit: the reader sees the hellos.
    EXPECT_FALSE(closedWithin(s, 1500));
    s.stopKeepAlive();
    EXPECT_TRUE(closedWithin(s, 5000));
    s.close();
    pumpUntil([this] { return QVRDeviceCtrl::liveCount() <= m_baseLive; }, 5000);
    for (int fd : filler)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}
