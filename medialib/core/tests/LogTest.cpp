// The library log, the data logger and the stopwatch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/DataLogger.h"
#include "core/KuLog.h"
#include "core/KuStopwatch.h"
#include "core/Utf8Text.h"
#include "fs/KuFsResultCodes.h"

namespace fsys = std::filesystem;

namespace {

std::string Read(const fsys::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const fsys::path& path)
{
    std::vector<std::string> lines;
    std::istringstream in(Read(path));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

_KuString W(const fsys::path& path)
{
    return FromUtf8(path.string());
}

} // namespace

TEST(KuLog, DecorationsByMaskAndFlags)
{
    const fsys::path file = fsys::current_path() / "decor.log";
    auto log = std::make_shared<KuLog>();
    ASSERT_EQ(log->SetFile(W(file), 0x7000E, -1), 0);
    log->Write(kKuLogWarning, u"C:\\src\\Reader.cpp", 120, u"%ls %d%%", u"value", 7);
    log->Write(kKuLogInfo | kKuLogContinuation, u"/src/a.cpp", 5, u"more");
    log->Write(kKuLogInfo | kKuLogRaw, u"/src/a.cpp", 5, u"bare");
    log->Write(3 | kKuLogContinuation, u"a.cpp", 5, u"odd");
    log->Write(kKuLogRaw, u"a.cpp", 5, u"never");
    log->Write(1, u"a.cpp", 5, u"filtered");
    log->Write(kKuLogDebug, u"thirty-one-characters-long.cpp", 9999, u"");
    log->Close();
    const std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), 5u);
    const std::string stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("WARN " + stamp + std::string(20, ' ') +
                                                      "Reader\\.cpp\\( 120\\): value 7%")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("      ?" + stamp + ".*a\\.cpp\\(   5\\): more"))) << lines[1];
    EXPECT_EQ(lines[1].substr(0, 5), "     ");
    EXPECT_EQ(lines[2], "bare");
    EXPECT_EQ(lines[3].substr(0, 5), "???? ");
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("DBG  " + stamp + "thirty-one-characters-long\\.cpp\\(9999\\): ")))
        << lines[4];
}

TEST(KuLog, LevelsMatchBitByBit)
{
    const fsys::path file = fsys::current_path() / "levels.log";
    auto log = std::make_shared<KuLog>();
    ASSERT_EQ(log->SetFile(W(file), 0x10010, -1), 0);
    log->Write(16, u"", 0, u"sixteen");
    log->Write(kKuLogDebug, u"", 0, u"debug");
    log->SetFile(u"", 0x10002, -1);
    log->Write(kKuLogDebug, u"", 0, u"debug on 2");
    log->Write(kKuLogInfo, u"", 0, u"info");
    log->Close();
    EXPECT_EQ(Lines(file), (std::vector<std::string>{"???? sixteen", "DBG  debug", "DBG  debug on 2"}));
}

TEST(KuLog, OpenCloseResultsAndObservers)
{
    auto log = std::make_shared<KuLog>();
    EXPECT_EQ(log->Write(kKuLogInfo, u"", 0, u"x"), kKuLogNeverOpened);
    EXPECT_EQ(log->SetFile(W(fsys::current_path() / "no/such/folder/x.log"), 0xFFF, -1), KU_E_FS_OPEN_OUTPUT);
    EXPECT_FALSE(fsys::exists(fsys::current_path() / "no"));
    std::vector<std::string> seen;
    auto connection = log->Connect(
        [&seen](std::shared_ptr<KuLog>, _KuString line) { seen.push_back(ToUtf8(line)); }, 0);
    EXPECT_EQ(log->Write(kKuLogInfo, u"", 0, u"x"), kKuLogNeverOpened);
    // An empty path: open, lines go to the observers only.
    ASSERT_EQ(log->SetFile(u"", 0xFFF, -1), 0);
    EXPECT_EQ(log->Write(kKuLogInfo, u"", 0, u"to %ls", u"observers"), kKuLogWritten);
    log->Close();
    EXPECT_EQ(log->Write(kKuLogInfo, u"", 0, u"x"), kKuLogClosed);
    log->SetEnabled(false);
    EXPECT_EQ(log->Write(kKuLogInfo, u"", 0, u"x"), kKuLogWritten);
    EXPECT_EQ(seen, std::vector<std::string>{"to observers"});
}

TEST(KuLog, RotatesAtTheSizeLimitAndCutsLongLines)
{
    const fsys::path file = fsys::current_path() / "rot.log";
    const fsys::path previous = fsys::current_path() / "rot.log.previous";
    std::ofstream(previous) << "oldest";
    auto log = std::make_shared<KuLog>();
    ASSERT_EQ(log->SetFile(W(file), 0xFFF, 1000), 0);
    const std::string hundred(99, 'a');
    for (int i = 0; i < 10; ++i)
        log->Write(kKuLogInfo, u"", 0, u"%hs", hundred.c_str());
    EXPECT_EQ(fsys::file_size(file), 1000u);
    EXPECT_EQ(Read(previous), "oldest");
    log->Write(kKuLogInfo, u"", 0, u"first of the new file");
    EXPECT_EQ(fsys::file_size(previous), 1000u);
    EXPECT_EQ(Read(file), "first of the new file\n");
    // A line longer than the limit is cut to it.
    log->Write(kKuLogInfo, u"", 0, u"%hs", std::string(3000, 'b').c_str());
    EXPECT_EQ(fsys::file_size(file), 22u + 1001u);
    log->Close();
    // Only two generations exist.
    int files = 0;
    for (const auto& entry : fsys::directory_iterator(fsys::current_path()))
        files += entry.path().filename().string().rfind("rot.log", 0) == 0;
    EXPECT_EQ(files, 2);
}

TEST(KuLog, ExistingFileGetsNewLinesAfterTheOld)
{
    const fsys::path file = fsys::current_path() / "keep.log";
    std::ofstream(file) << "old line\n";
    auto log = std::make_shared<KuLog>();
    ASSERT_EQ(log->SetFile(W(file), 0xFFF, -1), 0);
    log->Write(kKuLogInfo, u"", 0, u"new line");
    log->Close();
    EXPECT_EQ(Read(file), "old line\nnew line\n");
}

TEST(KuLogProcess, OpenPrintConnect)
{
    EXPECT_EQ(KuLogMask(), 0);
    EXPECT_FALSE(KuLogConnect([](std::shared_ptr<KuLog>, _KuString) {}));
    KuLogPrint(u"silent %d", 1);
    EXPECT_EQ(KuLogOpen(W(fsys::current_path() / "missing/x.log"), 0, -1), 0);
    const fsys::path file = fsys::current_path() / "process.log";
    EXPECT_EQ(KuLogOpen(W(file), 0, -1), 4095);
    EXPECT_EQ(KuLogOpen(W(file), 0, -1), 4095);
    EXPECT_EQ(KuLogOpen(W(file), 0x40FFF, -1), 0x40FFF);
    EXPECT_EQ(KuLogOpen(W(file), 0, -1), 0x40FFF);
    std::vector<std::string> seen;
    auto connection = KuLogConnect([&seen](std::shared_ptr<KuLog> log, _KuString line) {
        EXPECT_EQ(log, KuLog::Instance());
        seen.push_back(ToUtf8(line));
    });
    ASSERT_TRUE(connection);
    KuLogSetLocation(u"/src/Player.cpp", 42);
    KuLogPrint(u"played %d%%", 50);
    EXPECT_EQ(seen, std::vector<std::string>{"                    Player.cpp(  42): played 50%"});
    EXPECT_EQ(Lines(file), seen);
}

TEST(Stopwatch, StartsAndStopsByKey)
{
    // While the process log is closed a start stores nothing.
    if (KuLogMask() == 0)
        KuStopwatchStart(u"before", u"A");
    const fsys::path file = fsys::current_path() / "watch.log";
    ASSERT_EQ(KuLogOpen(W(file), 0xFFF, -1), 0xFFF);
    KuStopwatchStop(u"early", u"A");
    KuStopwatchStart(u"open", u"A");
    KuStopwatchStart(u"open", u"a");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    KuStopwatchStart(u"open", u"A");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    KuStopwatchStop(u"opened", u"A");
    KuStopwatchStop(u"opened", u"A");
    const std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "start: open (A)");
    EXPECT_EQ(lines[1], "start: open (a)");
    EXPECT_EQ(lines[2], "start: open (A)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[3], match, std::regex("stop: opened \\(A\\): ([0-9]+\\.[0-9]{6}) seconds")));
    const double seconds = std::stod(match[1]);
    EXPECT_GE(seconds, 0.020);
    EXPECT_LT(seconds, 0.045);
}

TEST(DataLogger, StartsInTheUserFolderAndEndsWithItsName)
{
    const fsys::path folder = fsys::path(std::getenv("XDG_DATA_HOME")) / "Kuvo/FileIO/1.2";
    {
        DataLogger logger(u"gpu_mem");
        logger.Write(u"dropped");
        EXPECT_FALSE(fsys::exists(folder));
        fsys::create_directories(folder);
        std::ofstream(folder / "gpu_mem.log") << "earlier run\n";
        logger.Start(u"FileIO", 1, 2);
        logger.Start(u"Other", 3, 4);
        EXPECT_EQ(logger.Path(), W(folder / "gpu_mem.log"));
        logger.Write(u"100% used %d");
    }
    const std::vector<std::string> lines = Lines(folder / "gpu_mem.log");
    ASSERT_EQ(lines.size(), 3u);
    const std::string stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp + "\\*\\*\\* Start of gpu_mem log \\*\\*\\*")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + "100% used %d")));
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(stamp + "\\*\\*\\* End of gpu_mem log \\*\\*\\*")));
}

TEST(DataLogger, FileHeldElsewhereMovesToTheNextName)
{
    const fsys::path folder = fsys::path(std::getenv("XDG_DATA_HOME")) / "Kuvo/FileIO/1.0";
    fsys::create_directories(folder);
    std::ofstream(folder / "gpu_mem.log") << "held\n";
    // Another logger holds the first name.
    const int other = ::open((folder / "gpu_mem.log").c_str(), O_RDWR);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    {
        DataLogger logger(u"gpu_mem");
        logger.Start(u"FileIO", 1, 0);
        EXPECT_EQ(logger.Path(), W(folder / "gpu_mem_1.log"));
        DataLogger second(u"gpu_mem");
        second.Start(u"FileIO", 1, 0);
        EXPECT_EQ(second.Path(), W(folder / "gpu_mem_2.log"));
    }
    ::close(other);
    EXPECT_EQ(Read(folder / "gpu_mem.log"), "held\n");
}
