// WAV files built byte by byte, parsed on the calling thread.
#include <gtest/gtest.h>

#include <fstream>

#include "CLumriAudioFormat.h"
#include "CLumriSampleMap.h"
#include "IpeByteStream.h"
#include "model/riff/WavFile.h"
#include "model/riff/tests/RiffTestFiles.h"

using namespace rifftest;

namespace {

std::string Fmt(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t rate)
{
    const uint16_t block = uint16_t(channels * bits / 8);
    return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * block) + Le16(block) + Le16(bits));
}
std::string Wave(const std::string& body) { return Riff("WAVE", body); }

struct Parsed
{
    explicit Parsed(const std::string& bytes) : temp(bytes), stream(temp.Stream())
    {
        file.reset(new CZtLumriWavFile(stream));
        streams = file->ParseStreams();
        if (streams == 0)
            samples = file->BuildSampleMap();
    }
    ~Parsed() { file.reset(); }
    CLumriAudioFormat* Format() const
    {
        CLumriAudioFormat* format = nullptr;
        file->GetAudioFormatAt(&format, 0);
        return format;
    }
    TempFile temp;
    std::shared_ptr<CIpeByteStream> stream;
    std::unique_ptr<CZtLumriWavFile> file;
    uint32_t streams = 99;
    uint32_t samples = 99;
};

} // namespace

TEST(WavFile, SamplesRunFromTheDataChunkToTheEnd)
{
    // 44 bytes of header, then one second of 16-bit stereo at 44100.
    Parsed one(Wave(Fmt(1, 2, 16, 44100) + Chunk("data", std::string(176400, '\0'))));
    ASSERT_EQ(0u, one.streams);
    EXPECT_EQ(0u, one.samples);
    CLumriAudioFormat* format = one.Format();
    ASSERT_TRUE(format);
    EXPECT_EQ(uint64_t(CLumriAudioFormat::kCodecPcm), format->GetAudioCodecFlag());
    EXPECT_EQ(44100u, format->GetSampleCount());
    EXPECT_EQ(32u, format->GetSampleBitPitch());
    CLumriSampleMap* map = nullptr;
    ASSERT_EQ(CMediaFile::kOk, one.file->GetSampleMapAt(&map, 0));
    CLumriPacketIndex packet;
    ASSERT_TRUE(map->GetFirstPacketForSamples(*format, 0, 44100, packet));
    EXPECT_EQ(44, packet.GetPacketStart());

    // Chunks after the data chunk count as samples too.
    Parsed trailing(Wave(Fmt(1, 2, 16, 44100) + Chunk("data", std::string(400, '\0')) + Chunk("LIST", std::string(100, 'i'))));
    EXPECT_EQ(uint64_t((400 + 108) / 4), trailing.Format()->GetSampleCount());

    // A second pass finds nothing beyond the packets it counted.
    EXPECT_EQ(0u, trailing.file->BuildSampleMap());
    EXPECT_EQ(uint64_t((400 + 108) / 4), trailing.Format()->GetSampleCount());
}

TEST(WavFile, RefusedAndBrokenFiles)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        uint32_t streams;
        uint32_t samples;
        bool channel;
    };
    const Case cases[] = {
        {"float", Wave(Fmt(3, 2, 32, 48000) + Chunk("data", "12345678")), 14, 99, false},
        {"extensible", Wave(Fmt(0xFFFE, 2, 24, 48000) + Chunk("data", "123456")), 14, 99, false},
        {"no format chunk", Wave(Chunk("data", "1234")), 6, 99, false},
        {"no chunks", Wave(""), 5, 99, false},
        {"no data chunk", Wave(Fmt(1, 1, 16, 8000)), 0, 15, true},
        {"block align 0", Wave(Chunk("fmt ", Le16(1) + Le16(0) + Le32(8000) + Le32(0) + Le16(0) + Le16(16)) +
                                Chunk("data", "1234")),
         0, 0, true},
    };
    for (const Case& c : cases)
    {
        Parsed parsed(c.bytes);
        EXPECT_EQ(c.streams, parsed.streams) << c.name;
        EXPECT_EQ(c.samples, parsed.samples) << c.name;
        EXPECT_EQ(c.channel ? 1 : 0, parsed.file->GetChannelCount()) << c.name;
    }
    Parsed noData(Wave(Fmt(1, 1, 16, 8000)));
    EXPECT_EQ("ERROR REPORT:  No \"DATA\" node found.  No samples parsed.\r\n", noData.file->GetReportText());
    EXPECT_FALSE(noData.Format()->GetAudioIsValid());

    TempFile probe(Wave(Fmt(1, 1, 16, 8000)));
    CIpeByteStream stream(probe.Path().c_str(), false);
    EXPECT_TRUE(IsWavStream(stream));
    stream.seekg(4);
    EXPECT_FALSE(IsWavStream(stream)) << "read from the current position";
    EXPECT_EQ(4, stream.tellg());
}
