// ProRes clips through the media library's reader and the file I/O
// instance: the pipeline chooses the library's own ProRes decoder.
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
