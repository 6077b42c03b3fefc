// cardtool-stream-figures: the streaming engines in this process on a
// simulated QTX-60 reached through the card driver, 1080 frames of 10-bit
// 4:2:2 (5,529,600 bytes):
//  - capture (CRsIn) and playout (CBbOut) with the frame clock free-running
//    at 1080 59.94 (30000/1001 frames a second) for SECONDS: frames, drops,
//    p99 frame interval, share of a core;
//  - the same stepped as fast as the tool takes frames (a paced clock that
//    waits for each frame to be read);
//  - proxy encoding (CPrxyIn, preset 0x54) frames a second, paced.
// The load average is printed beside them.
//   cardtool-stream-figures [SECONDS (30)] [PROXY-FRAMES (120)]
#include "engines/CBbOut.h"
#include "engines/CLogMng.h"
#include "engines/CPrxyIn.h"
#include "engines/CRsIn.h"

#include "FigureArgs.h"

#include <simcard/SimPciBus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include "FigureStats.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRate = 30000.0 / 1001.0;
constexpr int kWidth = 1920, kHeight = 1080;

struct Rig
{
    Rig() : card(std::make_shared<simcard::SimCard>(0x90C0)), firmware(card->startFirmware())
    {
        if (bus.addCard(card) < 0) {
            std::fprintf(stderr, "the simulated card was not plugged\n");
            std::exit(1);
        }
        lib = CreateKvbIfLib(2);
        int count = 0;
        lib->Initialise(0, nullptr, &count);
        records.resize(static_cast<size_t>(count));
        lib->Initialise(0, records.data(), &count);
        log.Open("stream-figures", 1, 0, 1);
        log.Start(1);
    }
    ~Rig()
    {
        card->runFrames(0);
        log.Stop(1000);
    }
    const cardlib::ResourceRecord* Named(const char* name)
    {
        for (const auto& r : records)
            if (std::strcmp(r.name, name) == 0)
                return &r;
        std::fprintf(stderr, "no resource %s\n", name);
        std::exit(1);
    }
    boost::shared_ptr<cardlib::IQtx60RscSdi> Sdi(const char* name)
    {
        boost::shared_ptr<cardlib::IQtx60RscSdi> r;
        lib->GetRscSdi(r, Named(name));
        return r;
    }
    boost::shared_ptr<cardlib::IQtx60RscData> Data(const char* name)
    {
        boost::shared_ptr<cardlib::IQtx60RscData> r;
        lib->GetRscData(r, Named(name));
        return r;
    }
    void Clock(double fps, uint32_t pacedMs)
    {
        card->setPacedClock(pacedMs);
        card->runFrames(fps);
    }
    simcard::SimPciBus bus;
    std::shared_ptr<simcard::SimCard> card;
    simcard::SimFirmware& firmware;
    boost::shared_ptr<cardlib::IQtx60Lib> lib;
    std::vector<cardlib::ResourceRecord> records;
    CLogMng log;
};

// Polls a counter for the run's length: increments, the intervals between
// them, the process's CPU time.
struct Run
{
    uint64_t count = 0;
    double seconds = 0, cpu = 0;
    std::vector<double> intervalsMs;
};

template <typename Counter>
Run Measure(Counter counter, double seconds)
{
    Run run;
    const uint64_t first = counter();
    const double cpu0 = kuvobench::CpuSeconds();
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    uint64_t last = first;
    auto lastAt = t0;
    bool seen = false;
    while (Clock::now() < end) {
        const uint64_t now = counter();
        if (now != last) {
            const auto at = Clock::now();
            if (seen)
                run.intervalsMs.push_back(std::chrono::duration<double, std::milli>(at - lastAt).count() /
                                          static_cast<double>(now - last));
            seen = true;
            last = now;
            lastAt = at;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    run.count = counter() - first;
    run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    run.cpu = kuvobench::CpuSeconds() - cpu0;
    return run;
}

void Print(const char* what, const Run& r, long long drops)
{
    std::fprintf(stderr, "%-30s %6llu frames %7.2f frames/s drops %4lld p99 interval %7.2f ms core %5.1f%%\n",
                 what, static_cast<unsigned long long>(r.count), r.count / r.seconds, drops,
                 kuvobench::Percentile(r.intervalsMs, 0.99), 100.0 * r.cpu / r.seconds);
}

// Capture of input 0 without files; drops = input frames the card made that
// the capture did not take.
void Capture(double seconds, bool paced)
{
    Rig r;
    CRsIn in(r.Sdi("QTX60_SDI_IO1"), &r.log);
    in.SetLogLevel(0);
    in.SetBbParam(kWidth, kHeight, 2, 0x20, 0, 3, 3);
    if (in.Init(nullptr, 2, 1, 0, -1, 0, 0, 2, 64u << 20, nullptr, nullptr, 1, nullptr) != 0 || in.Start(-1) != 0) {
        std::fprintf(stderr, "capture set-up failed\n");
        return;
    }
    r.Clock(paced ? 240 : kRate, paced ? 1000 : 0);
    // The capture opens its stream after a pause of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Frames made during that pause are taken first; the run starts after.
    const auto settle = Clock::now() + std::chrono::seconds(5);
    while (r.firmware.framesGenerated() > in.Captured() + 2 && Clock::now() < settle)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const uint32_t made0 = r.firmware.framesGenerated();
    const uint64_t taken0 = in.Captured();
    const Run run = Measure([&] { return in.Captured(); }, seconds);
    // The clock stops; frames still on their way are not counted as dropped.
    r.card->runFrames(0);
    const long long made = static_cast<long long>(r.firmware.framesGenerated() - made0);
    const auto late = Clock::now() + std::chrono::seconds(2);
    while (static_cast<long long>(in.Captured() - taken0) < made && Clock::now() < late)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const long long taken = static_cast<long long>(in.Captured() - taken0);
    in.Stop(-1, -1, 0, 5000);
    Print(paced ? "capture, paced" : "capture, 29.97 free-running", run,
          std::max(0LL, made - taken));
}

// Playout of a looping file of ten frames; drops = clock periods in which the
// output had no frame (free-running only: a paced clock waits for nothing here).
void Playout(double seconds)
{
    const std::string file = "stream-figures-" + std::to_string(::getpid()) + ".v210";
    {
        std::vector<char> frame(static_cast<size_t>(kWidth / 6 * 16) * kHeight, 0x40);
        std::ofstream out(file, std::ios::binary);
        for (int n = 0; n < 10; ++n)
            out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    }
    Rig r;
    CBbOut out(r.Sdi("QTX60_SDI_IO2"), r.Data("QTX60_DATA2"), &r.log);
    out.SetLogLevel(0);
    out.SetBbParam(kWidth, kHeight, 2, 0x20, 0, 0);
    // Mode 4: real time, the file looping.
    if (out.Init(file.c_str(), 2, 0, 4, 128u << 20, nullptr, nullptr, 1) != 0 || out.Start(-1) != 0) {
        std::fprintf(stderr, "playout set-up failed\n");
        ::unlink(file.c_str());
        return;
    }
    r.Clock(kRate, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Run run = Measure([&] { return out.SentCount(); }, seconds);
    out.Stop(-1, -1, 0, 5000);
    ::unlink(file.c_str());
    const long long periods = static_cast<long long>(run.seconds * kRate);
    Print("playout, 29.97 free-running", run, std::max(0LL, periods - static_cast<long long>(run.count)));
}

void Proxy(long frames)
{
    Rig r;
    boost::shared_ptr<cardlib::IQtx60RscCodec> codec;
    r.lib->GetRscCodec(codec, r.Named("QTX60_TESK_1"));
    CPrxyIn proxy(r.Sdi("QTX60_SDI_IO1"), r.Data("QTX60_DATA1"), codec, &r.log);
    proxy.SetLogLevel(0);
    proxy.SetBbParam(kWidth, kHeight, 2, 0, 0, 3);
    if (proxy.Init(nullptr, 2, 0x30, 2, 0, 0x54, frames, 64u << 20, nullptr, nullptr, 1) != 0 || proxy.Start() != 0) {
        std::fprintf(stderr, "proxy set-up failed\n");
        return;
    }
    r.Clock(240, 1000);
    const auto t0 = Clock::now();
    const double cpu0 = kuvobench::CpuSeconds();
    while (!proxy.Ended() && Clock::now() - t0 < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::fprintf(stderr, "%-30s %6llu frames %7.2f frames/s core %5.1f%%\n", "proxy encode (0x54), paced",
                 static_cast<unsigned long long>(proxy.EsCount()), proxy.EsCount() / s,
                 100.0 * (kuvobench::CpuSeconds() - cpu0) / s);
}

} // namespace

int main(int argc, char** argv)
{
    long seconds = 30, proxyFrames = 120;
    kuvobench::FigureArgs("cardtool-stream-figures [SECONDS] [PROXY-FRAMES]\n"
                          "  SECONDS       length of each capture and playout run (30)\n"
                          "  PROXY-FRAMES  pictures of the proxy run (120)\n")
        .count(&seconds, 1, 3600)
        .count(&proxyFrames, 1, 100000)
        .parse(argc, argv);
    std::fprintf(stderr, "load average before: %s\n", kuvobench::LoadAverage().c_str());
    Capture(static_cast<double>(seconds), false);
    Playout(static_cast<double>(seconds));
    Capture(static_cast<double>(seconds), true);
    Proxy(proxyFrames);
    std::fprintf(stderr, "load average after: %s\n", kuvobench::LoadAverage().c_str());
    return 0;
}
