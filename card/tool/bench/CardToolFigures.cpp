// cardtool-figures: the card tool's figures on a simulated QTX-60 in this
// process: the DMA checks' rates (0x1800000 bytes, both DMA modes), file
// buffering MB/s per buffering mode, and the time from an error report of
// the card to its printed line (p50/p99), HD frames per second through the
// encode, decode and encode-decode engines (1080 at 59.94, the card stepped
// one frame as soon as the engine took the last), and the time of
// flash_normal_update writing and then skipping six 1 MiB images; the load
// average beside them.
//   cardtool-figures [dma-loops (20)] [reports (200)] [frames (120)]
#include "engines/Buffering.h"
#include "shell/CommandTable.h"

#include <simcard/SimPciBus.h>

#include "FigureArgs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>
#include "FigureStats.h"

namespace {

using Clock = std::chrono::steady_clock;

// Standard output goes through a pipe whose lines are kept with the time
// they arrived; the figures themselves go to standard error.
class OutputTap
{
public:
    OutputTap()
    {
        std::fflush(stdout);
        int fds[2];
        if (::pipe(fds) != 0)
            std::exit(2);
        m_saved = ::dup(1);
        ::dup2(fds[1], 1);
        ::close(fds[1]);
        m_read = fds[0];
        m_thread = std::thread([this] { Run(); });
    }
    ~OutputTap()
    {
        std::fflush(stdout);
        ::dup2(m_saved, 1);
        m_stop = true;
        m_thread.join();
        ::close(m_read);
    }
    // Arrival time of the first line holding text after `since`.
    bool Find(const std::string& text, Clock::time_point since, Clock::time_point* at, int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            {
                std::lock_guard<std::mutex> g(m_lock);
                for (const auto& l : m_lines)
                    if (l.second >= since && l.first.find(text) != std::string::npos) {
                        *at = l.second;
                        return true;
                    }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    }
    std::string Text()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::string all;
        for (const auto& l : m_lines)
            all += l.first + "\n";
        return all;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.clear();
    }

private:
    void Run()
    {
        std::string partial;
        while (!m_stop) {
            pollfd p{m_read, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(m_read, buffer, sizeof buffer);
            if (n <= 0)
                break;
            const auto now = Clock::now();
            partial.append(buffer, static_cast<size_t>(n));
            for (size_t eol; (eol = partial.find('\n')) != std::string::npos;) {
                std::lock_guard<std::mutex> g(m_lock);
                m_lines.emplace_back(partial.substr(0, eol), now);
                partial.erase(0, eol + 1);
            }
        }
    }
    int m_saved = -1, m_read = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::pair<std::string, Clock::time_point>> m_lines;
};

int Run(CCommandIf& context, const std::string& text)
{
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    return DispatchLine(context, line.data());
}

// The rate a DMA check printed, in MB/s.
double PrintedRate(const std::string& text, const char* label)
{
    const size_t at = text.rfind(label);
    if (at == std::string::npos)
        return 0;
    return std::atof(text.c_str() + at + std::strlen(label)) / 8;
}

// Steps the card's frame clock at a rate (1080 59.94 and twice that); after
// `slack` frames with nothing taken the next waits until the tool takes a picture
// (at most 200 ms: a pipeline filling does not stall the clock), so pictures
// are not overwritten on the card while the tool is behind. Until done()
// reaches the count or 60 s pass; frames per second from the first frame done
// to the last.
template <typename Done>
double RateAt(simcard::SimCard& card, double clock, long frames, int slack, Done done)
{
    uint64_t seen = 0;
    int idleSteps = 0;
    Clock::time_point first, last = Clock::now();
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / clock));
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    auto next = Clock::now(), waitUntil = next + std::chrono::milliseconds(200);
    while (seen < static_cast<uint64_t>(frames) && Clock::now() < deadline) {
        const uint64_t now = done();
        if (now > seen) {
            if (seen == 0)
                first = Clock::now();
            seen = now;
            last = Clock::now();
            idleSteps = 0;
        }
        const auto at = Clock::now();
        if (at >= next && (idleSteps < slack || at >= waitUntil)) {
            card.advanceFrames(1);
            ++idleSteps;
            next = std::max(next + period, at);
            waitUntil = at + std::chrono::milliseconds(200);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (seen < static_cast<uint64_t>(frames))
        std::fprintf(stderr, "  only %llu frames within 60 s\n", static_cast<unsigned long long>(seen));
    const double seconds = std::chrono::duration<double>(last - first).count();
    return seconds > 0 && seen > 1 ? (seen - 1) / seconds : 0;
}

uint64_t FileBytes(const char* name)
{
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    return in ? static_cast<uint64_t>(in.tellg()) : 0;
}

void CodecFigures(CCommandIf& context, simcard::SimCard& card, double clock, long frames)
{
    Run(context, "set_sdi 0 rx");
    simcard::SimFirmware& firmware = *card.firmware();
    Run(context, "enc_init hd.es -num " + std::to_string(frames) + " -log 0");
    // The encoder's buffer set-up gave the frame size. The encoder ends after
    // its count of frames: a frame stepped before the tool took the last
    // picture would lose one, so it goes a frame at a time.
    const uint64_t unit = firmware.frameBytes() + simcard::SimFirmware::kToyHeaderBytes;
    Run(context, "enc_start");
    const double encode = RateAt(card, clock, frames, 1, [&] { return FileBytes("hd.es") / unit; });
    Run(context, "enc_stop");
    // Pictures overwritten on the card before the tool took them would not
    // decode: only whole ones count.
    long whole = 0;
    {
        std::ifstream in("hd.es", std::ios::binary);
        std::vector<uint8_t> picture(unit), frame;
        while (in.read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(unit)))
            whole += simcard::SimFirmware::toyDecode(picture.data(), picture.size(), frame);
    }
    std::fprintf(stderr, "card clock %6.2f frames/s, %ld frames of %llu bytes:\n", clock, frames,
                 static_cast<unsigned long long>(unit));
    std::fprintf(stderr, "  encode through the tool:      %7.1f frames/s (%ld whole pictures in the file)\n", encode,
                 whole);

    const uint32_t decodedBefore = firmware.decodedPictures(1);
    Run(context, "dec_init hd.es -dst 1 -log 0");
    Run(context, "dec_start");
    const double decode = RateAt(card, clock, frames, 2, [&] { return firmware.decodedPictures(1) - decodedBefore; });
    Run(context, "dec_stop");
    std::fprintf(stderr, "  decode through the tool:      %7.1f frames/s\n", decode);

    const uint32_t loopBefore = firmware.decodedPictures(1);
    Run(context, "encdec_init -num " + std::to_string(frames) + " -log 0");
    Run(context, "encdec_start");
    const double loop = RateAt(card, clock, frames, 2, [&] { return firmware.decodedPictures(1) - loopBefore; });
    Run(context, "encdec_stop");
    std::fprintf(stderr, "  encode-decode loop (tool):    %7.1f frames/s\n", loop);
    ::unlink("hd.es");
    ::unlink("hd.es.idx");
}

void FlashFigures(CCommandIf& context)
{
    ::mkdir("flash_data", 0755);
    std::vector<char> image(1 << 20);
    uint32_t seed = 1;
    for (const char* name : {"loadimg.ihex", "SysCpu.ihex", "SubCpu.ihex", "pec4_ver.hexout", "SysCpu4K.ihex",
                             "SubCpu4K.ihex"}) {
        for (char& c : image)
            c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
        std::ofstream("image.raw", std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
        const std::string command = std::string("objcopy -I binary -O ihex image.raw flash_data/") + name;
        if (std::system(command.c_str()) != 0)
            return;
    }
    std::ofstream("flash_data/normal_version.h") << "#define NORMAL_MAJOR_VERSION 1\n#define NORMAL_MINOR_VERSION 2\n"
                                                    "#define NORMAL_BUILD_NUMBER 3\n";
    for (const char* run : {"first (every block written)", "second (every block the same)"}) {
        const auto start = Clock::now();
        const int result = Run(context, "flash_normal_update -path .");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::fprintf(stderr, "flash_normal_update %-30s %6.2f s (6 x 1 MiB + version block, result %d)\n", run,
                     seconds, result);
    }
    std::system("rm -rf flash_data image.raw");
}

} // namespace

int main(int argc, char** argv)
{
    long loops = 20;
    long reports = 200;
    long frames = 120;
    kuvobench::FigureArgs("cardtool-figures [DMA-LOOPS] [REPORTS] [FRAMES]\n"
                          "  DMA-LOOPS  loops of each DMA check (default 20)\n"
                          "  REPORTS    status reports read (default 200)\n"
                          "  FRAMES     HD frames through each codec engine (default 120)\n")
        .count(&loops, 1, 100000)
        .count(&reports, 1, 1000000)
        .count(&frames, 1, 100000)
        .parse(argc, argv);
    char folder[] = "/tmp/cardtool-figures-XXXXXX";
    if (!::mkdtemp(folder) || ::chdir(folder) != 0)
        return 2;
    std::fprintf(stderr, "load average before: %s\n", kuvobench::LoadAverage().c_str());

    simcard::SimPciBus bus;
    auto card = std::make_shared<simcard::SimCard>(0x90C0);
    card->startFirmware();
    if (bus.addCard(card) < 0)
        return 1;
    OutputTap tap;
    CCommandIf context(0);
    if (context.Open() != 0) {
        std::fprintf(stderr, "the card did not open\n");
        return 1;
    }

    // DMA checks: 0x1800000 bytes, common buffer (0) and scatter-gather (1).
    for (int mode = 0; mode <= 1; ++mode) {
        for (const char* command : {"pci_dma_chk_write inc", "pci_dma_chk_read 0x5a"}) {
            tap.Clear();
            const std::string line =
                std::string(command) + " " + std::to_string(loops) + " 0 1800000 " + std::to_string(mode);
            const auto start = Clock::now();
            Run(context, line);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::string text = tap.Text();
            std::fprintf(stderr, "%-22s mode %d: %8.1f MB/s printed (dmaTotal), %8.1f MB/s whole command\n", command,
                         mode, PrintedRate(text, "dmaTotal"), 0x1800000 / 1e6 * loops / seconds);
        }
    }

    // Buffering: a 256 MiB file read and written in each mode.
    const uint32_t fileBytes = 256u << 20, slot = 4u << 20;
    {
        std::vector<char> block(1 << 20, 'x');
        std::ofstream out("buffer.bin", std::ios::binary);
        for (uint32_t i = 0; i < fileBytes; i += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    std::vector<uint8_t> piece(slot);
    for (int mode = 0; mode <= 5; ++mode) {
        const int loop = mode >= 4, repeat = mode == 3;
        CDataInBuffering* in = nullptr;
        const auto start = Clock::now();
        if (CreateInBuffering(&in, 16 * slot, slot, "buffer.bin", loop, repeat, nullptr, 0) != 0)
            continue;
        uint64_t got = 0;
        for (int guard = 0; got < fileBytes && guard < 100000; ++guard) {
            in->fileReadReq();
            int drained = 0;
            in->WaitForPartialRdComp(slot, 10000, &drained);
            if (in->getData(piece.data(), slot, 1) == 0)
                got += slot;
            else if (drained)
                break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        delete in;
        std::fprintf(stderr, "buffering mode %d read:  %8.1f MB/s (%llu MiB)\n", mode, got / 1e6 / seconds,
                     static_cast<unsigned long long>(got >> 20));
    }
    {
        CDataOutBuffering* out = nullptr;
        const auto start = Clock::now();
        if (CreateOutBuffering(&out, nullptr, slot, 16 * slot, 0, "written.bin") == 0) {
            for (uint32_t done = 0; done < fileBytes;) {
                if (out->setData(piece.data(), slot, 0) == 0)
                    done += slot;
                out->fileWriteReq();
                out->WaitForPartialWrComp(1, 10000);
            }
            out->WaitForWrComp(1, 30000);
            out->Stop();
        }
        delete out;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::fprintf(stderr, "buffering write:         %8.1f MB/s\n", fileBytes / 1e6 / seconds);
    }
    ::unlink("buffer.bin");
    ::unlink("written.bin");

    // A card's error report to its printed line.
    std::vector<double> ms;
    for (int i = 0; i < reports; ++i) {
        const uint32_t code = 0x81000000u | static_cast<uint32_t>(i);
        char expected[64];
        std::snprintf(expected, sizeof expected, "code=%08x", code);
        const auto sent = Clock::now();
        card->injectResult(simcard::SimFirmware::report(0x20, code, 1, simcard::SimFirmware::kTagError));
        Clock::time_point at;
        if (tap.Find(expected, sent, &at, 5000))
            ms.push_back(std::chrono::duration<double, std::milli>(at - sent).count());
    }
    std::fprintf(stderr, "error report to printed line: p50 %.3f ms, p99 %.3f ms (%zu of %ld)\n",
                 kuvobench::Percentile(ms, 0.5), kuvobench::Percentile(ms, 0.99), ms.size(), reports);
    for (double clock : {60000.0 / 1001.0, 120.0})
        CodecFigures(context, *card, clock, frames);
    FlashFigures(context);
    std::fprintf(stderr, "load average after: %s\n", kuvobench::LoadAverage().c_str());
    return 0;
}
