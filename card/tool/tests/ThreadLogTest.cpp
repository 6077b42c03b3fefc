// Thread base and log manager.
#include "engines/CLogMng.h"
#include "engines/CThreadBase.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;
using tooltest::Eventually;

namespace {

// A body that records the words it woke with; its init result is settable.
class Recorder : public CThreadBase
{
public:
    ~Recorder() override { StopAllThreads(); }
    int initResult = 0;
    std::atomic<bool> bodyRan{false}, exitRan{false};
    std::mutex lock;
    std::vector<uint32_t> words;
    std::atomic<bool> holdFirst{false};
    std::atomic<bool> inBody{false};

protected:
    int ThreadInit(int) override { return initResult; }
    unsigned ThreadCore(int index) override
    {
        bodyRan = true;
        inBody = true;
        while (holdFirst)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (;;) {
            uint32_t w = 0;
            if (!WaitEvent(index, w, 5000))
                return 8;
            {
                std::lock_guard<std::mutex> g(lock);
                words.push_back(w);
            }
            if (w >= kSoftStop)
                return 0;
        }
    }
    int ThreadExit(int) override
    {
        exitRan = true;
        return 0;
    }
};

} // namespace

TEST(CardToolThreads, EventsAccumulateUntilTaken)
{
    Recorder r;
    r.holdFirst = true;
    ASSERT_EQ(r.StartThread(1, 1), 0);
    ASSERT_EQ(r.GoThread(1, 0), 0);
    ASSERT_TRUE(Eventually([&] { return r.inBody.load(); }));
    r.PostEvent(1, 1);
    r.PostEvent(1, 1);
    EXPECT_EQ(r.PeekEvent(1), 1u);
    r.holdFirst = false;
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> g(r.lock);
        return !r.words.empty();
    }));
    r.holdFirst = true;   // not looked at again
    r.PostEvent(1, CThreadBase::kSoftStop | 1);
    EXPECT_EQ(r.StopThread(1, 5000, 0), 0);
    std::lock_guard<std::mutex> g(r.lock);
    ASSERT_EQ(r.words.size(), 2u);
    EXPECT_EQ(r.words[0], 1u) << "two posts before the wait: one wake-up";
    EXPECT_EQ(r.words[1] & 0x40000001u, 0x40000001u) << "the stop seen with the work bit";
}

TEST(CardToolThreads, StartStopAndResults)
{
    {
        Recorder r;
        ASSERT_EQ(r.StartThread(0, 1), 0);
        EXPECT_EQ(r.StartThread(0, 1), 2) << "already running";
        EXPECT_EQ(r.StartMain(1), -1);
        EXPECT_EQ(r.StopThread(0, 5000, 0), 0) << "a thread waiting for go skips its body";
        EXPECT_FALSE(r.bodyRan);
        EXPECT_TRUE(r.exitRan);
        EXPECT_EQ(r.StopThread(0, 5000, 0), 2);
        ASSERT_EQ(r.StartThread(0, 1), 0) << "a joined slot starts again";
    }
    {
        Recorder r;
        r.initResult = 5;
        EXPECT_EQ(r.StartThread(2, 1), 3);
        EXPECT_EQ(r.GetThreadResult(2, 1), 5);
        EXPECT_EQ(r.GetThreadResult(4, 1), -1);
    }
    Recorder r;
    EXPECT_EQ(r.StartThread(4, 1), 1);
    EXPECT_EQ(r.GoThread(4, 0), 1);
    EXPECT_EQ(r.StopThread(4, 0, 0), 1);
    EXPECT_EQ(r.GoThread(3, 0), 2);
    EXPECT_EQ(r.SetPriority(4, 0), 1);
    EXPECT_EQ(r.SetPriority(0, 0), 2);
    ASSERT_EQ(r.StartMain(1), 0);
    EXPECT_EQ(r.SetPriority(0, 3), 3);
    EXPECT_EQ(r.SetPriority(0, -2), 0);
    uint32_t w = 123;
    EXPECT_EQ(r.WaitEvent(7, w, 0), 0);
    EXPECT_EQ(w, 0u);
}

TEST(CardToolThreads, TimedWaitsEndEmpty)
{
    Recorder r;
    uint32_t w = 99;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(r.WaitEvent(3, w, 300), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_EQ(w, 0u);
    r.PostEvent(3, 0x20);
    EXPECT_EQ(r.WaitEvent(3, w, 300), 1);
    EXPECT_EQ(w, 0x20u);
    EXPECT_EQ(r.PeekEvent(3), 0u) << "taken and cleared in one step";
}

namespace {

// A body that ignores its stop for a while: the stop times out, and the
// destructor's last join still finds it.
class Late : public CThreadBase
{
public:
    ~Late() override { StopAllThreads(100); }
    std::atomic<int> lateMs{400};
    std::atomic<bool> started{false};

protected:
    unsigned ThreadCore(int) override
    {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(lateMs.load()));
        return 7;
    }
};

} // namespace

TEST(CardToolThreads, LateBodiesAreJoinedNotFreedUnder)
{
    auto late = std::make_unique<Late>();
    ASSERT_EQ(late->StartMain(1), 0);
    ASSERT_TRUE(Eventually([&] { return late->started.load(); }));
    EXPECT_EQ(late->StopThread(0, 50, 1), -1) << "not ended in time: the slot stays running";
    EXPECT_TRUE(late->IsRunning(0));
    const auto start = std::chrono::steady_clock::now();
    late.reset();   // joins the late body instead of freeing it under it
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

namespace {

// Slot 0 ends a while after its stop; slot 1 stops slot 0 itself when told
// to, as an engine's feeding thread stops its receiving one.
class TwoStoppers : public CThreadBase
{
public:
    ~TwoStoppers() override { StopAllThreads(); }
    std::atomic<int> innerResult{-100};
    std::atomic<bool> stopping{false};

protected:
    unsigned ThreadCore(int index) override
    {
        uint32_t w = 0;
        if (!WaitEvent(index, w, 20000))
            return 8;
        if (index == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return 0;
        }
        stopping = true;
        innerResult = StopThread(0, 20000, 0);
        return 0;
    }
};

} // namespace

TEST(CardToolThreads, ASlotStoppedFromTwoThreadsIsJoinedOnce)
{
    // Both stoppers wait for slot 0's end and then join it: one joins, the
    // other finds it joined (before, the second join threw and ended the
    // program).
    for (int round = 0; round < 5; ++round) {
        TwoStoppers t;
        ASSERT_EQ(t.StartThread(0, 1), 0);
        ASSERT_EQ(t.GoThread(0, 0), 0);
        ASSERT_EQ(t.StartThread(1, 1), 0);
        ASSERT_EQ(t.GoThread(1, 0), 0);
        t.PostEvent(1, CThreadBase::kWork);
        ASSERT_TRUE(Eventually([&] { return t.stopping.load(); }));
        const int outer = t.StopThread(0, 20000, 0);
        EXPECT_TRUE(outer == 0 || outer == 2) << outer;
        EXPECT_EQ(t.StopThread(1, 20000, 0), 0);
        EXPECT_TRUE(t.innerResult == 0 || t.innerResult == 2) << t.innerResult;
        EXPECT_FALSE(t.IsRunning(0));
    }
}

// ---------------------------------------------------------------- log manager

namespace {

// A log whose writer is held until released.
class HeldLog : public CLogMng
{
public:
    std::atomic<bool> hold{true};

protected:
    unsigned ThreadCore(int index) override
    {
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return CLogMng::ThreadCore(index);
    }
};

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> out;
    std::string text = tooltest::ReadFileText(path), line;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return out;
}

} // namespace

TEST(CardToolLog, AFullRingEndsWithItsMarker)
{
    auto log = std::make_unique<HeldLog>();
    ASSERT_EQ(log->Open("held", 1, 0, 1), 0);
    ASSERT_EQ(log->Start(1), 0);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(LogPrintf(log.get(), 0, "line %d", i), 0);
    EXPECT_EQ(log->LostCount(), 46);
    log->hold = false;
    ASSERT_TRUE(Eventually([&] { return Lines("held.log").size() == 255; }));
    EXPECT_EQ(log->Stop(3000), 0);
    const auto lines = Lines("held.log");
    ASSERT_EQ(lines.size(), 255u);
    EXPECT_NE(lines[0].find("00000000 line 0\r"), std::string::npos) << lines[0];
    EXPECT_NE(lines[253].find("line 253\r"), std::string::npos);
    EXPECT_NE(lines[254].find("00000000 Error Full\r"), std::string::npos) << lines[254];
    EXPECT_EQ(log->Write(0, 1, "after stop"), -1);
}

TEST(CardToolLog, LineFormatCutsAndConsole)
{
    CLogMng log;
    ASSERT_EQ(log.Open("fmt", 0, 0, 1), 0) << "maxFiles 0 counts as 1";
    log.SetConsoleMask(1);
    ASSERT_EQ(log.Start(1), 0);
    tooltest::StdoutCapture capture;
    LogPrintf(&log, 1, "%s", std::string(500, 'a').c_str());
    LogPrintf(&log, 0, "quiet");
    const std::string console = capture.text();
    EXPECT_EQ(console, std::string(382, 'a') + "\n") << "echoed, cut to 382 characters";
    ASSERT_TRUE(Eventually([&] { return Lines("fmt.log").size() == 2; }));
    ASSERT_EQ(log.Stop(3000), 0);
    const auto lines = Lines("fmt.log");
    // "YYYY/MM/DD,hh:mm:ss.mmm 00000001 " then the text, cut to 379 characters.
    EXPECT_EQ(lines[0].size(), 379u + 1) << "and the CR";
    EXPECT_EQ(lines[0].substr(23, 10), " 00000001 ");
    EXPECT_EQ(lines[0][4], '/');
    EXPECT_EQ(lines[0][10], ',');
    EXPECT_NE(lines[1].find(" 00000000 quiet\r"), std::string::npos);

    // One file without rotation starts afresh.
    CLogMng again;
    ASSERT_EQ(again.Open("fmt", 1, 0, 1), 0);
    ASSERT_EQ(again.Start(1), 0);
    EXPECT_EQ(again.FileName(), "fmt.log");
    ASSERT_EQ(again.Stop(3000), 0);
    EXPECT_EQ(fs::file_size("fmt.log"), 0u);
}

TEST(CardToolLog, RotationKeepsTheNewestFiles)
{
    {
        CLogMng log;
        ASSERT_EQ(log.Open("rot", 3, 200, 1), 0);
        ASSERT_EQ(log.Start(1), 0);
        // Two lines of about 138 bytes pass 200: every second line opens
        // the next file, and files 8 to 10 remain.
        for (int i = 0; i < 20; ++i)
            LogPrintf(&log, 0, "%s %02d", std::string(100, 'x').c_str(), i);
        ASSERT_TRUE(Eventually([&] { return fs::exists("rot_00010.log"); }));
        ASSERT_EQ(log.Stop(3000), 0);
    }
    for (int n = 0; n < 8; ++n)
        EXPECT_FALSE(fs::exists("rot_0000" + std::to_string(n) + ".log")) << n;
    for (const char* kept : {"rot_00008.log", "rot_00009.log", "rot_00010.log"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_NE(tooltest::ReadFileText("rot_00009.log").find(" 19\r\n"), std::string::npos);
    // An existing first numbered file: the open fails and nothing starts.
    tooltest::WriteFileText("busy_00000.log", "x");
    CLogMng clash;
    EXPECT_EQ(clash.Open("busy", 3, 200, 1), -1);
    EXPECT_EQ(clash.Write(0, 0, "nothing"), -1);
}
