// Crash reports: the names both programs give them, the report's content,
// and that the process still ends by its signal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/CrashReport.h"

namespace {

const platform::CrashReportNaming kManager{"KDS-QVRM", "2.7.0.671", "KDS-QVRM-", true};
const platform::CrashReportNaming kController{"KDS-QVR9", "2.7.0.671", "KDS-QVR9.exe-", false};

// Local milliseconds since 1970 of a civil date and time.
int64_t localMs(int y, int mo, int d, int h, int mi, int s, int ms)
{
    // days_from_civil
    y -= mo <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + int64_t(doe) - 719468;
    return ((days * 24 + h) * 60 + mi) * 60000 + int64_t(s) * 1000 + ms;
}

std::string path(const char *folder, const platform::CrashReportNaming &n, int64_t ms, unsigned tid)
{
    char buf[512];
    EXPECT_TRUE(platform::formatCrashDumpPath(buf, sizeof buf, folder, n, ms, tid));
    return buf;
}

}  // namespace

TEST(CrashReport, NamesOfBothPrograms)
{
    const int64_t t = localMs(2024, 3, 15, 14, 3, 7, 123);
    EXPECT_EQ(path("/data/Kuvo/QVRM/", kManager, t, 0x1a2c), "/data/Kuvo/QVRM/KDS-QVRM-20240315140307123-0x1a2c.dmp");
    EXPECT_EQ(path("/data/Kuvo/KDS-QVR9/", kController, t, 0x1a2c),
              "/data/Kuvo/KDS-QVR9/KDS-QVR9.exe-20240315140307-0x1a2c.dmp");
    EXPECT_EQ(path("", kManager, localMs(2000, 1, 1, 0, 0, 0, 5), 7), "KDS-QVRM-20000101000000005-0x7.dmp");
    char small[8];
    EXPECT_FALSE(platform::formatCrashDumpPath(small, sizeof small, "/x/", kManager, 0, 1));
}

TEST(CrashReport, FatalSignalWritesReportAndStillEnds)
{
    namespace fs = std::filesystem;
    const std::string folder = fs::current_path().string() + "/dumps/";
    fs::create_directories(folder);
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "normal");
        for (const auto &e : fs::directory_iterator(folder))
            fs::remove(e.path());
        EXPECT_EXIT(
            {
                platform::installCrashHandlers(kController, folder);
                platform::setCrashFullDump(full);
                std::raise(SIGSEGV);
            },
            ::testing::KilledBySignal(SIGSEGV), "KDS-QVR9: A critical error has occurred");
        int reports = 0;
        std::string text;
        for (const auto &e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("KDS-QVR9.exe-", 0) == 0 && name.find("-0x") != std::string::npos) {
                ++reports;
                std::ifstream in(e.path());
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        ASSERT_EQ(reports, 1);
        EXPECT_NE(text.find("KDS-QVR9 2.7.0.671 crash report"), std::string::npos) << text;
        EXPECT_NE(text.find("signal: 11"), std::string::npos) << text;
        EXPECT_NE(text.find("backtrace:"), std::string::npos);
        EXPECT_EQ(text.find("maps:") != std::string::npos, full);
    }
}
