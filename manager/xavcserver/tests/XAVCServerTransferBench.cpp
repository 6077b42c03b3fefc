// Server-to-server transfer throughput between two simulated servers on
// loopback: the manager starts the transfer and waits for its end; the
// source server makes the file's bytes on the fly, the destination keeps
// only their size and digest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "ProtocolSettings.h"
#include "SimControlServer.h"
#include "SimDataDigest.h"
#include "XAVCServerClass.h"

namespace {

class EndWaiter : public XAVCServer::FileTransferCallback {
public:
    void OnTransferComplete(int32_t, int32_t result) override { Set(result); }
    void OnTransferError(int32_t, int32_t result) override { Set(result); }
    void OnTransferAbort(int32_t, int32_t result) override { Set(result); }
    int32_t Wait(int timeoutMs) {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_result >= 0; });
        const int32_t r = m_result;
        m_result = -1;
        return r;
    }

private:
    void Set(int32_t result) {
        std::lock_guard<std::mutex> g(m_lock);
        m_result = result;
        m_cv.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_cv;
    int32_t m_result = -1;
};

XAVCServer::TransferEndpoint Endpoint(const char* host, const char* name) {
    XAVCServer::TransferEndpoint e;
    std::strncpy(e.host, host, sizeof e.host - 1);
    std::strncpy(e.fileName, name, sizeof e.fileName - 1);
    return e;
}

void BM_ServerToServerTransfer(benchmark::State& state) {
    const uint64_t size = uint64_t(state.range(0));
    SimControlServer source, dest;
    if (!source.Start("127.0.0.2", 0) || !dest.Start("127.0.0.3", source.Port())) {
        state.SkipWithError("simulated servers did not start");
        return;
    }
    XAVCServer::ProtocolSettings s;
    s.controlPort = source.Port();
    XAVCServer::SetProtocolSettings(s);
    source.Model()->PutGeneratedFile("BENCH.MXF", size);

    XAVCServer::XAVCServerClass server;
    if (server.Open("127.0.0.3", 0) != 0) {
        state.SkipWithError("login failed");
        return;
    }
    EndWaiter waiter;
    server.SetTransferCallback(&waiter);
    int n = 0;
    for (auto _ : state) {
        const std::string name = "IPT" + std::to_string(n++) + ".MXF";
        XAVCServer::TransferIds ids;
        if (server.FileTransferWithCallback(Endpoint("127.0.0.2", "BENCH.MXF"), Endpoint("127.0.0.3", name.c_str()),
                                            ids) != 0 ||
            waiter.Wait(600000) != 0) {
            state.SkipWithError("transfer failed");
            break;
        }
        state.PauseTiming();
        SimStoredFile copy;
        if (!dest.Model()->File(name, copy) || copy.size != size) state.SkipWithError("file incomplete");
        dest.Model()->RemoveFile(name);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    server.SetTransferCallback(nullptr);
    server.Close();
}
BENCHMARK(BM_ServerToServerTransfer)
    ->Arg(int64_t(1) << 30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

// The same for a file that is checked byte for byte by digest afterwards.
void BM_ServerToServerTransferVerified(benchmark::State& state) {
    const uint64_t size = uint64_t(state.range(0));
    SimControlServer source, dest;
    if (!source.Start("127.0.0.2", 0) || !dest.Start("127.0.0.3", source.Port())) {
        state.SkipWithError("simulated servers did not start");
        return;
    }
    XAVCServer::ProtocolSettings s;
    s.controlPort = source.Port();
    XAVCServer::SetProtocolSettings(s);
    source.Model()->PutGeneratedFile("BENCH.MXF", size);
    XAVCServer::XAVCServerClass server;
    if (server.Open("127.0.0.3", 0) != 0) {
        state.SkipWithError("login failed");
        return;
    }
    EndWaiter waiter;
    server.SetTransferCallback(&waiter);
    for (auto _ : state) {
        XAVCServer::TransferIds ids;
        if (server.FileTransferWithCallback(Endpoint("127.0.0.2", "BENCH.MXF"), Endpoint("127.0.0.3", "V.MXF"), ids) !=
                0 ||
            waiter.Wait(600000) != 0)
            state.SkipWithError("transfer failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    SimStoredFile copy;
    if (!dest.Model()->File("V.MXF", copy) || copy.size != size || copy.digest != SimData::PatternDigest(size))
        state.SkipWithError("bytes differ");
    server.SetTransferCallback(nullptr);
    server.Close();
}
BENCHMARK(BM_ServerToServerTransferVerified)
    ->Arg(int64_t(1) << 30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
