// Whole-file analysis against ffprobe, the time code of the private
// time-code stream, and audio reads at any time against ffmpeg's decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "model/ReadBitStream.h"
#include "model/tests/ContainerFixtures.h"
#include "decoders/VideoDecoder.h"
#include "mxf/DvPackMetaSei.h"
#include "streams/TsDemuxer.h"

namespace {

_KuString Wide(const std::string& s) { return _KuString(s.begin(), s.end()); }

constexpr uint64_t kWrap = 1ull << 33;

// Per stream: packet count, smallest and largest PTS as they stand in the
// file (ffprobe counts on below 0 across a wrap).
struct StreamProbe
{
    uint64_t packets = 0;
    long long first = LLONG_MAX, last = LLONG_MIN;
    uint64_t FirstTime() const { return uint64_t((first % int64_t(kWrap) + kWrap) % kWrap) * 100; }
    uint64_t LastTime() const { return uint64_t((last % int64_t(kWrap) + kWrap) % kWrap) * 100; }
};

std::vector<StreamProbe> ProbePackets(const std::string& path)
{
    std::vector<StreamProbe> streams(2);
    std::istringstream in(containertest::Run("ffprobe -v error -show_entries packet=stream_index,pts -of csv=p=0 '" +
                                             path + "'"));
    std::string line;
    while (std::getline(in, line))
    {
        unsigned index = 0;
        long long pts = 0;
        if (std::sscanf(line.c_str(), "%u,%lld", &index, &pts) != 2 || index > 1)
            continue;
        StreamProbe& s = streams[index];
        ++s.packets;
        s.first = std::min(s.first, pts);
        s.last = std::max(s.last, pts);
    }
    return streams;
}

TEST(TsAnalysis, DescriptionOfWholeFilesMatchesFfprobe)
{
    const struct
    {
        const char* name;
        const char* options;
        bool audio;
    } cases[] = {
        {"an-avc.ts", "-c:v libx264 -c:a mp2 -f mpegts", true},
        {"an-m2v.ts", "-c:v mpeg2video -c:a mp2 -f mpegts", true},
        {"an-video-only.ts", "-c:v libx264 -an -f mpegts", false},
        // The time stamps pass 2^33 ticks inside the file.
        {"an-wrap.ts", "-c:v libx264 -c:a mp2 -output_ts_offset 95441.7 -f mpegts", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = containertest::Make(c.name, c.options);
        ASSERT_FALSE(path.empty()) << "ffmpeg";
        const std::vector<StreamProbe> probe = ProbePackets(path);
        TsDemuxer demuxer;
        ASSERT_EQ(0, demuxer.CreateHandlers());
        ASSERT_EQ(0, demuxer.OpenDetect(Wide(path)));
        ASSERT_EQ(0, demuxer.Analyse());
        const Mpeg2SequenceHeader& video = demuxer.VideoDescription();
        EXPECT_EQ(probe[0].packets, video.frameCount);
        EXPECT_EQ(probe[0].FirstTime(), video.startTime);
        EXPECT_EQ(probe[0].LastTime(), video.lastVideoTime % (kWrap * 100));
        // Measured over the file: above 0 and below everything it carries.
        EXPECT_GT(video.effectiveBitRate, 0);
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        EXPECT_LT(video.effectiveBitRate, int64_t(file.tellg()) * 8 / 2 * 3 / 2);
        const TsAudioInfo& audio = demuxer.AudioDescription();
        if (c.audio)
        {
            EXPECT_EQ(probe[1].FirstTime(), uint64_t(audio.startTime));
            EXPECT_EQ(probe[1].LastTime(), audio.callerWord % (kWrap * 100));
            EXPECT_EQ(int64_t(probe[1].packets * 1152), audio.totalSamples);
        }
        else
            EXPECT_EQ(0u, audio.sampleRate);
    }
}

// A private_stream_2 packet of the time-code stream with the tag given.
std::vector<uint8_t> TimecodePacket(uint16_t tag, uint64_t stamp90k, uint32_t code)
{
    std::vector<uint8_t> p = {0x47, 0x48, 0x11, 0x10, 0x00, 0x00, 0x01, 0xBF, 0x00, 0x40, uint8_t(tag >> 8),
                              uint8_t(tag)};
    p.insert(p.end(), 8, 0);
    for (int i = 0; i < 5; ++i)
        p.push_back(uint8_t(stamp90k >> (8 * i)));
    p.insert(p.end(), 2 + 2 + 2 + 1 + 3 + 5, 0);
    // 5 bits skipped, 2 ignored, the marker, then 32 bits of time code.
    p.push_back(0x01);
    p.insert(p.end(), {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)});
    p.resize(188, 0xFF);
    return p;
}

TEST(TsAnalysis, FileWithoutStreamsIsRefused)
{
    // Program tables only: nothing to take a time from.
    const std::string path = containertest::Make("no-streams.ts", "-map 0:v -c:v libx264 -f mpegts");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 0; at + 188 <= bytes.size(); at += 188)
    {
        const uint16_t pid = uint16_t((bytes[at + 1] & 0x1F) << 8 | bytes[at + 2]);
        if (pid != 0 && pid != 0x1000 && pid != 0x11)
            bytes[at + 1] = uint8_t((bytes[at + 1] & 0xE0) | 0x1F), bytes[at + 2] = 0xFF; // to null packets
    }
    const std::string tables = path + ".tables";
    std::ofstream(tables, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    containertest::g_fixtures->made.push_back(tables);
    TsDemuxer demuxer;
    ASSERT_EQ(0, demuxer.CreateHandlers());
    ASSERT_EQ(0, demuxer.OpenDetect(Wide(tables)));
    EXPECT_EQ(kTsNoClass, demuxer.Analyse());
}

TEST(TsAnalysis, TimecodeOfThePrivateStream)
{
    TsDemuxer demuxer;
    const struct
    {
        const char* name;
        std::vector<uint8_t> packet;
        uint32_t timecode;
        uint64_t stamp;
    } steps[] = {
        {"other tag ignored", TimecodePacket(0x4438, 90000, 0x12345601), 0, 0},
        {"read", TimecodePacket(0x4439, 0x123456789Aull, 0xD9595923), 0x59595923, 0x123456789Aull * 100},
        {"read once only", TimecodePacket(0x4439, 5, 0x01020304), 0x59595923, 0x123456789Aull * 100},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.name);
        MemoryReadBitStream reader;
        ASSERT_EQ(0, reader.Attach(s.packet.data(), 188));
        TsPacketInfo info{};
        EXPECT_EQ(0, demuxer.ProcessPacket(info, 0, reader));
        EXPECT_EQ(s.timecode, demuxer.VideoDescription().timecode);
        EXPECT_EQ(s.stamp, demuxer.VideoDescription().timecodeTimestamp);
    }
}

TEST(TsAnalysis, AudioReadsAtAnyTimeEqualFfmpeg)
{
    const std::string path = containertest::Make("read-mp2.ts", "-c:v mpeg2video -c:a mp2 -ac 2 -f mpegts");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    const std::string raw =
        containertest::Run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a -c:a pcm_f64le -f f64le -");
    std::vector<double> expected(raw.size() / sizeof(double));
    std::memcpy(expected.data(), raw.data(), expected.size() * sizeof(double));
    TsDemuxer demuxer;
    ASSERT_EQ(0, demuxer.CreateHandlers());
    ASSERT_EQ(0, demuxer.OpenDetect(Wide(path)));
    ASSERT_EQ(0, demuxer.Analyse());
    const uint64_t first = uint64_t(demuxer.AudioDescription().startTime);
    const uint64_t unit = 1152ull * 9000000 / 48000;
    // Forward in steps, then back, then far ahead: each read equals
    // ffmpeg's samples (a unit's first 576 lack the filter memory of the
    // unit before, except for the stream's first).
    const uint64_t times[] = {first, first + unit / 3, first + unit, first + 3 * unit + 100, first + unit / 2,
                              first + 70 * unit};
    for (uint64_t t : times)
    {
        SCOPED_TRACE(t - first);
        const bool freshDecoder = t == times[0];
        std::vector<float> out(4096);
        uint32_t delivered = 0;
        ASSERT_EQ(0, demuxer.ReadAudio(t, out.data(), uint32_t(out.size()), &delivered));
        const uint64_t sample = (t - first) * 1152 / unit;
        const uint64_t unitStart = sample / 1152 * 1152;
        EXPECT_EQ(unitStart + 1152 - sample, delivered / 2);
        ASSERT_LE(2 * sample + delivered, expected.size());
        double worst = 0;
        for (uint32_t i = 0; i < delivered; ++i)
            if (unitStart == 0 || sample + i / 2 >= unitStart + 576)
                worst = std::max(worst, std::fabs(double(out[i]) - expected[2 * sample + i]));
        // After the first read the decoder has seen other units than the
        // ones before the unit it decodes: a few steps of 16-bit rounding
        // remain.
        EXPECT_LT(worst, freshDecoder ? 1e-4 : 1e-3);
    }
}

} // namespace

namespace {

TEST(TsAnalysis, PulldownRule)
{
    const struct
    {
        const char* name;
        uint64_t num;
        uint32_t den;
        uint8_t progressive;
        int32_t v3, v4, v5;
        uint64_t toNum;
        uint32_t toDen;
        uint8_t toProgressive;
        int32_t toScan;
        int64_t toDuration;
    } cases[] = {
        {"29.97 film", 30000, 1001, 0, 1, 1, 1, 24000, 1001, 1, 0, 375375},
        {"60 film", 60000, 1, 0, 0, 2, 3, 24, 1, 1, 0, 375000},
        {"25 with values 4 and 5: left alone", 25, 1, 0, 1, 1, 1, 25, 1, 0, -1, 360000},
        {"25 progressive by value 5", 25, 1, 0, 1, 0, 1, 25, 1, 1, 0, 360000},
        {"interlaced, bottom first", 30000, 1001, 0, 0, 0, 0, 30000, 1001, 0, 2, 300300},
        {"interlaced, top first", 30000, 1001, 0, 1, 1, 0, 30000, 1001, 0, 1, 300300},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TsDemuxer demuxer;
        Mpeg2SequenceHeader video = MakeTsVideoDescription();
        video.frameRateNumerator = c.num;
        video.frameRateDenominator = c.den;
        video.frameDuration = int64_t(uint64_t(c.den) * 9000000 / c.num);
        video.progressive = c.progressive;
        ASSERT_EQ(0, demuxer.CreateHandlers());
        // Any readable file takes the description.
        ASSERT_EQ(0, demuxer.Open(u"/proc/self/exe", 188, 1, 0, video, TsAudioInfo()));
        DecodedFrameInfo picture;
        picture.values[2] = c.v3;
        picture.values[3] = c.v4;
        picture.values[4] = c.v5;
        demuxer.ApplyPulldown(picture);
        const Mpeg2SequenceHeader& got = demuxer.VideoDescription();
        EXPECT_EQ(c.toNum, got.frameRateNumerator);
        EXPECT_EQ(c.toDen, got.frameRateDenominator);
        EXPECT_EQ(c.toProgressive, got.progressive);
        EXPECT_EQ(c.toScan, got.scan);
        EXPECT_EQ(c.toDuration, got.frameDuration);
    }
}

TEST(TsAnalysis, TimecodeFromCameraPacks)
{
    DvPackMetaRecord record{};
    TsDemuxer demuxer;
    demuxer.SetTimecodeFromDvPack(record); // no packs: nothing
    EXPECT_EQ(0u, demuxer.VideoDescription().timecode);
    record.entryCount = 3;
    record.hasTimecode = 1;
    record.dropFrame = 1;
    record.tcHours = 10;
    record.tcMinutes = 32;
    record.tcSeconds = 45;
    record.tcFrames = 0;
    demuxer.SetTimecodeFromDvPack(record);
    EXPECT_EQ(0x50324500u, demuxer.VideoDescription().timecode);
}

} // namespace

namespace {

// One entry of ffprobe's description of the first video stream.
std::string ProbeVideoEntry(const std::string& path, const std::string& entry)
{
    std::istringstream in(containertest::Run("ffprobe -v error -select_streams v:0 -show_entries stream=" + entry +
                                             " -of csv=p=0 '" + path + "'"));
    std::string line;
    std::getline(in, line);
    return line.substr(0, line.find(','));
}

} // namespace

// The test decode settles rate and scan of the pictures as they decode and
// leaves the decoder's pixel type in the description.
TEST(TsAnalysis, TestDecodeGivesRateAndScanOfTheFirstPictures)
{
    const struct
    {
        const char* name;
        const char* options;
        uint8_t progressive;
        int32_t scan; // of interlaced pictures
    } cases[] = {
        {"td-avc.ts", "-c:v libx264 -an -f mpegts", 1, 0},
        {"td-avc-ntsc.ts", "-r 30000/1001 -c:v libx264 -an -f mpegts", 1, 0},
        {"td-m2v.ts", "-c:v mpeg2video -an -f mpegts", 1, 0},
        {"td-m2v-tff.ts", "-c:v mpeg2video -flags +ildct+ilme -top 1 -an -f mpegts", 0, 1},
        {"td-m2v-bff.ts", "-c:v mpeg2video -flags +ildct+ilme -top 0 -an -f mpegts", 0, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = containertest::Make(c.name, c.options);
        ASSERT_FALSE(path.empty()) << "ffmpeg";
        const std::string rate = ProbeVideoEntry(path, "r_frame_rate");
        const std::string order = ProbeVideoEntry(path, "field_order");
        TsDemuxer demuxer;
        ASSERT_EQ(0, demuxer.CreateHandlers());
        ASSERT_EQ(0, demuxer.OpenDetect(Wide(path)));
        ASSERT_EQ(0, demuxer.Analyse());
        const Mpeg2SequenceHeader& video = demuxer.VideoDescription();
        unsigned long long num = 0, den = 0;
        ASSERT_EQ(2, std::sscanf(rate.c_str(), "%llu/%llu", &num, &den)) << rate;
        // The same ratio, however the stream writes it.
        EXPECT_EQ(num * video.frameRateDenominator, den * video.frameRateNumerator) << rate;
        EXPECT_EQ(int64_t(uint64_t(video.frameRateDenominator) * 9000000 / video.frameRateNumerator),
                  video.frameDuration);
        EXPECT_EQ(c.progressive, video.progressive) << order;
        if (!c.progressive)
        {
            EXPECT_EQ(c.scan, video.scan) << order;
        }
        EXPECT_EQ(0u, video.leadingPictures);
        EXPECT_EQ(0u, video.fieldPictureCount);
    }
}
