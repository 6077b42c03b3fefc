// The writing side against ffprobe/ffmpeg and the kit's own reader: AVC-Intra
// access units made by ffmpeg, muxed with two 24-bit sound tracks.
#include "MxfTestSupport.h"
#include "ZarkitReader.h"
#include "ZarkitWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace zarkit;

namespace {

// Splits an Annex B stream into access units: a unit starts at an access
// unit delimiter, parameter set or SEI after a slice, or at a slice whose
// first macroblock is 0 after a slice.
std::vector<std::string> AccessUnits(const std::string &bytes)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            const size_t begin = (i > 0 && bytes[i - 1] == 0) ? i - 1 : i;
            starts.push_back(begin);
            i += 2;
        }
    std::vector<std::string> units;
    size_t unitStart = 0;
    bool haveSlice = false;
    for (size_t n = 0; n < starts.size(); ++n) {
        size_t header = starts[n];
        while (bytes[header] == 0)
            ++header;
        ++header; // the 01
        const int type = bytes[header] & 0x1F;
        const bool slice = type >= 1 && type <= 5;
        const bool firstMb = slice && (uint8_t(bytes[header + 1]) & 0x80);
        if (haveSlice && ((type >= 6 && type <= 9) || firstMb)) {
            units.push_back(bytes.substr(unitStart, starts[n] - unitStart));
            unitStart = starts[n];
            haveSlice = false;
        }
        haveSlice = haveSlice || slice;
    }
    units.push_back(bytes.substr(unitStart));
    return units;
}

class WriterFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/kuwriterXXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        s_dir = folder;
        s_h264 = mxftest::fixture("avci100_h264");
        s_stream = mxftest::readFile(s_h264);
        s_units = AccessUnits(s_stream);
    }
    static void TearDownTestSuite() { mxftest::run("rm -rf '" + s_dir + "'"); }

    static std::shared_ptr<ZarkitDriverConfiguration> Configuration()
    {
        auto c = std::make_shared<ZarkitDriverConfiguration>();
        c->editRate = {25, 1};
        c->roundedTimecodeBase = 25;
        c->startTimecode = 10 * 3600 * 25; // 10:00:00:00
        c->materialPackage.bytes[0] = 0x06;
        c->materialPackage.bytes[31] = 1;
        c->filePackage.bytes[0] = 0x06;
        c->filePackage.bytes[31] = 2;
        c->created = {2026, 12, 17, 12, 0, 0, 0};
        c->picture.essenceContainer = labels::avcFrameWrapped;
        c->picture.pictureEssenceCoding =
            KLVKey({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0x0A, 4, 1, 2, 2, 1, 0x32, 0x21, 0x01});
        c->picture.storedWidth = c->picture.displayWidth = 1920;
        c->picture.storedHeight = c->picture.displayHeight = 1080;
        c->sound = {SoundTrackDescription{}, SoundTrackDescription{}};
        return c;
    }

    // Writes every access unit with 1920 samples per sound track.
    static std::string Write(const std::string &name, std::shared_ptr<ZarkitDriver> *driverOut = nullptr,
                             std::shared_ptr<ZarkitDriverConfiguration> config = nullptr)
    {
        const std::string path = s_dir + "/" + name;
        auto file = std::make_shared<std::fstream>(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        auto source = std::make_shared<ZarkitSource>();
        auto driver = createZarkitDriver(source, config ? config : Configuration());
        driver->attachWriter(createZarkitWriter(file));
        std::vector<uint8_t> sound(1920 * 3);
        for (size_t f = 0; f < s_units.size(); ++f) {
            for (size_t i = 0; i < sound.size(); ++i)
                sound[i] = uint8_t(f * 7 + i);
            source->setPicture(reinterpret_cast<const uint8_t *>(s_units[f].data()), s_units[f].size());
            source->setSound(0, sound.data(), sound.size());
            source->setSound(1, sound.data(), sound.size());
            driver->writeEditUnit();
        }
        driver->finish();
        patchFooterOffsets(*file);
        file->close();
        if (driverOut)
            *driverOut = driver;
        return path;
    }

    static std::string s_dir, s_stream, s_h264;
    static std::vector<std::string> s_units;
};

std::string WriterFixture::s_dir, WriterFixture::s_stream, WriterFixture::s_h264;
std::vector<std::string> WriterFixture::s_units;

} // namespace

TEST_F(WriterFixture, FfprobeReadsTheFileAsAvcIntraWithTwoSoundTracks)
{
    ASSERT_EQ(s_units.size(), 25u);
    const std::string path = Write("probe.mxf");
    auto f = mxftest::probeFormat(path);
    EXPECT_EQ(f["format.format_name"], "mxf");
    EXPECT_EQ(f["format.nb_streams"], "3");
    EXPECT_EQ(f["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(f["streams.stream.0.profile"], "High 4:2:2 Intra");
    EXPECT_EQ(f["streams.stream.0.width"], "1920");
    EXPECT_EQ(f["streams.stream.0.height"], "1080");
    EXPECT_EQ(f["streams.stream.0.r_frame_rate"], "25/1");
    EXPECT_EQ(f["streams.stream.1.codec_name"], "pcm_s24le");
    EXPECT_EQ(f["streams.stream.2.sample_rate"], "48000");
    EXPECT_EQ(f["format.tags.operational_pattern_ul"], "060e2b34.04010101.0d010201.01010900");
    EXPECT_EQ(f["format.tags.timecode"], "10:00:00:00");
    EXPECT_EQ(f["format.duration"], "1.000000");
}

// Rec. 2020 pictures: the primaries label in the picture descriptor.
TEST_F(WriterFixture, ColourPrimariesReachTheDescriptor)
{
    auto config = Configuration();
    config->picture.colorPrimaries = KLVKey({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0x0D, 4, 1, 1, 1, 3, 4, 0, 0});
    const std::string path = Write("bt2020.mxf", nullptr, config);
    EXPECT_EQ(mxftest::probeFormat(path)["streams.stream.0.color_primaries"], "bt2020");
    EXPECT_EQ(mxftest::probeFormat(Write("plain.mxf"))["streams.stream.0.color_primaries"], "unknown");
}

TEST_F(WriterFixture, EssenceComesBackByteForByteAndTheIndexPointsAtIt)
{
    std::shared_ptr<ZarkitDriver> driver;
    const std::string path = Write("copy.mxf", &driver);
    const std::string out = s_dir + "/copy.h264";
    mxftest::run("ffmpeg -v error -y -i '" + path + "' -map 0:v -c:v copy -f h264 '" + out + "'");
    EXPECT_TRUE(mxftest::readFile(out) == s_stream) << "copied essence differs";

    const auto packets = mxftest::probePackets(path);
    std::vector<mxftest::Packet> video;
    for (const auto &p : packets)
        if (p.stream == 0)
            video.push_back(p);
    ASSERT_EQ(video.size(), driver->indexEntries().size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i].size, s_units[i].size()) << i;
        EXPECT_EQ(video[i].pos, driver->bodyEssenceStart() + driver->indexEntries()[i].streamOffset) << i;
    }

    const std::string decoded = mxftest::run("ffmpeg -v error -i '" + path + "' -map 0:v -f framemd5 -");
    const std::string reference = mxftest::run("ffmpeg -v error -i '" + s_h264 + "' -f framemd5 -");
    auto hashes = [](const std::string &text) {
        std::vector<std::string> h;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                h.push_back(line.substr(line.rfind(',') + 1));
        return h;
    };
    EXPECT_EQ(hashes(decoded).size(), 25u);
    EXPECT_EQ(hashes(decoded), hashes(reference));
}

TEST_F(WriterFixture, OwnReaderSeesClosedPartitionsWithTheFooterOffsetAndTheIndex)
{
    std::shared_ptr<ZarkitDriver> driver;
    const std::string path = Write("read.mxf", &driver);
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    auto reader = createZarkitReader(in, ZarkitValidationStrict);
    struct Index : MXFIndexHandler {
        std::vector<IndexTableSegment> segments;
        void indexTableSegment(const IndexTableSegment &s) override { segments.push_back(s); }
    };
    auto index = std::make_shared<Index>();
    reader->setIndexHandler(index);
    reader->read();
    const auto &parts = reader->partitions();
    ASSERT_EQ(parts.size(), 3u);
    for (const auto &p : parts) {
        EXPECT_EQ(p.pack.footerPartition, driver->footerOffset()) << p.offset;
        EXPECT_TRUE(p.pack.isClosed() && p.pack.isComplete()) << p.offset;
        EXPECT_EQ(p.offset % 512, 0u) << "partitions start on the KAG";
    }
    ASSERT_EQ(index->segments.size(), 1u);
    const IndexTableSegment &s = index->segments[0];
    EXPECT_EQ(s.indexDuration, 25);
    EXPECT_EQ(s.sliceCount, 2);
    ASSERT_EQ(s.indexEntries.size(), 25u);
    for (size_t i = 0; i < 25; ++i) {
        EXPECT_EQ(s.indexEntries[i].streamOffset, driver->indexEntries()[i].streamOffset);
        ASSERT_EQ(s.indexEntries[i].sliceOffset.size(), 2u);
        EXPECT_EQ(s.indexEntries[i].sliceOffset[0], s_units[i].size() + 20);
    }
}

TEST(ZarkitWriter, FooterPatchChecksEveryOffsetBeforeWriting)
{
    auto make = [] {
        auto file = std::make_shared<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
        auto config = std::make_shared<ZarkitDriverConfiguration>();
        config->hasPicture = false;
        config->sound = {SoundTrackDescription{}};
        config->kag = 1;
        auto source = std::make_shared<ZarkitSource>();
        auto driver = createZarkitDriver(source, config);
        driver->attachWriter(createZarkitWriter(file));
        const std::vector<uint8_t> pcm(1920 * 3, 0x11);
        for (int f = 0; f < 3; ++f) {
            source->setSound(0, pcm.data(), pcm.size());
            driver->writeEditUnit();
        }
        driver->finish();
        return file;
    };
    auto good = make();
    EXPECT_NO_THROW(patchFooterOffsets(*good));

    // A random index entry beyond the end of the file, and one that lands
    // inside essence: refused, nothing written.
    // A body pack too short to hold its fields, after a header pack that
    // would be patched first: still nothing written.
    for (uint8_t bad : {0x7F, 0x00, 0x10}) {
        auto file = make();
        std::string bytes = file->str();
        const size_t entry = bytes.size() - 4 - 12; // the last entry (footer)
        if (bad == 0x7F) {
            bytes[entry + 4] = char(bad); // offset's high byte
        } else if (bad == 0x00) {
            bytes[entry + 11] = char(bytes[entry + 11] + 1); // one byte off
        } else {
            const KLVKey body = partitionKey(PartitionKind::Body, 0x04);
            const size_t at = bytes.find(std::string(reinterpret_cast<const char *>(body.data()), 16));
            ASSERT_NE(at, std::string::npos);
            bytes[at + 19] = char(bad); // BER length 0x83 00 00 10
            bytes[at + 18] = 0;
            for (size_t i = 44; i < 52; ++i) // the header's FooterPartition: the patch would change it
                bytes[i] = 0;
        }
        auto corrupt = std::make_shared<std::stringstream>(bytes, std::ios::in | std::ios::out | std::ios::binary);
        EXPECT_THROW(patchFooterOffsets(*corrupt), Error);
        EXPECT_EQ(corrupt->str(), bytes);
    }
}

TEST(ZarkitWriter, KlvLengthsAndFill)
{
    auto out = std::make_shared<std::ostringstream>();
    ZarkitWriter w(out);
    const uint8_t v[3] = {1, 2, 3};
    w.writeKLV(labels::fill, v, 3);
    w.writeFill(20);
    w.fillToKAG(0, 64);
    EXPECT_EQ(w.position(), 64u);
    EXPECT_THROW(w.writeFill(19), Error);
    const std::string b = out->str();
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(uint8_t(b[16]), 0x83);
    EXPECT_EQ(b.substr(17, 6), std::string("\x00\x00\x03\x01\x02\x03", 6));
    const BerLength fill = decodeBerLength(reinterpret_cast<const uint8_t *>(b.data()) + 23 + 16, 9);
    EXPECT_EQ(fill.length, 0u);
}

// Bytes a writer chain adds behind the header metadata sets land in the room
// reserved for them and read back as NRT metadata; bytes that would overrun
// the area, or leave less than a fill item before its end, are refused.
TEST(ZarkitWriter, HeaderMetadataRoomTakesTheChainsBytes)
{
    class AddsBytes : public ZarkitWriter {
    public:
        AddsBytes(std::shared_ptr<ZarkitWriter> next, size_t count) : m_next(std::move(next)), m_text(count, 'n') {}
        uint64_t position() const override { return m_next->position(); }
        std::ostream &stream() override { return m_next->stream(); }
        void writeKLV(const KLVKey &k, const uint8_t *v, uint64_t n) override { m_next->writeKLV(k, v, n); }
        void writeBytes(const std::vector<uint8_t> &b) override { m_next->writeBytes(b); }
        void writePartitionPack(const PartitionPack &p) override { m_next->writePartitionPack(p); }
        void writeFill(uint64_t total) override { m_next->writeFill(total); }
        void fillToKAG(uint64_t start, uint32_t kag) override { m_next->fillToKAG(start, kag); }
        void writeIndexTableSegment(const IndexTableSegment &s) override { m_next->writeIndexTableSegment(s); }
        void writeRandomIndexPack(const std::vector<RandomIndexEntry> &e) override { m_next->writeRandomIndexPack(e); }
        void overwrite(uint64_t offset, const std::vector<uint8_t> &b) override { m_next->overwrite(offset, b); }
        void startMetadata() override { m_next->startMetadata(); }
        void endMetadata() override
        {
            if (!m_text.empty())
                m_next->metadataBytes(reinterpret_cast<const uint8_t *>(m_text.data()), m_text.size());
            m_next->endMetadata();
        }
        void startIndex() override { m_next->startIndex(); }
        void endIndex() override { m_next->endIndex(); }

    private:
        std::shared_ptr<ZarkitWriter> m_next;
        std::string m_text;
    };
    struct Case {
        uint64_t room;
        size_t added;
        bool ok;
    };
    // KAG 1: the area ends exactly `room` bytes behind the sets; the element
    // takes 20 bytes more than its text.
    const Case cases[] = {{0, 0, true}, {100, 0, true}, {100, 80, true}, {100, 60, true},
                          {100, 61, false}, {100, 81, false}, {0, 1, false}};
    for (const Case &c : cases) {
        auto file = std::make_shared<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
        auto config = std::make_shared<ZarkitDriverConfiguration>();
        config->hasPicture = false;
        config->sound = {SoundTrackDescription{}};
        config->kag = 1;
        config->headerMetadataRoom = c.room;
        auto source = std::make_shared<ZarkitSource>();
        auto driver = createZarkitDriver(source, config);
        const std::string name = std::to_string(c.room) + "/" + std::to_string(c.added);
        if (!c.ok) {
            EXPECT_THROW(driver->attachWriter(std::make_shared<AddsBytes>(createZarkitWriter(file), c.added)), Error)
                << name;
            continue;
        }
        driver->attachWriter(std::make_shared<AddsBytes>(createZarkitWriter(file), c.added));
        const std::vector<uint8_t> pcm(1920 * 3, 0x11);
        source->setSound(0, pcm.data(), pcm.size());
        driver->writeEditUnit();
        driver->finish();

        struct Nrt : ZarkitMetadataHandler {
            std::string text;
            void nrtMetadata(const uint8_t *d, size_t n) override { text.append(reinterpret_cast<const char *>(d), n); }
        };
        auto nrt = std::make_shared<Nrt>();
        auto reader = createZarkitReader(file, ZarkitValidationStrict);
        reader->setMetadataHandler(nrt);
        reader->read();
        EXPECT_EQ(nrt->text, std::string(c.added, 'n')) << name;
    }
}

// An index table opened after a pack that declares IndexByteCount N takes
// exactly N bytes: segments, then fill. A segment that would cross the end
// is refused before any of it is written; a rest too short for a fill item
// is refused at the end.
TEST(ZarkitWriter, IndexTableFillsTheDeclaredAreaExactly)
{
    IndexTableSegment segment;
    segment.indexEditRate = {25, 1};
    segment.indexDuration = 3;
    segment.indexSID = 2;
    segment.bodySID = 1;
    segment.indexEntries.resize(3);
    auto probe = std::make_shared<std::stringstream>();
    ZarkitWriter measure(probe);
    measure.writeIndexTableSegment(segment);
    const uint64_t size = measure.position();

    struct Case {
        uint64_t declared;
        const char *fails; // "": fits; else where it fails
    };
    const Case cases[] = {{size, ""}, {size + 20, ""}, {size + 4096, ""}, {0, ""},
                          {size + 19, "end"}, {size - 1, "segment"}};
    for (const Case &c : cases) {
        auto file = std::make_shared<std::stringstream>();
        ZarkitWriter w(file);
        PartitionPack pack;
        pack.key = partitionKey(PartitionKind::Footer, 0x04);
        pack.kagSize = 1;
        pack.indexByteCount = c.declared;
        w.writePartitionPack(pack);
        const uint64_t start = w.position();
        w.startIndex();
        const std::string name = std::to_string(c.declared) + " for " + std::to_string(size);
        if (std::string(c.fails) == "segment") {
            EXPECT_THROW(w.writeIndexTableSegment(segment), Error) << name;
            EXPECT_EQ(w.position(), start) << name;
            continue;
        }
        w.writeIndexTableSegment(segment);
        if (std::string(c.fails) == "end") {
            EXPECT_THROW(w.endIndex(), Error) << name;
            continue;
        }
        w.endIndex();
        EXPECT_EQ(w.position() - start, c.declared ? c.declared : size) << name;
    }
}
