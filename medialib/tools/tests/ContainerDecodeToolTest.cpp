// kufileio-decode on MP4, QuickTime and AVI files: every picture in the
// decoder's own layout equals ffmpeg's decode of the file, frame for frame
// (ProRes within a PSNR floor).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Output(const std::string& command)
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

} // namespace

// The hashes of ffmpeg's framemd5 lines, in order.
std::vector<std::string> FrameHashes(const std::string& framemd5)
{
    std::vector<std::string> hashes;
    std::istringstream lines(framemd5);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#')
            hashes.push_back(line.substr(line.rfind(',') + 1));
    return hashes;
}

TEST(KuFileIODecode, ContainerFilesDecodeAsFfmpegDecodesThem)
{
    struct Case
    {
        const char* name;
        const char* arguments;
        const char* layout;     // what the tool says
        const char* rawInput;   // ffmpeg's reading of the tool's pictures
        const char* pixFmt;     // the same layout for ffmpeg's decode
        double psnrFloor;       // 0: equal frame for frame
    };
    const Case cases[] = {
        {"avc.mp4", "-s 320x240 -c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p", "I420 320x240",
         "-f rawvideo -pix_fmt yuv420p -s 320x240", "yuv420p", 0},
        {"dv.avi", "-s 720x576 -c:v dvvideo -pix_fmt yuv420p", "YUYV 720x576",
         "-f rawvideo -pix_fmt yuyv422 -s 720x576", "yuyv422", 0},
        // ProRes decoders differ in their last bits of rounding.
        {"prores.mov", "-s 320x240 -c:v prores -profile:v 3", "v210 320x240", "-f v210 -s 320x240", nullptr, 50.0},
    };
    const std::string dir = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-";
    for (const Case& c : cases) {
        const std::string path = dir + c.name, raw = path + ".raw";
        ASSERT_EQ(0, std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=rate=25 -frames:v 10 " +
                                  std::string(c.arguments) + " '" + path + "'")
                                     .c_str()))
            << c.name;
        const std::string said = Output(std::string(KUFILEIO_DECODE) + " '" + path + "' 10 '" + raw + "' 2>/dev/null");
        EXPECT_NE(std::string::npos, said.find(std::string("layout ") + c.layout)) << said;
        EXPECT_NE(std::string::npos, said.find("frames 10")) << said;
        const std::string ours = "ffmpeg -nostdin -v error -r 25 " + std::string(c.rawInput) + " -i '" + raw + "'";
        if (c.psnrFloor == 0) {
            const std::vector<std::string> mine = FrameHashes(Output(ours + " -f framemd5 -"));
            const std::vector<std::string> theirs = FrameHashes(
                Output("ffmpeg -nostdin -v error -i '" + path + "' -pix_fmt " + c.pixFmt + " -f framemd5 -"));
            ASSERT_EQ(10u, theirs.size()) << c.name;
            EXPECT_EQ(theirs, mine) << c.name;
        } else {
            // Every frame, each plane: the summary's minimum is the worst frame.
            const std::string summary = Output(ours + " -v info -i '" + path +
                                               "' -lavfi '[0:v]setpts=N/25/TB[a];[1:v]setpts=N/25/TB[b];[a][b]psnr' "
                                               "-f null - 2>&1 | grep 'PSNR y:'");
            double y = 0, u = 0, v = 0, average = 0, minimum = 0;
            ASSERT_NE(std::string::npos, summary.find("PSNR")) << c.name;
            ASSERT_EQ(5, std::sscanf(summary.substr(summary.find("PSNR")).c_str(),
                                     "PSNR y:%lf u:%lf v:%lf average:%lf min:%lf", &y, &u, &v, &average, &minimum))
                << summary;
            EXPECT_GE(std::min({y, u, v}), c.psnrFloor) << c.name << " " << summary;
            EXPECT_GE(minimum, c.psnrFloor) << c.name << " " << summary;
        }
        std::remove(path.c_str());
        std::remove(raw.c_str());
    }
}
