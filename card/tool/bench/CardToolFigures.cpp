// cardtool-figures: the card tool's figures on a simulated QTX-60 in this
// process: the DMA checks' rates (0x1800000 bytes, both DMA modes), file
// buffering MB/s per buffering mode, and the time from an error report of
// the card to its printed line (p50/p99); the load average beside them.
//   cardtool-figures [dma-loops (20)] [reports (200)]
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
#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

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

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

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

} // namespace

int main(int argc, char** argv)
{
    long loops = 20;
    long reports = 200;
    kuvobench::FigureArgs("cardtool-figures [DMA-LOOPS] [REPORTS]\n"
                          "  DMA-LOOPS  loops of each DMA check (default 20)\n"
                          "  REPORTS    status reports read (default 200)\n")
        .count(&loops, 1, 100000)
        .count(&reports, 1, 1000000)
        .parse(argc, argv);
    char folder[] = "/tmp/cardtool-figures-XXXXXX";
    if (!::mkdtemp(folder) || ::chdir(folder) != 0)
        return 2;
    std::fprintf(stderr, "load average before: %s\n", LoadAverage().c_str());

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
                 Percentile(ms, 0.5), Percentile(ms, 0.99), ms.size(), reports);
    std::fprintf(stderr, "load average after: %s\n", LoadAverage().c_str());
    return 0;
}
