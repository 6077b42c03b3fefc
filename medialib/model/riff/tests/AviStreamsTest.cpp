// AVI stream headers and formats into format records; the DV audio rules.
#include <gtest/gtest.h>

#include "CLumriAudioFormat.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "model/riff/AviStreams.h"
#include "model/riff/RiffElements.h"
#include "model/riff/tests/RiffTestFiles.h"

using namespace rifftest;

namespace {

struct Root : CMediaFile, CZtLumriRIFFFileElement
{
    explicit Root(const TempFile& file) : CMediaFile(file.Stream()) {}
};

std::string Strh(const char* type, const char* handler, uint32_t rate, uint32_t scale, int16_t right, int16_t bottom)
{
    return Chunk("strh", std::string(type, 4) + std::string(handler, 4) + Le32(0) + Le16(0) + Le16(0) + Le32(0) +
                             Le32(scale) + Le32(rate) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le16(0) +
                             Le16(0) + Le16(uint16_t(right)) + Le16(uint16_t(bottom)));
}

std::string Bitmap(int32_t width, int32_t height, uint16_t bits, const std::string& compression)
{
    return Chunk("strf", Le32(40) + Le32(uint32_t(width)) + Le32(uint32_t(height)) + Le16(1) + Le16(bits) +
                             compression + std::string(20, '\0'));
}

struct Stream
{
    explicit Stream(const std::string& strl) : file(Riff("AVI ", List("hdrl", List("strl", strl)))), root(file)
    {
        CZtLumriRIFFFileElement* list = root.FindChild(RiffId("hdrl"))->FindChild(RiffId("strl"));
        strh = dynamic_cast<CZtLumriSTRHElement*>(list->FindChild(RiffId("strh")));
        strf = dynamic_cast<CZtLumriSTRFElement*>(list->FindChild(RiffId("strf")));
    }
    TempFile file;
    Root root;
    CZtLumriSTRHElement* strh = nullptr;
    CZtLumriSTRFElement* strf = nullptr;
};

} // namespace

TEST(AviStreams, VideoFormatsFromHeaderAndBitmap)
{
    struct Case
    {
        const char* name;
        std::string strl;
        uint32_t numerator, denominator;
        uint64_t codec, subsampling;
        uint32_t width, height, aspectX, aspectY, fourcc;
    };
    const Case cases[] = {
        {"dvsd at 30000/1001", Strh("vids", "dvsd", 30000, 1001, 720, 480) + Bitmap(720, 480, 24, "dvsd"), 30000, 1001,
         CLumriVideoFormat::kCodecDv25, CLumriVideoFormat::k411, 720, 480, 4, 3, 0x64767364},
        {"dvsd at 25", Strh("vids", "dvsd", 25, 1, 720, 576) + Bitmap(720, 576, 24, "dvsd"), 25, 1,
         CLumriVideoFormat::kCodecDv25, CLumriVideoFormat::k420, 720, 576, 4, 3, 0x64767364},
        {"rate and scale 0", Strh("vids", "XVID", 0, 0, 1920, 1080) + Bitmap(1920, 1080, 24, "XVID"), 1, 1, 0,
         0, 1920, 1080, 16, 9, 0x58564944},
        {"uncompressed 24-bit", Strh("vids", std::string(4, '\0').c_str(), 25, 1, 721, 10) + Bitmap(721, 10, 24, std::string(4, '\0')),
         25, 1, CLumriVideoFormat::kCodecUncompressed, CLumriVideoFormat::k444, 721, 10, 721, 10, 0x42475233},
        {"1280x720", Strh("vids", "I420", 50, 1, 1280, 720) + Bitmap(1280, 720, 12, "I420"), 50, 1,
         CLumriVideoFormat::kCodecUncompressed, CLumriVideoFormat::k420, 1280, 720, 1280, 720, 0x49343230},
    };
    for (const Case& c : cases)
    {
        Stream s(c.strl);
        ASSERT_TRUE(s.strh && s.strf) << c.name;
        EXPECT_TRUE(s.strf->IsVideoStream()) << c.name;
        CLumriVideoFormat format;
        s.strh->FillVideoFormat(format);
        s.strf->FillVideoFormat(format);
        EXPECT_EQ(c.numerator, format.GetFPSNumerator()) << c.name;
        EXPECT_EQ(c.denominator, format.GetFPSDenominator()) << c.name;
        EXPECT_EQ(c.codec, format.GetCodec()) << c.name;
        if (c.codec)
        {
            EXPECT_EQ(c.subsampling, format.GetSubsampling()) << c.name;
        }
        EXPECT_EQ(c.width, format.GetContentSizeX()) << c.name;
        EXPECT_EQ(c.height, format.GetContentSizeY()) << c.name;
        EXPECT_EQ(c.aspectX, format.GetScreenAspectX()) << c.name;
        EXPECT_EQ(c.aspectY, format.GetScreenAspectY()) << c.name;
        EXPECT_EQ(c.fourcc, format.GetFourCC()) << c.name;
    }
}

TEST(AviStreams, AudioFormatsAndDvAudioWords)
{
    Stream pcm(Strh("auds", std::string(4, '\0').c_str(), 48000, 1, 0, 0) +
               Chunk("strf", Le16(1) + Le16(2) + Le32(48000) + Le32(192000) + Le16(4) + Le16(16) + Le16(0)));
    ASSERT_TRUE(pcm.strf);
    CLumriAudioFormat audio;
    pcm.strf->FillAudioFormat(audio, pcm.strh->GetStreamType());
    EXPECT_EQ(uint64_t(CLumriAudioFormat::kCodecPcm), audio.GetAudioCodecFlag());
    EXPECT_EQ(2u, audio.GetChannelCount());
    EXPECT_EQ(32u, audio.GetSampleBitPitch());
    EXPECT_EQ(4u, audio.GetBytesPerPack());

    // AAUX source words: AF SIZE in bits 0..5, mode 8..11, QU 24..26, SMP 27..29.
    struct Word
    {
        uint32_t word;
        uint32_t bits, rate, samples;
    };
    const Word words[] = {{20, 16, 48000, 1600},
                          {22 | (1u << 24) | (1u << 27), 12, 44100, 1602},
                          {24 | (2u << 24) | (2u << 27), 20, 32000, 1920},
                          {21, 16, 48000, 0}};
    for (const Word& w : words)
    {
        EXPECT_EQ(w.bits, DVAudioBitsPerSample(w.word)) << w.word;
        EXPECT_EQ(w.rate, DVAudioSampleRate(w.word)) << w.word;
        EXPECT_EQ(w.samples, DVAudioSamplesPerFrame(w.word)) << w.word;
    }
    EXPECT_TRUE(IsDVAudioStereo(0x000, 0x100));
    EXPECT_FALSE(IsDVAudioStereo(0x100, 0x100));

    Stream dv(Strh("iavs", "dvsd", 25, 1, 720, 576) + Chunk("strf", Le32(20) + Le32(0) + Le32(0x100) + std::string(20, '\0')));
    CLumriAudioFormat interleaved;
    dv.strf->FillAudioFormat(interleaved, dv.strh->GetStreamType());
    EXPECT_EQ(uint64_t(CLumriAudioFormat::kCodecDv), interleaved.GetAudioCodecFlag());
    EXPECT_EQ(2u, interleaved.GetChannelCount());
    EXPECT_EQ(32u, interleaved.GetAudioCodecDataLength());
    EXPECT_TRUE(dv.strf->IsInterleavedStream());
}
