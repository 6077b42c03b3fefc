// The reader, its streams and providers on ffmpeg-made MXF files: what the
// reader reports, frames in the decoders' own layouts at any position and
// in both directions against ffmpeg's per-frame digests, frames through
// the file I/O instance as BGRA, audio as floats, per-frame time codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "CMediaFile.h"
#include "DecoderTestSupport.h"
#include "MxfTestSupport.h"
#include "PipelineTestSupport.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "params/IParameterList.h"
#include "fileio/CKuFileIo.h"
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

