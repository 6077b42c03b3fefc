// registry-load: load figure of the server registry. A child process runs N
// simulated servers (control listener and push connection each, addresses
// 127.0.0.2 ...) that say hello and push clip updates at a fixed rate; the
// parent runs the registry and measures its CPU time, its peak memory and
// the delay from a server's update push to the fan-out of the clip push to
// the clients registered for that server (one registered client per server).
//
//   registry-load [--servers 16] [--seconds 60] [--rate 5] [--clients 1]
//   registry-load --manager-bin build/bin/KDS-QVRM [--controllers 50] [--net 0] ...
//
// --net n puts the servers at 127.0.n.2 ... (the manager-process mode needs
// port 21 free on those addresses).
//
// --rate: update pushes per second per server; --clients: registered
// clients per server (in-process registry, delivery counted at the client
// registry's door). With --manager-bin the manager runs as its own process
// and N test controllers connect to its command port, identify, register
// for every server, heart-beat every 2 s and time the clip pushes they
// receive; the figures are then the manager process's own.

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "FigureArgs.h"
#include "ProtocolFrame.h"
#include "ProtocolIdentify.h"
#include "ProtocolSettings.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "SimControlServer.h"
#include "SimPushBasicInfo.h"
#include "SimPushClient.h"
#include "FigureStats.h"

namespace {

int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long peakKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Counts the deliveries and reads the send time out of the clip name.
class LatencySink : public RegistryPushSink {
public:
    void toSubscribers(qint16, const QByteArray&, int) override { ++m_other; }
    void toKind(qint16, const QByteArray&, int) override { ++m_other; }
    void toClient(const QString&, qint16 id, const QByteArray& payload, int) override
    {
        ++m_delivered;
        if (id != 102)
            return;
        QDataStream ds(payload);
        ds.setVersion(QDataStream::Qt_5_15);
        QString sid;
        qvr::ClipInfo clip;
        ds >> sid >> clip;
        bool ok = false;
        const qint64 sent = clip.clipName.toLongLong(&ok);
        if (!ok)
            return;
        QMutexLocker lock(&m_lock);
        m_latencyUs.push_back(double(nowNs() - sent) / 1000.0);
    }
    std::vector<double> latencies()
    {
        QMutexLocker lock(&m_lock);
        return m_latencyUs;
    }
    std::atomic<long> m_delivered{0};
    std::atomic<long> m_other{0};

private:
    QMutex m_lock;
    std::vector<double> m_latencyUs;
};

volatile std::sig_atomic_t g_stop = 0;
// Third byte of the servers' addresses: 127.0.<net>.2 ...
int g_net = 0;
void onSignal(int) { g_stop = 1; }

// The simulated servers (child process).
int runServers(int servers, int seconds, int rate, uint16_t managerPort, uint16_t controlPort,
               bool quiet = false)
{
    (void)quiet;
    std::signal(SIGTERM, onSignal);
    std::vector<std::unique_ptr<SimControlServer>> controls;
    std::vector<std::unique_ptr<SimPushClient>> push;
    for (int i = 0; i < servers; ++i) {
        const std::string addr = "127.0." + std::to_string(g_net) + "." + std::to_string(2 + i);
        auto c = std::make_unique<SimControlServer>();
        const uint32_t serial = 0x15000100u + uint32_t(i);
        c->SetLogin("usr1", "qzt7315");
        SimBasicInfo::forAddress(serial, addr).applyTo(*c);
        if (!c->Start(addr, controlPort)) {
            std::fprintf(stderr, "control listener %s:%d failed\n", addr.c_str(), controlPort);
            return 1;
        }
        controls.push_back(std::move(c));
        SimPushClient::Options o;
        o.managerPort = managerPort;
        o.sourceAddress = QString::fromStdString(addr);
        o.serial = serial;
        o.helloIntervalMs = 5000;
        push.push_back(std::make_unique<SimPushClient>(o));
    }
    for (auto& p : push) {
        if (!p->connectToManager() || !p->sendHello()) {
            std::fprintf(stderr, "push connection failed: %s\n", p->errorText().toLocal8Bit().constData());
            return 1;
        }
        p->startKeepAlive();
    }
    // Give the manager time to open and read the servers.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto period = std::chrono::microseconds(1000000 / std::max(1, rate));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto next = std::chrono::steady_clock::now();
    uint64_t n = 0;
    for (long round = 0; round < 100000000L && !g_stop && std::chrono::steady_clock::now() < end; ++round) {
        for (int i = 0; i < servers; ++i) {
            SimClip clip;
            clip.fileId = uint16_t(10 + (n % 50));
            const int slot = int(n % 50);
            clip.clipId = std::to_string(1 + slot / 6 % 9) + "1" + std::to_string(1 + slot % 9) + "A";
            clip.fileName = "RT0001";
            clip.entryType = 0x42;
            clip.length = 1000;
            const std::string stamp = std::to_string(nowNs());
            clip.clipName = std::u16string(stamp.begin(), stamp.end());
            const auto rec = clip.ToRecord();
            push[size_t(i)]->sendUpdate(QByteArray(reinterpret_cast<const char*>(rec.data()), int(rec.size())));
            ++n;
        }
        next += period;
        std::this_thread::sleep_until(next);
    }
    for (auto& p : push)
        p->close();
    for (auto& c : controls)
        c->Stop();
    std::printf("servers sent %llu update pushes\n", static_cast<unsigned long long>(n));
    std::fflush(stdout);
    return 0;
}


// ---------------------------------------------------------------------------
// Manager as its own process, test controllers on its command port.

struct ProcStat {
    double cpu = 0;
    long hwmKb = -1;
};

ProcStat procStat(pid_t pid)
{
    ProcStat st;
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close != std::string::npos) {
        std::vector<std::string> fields;
        size_t p = close + 2;
        while (p < all.size()) {
            const size_t q = all.find(' ', p);
            fields.push_back(all.substr(p, q == std::string::npos ? std::string::npos : q - p));
            if (q == std::string::npos)
                break;
            p = q + 1;
        }
        // utime and stime are fields 14 and 15 (11 and 12 after the name).
        if (fields.size() > 12)
            st.cpu = double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(sysconf(_SC_CLK_TCK));
    }
    std::ifstream s("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(s, line))
        if (line.rfind("VmHWM:", 0) == 0)
            st.hwmKb = std::stol(line.substr(6));
    return st;
}

int connectTcp(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& b)
{
    int done = 0;
    while (done < b.size()) {
        const ssize_t n = ::send(fd, b.constData() + done, size_t(b.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

struct Controller {
    int fd = -1;
    qvr::FrameReader reader;
    bool identified = false;
    long pushes = 0;
};

int runExternal(const std::string& managerBin, int servers, int controllers, int seconds, int rate)
{
    // Ports: whatever is free now.
    auto freePort = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t l = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
        ::close(fd);
        return uint16_t(ntohs(a.sin_port));
    };
    const uint16_t serverPort = freePort();
    const uint16_t cmdPort = freePort();
    char dir[] = "/tmp/registry-load-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const pid_t mgr = fork();
    if (mgr == 0) {
        setenv("PROGRAMDATA", dir, 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string a1 = "/ServerPort=" + std::to_string(serverPort);
        const std::string a2 = "/CmdPort=" + std::to_string(cmdPort);
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(managerBin.c_str(), managerBin.c_str(), a1.c_str(), a2.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait for the command port (bounded).
    int probe = -1;
    for (int i = 0; i < 100 && probe < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        probe = connectTcp(cmdPort);
    }
    if (probe < 0) {
        std::fprintf(stderr, "manager did not open its command port\n");
        kill(mgr, SIGTERM);
        waitpid(mgr, nullptr, 0);
        return 1;
    }
    ::close(probe);

    // Controllers: identify, then register for every server (filter bit 1).
    std::vector<Controller> ctl(size_t(std::max(0, controllers)));
    int reqNo = 0;
    auto request = [&](Controller& c, qint16 cmd, const QByteArray& payload) {
        return sendAll(c.fd, qvr::buildRequestFrame(cmd, QStringLiteral("{load-%1}").arg(++reqNo), payload));
    };
    for (Controller& c : ctl) {
        c.fd = connectTcp(cmdPort);
        if (c.fd < 0 || !request(c, qvr::kCmdIdentify,
                                 qvr::buildIdentifyPayload(QString::fromLatin1(qvr::kDefaultClientIdentity))))
            std::fprintf(stderr, "controller connect failed\n");
    }
    for (Controller& c : ctl)
        for (int i = 0; i < servers && c.fd >= 0; ++i) {
            QByteArray p;
            QDataStream ds(&p, QIODevice::WriteOnly);
            ds.setVersion(qvr::kProtocolStreamVersion);
            ds << QStringLiteral("%1").arg(0x15000100u + uint32_t(i), 8, 16, QLatin1Char('0')) << qint32(1);
            request(c, 3, p);
        }

    const ProcStat before = procStat(mgr);
    std::atomic<bool> stopReading{false};
    std::vector<double> latUs;
    long responses = 0, pushes = 0;
    std::thread reader([&] {
        std::vector<pollfd> fds;
        for (const Controller& c : ctl)
            fds.push_back(pollfd{c.fd, POLLIN, 0});
        auto lastBeat = std::chrono::steady_clock::now();
        char buf[65536];
        for (long round = 0; round < 100000000L && !stopReading.load(); ++round) {
            const int r = ::poll(fds.data(), nfds_t(fds.size()), 50);
            if (r > 0) {
                for (size_t i = 0; i < fds.size(); ++i) {
                    if (!(fds[i].revents & POLLIN))
                        continue;
                    const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (n <= 0) {
                        fds[i].fd = -1;
                        continue;
                    }
                    Controller& c = ctl[i];
                    c.reader.append(buf, n);
                    QByteArray body;
                    while (c.reader.next(&body) == qvr::FrameReader::Body) {
                        qvr::Frame f;
                        if (qvr::parseFrameBody(body, &f) != qvr::FrameParse::Ok)
                            continue;
                        if (f.type == qvr::PacketResponse) {
                            ++responses;
                            if (f.id == qvr::kCmdIdentify)
                                c.identified = true;
                        } else if (f.type == qvr::PacketPush) {
                            ++pushes;
                            if (f.id != 102)
                                continue;
                            QDataStream ds(f.payload);
                            ds.setVersion(qvr::kProtocolStreamVersion);
                            QString sid;
                            qvr::ClipInfo clip;
                            ds >> sid >> clip;
                            bool ok = false;
                            const qint64 sent = clip.clipName.toLongLong(&ok);
                            if (ok)
                                latUs.push_back(double(nowNs() - sent) / 1000.0);
                        }
                    }
                }
            }
            if (std::chrono::steady_clock::now() - lastBeat > std::chrono::seconds(2)) {
                lastBeat = std::chrono::steady_clock::now();
                for (Controller& c : ctl)
                    if (c.fd >= 0)
                        request(c, qvr::kCmdHeartbeat, QByteArray());
            }
        }
    });

    const auto t0 = std::chrono::steady_clock::now();
    const int rc = runServers(servers, seconds, rate, serverPort, 21, true);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const ProcStat after = procStat(mgr);
    stopReading.store(true);
    reader.join();
    int identified = 0;
    for (Controller& c : ctl) {
        identified += c.identified ? 1 : 0;
        if (c.fd >= 0)
            ::close(c.fd);
    }
    kill(mgr, SIGTERM);
    int status = 0;
    waitpid(mgr, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::sort(latUs.begin(), latUs.end());
    auto pct = [&](double p) {
        return latUs.empty() ? -1.0 : latUs[std::min(latUs.size() - 1, size_t(p * double(latUs.size())))];
    };
    std::printf("registry-load (manager process): servers %d, controllers %d (identified %d), %d s, rate %d/s/server\n",
                servers, controllers, identified, seconds, rate);
    std::printf("manager process: cpu %.2f s over %.1f s wall (%.1f%% of one core), peak memory %ld kB, exit %d\n",
                after.cpu - before.cpu, wall, 100.0 * (after.cpu - before.cpu) / wall, after.hwmKb,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("controllers: responses %ld, pushes %ld, clip pushes timed %zu, latency p50 %.0f us, p99 %.0f us\n",
                responses, pushes, latUs.size(), pct(0.50), pct(0.99));
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    long serversArg = 16, secondsArg = 60, rateArg = 5, clientsArg = 1, controllersArg = 50, net = g_net;
    std::string managerBin;
    kuvobench::FigureArgs("registry-load [--servers 16] [--seconds 60] [--rate 5] [--clients 1]\n"
                          "registry-load --manager-bin build/bin/KDS-QVRM [--controllers 50] [--net 0] ...\n"
                          "  load figure of the server registry: CPU time, peak memory and the delay from a\n"
                          "  server's update push to the clip push at the clients (see the source's head).\n")
        .option("--manager-bin", &managerBin)
        .option("--net", &net, 0, 255)
        .option("--controllers", &controllersArg, 0, 500)
        .option("--servers", &serversArg, 1, 200)
        .option("--seconds", &secondsArg, 1, 3600)
        .option("--rate", &rateArg, 1, 1000)
        .option("--clients", &clientsArg, 1, 100)
        .parse(argc, argv);
    g_net = int(net);
    const int servers = int(serversArg), seconds = int(secondsArg), rate = int(rateArg), clients = int(clientsArg),
              controllers = int(controllersArg);
    if (!managerBin.empty())
        return runExternal(managerBin, servers, controllers, seconds, rate);
    // A free port for the control listeners, the same on every address.
    uint16_t controlPort = 0;
    {
        SimControlServer probe;
        if (!probe.Start("127.0." + std::to_string(g_net) + ".2", 0))
            return 1;
        controlPort = probe.Port();
        probe.Stop();
    }

    QCoreApplication app(argc, argv);
    XAVCServer::ProtocolSettings ps = XAVCServer::GetProtocolSettings();
    ps.controlPort = controlPort;
    XAVCServer::SetProtocolSettings(ps);
    LatencySink sink;
    QVRDeviceManager::setPushSink(&sink);
    auto mgr = std::make_unique<QVRDeviceManager>(0);
    if (!mgr->isListening())
        return 1;
    const uint16_t port = uint16_t(mgr->listenPort());
    int registered = 0;
    QObject::connect(mgr.get(), &QVRDeviceManager::sigNewServer, mgr.get(), [&](QString id, QString) {
        ++registered;
        for (int c = 0; c < clients; ++c)
            mgr->registerNotification(id, QStringLiteral("load-%1-%2").arg(id).arg(c), 1);
    });

    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
        _exit(runServers(servers, seconds, rate, port, controlPort));

    const double cpu0 = kuvobench::CpuSeconds();
    QElapsedTimer t;
    t.start();
    const qint64 limit = qint64(seconds + 10) * 1000;
    int status = 0;
    bool done = false;
    for (long round = 0; round < 10000000L && t.elapsed() < limit; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (waitpid(child, &status, WNOHANG) == child) {
            done = true;
            break;
        }
        QThread::msleep(5);
    }
    if (!done) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    const double wall = t.elapsed() / 1000.0;
    const double cpu = kuvobench::CpuSeconds() - cpu0;
    std::vector<double> lat = sink.latencies();
    std::sort(lat.begin(), lat.end());
    auto pct = [&](double p) { return lat.empty() ? -1.0 : lat[std::min(lat.size() - 1, size_t(p * double(lat.size())))]; };
    std::printf("registry-load: servers %d (registered %d), clients/server %d, %d s, rate %d/s/server\n", servers,
                registered, clients, seconds, rate);
    std::printf("manager side: cpu %.2f s over %.1f s wall (%.1f%% of one core), peak memory %ld kB\n", cpu, wall,
                100.0 * cpu / wall, peakKb());
    std::printf("clip pushes fanned out: %zu, deliveries %ld, latency p50 %.0f us, p99 %.0f us, max %.0f us\n",
                lat.size(), sink.m_delivered.load(), pct(0.50), pct(0.99), lat.empty() ? -1.0 : lat.back());
    mgr.reset();
    QVRDeviceManager::setPushSink(nullptr);
    return 0;
}
