// The analysis handlers on files made by ffmpeg: picture size, rate, start
// time and audio format as ffprobe reports them.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "model/tests/ContainerFixtures.h"
#include "streams/TsDemuxer.h"

namespace {

struct Probe
{
    unsigned width = 0, height = 0, rateNum = 0, rateDen = 0, sampleRate = 0, channels = 0;
    unsigned long long videoStart = 0;
};

Probe ProbeFile(const std::string& path)
{
    Probe p;
    std::istringstream in(containertest::Run("ffprobe -v error -show_entries stream=codec_type,width,height,"
                                             "r_frame_rate,start_pts,sample_rate,channels -of csv=p=0 '" +
                                             path + "'"));
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("video,", 0) == 0)
            std::sscanf(line.c_str(), "video,%u,%u,%u/%u,%llu", &p.width, &p.height, &p.rateNum, &p.rateDen,
                        &p.videoStart);
        else if (line.rfind("audio,", 0) == 0)
            std::sscanf(line.c_str(), "audio,%u,%u", &p.sampleRate, &p.channels);
    }
    return p;
}

TEST(TsInfoHandlers, DescriptionsMatchFfprobe)
{
    const struct
    {
        const char* name;
        const char* options;
        int32_t videoKind;
        int32_t scan;
    } cases[] = {
        {"avc-mp2.ts", "-c:v libx264 -c:a mp2 -f mpegts", kTsKindAvc, 0},
        {"m2v-mp2.ts", "-c:v mpeg2video -c:a mp2 -ac 1 -f mpegts", kTsKindMpeg2Video, -1},
        // 1088 coded lines cropped to 1080; 30000/1001 timing.
        {"hd-lpcm.m2ts", "-vf scale=1920:1080 -r 30000/1001 -c:v libx264 -preset ultrafast -c:a pcm_bluray "
                         "-f mpegts -mpegts_m2ts_mode 1",
         kTsKindAvc, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = containertest::Make(c.name, c.options);
        ASSERT_FALSE(path.empty()) << "ffmpeg";
        const Probe probe = ProbeFile(path);
        ASSERT_NE(0u, probe.width);

        TsDemuxer demuxer;
        ASSERT_EQ(0, demuxer.CreateHandlers());
        ASSERT_EQ(0, demuxer.OpenDetect(_KuString(path.begin(), path.end())));
        ASSERT_EQ(0, demuxer.ConnectInfoHandlers());
        uint32_t count = 0;
        demuxer.GetPacketLayout(nullptr, &count, nullptr);
        for (uint32_t i = 0; i < count; ++i)
        {
            TsPacketInfo info{};
            ASSERT_EQ(0, demuxer.ReadAndProcessPacket(info, i)) << i;
        }
        demuxer.CopyStreamInfo();
        const Mpeg2SequenceHeader& video = demuxer.VideoDescription();
        EXPECT_EQ(c.videoKind, video.codecKind);
        EXPECT_EQ(probe.width, video.width);
        EXPECT_EQ(probe.height, video.height);
        EXPECT_EQ(uint64_t(probe.rateNum) * video.frameRateDenominator,
                  uint64_t(probe.rateDen) * video.frameRateNumerator);
        EXPECT_EQ(int64_t(9000000ull * probe.rateDen / probe.rateNum), video.frameDuration);
        EXPECT_EQ(probe.videoStart * 100, video.startTime);
        EXPECT_EQ(c.scan, video.scan);
        EXPECT_EQ(0u, video.dependentViewCount);
        const TsAudioInfo& audio = demuxer.AudioDescription();
        EXPECT_EQ(probe.sampleRate, audio.sampleRate);
        EXPECT_EQ(probe.channels, audio.channelCount);
    }
}

} // namespace
