// System-item stamps, the file stream they are read through and the
// splitter on files ffmpeg writes, against ffprobe's packets.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "MxfTestSupport.h"
#include "ZarkitReader.h"
#include "mxf/FamSourceStream.h"
#include "mxf/MXFSystemTimecodeReader.h"
#include "mxf/MxfSplitter.h"

namespace {

_KuString Wide(const std::string& path)
{
    return _KuString(std::u16string(path.begin(), path.end()));
}

int Bcd(uint8_t byte, uint8_t tensMask)
{
    return (byte & 0x0F) + 10 * ((byte >> 4) & tensMask);
}

std::string Label(const DateTimeStamp& s)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", Bcd(s[4], 0x3), Bcd(s[3], 0x7), Bcd(s[2], 0x7),
                  (s[1] & 0x40) ? ';' : ':', Bcd(s[1], 0x3));
    return text;
}

} // namespace

TEST(SystemTimecodeReader, OneStampPerContentPackageInFileOrder)
{
    const std::string path = mxftest::fixture("d10");
    size_t pictures = 0;
    for (const mxftest::Packet& p : mxftest::probePackets(path))
        pictures += p.stream == 0;
    ASSERT_GT(pictures, 0u);
    MXFSystemTimecodeReader reader(Wide(path));
    ASSERT_TRUE(reader.IsOpen());
    const std::vector<DateTimeStamp> stamps = reader.Read();
    ASSERT_EQ(stamps.size(), pictures);
    for (size_t i = 0; i < stamps.size(); ++i)
        EXPECT_EQ(Label(stamps[i]), "00:00:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i));
}

TEST(SystemTimecodeReader, DropFrameStampsKeepTheirFlagAcrossTheMinute)
{
    const std::string path = (std::filesystem::temp_directory_path() / ("systc_df_" + std::to_string(getpid()) + ".mxf")).string();
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=30000/1001 "
                                "-frames:v 4 -c:v mpeg2video -timecode '00:00:59;28' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> labels;
    {
        MXFSystemTimecodeReader reader(Wide(path));
        for (const DateTimeStamp& s : reader.Read())
            labels.push_back(Label(s));
    }
    std::remove(path.c_str());
    EXPECT_EQ(labels, (std::vector<std::string>{"00:00:59;28", "00:00:59;29", "00:01:00;02", "00:01:00;03"}));
}

TEST(SystemTimecodeReader, FilesThatCannotBeReadGiveNoStamps)
{
    const std::string text = (std::filesystem::temp_directory_path() / ("systc_txt_" + std::to_string(getpid()))).string();
    std::ofstream(text) << "not a media file\n";
    for (const std::string& path : {std::string("/nonexistent/clip.mxf"), std::string("/tmp")}) {
        MXFSystemTimecodeReader reader(Wide(path));
        EXPECT_FALSE(reader.IsOpen()) << path;
        EXPECT_TRUE(reader.Read().empty()) << path;
    }
    // The kit finds out that a file is no MXF when it reads it: its error
    // reaches the caller and no stamp is made up.
    MXFSystemTimecodeReader reader(Wide(text));
    EXPECT_THROW(reader.Read(), std::exception);
    EXPECT_TRUE(reader.handler->timecodes.empty());
    std::remove(text.c_str());
    EXPECT_THROW(delete OpenFamSourceStream(u"/nonexistent/clip.mxf"), std::exception);
}

TEST(FamSourceStream, ReadsTheFileFromAnyPositionBackwardsToo)
{
    const std::string path = mxftest::fixture("d10");
    const std::string bytes = mxftest::readFile(path);
    ASSERT_GT(bytes.size(), 200000u);
    const _KuString wide = Wide(path);
    std::unique_ptr<std::istream> stream(OpenFamSourceStream(wide.c_str()));
    char head[16];
    ASSERT_TRUE(stream->read(head, sizeof head));
    EXPECT_EQ(std::string(head, sizeof head), bytes.substr(0, 16));
    for (size_t at : {size_t(150000), size_t(70001), bytes.size() - 7, size_t(3)}) {
        stream->seekg(std::streamoff(at));
        char got[7];
        ASSERT_TRUE(stream->read(got, sizeof got)) << at;
        EXPECT_EQ(std::string(got, sizeof got), bytes.substr(at, 7)) << at;
    }
    stream->seekg(-4, std::ios::end);
    EXPECT_EQ(stream->tellg(), std::streampos(std::streamoff(bytes.size() - 4)));
    char tail[8];
    stream->read(tail, sizeof tail);
    EXPECT_EQ(stream->gcount(), 4);
}

TEST(MxfSplitter, KeepsHeaderIndexAndTheLastContentPackageOfAFile)
{
    const std::string path = mxftest::fixture("d10");
    std::vector<mxftest::Packet> last(2);
    for (const mxftest::Packet& p : mxftest::probePackets(path))
        if (p.stream < 2)
            last[size_t(p.stream)] = p;
    auto splitter = std::make_shared<MxfSplitter>();
    const _KuString wide = Wide(path);
    std::shared_ptr<std::istream> stream(OpenFamSourceStream(wide.c_str()));
    auto reader = zarkit::createZarkitRandomReader(stream, zarkit::ZarkitValidationStrict);
    reader->setMetadataHandler(splitter);
    reader->setStructureHandler(splitter);
    reader->setIndexHandler(splitter);
    reader->setGCStructureHandler(splitter);
    reader->setSystemHandler(splitter);
    reader->setEssenceHandler(splitter);
    reader->parse(0);
    reader->readIndex(0, true);
    reader->readEssence(0, 0);

    EXPECT_NE(splitter->masterMetadata, nullptr);
    // The partitions of the last structure pass: those found after the
    // header, the footer last.
    ASSERT_FALSE(splitter->partitions.empty());
    EXPECT_EQ(splitter->partitions.back().getKind(), 0x04);
    EXPECT_GT(splitter->partitions.back().getOffset(), 0u);
    ASSERT_FALSE(splitter->indexSegments.empty());
    EXPECT_GT(splitter->indexSegments[0].editUnitByteCount, last[0].size); // constant-size edit units
    ASSERT_NE(splitter->currentEditUnit, nullptr);
    const EditUnit& unit = *splitter->currentEditUnit;
    ASSERT_NE(unit.getSystemMetadata(), nullptr);
    EXPECT_EQ(Label(unit.getSystemMetadata()->userDateTimeStamp), "00:00:00:24");
    ASSERT_NE(unit.getPicture(), nullptr);
    EXPECT_EQ(unit.getPicture()->size(), last[0].size);
    ASSERT_NE(unit.getSound(0), nullptr);
    // The element as stored: a 4-byte header and eight 32-bit AES3 channels
    // of the samples ffprobe hands out as four 16-bit channels.
    const uint64_t samples = last[1].size / (4 * 2);
    EXPECT_EQ(unit.getSound(0)->size(), 4 + 8 * 4 * samples);
    EXPECT_EQ(unit.getSound(1), nullptr);
}
