// One SITE DISK speed command and its "200 " reply, manager to simulated
// server over loopback.
#include <benchmark/benchmark.h>

#include "ProtocolSettings.h"
#include "SimControlServer.h"
#include "XAVCServerClass.h"

namespace {

void BM_VariableRoundTrip(benchmark::State& state) {
    SimControlServer sim;
    if (!sim.Start("127.0.0.2", 0)) {
        state.SkipWithError("simulated server did not start");
        return;
    }
    XAVCServer::ProtocolSettings s;
    s.controlPort = sim.Port();
    XAVCServer::SetProtocolSettings(s);
    XAVCServer::XAVCServerClass server;
    if (server.Open("127.0.0.2", 0) != 0) {
        state.SkipWithError("login failed");
        return;
    }
    int32_t speed = 100;
    for (auto _ : state) {
        if (!server.Variable(0, speed, 0)) state.SkipWithError("command failed");
        speed = speed == 100 ? -200 : 100;
    }
    server.Close();
}
BENCHMARK(BM_VariableRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
