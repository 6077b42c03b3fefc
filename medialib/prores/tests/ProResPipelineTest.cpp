// ProRes clips through the media library's reader and the file I/O
// instance: the pipeline chooses the library's own ProRes decoder.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ProResTestSupport.h"
#include "fileio/CKuFileIo.h"

using namespace prorestest;

namespace {

// 64 x 64, red above blue, as ProRes 422 in MXF.
std::string RedAboveBlue()
{
    return Fixture("red_blue.mxf",
                   "-f lavfi -i color=red:s=64x32:r=25 -f lavfi -i color=blue:s=64x32:r=25 "
                   "-filter_complex vstack -frames:v 3 -c:v prores -profile:v 2 -pix_fmt yuv422p10le -f mxf");
}

} // namespace

TEST(ProResPipeline, MxfThumbnailAsBgraIsRedAboveBlue)
{
    const std::string path = RedAboveBlue();
    ASSERT_FALSE(path.empty());
    CKuFileIo io;
    const std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(io.Open(wide.c_str(), 256), 3);
    ku_fileio::KuFileIoFrameDesc desc{};
    ASSERT_EQ(0, io.ReadFrame(0, 1, &desc, nullptr, nullptr, nullptr));
    ASSERT_EQ(desc.width, 64);
    ASSERT_GE(desc.height, 64);
    ASSERT_EQ(desc.rowBytes, 64 * 4);
    // BGRA rows, bottom-up: the last row in memory is the picture's top.
    auto pixel = [&](int topRow, int x) {
        const uint8_t* p = desc.data + size_t(desc.height - 1 - topRow) * desc.rowBytes + 4 * x;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    for (int x : {0, 31, 63}) {
        const auto top = pixel(4, x);
        const auto bottom = pixel(60, x);
        EXPECT_GT(top[0], 230) << x;
        EXPECT_LT(top[1], 25) << x;
        EXPECT_LT(top[2], 25) << x;
        EXPECT_LT(bottom[0], 25) << x;
        EXPECT_LT(bottom[1], 25) << x;
        EXPECT_GT(bottom[2], 230) << x;
    }
    desc.buffer->Release();
}

namespace {

// ffmpeg's BGRA picture of one frame, bottom-up as the instance delivers it.
std::string FfmpegBgra(const std::string& path, int frame)
{
    return RunCommand(
        "ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 -vf 'select=eq(n\\," + std::to_string(frame) +
        "),scale=in_color_matrix=bt709:out_range=pc:flags=accurate_rnd+full_chroma_int,vflip,format=bgra' "
        "-frames:v 1 -f rawvideo -");
}

double BgraPsnr(const uint8_t* ours, const std::string& reference)
{
    double squares = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const double d = double(ours[i]) - double(uint8_t(reference[i]));
        squares += d * d;
    }
    return 10 * std::log10(255.0 * 255.0 * double(reference.size()) / std::max(squares, 1.0));
}

} // namespace

// The instance's own v210 to BGRA conversion differs from ffmpeg's by a few
// steps, so each frame is held to a floor and to being much nearer ffmpeg's
// picture of the same frame than of the next one.
TEST(ProResPipeline, FramesAtAnyPositionAreThoseFrames)
{
    const std::string path = Fixture("src_small.mxf", "-f lavfi -i testsrc2=size=320x192:rate=25 -frames:v 5 "
                                                    "-c:v prores -profile:v 3 -pix_fmt yuv422p10le -f mxf");
    ASSERT_FALSE(path.empty());
    CKuFileIo io;
    const std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(io.Open(wide.c_str(), 256), 5);
    for (int frame : {4, 0, 2, 3}) {
        SCOPED_TRACE(frame);
        ku_fileio::KuFileIoFrameDesc desc{};
        ASSERT_EQ(0, io.ReadFrame(frame, frame + 1, &desc, nullptr, nullptr, nullptr));
        const std::string same = FfmpegBgra(path, frame);
        const std::string next = FfmpegBgra(path, (frame + 1) % 5);
        ASSERT_EQ(same.size(), size_t(desc.rowBytes) * desc.height);
        ASSERT_EQ(next.size(), same.size());
        const double right = BgraPsnr(desc.data, same), wrong = BgraPsnr(desc.data, next);
        std::printf("frame %d BGRA PSNR %.2f dB (next frame %.2f dB)\n", frame, right, wrong);
        EXPECT_GE(right, 27.0);
        EXPECT_GT(right, wrong + 6.0);
        desc.buffer->Release();
    }
}
