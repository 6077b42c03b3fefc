#include <KhErrLogApi.h>

#include <platform/Registry.h>
#include <platform/TickCount.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Opens the protected members to the tests.
class TestLog : public CKhErrLogApi
{
public:
    TestLog(const char* root, const char* name = "HwErrLog", int days = 0) : CKhErrLogApi(root, name, days) {}
    using CKhErrLogApi::_createDirectory;
    using CKhErrLogApi::_readRegistoryFilePath;
    using CKhErrLogApi::_readRegistoryLoglevel;
    using CKhErrLogApi::currentDay;
    using CKhErrLogApi::dayFolder;
    using CKhErrLogApi::flushlogbuff;
    using CKhErrLogApi::get_lastlogindex;
    using CKhErrLogApi::logFilePath;
    using CKhErrLogApi::logFolder;
    using CKhErrLogApi::logMaxDay;
    using CKhErrLogApi::logRoot;
    using CKhErrLogApi::logfilebackup;
    using CKhErrLogApi::makelogfile;
    using CKhErrLogApi::rm_directory;
    using CKhErrLogApi::rm_oldlog;
    using CKhErrLogApi::setCurrentDay;
    using CKhErrLogApi::setMaxFileAge;
    using CKhErrLogApi::setStartTick;
    using CKhErrLogApi::setTerminateWait;
    using CKhErrLogApi::setWakeInterval;
    using CKhErrLogApi::startTick;
};

// Sets the global object for one test and clears it again.
struct GlobalLog
{
    explicit GlobalLog(CKhErrLogApi* log) { g_pKhErrLogApi = log; }
    ~GlobalLog() { g_pKhErrLogApi = nullptr; }
};

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text)
{
    if (!p.parent_path().empty())
        fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Every log file below the folder, day folders and numbers in order.
std::vector<fs::path> logFiles(const fs::path& logFolder)
{
    std::vector<fs::path> files;
    if (!fs::exists(logFolder))
        return files;
    for (const auto& e : fs::recursive_directory_iterator(logFolder))
        if (e.is_regular_file() && e.path().extension() == ".log")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string allText(const fs::path& logFolder)
{
    std::string text;
    for (const auto& f : logFiles(logFolder))
        text += readFile(f);
    return text;
}

std::string dateText(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof(buf), "%Y%m%d", &tm);
    return buf;
}

// Writes through a fresh object and returns what reached its files.
int g_run = 0;

template <typename Fn>
std::string logged(Fn&& write, int level = 0)
{
    const std::string root = "run" + std::to_string(++g_run);
    {
        TestLog log(root.c_str());
        log.setlogLevel(level);
        write(log);
    }
    return allText(fs::path(root) / "HWERRLOG");
}

const std::regex kStamp("^\\d{6}-\\d{6}\\.\\d{3} ");

// The text of a single stamped line with the stamp removed.
std::string withoutStamp(const std::string& line)
{
    std::smatch m;
    if (!std::regex_search(line, m, kStamp))
        return "<no stamp>" + line;
    return m.suffix();
}

bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

} // namespace

// ---------------------------------------------------------------------------
// Lines

TEST(KhErrLogLine, StampLevelAndLineEnds)
{
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        {"abc", "[00] abc\r\n"},
        {"abc\n", "[00] abc\r\n"},
        {"abc\r", "[00] abc\r\n"},
        {"abc\r\n", "[00] abc\r\n"},
        {"abc\n\n", "[00] abc\n"},   // one bare line feed stays, no carriage return
        {"\n", "[00] \r\n"},
        {"a\nb", "[00] a\nb\r\n"},
    };
    for (const Case& c : cases) {
        const std::string text = logged([&](TestLog& log) { log.put(0, c.text); });
        EXPECT_EQ(withoutStamp(text), c.expected) << "text: " << ::testing::PrintToString(c.text);
    }
}

TEST(KhErrLogLine, StampIsLocalTime)
{
    const std::time_t before = std::time(nullptr);
    const std::string text = logged([](TestLog& log) { log.put(0, "x"); });
    const std::time_t after = std::time(nullptr);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("^(\\d{6}-\\d{6})\\.\\d{3} \\[00\\] x\r\n$")));
    auto stampOf = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof(buf), "%y%m%d-%H%M%S", &tm);
        return std::string(buf);
    };
    EXPECT_TRUE(m[1] == stampOf(before) || m[1] == stampOf(after)) << m[1];
}

TEST(KhErrLogLine, LengthLimitAndEmptyText)
{
    const std::string longest(4016, 'x');
    const std::string tooLong(4017, 'y');
    const std::string text = logged([&](TestLog& log) {
        log.put(0, longest.c_str());
        log.put(0, tooLong.c_str());
        log.put(0, "");
        log.put(0, nullptr);
        log.put(0, "end");
    });
    EXPECT_NE(text.find("[00] " + longest + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find('y'), std::string::npos);
    // Two lines only: the longest text and "end".
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_NE(text.find("[00] end\r\n"), std::string::npos);
}

TEST(KhErrLogLine, LevelsAgainstCurrentLevel)
{
    struct Case { int current; int level; const char* expected; };  // nullptr: not written
    const Case cases[] = {
        {0, 0, "[00] m\r\n"}, {0, 1, nullptr}, {0, -1, "[**] m\r\n"}, {0, -30, "[**] m\r\n"},
        {3, 3, "[03] m\r\n"}, {3, 4, nullptr}, {5, 5, "[05] m\r\n"}, {5, 6, nullptr},
        {12, 12, "[12] m\r\n"},
    };
    for (const Case& c : cases) {
        const std::string text = logged([&](TestLog& log) { log.put(c.level, "m"); }, c.current);
        if (c.expected)
            EXPECT_EQ(withoutStamp(text), c.expected) << c.current << "/" << c.level;
        else
            EXPECT_EQ(text, "") << c.current << "/" << c.level;
    }
}

TEST(KhErrLogLine, SetLevelIgnoresNegativeAndMaxDayIgnoresZero)
{
    TestLog log("r", "N", 0);
    EXPECT_EQ(log.logMaxDay(), 30);
    log.setlogLevel(4);
    log.setlogLevel(-1);
    EXPECT_EQ(log.getlogLevel(), 4);
    log.setlogMaxDay(7);
    log.setlogMaxDay(0);
    log.setlogMaxDay(-3);
    EXPECT_EQ(log.logMaxDay(), 7);
    EXPECT_EQ(log.geterror(), 0);
}

TEST(KhErrLogLine, PutfFormatsByWindowsRules)
{
    const std::string text = logged([](TestLog& log) {
        log.putf(0, "%d|%04X|%s|%-3s|%c", -12, 0xAB, "str", "a", 'z');
        log.putf(1, "skipped %d", 1);
    });
    EXPECT_EQ(withoutStamp(text), "[00] -12|00AB|str|a  |z\r\n");
}

TEST(KhErrLogLine, PutfNoHeader)
{
    const std::string text = logged([](TestLog& log) {
        log.putf_nh("%s", "");
        log.putf_nh("abc %d", 5);
        log.putf_nh("def\n");
        log.putf_nh("ghi\r\n");
    }, 0);
    EXPECT_EQ(text, "\r\nabc 5\r\ndef\nghi\r\n");
}

// ---------------------------------------------------------------------------
// Blocks and dumps

TEST(KhErrLogBlock, WriteFileWithHeader)
{
    const std::string text = logged([](TestLog& log) {
        log.writefile("AB\0CD", 5);
        log.writefile("ignored", 0);
        log.writefile_nh(reinterpret_cast<const unsigned char*>("raw"), 3);
        log.writefile_nh(reinterpret_cast<const unsigned char*>("no"), 0);
    });
    const std::regex expected(
        "^\\d{6}-\\d{6}\\.\\d{3} ===== BinaryData-Save 5 bytes=====\r\nAB\\x00CD\r\n"
        "\\d{6}-\\d{6}\\.\\d{3} ===== BinaryData-Save 0 bytes=====\r\n\r\nraw$");
    EXPECT_TRUE(std::regex_match(text, expected)) << ::testing::PrintToString(text);
}

TEST(KhErrLogBlock, DumpLayout)
{
    unsigned char bytes[17];
    for (int i = 0; i < 17; ++i)
        bytes[i] = static_cast<unsigned char>(i == 16 ? 0xfe : i * 0x11);
    struct Case { int size; std::string body; };
    const Case cases[] = {
        {16, "\t00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff\r\n"},
        {17, "\t00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff\r\n\tfe \r\n"},
        {3, "\t00 11 22 \r\n"},
    };
    for (const Case& c : cases) {
        const std::string text = logged([&](TestLog& log) { log.dump_binary("lbl", bytes, c.size); });
        EXPECT_EQ(withoutStamp(text), "=== DumpBinary [lbl] " + std::to_string(c.size) + " ===\r\n" + c.body);
    }
    EXPECT_EQ(cases[0].body.size(), 50u);
    EXPECT_EQ(logged([&](TestLog& log) {
                  log.dump_binary("lbl", bytes, 0);
                  log.dump_binary(nullptr, bytes, 4);
              }),
              "");
}

TEST(KhErrLogBlock, DumpHeaderCutTo127)
{
    const std::string label(300, 'L');
    const unsigned char b = 1;
    const std::string text = logged([&](TestLog& log) { log.dump_binary(label.c_str(), &b, 1); });
    const std::string header = withoutStamp(text).substr(0, 127);
    EXPECT_EQ(header, "=== DumpBinary [" + std::string(127 - 16, 'L'));
    EXPECT_EQ(withoutStamp(text).substr(127), "\t01 \r\n");
}

TEST(KhErrLogBlock, LargeBlockGrowsEmptyBufferAndOversizeIsRecorded)
{
    std::vector<unsigned char> big(2 * 1024 * 1024, 'b');
    std::vector<unsigned char> tooBig(0x800001, 'c');
    int error = 0;
    const std::string text = logged([&](TestLog& log) {
        log.writefile_nh(big.data(), int(big.size()));  // an empty buffer takes it whole
        EXPECT_EQ(log.geterror(), 0);
        log.flushlogbuff(0);  // the buffer is full now; make room for what follows
        log.writefile_nh(tooBig.data(), int(tooBig.size()));
        error = log.geterror();
        log.put(0, "after");
    });
    EXPECT_EQ(error, -2);
    EXPECT_EQ(std::count(text.begin(), text.end(), 'b'), long(big.size()));
    EXPECT_EQ(text.find('c'), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex(
        "\\[00\\] after\r\n\\d{6}-\\d{6}\\.\\d{3} ERROR: CKhErrLogApi BufferMemory is Full\\.\r\n$")));
}

// ---------------------------------------------------------------------------
// Trace functions

TEST(KhErrLogTrace, NoGlobalObjectNoEffect)
{
    ASSERT_EQ(g_pKhErrLogApi, nullptr);
    idbg_api("a %d", 1);
    idbg_api1("a");
    idbg_api5("a");
    _idbg_api("%f", 1.0);
    _idbg_api3("a");
    _tidbg_api(L"w %d", 2);
    _tidbg_api5(L"w");
    EXPECT_EQ(get_LogLevel(), 0);
    EXPECT_FALSE(fs::exists("Log"));
}

TEST(KhErrLogTrace, LevelsOfTheFamilies)
{
    using Narrow = void (*)(const char*, ...);
    using Wide = void (*)(const wchar_t*, ...);
    const Narrow windowsRules[] = {idbg_api, idbg_api1, idbg_api2, idbg_api3, idbg_api4, idbg_api5};
    const Narrow runtimeRules[] = {_idbg_api, _idbg_api1, _idbg_api2, _idbg_api3, _idbg_api4, _idbg_api5};
    const Wide wide[] = {_tidbg_api, _tidbg_api1, _tidbg_api2, _tidbg_api3, _tidbg_api4, _tidbg_api5};

    for (int current : {0, 2, 5}) {
        int levelSeen = -1;
        const std::string text = logged([&](TestLog& log) {
            GlobalLog global(&log);
            levelSeen = get_LogLevel();
            for (int level = 0; level <= 5; ++level) {
                windowsRules[level]("W%d", level);
                runtimeRules[level]("R%d", level);
                wide[level](L"T%d", level);
            }
        }, current);
        EXPECT_EQ(levelSeen, current);
        for (int level = 0; level <= 5; ++level) {
            for (const char* family : {"W", "R", "T"}) {
                char expected[32];
                std::snprintf(expected, sizeof(expected), "[%02d] %s%d\r\n", level, family, level);
                EXPECT_EQ(text.find(expected) != std::string::npos, level <= current)
                    << "current " << current << " " << expected;
            }
        }
    }
}

TEST(KhErrLogTrace, FormattingRules)
{
    const std::string longArg(2000, 'q');
    const std::string text = logged([&](TestLog& log) {
        GlobalLog global(&log);
        idbg_api("cut:%s", longArg.c_str());
        idbg_api("float %.2f then %d", 3.5, 7);  // no floating point here
        _idbg_api("float %.2f then %d", 3.5, 7);
        _tidbg_api(L"wide caf\u00e9 %ls %d", L"\u65e5\u672c", 9);
    });
    std::istringstream lines(text);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(withoutStamp(line));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "[00] cut:" + std::string(1023 - 4, 'q') + "\r");
    EXPECT_EQ(got[1], "[00] float f then 7\r");
    EXPECT_EQ(got[2], "[00] float 3.50 then 7\r");
    EXPECT_EQ(got[3], "[00] wide caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac 9\r");
}

TEST(KhErrLogTrace, LinesFromFourThreadsAllPresentInOrder)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 5000;
    int error = 0;
    const std::string text = logged([&](TestLog& log) {
        GlobalLog global(&log);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    idbg_api("t%d %05d", t, i);
            });
        for (auto& th : threads)
            th.join();
        error = log.geterror();
    });
    EXPECT_EQ(error, 0);
    std::vector<int> next(kThreads, 0);
    std::istringstream lines(text);
    int count = 0;
    std::string lastStamp;
    const std::regex line("^(\\d{6}-\\d{6}\\.\\d{3}) \\[00\\] t(\\d) (\\d{5})\r$");
    for (std::string l; std::getline(lines, l); ++count) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        ASSERT_GE(m.str(1), lastStamp) << "stamps go back at line " << count;
        lastStamp = m.str(1);
        const int t = std::stoi(m[2]);
        ASSERT_EQ(std::stoi(m[3]), next[t]) << "thread " << t;
        ++next[t];
    }
    EXPECT_EQ(count, kThreads * kLines);
}

// Four threads writing far more than the buffer holds, faster than a disk
// takes it: whatever is dropped goes as whole lines, each thread's lines
// keep their order, stamps never go back, and a drop is recorded by the
// "BufferMemory is Full" line at the end.
TEST(KhErrLogTrace, BurstFromFourThreadsDropsWholeLinesOnly)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 4000;   // 4 x 4000 x 930 bytes: about 14 times the buffer
    const std::string pad(900, 'p');  // within the 1023 characters of a formatted line
    int error = 0;
    const std::string text = logged([&](TestLog& log) {
        GlobalLog global(&log);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, &pad] {
                for (int i = 0; i < kLines; ++i)
                    idbg_api("t%d %05d %s", t, i, pad.c_str());
            });
        for (auto& th : threads)
            th.join();
        error = log.geterror();
    });
    std::vector<int> next(kThreads, 0);
    std::istringstream lines(text);
    int count = 0;
    bool fullLine = false;
    std::string lastStamp;
    const std::regex line("^(\\d{6}-\\d{6}\\.\\d{3}) \\[00\\] t(\\d) (\\d{5}) (p+)\r$");
    const std::regex full("^\\d{6}-\\d{6}\\.\\d{3} ERROR: CKhErrLogApi BufferMemory is Full\\.\r$");
    for (std::string l; std::getline(lines, l);) {
        ASSERT_FALSE(fullLine) << "a line after the BufferMemory line: " << l.substr(0, 40);
        std::smatch m;
        if (std::regex_match(l, full)) {
            fullLine = true;
            continue;
        }
        ASSERT_TRUE(std::regex_match(l, m, line)) << l.substr(0, 60);
        ASSERT_EQ(m.length(4), long(pad.size()));
        ASSERT_GE(m.str(1), lastStamp);
        lastStamp = m.str(1);
        const int t = std::stoi(m[2]);
        ASSERT_GE(std::stoi(m[3]), next[t]) << "thread " << t;
        next[t] = std::stoi(m[3]) + 1;
        ++count;
    }
    EXPECT_EQ(count < kThreads * kLines, error == -2);
    EXPECT_EQ(fullLine, error == -2);
}

// ---------------------------------------------------------------------------
// Level file

TEST(KhErrLogLevelFile, ReadOnceAtConstruction)
{
    struct Case { const char* content; int level; };  // content nullptr: no file
    const Case cases[] = {
        {"3", 3}, {"  5\n", 5}, {"0", 0}, {"6", 0}, {"word", 0}, {"", 0}, {nullptr, 0}, {"-1", 0},
        {"65539", 0}, {"2 9", 2},
    };
    const fs::path file = fs::path(getenv("PROGRAMDATA")) / "Kuvo" / "KDS-QVR9" / "loglevel.txt";
    for (const Case& c : cases) {
        fs::remove(file);
        if (c.content)
            writeFile(file, c.content);
        TestLog log("r");
        EXPECT_EQ(log.getlogLevel(), c.level) << (c.content ? c.content : "(no file)");
    }
    writeFile(file, "4");
    TestLog log("r");
    writeFile(file, "1");
    EXPECT_EQ(log.getlogLevel(), 4);
}

// ---------------------------------------------------------------------------
// Folders, files and numbering

TEST(KhErrLogFiles, NamesAndFolders)
{
    const std::string today = dateText(std::time(nullptr));
    {
        TestLog log("root", "HwErrLog", 0);
        log.put(0, "x");
        EXPECT_EQ(log.logFolder(), "root/HWERRLOG");
        EXPECT_EQ(log.logFilePath(), "root/HWERRLOG/" + today + "/HwErrLog0001.log");
    }
    EXPECT_TRUE(fs::is_regular_file("root/HWERRLOG/" + today + "/HwErrLog0001.log"));
    {
        TestLog log(nullptr, nullptr, 0);
        EXPECT_EQ(log.logRoot(), fs::current_path().string() + "/Log");
        EXPECT_EQ(log.logFilePath(), fs::current_path().string() + "/Log/HWERRLOG/" + today + "/HWERRLOG0001.log");
    }
    {
        TestLog log("", "", 0);
        EXPECT_EQ(log.logRoot(), fs::current_path().string() + "/Log");
    }
    {
        // Windows form of a root.
        TestLog log("winroot\\sub", "n", 0);
        EXPECT_EQ(log.logFolder(), "winroot/sub/N");
        EXPECT_TRUE(fs::is_directory("winroot/sub/N/" + today));
    }
}

TEST(KhErrLogFiles, PlainFileInPlaceOfTheFolderIsReplaced)
{
    writeFile("root/HWERRLOG", "not a folder");
    {
        TestLog log("root");
        log.put(0, "x");
    }
    EXPECT_TRUE(fs::is_directory("root/HWERRLOG"));
    EXPECT_EQ(logFiles("root/HWERRLOG").size(), 1u);
}

TEST(KhErrLogFiles, EmptyFileDoesNotRemain)
{
    {
        TestLog log("root");
    }
    EXPECT_TRUE(logFiles("root/HWERRLOG").empty());
}

TEST(KhErrLogFiles, NumberingContinuesAfterRestart)
{
    const std::string day = "root/HWERRLOG/" + dateText(std::time(nullptr));
    for (int run = 1; run <= 3; ++run) {
        TestLog log("root");
        log.put(0, "line");
        EXPECT_EQ(log.logFilePath(), day + "/HwErrLog000" + std::to_string(run) + ".log");
    }
    // Existing numbers (case of the name ignored, as the file search does); the next is the largest + 1.
    writeFile(day + "/HwErrLog0017.log", "x");
    writeFile(day + "/hwerrlog0009.LOG", "x");
    writeFile(day + "/Other0099.log", "x");
    {
        TestLog log("root");
        EXPECT_EQ(log.logFilePath(), day + "/HwErrLog0018.log");
        EXPECT_EQ(log.get_lastlogindex(), 17);
    }
}

TEST(KhErrLogFiles, LastIndexTable)
{
    struct Case { std::vector<std::string> files; int expected; };
    const Case cases[] = {
        {{}, 0},
        {{"HwErrLog0003.log"}, 3},
        {{"HwErrLog.log"}, 0},
        {{"HwErrLog-5.log"}, 1000},
        {{"HwErrLog-5.log", "HwErrLog0002.log"}, 2},
        {{"HwErrLogabc.log", "HwErrLog12x.log"}, 12},
    };
    int run = 0;
    for (const Case& c : cases) {
        TestLog log(("t" + std::to_string(run++)).c_str());
        for (const auto& f : c.files)
            writeFile(fs::path(log.dayFolder()) / f, "x");
        EXPECT_EQ(log.get_lastlogindex(), c.expected) << run;
    }
}

TEST(KhErrLogFiles, RotationBySizeAndAge)
{
    // The age limit is 12 hours; a short one stands in for it here, since the
    // tick counter may not yet have run that long.
    struct Case { int size; uint32_t maxAgeMs; uint32_t ageMs; bool rotated; };
    const Case cases[] = {
        {0x80000, 43200000u, 0, false},
        {0x80001, 43200000u, 0, true},
        {10, 60000, 0, false},
        {10, 60000, 60001, true},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string root = "rot" + std::to_string(run++);
        TestLog log(root.c_str());
        log.setWakeInterval(3600 * 1000);  // the writer thread stays out of the way
        log.setMaxFileAge(c.maxAgeMs);
        const std::string first = log.logFilePath();
        std::vector<unsigned char> block(size_t(c.size), 'z');
        log.writefile_nh(block.data(), c.size);
        log.flushlogbuff(0);
        log.setStartTick(platform::GetTickCount() - c.ageMs);
        log.logfilebackup(0);
        const std::string now = log.logFilePath();
        EXPECT_EQ(now != first, c.rotated) << c.size << " bytes, " << c.ageMs << " ms";
        EXPECT_EQ(fs::file_size(first), uintmax_t(c.size));
        if (c.rotated) {
            EXPECT_EQ(now.substr(now.size() - 8), "0002.log");
            log.put(0, "next");
            log.flushlogbuff(0);
            EXPECT_EQ(withoutStamp(readFile(now)), "[00] next\r\n");
        }
    }
}

TEST(KhErrLogFiles, WrappedTickCounterRestartsTheAge)
{
    TestLog log("root");
    log.setWakeInterval(3600 * 1000);
    const std::string first = log.logFilePath();
    log.put(0, "x");
    log.flushlogbuff(0);
    const uint32_t now = platform::GetTickCount();
    log.setStartTick(now + 1000000u);  // the counter has since wrapped below it
    log.logfilebackup(0);
    EXPECT_EQ(log.logFilePath(), first);
    EXPECT_LE(log.startTick() - now, 1000u);  // reset to the current tick
}

TEST(KhErrLogFiles, WritingWhileTheWriterThreadDrains)
{
    // 1 MiB in 4 KiB lines while the writer thread drains often: nothing lost.
    const std::string line(4000, 'w');
    const std::string text = logged([&](TestLog& log) {
        log.setWakeInterval(5);
        for (int i = 0; i < 256; ++i)
            log.put(0, line.c_str());
    });
    EXPECT_EQ(std::count(text.begin(), text.end(), 'w'), 256L * 4000);
}

TEST(KhErrLogFiles, NewDayStartsWithTheNextFile)
{
    TestLog log("root");
    log.setWakeInterval(3600 * 1000);
    log.put(0, "before");
    log.flushlogbuff(0);
    const std::string first = log.logFilePath();
    log.setCurrentDay("20000101");  // as if the file had been begun on another day
    log.setMaxFileAge(0);
    log.setStartTick(platform::GetTickCount() - 10);
    log.logfilebackup(0);
    // The day folder exists already, so the numbering continues in it.
    EXPECT_EQ(log.currentDay(), dateText(std::time(nullptr)));
    EXPECT_EQ(log.logFilePath().substr(log.logFilePath().size() - 8), "0002.log");
    EXPECT_NE(log.logFilePath(), first);
}

TEST(KhErrLogFiles, IdleWriterReopensTheFile)
{
    TestLog log("root");
    log.setWakeInterval(1);
    const std::string path = log.logFilePath();
    log.put(0, "a");
    ASSERT_TRUE(waitFor([&] { return fs::exists(path) && fs::file_size(path) > 0; }));
    fs::rename(path, path + ".moved");
    // After about 301 idle wake-ups the file is closed and opened again by name.
    ASSERT_TRUE(waitFor([&] { return fs::exists(path); }));
    log.put(0, "b");
    ASSERT_TRUE(waitFor([&] { return fs::exists(path) && fs::file_size(path) > 0; }));
    EXPECT_EQ(withoutStamp(readFile(path)), "[00] b\r\n");
    EXPECT_EQ(withoutStamp(readFile(path + ".moved")), "[00] a\r\n");
}

// ---------------------------------------------------------------------------
// Clean-up

TEST(KhErrLogCleanup, OldDayFoldersGo)
{
    const std::time_t now = std::time(nullptr);
    const std::string cutOff = dateText(now - 30 * 86400);
    const std::string dayBefore = dateText(now - 31 * 86400);
    const std::string recent = dateText(now - 2 * 86400);
    const fs::path folder = "root/HWERRLOG";
    writeFile(folder / cutOff / "HwErrLog0001.log", "keep");
    writeFile(folder / recent / "HwErrLog0001.log", "keep");
    writeFile(folder / dayBefore / "HwErrLog0001.log", "old");
    writeFile(folder / dayBefore / "sub" / "deep" / "x.txt", "old");
    writeFile(folder / "backup" / "a.log", "old");
    writeFile(folder / "19991231note" / "a.log", "old");
    writeFile(folder / "20000101.txt", "a plain file stays");
    // A link to a folder outside: the link goes, the target and its files stay.
    writeFile("outside/precious.txt", "keep");
    fs::create_directory_symlink(fs::absolute("outside"), folder / "20000102");
    // A link inside an old folder is removed without being followed either.
    writeFile("outside2/precious.txt", "keep");
    fs::create_directory_symlink(fs::absolute("outside2"), folder / dayBefore / "link");

    TestLog log("root");  // the first file name runs the clean-up

    EXPECT_TRUE(fs::exists(folder / cutOff / "HwErrLog0001.log"));
    EXPECT_TRUE(fs::exists(folder / recent));
    EXPECT_TRUE(fs::exists(folder / dateText(now)));
    EXPECT_FALSE(fs::exists(folder / dayBefore));
    EXPECT_FALSE(fs::exists(folder / "backup"));
    EXPECT_FALSE(fs::exists(folder / "19991231note"));
    EXPECT_TRUE(fs::exists(folder / "20000101.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "20000102")));
    EXPECT_EQ(readFile("outside/precious.txt"), "keep");
    EXPECT_EQ(readFile("outside2/precious.txt"), "keep");
}

TEST(KhErrLogCleanup, DaysToKeepIsUsed)
{
    const std::time_t now = std::time(nullptr);
    const fs::path folder = "root/HWERRLOG";
    writeFile(folder / dateText(now - 3 * 86400) / "HwErrLog0001.log", "x");
    writeFile(folder / dateText(now - 4 * 86400) / "HwErrLog0001.log", "x");
    TestLog log("root", "HwErrLog", 30);
    log.setlogMaxDay(3);
    log.rm_oldlog();
    EXPECT_TRUE(fs::exists(folder / dateText(now - 3 * 86400)));
    EXPECT_FALSE(fs::exists(folder / dateText(now - 4 * 86400)));
}

TEST(KhErrLogCleanup, CreateDirectoryLevels)
{
    TestLog log("root");
    struct Case { const char* path; int result; };
    const Case cases[] = {
        {"a/b/c", 1}, {"a/b/c", 0}, {"a\\b\\d", 1}, {"/", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(log._createDirectory(c.path), c.result) << c.path;
    const std::string abs = fs::absolute("x/y").string();
    EXPECT_EQ(log._createDirectory(abs.c_str()), 1);
    EXPECT_TRUE(fs::is_directory("x/y"));
    writeFile("plain", "f");
    EXPECT_EQ(log._createDirectory("plain/sub"), -1);
}

TEST(KhErrLogCleanup, RemoveDirectoryDoesNotFollowLinks)
{
    TestLog log("root");
    writeFile("victim/a/file.txt", "old");
    writeFile("outside/precious.txt", "keep");
    fs::create_directory_symlink(fs::absolute("outside"), "victim/a/link");
    fs::create_symlink(fs::absolute("outside/precious.txt"), "victim/filelink");
    fs::create_directory_symlink(fs::absolute("outside"), "dirlink");
    log.rm_directory("victim");
    log.rm_directory("dirlink");  // the link itself goes
    EXPECT_FALSE(fs::exists(fs::symlink_status("victim")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("dirlink")));
    EXPECT_EQ(readFile("outside/precious.txt"), "keep");
}

// ---------------------------------------------------------------------------
// Registry readers

TEST(KhErrLogRegistry, ReadersOfTheDataErrLogKey)
{
    TestLog log("root");
    char path[256] = "garbage";
    int level = 42;
    // No key: the default folder and level 0.
    log._readRegistoryFilePath(path);
    EXPECT_STREQ(path, "C:\\TrelixHardware\\Log");
    log._readRegistoryLoglevel("HwErrLog", &level);
    EXPECT_EQ(level, 0);
    level = 42;
    log._readRegistoryLoglevel("", &level);
    EXPECT_EQ(level, 42);

    platform::RegistryKey key;
    ASSERT_TRUE(key.create(platform::RegistryRoot::LocalMachine, "SOFTWARE\\Kuvo\\TrelixHardware\\DataErrLog"));
    ASSERT_TRUE(key.setString("LogDir", "D:\\Logs"));
    ASSERT_TRUE(key.setDword("Loglevel_HwErrLog", 3));
    log._readRegistoryFilePath(path);
    EXPECT_STREQ(path, "D:\\Logs");
    log._readRegistoryLoglevel("HwErrLog", &level);
    EXPECT_EQ(level, 3);
    level = 42;
    log._readRegistoryLoglevel("Other", &level);  // value missing: left alone
    EXPECT_EQ(level, 42);

    ASSERT_TRUE(key.setString("LogDir", ""));
    log._readRegistoryFilePath(path);
    EXPECT_STREQ(path, "C:\\TrelixHardware\\Log");
}

// ---------------------------------------------------------------------------
// Shutdown

TEST(KhErrLogShutdown, StuckWriterIsAbandonedNotFreed)
{
    auto* log = new TestLog("root");
    const std::string path = log->logFilePath();
    // The log file is a pipe nobody reads: the writer blocks inside its write.
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << strerror(errno);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    log->setWakeInterval(2);
    log->setTerminateWait(100);
    std::vector<unsigned char> block(256 * 1024, '#');
    log->writefile_nh(block.data(), int(block.size()));
    ASSERT_TRUE(waitFor([&] {
        int n = 0;
        return ::ioctl(reader, FIONREAD, &n) == 0 && n >= 4096;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Destruction times out, writes its line and leaves; read everything
    // meanwhile so that both the line and the writer can get through.
    std::atomic<bool> destroyed{false};
    std::atomic<pid_t> destroyerId{0};
    std::thread destroyer([&] {
        destroyerId = ::gettid();
        delete log;
        destroyed = true;
    });
    // Read nothing until the destructor has given up on the writer and is
    // itself inside its write (system call 1) of the termination line.
    ASSERT_TRUE(waitFor([&] { return destroyerId.load() != 0; }));
    const std::string syscallFile = "/proc/self/task/" + std::to_string(destroyerId.load()) + "/syscall";
    if (!waitFor([&] { return readFile(syscallFile).rfind("1 ", 0) == 0; }))
        std::this_thread::sleep_for(std::chrono::seconds(1));  // no /proc: give the 100 ms wait time to pass
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        pollfd p{reader, POLLIN, 0};
        ::poll(&p, 1, 100);
        char buf[65536];
        const ssize_t n = ::read(reader, buf, sizeof(buf));
        if (n > 0) {
            got.append(buf, size_t(n));
        } else if (n == 0 && destroyed) {
            break;  // every writer has closed the pipe: the abandoned thread is done
        }
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "pipe never closed";
    }
    destroyer.join();
    ::close(reader);
    EXPECT_NE(got.find("ERROR: ====== CKhErrLogApi Terminate [WAIT_TIMEOUT] ======\r\n"), std::string::npos);
    EXPECT_EQ(std::count(got.begin(), got.end(), '#'), long(block.size()));
}
