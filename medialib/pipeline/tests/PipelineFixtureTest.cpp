// The reader, its streams and providers on ffmpeg-made MXF files: what the
// reader reports, frames in the decoders' own layouts at any position and
// in both directions against ffmpeg's per-frame digests, frames through
// the file I/O instance as BGRA, audio as floats, per-frame time codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "CMediaFile.h"
#include "DecoderTestSupport.h"
#include "MxfTestSupport.h"
#include "PipelineTestSupport.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "mxf/CZtLumriMXFFileZarkit.h"
#include "streams/IpeFileHandle.h"
#include "params/IParameterList.h"
#include "fileio/CKuFileIo.h"
#include "fileio/TimecodeDigits.h"
#include "params/ParamBuilder.h"
#include "pipeline/ipe/IpeReadFileClass.h"
#include "pipeline/ipe/IpeReadFile.h"
#include "pipeline/ipe/IpeReadStreams.h"
#include "pipeline/providers/StreamingDecoderThreadData.h"
#include "pipeline/providers/StreamingFrameProvider.h"

using pipetest::OpenedReader;

namespace {

struct NativeCase
{
    const char* name;
    bool streaming;
    uint32_t pixelType;
    int frames;
};

const NativeCase kNative[] = {
    {"avci100", true, 0x1002, 25}, {"longgop", true, 0x1002, 25}, {"mpeg2", true, 0x2003, 25},
    {"d10", true, 0x2003, 25},     {"dnxhd", false, 0x1000, 25},  {"atom_v", false, 0x1000, 25},
    {"dv", false, 0x1000, 25},
};

class NativeFrames : public ::testing::TestWithParam<NativeCase>
{
};

} // namespace

TEST_P(NativeFrames, EveryFrameForwardThenBackwardEqualsFfmpegsDecode)
{
    const NativeCase& c = GetParam();
    OpenedReader opened(c.name);
    ASSERT_GE(opened.result, 0) << std::hex << opened.result;
    ASSERT_NE(nullptr, opened.reader());
    EXPECT_EQ(c.streaming, opened.reader()->IsStreaming());
    auto pool = MakeImagePool();
    HRESULT got = 0;
    auto stream = opened.Video(pool, true, 0, &got);
    ASSERT_TRUE(stream) << std::hex << got;
    ASSERT_EQ(c.frames, stream->GetFrameCount());
    StreamDecodeOptions options;
    ASSERT_GE(stream->GetDecodeOptions(&options), 0);
    EXPECT_EQ(int32_t(c.pixelType), options.outputPixelType);
    // ffmpeg decodes the whole stored picture; the display rectangle of
    // ours is cut from it.
    std::shared_ptr<IImage> first;
    ASSERT_GE(stream->GetFrame(0, &first), 0);
    const std::shared_ptr<IImageAttributes> a = first->GetAttributes();
    const std::string crop = "-vf crop=" + std::to_string(a->GetDisplayWidth()) + ":" +
                             std::to_string(a->GetDisplayHeight()) + ":" + std::to_string(a->GetDisplayOffsetX()) +
                             ":" + std::to_string(a->GetDisplayOffsetY()) + " ";
    const std::vector<std::string> expected =
        dectest::FfmpegFrameMd5(opened.path, c.frames, crop + pipetest::FfmpegLayoutFor(c.pixelType));
    ASSERT_EQ(size_t(c.frames), expected.size());
    std::vector<int> order;
    for (int i = 0; i < c.frames; ++i)
        order.push_back(i);
    for (int i = c.frames - 1; i >= 0; --i)
        order.push_back(i);
    for (int frame : order) {
        std::shared_ptr<IImage> image;
        ASSERT_GE(stream->GetFrame(frame, &image), 0) << c.name << " frame " << frame;
        ASSERT_TRUE(image);
        EXPECT_EQ(expected[size_t(frame)], pipetest::Md5(pipetest::PictureBytes(image))) << c.name << " frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NativeFrames, ::testing::ValuesIn(kNative),
                         [](const ::testing::TestParamInfo<NativeCase>& info) { return std::string(info.param.name); });

namespace {

// How the instance reaches BGRA: the AVC decoders write it directly; the
// MPEG-2 decoder gives I420 that the instance converts (ffmpeg's 4:2:0
// through the same road is the oracle); the DNxHD decoder's own 4:2:0 takes
// the chroma of two rows in four (interlace-aware), which no ffmpeg filter
// does, so its frames are held to a signal-to-noise ratio instead.
enum class BgraRoad { kDirect, kI420, kOwn420 };

struct BgraCase
{
    const char* name;
    BgraRoad road;
    std::vector<int> frames;
};

const BgraCase kBgra[] = {
    {"avci100", BgraRoad::kDirect, {0, 12, 24}}, {"longgop", BgraRoad::kDirect, {0, 7, 16, 24}},
    {"df", BgraRoad::kDirect, {0, 29}},          {"mpeg2", BgraRoad::kI420, {0, 13, 24}},
    {"d10", BgraRoad::kI420, {0, 24}},           {"dnxhd", BgraRoad::kOwn420, {0, 24}},
    {"atom_v", BgraRoad::kOwn420, {0, 3}},
};

class InstanceBgra : public ::testing::TestWithParam<BgraCase>
{
};

} // namespace

// The manager's road: the file I/O instance asking for BGRA (256), which
// the decoders deliver directly or through the instance's converters.
TEST_P(InstanceBgra, FramesWithinTwoStepsOfFfmpegsConversion)
{
    const BgraCase& c = GetParam();
    const std::string path = mxftest::fixture(c.name);
    CKuFileIo io;
    const std::u16string wide(path.begin(), path.end());
    const int frames = io.Open(wide.c_str(), 256);
    ASSERT_GT(frames, 0) << c.name;
    for (int frame : c.frames) {
        SCOPED_TRACE(std::string(c.name) + " frame " + std::to_string(frame));
        ku_fileio::KuFileIoFrameDesc desc{};
        ASSERT_EQ(0, io.ReadFrame(frame, frame + 1, &desc, nullptr, nullptr, nullptr));
        ASSERT_EQ(desc.rowBytes, desc.width * 4);
        // ffmpeg's picture is the displayed one; ours may hold rows more
        // (the stored height), which a bottom-up picture keeps first.
        const std::string reference = mxftest::run(
            "ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 -vf 'select=eq(n\\," + std::to_string(frame) +
            ")," +
            (c.road == BgraRoad::kDirect ? "" : "format=yuv420p,") +
            "scale=in_color_matrix=bt709:out_range=pc:flags=accurate_rnd+full_chroma_int,vflip,format=bgra' "
            "-frames:v 1 -f rawvideo -");
        const size_t rowBytes = desc.rowBytes;
        ASSERT_GT(reference.size(), 0u);
        ASSERT_EQ(0u, reference.size() % rowBytes);
        const size_t rows = reference.size() / rowBytes;
        ASSERT_GE(desc.height, rows);
        const uint8_t* ours = desc.data + (desc.height - rows) * rowBytes;
        int worst = 0;
        size_t over = 0;
        double squares = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
            const int d = std::abs(int(ours[i]) - int(uint8_t(reference[i])));
            worst = std::max(worst, d);
            over += d > 2;
            squares += double(d) * d;
        }
        if (c.road != BgraRoad::kOwn420) {
            EXPECT_LE(worst, 2) << over << " bytes over 2";
        } else {
            const double psnr = 10 * std::log10(255.0 * 255.0 * double(reference.size()) / std::max(squares, 1.0));
            EXPECT_GE(psnr, 38.0);
            EXPECT_LT(double(over), 0.03 * double(reference.size()));
        }
        desc.buffer->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, InstanceBgra, ::testing::ValuesIn(kBgra),
                         [](const ::testing::TestParamInfo<BgraCase>& info) { return std::string(info.param.name); });


namespace {

// Frames asked out of order: into the middle of a GOP, back across GOP
// boundaries, jumps both ways.
const int kSeekOrder[] = {12, 11, 10, 9, 20, 3, 2, 1, 0, 24, 23, 14, 15, 16, 7, 6, 22};

} // namespace

TEST(LongGopSeeks, FramesInAnyOrderEqualFfmpegsDecode)
{
    for (const char* name : {"longgop", "mpeg2"}) {
        SCOPED_TRACE(name);
        OpenedReader opened(name);
        ASSERT_GE(opened.result, 0);
        auto stream = opened.Video(MakeImagePool(), true, 0);
        ASSERT_TRUE(stream);
        StreamDecodeOptions options;
        stream->GetDecodeOptions(&options);
        const std::vector<std::string> expected =
            dectest::FfmpegFrameMd5(opened.path, 25, pipetest::FfmpegLayoutFor(uint32_t(options.outputPixelType)));
        ASSERT_EQ(25u, expected.size());
        for (int frame : kSeekOrder) {
            std::shared_ptr<IImage> image;
            ASSERT_GE(stream->GetFrame(frame, &image), 0) << frame;
            EXPECT_EQ(expected[size_t(frame)], pipetest::Md5(pipetest::PictureBytes(image))) << "frame " << frame;
        }
    }
}

// A clip of one GOP has no I-frame after its first: every frame up to the
// last is decoded from that one range (such a clip kept the decoder thread
// decoding frame 0 for ever). Each fetch runs under a deadline so that a
// hang fails the test at once.
TEST(LongGopSeeks, ClipOfOneGopDeliversEveryFrame)
{
    const struct {
        const char* name;
        const char* codec;
    } cases[] = {{"mpeg2", "-c:v mpeg2video -pix_fmt yuv422p -g 12 -bf 2 -b:v 10M"},
                 {"avc", "-c:v libx264 -pix_fmt yuv422p10le -profile:v high422 -x264-params "
                         "keyint=15:min-keyint=15:scenecut=0:bframes=2:b-adapt=0:b-pyramid=none"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dectest::TempPath(std::string("onegop-") + c.name + ".mxf");
        mxftest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=0.4 " +
                     std::string(c.codec) + " '" + path + "'");
        OpenedReader opened(path, true);
        ASSERT_GE(opened.result, 0) << std::hex << opened.result;
        auto stream = opened.Video(MakeImagePool(), true, 0);
        ASSERT_TRUE(stream);
        ASSERT_EQ(10, stream->GetFrameCount());
        StreamDecodeOptions options;
        stream->GetDecodeOptions(&options);
        const std::vector<std::string> expected =
            dectest::FfmpegFrameMd5(path, 10, pipetest::FfmpegLayoutFor(uint32_t(options.outputPixelType)));
        ASSERT_EQ(10u, expected.size());
        for (int frame : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 9, 0}) {
            auto fetch = std::async(std::launch::async, [&] {
                std::shared_ptr<IImage> image;
                const HRESULT hr = stream->GetFrame(frame, &image);
                return hr >= 0 && image ? pipetest::Md5(pipetest::PictureBytes(image)) : std::string("failed");
            });
            if (fetch.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                ADD_FAILURE() << c.name << " frame " << frame << " never arrived";
                std::fflush(nullptr);
                std::_Exit(1);
            }
            EXPECT_EQ(expected[size_t(frame)], fetch.get()) << "frame " << frame;
        }
        std::remove(path.c_str());
    }
}

TEST(StreamingStrategies, ChosenByGopLengthAndCodec)
{
    const struct {
        const char* name;
        StreamingStrategy strategy;
    } cases[] = {{"avci100", StreamingStrategy::kIntra}, {"d10", StreamingStrategy::kIntra},
                 {"mpeg2", StreamingStrategy::kLongGop}, {"longgop", StreamingStrategy::kOnDemand}};
    for (const auto& c : cases) {
        OpenedReader opened(c.name);
        auto stream = opened.Video(MakeImagePool(), true, 0);
        ASSERT_TRUE(stream) << c.name;
        auto* ipe = dynamic_cast<IPEStreamingReadVideoStream*>(stream.get());
        ASSERT_TRUE(ipe);
        auto* provider = dynamic_cast<IPEStreamingFrameProvider*>(ipe->Provider());
        ASSERT_TRUE(provider) << c.name;
        ASSERT_TRUE(provider->ThreadData(0));
        EXPECT_EQ(c.strategy, provider->ThreadData(0)->Strategy()) << c.name;
    }
}

TEST(ReaderReports, StreamsDurationsAndErrors)
{
    {
        OpenedReader opened("avci100");
        ASSERT_EQ(0, opened.result);
        IPEReadFile& r = *opened.reader();
        EXPECT_TRUE(r.IsOpen());
        EXPECT_TRUE(r.IsStreaming());
        EXPECT_EQ(1, r.GetVideoStreamCount());
        EXPECT_EQ(1, r.GetAudioStreamCount());
        // 25 frames at 25 per second, 48000 samples at 48 kHz.
        EXPECT_EQ(10000000, r.GetDuration());
        KuVideoOutputInfo info;
        ASSERT_EQ(0, r.GetVideoOutputInfo(info));
        EXPECT_EQ((std::vector<int32_t>{0x2000, 0x1002, 0x2003, 0x2002, 0x2007, 0x100, 0x1000}), info.pixelTypes);
        std::shared_ptr<IKuReadVideoStream> none;
        StreamDecodeOptions options;
        EXPECT_EQ(int32_t(0x8004E1C6), r.GetVideoStream(none, 1, &options, MakeImagePool()));
        std::shared_ptr<IKuReadAudioStream> audio;
        EXPECT_EQ(int32_t(0x80070057), r.GetAudioStream(audio, 1));
        ASSERT_EQ(0, r.GetAudioStream(audio, 0));
        EXPECT_EQ(1, audio->GetMediaType());
        EXPECT_EQ(10000000, audio->GetDuration());
        auto video = opened.Video(MakeImagePool(), true, 0);
        ASSERT_TRUE(video);
        EXPECT_EQ(2, video->GetMediaType());
        EXPECT_EQ(10000000, video->GetDuration());
        VideoStreamFormat format;
        ASSERT_EQ(0, video->GetFormat(&format));
        EXPECT_EQ(25u, format.rateNumerator);
        EXPECT_EQ(9, format.timeFormat);
        // 10:00:00:00 at 25 frames per second.
        EXPECT_EQ(int64_t(36000) * 10000000, format.startTime);
        // Closed: no audio stream until opened again.
        EXPECT_EQ(0, r.Close());
        EXPECT_EQ(int32_t(0x80070057), r.GetAudioStream(audio, 0));
        EXPECT_EQ(0, r.Open());
        EXPECT_EQ(0, r.GetAudioStream(audio, 0));
    }
    {
        OpenedReader opened("dnxhd");
        ASSERT_EQ(0, opened.result);
        EXPECT_FALSE(opened.reader()->IsStreaming());
        KuVideoOutputInfo info;
        ASSERT_EQ(0, opened.reader()->GetVideoOutputInfo(info));
        EXPECT_EQ((std::vector<int32_t>{0x2000, 0x1000}), info.pixelTypes);
        // Frame by frame: BGRA is not offered, I420 and the native layout are.
        HRESULT refused = 0;
        EXPECT_FALSE(opened.Video(MakeImagePool(), false, 256, &refused));
        EXPECT_EQ(int32_t(0x8004E00A), refused);
        EXPECT_TRUE(opened.Video(MakeImagePool(), false, 0x2000));
    }
    {
        // Audio only: the reader opens, without video.
        OpenedReader opened("atom_a");
        ASSERT_EQ(0, opened.result);
        EXPECT_EQ(0, opened.reader()->GetVideoStreamCount());
        EXPECT_EQ(1, opened.reader()->GetAudioStreamCount());
        HRESULT result = 0;
        EXPECT_FALSE(opened.Video(MakeImagePool(), true, 0, &result));
        EXPECT_EQ(int32_t(0x8004E1D2), result);
    }
}

TEST(ReaderClass, ExtensionAndCodecDecide)
{
    auto readClass = std::make_shared<IPEReadFileClass>();
    const std::string avci = mxftest::fixture("avci100");
    const std::string copyUpper = dectest::TempPath("upper.MXF");
    ASSERT_EQ(0, std::system(("cp '" + avci + "' '" + copyUpper + "'").c_str()));
    EXPECT_TRUE(readClass->CanRead(nullptr, 0, pipetest::Wide(avci)));
    EXPECT_TRUE(readClass->CanRead(nullptr, 0, pipetest::Wide(copyUpper)));
    // Audio-only MXF with PCM: accepted by its audio.
    EXPECT_TRUE(readClass->CanRead(nullptr, 0, pipetest::Wide(mxftest::fixture("atom_a"))));
    // Not by extension, not MXF inside, an MXF named as a QuickTime file.
    const std::string asWav = dectest::TempPath("frame.wav");
    const std::string noExtension = dectest::TempPath("frame");
    const std::string notMxf = dectest::TempPath("text.mxf");
    const std::string asMov = dectest::TempPath("frame.mov");
    for (const std::string& p : {asWav, noExtension, asMov})
        ASSERT_EQ(0, std::system(("cp '" + avci + "' '" + p + "'").c_str()));
    ASSERT_EQ(0, std::system(("echo not an mxf file > '" + notMxf + "'").c_str()));
    for (const std::string& p : {asWav, noExtension, notMxf, asMov})
        EXPECT_FALSE(readClass->CanRead(nullptr, 0, pipetest::Wide(p))) << p;
    std::shared_ptr<IKuReadFile> out;
    EXPECT_EQ(int32_t(0x8004E1C7), readClass->OpenFile(out, pipetest::Wide(notMxf)));
    EXPECT_FALSE(out);
    for (const std::string& p : {copyUpper, asWav, noExtension, notMxf, asMov})
        std::remove(p.c_str());
    GUID id{};
    ASSERT_EQ(0, readClass->GetClassID(&id));
    EXPECT_EQ(IpeReaderClassId(), id);
    FileTypeInfo info;
    readClass->GetFileTypeInfo(info);
    EXPECT_EQ((std::vector<_KuString>{u"mxf", u"avi", u"mp4", u"mov"}), info.extensions);
    EXPECT_EQ(3, readClass->GetMediaKinds());
    EXPECT_EQ(2, readClass->GetClassAttribute());
}

namespace {

// The samples of an n-bit stream as ffmpeg's floats (v / 2^(n-1)) become
// the provider's (v / (2^(n-1) - 1)).
std::vector<float> ExpectedFloats(const std::string& path, int bits)
{
    const std::string raw =
        mxftest::run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a -ac 0 -f f32le - 2>/dev/null");
    std::vector<float> out(raw.size() / 4);
    std::memcpy(out.data(), raw.data(), out.size() * 4);
    const float scale = static_cast<float>(1.0 / (double(int64_t(1) << (bits - 1)) - 1.0));
    for (float& f : out) {
        const double v = std::nearbyint(double(f) * double(int64_t(1) << (bits - 1)));
        f = static_cast<float>(v) * scale;
    }
    return out;
}

} // namespace

TEST(AudioFloats, EveryChannelEqualsFfmpegsSamples)
{
    const struct {
        const char* name;
        int bits;
    } cases[] = {{"avci100", 24}, {"dnxhd", 24}, {"atom_a", 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedReader opened(c.name);
        ASSERT_EQ(0, opened.result);
        std::shared_ptr<IKuReadAudioStream> audio;
        ASSERT_EQ(0, opened.file->GetAudioStream(audio, 0));
        KuAudioStreamDesc desc;
        ASSERT_EQ(0, audio->GetFormat(&desc));
        EXPECT_EQ(kAudioFormatLinearPcm, desc.formatId);
        const uint32_t channels = desc.channelCount;
        const std::vector<float> expected = ExpectedFloats(opened.path, c.bits);
        const int64_t samples = audio->GetSampleCount();
        ASSERT_EQ(size_t(samples) * channels, expected.size());
        // In pieces that do not line up with the packets.
        std::vector<float> got(expected.size(), -9.0f);
        for (int64_t at = 0; at < samples;) {
            const int64_t want = std::min<int64_t>(samples - at, 1777);
            uint64_t read = 0;
            ASSERT_GE(audio->ReadSamples(at, got.data() + size_t(at) * channels, want, &read), 0);
            ASSERT_EQ(uint64_t(want), read);
            at += want;
        }
        size_t wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            wrong += got[i] != expected[i];
        EXPECT_EQ(0u, wrong);
        uint64_t read = 0;
        EXPECT_EQ(1, audio->ReadSamples(samples, got.data(), 10, &read));
        EXPECT_EQ(0u, read);
    }
}

namespace {

// Frames, seconds, minutes, hours as the 12M bytes of a time code.
std::string TimecodeText(uint32_t word)
{
    const uint8_t record[5] = {0, uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", TimecodeHours(record), TimecodeMinutes(record),
                  TimecodeSeconds(record), TimecodeFrames(record));
    return text;
}

int32_t IntOf(const std::shared_ptr<IParameterList>& list, const char16_t* name)
{
    int32_t value = 0;
    if (ParameterHandle h = list->FindParameter(name))
        list->GetIntValue(h, value);
    return value;
}

} // namespace

TEST(FrameTimecodes, EachFrameCarriesItsOwnTimeCode)
{
    const struct {
        const char* name;
        std::vector<std::pair<int, const char*>> frames;
    } cases[] = {
        {"avci100", {{0, "10:00:00:00"}, {1, "10:00:00:01"}, {24, "10:00:00:24"}}},
        {"df", {{0, "10:00:00:00"}, {29, "10:00:00:29"}}},
        {"longgop", {{0, "00:00:00:00"}, {13, "00:00:00:13"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedReader opened(c.name);
        auto stream = opened.Video(MakeImagePool(), true, 0);
        ASSERT_TRUE(stream);
        for (const auto& f : c.frames) {
            std::shared_ptr<IParameterList> list = CreateParameterList();
            // Asked for, but no camera metadata in these files: removed.
            param_builder::int_param(list, u"ShutterSpeedAngle").set_value(180);
            std::shared_ptr<IImage> image;
            ASSERT_GE(stream->GetFrameWithMetadata(f.first, &image, &list), 0);
            ASSERT_TRUE(list->FindParameter(u"FrameMetadata")) << f.first;
            EXPECT_EQ(f.second, TimecodeText(uint32_t(IntOf(list, u"LTC")))) << f.first;
            _KuString hex;
            list->GetStringValue(list->FindParameter(u"sLTC"), hex);
            EXPECT_EQ(8u, hex.size());
            EXPECT_FALSE(list->FindParameter(u"ShutterSpeedAngle"));
        }
    }
}


// A clip read ahead by the started pre-read pool (as on the maker's disc
// media): frames and audio come from its buffers, in any order.
TEST(PreReadPoolStarted, FramesAndAudioFromTheReadAheadEqualFfmpegs)
{
    OpenedReader opened("avci100");
    ASSERT_EQ(0, opened.result);
    IPEReadFile& reader = *opened.reader();
    const std::shared_ptr<IPEPreReadBufferPool>& pool = reader.PreReadPool();
    ASSERT_TRUE(pool);
    ASSERT_EQ(0, pool->Start(reader.MediaFile()));
    EXPECT_TRUE(pool->IsStarted());
    EXPECT_EQ(128u, pool->BufferCount());
    auto stream = opened.Video(MakeImagePool(), true, 0);
    ASSERT_TRUE(stream);
    const std::vector<std::string> expected = dectest::FfmpegFrameMd5(opened.path, 25, "-c:v v210");
    ASSERT_EQ(25u, expected.size());
    for (int frame : {20, 3, 4, 24, 0}) {
        std::shared_ptr<IImage> image;
        ASSERT_GE(stream->GetFrame(frame, &image), 0) << frame;
        EXPECT_EQ(expected[size_t(frame)], pipetest::Md5(pipetest::PictureBytes(image))) << frame;
        // The frame went through the pool (its pieces are known to it now).
        std::vector<ByteRange> ranges;
        EXPECT_TRUE(pool->FindCachedRanges(frame, ranges)) << frame;
    }
    std::shared_ptr<IKuReadAudioStream> audio;
    ASSERT_EQ(0, opened.file->GetAudioStream(audio, 0));
    const std::vector<float> samples = ExpectedFloats(opened.path, 24);
    std::vector<float> got(4000);
    uint64_t read = 0;
    ASSERT_GE(audio->ReadSamples(20000, got.data(), 4000, &read), 0);
    ASSERT_EQ(4000u, read);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), samples.begin() + 20000));
    EXPECT_EQ(0, pool->Stop());
    EXPECT_FALSE(pool->IsStarted());
}

// A recording read while it is written: frames appended while a provider
// reads appear in its count and can be fetched.
TEST(GrowingFile, FramesAppendedWhileReadingAppearInTheCount)
{
    const std::chrono::microseconds period = IpeLengthCachePeriod();
    IpeSetLengthCachePeriod(std::chrono::microseconds(0));
    CZtLumriMXFFileZarkit::SetPollMilliseconds(5);
    const std::string source = mxftest::readFile(mxftest::fixture("grow"));
    const std::string path = dectest::TempPath("growing.mxf");
    // Header and the first body partition with its index of 251 units.
    const std::string prefix("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01", 13);
    std::vector<size_t> packs;
    for (size_t at = source.find(prefix); at != std::string::npos; at = source.find(prefix, at + 1))
        packs.push_back(at);
    ASSERT_GE(packs.size(), 5u);
    std::ofstream(path, std::ios::binary).write(source.data(), std::streamsize(packs[4]));
    {
        OpenedReader opened(path, true);
        ASSERT_GE(opened.result, 0);
        auto stream = opened.Video(MakeImagePool(), true, 0);
        ASSERT_TRUE(stream);
        const int64_t early = stream->GetFrameCount();
        EXPECT_GE(early, 1);
        EXPECT_LE(early, 251);
        std::ofstream(path, std::ios::binary | std::ios::app)
            .write(source.data() + packs[4], std::streamsize(source.size() - packs[4]));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (stream->GetFrameCount() < 600 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(600, stream->GetFrameCount());
        std::shared_ptr<IImage> image;
        EXPECT_GE(stream->GetFrame(590, &image), 0);
        EXPECT_TRUE(image);
    }
    std::remove(path.c_str());
    CZtLumriMXFFileZarkit::SetPollMilliseconds(4000);
    IpeSetLengthCachePeriod(period);
}
