// A file still being written: a copy of the growing fixture that gains its
// bytes partition by partition, followed by the parser's continuation and
// by the parser thread's poll; and files cut short or damaged, which give
// a report and an error, never a crash.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "MxfTestSupport.h"
#include "fileio/SharedByteStreams.h"
#include "mxf/CMXFFileParserZarkit.h"
#include "mxf/CZtLumriMXFFileZarkit.h"
#include "streams/IpeFileHandle.h"

namespace {

std::u16string Wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }

// A file name of this process in the temporary folder, which other test
// programs share.
std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
}


// Offsets of the partition packs of a file, in file order.
std::vector<size_t> PartitionOffsets(const std::string& bytes)
{
    const std::string prefix("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01", 13);
    std::vector<size_t> out;
    for (size_t at = bytes.find(prefix); at != std::string::npos; at = bytes.find(prefix, at + 1))
        out.push_back(at);
    return out;
}

// A file in the test's temporary folder that grows on request; removed at
// the end.
class GrowingCopy
{
public:
    GrowingCopy(const std::string& source, const std::string& name)
        : m_bytes(mxftest::readFile(source)), m_path(TempPath(name))
    {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc);
    }
    ~GrowingCopy() { std::remove(m_path.c_str()); }
    void GrowTo(size_t size)
    {
        std::ofstream out(m_path, std::ios::binary | std::ios::app);
        out.write(m_bytes.data() + m_written, static_cast<std::streamsize>(size - m_written));
        m_written = size;
    }
    const std::string& Bytes() const { return m_bytes; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_bytes;
    std::string m_path;
    size_t m_written = 0;
};

struct MxfFile : CZtLumriMXFFileZarkit
{
    explicit MxfFile(const std::string& path) : CZtLumriMXFFileZarkit(OpenSharedByteStream(Wide(path).c_str())) {}
    uint32_t FrameMapCount() const
    {
        CXMFMetaChannel* video = nullptr;
        CLumriFrameMap* map = nullptr;
        if (GetChannelById(&video, 0) != kOk || FetchChannelFrameMap(&map, video) != kOk || !map)
            return 0;
        return map->GetFrameCount();
    }
    uint32_t FormatFrameCount() const
    {
        CXMFMetaChannel* video = nullptr;
        CLumriVideoFormat* format = nullptr;
        if (GetChannelById(&video, 0) != kOk || FetchChannelVideoFormat(&format, video) != kOk || !format)
            return 0;
        return format->GetFrameCount();
    }
    int64_t SampleMapCount() const
    {
        CXMFMetaChannel* audio = nullptr;
        CLumriSampleMap* map = nullptr;
        if (GetChannelById(&audio, 1) != kOk || FetchChannelSampleMap(&map, audio) != kOk || !map)
            return 0;
        return map->GetSampleCount();
    }
};

class MxfGrowingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_period = IpeLengthCachePeriod();
        IpeSetLengthCachePeriod(std::chrono::microseconds(0));
    }
    void TearDown() override
    {
        IpeSetLengthCachePeriod(m_period);
        CZtLumriMXFFileZarkit::SetPollMilliseconds(4000);
        CZtLumriMXFFileZarkit::SetQuietLimitMilliseconds(60000);
    }
    std::chrono::microseconds m_period{};
};

struct ClosedOnExit
{
    ~ClosedOnExit() { CMediaFile::CloseFile(file); }
    CMediaFile* file = nullptr;
};

} // namespace

// The fixture's body partitions carry the index of the edit units before
// them (ffmpeg indexes 251 per segment); the footer that of the last 98.
TEST_F(MxfGrowingTest, FramesFollowTheIndexAsPartitionsArrive)
{
    GrowingCopy copy(mxftest::fixture("grow"), "grow-steps.mxf");
    const std::vector<size_t> packs = PartitionOffsets(copy.Bytes());
    ASSERT_EQ(7u, packs.size()) << "header, its primer pack, three bodies, footer, random index pack";
    copy.GrowTo(packs[3]);

    // The header gives no duration: a recording in progress, one frame
    // long until an index says more.
    {
        MxfFile header(copy.Path());
        ASSERT_EQ(0, header.Parse()) << header.GetParseReport();
        EXPECT_TRUE(header.IsGrowing());
        EXPECT_EQ(1u, header.FormatFrameCount());
        EXPECT_EQ(0u, header.FrameMapCount());
    }

    MxfFile file(copy.Path());
    auto parser = std::make_shared<CMXFFileParserZarkit>();
    ASSERT_EQ(0, parser->ParseIncremental(&file)) << file.GetParseReport();
    EXPECT_TRUE(file.IsGrowing());
    EXPECT_TRUE(parser->IsOpenFile());
    EXPECT_TRUE(parser->IsCountFromIndex());
    // The first pass counts what the index holds, and there is none yet;
    // the format keeps the one frame the header announces.
    EXPECT_EQ(0u, file.FrameMapCount()) << "no index yet";
    EXPECT_EQ(1u, file.FormatFrameCount());
    // A pass that finds no new index keeps it too.
    ASSERT_EQ(0, parser->ContinueParse(&file)) << file.GetParseReport();
    EXPECT_EQ(1u, file.FormatFrameCount());

    const struct
    {
        size_t end;
        uint32_t frames;
        bool open;
    } steps[] = {{packs[4], 251, true}, {packs[5], 502, true}, {copy.Bytes().size(), 600, false}};
    for (const auto& step : steps)
    {
        copy.GrowTo(step.end);
        ASSERT_EQ(0, parser->ContinueParse(&file)) << file.GetParseReport();
        EXPECT_EQ(step.frames, file.FrameMapCount()) << step.end;
        EXPECT_EQ(step.frames, file.FormatFrameCount()) << step.end;
        EXPECT_EQ(step.frames, parser->GetEditUnitCount());
        EXPECT_EQ(int64_t(step.frames) * 960, file.SampleMapCount()) << "50 fps, 48 kHz";
        EXPECT_EQ(step.open, parser->IsOpenFile()) << step.end;
    }
    // A further pass over the complete file adds nothing.
    ASSERT_EQ(0, parser->ContinueParse(&file));
    EXPECT_EQ(600u, file.FrameMapCount());
    parser->ReleaseReader();
}

TEST_F(MxfGrowingTest, ThePollFollowsTheFileToItsFooterAndStops)
{
    CZtLumriMXFFileZarkit::SetPollMilliseconds(5);
    GrowingCopy copy(mxftest::fixture("grow"), "grow-poll.mxf");
    const std::vector<size_t> packs = PartitionOffsets(copy.Bytes());
    ASSERT_GE(packs.size(), 5u);
    copy.GrowTo(packs[4]);

    ClosedOnExit opened;
    ASSERT_EQ(0u, CMediaFile::OpenFile(Wide(copy.Path()), opened.file));
    ASSERT_TRUE(opened.file);
    EXPECT_TRUE(opened.file->IsParsing()) << "still polling: no footer yet";
    copy.GrowTo(copy.Bytes().size());

    // The thread ends by itself once the footer is read; bounded wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (opened.file->IsParsing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(opened.file->IsParsing());
    CXMFMetaChannel* video = nullptr;
    ASSERT_EQ(0u, opened.file->GetChannelById(&video, 0));
    EXPECT_EQ(600u, video->GetFrameMap()->GetFrameCount());
    EXPECT_EQ(600u, video->GetVideoFormat()->GetFrameCount());
}

// Opened as callers open it, a recording without an index yet reports
// the frame its header announces, as a parse of the header alone does,
// until the poll finds more.
TEST_F(MxfGrowingTest, OpenedRecordingCountsTheHeadersFrameBeforeItsIndex)
{
    CZtLumriMXFFileZarkit::SetPollMilliseconds(600000);
    GrowingCopy copy(mxftest::fixture("grow"), "grow-first.mxf");
    const std::vector<size_t> packs = PartitionOffsets(copy.Bytes());
    ASSERT_GE(packs.size(), 4u);
    copy.GrowTo(packs[3]);
    ClosedOnExit opened;
    ASSERT_EQ(0u, CMediaFile::OpenFile(Wide(copy.Path()), opened.file));
    ASSERT_TRUE(opened.file);
    EXPECT_TRUE(opened.file->IsParsing());
    CXMFMetaChannel* video = nullptr;
    ASSERT_EQ(0u, opened.file->GetChannelById(&video, 0));
    ASSERT_TRUE(video->GetVideoFormat());
    EXPECT_EQ(1u, video->GetVideoFormat()->GetFrameCount());
}

TEST_F(MxfGrowingTest, CloseEndsTheWaitBetweenPolls)
{
    CZtLumriMXFFileZarkit::SetPollMilliseconds(600000);
    GrowingCopy copy(mxftest::fixture("grow"), "grow-close.mxf");
    const std::vector<size_t> packs = PartitionOffsets(copy.Bytes());
    ASSERT_GE(packs.size(), 5u);
    copy.GrowTo(packs[4]);
    CMediaFile* file = nullptr;
    ASSERT_EQ(0u, CMediaFile::OpenFile(Wide(copy.Path()), file));
    ASSERT_TRUE(file && file->IsParsing());
    // The poll waits ten minutes unless the stop wakes it; CloseFile waits
    // at most its own bound for the thread either way.
    const auto start = std::chrono::steady_clock::now();
    CMediaFile::CloseFile(file);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// Every fixture cut at each partition pack, and just inside it.
TEST(MxfHostileInputTest, CutFilesGiveAReportAndAnError)
{
    for (const char* name : {"d10", "longgop", "avci100", "mpeg2", "dnxhd", "df", "atom_a", "atom_v"})
    {
        const std::string bytes = mxftest::readFile(mxftest::fixture(name));
        std::vector<size_t> cuts;
        // A file without its random index pack (key byte 13 0x11) is whole:
        // that pack is optional. Inside it, the file is cut.
        for (size_t at : PartitionOffsets(bytes))
            if (at > 0)
            {
                if (static_cast<uint8_t>(bytes[at + 13]) != 0x11)
                    cuts.push_back(at);
                cuts.push_back(at + 20);
            }
        cuts.push_back(bytes.size() - 1);
        for (size_t cut : cuts)
        {
            const std::string path = TempPath("cut.mxf");
            std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(cut));
            {
                MxfFile file(path);
                auto parser = std::make_shared<CMXFFileParserZarkit>();
                const int result = parser->ParseIncremental(&file);
                parser->ReleaseReader();
                EXPECT_EQ(kMxfKitError, result) << name << " cut at " << cut;
                EXPECT_NE(0, file.GetParseErrorFlags() & 1) << name << " cut at " << cut;
                EXPECT_FALSE(file.GetParseReport().empty());
            }
            std::remove(path.c_str());
        }
    }
}

// Bounded byte changes of the D-10 fixture's header metadata, index and
// random index pack: a report and an error or a parse that holds, never a
// read outside the file.
TEST(MxfHostileInputTest, MutatedBytesNeverCrash)
{
    const std::string original = mxftest::readFile(mxftest::fixture("d10"));
    const std::vector<size_t> packs = PartitionOffsets(original);
    ASSERT_GE(packs.size(), 3u);
    const size_t headerEnd = 8192;
    const size_t footer = packs[packs.size() - 2];
    const std::string path = TempPath("mutated.mxf");
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int failed = 0;
    for (int round = 0; round < 150; ++round)
    {
        std::string bytes = original;
        const int changes = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < changes; ++i)
        {
            const bool inHeader = next() % 2 == 0;
            const size_t at = inHeader ? next() % headerEnd : footer + next() % (bytes.size() - footer);
            bytes[at] = static_cast<char>(next() & 0xFF);
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        MxfFile file(path);
        auto parser = std::make_shared<CMXFFileParserZarkit>();
        const int result = parser->ParseIncremental(&file);
        parser->ReleaseReader();
        ASSERT_TRUE(result == 0 || result == kMxfKitError) << round << ": " << result;
        if (result != 0)
        {
            ++failed;
            EXPECT_FALSE(file.GetParseReport().empty()) << round;
        }
    }
    std::remove(path.c_str());
    EXPECT_GT(failed, 0) << "some changes must have been noticed";
}
