// The probe cache answers from memory while a file keeps its last-write
// time and analyses it again once that changes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/tests/ContainerFixtures.h"
#include "streams/TsProbeCache.h"

namespace {

_KuString Wide(const std::string& s) { return _KuString(s.begin(), s.end()); }

// Same size, no transport stream left in it.
void Scribble(const std::string& path)
{
    const auto size = std::filesystem::file_size(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size_t(size), 'x');
}

} // namespace

TEST(TsProbeCache, CachedWhileTheFileKeepsItsTime)
{
    const std::string path = containertest::Make("probe-cache.ts", "-c:v mpeg2video -c:a mp2 -f mpegts");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    TsDemuxer direct;
    ASSERT_EQ(0, direct.CreateHandlers());
    ASSERT_EQ(0, direct.OpenDetect(Wide(path)));
    ASSERT_EQ(0, direct.Analyse());

    TsProbeCache cache;
    uint32_t size = 0, count = 0;
    uint8_t prefix = 0;
    Mpeg2SequenceHeader video;
    TsAudioInfo audio;
    ASSERT_EQ(0, cache.ProbeTransportStream(Wide(path), &size, &count, &prefix, &video, &audio));
    EXPECT_EQ(188u, size);
    EXPECT_EQ(0, prefix);
    EXPECT_EQ(direct.VideoDescription().frameCount, video.frameCount);
    EXPECT_EQ(direct.AudioDescription().totalSamples, audio.totalSamples);

    // Unreadable now, but with its old time: the cached values answer.
    const auto written = std::filesystem::last_write_time(path);
    Scribble(path);
    std::filesystem::last_write_time(path, written);
    const struct
    {
        const char* step;
        bool touch;
        bool cached;
    } steps[] = {{"same time", false, true}, {"new time", true, false}, {"still changed", false, false}};
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.step);
        if (s.touch)
            std::filesystem::last_write_time(path, written + std::chrono::seconds(10));
        Mpeg2SequenceHeader again;
        uint32_t againCount = 0;
        const HRESULT hr = cache.ProbeTransportStream(Wide(path), nullptr, &againCount, nullptr, &again, nullptr);
        // Analysed again, the scribbled file is no transport stream.
        EXPECT_EQ(s.cached, hr == KU_S_OK) << std::hex << hr;
        if (s.cached)
        {
            EXPECT_EQ(count, againCount);
            EXPECT_EQ(video.frameCount, again.frameCount);
        }
    }
}

TEST(TsProbeCache, DescriptionsStayAfterTheFileChanged)
{
    const std::string path = containertest::Make("probe-info.ts", "-c:v libx264 -c:a mp2 -f mpegts");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    TsProbeCache cache;
    Mpeg2SequenceHeader video;
    TsAudioInfo audio;
    // Not cached yet: probed on the way.
    ASSERT_EQ(0, cache.GetVideoInfo(Wide(path), &video));
    ASSERT_GT(video.frameCount, 0u);
    Scribble(path);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
    Mpeg2SequenceHeader cached;
    ASSERT_EQ(0, cache.GetVideoInfo(Wide(path), &cached));
    EXPECT_EQ(video.frameCount, cached.frameCount);
    EXPECT_EQ(video.startTime, cached.startTime);
    ASSERT_EQ(0, cache.GetAudioInfo(Wide(path), &audio));
    EXPECT_EQ(48000u, audio.sampleRate);
    // A path never probed is probed, and a missing file fails.
    EXPECT_LT(cache.GetVideoInfo(Wide(path + ".missing"), &cached), 0);
}
