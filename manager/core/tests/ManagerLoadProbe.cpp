// Load figures of the manager: starts KDS-QVRM, connects N test controllers
// (identify, then a heartbeat every second each) and, when the simulated
// server program is there, M simulated servers; runs for a while and prints
// the manager's CPU time and peak memory, the heartbeat round trip and the
// push fan-out latency (manager's send time stamp to a controller's receipt).
//
//   manager-load-probe [--controllers 50] [--servers 16] [--seconds 60]
//                      [--slow-controllers 0] [--silent-servers 0] [--manager PATH]
//
// A slow controller identifies, asks for every server's clip list over and
// over and never reads: the manager must go on serving the others. At the
// end one more controller connects and its identify round trip is timed.
// Silent servers connect to the manager's server port and never say hello:
// the manager must hold its memory and keep answering the controllers.
//
// Loopback only; PROGRAMDATA points at a fresh temporary folder.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDataStream>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FigureArgs.h"
#include "ProtocolFrame.h"
#include "ProtocolIdentify.h"
#include "FigureStats.h"

namespace {

using Clock = std::chrono::steady_clock;

int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const QByteArray &b)
{
    qint64 done = 0;
    while (done < b.size()) {
        const ssize_t n = ::send(fd, b.constData() + done, size_t(b.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

struct Samples {
    std::mutex lock;
    std::vector<double> heartbeatMs;
    std::vector<double> pushMs;
    std::atomic<int> identified{0};
    std::atomic<long> pushes{0};
    std::atomic<int> failures{0};
};

void controller(int port, std::atomic<bool> *stop, Samples *s)
{
    const int fd = connectTo(port);
    if (fd < 0) {
        s->failures++;
        return;
    }
    qvr::FrameReader reader;
    QByteArray body;
    sendAll(fd, qvr::buildRequestFrame(qvr::kCmdIdentify, QUuid::createUuid().toString(),
                                       qvr::buildIdentifyPayload(QString::fromLatin1(qvr::kDefaultClientIdentity))));
    QString pendingRid;
    Clock::time_point sentAt;
    auto nextBeat = Clock::now() + std::chrono::milliseconds(1000);
    std::vector<double> beats, pushes;
    bool ok = true;
    while (!stop->load() && ok) {
        if (Clock::now() >= nextBeat && pendingRid.isEmpty()) {
            pendingRid = QUuid::createUuid().toString();
            sentAt = Clock::now();
            ok = sendAll(fd, qvr::buildRequestFrame(qvr::kCmdHeartbeat, pendingRid, QByteArray()));
            nextBeat += std::chrono::milliseconds(1000);
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            ok = false;
            break;
        }
        reader.append(buf, n);
        for (;;) {
            const auto r = reader.next(&body);
            if (r != qvr::FrameReader::Body) {
                ok = r == qvr::FrameReader::NeedMore;
                break;
            }
            qvr::Frame f;
            if (qvr::parseFrameBody(body, &f) != qvr::FrameParse::Ok)
                continue;
            if (f.type == qvr::PacketPush) {
                const qint64 ms = f.time.msecsTo(QDateTime::currentDateTime());
                pushes.push_back(double(ms));
            } else if (f.id == qvr::kCmdIdentify) {
                s->identified++;
            } else if (f.id == qvr::kCmdHeartbeat && f.requestId == pendingRid) {
                beats.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count());
                pendingRid.clear();
            }
        }
    }
    if (!ok && !stop->load())
        s->failures++;
    ::close(fd);
    std::lock_guard<std::mutex> l(s->lock);
    s->heartbeatMs.insert(s->heartbeatMs.end(), beats.begin(), beats.end());
    s->pushMs.insert(s->pushMs.end(), pushes.begin(), pushes.end());
    s->pushes += long(pushes.size());
}

// Identifies, then asks for clip lists without ever reading an answer.
void slowController(int port, std::atomic<bool> *stop, std::atomic<int> *identified)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return;
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sendAll(fd, qvr::buildRequestFrame(qvr::kCmdIdentify, QUuid::createUuid().toString(),
                                       qvr::buildIdentifyPayload(QString::fromLatin1(qvr::kDefaultClientIdentity))));
    (*identified)++;
    QByteArray payload;
    {
        QDataStream ds(&payload, QIODevice::WriteOnly);
        qvr::prepareStream(ds);
        ds << QString() << false << QMap<qint32, QString>();
    }
    // Requests go out without blocking; once the manager stops taking them
    // (its answers are not read) the controller just waits for the end.
    for (int i = 0; i < 2000 && !stop->load(); ++i) {
        const QByteArray frame = qvr::buildRequestFrame(6, QUuid::createUuid().toString(), payload);
        if (::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT) != frame.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (!stop->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(fd);
}

// Round trip of one identify on a new connection (ms), -1 without an answer in 5 s.
double lateIdentifyMs(int port)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return -1;
    const Clock::time_point start = Clock::now();
    sendAll(fd, qvr::buildRequestFrame(qvr::kCmdIdentify, QUuid::createUuid().toString(),
                                       qvr::buildIdentifyPayload(QString::fromLatin1(qvr::kDefaultClientIdentity))));
    qvr::FrameReader reader(qvr::kMaxResponseBody);
    QByteArray body;
    double ms = -1;
    while (ms < 0 && Clock::now() - start < std::chrono::seconds(5)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        reader.append(buf, n);
        if (reader.next(&body) == qvr::FrameReader::Body)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    ::close(fd);
    return ms;
}

// Manager CPU seconds (user + system) from /proc.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = f.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line (11 and 12 here).
    const long ticks = sysconf(_SC_CLK_TCK);
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(ticks);
}

long statusKiB(qint64 pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace

int main(int argc, char **argv)
{
    long controllersArg = 50, serversArg = 16, secondsArg = 60, slowArg = 0, silentArg = 0;
    std::string managerArg = KDS_QVRM_PATH;
    kuvobench::FigureArgs("manager-load-probe [--controllers 50] [--servers 16] [--seconds 60]\n"
                          "                   [--slow-controllers 0] [--silent-servers 0] [--manager PATH]\n"
                          "  the manager's CPU time and peak memory, heartbeat round trip and push\n"
                          "  fan-out latency with N controllers and M simulated servers.\n")
        .option("--controllers", &controllersArg, 0, 2000)
        .option("--servers", &serversArg, 0, 200)
        .option("--seconds", &secondsArg, 1, 86400)
        .option("--slow-controllers", &slowArg, 0, 2000)
        .option("--silent-servers", &silentArg, 0, 10000)
        .option("--manager", &managerArg)
        .parse(argc, argv);
    QCoreApplication app(argc, argv);
    const int controllers = int(controllersArg), seconds = int(secondsArg), slow = int(slowArg),
              silent = int(silentArg);
    int servers = int(serversArg);
    const QString managerPath = QString::fromStdString(managerArg);

    QTemporaryDir data;
    qputenv("PROGRAMDATA", data.path().toLocal8Bit());
    const int cmdPort = freePort();
    const int serverPort = freePort();

    QProcess manager;
    manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    manager.setProcessEnvironment(env);
    manager.setStandardOutputFile(QProcess::nullDevice());
    manager.start(managerPath,
                  {QStringLiteral("/CmdPort=%1").arg(cmdPort), QStringLiteral("/ServerPort=%1").arg(serverPort)});
    if (!manager.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s\n", managerPath.toLocal8Bit().constData());
        return 1;
    }
    for (int i = 0; i < 200; ++i) {
        const int fd = connectTo(cmdPort);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        QThread::msleep(50);
    }
    const qint64 pid = manager.processId();
    const double cpuAtStart = cpuSeconds(pid);

    Samples samples;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < controllers; ++i)
        threads.emplace_back(controller, cmdPort, &stop, &samples);
    for (int i = 0; i < 200 && samples.identified.load() < controllers; ++i)
        QThread::msleep(25);

    QProcess sim;
#ifdef SIM_SERVER_PATH
    if (servers > 0) {
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.setStandardOutputFile(QProcess::nullDevice());
        sim.start(QStringLiteral(SIM_SERVER_PATH),
                  {QStringLiteral("--manager"), QStringLiteral("127.0.0.1:%1").arg(serverPort),
                   QStringLiteral("--count"), QString::number(servers)});
        sim.waitForStarted(10000);
    }
#else
    servers = 0;
#endif

    std::atomic<int> slowIdentified{0};
    std::atomic<bool> slowStop{false};
    std::vector<std::thread> slowThreads;
    for (int i = 0; i < slow; ++i)
        slowThreads.emplace_back(slowController, cmdPort, &slowStop, &slowIdentified);

    // Connections the manager refuses or drops are counted but not retried.
    std::vector<int> silentFds;
    int silentRefused = 0;
    for (int i = 0; i < silent; ++i) {
        const int fd = connectTo(serverPort);
        if (fd >= 0)
            silentFds.push_back(fd);
        else
            ++silentRefused;
    }

    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    int silentStillOpen = 0;
    for (const int fd : silentFds) {
        pollfd p{fd, POLLIN, 0};
        char byte;
        const bool closedByManager = ::poll(&p, 1, 0) > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
        if (!closedByManager)
            ++silentStillOpen;
    }
    const double lateMs = lateIdentifyMs(cmdPort);
    const double cpuUsed = cpuSeconds(pid) - cpuAtStart;
    const long peakKiB = statusKiB(pid, "VmHWM:");
    const long threadsNow = statusKiB(pid, "Threads:");

    if (sim.state() == QProcess::Running) {
        sim.terminate();
        sim.waitForFinished(10000);
    }
    stop.store(true);
    for (auto &t : threads)
        t.join();
    const Clock::time_point stopping = Clock::now();
    manager.terminate();
    manager.waitForFinished(15000);
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - stopping).count();
    // The slow ones stay connected until the manager has gone.
    slowStop.store(true);
    for (auto &t : slowThreads)
        t.join();

    std::printf("manager load: %d controllers (heartbeat every 1 s), %d simulated servers, %d s\n", controllers,
                servers, seconds);
    std::printf("  identified controllers    : %d (failures %d)\n", samples.identified.load(),
                samples.failures.load());
    std::printf("  manager CPU               : %.2f s in %d s (%.1f %% of one core)\n", cpuUsed, seconds,
                100.0 * cpuUsed / seconds);
    std::printf("  manager peak memory       : %.1f MiB (VmHWM), %ld threads\n", peakKiB / 1024.0, threadsNow);
    std::printf("  heartbeats answered       : %zu, round trip p50 %.2f ms, p99 %.2f ms\n",
                samples.heartbeatMs.size(), kuvobench::Percentile(samples.heartbeatMs, 0.5),
                kuvobench::Percentile(samples.heartbeatMs, 0.99));
    std::printf("  pushes received           : %ld, fan-out latency p50 %.0f ms, p99 %.0f ms (1 ms clock)\n",
                samples.pushes.load(), kuvobench::Percentile(samples.pushMs, 0.5), kuvobench::Percentile(samples.pushMs, 0.99));
    std::printf("  slow controllers          : %d (never read)\n", slow);
    std::printf("  silent server connections : %d made, %d refused, %d still open at the end\n",
                int(silentFds.size()), silentRefused, silentStillOpen);
    if (lateMs < 0)
        std::printf("  late identify round trip  : no answer within 5 s\n");
    else
        std::printf("  late identify round trip  : %.2f ms\n", lateMs);
    std::printf("  manager stopped in        : %.0f ms\n", stopMs);
    std::printf("  manager exit code         : %d\n", manager.exitCode());
    for (const int fd : silentFds)
        ::close(fd);
    return 0;
}
