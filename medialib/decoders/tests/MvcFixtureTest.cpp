// An MVC stream laid out as the transport-stream reader delivers it: each
// access unit of an ffmpeg-made H.264 stream as the base view, with a
// written dependent view (delimiter, subset SPS, slice extension) beside
// it, through the access-unit splitter into the MVC decoder and the
// library's stand-in. Base-view pictures equal ffmpeg's decode; every
// dependent-view unit is reported as not decodable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecoderTestSupport.h"
#include "decoders/MvcAccessUnitSplitter.h"
#include "decoders/MvcDecoder.h"
#include "imaging/ImageAttributes.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "model/tests/ContainerFixtures.h"

namespace {

// Access units of an Annex B stream, cut before each delimiter.
std::vector<std::vector<uint8_t>> AccessUnits(const std::string& stream)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && (stream[i + 3] & 0x1F) == 9)
            starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k)
    {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
        units.emplace_back(stream.begin() + long(starts[k]), stream.begin() + long(end));
    }
    return units;
}

class MvcFixture : public ::testing::TestWithParam<const char*>
{
};

// Progressive pictures, and interlaced ones that the library hands out as field pairs.
INSTANTIATE_TEST_SUITE_P(Scans, MvcFixture, ::testing::Values("", "-flags +ildct+ilme"));

TEST_P(MvcFixture, BaseViewDecodesAndTheDependentViewIsReported)
{
    const std::string path = dectest::TempPath(std::string("mvc-base") + (*GetParam() ? "-i" : "") + ".h264");
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 12 "
                                "-c:v libx264 -bf 0 -pix_fmt yuv420p -x264-params aud=1 " +
                                std::string(GetParam()) + " -f h264 '" + path + "'";
    ASSERT_EQ(0, std::system(command.c_str())) << "ffmpeg";
    containertest::g_fixtures->made.push_back(path);
    const std::string stream = containertest::Run("cat '" + path + "'");
    const std::vector<std::vector<uint8_t>> units = AccessUnits(stream);
    ASSERT_EQ(12u, units.size());
    const std::vector<std::string> expected = dectest::FfmpegFrameMd5(path, 12, "-pix_fmt yuv420p");
    ASSERT_EQ(12u, expected.size());

    const std::vector<uint8_t> dependent = {0, 0, 1, 0x18, 0x00, 0, 0, 1, 0x0F, 0x76, 0x10, 0, 0, 1, 0x14, 0x80, 0x22};
    auto pool = MakeImagePool();
    MvcAccessUnitSplitter splitter;
    ASSERT_EQ(0, splitter.Initialize());
    MVCDecoder decoder;
    ASSERT_EQ(0, decoder.Configure(nullptr));
    std::vector<std::string> pictures;
    int refused = 0, other = 0;
    for (const std::vector<uint8_t>& base : units)
    {
        ASSERT_EQ(0, splitter.Add(base.data(), base.data() + base.size(), 0));
        ASSERT_EQ(0, splitter.Add(dependent.data(), dependent.data() + dependent.size(), 1));
        bool match = false;
        splitter.ViewsMatch(&match);
        ASSERT_TRUE(match);
        ASSERT_EQ(0, splitter.SortSlots());
        MvcAccessUnit* const* slot = nullptr;
        MvcAccessUnit* const* free = nullptr;
        ASSERT_EQ(0, splitter.GetCurrent(&slot));
        ASSERT_EQ(0, splitter.GetFreeSlot(&free));
        for (; slot != free; ++slot)
            for (size_t i = 0; i < (*slot)->Size(); ++i)
            {
                const MvcNalUnit& nal = (*slot)->At(i);
                int32_t consumed = 0;
                const HRESULT hr = decoder.PutData(nal.bytes.data(), uint32_t(nal.bytes.size()), &consumed);
                EXPECT_EQ(int32_t(nal.bytes.size()), consumed);
                if (nal.viewIndex == 1)
                    refused += hr == kDecCodecFailed;
                else
                    other += hr < 0;
            }
        ASSERT_EQ(0, splitter.Reset());
        uint8_t ready = 0;
        while (decoder.QueryStatus(&ready) >= 0 && ready)
        {
            std::shared_ptr<IImage> image = pool->CreateImage(MakeImageAttributes(96, 64, kPixelI420));
            ASSERT_EQ(0, decoder.GetDecodedFrame(&image, nullptr));
            auto* memory = static_cast<const uint8_t*>(image->Map(kMapRead));
            pictures.push_back(dectest::Md5(memory, 96 * 64 * 3 / 2));
            image->Unmap();
        }
    }
    EXPECT_EQ(3 * 12, refused);
    EXPECT_EQ(0, other);
    // The library hands out a picture once the next access unit begins.
    ASSERT_GE(pictures.size(), 11u);
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(expected[i], pictures[i]) << "picture " << i;
    EXPECT_EQ(0, decoder.ApplyOptions());
}

} // namespace
