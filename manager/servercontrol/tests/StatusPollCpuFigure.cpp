// Prints the processor time that the status polling of 16 idle servers
// costs the manager: 16 server control modules, each with its status thread
// sensing every tick, against 16 simulated servers on 127.0.0.2 to
// 127.0.0.17. The simulated servers run in a child process so that only the
// modules' own work is counted.
//
// Usage: ServerControlStatusPollFigure [seconds]   (default 20)

#include "FigureArgs.h"
#include "ProtocolSettings.h"
#include "ServerCtrlModule.h"
#include "ServerStatuDelegate.h"
#include "SimControlServer.h"
#include "SimServerModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kServers = 16;

std::string addressOf(int i) { return "127.0.0." + std::to_string(2 + i); }

// Child: the simulated servers, all on one port number. Writes the port (0
// on failure) and then serves until it is terminated.
[[noreturn]] void runServers(int writeFd)
{
    std::vector<std::shared_ptr<SimServerModel>> models;
    std::vector<std::unique_ptr<SimControlServer>> servers;
    uint16_t port = 0;
    for (int attempt = 0; attempt < 10 && port == 0; ++attempt) {
        servers.clear();
        models.clear();
        bool all = true;
        uint16_t wanted = 0;
        for (int i = 0; i < kServers && all; ++i) {
            auto m = std::make_shared<SimServerModel>();
            m->SetSerial(0x12000100u + uint32_t(i));
            m->SetSystemFrequency(4);
            const uint8_t types[8] = {1, 2, 1, 2, 2, 2, 2, 2};
            for (int p = 0; p < 8; ++p)
                m->SetPortType(p, types[p]);
            auto s = std::make_unique<SimControlServer>(m);
            all = s->Start(addressOf(i), wanted);
            if (all && wanted == 0)
                wanted = s->Port();
            models.push_back(m);
            servers.push_back(std::move(s));
        }
        if (all)
            port = wanted;
    }
    if (write(writeFd, &port, sizeof port) != sizeof port)
        _exit(1);
    close(writeFd);
    for (;;)
        pause();
}

struct Usage
{
    double user = 0, system = 0;
    long switches = 0;   // voluntary: waits for a reply or for the next tick
};

Usage usage()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6,
            double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6, u.ru_nvcsw};
}

class Quiet : public ServerStatuDelegate
{
};

} // namespace

int main(int argc, char** argv)
{
    long secondsArg = 20;
    kuvobench::FigureArgs("ServerControlStatusPollFigure [SECONDS]\n"
                          "  processor time of the status polling of 16 idle simulated servers, measured\n"
                          "  over SECONDS (default 20, at least 2).\n")
        .count(&secondsArg, 2, 86400)
        .parse(argc, argv);
    const int seconds = int(secondsArg);
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        close(fds[0]);
        runServers(fds[1]);
    }
    close(fds[1]);
    uint16_t port = 0;
    const bool got = read(fds[0], &port, sizeof port) == sizeof port;
    close(fds[0]);
    auto stopChild = [&] {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
    };
    if (!got || port == 0) {
        std::fprintf(stderr, "simulated servers did not start\n");
        stopChild();
        return 1;
    }

    QCoreApplication app(argc, argv);
    XAVCServer::ProtocolSettings s = XAVCServer::GetProtocolSettings();
    s.controlPort = port;
    XAVCServer::SetProtocolSettings(s);

    Quiet owner;
    std::vector<std::unique_ptr<ServerCtrlModule>> modules;
    for (int i = 0; i < kServers; ++i) {
        auto m = std::make_unique<ServerCtrlModule>();
        m->Initialize(&owner);
        if (!m->OpenXAVCServer(QString::fromStdString(addressOf(i)), 18)) {
            std::fprintf(stderr, "server %s did not open\n", addressOf(i).c_str());
            for (auto& opened : modules)
                opened->CloseXAVCServer();
            stopChild();
            return 1;
        }
        modules.push_back(std::move(m));
    }
    // Let the first deeper levels pass, then measure idle polling.
    QThread::sleep(2);
    const Usage u0 = usage();
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(ulong(seconds));
    const Usage u1 = usage();
    const double user = u1.user - u0.user, system = u1.system - u0.system;
    const double cpu = user + system;
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    int connected = 0;
    for (auto& m : modules)
        connected += m->isConnected() ? 1 : 0;
    for (auto& m : modules)
        m->CloseXAVCServer();
    stopChild();

    std::printf("Status polling of %d idle simulated servers (%d still connected)\n", kServers, connected);
    std::printf("  measured: %.1f s wall, %.3f s process CPU (%.3f s user, %.3f s system), "
                "%.0f waits a second\n",
                elapsed, cpu, user, system, double(u1.switches - u0.switches) / elapsed);
    std::printf("  CPU seconds per minute of polling: %.3f (%.2f %% of one core)\n", cpu * 60.0 / elapsed,
                100.0 * cpu / elapsed);
    std::printf("  per server: %.4f CPU seconds per minute\n", cpu * 60.0 / elapsed / kServers);
    return 0;
}
