#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "audio/convert/SampleTypes.h"
#include "fileio/AudioFormats.h"
#include "fileio/ConvertAudioStream.h"
#include "fileio/tests/TestStreams.h"

namespace {

// Float samples of a sine per channel (channel c at frequency f x (c + 1)).
class SineStream : public TestAudioStream
{
public:
    SineStream(int64_t samples, uint32_t channels, double rate, double frequency, uint32_t mask = 0)
        : TestAudioStream(samples, channels, rate), m_samples(samples), m_channels(channels), m_rate(rate),
          m_frequency(frequency), m_mask(mask) {}

    static float At(int64_t s, uint32_t c, double rate, double frequency)
    {
        return float(0.5 * std::sin(2 * M_PI * frequency * (c + 1) * double(s) / rate));
    }
    HRESULT GetFormat(KuAudioStreamDesc* format) override
    {
        TestAudioStream::GetFormat(format);
        format->channelFlags = m_mask;
        return KU_S_OK;
    }
    HRESULT ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered) override
    {
        if (delivered)
            *delivered = 0;
        if (start >= m_samples)
            return KU_S_FALSE;
        const int64_t n = std::min(frames, m_samples - start);
        auto* out = static_cast<float*>(destination);
        for (int64_t s = 0; s < n; ++s)
            for (uint32_t c = 0; c < m_channels; ++c)
                out[s * m_channels + c] = At(start + s, c, m_rate, m_frequency);
        if (delivered)
            *delivered = uint64_t(n);
        return KU_S_OK;
    }

private:
    int64_t m_samples;
    uint32_t m_channels;
    double m_rate, m_frequency;
    uint32_t m_mask;
};

KuAudioStreamDesc Pcm(uint32_t type, double rate, uint32_t channels, uint32_t mask = 0)
{
    KuAudioStreamDesc d;
    MakeLpcmDescFromSampleType(d, type, rate, channels, mask);
    return d;
}

std::vector<uint8_t> ReadAll(IKuReadAudioStream& stream, int64_t frames, size_t frameBytes, int64_t block)
{
    std::vector<uint8_t> out(size_t(frames) * frameBytes);
    for (int64_t start = 0; start < frames; start += block) {
        uint64_t got = 0;
        const int64_t n = std::min(block, frames - start);
        EXPECT_EQ(stream.ReadSamples(start, out.data() + size_t(start) * frameBytes, n, &got), KU_S_OK) << start;
        EXPECT_EQ(int64_t(got), n);
    }
    return out;
}

int32_t Read24(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8; }

} // namespace

TEST(ComputeChannelMap, MapsBySpeakerMasks)
{
    struct Case
    {
        uint32_t ms, ns, mt, nt;
        std::vector<int32_t> map;
    };
    const Case cases[] = {
        {0, 1, 0, 2, {0, 0}},      // mono feeds both
        {0, 6, 0, 2, {0, 1}},      // the first two of six
        {0x1, 2, 0x3, 2, {0, 0}},  // one named source channel feeds all
        {0, 2, 0, 4, {0, 1, -1, -1}},
        {0x3, 2, 0x5, 3, {0, -1, 1}}, // by speaker position: the middle one stays silent
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeChannelMap(c.ms, c.ns, c.mt, c.nt), c.map) << c.ms << "/" << c.ns << " -> " << c.mt << "/" << c.nt;
}

TEST(ConvertReadAudioStream, SameFormatRunsNoStage)
{
    auto source = std::make_shared<SineStream>(100000, 2, 48000, 440);
    ConvertReadAudioStream stream;
    ASSERT_EQ(stream.Init(source, Pcm(kFloat, 48000, 2)), KU_S_OK);
    for (int stage = 0; stage < 4; ++stage)
        EXPECT_FALSE(stream.StageOn(stage)) << stage;
    EXPECT_EQ(stream.ChunkLength(), 48000);
    EXPECT_EQ(stream.GetSampleCount(), 100000);
    const std::vector<uint8_t> bytes = ReadAll(stream, 100000, 8, 30000);
    const auto* f = reinterpret_cast<const float*>(bytes.data());
    for (int64_t s : {int64_t(0), int64_t(47999), int64_t(48000), int64_t(99999)})
        EXPECT_EQ(f[s * 2 + 1], SineStream::At(s, 1, 48000, 440)) << s;
    uint64_t got = 9;
    std::vector<float> rest(100);
    EXPECT_EQ(stream.ReadSamples(100000, rest.data(), 100, &got), KU_S_FALSE); // at the end
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(stream.ReadSamples(10, rest.data(), 10, &got), KU_S_FALSE); // behind the window
}

TEST(ConvertReadAudioStream, SixteenToTwentyFourBitAtOneRateIsExact)
{
    auto source = std::make_shared<SineStream>(5000, 2, 48000, 1000);
    ConvertReadAudioStream stream;
    ASSERT_EQ(stream.Init(source, Pcm(kPcm24, 48000, 2)), KU_S_OK);
    EXPECT_FALSE(stream.StageOn(0));
    EXPECT_FALSE(stream.StageOn(1));
    EXPECT_TRUE(stream.StageOn(2));
    EXPECT_FALSE(stream.StageOn(3));
    const std::vector<uint8_t> bytes = ReadAll(stream, 5000, 6, 1000);
    for (int64_t s = 0; s < 5000; s += 97)
        EXPECT_EQ(Read24(&bytes[size_t(s) * 6 + 3]), int32_t(std::lrint(SineStream::At(s, 1, 48000, 1000) * 8388608.0))) << s;
}

TEST(ConvertReadAudioStream, RateChangeRunsEveryStageAndRestartsAtZero)
{
    auto source = std::make_shared<SineStream>(480000, 2, 48000, 1000);
    ConvertReadAudioStream stream;
    ASSERT_EQ(stream.Init(source, Pcm(kPcm16, 44100, 2)), KU_S_OK);
    EXPECT_TRUE(stream.StageOn(0));
    EXPECT_TRUE(stream.StageOn(1));
    EXPECT_TRUE(stream.StageOn(2));
    EXPECT_FALSE(stream.StageOn(3));
    EXPECT_EQ(stream.GetSampleCount(), 441000);

    std::vector<int16_t> first(2000), again(2000);
    uint64_t got = 0;
    ASSERT_EQ(stream.ReadSamples(0, first.data(), 1000, &got), KU_S_OK);
    std::vector<int16_t> later(200);
    ASSERT_EQ(stream.ReadSamples(100000, later.data(), 100, &got), KU_S_OK);
    ASSERT_EQ(stream.ReadSamples(0, again.data(), 1000, &got), KU_S_OK);
    EXPECT_EQ(first, again);

    // The whole stream reads to its end; a short tail comes from the flush.
    ConvertReadAudioStream whole;
    ASSERT_EQ(whole.Init(std::make_shared<SineStream>(48000 * 3 + 17, 1, 48000, 500), Pcm(kPcm16, 44100, 1)), KU_S_OK);
    const int64_t total = whole.GetSampleCount();
    std::vector<int16_t> all(static_cast<size_t>(total));
    ASSERT_EQ(whole.ReadSamples(0, all.data(), total, &got), KU_S_OK);
    EXPECT_EQ(int64_t(got), total);
    // 0.5 x 0.9 headroom of the double stage: peaks near 0.45 full scale.
    int16_t peak = 0;
    for (int16_t v : all)
        peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
    EXPECT_NEAR(peak, 0.45 * 32768, 200);
}

TEST(ConvertReadAudioStream, MonoIntoStereoCopiesTheChannel)
{
    auto source = std::make_shared<SineStream>(3000, 1, 48000, 700);
    ConvertReadAudioStream stream;
    ASSERT_EQ(stream.Init(source, Pcm(kFloat, 48000, 2, 3)), KU_S_OK);
    EXPECT_TRUE(stream.StageOn(3));
    EXPECT_EQ(stream.ChannelMap(), (std::vector<int32_t>{0, 0}));
    std::vector<float> out(6000);
    uint64_t got = 0;
    ASSERT_EQ(stream.ReadSamples(0, out.data(), 3000, &got), KU_S_OK);
    for (int s = 0; s < 3000; s += 131) {
        EXPECT_EQ(out[size_t(s) * 2], SineStream::At(s, 0, 48000, 700));
        EXPECT_EQ(out[size_t(s) * 2 + 1], SineStream::At(s, 0, 48000, 700));
    }
}

TEST(ConvertAudioFactory, ReadsTheTargetFromTheSettings)
{
    auto source = std::make_shared<SineStream>(1000, 2, 48000, 700);
    SettingsList settings = CreateParameterList();
    EXPECT_FALSE(CanConvertAudioStream(source, settings));
    std::vector<std::shared_ptr<IKuReadAudioStream>> out;
    EXPECT_EQ(MakeConvertAudioStreams(source, {settings}, &out), KU_E_INVALIDARG);
    KuAudioStreamDesc target = Pcm(kPcm24, 44100, 2);
    target.formatId = 0x1234; // replaced by the source's
    WriteAudioInputSettings(settings, target);
    EXPECT_TRUE(CanConvertAudioStream(source, settings));
    ASSERT_EQ(MakeConvertAudioStreams(source, {settings}, &out), KU_S_OK);
    ASSERT_EQ(out.size(), 1u);
    KuAudioStreamDesc got;
    out[0]->GetFormat(&got);
    EXPECT_EQ(got.formatId, kAudioFormatLinearPcm);
    EXPECT_EQ(got.sampleRate, 44100.0);
    EXPECT_EQ(out[0]->GetSampleCount(), 918);
}

// 44.1 kHz to 48 kHz against ffmpeg's aresample of the same samples.
TEST(ConvertReadAudioStream, RateConversionAgreesWithFfmpeg)
{
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg missing";
    char folder[] = "/tmp/kuconvertXXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string dir = folder;
    const int64_t frames = 44100 * 2;
    auto source = std::make_shared<SineStream>(frames, 1, 44100, 1000);
    {
        std::vector<float> raw(static_cast<size_t>(frames));
        uint64_t got = 0;
        source->ReadSamples(0, raw.data(), frames, &got);
        std::ofstream(dir + "/in.raw", std::ios::binary).write(reinterpret_cast<const char*>(raw.data()),
                                                               std::streamsize(raw.size() * 4));
    }
    const std::string command = "ffmpeg -v error -y -f f32le -ar 44100 -ac 1 -i " + dir +
                                "/in.raw -af aresample=48000 -f f64le " + dir + "/out.raw";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir + "/out.raw", std::ios::binary | std::ios::ate);
    const size_t size = size_t(in.tellg());
    std::vector<double> reference(size / 8);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(reference.data()), std::streamsize(size));
    std::system(("rm -rf " + dir).c_str());

    ConvertReadAudioStream stream;
    ASSERT_EQ(stream.Init(source, Pcm(kDouble, 48000, 1)), KU_S_OK);
    const int64_t total = stream.GetSampleCount();
    EXPECT_EQ(total, 96000);
    EXPECT_NEAR(double(reference.size()), double(total), 2);
    std::vector<double> ours(static_cast<size_t>(total));
    uint64_t got = 0;
    ASSERT_EQ(stream.ReadSamples(0, ours.data(), total, &got), KU_S_OK);
    double worst = 0;
    const int64_t end = std::min<int64_t>(total, int64_t(reference.size())) - 200;
    for (int64_t i = 200; i < end; ++i) // the double stage leaves 0.9 headroom
        worst = std::max(worst, std::fabs(ours[size_t(i)] / 0.9 - reference[size_t(i)]));
    EXPECT_LT(worst, 2e-3);
}
