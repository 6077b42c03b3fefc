// The render source's own rules: sound channel status, start timecode,
// edit-unit count and the timecode lock that fills the system item's stamp.
#include <gtest/gtest.h>

#include <array>

#include "imaging/ImageBuffers.h"
#include "mxfwriter/RenderSource.h"

namespace {

class PlainSource : public RenderSource
{
public:
    using RenderSource::RenderSource;

protected:
    bool configureFormat(const VideoStreamFormat*) override { return true; }
    void describePicture(zarkit::PictureTrackDescription&) const override {}
};

VideoStreamFormat Video(double rate, int64_t startTime)
{
    VideoStreamFormat v;
    v.SetTiming(rate, 0, 1.0);
    v.imageAttributes = MakeImageAttributes(1920, 1080, 4098);
    v.startTime = startTime;
    return v;
}

PoolBufferPtr Timecode(std::array<uint8_t, 8>& bytes)
{
    return std::make_shared<ZarkitPoolBuffer>(bytes.data(), 8);
}

} // namespace

TEST(RenderSourceRules, ChannelStatusOfEachSampleRate)
{
    struct Case
    {
        uint32_t rate;
        uint8_t byte0, byte4;
    } cases[] = {{0, 0x05, 0x00},     {22050, 0x05, 0x24}, {24000, 0x05, 0x04}, {32000, 0xC5, 0x00},
                 {44100, 0x45, 0x00}, {48000, 0x85, 0x00}, {88200, 0x05, 0x28}, {96000, 0x05, 0x08},
                 {176400, 0x05, 0x2C}, {192000, 0x05, 0x0C}};
    for (const Case& c : cases) {
        std::array<uint8_t, 24> block{};
        block.fill(0xEE);
        ASSERT_TRUE(Aes3ChannelStatus(c.rate, block)) << c.rate;
        EXPECT_EQ(block[0], c.byte0) << c.rate;
        EXPECT_EQ(block[4], c.byte4) << c.rate;
        for (size_t i : {1u, 2u, 3u, 5u, 23u})
            EXPECT_EQ(block[i], 0) << c.rate << " byte " << i;
    }
    std::array<uint8_t, 24> block{};
    EXPECT_FALSE(Aes3ChannelStatus(47952, block));

    // A source whose sound rate has no channel status is refused.
    const VideoStreamFormat video = Video(25, 0);
    KuAudioStreamDesc sound;
    sound.sampleRate = 47952;
    sound.bitsPerSample = 24;
    PlainSource refused(5);
    EXPECT_FALSE(refused.initialise(&video, 1, &sound, 2, nullptr));
    sound.sampleRate = 48000;
    PlainSource taken(5);
    ASSERT_TRUE(taken.initialise(&video, 1, &sound, 2, nullptr));
    ASSERT_EQ(taken.getMetadata().fixedChannelStatusData.size(), 2u);
    EXPECT_EQ(taken.getMetadata().fixedChannelStatusData[1][0], 0x85);
}

TEST(RenderSourceRules, StartTimecodeFromStartTime)
{
    EXPECT_EQ(StartFrameOfTime(0, 25), 0);
    EXPECT_EQ(StartFrameOfTime(10000000, 25), 25);
    EXPECT_EQ(StartFrameOfTime(399000, 25), 1); // 0.1 ms before the second frame
    EXPECT_EQ(StartFrameOfTime(398999, 25), 0);
    const VideoStreamFormat video = Video(25, 36000LL * 10000000);
    PlainSource source(3);
    ASSERT_TRUE(source.initialise(&video, 1, nullptr, 0, nullptr));
    EXPECT_EQ(source.getMetadata().startTimecode, 900000); // 10:00:00:00
}

TEST(RenderSourceRules, EditUnitsThenTheEnd)
{
    const VideoStreamFormat video = Video(25, 0);
    PlainSource source(3);
    ASSERT_TRUE(source.initialise(&video, 1, nullptr, 0, nullptr));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(source.nextEditUnit()) << i;
    EXPECT_FALSE(source.nextEditUnit());
}

TEST(RenderSourceRules, FirstTimecodeLocksTheUserStamps)
{
    struct Case
    {
        const char* what;
        double rate;
        std::array<uint8_t, 8> first;
        bool locked;
    } cases[] = {
        // 10:00:00:00 at 25 frames per second equals the start timecode.
        {"equal", 25, {0x00, 0x00, 0x00, 0x10, 0x11, 0x22, 0x33, 0x44}, true},
        {"one frame off", 25, {0x01, 0x00, 0x00, 0x10, 0, 0, 0, 0}, false},
        {"units digit 10", 25, {0x0A, 0x00, 0x00, 0x10, 0, 0, 0, 0}, false},
        // At 50 frames per second the hours byte's top bit marks the second
        // frame of a pair: 10:00:00:00 with it set is one frame late.
        {"50p first of pair", 50, {0x00, 0x00, 0x00, 0x10, 0, 0, 0, 0}, true},
        {"50p second of pair", 50, {0x00, 0x00, 0x00, 0x90, 0, 0, 0, 0}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VideoStreamFormat video = Video(c.rate, 36000LL * 10000000);
        PlainSource source(3);
        ASSERT_TRUE(source.initialise(&video, 1, nullptr, 0, nullptr));
        EXPECT_TRUE(source.setTimecode(Timecode(c.first), 0));
        EXPECT_EQ(source.timecodeLocked(), c.locked);
        const std::array<uint8_t, 17> stamp = source.getUserStamp();
        if (c.locked) {
            EXPECT_EQ(stamp[0], 0x81);
            EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), stamp.begin() + 1));
        } else {
            EXPECT_EQ(stamp, (std::array<uint8_t, 17>{}));
        }
        // Later frames follow a locked source and never lock an unlocked one,
        // even when they match.
        std::array<uint8_t, 8> later = {0x00, 0x00, 0x00, 0x10, 0, 0, 0, 0};
        EXPECT_TRUE(source.setTimecode(Timecode(later), 1));
        EXPECT_EQ(source.getUserStamp()[0], c.locked ? 0x81 : 0x00);
    }
    PlainSource source(1);
    const VideoStreamFormat video = Video(25, 0);
    ASSERT_TRUE(source.initialise(&video, 1, nullptr, 0, nullptr));
    std::array<uint8_t, 8> bytes{};
    EXPECT_FALSE(source.setTimecode(std::make_shared<ZarkitPoolBuffer>(bytes.data(), 7), 0));
    EXPECT_FALSE(source.setTimecode(nullptr, 0));
}
