// The decode handlers: the video handler's feeding of a decoder that takes
// part of what it is given, and audio units of an ffmpeg file decoded at
// wanted times, compared with ffmpeg's own decode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "decoders/VideoDecoder.h"
#include "model/tests/ContainerFixtures.h"
#include "streams/TsDecodeHandlers.h"
#include "streams/TsDemuxer.h"

namespace {

// Takes at most `take` bytes per call and records them in order.
class PartialDecoder : public IDecodeVideo
{
public:
    int32_t GetDecoderKind() override { return 0; }
    int32_t GetCodecId() override { return 0; }
    HRESULT Open(const DecoderFormatSettings*, GpuDecodeContext*, const std::shared_ptr<IParameterList>*,
                 const uint8_t*, uint32_t, const uint8_t*, int32_t) override
    {
        return 0;
    }
    HRESULT Configure(const DecoderFormatSettings*) override { return 0; }
    HRESULT ApplyOptions() override { return 0; }
    int32_t GetPixelType() override { return 0; }
    HRESULT SetPixelType(int32_t) override { return 0; }
    HRESULT QueryStatus(uint8_t* ready) override
    {
        *ready = uint8_t(taken.size() >= 4);
        return 0;
    }
    HRESULT SkipFrame() override { return 0; }
    HRESULT GetDecodedFrame(std::shared_ptr<IImage>*, DecodedFrameInfo* info) override
    {
        info->values[0] = int32_t(taken.size());
        return 0;
    }
    HRESULT PutData(const uint8_t* data, uint32_t length, int32_t* consumed) override
    {
        const uint32_t n = std::min(length, take);
        taken.insert(taken.end(), data, data + n);
        *consumed = int32_t(n);
        return 0;
    }
    HRESULT GetMetadata(KuPropertyMap*) override { return 0; }
    HRESULT GetFrameSize(int32_t*, int32_t*) override { return 0; }

    uint32_t take = 0;
    std::vector<uint8_t> taken;
};

TEST(TsDecodeVideo, CarriedBytesGoFirstAndNeverTwice)
{
    const struct
    {
        const char* name;
        uint32_t take;
        std::vector<std::vector<uint8_t>> pieces;
    } cases[] = {
        {"takes all", 100, {{1, 2, 3}, {4, 5}, {6}}},
        {"takes two", 2, {{1, 2, 3, 4, 5}, {6, 7}, {}, {}, {8}, {}, {}, {}}},
        {"takes one, empty pieces drain", 1, {{1, 2, 3}, {}, {}, {4}, {}, {}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PartialDecoder decoder;
        decoder.take = c.take;
        DecodeVideoEventHandler handler;
        ASSERT_EQ(0, handler.SetDecoder(&decoder));
        std::vector<uint8_t> sent;
        for (const auto& piece : c.pieces)
        {
            const HRESULT hr = handler.OnPayload(0, false, piece.data(), uint32_t(piece.size()));
            EXPECT_TRUE(hr == 0 || hr == 1);
            sent.insert(sent.end(), piece.begin(), piece.end());
            // What the decoder took is always a prefix of what was sent.
            ASSERT_LE(decoder.taken.size(), sent.size());
            EXPECT_TRUE(std::equal(decoder.taken.begin(), decoder.taken.end(), sent.begin()));
        }
        EXPECT_EQ(sent, decoder.taken);
        std::shared_ptr<IImage> image;
        DecodedFrameInfo info;
        EXPECT_EQ(0, handler.GetPicture(&image, &info));
        EXPECT_EQ(int32_t(sent.size()), info.values[0]);
    }
    DecodeVideoEventHandler none;
    std::shared_ptr<IImage> image;
    EXPECT_EQ(KU_E_FAIL, none.GetPicture(&image, nullptr));
}

// ffmpeg's decode of the file's audio as doubles.
std::vector<double> FfmpegSamples(const std::string& path)
{
    const std::string raw = containertest::Run("ffmpeg -nostdin -v error -i '" + path +
                                               "' -map 0:a -c:a pcm_f64le -f f64le -");
    std::vector<double> samples(raw.size() / sizeof(double));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(double));
    return samples;
}

TEST(TsDecodeAudio, UnitsAtWantedTimesEqualFfmpeg)
{
    // ffmpeg puts two MPEG audio frames into each PES packet here.
    const std::string path = containertest::Make("mp2.ts", "-c:v mpeg2video -c:a mp2 -ac 2 -f mpegts");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    const std::vector<double> expected = FfmpegSamples(path);
    ASSERT_GT(expected.size(), 48000u);
    unsigned long long start = 0;
    std::istringstream(containertest::Run("ffprobe -v error -select_streams a -show_entries stream=start_pts "
                                          "-of csv=p=0 '" + path + "'")) >> start;
    const uint64_t first = start * 100, unit = 1152ull * 9000000 / 48000;
    const struct
    {
        const char* name;
        uint64_t time;
    } cases[] = {
        {"first unit", first},
        {"second unit of the first packet", first + unit},
        {"inside a later unit", first + 10 * unit + unit / 2},
        {"a unit near the end", first + 80 * unit},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TsDemuxer demuxer;
        ASSERT_EQ(0, demuxer.CreateHandlers());
        ASSERT_EQ(0, demuxer.OpenDetect(_KuString(path.begin(), path.end())));
        TsAudioInfo info;
        DecodeAudioEventHandler handler(&info);
        ASSERT_EQ(0, demuxer.ConnectHandlerSet({{kTsKindMpegAudio, &handler}}));
        std::vector<float> out(4096);
        uint32_t delivered = 0;
        EXPECT_EQ(1, handler.GetSamples(c.time, out.data(), uint32_t(out.size()), &delivered));
        uint32_t count = 0;
        demuxer.GetPacketLayout(nullptr, &count, nullptr);
        HRESULT got = 1;
        for (uint32_t i = 0; i < count && got == 1; ++i)
        {
            TsPacketInfo packet{};
            ASSERT_EQ(0, demuxer.ReadAndProcessPacket(packet, i)) << i;
            got = handler.GetSamples(c.time, out.data(), uint32_t(out.size()), &delivered);
        }
        ASSERT_EQ(0, got);
        EXPECT_EQ(48000u, info.sampleRate);
        ASSERT_EQ(2u, info.channelCount);
        const uint64_t offset = (c.time - first) % unit;
        EXPECT_EQ(uint32_t(std::llround(double(unit - offset) * 1152 * 2 / unit)), delivered);
        const uint64_t at = 2 * ((c.time - first) * 1152 / unit);
        ASSERT_LE(at + delivered, expected.size());
        // A unit decoded on its own lacks the synthesis filter memory of the
        // unit before: its first 576 samples differ from a continuous
        // decode, except for the stream's first unit.
        const uint64_t settled = c.time == first ? 0 : 2 * 576;
        const uint64_t inUnit = 2 * (offset * 1152 / unit);
        double worst = 0;
        for (uint32_t i = 0; i < delivered; ++i)
            if (inUnit + i >= settled)
                worst = std::max(worst, std::fabs(double(out[i]) - expected[at + i]));
        EXPECT_LT(worst, 1e-4);
    }
}

} // namespace
