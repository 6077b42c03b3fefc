// Cost of a trace call on the caller's thread, and lines per second that
// reach the file.
#include <KhErrLogApi.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path benchFolder()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "khlog-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        setenv("PROGRAMDATA", pattern.c_str(), 1);  // no level file of a real installation
        return fs::path(pattern);
    }();
    return folder;
}

long countLines(const fs::path& folder)
{
    long lines = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            ++lines;
    }
    return lines;
}

// One idbg_api call as the system's code makes it (thread id, tag, a number).
void BM_IdbgApiCall(benchmark::State& state)
{
    static CKhErrLogApi* log = nullptr;
    if (state.thread_index() == 0) {
        const fs::path root = benchFolder() / ("calls" + std::to_string(state.threads()));
        log = new CKhErrLogApi(root.c_str(), "HwErrLog", 30);
        g_pKhErrLogApi = log;
    }
    long i = 0;
    for (auto _ : state)
        idbg_api("[%04x] INFO <Bench> line %ld of the benchmark", 0x1a2b, i++);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        g_pKhErrLogApi = nullptr;
        state.counters["dropped"] = log->geterror() == -2 ? 1 : 0;
        delete log;
        log = nullptr;
    }
}
BENCHMARK(BM_IdbgApiCall)->Threads(1)->Threads(4)->UseRealTime();

// A disabled level: one pointer read and one comparison.
void BM_IdbgApi1Disabled(benchmark::State& state)
{
    const fs::path root = benchFolder() / "disabled";
    CKhErrLogApi log(root.c_str(), "HwErrLog", 30);
    g_pKhErrLogApi = &log;
    for (auto _ : state)
        idbg_api1("[%04x] skipped %d", 1, 2);
    g_pKhErrLogApi = nullptr;
}
BENCHMARK(BM_IdbgApi1Disabled);

// Lines written by `threads` writers, each pausing every 1000 lines, counted
// in the files after the object is gone (which drains the rest).
void BM_LinesReachingTheFile(benchmark::State& state)
{
    const int threads = int(state.range(0));
    constexpr long kLinesPerThread = 100000;
    long inFile = 0;
    long written = 0;
    int run = 0;
    for (auto _ : state) {
        const fs::path root = benchFolder() / ("sustained" + std::to_string(threads) + "-" + std::to_string(run++));
        auto* log = new CKhErrLogApi(root.c_str(), "HwErrLog", 30);
        g_pKhErrLogApi = log;
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([t] {
                for (long i = 0; i < kLinesPerThread; ++i) {
                    idbg_api("[%04x] INFO <Bench> sustained line %ld", t, i);
                    if (i % 1000 == 999)
                        std::this_thread::yield();
                }
            });
        for (auto& w : writers)
            w.join();
        g_pKhErrLogApi = nullptr;
        delete log;
        state.PauseTiming();
        inFile += countLines(root);
        written += threads * kLinesPerThread;
        fs::remove_all(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(inFile);
    state.counters["lines_in_file_per_s"] = benchmark::Counter(double(inFile), benchmark::Counter::kIsRate);
    state.counters["share_in_file"] = double(inFile) / double(written);
}
BENCHMARK(BM_LinesReachingTheFile)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(benchFolder(), ec);
    return 0;
}
