#include "model/BcdTimecode.h"
#include "model/ClipMetadataScanners.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/util/Assert.h"

namespace {

TEST(ClipMetadataScanners, CaptureRateAndPullDown)
{
    std::string kind = "stale";
    double rate = -1;
    bool progressive = false;
    EXPECT_TRUE(ParseCaptureFpsAttribute(R"(<VideoFrame captureFps="59.94p" pullDownKind="2-3"/>)", kind, rate, progressive));
    EXPECT_DOUBLE_EQ(59.94, rate);
    EXPECT_TRUE(progressive);
    EXPECT_EQ("2-3", kind);

    EXPECT_FALSE(ParseCaptureFpsAttribute(R"(<VideoFrame captureFps="50i"/>)", kind, rate, progressive));
    EXPECT_DOUBLE_EQ(50, rate);
    EXPECT_FALSE(progressive);
    EXPECT_EQ("", kind);

    struct Case { const char* text; double rate; bool progressive; };
    const Case cleared[] = {
        {"<VideoFrame/>", 0, false},
        {R"(<VideoFrame captureFps="25p)", 0, false}, // no closing quote
        {R"(<VideoFrame captureFps="")", 0, false},    // empty value
        {R"(<VideoFrame captureFps="fastp")", 0, true}, // no number before the scan letter
    };
    for (const Case& c : cleared) {
        rate = -1;
        progressive = true;
        ParseCaptureFpsAttribute(c.text, kind, rate, progressive);
        EXPECT_DOUBLE_EQ(c.rate, rate) << c.text;
        EXPECT_EQ(c.progressive, progressive) << c.text;
    }
}

TEST(ClipMetadataScanners, VideoCodecTakesTheFirstOccurrenceAnywhere)
{
    EXPECT_EQ("AVC_1920_1080_HIGH422P@L41", ReadVideoCodecAttribute(R"(<VideoFrame videoCodec="AVC_1920_1080_HIGH422P@L41"/>)"));
    // The scan is not XML: the name inside another name counts too.
    EXPECT_EQ("x", ReadVideoCodecAttribute(R"(<a oldvideoCodecName="x" videoCodec="y"/>)"));
    EXPECT_EQ("", ReadVideoCodecAttribute("<VideoFrame videoCodec=MPEG2/>"));
    EXPECT_EQ("", ReadVideoCodecAttribute(""));
}

std::string LtcTable(const char* fps, const char* halfStep, const char* value)
{
    return std::string(R"(<NonRealTimeMeta><LtcChangeTable tcFps=")") + fps + R"(" halfStep=")" + halfStep +
           R"("><LtcChange frameCount="0" value=")" + value + R"(" status="increment"/></LtcChangeTable></NonRealTimeMeta>)";
}

TEST(ClipMetadataScanners, StartTimecodeScaledToTheVideoRate)
{
    // 10:00:01:05 at 25 frames a second.
    const uint32_t f = (10 * 3600 + 1) * 25 + 5;
    struct Case { const char* halfStep; double videoRate; uint32_t frames; };
    const Case cases[] = {
        {"false", 25, f}, {"false", 50, 2 * f}, {"false", 0, f}, {"true", 50, 2 * f}, // counted in fields,
    };
    for (const Case& c : cases) {
        bool drop = true;
        EXPECT_EQ(c.frames, StartTimecodeFromLtcChangeTable(LtcTable("25", c.halfStep, "10000105"), drop, c.videoRate))
            << c.halfStep << " " << c.videoRate;
        EXPECT_FALSE(drop);
    }

    // Drop frame at 30: 00:10:00;00 is 17,982 frames; bit 23 is ignored.
    bool drop = false;
    EXPECT_EQ(17982u, StartTimecodeFromLtcChangeTable(LtcTable("30", "false", "40900000"), drop, 29.97));
    EXPECT_TRUE(drop);

    EXPECT_EQ(0u, StartTimecodeFromLtcChangeTable("<NonRealTimeMeta/>", drop, 25));
    EXPECT_FALSE(drop);
    // A bad change value or rate gives 0 frames.
    EXPECT_EQ(0u, StartTimecodeFromLtcChangeTable(LtcTable("25", "false", "zz"), drop, 25));
    EXPECT_EQ(0u, StartTimecodeFromLtcChangeTable(LtcTable("60", "false", "00000000"), drop, 60));
    EXPECT_THROW(StartTimecodeFromLtcChangeTable(LtcTable("fast", "false", "00000000"), drop, 25), std::invalid_argument);
    EXPECT_THROW(StartTimecodeFromLtcChangeTable(LtcTable("99999999999", "false", "00000000"), drop, 25), std::out_of_range);
}

TEST(BcdTimecode, FrameCounts)
{
    struct Case { uint32_t bcd; uint16_t rate; bool halfStep; uint32_t frames; bool drop; };
    const Case cases[] = {
        {0x10000000, 25, false, 10 * 3600 * 25, false},
        {0x23595924, 25, false, (23 * 3600 + 59 * 60 + 59) * 25 + 24, false},
        {0x00000180, 25, true, (1 * 25 + 0) * 2 + 1, false},            // field flag of 25 is bit 7
        {0x00800100, 30, true, 30 * 2 + 1, false},                      // field flag of 24 and 30 is bit 23
        {0x00000080, 30, true, 0, false},                               // bit 7 is no field flag at 30
        {0x40010000, 30, false, 1800 - 2, true},                        // 00:01:00;00 drops two
        {0x40100000, 30, false, 17982, true},
        {0x0000000A, 25, false, 0, false},                              // frame units of 10
        {0x000000A0 | 0x00000F00, 25, false, 0, false},                 // second units of 15
        {0x40000001, 60, false, 0, true},                               // a rate of 60 is not a rounded base
        {0x00000001, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        bool drop = !c.drop;
        EXPECT_EQ(c.frames, BcdTimecodeToFrames(c.bcd, c.rate, c.halfStep, drop)) << std::hex << c.bcd;
        EXPECT_EQ(c.drop, drop) << std::hex << c.bcd;
    }

    uint64_t frames = 1;
    bool drop = false;
    EXPECT_THROW(LtcValueToFrames(24, false, "0000000a", frames, drop), util::assertion_failure);
    EXPECT_THROW(LtcValueToFrames(50, false, "00000000", frames, drop), util::assertion_failure);
    LtcValueToFrames(24, false, "00800123", frames, drop); // bit 23 dropped
    EXPECT_EQ(24u + 23u, frames);
}

TEST(BcdTimecode, HexTextsAndRecords)
{
    EXPECT_EQ(0x10000000u, ParseHexUInt32("10000000"));
    EXPECT_EQ(0xABCDEF01u, ParseHexUInt32("abcdef01"));
    for (const char* bad : {"", "xyz", "100000000"}) {
        try {
            ParseHexUInt32(bad);
            ADD_FAILURE() << bad;
        } catch (const util::assertion_failure& e) {
            EXPECT_STREQ("assertion failure: valid UInt32 (hex)", e.what());
        }
    }

    uint8_t record[8];
    std::fill(std::begin(record), std::end(record), 0xEE);
    TimecodeToBytes(record, 0x10203040);
    EXPECT_EQ((std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 0, 0, 0, 0}), std::vector<uint8_t>(record, record + 8));
    HexTimecodeToBytes(record, "12A45678");
    EXPECT_EQ((std::vector<uint8_t>{0x12, 0x24, 0x56, 0x78, 0, 0, 0, 0}), std::vector<uint8_t>(record, record + 8));
}

} // namespace
