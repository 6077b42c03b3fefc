#include "CMediaFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "IpeByteStream.h"
#include "CLumriAudioFormat.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"

namespace {

// A parser class that parses again on request; what the fresh object's
// parse finds is set per test.
class RereadingFile : public CMediaFile
{
public:
    using CMediaFile::CMediaFile;
    using CMediaFile::SetNRTMetadata;

    int Parse() override
    {
        if (freshParseThrows)
            throw std::runtime_error("broken file");
        SetNRTMetadata(freshText);
        return 0;
    }

    static std::string freshText;
    static bool freshParseThrows;
    static bool contentAccepted;
    static int made;

protected:
    CMediaFile* NewParserForReread(const std::shared_ptr<CIpeByteStream>& stream) const override
    {
        EXPECT_TRUE(stream && stream->is_open());
        if (!contentAccepted)
            return nullptr;
        ++made;
        return new RereadingFile(stream);
    }
};

std::string RereadingFile::freshText;
bool RereadingFile::freshParseThrows = false;
bool RereadingFile::contentAccepted = true;
int RereadingFile::made = 0;

class MediaFileOnDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = ::testing::TempDir() + "report_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mxf";
        std::ofstream(m_path, std::ios::binary) << std::string(2048000, 'x');
        RereadingFile::freshText = "<NonRealTimeMeta fresh/>";
        RereadingFile::freshParseThrows = false;
        RereadingFile::contentAccepted = true;
        RereadingFile::made = 0;
    }
    void TearDown() override { std::remove(m_path.c_str()); }
    std::shared_ptr<CIpeByteStream> Stream(const std::string& path) const
    {
        const std::u16string wide(path.begin(), path.end());
        return std::make_shared<CIpeByteStream>(wide.c_str(), false);
    }
    std::string m_path;
};

TEST_F(MediaFileOnDisk, NrtMetadataIsTakenAgainFromAFreshParseOnlyWhenAsked)
{
    RereadingFile file(Stream(m_path));
    file.SetNRTMetadata("<NonRealTimeMeta kept/>");
    EXPECT_EQ("<NonRealTimeMeta kept/>", file.GetNRTMetadata(false));
    EXPECT_EQ(0, RereadingFile::made);

    // Refused by the content check, or a parse that throws: the text stays.
    RereadingFile::contentAccepted = false;
    EXPECT_EQ("<NonRealTimeMeta kept/>", file.GetNRTMetadata(true));
    RereadingFile::contentAccepted = true;
    RereadingFile::freshParseThrows = true;
    EXPECT_EQ("<NonRealTimeMeta kept/>", file.GetNRTMetadata(true));
    RereadingFile::freshParseThrows = false;

    EXPECT_EQ("<NonRealTimeMeta fresh/>", file.GetNRTMetadata(true));
    EXPECT_EQ("<NonRealTimeMeta fresh/>", file.GetNRTMetadata(false));
    EXPECT_EQ(2, RereadingFile::made);

    // The base class and the classes without a fresh parse keep the text.
    CMediaFile plain(Stream(m_path));
    plain.SetNRTMetadata("<NonRealTimeMeta plain/>");
    EXPECT_EQ("<NonRealTimeMeta plain/>", plain.GetNRTMetadata(true));

    // A path that no longer opens, and no path at all.
    RereadingFile gone(Stream(m_path));
    std::remove(m_path.c_str());
    EXPECT_EQ("", gone.GetNRTMetadata(true));
    RereadingFile pathless;
    pathless.SetNRTMetadata("x");
    EXPECT_EQ("x", pathless.GetNRTMetadata(true));
    EXPECT_EQ(2, RereadingFile::made);
}

CLumriAudioFormat* NewPcm(uint32_t channels)
{
    auto* format = new CLumriAudioFormat;
    format->SetChannelCount(channels);
    format->SetBitsPerSample(24);
    format->SetSamplesPerPack(1);
    format->SetSamplesPerSecond(48000);
    format->SetBytesPerPack(channels * 3);
    return format;
}

size_t Cells(const std::string& line)
{
    size_t count = 0;
    for (size_t at = line.find(", "); at != std::string::npos; at = line.find(", ", at + 1))
        ++count;
    return count;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
}

TEST_F(MediaFileOnDisk, ReportsOfAFileWithoutChannels)
{
    CMediaFile file(Stream(m_path));
    const std::string text = file.toString();
    EXPECT_EQ(m_path + "\r\nStartTimecode      : 0\r\nOverall Bitrate    : 0\r\nTotal Audio Bitrate: 0\r\n"
                       "Detailed display not available.\r\n",
              text);

    const std::string name = m_path.substr(m_path.rfind('/') + 1);
    EXPECT_EQ(", " + m_path + ", " + name + ", 2.001, mxf,  ,  ,  , 0, 0Format not supported.  Video/Audio not found.\r\n",
              file.toCsvString(false, true));
}

TEST_F(MediaFileOnDisk, CsvLinesPairVideoAndAudioChannels)
{
    CMediaFile file(Stream(m_path));
    CXMFMetaChannel* video = file.AddChannel();
    auto* videoFormat = new CLumriVideoFormat;
    ASSERT_EQ(0u, file.SetChannelVideoFormat(videoFormat, video));
    ASSERT_EQ(0u, file.SetChannelFrameMap(new CLumriFixedFrameSizeMap(0, 100, 100, 10), video));
    std::vector<CLumriAudioFormat*> audioFormats;
    for (uint32_t channels : {2u, 1u}) {
        CXMFMetaChannel* audio = file.AddChannel();
        audioFormats.push_back(NewPcm(channels));
        ASSERT_EQ(0u, file.SetChannelAudioFormat(audioFormats.back(), audio));
        ASSERT_EQ(0u, file.SetChannelSampleMap(new CLumriFixedSamplePacketSizeMap(0, 0, 1, 3 * channels, 48000), audio));
    }

    const std::vector<std::string> all = Lines(file.toCsvString(true, true));
    ASSERT_EQ(3u, all.size());
    const size_t videoCells = Cells(CLumriVideoFormat::toCsvEmptyString());
    const size_t audioCells = Cells(CLumriAudioFormat::toCsvEmptyString());
    for (const std::string& line : all)
        EXPECT_EQ(9 + videoCells + audioCells, Cells(line)) << line;
    EXPECT_EQ(0u, all[0].find(", File Path, File Name, Mb, Type, Created, Modified, Accessed, #V, #A, "));
    EXPECT_NE(std::string::npos, all[1].find(",  ,  ,  , 1, 2" + videoFormat->toCsvString() + audioFormats[0]->toCsvString()));
    std::string nineEmpty;
    for (int i = 0; i < 9; ++i)
        nineEmpty += ",  ";
    EXPECT_EQ(nineEmpty + CLumriVideoFormat::toCsvEmptyString() + audioFormats[1]->toCsvString(), all[2]);

    const std::vector<std::string> first = Lines(file.toCsvString(false, false));
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(all[1], first[0]);

    const std::string text = file.toString();
    for (const char* part : {"\r\nChannel 0 [Video]:\r\n", "\r\nChannel 1 [Audio]:\r\n", "\r\nSubchannel 1.0 :\r\n",
                             "\r\nSubchannel 1.1 :\r\n", "\r\nChannel 2 [Audio]:\r\n"})
        EXPECT_NE(std::string::npos, text.find(part)) << part;
    EXPECT_EQ(std::string::npos, text.find("Subchannel 2."));
    EXPECT_NE(std::string::npos, text.find(videoFormat->toString()));
}

TEST(MediaFileReport, MetadataItemsAreHandedOutAsACopy)
{
    struct ItemFile : CMediaFile
    {
        void Add(boost::any item) { m_metadataList.push_back(std::move(item)); }
    } file;
    EXPECT_TRUE(file.GetMetadataItems().empty());
    auto shared = std::make_shared<int>(7);
    file.Add(shared);
    file.Add(std::make_pair(std::u16string(u"VFR"), true));
    std::list<boost::any> items = file.GetMetadataItems();
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(shared, boost::any_cast<std::shared_ptr<int>>(items.front()));
    items.clear();
    EXPECT_EQ(2u, file.GetMetadataItems().size());
    EXPECT_EQ(2, shared.use_count()); // ours and the file's: the copies let go
}

TEST(MediaFileReport, ChannelsWithoutRecordsAreNamedInTheTextReport)
{
    CMediaFile file;
    CXMFMetaChannel* video = file.AddChannel();
    ASSERT_EQ(0u, file.SetChannelVideoFormat(new CLumriVideoFormat, video));
    CXMFMetaChannel* audio = file.AddChannel();
    ASSERT_EQ(0u, file.SetChannelSampleMap(new CLumriFixedSamplePacketSizeMap(0, 0, 1, 3, 48000), audio));
    file.AddChannel();
    const std::string text = file.toString();
    EXPECT_NE(std::string::npos, text.find("NO FRAME MAP AVAILABLE\r\n"));
    EXPECT_NE(std::string::npos, text.find("\r\nChannel 1 [Audio]:\r\nNO AUDIO FORMAT AVAILABLE\r\n"));
    EXPECT_NE(std::string::npos, text.find("\r\nChannel 2 [Unknown]:\r\n"));
}

} // namespace
