// kufileio-fs against df -T and against ffmpeg writing into a watched folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fsys = std::filesystem;

namespace {

std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

struct Row
{
    std::string type;
    unsigned long long size = 0;
    unsigned long long used = 0;
};

} // namespace

TEST(KuFileIOFs, VolumesEqualDf)
{
    const std::string df = RunCommand("df -T -P 2>/dev/null");
    const std::string ours = RunCommand(std::string(KUFILEIO_FS) + " volumes");
    std::map<std::string, Row> listed;
    std::istringstream lines(ours);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string point, name;
        Row row;
        int kind = 0, drive = 0;
        fields >> point >> row.type >> name >> kind >> drive >> row.size >> row.used;
        listed[point] = row;
    }
    ASSERT_FALSE(listed.empty()) << ours;
    std::istringstream dfLines(df);
    std::getline(dfLines, line);
    int compared = 0;
    while (std::getline(dfLines, line)) {
        std::istringstream fields(line);
        std::string source, type, point, capacity;
        unsigned long long size = 0, used = 0, available = 0;
        fields >> source >> type >> size >> used >> available >> capacity >> point;
        const auto found = listed.find(point);
        ASSERT_NE(found, listed.end()) << point << "\n" << ours;
        EXPECT_EQ(found->second.type, type) << point;
        EXPECT_EQ(found->second.size, size) << point;
        // Other programs write to the shared disks between the two readings.
        EXPECT_NEAR(static_cast<double>(found->second.used), static_cast<double>(used), 64.0 * 1024) << point;
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

TEST(KuFileIOFs, WatchPrintsBatchesWhileFfmpegWrites)
{
    const fsys::path folder = fsys::current_path() / "watched";
    fsys::create_directories(folder);
    const fsys::path output = fsys::current_path() / "watch.out";
    const pid_t watcher = ::fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
        ::freopen(output.c_str(), "w", stdout);
        ::execl(KUFILEIO_FS, KUFILEIO_FS, "watch", folder.c_str(), "20", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(output);
        std::string first;
        if (std::getline(in, first) && first.rfind("watching", 0) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int written = std::system(("ffmpeg -nostdin -v error -y -re -f lavfi -i testsrc2=size=1280x720:rate=25 "
                                     "-t 2 -c:v mpeg2video -b:v 20M -flush_packets 1 -f mpegts '" +
                                     (folder / "clip.ts").string() + "'")
                                        .c_str());
    ASSERT_EQ(written, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(watcher, SIGTERM);
    int status = 0;
    ::waitpid(watcher, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("+clip.ts"), std::string::npos) << text;
    // ffmpeg writes as it goes, over about two seconds: many batches of changes.
    int modifiedBatches = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        modifiedBatches += line.find("~clip.ts") != std::string::npos;
    EXPECT_GE(modifiedBatches, 5) << text;
}

TEST(KuFileIOPresets, CountsOfEveryRenderClassAndTheTimeFormats)
{
    const std::string plain = RunCommand(std::string(KUFILEIO_PRESETS) + " 17982");
    const std::string hidden = RunCommand(std::string(KUFILEIO_PRESETS) + " --hidden 1800 29.97");
    for (const char* line : {"DNxHD: 62 presets", "XAVC Intra: 55 presets", "XAVC Long: 57 presets",
                             "XAVC S: 17 presets", "Zelt: 53 presets", "Borlix: 46 presets",
                             "Web and device AVC: 42 presets", "WAV and W64: 23 presets", "DPX: 1 presets",
                             "OpenEXR: 2 presets"})
        EXPECT_NE(plain.find(line), std::string::npos) << line;
    EXPECT_NE(hidden.find("Web and device AVC (hidden included): 126 presets"), std::string::npos);
    EXPECT_NE(plain.find("   8 00:10:00;00\n"), std::string::npos) << plain;
    EXPECT_NE(hidden.find("   8 00:01:00;02\n"), std::string::npos);
    std::istringstream lines(plain.substr(plain.find("frame 17982")));
    std::string line;
    std::getline(lines, line);
    int codes = 0;
    while (std::getline(lines, line))
        ++codes;
    EXPECT_EQ(codes, 23);
}
