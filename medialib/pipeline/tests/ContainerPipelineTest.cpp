// QuickTime, MP4 and AVI files through the reader: the class accepts them by
// codec, their frames in the decoders' own layouts equal ffmpeg's decode,
// and a variable-frame-rate MP4 is presented at a constant nominal rate.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DecoderTestSupport.h"
#include "ProResTestSupport.h"
#include "PipelineTestSupport.h"
#include "imaging/Pools.h"
#include "pipeline/PipelineResults.h"
#include "pipeline/ipe/IpeReadFile.h"
#include "pipeline/ipe/IpeReadFileClass.h"
#include "pipeline/ipe/IpeReadStreams.h"

using pipetest::OpenedReader;

namespace {

const char* const kSource = "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 ";

// A file made by ffmpeg in the temporary folder, removed with the object.
struct MadeFile
{
    MadeFile(const std::string& name, const std::string& arguments) : path(dectest::TempPath(name))
    {
        const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + path + "'";
        made = std::system(command.c_str()) == 0;
    }
    ~MadeFile() { std::remove(path.c_str()); }
    std::string path;
    bool made = false;
};

struct ContainerCase
{
    const char* name;
    const char* arguments;
    int frames;
};

const ContainerCase kContainers[] = {
    {"avc.mp4", "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -c:a aac", 25},
    {"avc.mov", "-c:v libx264 -g 6 -bf 1 -pix_fmt yuv422p10le -c:a pcm_s24le", 25},
    {"dv.avi", "-c:v dvvideo -s 720x576 -pix_fmt yuv420p -r 25 -c:a pcm_s16le", 25},
};

class ContainerFrames : public ::testing::TestWithParam<ContainerCase>
{
};

} // namespace

TEST_P(ContainerFrames, EveryFrameForwardThenBackwardEqualsFfmpegsDecode)
{
    const ContainerCase& c = GetParam();
    MadeFile file(c.name, std::string(kSource) + c.arguments);
    ASSERT_TRUE(file.made);
    auto readClass = std::make_shared<IPEReadFileClass>();
    EXPECT_TRUE(readClass->CanRead(nullptr, 0, pipetest::Wide(file.path)));
    OpenedReader opened(file.path, true);
    ASSERT_GE(opened.result, 0) << std::hex << opened.result;
    HRESULT got = 0;
    auto stream = opened.Video(MakeImagePool(), true, 0, &got);
    ASSERT_TRUE(stream) << std::hex << got;
    ASSERT_EQ(c.frames, stream->GetFrameCount());
    StreamDecodeOptions options;
    ASSERT_GE(stream->GetDecodeOptions(&options), 0);
    std::shared_ptr<IImage> first;
    ASSERT_GE(stream->GetFrame(0, &first), 0);
    const std::shared_ptr<IImageAttributes> a = first->GetAttributes();
    const std::string crop = "-vf crop=" + std::to_string(a->GetDisplayWidth()) + ":" +
                             std::to_string(a->GetDisplayHeight()) + ":" + std::to_string(a->GetDisplayOffsetX()) +
                             ":" + std::to_string(a->GetDisplayOffsetY()) + " ";
    const std::vector<std::string> expected = dectest::FfmpegFrameMd5(
        file.path, c.frames, crop + pipetest::FfmpegLayoutFor(uint32_t(options.outputPixelType)));
    ASSERT_EQ(size_t(c.frames), expected.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < c.frames; ++i) {
            const int frame = pass == 0 ? i : c.frames - 1 - i;
            std::shared_ptr<IImage> image;
            ASSERT_GE(stream->GetFrame(frame, &image), 0) << c.name << " frame " << frame;
            EXPECT_EQ(expected[size_t(frame)], pipetest::Md5(pipetest::PictureBytes(image)))
                << c.name << " frame " << frame;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ContainerFrames, ::testing::ValuesIn(kContainers),
                         [](const ::testing::TestParamInfo<ContainerCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 ch = ch == '.' ? '_' : ch;
                             return name;
                         });

// ProRes is decoded by the library's own decoder: within 50 dB of ffmpeg's.
TEST(ContainerFramesProRes, FramesInAnyOrderAreCloseToFfmpegsDecode)
{
    MadeFile file("prores.mov", std::string(kSource) + "-c:v prores -profile:v 3 -c:a pcm_s24le");
    ASSERT_TRUE(file.made);
    OpenedReader opened(file.path, true);
    ASSERT_GE(opened.result, 0) << std::hex << opened.result;
    HRESULT got = 0;
    auto stream = opened.Video(MakeImagePool(), true, 0, &got);
    ASSERT_TRUE(stream) << std::hex << got;
    ASSERT_EQ(25, stream->GetFrameCount());
    const int32_t rowBytes = (320 + 47) / 48 * 128;
    const size_t frameBytes = size_t(rowBytes) * 240;
    const std::string reference = dectest::FfmpegRaw(file.path, 25, "-c:v v210");
    ASSERT_EQ(25 * frameBytes, reference.size());
    for (int frame : {24, 0, 12, 13}) {
        std::shared_ptr<IImage> image;
        ASSERT_GE(stream->GetFrame(frame, &image), 0) << frame;
        const std::string ours = pipetest::PictureBytes(image);
        ASSERT_EQ(frameBytes, ours.size()) << frame;
        std::vector<int32_t> y, cb, cr, ry, rcb, rcr;
        prorestest::UnpackV210(reinterpret_cast<const uint8_t*>(ours.data()), rowBytes, 320, 240, y, cb, cr);
        prorestest::UnpackV210(reinterpret_cast<const uint8_t*>(reference.data() + size_t(frame) * frameBytes),
                               rowBytes, 320, 240, ry, rcb, rcr);
        EXPECT_GE(prorestest::Psnr(y, ry, 1023), 50.0) << frame;
        EXPECT_GE(prorestest::Psnr(cb, rcb, 1023), 50.0) << frame;
        EXPECT_GE(prorestest::Psnr(cr, rcr, 1023), 50.0) << frame;
    }
}

TEST(ContainerReaderClass, CodecsDecideQuickTimeAndAvi)
{
    struct Case
    {
        const char* name;
        const char* arguments;
        bool accepted;
    };
    const Case cases[] = {
        {"aac_only.mp4", "-f lavfi -i sine=sample_rate=48000 -t 1 -c:a aac", true},
        {"mpeg4.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 -c:v mpeg4 -c:a aac", true},
        {"hevc.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 -c:v libx265 -x265-params log-level=error -c:a aac", false},
        {"mjpeg.avi", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -c:v mjpeg", false},
        // An AVI named .mxf is still tried as AVI.
        {"dv_avi.mxf", "-f lavfi -i testsrc2=size=720x576:rate=25 -t 1 -c:v dvvideo -pix_fmt yuv420p -f avi", true},
    };
    auto readClass = std::make_shared<IPEReadFileClass>();
    for (const Case& c : cases) {
        MadeFile file(c.name, c.arguments);
        if (!file.made && std::string(c.name) == "hevc.mp4")
            continue; // an ffmpeg without an HEVC encoder
        ASSERT_TRUE(file.made) << c.name;
        EXPECT_EQ(c.accepted, readClass->CanRead(nullptr, 0, pipetest::Wide(file.path))) << c.name;
    }
}

TEST(VariableFrameRate, NominalRatesAndTheFrameTable)
{
    struct Row
    {
        double average;
        uint64_t numerator;
        uint32_t denominator;
    };
    const Row rows[] = {{60, 60000, 1001}, {55, 50, 1},   {50, 50, 1}, {29.5, 30000, 1001}, {24, 25, 1},
                        {23.976, 25, 1},    {20, 20, 1},   {15, 15000, 1001}, {10, 10, 1}, {5, 5, 1}, {0, 1, 1}};
    for (const Row& r : rows) {
        const VfrNominalRate rate = ChooseVfrNominalRate(r.average);
        EXPECT_EQ(r.numerator, rate.numerator) << r.average;
        EXPECT_EQ(r.denominator, rate.denominator) << r.average;
    }
    // Ten seconds at 600 ticks a second, 29.97 nominal: 300 frames; 30
    // samples a second of 20 ticks each.
    const std::vector<uint32_t> durations(300, 20);
    const std::vector<uint64_t> table = BuildVfrFrameTable(6000, 600, durations, 30000, 1001);
    ASSERT_EQ(300u, table.size());
    for (size_t j = 0; j < table.size(); ++j) {
        const uint64_t middle = (600 * j + 300) * 1001 / 30000;
        EXPECT_EQ(std::min<uint64_t>(middle / 20, 299), table[j]) << j;
    }
    // Durations that run out early leave the last frames on the last sample.
    const std::vector<uint64_t> shortTable = BuildVfrFrameTable(600, 600, {100, 100}, 25, 1);
    ASSERT_EQ(25u, shortTable.size());
    EXPECT_EQ(0u, shortTable[0]);
    EXPECT_EQ(1u, shortTable[5]);
    EXPECT_EQ(1u, shortTable[24]);
}

TEST(VariableFrameRate, ClipIsPresentedAtTheNominalRate)
{
    // 25 fps with a jump of two frames after picture 9: 30 pictures, an
    // average near 24 (ffmpeg stores 1.24 s: it shortens the next-to-last
    // picture to one tick). Without B-pictures, so that the stored
    // durations (decode order) are those of the pictures shown.
    MadeFile file("vfr.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 30 -vf "
                             "\"setpts='N/25/TB+if(gte(N,10),0.08/TB,0)'\" -fps_mode passthrough -c:v libx264 -g 12 -bf 0");
    ASSERT_TRUE(file.made);
    OpenedReader opened(file.path, true);
    ASSERT_GE(opened.result, 0) << std::hex << opened.result;
    HRESULT got = 0;
    auto stream = opened.Video(MakeImagePool(), true, 0, &got);
    ASSERT_TRUE(stream) << std::hex << got;
    auto* vfr = dynamic_cast<IPEVFRStreamingReadVideoStream*>(stream.get());
    ASSERT_NE(nullptr, vfr);
    VideoStreamFormat format;
    ASSERT_GE(stream->GetFormat(&format), 0);
    EXPECT_EQ(25u, format.rateNumerator);
    EXPECT_EQ(1u, format.rateDenominator);
    EXPECT_DOUBLE_EQ(25.0, format.frameRate);
    // 31 frames; picture 9 spans frames 9 to 11, then frame j shows
    // picture j - 2, but the last frame passes the one-tick picture 28.
    ASSERT_EQ(31, stream->GetFrameCount());
    const std::vector<uint64_t>& table = vfr->FrameTable();
    ASSERT_EQ(31u, table.size());
    for (size_t j = 0; j < table.size(); ++j)
        EXPECT_EQ(j < 10 ? j : j < 12 ? 9 : j < 30 ? j - 2 : 29, table[j]) << j;
    EXPECT_EQ(12400000, stream->GetDuration());
    std::shared_ptr<IImage> a, b, c;
    ASSERT_GE(stream->GetFrame(11, &a), 0);
    ASSERT_GE(stream->GetFrame(9, &b), 0);
    ASSERT_GE(stream->GetFrame(12, &c), 0);
    EXPECT_EQ(pipetest::Md5(pipetest::PictureBytes(a)), pipetest::Md5(pipetest::PictureBytes(b)));
    EXPECT_NE(pipetest::Md5(pipetest::PictureBytes(a)), pipetest::Md5(pipetest::PictureBytes(c)));
    std::shared_ptr<IImage> none;
    EXPECT_EQ(kPipeFrameNumber, stream->GetFrame(31, &none));
    EXPECT_EQ(kPipeFrameNumber, stream->GetFrame(-1, &none));
}
