// Prints the time from queueing a play-speed command to the simulated
// server receiving its last SITE line, over 1,000 commands on loopback
// (p50 and p99). Each command is queued only once the previous one arrived
// and the spacing the queue keeps between two speed commands of a port has
// passed, so no command waits for that spacing: the figure is the command's
// own way through the queue, the connection and the server.

#include "CmdProcThread.h"
#include "FigureArgs.h"
#include "ProtocolSettings.h"
#include "ServerCtrlModule.h"
#include "SimControlServer.h"
#include "SimServerModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    kuvobench::FigureArgs("ServerControlSpeedFigure\n"
                          "  queued play-speed command to its SITE line at the simulated server, p50 and\n"
                          "  p99 over 1,000 commands; takes no arguments.\n")
        .parse(argc, argv);
    QCoreApplication app(argc, argv);
    auto model = std::make_shared<SimServerModel>();
    model->SetPortType(1, 2);
    model->LoadFile(1, "CLP20240101120000000");
    SimControlServer sim(model);
    if (!sim.Start("127.0.0.2", 0)) {
        std::fprintf(stderr, "simulated server did not start\n");
        return 1;
    }
    XAVCServer::ProtocolSettings s = XAVCServer::GetProtocolSettings();
    s.controlPort = sim.Port();
    XAVCServer::SetProtocolSettings(s);
    ServerCtrlModule module;
    module.Initialize(nullptr);
    if (!module.OpenXAVCServer(QStringLiteral("127.0.0.2"), 18)) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    // Settle: feed play mode and muting states reach their steady values.
    module.SetPlaySpeed(1, 50, 2, 0, false);
    const int kCount = 1000;
    std::vector<double> us;
    us.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        const int speed = (i % 2) ? 50 : -50;
        model->ClearReceived();
        // Past the spacing of two speed commands (and a little more).
        std::this_thread::sleep_for(std::chrono::milliseconds(CmdProcThread::kSpeedAfterSpeedMs + 5));
        const auto t0 = std::chrono::steady_clock::now();
        module.SetPlaySpeed(1, speed, 2, 0, true);
        bool got = false;
        for (int spin = 0; spin < 200000 && !got; ++spin) {
            for (const SimSiteCommand& c : model->SiteCommands())
                if (c.kind == "Variable" && c.speed == speed * 10)
                    got = true;
            if (!got)
                model->WaitForSiteCommands(model->SiteCommands().size() + 1, 5);
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (!got) {
            std::fprintf(stderr, "command %d did not arrive\n", i);
            return 1;
        }
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    module.CloseXAVCServer();
    sim.Stop();
    std::sort(us.begin(), us.end());
    std::printf("speed command, queue -> last SITE line at the simulated server, %d commands:\n", kCount);
    std::printf("  p50 %.0f us   p99 %.0f us   max %.0f us\n", us[kCount / 2], us[kCount * 99 / 100], us.back());
    return 0;
}
