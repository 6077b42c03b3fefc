// The GOP handler: GOP starts of AVC and MPEG-2 streams made by ffmpeg, and
// the picture counting against a target time.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/tests/ContainerFixtures.h"
#include "streams/TsDemuxer.h"

namespace {

// Feeds one PES start per PTS; the piece of the first carries an SPS.
void FeedPictures(GOPInfoEventHandler& gop, const std::vector<uint64_t>& pts)
{
    const uint8_t sps[] = {0, 0, 0, 1, 0x67, 0x64}, slice[] = {0, 0, 0, 1, 0x41, 0x9A};
    ASSERT_EQ(0, gop.Attach(u"x", nullptr, kTsKindAvc, 0x100));
    for (size_t i = 0; i < pts.size(); ++i)
    {
        TsPacketInfo info{};
        info.pts = pts[i];
        info.ptsFlag = 1;
        ASSERT_EQ(0, gop.OnPesStart(info, 6));
        ASSERT_EQ(0, gop.OnPayload(uint32_t(i), true, i == 0 ? sps : slice, 6));
    }
}

TEST(GopInfo, CountsPicturesBeforeATarget)
{
    const struct
    {
        const char* name;
        std::vector<uint64_t> pts;
        uint64_t target, tolerance; // tolerance 0: CountPicturesBefore
        uint32_t count;
    } cases[] = {
        {"sorted before counting", {300, 0, 150}, 150, 0, 1},
        {"difference 99 matches", {0, 100, 300}, 199, 0, 1},
        {"difference 100 does not", {0, 100, 300}, 200, 0, 3},
        {"field match before the target counts", {600000, 999900, 1300000}, 1000000, 300301, 2},
        {"field match after the target does not", {600000, 1000100, 1300000}, 1000000, 300301, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GOPInfoEventHandler gop;
        FeedPictures(gop, c.pts);
        EXPECT_EQ(0, gop.IsStarted());
        uint32_t count = 99;
        if (c.tolerance == 0)
            EXPECT_EQ(0, gop.CountPicturesBefore(&count, c.target));
        else
            EXPECT_EQ(0, gop.CountFieldPicturesBefore(&count, c.target, c.tolerance));
        EXPECT_EQ(c.count, count);
    }
    GOPInfoEventHandler empty;
    EXPECT_EQ(KU_E_UNEXPECTED, empty.GetStartTime(nullptr));
    // A GOP start before any PES start is refused and changes nothing.
    const uint8_t sps[] = {0, 0, 1, 0x67, 0x64};
    ASSERT_EQ(0, empty.Attach(u"x", nullptr, kTsKindAvc, 0x100));
    EXPECT_EQ(KU_E_FAIL, empty.OnPayload(0, true, sps, sizeof sps));
    EXPECT_EQ(1, empty.IsStarted());
}

// The first GOP of ffmpeg's files: as many pictures as the GOP size, and
// the smallest PTS is ffprobe's start.
TEST(GopInfo, FirstGopOfFfmpegFiles)
{
    const struct
    {
        const char* name;
        const char* options;
    } cases[] = {
        {"gop-avc.ts", "-c:v libx264 -g 10 -keyint_min 10 -sc_threshold 0 -an -f mpegts"},
        {"gop-m2v.ts", "-c:v mpeg2video -g 12 -an -f mpegts"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = containertest::Make(c.name, c.options);
        ASSERT_FALSE(path.empty()) << "ffmpeg";
        unsigned long long start = 0;
        std::istringstream(containertest::Run("ffprobe -v error -show_entries stream=start_pts -of csv=p=0 '" +
                                              path + "'")) >>
            start;
        const unsigned gopSize = std::string(c.name) == "gop-avc.ts" ? 10 : 12;
        TsDemuxer demuxer;
        ASSERT_EQ(0, demuxer.CreateHandlers());
        ASSERT_EQ(0, demuxer.OpenDetect(_KuString(path.begin(), path.end())));
        ASSERT_EQ(0, demuxer.ConnectGopHandlers());
        uint32_t count = 0;
        demuxer.GetPacketLayout(nullptr, &count, nullptr);
        GOPInfoEventHandler* gop = demuxer.GopInfo();
        for (uint32_t i = 0; i < count && gop->IsComplete() != 0; ++i)
        {
            TsPacketInfo info{};
            ASSERT_EQ(0, demuxer.ReadAndProcessPacket(info, i)) << i;
        }
        ASSERT_EQ(0, gop->IsComplete());
        EXPECT_EQ(gopSize, gop->Pictures().size());
        Mpeg2SequenceHeader video;
        ASSERT_EQ(0, gop->GetStartTime(&video));
        EXPECT_EQ(start * 100, video.startTime);
    }
}

} // namespace
