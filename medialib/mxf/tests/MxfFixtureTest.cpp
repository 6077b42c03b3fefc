// MXF files made by ffmpeg, opened as the library's callers open them and
// compared with what ffprobe reads from the same files: formats, frame maps
// in stream and display order, sample maps, timecodes and package UMIDs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <boost/any.hpp>

#include "CLumriAudioFormat.h"
#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "MxfTestSupport.h"
#include "fileio/SharedByteStreams.h"
#include "mxf/CMXFFileParserZarkit.h"
#include "mxf/CZtLumriMXFFileZarkit.h"
#include "mxf/UmidMetadata.h"

namespace {

std::u16string Wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }

// A file name of this process in the temporary folder, which other test
// programs share.
std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
}


// Opens a fixture with the library's entry point; closed on every path.
struct Opened
{
    explicit Opened(const std::string& name) : path(mxftest::fixture(name))
    {
        rc = CMediaFile::OpenFile(Wide(path), file);
    }
    ~Opened() { CMediaFile::CloseFile(file); }
    CXMFMetaChannel* Channel(uint32_t id) const
    {
        CXMFMetaChannel* channel = nullptr;
        return file && file->GetChannelById(&channel, id) == CMediaFile::kOk ? channel : nullptr;
    }
    std::string path;
    CMediaFile* file = nullptr;
    uint32_t rc = 99;
};

// A parse on the calling thread with the parser object kept for a look
// at what it learnt; the file's protected state is read through it too.
struct Parsed : CZtLumriMXFFileZarkit
{
    explicit Parsed(const std::string& name)
        : CZtLumriMXFFileZarkit(OpenSharedByteStream(Wide(mxftest::fixture(name)).c_str()))
    {
        parser = std::make_shared<CMXFFileParserZarkit>();
        result = parser->ParseIncremental(this);
    }
    ~Parsed() override { parser->ReleaseReader(); }
    std::shared_ptr<UmidMetadata> Umid() const
    {
        for (const boost::any& item : m_metadataList)
            if (auto* object = boost::any_cast<std::shared_ptr<zarkit::AcquisitionMetadataObject>>(&item))
                if (auto umid = std::dynamic_pointer_cast<UmidMetadata>(*object))
                    return umid;
        return nullptr;
    }
    bool DropFrame() const { return m_dropFrame; }
    std::shared_ptr<CMXFFileParserZarkit> parser;
    int result = -1;
};

// Bytes of a KLV element that starts at a key: the key, the length field
// as the file writes it and the value whose length ffprobe reports.
uint64_t ElementSpan(const std::string& bytes, const mxftest::Packet& packet)
{
    if (packet.pos + 17 > bytes.size())
        return 0;
    const auto first = static_cast<uint8_t>(bytes[packet.pos + 16]);
    return 16 + (first < 0x80 ? 1 : 1 + (first & 0x7F)) + packet.size;
}

std::vector<uint64_t> DisplayOrderPositions(const std::string& path)
{
    std::vector<uint64_t> out;
    std::istringstream in(mxftest::run("ffprobe -v error -select_streams v:0 -show_entries frame=pkt_pos -of csv=p=0 '" +
                                       path + "'"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(std::strtoull(line.c_str(), nullptr, 10));
    return out;
}

struct FixtureCase
{
    const char* name;
    uint32_t codec;
    int32_t essenceKind;
    bool opAtom;
    uint32_t audioStreams;
    bool storedHeight = false; // ffprobe gives the stored height, lines outside the picture included
};

const FixtureCase kFixtures[] = {
    {"avci100", CLumriVideoFormat::kCodecXavc, kEssenceAvc, false, 1},
    {"longgop", CLumriVideoFormat::kCodecXavc, kEssenceAvc, false, 1},
    {"mpeg2", CLumriVideoFormat::kCodecMpeg2Lgop, kEssenceMpegFrame, false, 1},
    {"dnxhd", CLumriVideoFormat::kCodecDnxhd, kEssenceVC3, false, 1},
    {"atom_v", CLumriVideoFormat::kCodecDnxhd, kEssenceVC3, true, 0},
    {"d10", CLumriVideoFormat::kCodecPlenar50, kEssenceD10, false, 1, true},
    {"df", CLumriVideoFormat::kCodecXavc, kEssenceAvc, false, 1},
};

class MxfFixtureTest : public ::testing::TestWithParam<FixtureCase>
{
};

} // namespace

TEST_P(MxfFixtureTest, FormatsAndMapsMatchFfprobe)
{
    const FixtureCase& c = GetParam();
    Opened opened(c.name);
    ASSERT_EQ(CMediaFile::kOk, opened.rc);
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(0, opened.file->GetParseErrorFlags()) << opened.file->GetParseReport();
    const auto probe = mxftest::probeFormat(opened.path);
    const auto packets = mxftest::probePackets(opened.path);

    CXMFMetaChannel* video = opened.Channel(0);
    ASSERT_TRUE(video);
    CLumriVideoFormat* format = video->GetVideoFormat();
    CLumriFrameMap* map = video->GetFrameMap();
    ASSERT_TRUE(format && map);
    EXPECT_EQ(c.codec, format->GetCodec());
    EXPECT_EQ(probe.at("streams.stream.0.width"), std::to_string(format->GetScreenSizeX()));
    EXPECT_EQ(probe.at("streams.stream.0.height"),
              std::to_string(c.storedHeight ? format->GetContentSizeY() : format->GetScreenSizeY()));
    EXPECT_EQ(probe.at("streams.stream.0.r_frame_rate"),
              std::to_string(format->GetFPSNumerator()) + "/" + std::to_string(format->GetFPSDenominator()));

    std::vector<mxftest::Packet> pictures, sounds;
    for (const auto& p : packets)
        (p.stream == 0 ? pictures : sounds).push_back(p);
    ASSERT_EQ(pictures.size(), map->GetFrameCount());
    EXPECT_EQ(pictures.size(), format->GetFrameCount());
    const std::string bytes = mxftest::readFile(opened.path);
    for (uint32_t i = 0; i < map->GetFrameCount(); ++i)
    {
        CLumriFrameIndex index;
        ASSERT_TRUE(map->GetStreamIndex(i, index)) << i;
        EXPECT_EQ(pictures[i].pos, index.GetFrameStart()) << c.name << " frame " << i;
        // A clip-wrapped frame is bare essence; a frame-wrapped one is its
        // whole element, without the fill that pads it to the next one.
        const uint64_t expected = c.opAtom ? pictures[i].size : ElementSpan(bytes, pictures[i]);
        EXPECT_EQ(expected, index.GetFrameSize()) << c.name << " frame " << i;
    }
    // Display order is what a decoder puts out.
    const std::vector<uint64_t> display = DisplayOrderPositions(opened.path);
    ASSERT_EQ(pictures.size(), display.size());
    for (uint32_t i = 0; i < display.size(); ++i)
    {
        CLumriFrameIndex index;
        ASSERT_TRUE(map->GetFrameIndex(i, index));
        EXPECT_EQ(display[i], index.GetFrameStart()) << c.name << " display " << i;
    }

    ASSERT_EQ(c.audioStreams, opened.file->GetAudioChannelCount());
    if (!c.audioStreams)
        return;
    CXMFMetaChannel* audioChannel = opened.Channel(1);
    ASSERT_TRUE(audioChannel);
    CLumriAudioFormat* audio = audioChannel->GetAudioFormat();
    CLumriSampleMap* samples = audioChannel->GetSampleMap();
    ASSERT_TRUE(audio && samples);
    EXPECT_EQ(probe.at("streams.stream.1.sample_rate"), std::to_string(audio->GetSamplesPerSecond()));
    EXPECT_EQ(probe.at("streams.stream.1.channels"), std::to_string(audio->GetChannelCount()));
    ASSERT_EQ(sounds.size(), samples->GetEntryCount());
    const bool aes3 = c.essenceKind == kEssenceD10;
    int64_t total = 0;
    for (uint32_t i = 0; i < samples->GetEntryCount(); ++i)
    {
        CLumriPacketIndex packet;
        ASSERT_TRUE(samples->GetPacketForIndex(i, packet));
        EXPECT_EQ(total, packet.GetSampleNumber());
        // After the key and its length; an AES3 element has four bytes of
        // its own header and eight 32-bit subframes per sample.
        EXPECT_EQ(static_cast<int64_t>(sounds[i].pos) + (aes3 ? 24 : 20), packet.GetPacketStart()) << i;
        const int64_t expectedSize = aes3 ? packet.GetSampleCount() * 32 : static_cast<int64_t>(sounds[i].size);
        EXPECT_EQ(expectedSize, packet.GetPacketSize()) << i;
        total += packet.GetSampleCount();
    }
    EXPECT_EQ(total, samples->GetSampleCount());
    EXPECT_EQ(static_cast<uint64_t>(total), audio->GetSampleCount());
}

// Whatever the wrapping, a frame read through the model is the packet that
// ffmpeg's demuxer gives for it, byte for byte; the dump tool prints the
// same coded extents. (ffprobe places a frame-wrapped packet at its key,
// a clip-wrapped one at its bytes.)
TEST_P(MxfFixtureTest, CodedFramesAreTheDemuxersPackets)
{
    const FixtureCase& c = GetParam();
    Opened opened(c.name);
    ASSERT_EQ(CMediaFile::kOk, opened.rc);
    CXMFMetaChannel* video = opened.Channel(0);
    ASSERT_TRUE(video);
    CLumriFrameMap* map = video->GetFrameMap();
    ASSERT_TRUE(map);
    std::vector<mxftest::Packet> pictures;
    for (const auto& p : mxftest::probePackets(opened.path))
        if (p.stream == 0)
            pictures.push_back(p);
    const std::string packets = mxftest::run("ffmpeg -nostdin -v error -i '" + opened.path +
                                             "' -map 0:v:0 -c copy -f rawvideo -");
    ASSERT_EQ(pictures.size(), map->GetFrameCount());
    const std::string bytes = mxftest::readFile(opened.path);
    uint64_t offset = 0;
    std::vector<uint8_t> stored;
    for (uint32_t i = 0; i < pictures.size(); ++i)
    {
        CLumriFrameIndex index;
        ASSERT_TRUE(map->GetStreamIndex(i, index)) << i;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(opened.file->ReadCodedFrame(video, index, stored, data, size)) << c.name << " " << i;
        ASSERT_EQ(pictures[i].size, size) << c.name << " frame " << i;
        ASSERT_LE(offset + size, packets.size());
        EXPECT_EQ(0, packets.compare(offset, size, reinterpret_cast<const char*>(data), size)) << c.name << " " << i;
        offset += size;

        uint64_t start = 0;
        uint32_t extent = 0;
        ASSERT_TRUE(opened.file->GetCodedFrameExtent(video, index, start, extent)) << i;
        EXPECT_EQ(size, extent) << i;
        const uint64_t keyAndLength = c.opAtom ? 0 : ElementSpan(bytes, pictures[i]) - pictures[i].size;
        EXPECT_EQ(pictures[i].pos + keyAndLength, start) << c.name << " frame " << i;
    }
    EXPECT_EQ(packets.size(), offset);

    // The dump's stream-order lines: "s N START SIZE TYPE STORED-START STORED-SIZE".
    std::istringstream dump(mxftest::run(std::string(KUFILEIO_DUMP) + " '" + opened.path + "'"));
    std::string line;
    size_t lines = 0;
    while (std::getline(dump, line))
    {
        unsigned n = 0;
        unsigned long long start = 0, size = 0;
        if (std::sscanf(line.c_str(), "  s %u %llu %llu", &n, &start, &size) != 3)
            continue;
        ASSERT_LT(n, pictures.size());
        EXPECT_EQ(pictures[n].size, size) << c.name << " dump line " << n;
        ++lines;
    }
    EXPECT_EQ(pictures.size(), lines);
}

// A stored frame whose length field the hook refuses is no frame.
TEST(MxfCodedFrameTest, AStoredFrameThatDoesNotHoldItsLengthIsRefused)
{
    Opened opened("dnxhd");
    ASSERT_EQ(CMediaFile::kOk, opened.rc);
    CXMFMetaChannel* video = opened.Channel(0);
    ASSERT_TRUE(video);
    CLumriFrameIndex index;
    ASSERT_TRUE(video->GetFrameMap()->GetStreamIndex(0, index));
    std::vector<uint8_t> stored;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint64_t start = 0;
    // One byte short of the value the length field announces.
    CLumriFrameIndex shortened(index.GetFrameNumber(), index.GetFrameStart(), index.GetFrameSize() - 1,
                               index.GetFrameType(), 0, 0);
    EXPECT_FALSE(opened.file->ReadCodedFrame(video, shortened, stored, data, size));
    EXPECT_FALSE(opened.file->GetCodedFrameExtent(video, shortened, start, size));
    // Beyond the end of the file nothing is read.
    CLumriFrameIndex beyond(0, uint64_t(1) << 40, 100, 0, 0, 0);
    EXPECT_FALSE(opened.file->ReadCodedFrame(video, beyond, stored, data, size));
    EXPECT_FALSE(opened.file->GetCodedFrameExtent(video, beyond, start, size));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MxfFixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

TEST(MxfFixtureFacts, TimecodesPatternsUmidsAndKinds)
{
    struct Case
    {
        const char* name;
        int64_t timecode;
        bool dropFrame;
        int32_t kind;
        zarkit::ZarkitEssenceFormat format;
    } cases[] = {
        {"avci100", 10 * 3600 * 25, false, kEssenceAvc, zarkit::EssenceFormatAVCIntra},
        {"longgop", 0, false, kEssenceAvc, zarkit::EssenceFormatAVCLongGOP},
        // 10:00:00;00 at 30000/1001 drop frame: 36000 s less 18 dropped
        // labels in each of 540 minutes.
        {"df", 10 * 3600 * 30 - 540 * 2, true, kEssenceAvc, zarkit::EssenceFormatAVCIntra},
        {"d10", 0, false, kEssenceD10, zarkit::EssenceFormatD10},
    };
    for (const Case& c : cases)
    {
        Parsed parsed(c.name);
        ASSERT_EQ(0, parsed.result) << parsed.GetParseReport();
        EXPECT_EQ(c.timecode, parsed.GetStartTimecode()) << c.name;
        EXPECT_EQ(c.dropFrame, parsed.DropFrame()) << c.name;
        EXPECT_EQ(c.kind, parsed.parser->GetEssenceKind()) << c.name;
        ASSERT_TRUE(parsed.parser->GetMasterMetadata());
        EXPECT_EQ(c.format, parsed.parser->GetMasterMetadata()->essenceFormat()) << c.name;
        EXPECT_FALSE(parsed.parser->IsOpenFile());
        EXPECT_FALSE(parsed.parser->IsCountFromIndex());

        const auto probe = mxftest::probeFormat(mxftest::fixture(c.name));
        auto umid = parsed.Umid();
        ASSERT_TRUE(umid) << c.name;
        EXPECT_EQ(probe.at("format.tags.material_package_umid"), "0x" + umid->GetMaterialPackageUid());
        EXPECT_EQ(probe.at("streams.stream.0.tags.file_package_umid"), "0x" + umid->GetSourcePackageUid());
    }
}

TEST(MxfFixtureFacts, DropFrameCadenceIsMeasuredFromTheFirstUnits)
{
    Parsed parsed("df");
    ASSERT_EQ(0, parsed.result);
    const std::array<uint32_t, 5> expected{1602, 1601, 1602, 1601, 1602};
    EXPECT_EQ(expected, parsed.parser->GetAudioCadence());
}

TEST(MxfFixtureFacts, OpAtomAudioIsOnePacketOfEverySample)
{
    Opened opened("atom_a");
    ASSERT_EQ(CMediaFile::kOk, opened.rc);
    ASSERT_EQ(1u, opened.file->GetChannelCount());
    CXMFMetaChannel* channel = opened.Channel(1);
    ASSERT_TRUE(channel);
    CLumriSampleMap* samples = channel->GetSampleMap();
    ASSERT_TRUE(samples);
    ASSERT_EQ(1u, samples->GetEntryCount());
    CLumriPacketIndex packet;
    ASSERT_TRUE(samples->GetPacketForIndex(0, packet));
    const auto packets = mxftest::probePackets(opened.path);
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(48000, packet.GetSampleCount());
    EXPECT_EQ(static_cast<int64_t>(packets.front().pos), packet.GetPacketStart());
    EXPECT_EQ(48000 * 3, packet.GetPacketSize());
    EXPECT_EQ(48000u, channel->GetAudioFormat()->GetSampleCount());
}

TEST(MxfFixtureFacts, OtherExtensionsAndContentAreRefused)
{
    CMediaFile* file = nullptr;
    const std::string d10 = mxftest::fixture("d10");
    EXPECT_EQ(CMediaFile::kPathNotOpened, CMediaFile::OpenFile(Wide(d10 + ".missing"), file));
    EXPECT_EQ(nullptr, file);
    // A file whose first bytes hold no label is not read as MXF.
    const std::string text = TempPath("not-mxf.MXF");
    {
        FILE* out = std::fopen(text.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fputs("plain text, no label", out);
        std::fclose(out);
    }
    EXPECT_EQ(CMediaFile::kContentRefused, CMediaFile::OpenFile(Wide(text), file));
    EXPECT_EQ(nullptr, file);
    std::remove(text.c_str());
}

// Without sound the picture is the last element of each edit unit, padded
// by fill up to the next unit; the last unit has no next one.
TEST(MxfFixtureFacts, VideoOnlyLongGopFileIndexesEveryPictureInBothOrders)
{
    const std::string path = TempPath("video-only.mxf");
    mxftest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x64:rate=25 -t 1 -c:v mpeg2video -g 12 "
                 "-bf 2 '" + path + "' && echo ok");
    CMediaFile* file = nullptr;
    ASSERT_EQ(CMediaFile::kOk, CMediaFile::OpenFile(Wide(path), file));
    struct Closer
    {
        ~Closer() { CMediaFile::CloseFile(file); }
        CMediaFile* file;
    } closer{file};
    CXMFMetaChannel* video = nullptr;
    ASSERT_EQ(0u, file->GetChannelById(&video, 0));
    CLumriFrameMap* map = video->GetFrameMap();
    ASSERT_TRUE(map);
    const auto packets = mxftest::probePackets(path);
    ASSERT_EQ(25u, packets.size());
    ASSERT_EQ(packets.size(), map->GetFrameCount());
    const std::string bytes = mxftest::readFile(path);
    for (uint32_t i = 0; i < packets.size(); ++i)
    {
        CLumriFrameIndex index;
        ASSERT_TRUE(map->GetStreamIndex(i, index));
        EXPECT_EQ(packets[i].pos, index.GetFrameStart()) << i;
        EXPECT_EQ(ElementSpan(bytes, packets[i]), index.GetFrameSize()) << i;
    }
    const std::vector<uint64_t> display = DisplayOrderPositions(path);
    ASSERT_EQ(25u, display.size());
    for (uint32_t i = 0; i < display.size(); ++i)
    {
        CLumriFrameIndex index;
        ASSERT_TRUE(map->GetFrameIndex(i, index));
        EXPECT_EQ(display[i], index.GetFrameStart()) << "display " << i;
    }
    EXPECT_EQ(12u, map->GetMaxGOPLength());
    std::remove(path.c_str());
}

// The synchronous parse (the reader classes' path) makes the channels and
// formats from the header; the front-to-back pass of archive volumes finds
// the same header before the essence.
TEST(MxfFixtureFacts, SynchronousAndSequentialParsesMakeTheChannels)
{
    for (bool sequential : {false, true})
    {
        struct File : CZtLumriMXFFileZarkit
        {
            File() : CZtLumriMXFFileZarkit(OpenSharedByteStream(Wide(mxftest::fixture("longgop")).c_str())) {}
        } file;
        auto parser = std::make_shared<CMXFFileParserZarkit>();
        const int result = sequential ? parser->ParseSequential(&file) : parser->ParseRandom(&file);
        parser->ReleaseReader();
        ASSERT_EQ(0, result) << file.GetParseReport();
        EXPECT_EQ(2u, file.GetChannelCount());
        CXMFMetaChannel* video = nullptr;
        ASSERT_EQ(0u, file.GetChannelById(&video, 0));
        ASSERT_TRUE(video->GetVideoFormat());
        EXPECT_EQ(CLumriVideoFormat::kCodecXavc, video->GetVideoFormat()->GetCodec());
        EXPECT_EQ(25u, video->GetVideoFormat()->GetFrameCount());
        // The sequential pass hands partitions to the random reader, not
        // to the parser.
        if (!sequential)
        {
            EXPECT_EQ(3u, parser->GetPartitions().size()) << "header, body and footer";
        }
    }
    struct Plain : CZtLumriMXFFileZarkit
    {
        Plain() : CZtLumriMXFFileZarkit(OpenSharedByteStream(Wide(mxftest::fixture("d10")).c_str())) {}
    } plain;
    EXPECT_EQ(0, plain.Parse());
    EXPECT_EQ("CZtLumriMXFFileZarkit", plain.GetClassName());
    EXPECT_EQ(plain.toString(), plain.GetDataText());
}
