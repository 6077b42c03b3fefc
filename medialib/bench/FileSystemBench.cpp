// Figures of the file-system services: copy MB/s beside cp, watch latency
// from a write to its batch (p50/p99), and "ipe:" read MB/s through the
// simulated file server beside a local read, with the load average.
//   build/bench/FileSystemBench [MiB]
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "FigureArgs.h"
#include "IpeByteStream.h"
#include "IpeFileServer.h"
#include "core/Utf8Text.h"
#include "fs/KuFileOperations.h"
#include "fs/KuFileSystemManager.h"
#include "FigureStats.h"

namespace fsys = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double ReadAll(const std::u16string& path, int64_t size, int64_t chunk, bool bypass)
{
    CIpeByteStream stream(path.c_str(), false);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(chunk));
    const auto start = Clock::now();
    int64_t done = 0;
    while (done < size && !stream.fail()) {
        stream.read(buffer.data(), std::min(chunk, size - done), bypass);
        done += stream.gcount();
        if (stream.gcount() == 0)
            break;
    }
    const double seconds = Seconds(start);
    return done == size ? size / 1048576.0 / seconds : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    long mibCount = 256;
    kuvobench::FigureArgs("FileSystemBench [MIB]\n"
                          "  copy of a MIB-MiB file (default 256) beside cp, watch latency and \"ipe:\" reads.\n")
        .count(&mibCount, 1, 65536)
        .parse(argc, argv);
    const int64_t mib = mibCount;
    const fsys::path folder = fsys::temp_directory_path() / ("kuvo-fsbench-" + std::to_string(::getpid()));
    fsys::create_directories(folder / "served");
    const fsys::path source = folder / "served/source.bin";
    {
        std::ofstream out(source, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 31);
        for (int64_t i = 0; i < mib; ++i)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    const int64_t size = mib << 20;
    std::printf("load average before: %s\n", kuvobench::LoadAverage().c_str());

    auto start = Clock::now();
    KuCopyFile(FromUtf8(source.string()), FromUtf8((folder / "copy.bin").string()), false);
    const double ours = mib / Seconds(start);
    start = Clock::now();
    std::system(("cp '" + source.string() + "' '" + (folder / "cp.bin").string() + "'").c_str());
    const double cp = mib / Seconds(start);
    std::printf("copy %lld MiB: KuCopyFile %.0f MB/s, cp %.0f MB/s\n", static_cast<long long>(mib), ours, cp);

    // Watch latency: a file written, then the batch that names it.
    fsys::create_directories(folder / "watched");
    std::mutex lock;
    std::condition_variable seen;
    std::string wanted;
    bool arrived = false;
    KuFileSystem::IWatchFolder::Subscription handle;
    KuAddFolderWatch(FromUtf8((folder / "watched").string()),
                     [&](std::shared_ptr<KuFileSystem::IWatchFolder>, KuFileSystem::IWatchFolder::BatchPtr batch) {
                         if (!batch)
                             return;
                         std::lock_guard<std::mutex> hold(lock);
                         for (const auto& entry : *batch)
                             arrived = arrived || ToUtf8(entry.first) == wanted;
                         seen.notify_all();
                     },
                     handle);
    std::vector<double> latencies;
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> hold(lock);
            wanted = "f" + std::to_string(i);
            arrived = false;
        }
        const auto written = Clock::now();
        std::ofstream(folder / "watched" / ("f" + std::to_string(i))) << "x";
        std::unique_lock<std::mutex> hold(lock);
        if (seen.wait_for(hold, std::chrono::seconds(2), [&] { return arrived; }))
            latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - written).count());
    }
    KuRemoveFolderWatch(handle);
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty())
        std::printf("watch latency over %zu writes: p50 %.0f us, p99 %.0f us\n", latencies.size(),
                    latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100]);

    simipe::IpeFileServer server((folder / "served").string());
    server.Start("127.0.0.2");
    const std::u16string remote = FromUtf8("ipe://127.0.0.2:" + std::to_string(server.Port()) + "/source.bin");
    const std::u16string local = FromUtf8(source.string());
    std::printf("read %lld MiB in 64 KiB reads: ipe %.0f MB/s, local %.0f MB/s\n", static_cast<long long>(mib),
                ReadAll(remote, size, 65536, false), ReadAll(local, size, 65536, false));
    std::printf("read %lld MiB in 4 MiB reads: ipe %.0f MB/s, local %.0f MB/s\n", static_cast<long long>(mib),
                ReadAll(remote, size, 4 << 20, true), ReadAll(local, size, 4 << 20, true));
    server.Stop();
    std::printf("load average after: %s\n", kuvobench::LoadAverage().c_str());
    fsys::remove_all(folder);
    return 0;
}
