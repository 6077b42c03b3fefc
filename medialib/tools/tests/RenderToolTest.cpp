// kufileio-render on ffmpeg-made MXF sources: the XAVC Intra file it writes
// read back by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        const int rc = ::pclose(pipe);
        if (status)
            *status = rc;
    }
    return out;
}

} // namespace

TEST(RenderTool, SourcesRenderToXavcIntraMxf)
{
    const fs::path folder = fs::temp_directory_path() / ("kufileio-render-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    struct Case
    {
        const char* name;
        const char* codec;
    } cases[] = {{"avci100", "-c:v libx264 -pix_fmt yuv422p10le -x264-params avcintra-class=100"},
                 {"mpeg2", "-c:v mpeg2video -b:v 20M -pix_fmt yuv422p"}};
    for (const auto& c : cases) {
        const fs::path source = folder / (std::string(c.name) + ".mxf");
        const fs::path out = folder / (std::string(c.name) + "-xavc.mxf");
        Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi "
              "-i sine=frequency=440:sample_rate=48000 -t 1 " + std::string(c.codec) +
              " -c:a pcm_s24le -f mxf '" + source.string() + "' 2>&1");
        ASSERT_TRUE(fs::exists(source)) << c.name;
        int status = -1;
        const std::string log = Shell(std::string(KUFILEIO_RENDER) + " '" + source.string() + "' '" + out.string() +
                                          "' --preset 'XAVC Intra 1920x1080-25p' 2>&1",
                                      &status);
        ASSERT_EQ(status, 0) << log;
        const std::string probe = Shell("ffprobe -v error -select_streams v -show_entries stream=codec_name,profile,"
                                        "width,height -of compact=p=0 '" + out.string() + "' 2>&1");
        EXPECT_EQ(probe, "codec_name=h264|profile=High 4:2:2 Intra|width=1920|height=1080\n") << c.name;
        const std::string frames =
            Shell("ffmpeg -nostdin -v error -i '" + out.string() + "' -map 0:v -f framemd5 - | grep -vc '^#'");
        EXPECT_EQ(std::atoi(frames.c_str()), 25) << c.name;
        // A second, independent reader of the container: operational pattern,
        // closed and complete partitions, the picture's profile and the
        // preset's eight sound tracks.
        EXPECT_EQ(Shell("mediainfo --Inform='General;%Format%|%Format_Profile%|%Format_Settings%|%Duration%|"
                        "%AudioCount%' '" + out.string() + "'"),
                  "MXF|OP-1a|Closed / Complete|1000|8\n")
            << c.name;
        EXPECT_EQ(Shell("mediainfo --Inform='Video;%Format%|%Format_Profile%|%Width%x%Height%|%FrameRate%|%BitDepth%|"
                        "%ChromaSubsampling%|%ScanType%' '" + out.string() + "'"),
                  "AVC|High 4:2:2 Intra@L4.1|1920x1080|25.000|10|4:2:2|Progressive\n")
            << c.name;
    }
    // An unknown preset is refused with the list of names.
    int status = 0;
    const std::string refused =
        Shell(std::string(KUFILEIO_RENDER) + " '" + (folder / "mpeg2.mxf").string() + "' '" +
                  (folder / "x.mxf").string() + "' --preset 'No such preset' 2>&1",
              &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(refused.find("XAVC Intra 1920x1080-25p"), std::string::npos) << refused;
    EXPECT_FALSE(fs::exists(folder / "x.mxf"));
    fs::remove_all(folder);
}
