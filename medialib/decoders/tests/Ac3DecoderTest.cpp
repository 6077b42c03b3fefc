// The AC-3 decoder on its own bytes: the downmix matrix and gain rules as
// tables, the syncframe header, and frames it must answer with silence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "decoders/Ac3Decoder.h"
#include "decoders/Ac3Downmix.h"
#include "decoders/Ac3Transform.h"

namespace {

using namespace ac3;

struct Coefficient
{
    int out, in;
    double value;
};

struct MatrixCase
{
    const char* name;
    int acmod, mode, dual;
    bool lfe;
    int cmixlev, surmixlev;
    std::vector<Coefficient> expected; // every other coefficient is 0
};

constexpr double k3 = 0.707106781;

TEST(Ac3Downmix, MatrixRulesByConfigurationAndMode)
{
    const MatrixCase cases[] = {
        {"3/2 into Lo/Ro", 7, 2, 0, false, 0, 1,
         {{kSlotL, kSlotL, 1}, {kSlotL, kSlotC, k3}, {kSlotL, kSlotLs, 0.5},
          {kSlotR, kSlotR, 1}, {kSlotR, kSlotC, k3}, {kSlotR, kSlotRs, 0.5}}},
        {"3/2 into Lt/Rt", 7, 0, 0, false, 2, 2,
         {{kSlotL, kSlotL, 1}, {kSlotL, kSlotC, k3}, {kSlotL, kSlotLs, -k3}, {kSlotL, kSlotRs, -k3},
          {kSlotR, kSlotR, 1}, {kSlotR, kSlotC, k3}, {kSlotR, kSlotLs, k3}, {kSlotR, kSlotRs, k3}}},
        {"2/2 into 3/1", 6, 5, 0, false, 0, 0,
         {{kSlotL, kSlotL, 1}, {kSlotR, kSlotR, 1}, {kSlotLs, kSlotLs, k3}, {kSlotLs, kSlotRs, k3}}},
        {"3/2 with LFE as it is", 7, 7, 0, true, 1, 1,
         {{kSlotL, kSlotL, 1}, {kSlotC, kSlotC, 1}, {kSlotR, kSlotR, 1}, {kSlotLs, kSlotLs, 1},
          {kSlotRs, kSlotRs, 1}, {kSlotLfe, kSlotLfe, 1}}},
        {"2/0 in mode 0 passes through", 2, 0, 0, false, 0, 0, {{kSlotL, kSlotL, 1}, {kSlotR, kSlotR, 1}}},
        {"1/0 into two channels", 1, 0, 0, false, 0, 0, {{kSlotL, kSlotC, k3}, {kSlotR, kSlotC, k3}}},
        {"1/0 as it is", 1, 1, 0, false, 0, 0, {{kSlotC, kSlotC, 1}}},
        {"3/1 into mono", 5, 1, 0, false, 2, 1,
         {{kSlotC, kSlotL, 0.5}, {kSlotC, kSlotR, 0.5}, {kSlotC, kSlotC, 0.25}, {kSlotC, kSlotLs, 0.25}}},
        {"2/1 into 2/2", 4, 6, 0, false, 0, 0,
         {{kSlotL, kSlotL, 1}, {kSlotR, kSlotR, 1}, {kSlotLs, kSlotLs, k3}, {kSlotRs, kSlotLs, k3}}},
        {"3/2 into 3/0", 7, 3, 0, false, 0, 1,
         {{kSlotL, kSlotL, 1}, {kSlotC, kSlotC, 1}, {kSlotR, kSlotR, 1}, {kSlotL, kSlotLs, 0.5},
          {kSlotR, kSlotRs, 0.5}}},
        {"2/1 into 2/0 Lo/Ro", 4, 2, 0, false, 0, 0, {{kSlotL, kSlotL, 1}, {kSlotR, kSlotR, 1},
                                                      {kSlotL, kSlotLs, k3 * k3}, {kSlotR, kSlotLs, k3 * k3}}},
        {"1+1 mode 0 dual 0", 0, 0, 0, false, 0, 0, {{kSlotL, kSlotL, 1}, {kSlotR, kSlotR, 1}}},
        {"1+1 two fronts dual 1", 0, 0, 1, false, 0, 0, {{kSlotL, kSlotL, 0.5}, {kSlotR, kSlotL, 0.5}}},
        {"1+1 two fronts dual 3", 0, 2, 3, false, 0, 0,
         {{kSlotL, kSlotL, 0.5}, {kSlotR, kSlotL, 0.5}, {kSlotL, kSlotR, 0.5}, {kSlotR, kSlotR, 0.5}}},
        {"1+1 mono dual 2", 0, 1, 2, false, 0, 0, {{kSlotC, kSlotR, 1}}},
        {"1+1 mono dual 0", 0, 1, 0, false, 0, 0, {{kSlotC, kSlotL, 0.5}, {kSlotC, kSlotR, 0.5}}},
        {"1+1 three fronts dual 0", 0, 7, 0, false, 0, 0, {{kSlotL, kSlotL, 1}, {kSlotR, kSlotR, 1}}},
        {"1+1 three fronts dual 1", 0, 3, 1, false, 0, 0, {{kSlotC, kSlotL, 1}}},
        {"LFE off in the output", 7, 7, 0, false, 0, 0,
         {{kSlotL, kSlotL, 1}, {kSlotC, kSlotC, 1}, {kSlotR, kSlotR, 1}, {kSlotLs, kSlotLs, 1}, {kSlotRs, kSlotRs, 1}}},
    };
    for (const MatrixCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DownmixSetup setup;
        setup.acmod = c.acmod;
        setup.outputMode = c.mode;
        setup.dualMonoMode = c.dual;
        setup.lfeOn = c.lfe || std::strcmp(c.name, "LFE off in the output") == 0;
        setup.lfeOutput = c.lfe;
        setup.cmixlev = c.cmixlev;
        setup.surmixlev = c.surmixlev;
        double m[6][6];
        BuildDownmixMatrix(setup, m);
        double expected[6][6] = {};
        for (const Coefficient& e : c.expected)
            expected[e.out][e.in] = e.value;
        for (int r = 0; r < 6; ++r)
            for (int col = 0; col < 6; ++col)
                EXPECT_NEAR(expected[r][col], m[r][col], 1e-9) << "out " << r << " in " << col;
    }
}

TEST(Ac3Downmix, ExtendedLevelsKaraokeAndCustomMatrix)
{
    double m[6][6];
    // Extended Lo/Ro levels: centre code 4 (-3 dB, front scale 1), surround code 6 (-6 dB).
    DownmixSetup loro;
    loro.acmod = 7;
    loro.outputMode = 2;
    loro.mixInfo = true;
    loro.lorocmixlev = 4;
    loro.lorosurmixlev = 6;
    BuildDownmixMatrix(loro, m);
    EXPECT_NEAR(1.0, m[kSlotL][kSlotL], 1e-9);
    EXPECT_NEAR(k3, m[kSlotL][kSlotC], 1e-9);
    EXPECT_NEAR(0.5, m[kSlotL][kSlotLs], 1e-9);
    EXPECT_NEAR(0.5, m[kSlotR][kSlotRs], 1e-9);
    // Centre code 0 (+3 dB) scales the fronts by 0.5.
    loro.lorocmixlev = 0;
    BuildDownmixMatrix(loro, m);
    EXPECT_NEAR(0.5, m[kSlotL][kSlotL], 1e-9);
    EXPECT_NEAR(1.414213562 * 0.5, m[kSlotR][kSlotC], 1e-9);
    EXPECT_NEAR(0.5 * 0.5, m[kSlotL][kSlotLs], 1e-9);

    // Karaoke without parameters into mono.
    DownmixSetup karaoke;
    karaoke.acmod = 7;
    karaoke.outputMode = 1;
    karaoke.karaoke = true;
    karaoke.cmixlev = 2;
    karaoke.surmixlev = 1;
    BuildDownmixMatrix(karaoke, m);
    EXPECT_NEAR(k3, m[kSlotC][kSlotL], 1e-9);
    EXPECT_NEAR(1.414213562 * 0.5, m[kSlotC][kSlotC], 1e-9);
    EXPECT_NEAR(k3 * 0.5, m[kSlotC][kSlotRs], 1e-9);
    EXPECT_TRUE(DownmixOverloads(m, true));

    // Karaoke with parameters into two channels: a centred melody goes to
    // both sides at cos(pi/4), a voice panned fully left only to L.
    const double parameters[6] = {1.0, 1.0, 0.5, 0.0, 0.8, 0.0};
    karaoke.outputMode = 0;
    karaoke.karaokeParameters = parameters;
    BuildDownmixMatrix(karaoke, m);
    EXPECT_NEAR(0.8 * std::cos(M_PI / 4), m[kSlotL][kSlotC], 1e-9);
    EXPECT_NEAR(0.8 * std::cos(M_PI / 4), m[kSlotR][kSlotC], 1e-9);
    EXPECT_NEAR(1.0, m[kSlotL][kSlotLs], 1e-9);
    EXPECT_NEAR(0.0, m[kSlotR][kSlotLs], 1e-9);
    EXPECT_NEAR(0.5 * std::cos(M_PI / 4), m[kSlotR][kSlotRs], 1e-9);

    double custom[36];
    for (int i = 0; i < 36; ++i)
        custom[i] = i / 64.0;
    DownmixSetup given;
    given.customMatrix = custom;
    BuildDownmixMatrix(given, m);
    EXPECT_EQ(7 / 64.0, m[1][1]);
    EXPECT_EQ(35 / 64.0, m[5][5]);
}

TEST(Ac3Downmix, OverloadOnlyWhenARowSumsAboveOne)
{
    double m[6][6];
    DownmixSetup setup;
    setup.acmod = 7;
    setup.outputMode = 7;
    BuildDownmixMatrix(setup, m);
    EXPECT_FALSE(DownmixOverloads(m, false));
    setup.outputMode = 0;
    BuildDownmixMatrix(setup, m);
    EXPECT_TRUE(DownmixOverloads(m, false));
}

TEST(Ac3Downmix, ChannelGainRules)
{
    const struct
    {
        const char* name;
        int dynrng, dialnorm;
        double cut, boost, pcm;
        bool overload;
        double expected;
    } cases[] = {
        {"0 dB", 0, 31, 1, 1, 1, false, 1.0},
        {"dialnorm 0 counts as 31", 0, 0, 1, 1, 1, false, 1.0},
        {"dialnorm 1", 0, 1, 1, 1, 1, false, 1.0 / 32},
        {"dialnorm 25: -6 dB", 0, 25, 1, 1, 1, false, 0.5},
        {"+6 dB word", 0x20, 31, 1, 1, 1, false, 2.0},
        {"-6 dB word", 0xE0, 31, 1, 1, 1, false, 0.5},
        {"fine step", 0x10, 31, 1, 1, 1, false, 1.5},
        {"largest cut", 0x80, 31, 1, 1, 1, false, 1.0 / 16},
        {"no cut at cut scale 0", 0xE0, 31, 0, 1, 1, false, 1.0},
        {"cut in full on overload", 0xE0, 31, 0, 1, 1, true, 0.5},
        {"no boost at boost scale 0", 0x20, 31, 1, 0, 1, false, 1.0},
        {"half the boost", 0x20, 31, 1, 0.5, 1, false, 1.5},
        {"PCM scale", 0x20, 25, 1, 1, 0.5, false, 0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GainSetup setup;
        setup.compressionMode = 2;
        setup.cutScale = c.cut;
        setup.boostScale = c.boost;
        setup.pcmScale = c.pcm;
        setup.overload = c.overload;
        EXPECT_NEAR(c.expected, ChannelGain(setup, c.dynrng, c.dialnorm, -1), 1e-12);
    }
    // Without compression dialogue normalisation does not apply.
    GainSetup none;
    none.compressionMode = 0;
    EXPECT_GT(ChannelGain(none, 0, 1, -1), 0.25);
}

// A syncframe header: sync, crc1, fscod/frmsizecod, bsid 8, then acmod's fields.
std::vector<uint8_t> Header(uint32_t fscod, uint32_t frmsizecod, uint32_t acmod, uint32_t lfe)
{
    std::vector<uint8_t> bytes = {0x0B, 0x77, 0, 0, uint8_t(fscod << 6 | frmsizecod), 8 << 3};
    uint32_t bits = acmod, count = 3;
    if ((acmod & 1) && acmod != 1)
        bits = bits << 2, count += 2;
    if (acmod & 4)
        bits = bits << 2, count += 2;
    if (acmod == 2)
        bits = bits << 2, count += 2;
    bits = bits << 1 | lfe;
    ++count;
    const uint32_t padded = bits << (24 - count);
    bytes.push_back(uint8_t(padded >> 16));
    bytes.push_back(uint8_t(padded >> 8));
    bytes.push_back(uint8_t(padded));
    return bytes;
}

TEST(Ac3Decoder, HeaderFillsTheRecord)
{
    const struct
    {
        uint32_t fscod, frmsizecod, acmod, lfe;
        uint32_t rate, kbps, frameSize, channels, mask;
        int64_t duration;
    } cases[] = {
        {0, 30, 2, 0, 48000, 448, 1792, 2, 0x3, 288000},
        {0, 30, 0, 0, 48000, 448, 1792, 2, 0x3, 288000},
        {0, 0, 1, 0, 48000, 32, 128, 1, 0x4, 288000},
        {0, 37, 7, 1, 48000, 640, 2560, 6, 0x3F, 288000},
        {0, 28, 7, 0, 48000, 384, 1536, 5, 0x37, 288000},
        {1, 37, 3, 1, 44100, 640, 2788, 4, 0xF, 313469},
        {1, 36, 4, 1, 44100, 640, 2786, 4, 0x10B, 313469},
        {2, 0, 5, 0, 32000, 32, 192, 4, 0x107, 432000},
        {2, 26, 6, 1, 32000, 320, 1920, 5, 0x3B, 432000},
        {0, 10, 1, 1, 48000, 80, 320, 2, 0xC, 288000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fscod << "/" << c.frmsizecod << "/" << c.acmod << "/" << c.lfe);
        AudioCodecHeader header;
        header.startTime = 77;
        header.callerWord = 88;
        header.totalSamples = 99;
        std::vector<uint8_t> bytes = Header(c.fscod, c.frmsizecod, c.acmod, c.lfe);
        AC3Decoder decoder;
        ASSERT_EQ(0, decoder.Initialize(&header, bytes.data(), uint32_t(bytes.size())));
        EXPECT_EQ(c.rate, header.sampleRate);
        EXPECT_EQ(c.kbps, header.bitRate);
        EXPECT_EQ(c.frameSize, header.frameSize);
        EXPECT_EQ(c.channels, header.channelCount);
        EXPECT_EQ(c.mask, header.channelMask);
        EXPECT_EQ(c.duration, header.frameDuration);
        EXPECT_EQ(1536u, header.samplesPerFrame);
        EXPECT_EQ(16u, header.bitsPerSample);
        EXPECT_EQ(6u, header.codecKind);
        EXPECT_EQ(77, header.startTime);
        EXPECT_EQ(88u, header.callerWord);
        EXPECT_EQ(99, header.totalSamples);

        // The same header with the bytes of each word exchanged.
        std::vector<uint8_t> swapped = bytes;
        for (size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        AudioCodecHeader again;
        ASSERT_EQ(0, decoder.Initialize(&again, swapped.data(), uint32_t(swapped.size())));
        EXPECT_EQ(header.channelMask, again.channelMask);
        EXPECT_EQ(header.frameSize, again.frameSize);
    }
}

TEST(Ac3Decoder, RefusedHeadersLeaveTheRecordAlone)
{
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        HRESULT expected;
    } cases[] = {
        {"wrong sync", {0x0B, 0x78, 0, 0, 0x18, 0x40, 0x40, 0, 0}, KU_E_FAIL},
        {"fscod 3", Header(3, 10, 2, 0), KU_E_INVALIDARG},
        {"frmsizecod 38", Header(0, 38, 2, 0), KU_E_INVALIDARG},
        {"frmsizecod 63", Header(0, 63, 2, 0), KU_E_INVALIDARG},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioCodecHeader header;
        header.channelCount = 5;
        header.frameSize = 1234;
        AC3Decoder decoder;
        EXPECT_EQ(c.expected, decoder.Initialize(&header, c.bytes.data(), uint32_t(c.bytes.size())));
        EXPECT_EQ(5u, header.channelCount);
        EXPECT_EQ(1234u, header.frameSize);
    }
    const std::vector<uint8_t> full = Header(0, 10, 2, 0);
    AudioCodecHeader header;
    AC3Decoder decoder;
    EXPECT_LT(decoder.Initialize(&header, full.data(), 4), 0);
    EXPECT_LT(decoder.Initialize(&header, nullptr, 0), 0);
    EXPECT_EQ(0u, header.frameSize);
}

TEST(Ac3Decoder, FramesThatFailTheirChecksBecomeSilence)
{
    std::vector<uint8_t> header = Header(0, 8, 2, 0); // 256-byte frames
    AC3Decoder decoder;
    std::vector<double> out(2 * 1536 + 8, 7.0);
    uint32_t consumed = 0;

    // Before Initialize the decoder knows no layout: silence, all bytes taken.
    std::vector<uint8_t> frame(256, 0x55);
    std::memcpy(frame.data(), header.data(), header.size());
    EXPECT_EQ(0, decoder.Decode(out.data(), 2 * 1536, frame.data(), 256, &consumed));
    EXPECT_EQ(256u, consumed);
    for (size_t i = 0; i < 2 * 1536; ++i)
        ASSERT_EQ(0.0, out[i]);
    EXPECT_EQ(7.0, out[2 * 1536]) << "wrote past the capacity";

    AudioCodecHeader info;
    ASSERT_EQ(0, decoder.Initialize(&info, header.data(), uint32_t(header.size())));
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"CRC failure", frame},
        {"no sync word", std::vector<uint8_t>(256, 0x0B)},
        {"frame size code out of the table", [&] {
             std::vector<uint8_t> f = frame;
             f[4] = 0x3F;
             return f;
         }()},
        {"sample rate code 3", [&] {
             std::vector<uint8_t> f = frame;
             f[4] = 0xC8;
             return f;
         }()},
        {"shorter than its frame size", std::vector<uint8_t>(frame.begin(), frame.begin() + 100)},
        {"a header alone", std::vector<uint8_t>(frame.begin(), frame.begin() + 4)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::fill(out.begin(), out.end(), 7.0);
        std::vector<uint8_t> bytes = c.bytes;
        consumed = 0;
        EXPECT_EQ(0, decoder.Decode(out.data(), 2 * 1536, bytes.data(), uint32_t(bytes.size()), &consumed));
        EXPECT_EQ(bytes.size(), consumed);
        for (size_t i = 0; i < 2 * 1536; ++i)
            ASSERT_EQ(0.0, out[i]) << i;
        EXPECT_EQ(7.0, out[2 * 1536]);
    }
    // A capacity below one frame's samples gets zeros and nothing beyond.
    std::fill(out.begin(), out.end(), 7.0);
    EXPECT_EQ(0, decoder.Decode(out.data(), 100, frame.data(), 256, &consumed));
    EXPECT_EQ(0.0, out[99]);
    EXPECT_EQ(7.0, out[100]);

    int16_t samples[4] = {};
    uint32_t length = 4, count = 0;
    EXPECT_EQ(KU_E_NOTIMPL, decoder.DecodeInt16(samples, &length, frame.data(), 256, &count));
}

// The inverse transform against its direct definition: a long block is
// one transform of 512 samples, a short pair two of 256 (phase -1 for the
// first, +1 for the second), each sample -sum X[k] cos(...).
TEST(Ac3Transform, LongAndShortBlocksFollowTheDirectDefinition)
{
    const auto direct = [](const double* x, int count, int step, int n, int points, double alpha) {
        double sum = 0;
        for (int k = 0; k < count; ++k)
            sum += x[k * step] * std::cos(2 * M_PI / (4.0 * points) * (2 * n + 1) * (2 * k + 1) +
                                          M_PI / 4 * (2 * k + 1) * (1 + alpha));
        return -sum;
    };
    std::vector<double> coefficients(256);
    uint32_t seed = 12345;
    for (double& c : coefficients)
    {
        seed = seed * 1103515245u + 12345u;
        c = (int32_t(seed >> 8) % 20001 - 10000) / 10000.0;
    }
    double samples[512];
    ac3::Imdct(coefficients.data(), false, samples);
    double worst = 0;
    for (int n = 0; n < 512; ++n)
        worst = std::max(worst, std::fabs(samples[n] - direct(coefficients.data(), 256, 1, n, 512, 0.0)));
    EXPECT_LT(worst, 1e-9);

    ac3::Imdct(coefficients.data(), true, samples);
    worst = 0;
    for (int n = 0; n < 256; ++n)
    {
        worst = std::max(worst, std::fabs(samples[n] - direct(coefficients.data(), 128, 2, n, 256, -1.0)));
        worst = std::max(worst, std::fabs(samples[256 + n] - direct(coefficients.data() + 1, 128, 2, n, 256, 1.0)));
    }
    EXPECT_LT(worst, 1e-9);
}

} // namespace
