// Round trip of a synchronous request against the fake manager on loopback.
// Reports the median and 99th percentile latency as counters.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDataStream>

#include <algorithm>
#include <chrono>
#include <vector>

#include "FakeManager.h"
#include "QVRMClient.h"

namespace {

void BM_SyncRequestRoundTrip(benchmark::State &state) {
    sim::FakeManager mgr;
    if (!mgr.start()) {
        state.SkipWithError("fake manager did not start");
        return;
    }
    QByteArray answer;
    {
        QDataStream ds(&answer, QIODevice::WriteOnly);
        qvr::setupStream(ds);
        ds << true;
    }
    mgr.setReply(38, qvr::StatusSuccess, answer);
    qvr::QVRMClient client(nullptr);
    if (!client.connectToManager(mgr.address().toString(), mgr.port()) || !client.identify()) {
        state.SkipWithError("connect/identify failed");
        return;
    }
    const QByteArray payload = [] {
        QByteArray b;
        QDataStream ds(&b, QIODevice::WriteOnly);
        qvr::setupStream(ds);
        ds << QStringLiteral("0a1b2c3d") << QStringLiteral("PL01");
        return b;
    }();
    std::vector<double> us;
    us.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        qvr::QVRMReply r;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = client.sendRequest(38, payload, false, &r);
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("request failed");
            break;
        }
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["max_us"] = us.back();
}

}  // namespace

BENCHMARK(BM_SyncRequestRoundTrip)->Iterations(5000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
