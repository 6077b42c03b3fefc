// DNxHD frame sizes of the encoder table against the frames ffmpeg's DNxHD
// encoder writes: each frame carries its compression id at bytes 40 to 43.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "constants/EncoderTables.h"

TEST(EncoderTablesMedia, DnxhdFrameSizesEqualFfmpegFrames)
{
    struct Case
    {
        const char* size;
        const char* rate;
        const char* pixels;
        const char* bitRate;
        const char* extra;
    };
    const Case cases[] = {
        {"1920x1080", "25", "yuv422p", "36M", ""},      {"1920x1080", "25", "yuv422p", "120M", ""},
        {"1920x1080", "25", "yuv422p", "185M", ""},     {"1920x1080", "25", "yuv422p10", "185M", ""},
        {"1920x1080", "25", "yuv422p", "120M", "-flags +ildct"}, {"1280x720", "50", "yuv422p", "90M", ""},
        {"1280x720", "50", "yuv422p10", "180M", ""},
    };
    int compared = 0;
    for (const Case& c : cases) {
        const std::string out = (std::filesystem::current_path() / "frame.dnxhd").string();
        const std::string command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=") + c.size +
                                    ":rate=" + c.rate + " -frames:v 1 -threads 1 -c:v dnxhd -pix_fmt " + c.pixels + " -b:v " +
                                    c.bitRate + " " + c.extra + " -f rawvideo '" + out + "'";
        if (std::system(command.c_str()) != 0)
            continue;
        std::ifstream in(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 44u);
        const uint32_t id = static_cast<uint32_t>(static_cast<unsigned char>(bytes[40])) << 24 |
                            static_cast<unsigned char>(bytes[41]) << 16 | static_cast<unsigned char>(bytes[42]) << 8 |
                            static_cast<unsigned char>(bytes[43]);
        const int32_t frame = DnxhdFrameSize(id);
        ASSERT_GT(frame, 0) << "compression id " << id << " of " << command;
        EXPECT_EQ(bytes.size(), static_cast<uint32_t>(frame)) << "compression id " << id;
        ++compared;
    }
    EXPECT_GE(compared, 5);
}
