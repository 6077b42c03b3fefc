// The decoders on ffmpeg-made files: pictures in the decoders' own layouts
// equal ffmpeg's decode byte for byte; planar 4:2:0 from 4:2:2 sources is
// within a PSNR of ffmpeg's; bytes fed in any portions give the same
// pictures in order; skipped pictures are left out; a flush drains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>

#include "CLumriVideoFormat.h"
#include "DecoderTestSupport.h"
#include "MxfTestSupport.h"
#include "decoders/AudioDecoders.h"
#include "decoders/AvcDecoder.h"
#include "decoders/DnxhdDecoder.h"
#include "decoders/DvDecoder.h"
#include "decoders/Mpeg2Decoder.h"
#include "imaging/Pools.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"

using dectest::Md5;
using dectest::OpenedFixture;

namespace {

struct LayoutCase
{
    const char* name;
    const char* layout;
    int frames;
    int width, height;
    const char* ffmpeg;
    bool yv16;
};

const LayoutCase kLayouts[] = {
    {"avci100", "v210", 4, 1920, 1080, "-c:v v210", false},
    {"longgop", "v210", 20, 1920, 1080, "-c:v v210", false},
    {"mpeg2", "YV16", 14, 1920, 1080, "-pix_fmt yuv422p -c:v rawvideo", true},
    {"d10", "YV16", 4, 720, 608, "-pix_fmt yuv422p -c:v rawvideo", true},
    {"dnxhd", "YUYV", 4, 1920, 1080, "-pix_fmt yuyv422 -c:v rawvideo", false},
    {"atom_v", "YUYV", 4, 1920, 1080, "-pix_fmt yuyv422 -c:v rawvideo", false},
    {"dnxhd10", "v210", 4, 1920, 1080, "-c:v v210", false},
    {"dv", "YUYV", 4, 720, 576, "-pix_fmt yuyv422 -c:v rawvideo", false},
};

size_t FrameBytes(const LayoutCase& c)
{
    const size_t w = size_t(c.width), h = size_t(c.height);
    return std::string(c.layout) == "v210" ? (w + 47) / 48 * 128 * h : 2 * w * h;
}

// Y, V, U planes to ffmpeg's Y, U, V.
std::string Yv16AsYuv422p(const uint8_t* f, size_t w, size_t h)
{
    const size_t y = w * h, c = w * h / 2;
    std::string out(reinterpret_cast<const char*>(f), y);
    out.append(reinterpret_cast<const char*>(f) + y + c, c);
    out.append(reinterpret_cast<const char*>(f) + y, c);
    return out;
}

class ToolLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

} // namespace

TEST_P(ToolLayouts, FramesEqualFfmpegsDecode)
{
    const LayoutCase& c = GetParam();
    const std::string path = mxftest::fixture(c.name);
    const std::string out = dectest::TempPath(std::string(c.name) + ".raw");
    const std::string printed = mxftest::run(std::string(KUFILEIO_DECODE) + " '" + path + "' " +
                                             std::to_string(c.frames) + " '" + out + "'");
    EXPECT_NE(std::string::npos, printed.find(std::string("layout ") + c.layout)) << printed;
    const std::string bytes = mxftest::readFile(out);
    std::remove(out.c_str());
    const size_t frame = FrameBytes(c);
    ASSERT_EQ(frame * size_t(c.frames), bytes.size()) << printed;
    const std::vector<std::string> expected = dectest::FfmpegFrameMd5(path, c.frames, c.ffmpeg);
    ASSERT_EQ(size_t(c.frames), expected.size());
    for (int i = 0; i < c.frames; ++i)
    {
        const auto* f = reinterpret_cast<const uint8_t*>(bytes.data()) + size_t(i) * frame;
        std::string md5;
        if (c.yv16)
        {
            const std::string planes = Yv16AsYuv422p(f, size_t(c.width), size_t(c.height));
            md5 = Md5(reinterpret_cast<const uint8_t*>(planes.data()), planes.size());
        }
        else
            md5 = Md5(f, frame);
        EXPECT_EQ(expected[size_t(i)], md5) << c.name << " frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ToolLayouts, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

namespace {

// Drives a streaming decoder as the pipeline does: bytes in portions, every
// ready picture taken (or skipped when `skip` says so), a flush at the end.
struct StreamingRun
{
    std::vector<std::string> md5;
    HRESULT result = KU_S_OK;
};

StreamingRun DecodeInPortions(IDecodeVideo& decoder, OpenedFixture& fixture, uint32_t frames, size_t portion,
                              int32_t pixelType, const std::function<bool(size_t)>& skip = nullptr)
{
    StreamingRun run;
    const CLumriVideoFormat& format = *fixture.channel->GetVideoFormat();
    DecoderFormatSettings settings;
    settings.nativeOutput = pixelType == 0;
    settings.pixelType = pixelType;
    const std::vector<uint8_t> first = fixture.Frame(0);
    run.result = decoder.Open(&settings, nullptr, nullptr, format.GetCodecData(), format.GetCodecDataLength(),
                              first.data(), int32_t(first.size()));
    if (run.result < 0)
        return run;
    if (pixelType)
        run.result = decoder.SetPixelType(pixelType);
    else
    {
        // The own layout from the first picture, then parsing afresh.
        int32_t consumed = 0;
        uint8_t ready = 0;
        decoder.PutData(first.data(), uint32_t(first.size()), &consumed);
        decoder.QueryStatus(&ready);
        if (!ready)
        {
            decoder.PutData(nullptr, 0, &consumed);
            decoder.QueryStatus(&ready);
        }
        run.result = decoder.GetDecodedFrame(nullptr, nullptr);
        decoder.ApplyOptions();
    }
    int32_t width = 0, height = 0;
    if (run.result < 0 || (run.result = decoder.GetFrameSize(&width, &height)) < 0)
        return run;
    auto pool = MakeImagePool();
    size_t delivered = 0;
    auto drain = [&] {
        for (int n = 0; n < 64; ++n)
        {
            uint8_t ready = 0;
            decoder.QueryStatus(&ready);
            if (!ready)
                return;
            if (skip && skip(delivered++))
            {
                decoder.SkipFrame();
                continue;
            }
            auto image = pool->CreateImage(MakeImageAttributes(width, height, uint32_t(decoder.GetPixelType())));
            const HRESULT hr = decoder.GetDecodedFrame(&image, nullptr);
            if (hr < 0)
            {
                run.result = hr;
                return;
            }
            ImageMapGuard guard(image, kMapRead);
            run.md5.push_back(Md5(static_cast<const uint8_t*>(guard.Data()), image->GetAttributes()->GetImageSize()));
        }
    };
    for (uint32_t i = 0; i < frames; ++i)
    {
        const std::vector<uint8_t> coded = fixture.Frame(i);
        for (size_t at = 0; at < coded.size(); at += portion)
        {
            int32_t consumed = 0;
            decoder.PutData(coded.data() + at, uint32_t(std::min(portion, coded.size() - at)), &consumed);
            drain();
        }
    }
    // A flush answers non-zero while pictures are still to come, 0 once
    // everything is out.
    int32_t pending = -1;
    for (int n = 0; n < 32; ++n)
    {
        decoder.PutData(nullptr, 0, &pending);
        const size_t before = run.md5.size();
        drain();
        if (run.md5.size() == before && pending == 0)
            break;
    }
    EXPECT_EQ(0, pending) << "the last flush finds nothing left";
    return run;
}

} // namespace

TEST(StreamingDecoders, PortionsOfAnySizeGiveThePicturesInOrder)
{
    struct Case
    {
        const char* fixture;
        uint32_t frames;
        const char* ffmpeg;
        bool yv16;
    } cases[] = {
        {"longgop", 16, "-c:v v210", false},
        {"mpeg2", 13, "-pix_fmt yuv422p -c:v rawvideo", true},
    };
    for (const Case& c : cases)
    {
        OpenedFixture fixture(c.fixture);
        ASSERT_TRUE(fixture.ok());
        const std::vector<std::string> expected = dectest::FfmpegFrameMd5(fixture.path, int(c.frames), c.ffmpeg);
        for (size_t portion : {size_t(7), size_t(4096), size_t(1) << 30})
        {
            SCOPED_TRACE(std::string(c.fixture) + " portion " + std::to_string(portion));
            std::unique_ptr<IDecodeVideo> decoder;
            if (c.yv16)
                decoder = std::make_unique<MPEG2Decoder>();
            else
                decoder = std::make_unique<XAVCDecoder>();
            StreamingRun run = DecodeInPortions(*decoder, fixture, c.frames, portion, 0);
            ASSERT_EQ(KU_S_OK, run.result);
            ASSERT_EQ(c.frames, run.md5.size());
            if (c.yv16)
                continue; // YV16 planes are compared through the tool above
            for (size_t i = 0; i < run.md5.size(); ++i)
                EXPECT_EQ(expected[i], run.md5[i]) << i;
        }
    }
}

TEST(StreamingDecoders, SingleBytesAndSkippedPictures)
{
    OpenedFixture fixture("avci100");
    ASSERT_TRUE(fixture.ok());
    const std::vector<std::string> expected = dectest::FfmpegFrameMd5(fixture.path, 4, "-c:v v210");
    XAVCDecoder bytes;
    StreamingRun single = DecodeInPortions(bytes, fixture, 2, 1, 0);
    ASSERT_EQ(KU_S_OK, single.result);
    ASSERT_EQ(2u, single.md5.size());
    EXPECT_EQ(expected[0], single.md5[0]);
    EXPECT_EQ(expected[1], single.md5[1]);
    // Every other picture skipped: the rest still in order.
    XAVCDecoder skipping;
    StreamingRun odd = DecodeInPortions(skipping, fixture, 4, 1 << 20, 0, [](size_t n) { return n % 2 == 0; });
    ASSERT_EQ(KU_S_OK, odd.result);
    ASSERT_EQ(2u, odd.md5.size());
    EXPECT_EQ(expected[1], odd.md5[0]);
    EXPECT_EQ(expected[3], odd.md5[1]);
}

namespace {

double Psnr(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

TEST(PlanarOutput, I420From422SourcesIsCloseToFfmpegs)
{
    // Streaming decoders convert in their module.
    for (const char* name : {"avci100", "mpeg2"})
    {
        OpenedFixture fixture(name);
        ASSERT_TRUE(fixture.ok());
        std::unique_ptr<IDecodeVideo> decoder;
        if (std::string(name) == "mpeg2")
            decoder = std::make_unique<MPEG2Decoder>();
        else
            decoder = std::make_unique<XAVCDecoder>();
        // Keep the pictures themselves this time.
        const CLumriVideoFormat& format = *fixture.channel->GetVideoFormat();
        DecoderFormatSettings settings;
        const std::vector<uint8_t> first = fixture.Frame(0);
        ASSERT_EQ(KU_S_OK, decoder->Open(&settings, nullptr, nullptr, format.GetCodecData(),
                                         format.GetCodecDataLength(), first.data(), int32_t(first.size())));
        ASSERT_EQ(KU_S_OK, decoder->SetPixelType(kPixelI420));
        int32_t consumed = 0;
        uint8_t ready = 0;
        decoder->PutData(first.data(), uint32_t(first.size()), &consumed);
        decoder->QueryStatus(&ready);
        if (!ready)
        {
            decoder->PutData(nullptr, 0, &consumed);
            decoder->QueryStatus(&ready);
        }
        ASSERT_TRUE(ready) << name;
        auto image = MakeImagePool()->CreateImage(MakeImageAttributes(1920, 1080, kPixelI420));
        ASSERT_EQ(KU_S_OK, decoder->GetDecodedFrame(&image, nullptr));
        ImageMapGuard guard(image, kMapRead);
        const std::string ours(static_cast<const char*>(guard.Data()), 1920 * 1080 * 3 / 2);
        const std::string theirs = dectest::FfmpegRaw(fixture.path, 1, "-pix_fmt yuv420p");
        EXPECT_GE(Psnr(ours, theirs), 48.0) << name;
    }
    // A whole-frame decoder converts its own 4:2:2 picture.
    OpenedFixture dnxhd("dnxhd");
    ASSERT_TRUE(dnxhd.ok());
    DNxHDDecoder decoder;
    const CLumriVideoFormat& format = *dnxhd.channel->GetVideoFormat();
    DecoderFormatSettings settings;
    ASSERT_EQ(KU_S_OK, decoder.Open(&settings, nullptr, nullptr, format.GetCodecData(), format.GetCodecDataLength(),
                                    nullptr, 0));
    std::vector<uint8_t> picture(1920 * 1080 * 3 / 2);
    const std::vector<uint8_t> coded = dnxhd.Frame(0);
    ASSERT_EQ(KU_S_OK, decoder.DecodeFrame(coded.data(), uint32_t(coded.size()), picture.data(),
                                           int32_t(picture.size()), kPixelI420));
    const std::string theirs = dectest::FfmpegRaw(dnxhd.path, 1, "-pix_fmt yuv420p");
    const std::string ours(picture.begin(), picture.end());
    // Luma is copied; chroma is point-sampled where ffmpeg filters.
    EXPECT_EQ(theirs.substr(0, 1920 * 1080), ours.substr(0, 1920 * 1080));
    EXPECT_GE(Psnr(ours, theirs), 40.0);
}

TEST(WholeFrameDecoders, DnxhdOwnLayoutsAndTheirEightBitVariant)
{
    OpenedFixture fixture("dnxhd10");
    ASSERT_TRUE(fixture.ok());
    DNxHDDecoder decoder;
    const CLumriVideoFormat& format = *fixture.channel->GetVideoFormat();
    DecoderFormatSettings settings;
    settings.nativeOutput = 1;
    ASSERT_EQ(KU_S_OK, decoder.Open(&settings, nullptr, nullptr, format.GetCodecData(), format.GetCodecDataLength(),
                                    nullptr, 0));
    EXPECT_EQ(kPixelV210, decoder.GetPixelType());
    const std::vector<uint8_t> coded = fixture.Frame(0);
    // Asked for YUYV, the 10-bit stream decodes as 8-bit.
    std::vector<uint8_t> packed(1920 * 1080 * 2);
    ASSERT_EQ(KU_S_OK, decoder.DecodeFrame(coded.data(), uint32_t(coded.size()), packed.data(), int32_t(packed.size()),
                                           kPixelYUYV));
    const std::string theirs = dectest::FfmpegRaw(fixture.path, 1, "-pix_fmt yuyv422");
    EXPECT_GE(Psnr(std::string(packed.begin(), packed.end()), theirs), 48.0);
    // A destination too small for the picture is refused, not written past.
    std::vector<uint8_t> small(1000);
    EXPECT_EQ(kDecCodecFailed,
              decoder.DecodeFrame(coded.data(), uint32_t(coded.size()), small.data(), int32_t(small.size()),
                                  kPixelV210));
    EXPECT_EQ(kDecPixelTypeUnsupported,
              decoder.DecodeFrame(coded.data(), uint32_t(coded.size()), packed.data(), int32_t(packed.size()), 8196));
}

TEST(WholeFrameDecoders, DvNeedsItsHeightAndDecodesToI420)
{
    OpenedFixture fixture("dv");
    ASSERT_TRUE(fixture.ok());
    DVDecoder missing;
    DecoderFormatSettings settings;
    auto empty = CreateParameterList();
    EXPECT_EQ(KU_E_INVALIDARG, missing.Open(&settings, nullptr, &empty, nullptr, 0, nullptr, 0));
    DVDecoder decoder;
    auto parameters = CreateParameterList();
    decoder.DescribeParameters(parameters);
    param_builder::int_param(parameters, u"decoder.param.height").set_value(576);
    ASSERT_EQ(KU_S_OK, decoder.Open(&settings, nullptr, &parameters, nullptr, 0, nullptr, 0));
    const std::vector<uint8_t> coded = fixture.Frame(0);
    std::vector<uint8_t> packed(720 * 576 * 2);
    EXPECT_EQ(kDecPixelTypeUnsupported, decoder.DecodeFrame(coded.data(), uint32_t(coded.size()), packed.data(),
                                                            int32_t(packed.size()), kPixelYUYV))
        << "its own layout only when the settings accept it";
    std::vector<uint8_t> planar(720 * 576 * 3 / 2);
    ASSERT_EQ(KU_S_OK, decoder.DecodeFrame(coded.data(), uint32_t(coded.size()), planar.data(), int32_t(planar.size()),
                                           kPixelI420));
    const std::string theirs = dectest::FfmpegRaw(fixture.path, 1, "-pix_fmt yuv420p");
    EXPECT_EQ(theirs.substr(0, 720 * 576), std::string(planar.begin(), planar.begin() + 720 * 576));
}

// ---------------------------------------------------------------------------
// Audio decoders on ffmpeg-made streams, against ffmpeg's 16-bit decode.

namespace {

// Frames of an ADTS or MPEG audio stream, cut at their headers.
std::vector<std::string> CutFrames(const std::string& bytes, bool adts)
{
    std::vector<std::string> frames;
    size_t at = 0;
    while (at + 7 <= bytes.size())
    {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
        if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
            break;
        size_t length = 0;
        if (adts)
            length = size_t(p[3] & 3) << 11 | size_t(p[4]) << 3 | size_t(p[5] >> 5);
        else
        {
            // MPEG-1 layer II, 48 kHz: 144 * bit rate / rate (+ padding).
            static const int kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
            length = size_t(144 * kbps[p[2] >> 4] * 1000 / 48000 + ((p[2] >> 1) & 1));
        }
        if (length == 0 || at + length > bytes.size())
            break;
        frames.push_back(bytes.substr(at, length));
        at += length;
    }
    return frames;
}

std::vector<int16_t> AsSamples(const std::string& pcm)
{
    std::vector<int16_t> out(pcm.size() / 2);
    std::memcpy(out.data(), pcm.data(), out.size() * 2);
    return out;
}

} // namespace

TEST(AudioFixtures, AacWithinOneStepOfFfmpeg)
{
    const std::string path = dectest::TempPath("tone.aac");
    mxftest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.5 -ac 2 "
                 "-c:a aac -b:a 128k -f adts '" + path + "' && echo ok");
    const std::string bytes = mxftest::readFile(path);
    const std::vector<std::string> frames = CutFrames(bytes, true);
    ASSERT_GT(frames.size(), 10u);
    const std::vector<int16_t> theirs =
        AsSamples(mxftest::run("ffmpeg -nostdin -v error -i '" + path + "' -f s16le -"));
    std::remove(path.c_str());

    AACDecoder decoder;
    AudioCodecHeader header;
    const auto* first = reinterpret_cast<const uint8_t*>(frames[0].data());
    ASSERT_EQ(KU_S_OK, decoder.Initialize(&header, first, uint32_t(frames[0].size())));
    uint32_t word = 99;
    std::memcpy(&word, decoder.Settings(), 4);
    EXPECT_EQ(0u, word) << "ADTS frames";
    EXPECT_EQ(48000u, header.sampleRate);
    EXPECT_EQ(2u, header.channelCount);
    EXPECT_EQ(1024u, header.samplesPerFrame);
    EXPECT_EQ(192000, header.frameDuration);
    EXPECT_EQ(4096u, header.frameSize);
    EXPECT_EQ(9u, header.codecKind);

    std::vector<int16_t> ours;
    std::vector<int16_t> buffer(0x40000 / 2);
    for (const std::string& frame : frames)
    {
        uint32_t length = uint32_t(buffer.size() * 2), count = 0;
        ASSERT_EQ(KU_S_OK, decoder.DecodeInt16(buffer.data(), &length,
                                                reinterpret_cast<const uint8_t*>(frame.data()),
                                                uint32_t(frame.size()), &count));
        EXPECT_EQ(frame.size(), count);
        ours.insert(ours.end(), buffer.begin(), buffer.begin() + length / 2);
    }
    ASSERT_EQ(theirs.size(), ours.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
    EXPECT_LE(worst, 1);
    // Room for less than one frame is refused.
    uint32_t tiny = 100, count = 0;
    EXPECT_EQ(KU_E_INVALIDARG, decoder.DecodeInt16(buffer.data(), &tiny, first, uint32_t(frames[0].size()), &count));

    // An audio specific configuration opens the decoder itself.
    AACDecoder configured;
    const uint8_t config[2] = {0x11, 0x90};
    AudioCodecHeader h2;
    ASSERT_EQ(KU_S_OK, configured.Initialize(&h2, config, 2));
    std::memcpy(&word, configured.Settings(), 4);
    EXPECT_EQ(2u, word);
    EXPECT_EQ(48000u, h2.sampleRate);
}

TEST(AudioFixtures, MpegAudioEqualsFfmpeg)
{
    const std::string path = dectest::TempPath("tone.mp2");
    mxftest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 0.5 -ac 2 "
                 "-c:a mp2 -b:a 192k '" + path + "' && echo ok");
    const std::string bytes = mxftest::readFile(path);
    const std::vector<std::string> frames = CutFrames(bytes, false);
    ASSERT_GT(frames.size(), 5u);
    const std::vector<int16_t> theirs =
        AsSamples(mxftest::run("ffmpeg -nostdin -v error -i '" + path + "' -f s16le -"));
    std::remove(path.c_str());
    MP2Decoder decoder;
    double early[4];
    uint32_t consumed = 0;
    EXPECT_EQ(kDecCodecFailed, decoder.Decode(early, 4, reinterpret_cast<const uint8_t*>(frames[0].data()),
                                              uint32_t(frames[0].size()), &consumed))
        << "before Initialize";
    AudioCodecHeader header;
    ASSERT_EQ(KU_S_OK, decoder.Initialize(&header, reinterpret_cast<const uint8_t*>(frames[0].data()),
                                          uint32_t(frames[0].size())));
    EXPECT_EQ(7u, header.codecKind);
    EXPECT_EQ(1152u, header.samplesPerFrame);
    EXPECT_EQ(2u, header.channelCount);
    std::vector<double> out(1152 * 2);
    std::vector<int16_t> ours;
    for (const std::string& frame : frames)
    {
        ASSERT_EQ(KU_S_OK, decoder.Decode(out.data(), uint32_t(out.size()),
                                          reinterpret_cast<const uint8_t*>(frame.data()), uint32_t(frame.size()),
                                          &consumed));
        EXPECT_EQ(frame.size(), consumed);
        for (double v : out)
            ours.push_back(int16_t(std::lround(v * 32768)));
    }
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_TRUE(theirs == ours);
}

TEST(AudioFixtures, DvAudioEqualsFfmpeg)
{
    const std::string path = dectest::TempPath("clip.dv");
    mxftest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi "
                 "-i sine=frequency=500:sample_rate=48000 -t 0.4 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le "
                 "-ac 2 -f dv '" + path + "' && echo ok");
    const std::string bytes = mxftest::readFile(path);
    ASSERT_GE(bytes.size(), 144000u * 10);
    const std::vector<int16_t> theirs =
        AsSamples(mxftest::run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a -f s16le -"));
    std::remove(path.c_str());
    DvAudioDecoder decoder;
    ASSERT_EQ(KU_S_OK, decoder.LoadModule());
    AudioCodecHeader header;
    header.codecKind = 77;
    const auto* first = reinterpret_cast<const uint8_t*>(bytes.data());
    ASSERT_EQ(KU_S_OK, decoder.Initialize(&header, first, 144000));
    EXPECT_EQ(48000u, header.sampleRate);
    EXPECT_EQ(2u, header.channelCount);
    EXPECT_EQ(0u, header.codecKind) << "the header is cleared first";
    std::vector<int16_t> ours;
    std::vector<int16_t> buffer(0x40000 / 2);
    for (size_t at = 0; at + 144000 <= bytes.size(); at += 144000)
    {
        uint32_t length = uint32_t(buffer.size() * 2), count = 0;
        ASSERT_EQ(KU_S_OK, decoder.DecodeInt16(buffer.data(), &length,
                                                reinterpret_cast<const uint8_t*>(bytes.data()) + at, 144000, &count));
        ours.insert(ours.end(), buffer.begin(), buffer.begin() + count / 2);
    }
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_TRUE(theirs == ours);
    // Bytes that are no DV frame.
    std::vector<uint8_t> junk(1000, 0x42);
    AudioCodecHeader untouched;
    untouched.sampleRate = 5;
    EXPECT_EQ(kDecCodecFailed, decoder.Initialize(&untouched, junk.data(), 1000));
    EXPECT_EQ(5u, untouched.sampleRate);
}
