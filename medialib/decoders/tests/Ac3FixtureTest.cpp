// The AC-3 decoder on ffmpeg-made streams against ffmpeg's own decode as
// doubles: every channel mode, coupling, both byte orders, CRC failures,
// and the audio of an M2TS file through the transport-stream reader.
//
// The sources are low-passed noise faded in and out: ffmpeg and this decoder
// each fill zero-bit coefficients with their own random dither, which only
// stays below the tolerance where those coefficients are near silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoders/Ac3Core.h"
#include "decoders/Ac3Decoder.h"
#include "decoders/Ac3Tables.h"
#include "model/tests/ContainerFixtures.h"
#include "streams/TsDemuxer.h"

namespace {

constexpr double kTolerance = 1e-4;

// Noise below 2 kHz, one gain per channel so that a channel in the wrong
// place shows.
std::string Source(const std::string& layout, int channels)
{
    static const char* gains[6] = {"0.9", "0.7", "0.5", "0.35", "0.25", "0.15"};
    std::string pan = "pan=" + layout;
    for (int i = 0; i < channels; ++i)
        pan += "|c" + std::to_string(i) + "=" + gains[i] + "*c0";
    return "-f lavfi -i \"anoisesrc=d=1:c=white:a=0.5:r=48000:seed=7,lowpass=f=2000:p=2,lowpass=f=2000:p=2,"
           "lowpass=f=2000:p=2,afade=t=in:d=0.1,afade=t=out:st=0.8:d=0.2," +
           pan + "\"";
}

std::string MakeFile(const std::string& name, const std::string& arguments)
{
    const std::string path = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
    if (std::system(("ffmpeg -nostdin -v error -y " + arguments + " '" + path + "'").c_str()) != 0)
        return std::string();
    containertest::g_fixtures->made.push_back(path);
    return path;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<double> FfmpegDoubles(const std::string& path)
{
    const std::string raw =
        containertest::Run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a -c:a pcm_f64le -f f64le -");
    std::vector<double> samples(raw.size() / sizeof(double));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(double));
    return samples;
}

// The syncframes of a raw stream, each as its own header sizes it.
std::vector<std::vector<uint8_t>> Frames(const std::vector<uint8_t>& stream)
{
    std::vector<std::vector<uint8_t>> frames;
    size_t pos = 0;
    while (pos + 6 <= stream.size() && stream[pos] == 0x0B && stream[pos + 1] == 0x77)
    {
        const uint32_t bytes = 2 * ac3::FrameWords(stream[pos + 4] & 0x3F, stream[pos + 4] >> 6);
        if (bytes == 0 || pos + bytes > stream.size())
            break;
        frames.emplace_back(stream.begin() + pos, stream.begin() + pos + bytes);
        pos += bytes;
    }
    return frames;
}

struct Decoded
{
    AudioCodecHeader header;
    std::vector<double> samples;
};

Decoded DecodeAll(std::vector<std::vector<uint8_t>> frames)
{
    Decoded result;
    AC3Decoder decoder;
    EXPECT_EQ(0, decoder.Initialize(&result.header, frames[0].data(), uint32_t(frames[0].size())));
    std::vector<double> out(1536 * result.header.channelCount);
    for (std::vector<uint8_t>& frame : frames)
    {
        uint32_t consumed = 0;
        EXPECT_EQ(0, decoder.Decode(out.data(), uint32_t(out.size()), frame.data(), uint32_t(frame.size()), &consumed));
        EXPECT_EQ(frame.size(), consumed);
        result.samples.insert(result.samples.end(), out.begin(), out.end());
    }
    return result;
}

double WorstDifference(const std::vector<double>& ours, const std::vector<double>& theirs, size_t from, size_t to)
{
    double worst = 0;
    for (size_t i = from; i < to && i < ours.size() && i < theirs.size(); ++i)
        worst = std::max(worst, std::fabs(ours[i] - theirs[i]));
    return worst;
}

TEST(Ac3Fixture, EveryChannelModeEqualsFfmpeg)
{
    const struct
    {
        const char* layout;
        int channels;
        uint32_t mask;
        const char* rate;
    } cases[] = {
        {"mono", 1, 0x4, "192k"},        {"stereo", 2, 0x3, "640k"},  {"3.0", 3, 0x7, "640k"},
        {"3.0(back)", 3, 0x103, "640k"}, {"4.0", 4, 0x107, "640k"},   {"quad", 4, 0x33, "640k"},
        {"5.0", 5, 0x37, "640k"},        {"2.1", 3, 0xB, "640k"},     {"3.1", 4, 0xF, "640k"},
        {"4.1", 5, 0x10F, "640k"},       {"5.1", 6, 0x3F, "640k"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layout);
        const std::string path = MakeFile(std::string("mode-") + c.layout + ".ac3",
                                          Source(c.layout, c.channels) + " -c:a ac3 -b:a " + c.rate + " -f ac3");
        ASSERT_FALSE(path.empty()) << "ffmpeg";
        const std::vector<double> expected = FfmpegDoubles(path);
        const Decoded ours = DecodeAll(Frames(ReadBytes(path)));
        EXPECT_EQ(uint32_t(c.channels), ours.header.channelCount);
        EXPECT_EQ(c.mask, ours.header.channelMask);
        ASSERT_EQ(expected.size(), ours.samples.size());
        EXPECT_LT(WorstDifference(ours.samples, expected, 0, expected.size()), kTolerance);
        // Not silence by accident: every channel carries its signal.
        for (int ch = 0; ch < c.channels; ++ch)
        {
            double peak = 0;
            for (size_t i = ch; i < ours.samples.size(); i += c.channels)
                peak = std::max(peak, std::fabs(ours.samples[i]));
            EXPECT_GT(peak, 0.01) << "channel " << ch;
        }
    }
}

TEST(Ac3Fixture, CoupledStereoEqualsFfmpeg)
{
    // At this rate ffmpeg couples the channels above about 12 kHz; the tones
    // there come back through the coupling coordinates.
    const std::string path = MakeFile(
        "coupled.ac3", "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*15000*t)+0.2*sin(2*PI*300*t)|"
                       "0.25*sin(2*PI*15000*t+1)+0.2*sin(2*PI*500*t):s=48000:d=1:c=stereo,"
                       "afade=t=in:d=0.1,afade=t=out:st=0.8:d=0.2\" -c:a ac3 -b:a 128k -f ac3");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    const std::vector<double> expected = FfmpegDoubles(path);
    const Decoded ours = DecodeAll(Frames(ReadBytes(path)));
    ASSERT_EQ(expected.size(), ours.samples.size());
    EXPECT_LT(WorstDifference(ours.samples, expected, 0, expected.size()), kTolerance);
}

TEST(Ac3Fixture, CrcFailuresSilenceTheWholeFrameAndDecodingGoesOn)
{
    const std::string path = MakeFile("crc.ac3", Source("stereo", 2) + " -c:a ac3 -b:a 448k -f ac3");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    const std::vector<double> expected = FfmpegDoubles(path);
    std::vector<std::vector<uint8_t>> frames = Frames(ReadBytes(path));
    ASSERT_GE(frames.size(), 20u);

    // Frame 5: one byte in the last 3/8 (checked before block 2, yet blocks
    // 0 and 1 go silent too); frame 12: one byte of block 0's data.
    frames[5][frames[5].size() - 10] ^= 0x10;
    frames[12][20] ^= 0x01;
    const Decoded ours = DecodeAll(frames);
    const size_t frame = 1536 * 2;
    for (size_t bad : {5, 12})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(std::vector<double>(frame, 0.0),
                  std::vector<double>(ours.samples.begin() + bad * frame, ours.samples.begin() + (bad + 1) * frame));
        // The frame after a silent one lacks the overlap of its first block
        // only; from its second block on it equals ffmpeg's clean decode.
        EXPECT_LT(WorstDifference(ours.samples, expected, (bad + 1) * frame + 512, (bad + 2) * frame), kTolerance);
    }
    EXPECT_LT(WorstDifference(ours.samples, expected, 0, 5 * frame), kTolerance);
    EXPECT_LT(WorstDifference(ours.samples, expected, 7 * frame, 12 * frame), kTolerance);
    EXPECT_LT(WorstDifference(ours.samples, expected, 14 * frame, expected.size()), kTolerance);
}

TEST(Ac3Fixture, StreamByteOrderAndExchangedWordsDecodeAlike)
{
    const std::string path = MakeFile("order.ac3", Source("stereo", 2) + " -c:a ac3 -b:a 448k -f ac3");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    std::vector<std::vector<uint8_t>> frames = Frames(ReadBytes(path));
    frames.resize(8);
    std::vector<std::vector<uint8_t>> exchanged = frames;
    for (std::vector<uint8_t>& f : exchanged)
        for (size_t i = 0; i + 1 < f.size(); i += 2)
            std::swap(f[i], f[i + 1]);
    const Decoded straight = DecodeAll(frames);
    const Decoded swapped = DecodeAll(exchanged);
    EXPECT_EQ(straight.header.channelMask, swapped.header.channelMask);
    EXPECT_EQ(straight.samples, swapped.samples);
}

TEST(Ac3Fixture, M2tsWithAc3AudioAnalysesAndDecodes)
{
    const std::string path = MakeFile(
        "ac3.m2ts", "-f lavfi -i testsrc2=size=320x240:rate=25 " + Source("stereo", 2) +
                        " -t 1 -c:v libx264 -b:v 2M -c:a ac3 -b:a 448k -f mpegts -mpegts_m2ts_mode 1");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    const std::vector<double> expected = FfmpegDoubles(path);
    TsDemuxer demuxer;
    ASSERT_EQ(0, demuxer.CreateHandlers());
    ASSERT_EQ(0, demuxer.OpenDetect(_KuString(path.begin(), path.end())));
    ASSERT_EQ(0, demuxer.Analyse());
    const TsAudioInfo& audio = demuxer.AudioDescription();
    EXPECT_EQ(6u, audio.codecKind);
    EXPECT_EQ(48000u, audio.sampleRate);
    EXPECT_EQ(2u, audio.channelCount);
    EXPECT_EQ(0x3u, audio.channelMask);
    EXPECT_EQ(1792u, audio.frameSize);
    EXPECT_EQ(288000, audio.frameDuration);

    const uint64_t first = uint64_t(audio.startTime);
    const uint64_t unit = uint64_t(audio.frameDuration);
    // The first unit, then one further on: there the decoder has not seen
    // the unit before, so the first block lacks its overlap.
    for (uint64_t index : {0, 10})
    {
        SCOPED_TRACE(index);
        std::vector<float> out(2 * 1536);
        uint32_t delivered = 0;
        ASSERT_EQ(0, demuxer.ReadAudio(first + index * unit, out.data(), uint32_t(out.size()), &delivered));
        ASSERT_EQ(2u * 1536, delivered);
        const size_t base = index * 2 * 1536;
        ASSERT_LE(base + delivered, expected.size());
        double worst = 0, peak = 0;
        for (uint32_t i = index ? 512 : 0; i < delivered; ++i)
        {
            worst = std::max(worst, std::fabs(double(out[i]) - expected[base + i]));
            peak = std::max(peak, std::fabs(double(out[i])));
        }
        EXPECT_LT(worst, kTolerance);
        EXPECT_GT(peak, 0.01);
    }
}

// The core driven directly on one frame: six blocks into six interleaved
// slots, each block's result state.
struct CoreRun
{
    std::vector<double> samples = std::vector<double>(6 * 1536, 0.0);
    std::vector<int> states;
};

std::vector<uint16_t> HostWords(const std::vector<uint8_t>& frame)
{
    std::vector<uint16_t> words(frame.size() / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint16_t(frame[2 * i] << 8 | frame[2 * i + 1]);
    return words;
}

CoreRun RunCore(ac3::Ac3Core& core, const std::vector<uint16_t>& words, uint16_t control, int16_t indicator = 0)
{
    CoreRun run;
    double* slots[6];
    int16_t strides[6];
    const int16_t zeros[6] = {};
    for (int i = 0; i < 6; ++i)
    {
        slots[i] = run.samples.data() + i;
        strides[i] = 6;
    }
    for (uint16_t block = 0; block < 6; ++block)
    {
        ac3::Ac3Settings settings;
        settings.frame = words.data();
        settings.outputs = slots;
        settings.strides = strides;
        settings.third = zeros;
        settings.control = control;
        settings.block = block;
        ac3::Ac3CallRecord call;
        call.errorIndicator = indicator;
        call.settings = &settings;
        ac3::Ac3BlockResult result;
        ac3::ac3_dec(&result, core.State(), &call);
        EXPECT_EQ(0x0701, result.marker);
        run.states.push_back(result.errorState);
        for (double*& p : slots)
            p += 6 * 256;
    }
    return run;
}

TEST(Ac3Fixture, CoreStatesOverlapAndConfigurationChanges)
{
    const std::string path = MakeFile("core.ac3", Source("5.1", 6) + " -c:a ac3 -b:a 640k -f ac3");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    const std::vector<std::vector<uint8_t>> frames = Frames(ReadBytes(path));
    ASSERT_GE(frames.size(), 12u);
    const uint16_t full = 0x2000 + 8 + 7; // 3/2 with LFE, line mode
    const uint16_t stereo = 0x2000 + 2;   // Lo/Ro without LFE

    // A bad frame: every block reports muting and gives only the tail of
    // the block before it, then silence.
    {
        ac3::Ac3Core core;
        const CoreRun good = RunCore(core, HostWords(frames[10]), full);
        EXPECT_EQ(std::vector<int>(6, 0), good.states);
        const CoreRun bad = RunCore(core, HostWords(frames[11]), full, -1);
        EXPECT_EQ(std::vector<int>(6, 2), bad.states);
        double tail = 0, after = 0;
        for (size_t i = 0; i < 6 * 256; ++i)
            tail = std::max(tail, std::fabs(bad.samples[i]));
        for (size_t i = 6 * 256; i < bad.samples.size(); ++i)
            after = std::max(after, std::fabs(bad.samples[i]));
        EXPECT_GT(tail, 1e-3);
        EXPECT_EQ(0.0, after);
    }

    // bsid above 10: state 3 in every block, silence.
    {
        std::vector<uint8_t> frame = frames[10];
        frame[5] = uint8_t((11 << 3) | (frame[5] & 7));
        ac3::Ac3Core core;
        const CoreRun run = RunCore(core, HostWords(frame), full);
        EXPECT_EQ(std::vector<int>(6, 3), run.states);
        EXPECT_EQ(std::vector<double>(run.samples.size(), 0.0), run.samples);
    }

    // A new output configuration starts without the overlap of the old one:
    // the same as a fresh core (but for the dither, which carries on);
    // continuing in the same configuration differs in the first block.
    {
        ac3::Ac3Core changed, fresh, same;
        RunCore(changed, HostWords(frames[9]), full);
        RunCore(same, HostWords(frames[9]), stereo);
        const CoreRun a = RunCore(changed, HostWords(frames[10]), stereo);
        const CoreRun b = RunCore(fresh, HostWords(frames[10]), stereo);
        const CoreRun c = RunCore(same, HostWords(frames[10]), stereo);
        EXPECT_LT(WorstDifference(a.samples, b.samples, 0, a.samples.size()), kTolerance);
        EXPECT_GT(WorstDifference(a.samples, c.samples, 0, 6 * 256), 1e-3);
        EXPECT_LT(WorstDifference(a.samples, c.samples, 6 * 256, a.samples.size()), kTolerance);
        // Lo/Ro fills only L and R.
        for (size_t i = 0; i < a.samples.size(); i += 6)
            for (int slot : {1, 3, 4, 5})
                ASSERT_EQ(0.0, a.samples[i + slot]);
    }
}

// ffmpeg types the MPEG audio of its M2TS files as private data (0x06),
// the type AC-3 streams have: such a file analyses; the AC-3 decoder never
// takes the MPEG audio for its own.
TEST(Ac3Fixture, M2tsWithMpegAudioTypedAsPrivateAnalyses)
{
    const std::string path = MakeFile("mp2-private.m2ts", "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                                                          "sine=sample_rate=48000 -t 1 -c:v libx264 -c:a mp2 -f mpegts "
                                                          "-mpegts_m2ts_mode 1");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    TsDemuxer demuxer;
    ASSERT_EQ(0, demuxer.CreateHandlers());
    ASSERT_EQ(0, demuxer.OpenDetect(_KuString(path.begin(), path.end())));
    EXPECT_EQ(0, demuxer.Analyse());
    EXPECT_NE(6u, demuxer.AudioDescription().codecKind);
}

} // namespace
