// Memory of the server registry under many push connections that never say
// hello (in one process: the registry on a free port, the connections made
// to it from 127.0.0.1). Reports the resident memory before and with the
// connections, the threads, and how many connections the registry still
// holds open.
//
//   build/bench/SilentServerConnectionsBench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "QVRDeviceManager.h"

namespace {

// A field of /proc/self/status ("VmRSS", "Threads"), in its own unit.
long statusField(const std::string& name)
{
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == name + ":") {
            in >> value;
            return value;
        }
        std::getline(in, key);
    }
    return -1;
}

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Still open from our side and not closed by the registry.
bool heldOpen(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 0)
        return true;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
}

void BM_SilentServerConnections(benchmark::State& state)
{
    const int count = int(state.range(0));
    rlimit rl{};
    ::getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = std::max<rlim_t>(rl.rlim_cur, std::min<rlim_t>(rl.rlim_max, rlim_t(2 * count + 256)));
    ::setrlimit(RLIMIT_NOFILE, &rl);
    for (auto _ : state) {
        QVRDeviceManager registry(0);
        if (!registry.isListening()) {
            state.SkipWithError("registry did not listen");
            return;
        }
        pump(200);
        const long rssBefore = statusField("VmRSS");
        const long threadsBefore = statusField("Threads");
        std::vector<int> fds;
        for (int i = 0; i < count; ++i) {
            const int fd = connectTo(registry.listenPort());
            if (fd >= 0)
                fds.push_back(fd);
            if (i % 50 == 0)
                pump(5);
        }
        pump(1500);
        const long rssWith = statusField("VmRSS");
        const long threadsWith = statusField("Threads");
        int open = 0;
        for (int fd : fds)
            open += heldOpen(fd) ? 1 : 0;
        state.counters["rss_before_MB"] = double(rssBefore) / 1024.0;
        state.counters["rss_with_MB"] = double(rssWith) / 1024.0;
        state.counters["rss_added_MB"] = double(rssWith - rssBefore) / 1024.0;
        state.counters["threads_added"] = double(threadsWith - threadsBefore);
        state.counters["connections_made"] = double(fds.size());
        state.counters["held_open"] = double(open);
        for (int fd : fds)
            ::close(fd);
        pump(500);
    }
}

BENCHMARK(BM_SilentServerConnections)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
