#include <platform/AutoResetEvent.h>
#include <platform/CodePage.h>
#include <platform/LocalTime.h>
#include <platform/MessageThread.h>
#include <platform/NativePath.h>
#include <platform/ProgramData.h>
#include <platform/SharePath.h>
#include <platform/Registry.h>
#include <platform/ThreadId.h>
#include <platform/TickCount.h>
#include <platform/Wsprintf.h>

#include <gtest/gtest.h>

#include <chrono>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...)
{
    char out[kWsprintfMax + 16];
    std::memset(out, 'Z', sizeof(out));
    va_list ap;
    va_start(ap, format);
    const int n = wvsprintfA(out, format, ap);
    va_end(ap);
    EXPECT_EQ(size_t(n), std::strlen(out));
    return out;
}

// For formats made at run time (no format check by the compiler).
std::string fmtMade(const char* format, ...)
{
    char out[kWsprintfMax + 16];
    va_list ap;
    va_start(ap, format);
    wvsprintfA(out, format, ap);
    va_end(ap);
    return out;
}

std::string programData() { return std::getenv("PROGRAMDATA"); }

} // namespace

// ---------------------------------------------------------------------------
// wvsprintfA

TEST(PlatformWsprintf, Conversions)
{
    struct Case { std::string got; const char* expected; };
    const wchar_t* wide = L"w\u00e9";
    const char* volatile nullText = nullptr;
    const Case cases[] = {
        {fmt("%d %i %u", -5, 7, 4000000000u), "-5 7 4000000000"},
        {fmt("%x %X %08X %#x %#X", 255u, 255u, 0xABCu, 16u, 16u), "ff FF 00000ABC 0x10 0X10"},
        {fmt("[%5d][%-5d][%05d][%.3d][%.0d]", 42, 42, -42, 7, 0), "[   42][42   ][-0042][007][0]"},
        {fmt("%s|%.2s|%6s|%-6s|", "abc", "abc", "ab", "ab"), "abc|ab|    ab|ab    |"},
        {fmt("%s", nullText), "(null)"},
        {fmt("%c%c", 'o', 'k'), "ok"},
        {fmt("%ls %S %lc", wide, wide, L'\u00e9'), "w\xc3\xa9 w\xc3\xa9 \xc3\xa9"},
        {fmt("%hd %hu %hhd", short(-2), (unsigned short)65535, (signed char)-3), "-2 65535 -3"},
        {fmt("%ld %lld %llx %zu", -1L, -9000000000LL, 0x123456789abcULL, size_t(99)),
         "-1 -9000000000 123456789abc 99"},
        {fmt("100%%"), "100%"},
        {fmt("%.2f and %d", 3.5, 8), "f and 8"},        // no floating point, arguments stay in step
        {fmt("%e%g%d", 1.0, 2.0, 3), "eg3"},
        {fmt("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |"},
        {fmt("[%+d][% d][%+05d][%#o][%o][%#.4x][%u]", 5, 6, -7, 8u, 0u, 0xAu, 0u), "[+5][ 6][-0007][010][0][0x000a][0]"},
        {fmt("%llu %lld", 18446744073709551615ULL, -9223372036854775807LL - 1),
         "18446744073709551615 -9223372036854775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
    char buf[64];
    wsprintfA(buf, "%p", reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(std::string(buf), std::string(2 * sizeof(void*) - 4, '0') + "1234");
}

TEST(PlatformWsprintf, AtMost1023Characters)
{
    const std::string big(3000, 'a');
    const std::string got = fmt("%s", big.c_str());
    EXPECT_EQ(got, std::string(1023, 'a'));
    EXPECT_EQ(fmt("%2000d", 1).size(), 1023u);
    const std::string exact(1023, 'b');
    EXPECT_EQ(fmt("%s", exact.c_str()), exact);
    // A long run of plain text in the format itself is cut the same way.
    const std::string plain = std::string(1020, 'c') + "%d" + std::string(50, 'd');
    EXPECT_EQ(fmtMade(plain.c_str(), 12345), std::string(1020, 'c') + "123");
    EXPECT_EQ(fmtMade(big.c_str()), std::string(1023, 'a'));
}

// ---------------------------------------------------------------------------
// Paths

TEST(PlatformProgramData, RootFromEnvironment)
{
    const std::string saved = programData();
    struct Case { const char* programData; const char* xdg; const char* home; const char* root; };
    const Case cases[] = {
        {"/pd/", "/xdg", "/home/u", "/pd"},
        {nullptr, "/xdg", "/home/u", "/xdg"},
        {"", "/xdg", "/home/u", "/xdg"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share"},
    };
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const std::string xdg = savedXdg ? savedXdg : "";
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        set("PROGRAMDATA", c.programData);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(programDataRoot(), c.root);
    }
    setenv("PROGRAMDATA", saved.c_str(), 1);
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
}

TEST(PlatformProgramData, WindowsPathsMapBelowTheRoot)
{
    const std::string root = programData();
    struct Case { const char* in; std::string out; };
    const Case cases[] = {
        {"C:\\ProgramData\\Kuvo\\KDS-QVR9\\loglevel.txt", root + "/Kuvo/KDS-QVR9/loglevel.txt"},
        {"\\ProgramData\\Kuvo\\KDS-QVR9\\loglevel.txt", root + "/Kuvo/KDS-QVR9/loglevel.txt"},
        {"c:/programdata/Kuvo/QVRM", root + "/Kuvo/QVRM"},
        {"Kuvo\\QVRM\\Settings.xml", root + "/Kuvo/QVRM/Settings.xml"},
        {"", root},
        {"ProgramDataX\\a", root + "/ProgramDataX/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(programDataPath(c.in), c.out) << c.in;
}

TEST(PlatformNativePath, Table)
{
    const std::string root = programData();
    struct Case { const char* in; std::string out; };
    const Case cases[] = {
        {"C:\\TrelixHardware\\Log", "/TrelixHardware/Log"},
        {"C:\\ProgramData\\Kuvo\\KDS-QVR9", root + "/Kuvo/KDS-QVR9"},
        {"\\ProgramData\\Kuvo", root + "/Kuvo"},
        {"rel\\dir\\file.txt", "rel/dir/file.txt"},
        {"/already/posix", "/already/posix"},
        {"D:", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nativePath(c.in), c.out) << c.in;
}

// ---------------------------------------------------------------------------
// Text

TEST(PlatformSharePath, Table)
{
    struct Case {
        const char *in;
        const char *root;
        const char *out;
    } cases[] = {
        {"\\\\10.0.0.5\\MG_PLCD\\retrieve\\0000abcd\\PL12.xml", "/mnt/shares",
         "/mnt/shares/10.0.0.5/MG_PLCD/retrieve/0000abcd/PL12.xml"},
        {"\\\\host\\MG_PLCD\\retrieve\\", "/mnt/shares/", "/mnt/shares/host/MG_PLCD/retrieve/"},
        {"//host/share", "/r", "/r/host/share"},
        {"\\\\host\\MG_PLCD\\..\\etc", "/r", ""},
        {"\\\\host\\MG_PLCD\\.\\x", "/r", ""},
        {"\\\\host\\\\x", "/r", ""},
        {"\\\\host", "/r", ""},
        {"\\host\\share", "/r", ""},
        {"C:\\share\\x", "/r", ""},
        {"\\\\host\\share", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::sharePath(c.in, c.root), c.out) << c.in;
}

TEST(PlatformCodePage, WideToNarrowAndBack)
{
    const std::wstring text = L"a\u00e9\u65e5\U0001F600";
    const std::string utf8 = "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80";
    EXPECT_EQ(wideToNarrow(text), utf8);
    EXPECT_EQ(narrowToWide(utf8), text);
    const wchar_t bad[] = {L'x', wchar_t(0xD800), wchar_t(0x110000), 0};
    EXPECT_EQ(wideToNarrow(bad), "x??");
    EXPECT_EQ(narrowToWide("a\xff" "b\xc3"), std::wstring(L"a\uFFFDb\uFFFD"));
    EXPECT_EQ(narrowToWide("\xc0\x80"), std::wstring(L"\uFFFD\uFFFD"));  // overlong form
}

// ---------------------------------------------------------------------------
// Time

TEST(PlatformTime, LocalTimeAgreesWithTheCalendar)
{
    // std::time may read a coarser clock that lags the precise one by a few
    // milliseconds; read the same clock as GetLocalTime on both sides.
    const auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    const std::time_t before = now();
    const LocalTime t = GetLocalTime();
    const std::time_t after = now();
    std::tm a{}, b{};
    ASSERT_TRUE(localTimeOf(before, a));
    ASSERT_TRUE(localTimeOf(after, b));
    EXPECT_TRUE((t.year == a.tm_year + 1900 && t.month == a.tm_mon + 1 && t.day == a.tm_mday && t.second == a.tm_sec)
                || (t.year == b.tm_year + 1900 && t.month == b.tm_mon + 1 && t.day == b.tm_mday && t.second == b.tm_sec));
    EXPECT_GE(t.milliseconds, 0);
    EXPECT_LE(t.milliseconds, 999);
}

TEST(PlatformTime, TickCountAdvances)
{
    const uint32_t a = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t b = GetTickCount();
    EXPECT_GE(b - a, 20u);  // unsigned difference, as across a wrap
}

TEST(PlatformThreadId, DiffersBetweenThreads)
{
    const uint32_t mine = GetCurrentThreadId();
    uint32_t other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(other, mine);
    EXPECT_EQ(GetCurrentThreadId(), mine);
}

// ---------------------------------------------------------------------------
// Events and message threads

TEST(PlatformEvent, AutoResetReleasesOneWait)
{
    AutoResetEvent e;
    EXPECT_FALSE(e.wait(0));
    e.set();
    e.set();  // not counted
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0));
    AutoResetEvent initially(true);
    EXPECT_TRUE(initially.wait(0));
    initially.set();
    initially.reset();
    EXPECT_FALSE(initially.wait(0));
}

TEST(PlatformEvent, WaitAnyFromAnotherThread)
{
    AutoResetEvent a, b;
    MessageQueue q;
    EXPECT_EQ(waitAny({&a, &b, &q}, 0), kWaitTimeout);
    std::thread t([&] { b.set(); });
    EXPECT_EQ(waitAny({&a, &b, &q}, kInfinite), 1);
    t.join();
    q.post(Message{5, 0, 0});
    a.set();
    EXPECT_EQ(waitAny({&a, &b, &q}, 1000), 0);  // the first ready object wins
    EXPECT_EQ(waitAny({&a, &b, &q}, 1000), 2);  // a queue stays ready until read
    EXPECT_EQ(waitAny({&a, &b, &q}, 1000), 2);
    Message m;
    EXPECT_TRUE(q.get(m, 0));
    EXPECT_EQ(m.id, 5u);
    EXPECT_EQ(waitAny({&a, &b, &q}, 0), kWaitTimeout);
}

TEST(PlatformMessageThread, MessagesInOrderAndQuit)
{
    MessageThread thread;
    std::vector<uint32_t> seen;
    uint32_t bodyThread = 0;
    ASSERT_TRUE(thread.start([&](MessageQueue& q) {
        bodyThread = GetCurrentThreadId();
        Message m;
        while (q.get(m) && m.id != kQuitMessage)
            seen.push_back(m.id);
    }));
    EXPECT_NE(thread.threadId(), 0u);
    for (uint32_t i = 1; i <= 100; ++i)
        thread.postMessage(0x400 + i);
    thread.postQuit();
    EXPECT_TRUE(thread.wait(10000));
    EXPECT_FALSE(thread.running());
    ASSERT_EQ(seen.size(), 100u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], 0x401 + i);
    EXPECT_NE(bodyThread, GetCurrentThreadId());
}

TEST(PlatformMessageThread, WaitTimesOutAndDetachedThreadKeepsItsState)
{
    auto state = std::make_shared<std::atomic<int>>(0);
    std::weak_ptr<std::atomic<int>> watch = state;
    auto release = std::make_shared<AutoResetEvent>();
    {
        MessageThread thread;
        ASSERT_TRUE(thread.start([state, release](MessageQueue&) {
            release->wait(kInfinite);  // stuck until let go
            *state = 7;
        }));
        state.reset();
        thread.postQuit();
        EXPECT_FALSE(thread.wait(20));
        thread.detach();
    }
    // The thread still holds its state.
    EXPECT_FALSE(watch.expired());
    release->set();
    for (int i = 0; i < 5000 && !watch.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(watch.expired());
}

// ---------------------------------------------------------------------------
// Registry

TEST(PlatformRegistry, ValuesRoundTripAndSurviveReopen)
{
    const char* kKey = "SOFTWARE\\Kuvo\\TrelixHardware\\DataErrLog";
    RegistryKey missing;
    EXPECT_FALSE(missing.open(RegistryRoot::LocalMachine, kKey));
    EXPECT_FALSE(missing.setString("x", "y"));

    {
        RegistryKey key;
        ASSERT_TRUE(key.create(RegistryRoot::LocalMachine, kKey));
        EXPECT_TRUE(key.setString("LogDir", "C:\\Trelix=Hardware\\Log\nsecond"));
        EXPECT_TRUE(key.setString("we=ird\\name", "v"));
        EXPECT_TRUE(key.setDword("Loglevel_HwErrLog", 4294967295u));
        EXPECT_TRUE(key.setDword("Loglevel_HwErrLog", 3));  // replaces
    }
    EXPECT_TRUE(fs::is_regular_file(
        programData() + "/Registry/HKEY_LOCAL_MACHINE/SOFTWARE/Kuvo/TrelixHardware/DataErrLog/.values"));

    RegistryKey key;
    ASSERT_TRUE(key.open(RegistryRoot::LocalMachine, "software/KUVO/trelixhardware/dataerrlog"));
    std::string s;
    uint32_t d = 0;
    EXPECT_TRUE(key.queryString("logdir", s));
    EXPECT_EQ(s, "C:\\Trelix=Hardware\\Log\nsecond");
    EXPECT_TRUE(key.queryString("WE=IRD\\NAME", s));
    EXPECT_EQ(s, "v");
    EXPECT_TRUE(key.queryDword("Loglevel_HwErrLog", d));
    EXPECT_EQ(d, 3u);
    EXPECT_FALSE(key.queryDword("LogDir", d));       // another type
    EXPECT_FALSE(key.queryString("Loglevel_HwErrLog", s));
    EXPECT_FALSE(key.queryString("none", s));
    EXPECT_EQ(key.valueNames().size(), 3u);
    EXPECT_TRUE(key.deleteValue("LOGDIR"));
    EXPECT_FALSE(key.queryString("LogDir", s));
    EXPECT_FALSE(key.deleteValue("LogDir"));

    RegistryKey other;
    EXPECT_FALSE(other.open(RegistryRoot::CurrentUser, kKey));
    EXPECT_FALSE(other.open(RegistryRoot::LocalMachine, "SOFTWARE\\..\\..\\etc"));
}

TEST(PlatformRegistry, RewritesLeaveNoTemporaryFiles)
{
    RegistryKey key;
    ASSERT_TRUE(key.create(RegistryRoot::CurrentUser, "SOFTWARE\\Kuvo\\Panel"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&key, t] {
            for (int i = 0; i < 50; ++i)
                key.setDword("v" + std::to_string(t), uint32_t(i));
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t) {
        uint32_t d = 0;
        EXPECT_TRUE(key.queryDword("v" + std::to_string(t), d));
        EXPECT_EQ(d, 49u);
    }
    int files = 0;
    for (const auto& e : fs::directory_iterator(key.folder())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);  // only ".values"
}

TEST(PlatformRegistry, HandWrittenFileIsRead)
{
    const fs::path folder = programData() + "/Registry/HKEY_LOCAL_MACHINE/SOFTWARE/Kuvo/TrelixHardware/DataErrLog";
    fs::create_directories(folder);
    std::ofstream(folder / ".values") << "LogDir=s:D:\\Logs\\Kuvo\nLoglevel_HwErrLog=d:5\nbroken line\nBad=d:x\n";
    RegistryKey key;
    ASSERT_TRUE(key.open(RegistryRoot::LocalMachine, "SOFTWARE\\Kuvo\\TrelixHardware\\DataErrLog"));
    std::string s;
    uint32_t d = 0;
    EXPECT_TRUE(key.queryString("LogDir", s));
    EXPECT_EQ(s, "D:\\Logs\\Kuvo");
    EXPECT_TRUE(key.queryDword("Loglevel_HwErrLog", d));
    EXPECT_EQ(d, 5u);
    EXPECT_FALSE(key.queryDword("Bad", d));
}
