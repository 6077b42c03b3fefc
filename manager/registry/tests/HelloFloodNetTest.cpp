// A flood of push connections that never say hello, kept topped up from
// twenty loopback addresses, does not keep a real server out: it registers
// and its file list is read within two seconds.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "HelloGate.h"
#include "ManagerTestHarness.h"
#include "QVRDeviceCtrl.h"

namespace {

using qvrm_test::pumpUntil;

// Keeps count connections to port open from 127.0.77.1 ... 127.0.77.20,
// reopening those the manager closed (about 2,000 a second at most).
class SilentFlood {
public:
    SilentFlood(quint16 port, int count)
        : m_port(port), m_fds(std::size_t(count), -1), m_made(std::size_t(count), false)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~SilentFlood()
    {
        m_stop.store(true);
        m_thread.join();
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    int open() const { return m_open.load(); }
    // Every one of the count connections has been made at least once.
    bool filled() const { return m_filled.load(); }
    long reopened() const { return m_reopened.load(); }

private:
    int connectFrom(int index) const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl((127u << 24) | (77u << 8) | quint32(1 + index % 20));
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(m_port);
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    void run()
    {
        // Bounded: the test ends it long before.
        QElapsedTimer life;
        life.start();
        std::vector<pollfd> polls;
        QElapsedTimer round;
        while (!m_stop.load() && life.elapsed() < 60000) {
            // About 2,000 new connections a second at most.
            if (round.isValid() && round.elapsed() < 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10 - round.elapsed()));
            round.start();
            // Closed slots are opened in turn from where the last round
            // stopped, so that none waits behind the ones refused at once.
            int budget = 20;
            const std::size_t start = m_cursor;
            for (std::size_t n = 0; n < m_fds.size() && budget > 0; ++n) {
                const std::size_t i = (start + n) % m_fds.size();
                if (m_fds[i] >= 0)
                    continue;
                --budget;
                m_fds[i] = connectFrom(int(i));
                if (m_fds[i] >= 0) {
                    ++m_reopened;
                    if (!m_made[i]) {
                        m_made[i] = true;
                        m_filled.store(++m_madeCount == m_fds.size());
                    }
                }
                m_cursor = i + 1;
            }
            int open = 0;
            for (int fd : m_fds)
                open += fd >= 0 ? 1 : 0;
            m_open.store(open);
            polls.clear();
            for (int fd : m_fds)
                polls.push_back(pollfd{fd, POLLIN, 0});
            if (::poll(polls.data(), polls.size(), 10) <= 0)
                continue;
            for (std::size_t i = 0; i < polls.size(); ++i) {
                if (polls[i].fd < 0 || !(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char b[64];
                if (::recv(polls[i].fd, b, sizeof b, MSG_DONTWAIT) > 0)
                    continue;
                ::close(m_fds[i]);
                m_fds[i] = -1;
            }
        }
    }

    const quint16 m_port;
    std::vector<int> m_fds;
    std::vector<bool> m_made;
    std::size_t m_madeCount = 0;
    std::size_t m_cursor = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_open{0};
    std::atomic<bool> m_filled{false};
    std::atomic<long> m_reopened{0};
    std::thread m_thread;
};

}  // namespace

TEST(HelloFlood, ServerGetsInPastAThousandSilentConnectionsKeptToppedUp)
{
    rlimit rl{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &rl), 0);
    if (rl.rlim_max < 4096)
        GTEST_SKIP() << "descriptor limit " << rl.rlim_max;
    const rlimit saved = rl;
    rl.rlim_cur = std::max<rlim_t>(rl.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &rl), 0);

    qvrm_test::ManagerHarness h;
    h.options().ctrlReadyWaitMs = 5000;
    ASSERT_TRUE(h.start());
    QVRDeviceCtrl::setHelloLimits(QVRDeviceCtrl::kDefaultHelloCap, QVRDeviceCtrl::kDefaultHelloTimeoutMs);
    const quint64 logLinesBefore = HelloGate::instance().logLineCount();
    const quint64 turnedAwayBefore = HelloGate::instance().refusedCount() + HelloGate::instance().droppedCount();
    QElapsedTimer flooding;
    flooding.start();
    {
        SilentFlood flood(quint16(h.registry().listenPort()), 1000);
        ASSERT_TRUE(pumpUntil([&] { return flood.filled(); }, 10000)) << flood.open();
        // The places are all taken and the flood keeps coming back.
        pumpUntil([] { return false; }, 1000);
        EXPECT_EQ(QVRDeviceCtrl::awaitingHelloCount(), QVRDeviceCtrl::helloCap());

        QElapsedTimer t;
        t.start();
        const QVRDeviceManager::CtrlPtr ctrl =
            h.startServer("127.0.78.2", 0x15000078u, {qvrm_test::simClip(1, "111A", 0x11)});
        const qint64 ms = t.elapsed();
        ASSERT_TRUE(ctrl);
        EXPECT_TRUE(ctrl->isReady());
        qvr::ClipInfo clip;
        EXPECT_TRUE(ctrl->clipCopy(QStringLiteral("111A"), &clip)) << "its file list was read";
        EXPECT_LT(ms, 2000);
        std::printf("server registered and its file list read in %lld ms; the flood held %d of its 1000 "
                    "silent connections open and had made %ld\n",
                    static_cast<long long>(ms), flood.open(), flood.reopened());
        pumpUntil([] { return false; }, 500);
    }
    // Refusals and drops are logged at most once a second, with a count.
    const quint64 turnedAway =
        HelloGate::instance().refusedCount() + HelloGate::instance().droppedCount() - turnedAwayBefore;
    const quint64 lines = HelloGate::instance().logLineCount() - logLinesBefore;
    EXPECT_GT(turnedAway, 1000u);
    EXPECT_LE(lines, quint64(flooding.elapsed() / 1000 + 1));
    h.stop();
    ::setrlimit(RLIMIT_NOFILE, &saved);
}
