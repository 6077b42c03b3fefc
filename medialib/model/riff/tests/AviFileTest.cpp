// AVI files built byte by byte, parsed on the calling thread: channels by
// stream type, "idx1" offsets, refused stream lists, the software chunk and
// pull-down removal.
#include <gtest/gtest.h>

#include "CLumriAudioFormat.h"
#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "model/riff/AviFile.h"
#include "model/riff/tests/RiffTestFiles.h"

using namespace rifftest;

namespace {

std::string Strl(const char* type, const std::string& format)
{
    const std::string strh = Chunk("strh", std::string(type, 4) + std::string(4, '\0') + std::string(12, '\0') +
                                               Le32(1) + Le32(25) + std::string(28, '\0'));
    return List("strl", strh + Chunk("strf", format));
}

const std::string kPcm = Le16(1) + Le16(2) + Le32(48000) + Le32(192000) + Le16(4) + Le16(16) + Le16(0);
const std::string kBitmap = Le32(40) + Le32(64) + Le32(48) + Le16(1) + Le16(24) + "XVID" + std::string(20, '\0');

struct Parsed
{
    Parsed(const std::string& bytes, bool withMaps) : temp(bytes), file(temp.Stream())
    {
        result = withMaps ? int(file.ParseStreams()) : file.Parse();
    }
    TempFile temp;
    CZtLumriRIFFFile file;
    int result = -1;
};

} // namespace

TEST(AviFile, ChannelsAndIdx1Offsets)
{
    // movi at 12 + hdrl; idx1 offsets relative to the movi list type.
    const std::string hdrl = List("hdrl", Strl("vids", kBitmap) + Strl("auds", kPcm) + Strl("auds", kPcm));
    const std::string movi = List("movi", Chunk("00dc", "vvvv") + Chunk("01wb", std::string(4000, 'a')) + Chunk("00dc", "ww"));
    auto entry = [](const char* id, uint32_t offset, uint32_t size) {
        return std::string(id, 4) + Le32(0x10) + Le32(offset) + Le32(size);
    };
    const std::string idx1 = Chunk("idx1", entry("00dc", 4, 4) + entry("01wb", 16, 4000) + entry("00dc", 4024, 2));
    Parsed parsed(Riff("AVI ", hdrl + movi + idx1 + List("INFO", Chunk("ISFT", "Lavf"))), true);
    EXPECT_EQ(0, parsed.result);
    ASSERT_EQ(3, parsed.file.GetChannelCount());
    CXMFMetaChannel* video = nullptr;
    ASSERT_EQ(0u, parsed.file.GetChannelById(&video, CZtLumriRIFFFile::kVideoId));
    ASSERT_TRUE(video->GetFrameMap());
    ASSERT_EQ(2u, video->GetFrameMap()->GetFrameCount());
    const uint64_t moviType = 12 + hdrl.size() + 8;
    CLumriFrameIndex second;
    ASSERT_TRUE(video->GetFrameMap()->GetFrameIndex(1, second));
    EXPECT_EQ(moviType + 4024 + 8, second.GetFrameStart()) << "data after the chunk header";
    EXPECT_EQ(2u, second.GetFrameSize());
    // Both audio streams take the "01wb" entries: 4000 bytes of 16-bit stereo.
    for (uint16_t i = 1; i < 3; ++i)
    {
        CLumriAudioFormat* audio = nullptr;
        ASSERT_EQ(0u, parsed.file.GetAudioFormatAt(&audio, i));
        EXPECT_EQ(1000u, audio->GetSampleCount());
    }
    EXPECT_EQ("Lavf", parsed.file.GetCameraInfo().company);
    EXPECT_TRUE(parsed.file.GetCameraInfo().valid);
}

TEST(AviFile, MissingPiecesAndPulldown)
{
    const std::string noIndex = Riff("AVI ", List("hdrl", Strl("vids", kBitmap)) + List("movi", Chunk("00dc", "vv")));
    EXPECT_EQ(6, Parsed(noIndex, true).result) << "no indx and no idx1";
    EXPECT_EQ(0, Parsed(noIndex, false).result) << "Parse needs no index";
    Parsed bare(Riff("AVI ", List("INFO", Chunk("ISFT", "tool"))), true);
    EXPECT_EQ(3, bare.result);
    EXPECT_EQ("tool", bare.file.GetCameraInfo().company);

    CLumriVariableFrameSizeMap map;
    for (uint32_t i = 0; i < 10; ++i)
        map.AddFrame(100 * i, 10 + i, 0, 0, 0);
    auto kept = RemovePulldownFrames(map);
    ASSERT_EQ(8u, kept->GetFrameCount());
    CLumriFrameIndex third;
    ASSERT_TRUE(kept->GetFrameIndex(2, third));
    EXPECT_EQ(300u, third.GetFrameStart()) << "frames 2 and 7 are dropped";
}
