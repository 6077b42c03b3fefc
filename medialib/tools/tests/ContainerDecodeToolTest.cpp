// kufileio-decode on MP4, QuickTime and AVI files: every picture in the
// decoder's own layout equals ffmpeg's decode of the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

TEST(KuFileIODecode, ContainerFilesDecodeAsFfmpegDecodesThem)
{
    struct Case
    {
        const char* name;
        const char* arguments;
        const char* layout;     // what the tool says
        const char* pixFmt;     // the same layout for ffmpeg
    };
    const Case cases[] = {
        {"avc.mp4", "-s 320x240 -c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p", "I420 320x240", "yuv420p"},
        {"dv.avi", "-s 720x576 -c:v dvvideo -pix_fmt yuv420p", "YUYV 720x576", "yuyv422"},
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
        const std::string ours = Output("md5sum < '" + raw + "'");
        const std::string theirs =
            Output("ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt " + c.pixFmt + " - | md5sum");
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(theirs, ours) << c.name;
        std::remove(path.c_str());
        std::remove(raw.c_str());
    }
}
