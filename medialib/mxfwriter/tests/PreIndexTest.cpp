// The size of the index area reserved near the front, and the filter that
// reserves it and sends the index table there.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "ZarkitReader.h"
#include "core/util/Assert.h"
#include "mxfwriter/PreIndex.h"
#include "mxfwriter/ZarkitPreIndexRewriter.h"

TEST(ReservedIndexByteCount, SegmentsOfTenSecondsRoundedForAvc)
{
    struct Case
    {
        zarkit::MXFRational rate;
        int64_t duration;
        uint32_t format;
        uint64_t bytes;
    };
    const Case cases[] = {
        {{25, 1}, 1500, kEssenceFormatAvc, 524288},          // 7 segments of 4096, then 512 KiB
        {{60000, 1001}, 215784, kEssenceFormatAvc, 3670016}, // one hour: 361 segments of 9728
        {{25, 1}, 0, kEssenceFormatAvc, 524288},
        {{25, 1}, 1500, kEssenceFormatMpeg, 28672},          // no rounding for MPEG
        {{50, 1}, 1, kEssenceFormatMpeg, 7680},
        {{50, 1}, 494, kEssenceFormatMpeg, 15360}, // segments overlap by the GOP length
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReservedIndexByteCount(c.rate, c.duration, 0, 1, c.format), c.bytes)
            << c.rate.numerator << "/" << c.rate.denominator << " " << c.duration;
    EXPECT_THROW(ReservedIndexByteCount({48000, 1001}, 10, 0, 1, kEssenceFormatAvc), util::assertion_failure);
    EXPECT_THROW(ReservedIndexByteCount({25, 1}, -1, 0, 1, kEssenceFormatAvc), util::assertion_failure);
}

namespace {

// A source whose metadata the tests set directly.
class TestSource : public RenderSource
{
public:
    TestSource() : RenderSource(0) {}

protected:
    bool configureFormat(const VideoStreamFormat*) override { return true; }
    void describePicture(zarkit::PictureTrackDescription& p) const override
    {
        p.essenceContainer = zarkit::labels::avcFrameWrapped;
        p.storedWidth = p.displayWidth = 2048;
        p.storedHeight = p.displayHeight = 1080;
    }
};

std::shared_ptr<TestSource> Source(uint32_t format, int64_t duration, zarkit::MXFRational rate = {25, 1})
{
    auto s = std::make_shared<TestSource>();
    RenderMetadata& m = s->getMetadata();
    m.essenceFormat = format;
    m.duration = duration;
    m.editRate = rate;
    m.hasANCData = false;
    return s;
}

// The writer chain of the muxers that reserve an index area, over a stream
// in memory, and the driver that writes into it.
struct Rig
{
    std::shared_ptr<TestSource> source;
    std::shared_ptr<std::stringstream> file = std::make_shared<std::stringstream>();
    std::shared_ptr<ZarkitPreIndexRewriter> filter;
    std::shared_ptr<zarkit::ZarkitDriver> driver;
    std::vector<std::string> pictures;

    explicit Rig(std::shared_ptr<TestSource> s) : source(std::move(s))
    {
        auto kit = zarkit::createZarkitWriter(file);
        filter = std::make_shared<ZarkitPreIndexRewriter>(
            source, file, std::make_shared<ZarkitFooterPartitionOffsetRewriter>(file, kit));
        auto config = source->driverConfiguration();
        config->essenceInHeaderPartition = source->getMetadata().essenceFormat == kEssenceFormatAvc;
        driver = zarkit::createZarkitDriver(source->kitSource(), config);
    }
    void Write(size_t frames)
    {
        driver->attachWriter(filter);
        for (size_t f = 0; f < frames; ++f) {
            pictures.push_back(std::string(100 + f * 37, char('a' + f % 26)));
            source->kitSource()->setPicture(reinterpret_cast<const uint8_t*>(pictures.back().data()),
                                            pictures.back().size());
            driver->writeEditUnit();
        }
    }
};

zarkit::PartitionPack Pack(zarkit::PartitionKind kind)
{
    zarkit::PartitionPack p;
    p.key = zarkit::partitionKey(kind, 0x04);
    p.majorVersion = 1;
    p.minorVersion = 3;
    p.kagSize = 1;
    p.bodySID = 1;
    return p;
}

} // namespace

// The finished file, read back by the kit's reader: the partition that
// reserved the area declares it, the footer declares no index, and the
// segments lie at the start of the area, pointing at each picture.
TEST(ZarkitPreIndexRewriter, TheIndexTableLandsInTheAreaReservedNearTheFront)
{
    struct Case
    {
        const char* name;
        uint32_t format;
        int64_t duration;
        size_t frames;
        size_t areaPartition; // the partition whose pack declares the area
        uint64_t reserved;
    };
    const Case cases[] = {
        {"AVC: behind the header metadata", kEssenceFormatAvc, 1500, 5, 0, 524288},
        {"AVC, no edit unit", kEssenceFormatAvc, 0, 0, 0, 524288},
        {"MPEG HD: behind the body partition pack", kEssenceFormatMpeg, 10, 7, 1, 4096},
    };
    for (const Case& c : cases) {
        Rig rig(Source(c.format, c.duration));
        rig.Write(c.frames);
        rig.driver->finish();
        const std::string bytes = rig.file->str();

        struct Index : zarkit::MXFIndexHandler
        {
            std::vector<zarkit::IndexTableSegment> segments;
            void indexTableSegment(const zarkit::IndexTableSegment& s) override { segments.push_back(s); }
        };
        auto index = std::make_shared<Index>();
        auto reader = zarkit::createZarkitReader(std::make_shared<std::istringstream>(bytes), zarkit::ZarkitValidationStrict);
        reader->setIndexHandler(index);
        reader->read();
        const auto& parts = reader->partitions();
        ASSERT_EQ(parts.size(), c.areaPartition + 2) << c.name;
        const auto& area = parts[c.areaPartition];
        const auto& footer = parts.back();
        EXPECT_EQ(area.pack.indexByteCount, c.reserved) << c.name;
        EXPECT_EQ(area.pack.indexSID, 2u) << c.name;
        EXPECT_EQ(footer.pack.indexByteCount, 0u) << c.name;
        EXPECT_EQ(footer.pack.indexSID, 0u) << c.name;
        for (const auto& part : parts)
            EXPECT_EQ(part.pack.footerPartition, footer.offset) << c.name;
        ASSERT_EQ(index->segments.size(), 1u) << c.name;
        const zarkit::IndexTableSegment& s = index->segments[0];
        EXPECT_EQ(s.fileOffset, area.essenceStart - c.reserved) << c.name;
        ASSERT_EQ(s.indexEntries.size(), c.frames) << c.name;
        ASSERT_EQ(s.deltaEntries.size(), 2u) << c.name; // system item, picture
        for (size_t f = 0; f < c.frames; ++f) {
            const uint64_t at = area.essenceStart + s.indexEntries[f].streamOffset + s.deltaEntries[1].elementDelta;
            EXPECT_EQ(bytes.substr(at + 20, rig.pictures[f].size()), rig.pictures[f]) << c.name << " " << f;
        }
        EXPECT_EQ(rig.filter->indexAreaPosition(), area.essenceStart - c.reserved) << c.name;
    }
}

// A table larger than the area is refused before the footer is written;
// nothing already in the file changes.
TEST(ZarkitPreIndexRewriter, AnIndexLargerThanTheAreaFailsWithoutTouchingTheFile)
{
    Rig rig(Source(kEssenceFormatMpeg, 0)); // room for one segment of 4096 bytes
    rig.Write(400);
    const std::string before = rig.file->str();
    try {
        rig.driver->finish();
        ADD_FAILURE() << "finished";
    } catch (const util::assertion_failure& e) {
        EXPECT_STREQ(e.what(), "assertion failure: achievable index byte count");
    }
    const std::string after = rig.file->str();
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    EXPECT_EQ(after.find(std::string("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x04", 14)), std::string::npos);
}

// Each check names what should have held; the event that failed it writes
// nothing.
TEST(ZarkitPreIndexRewriter, ChecksOfThePacksAndTheSourcesMetadata)
{
    using Kind = zarkit::PartitionKind;
    struct Case
    {
        const char* expected;
        std::shared_ptr<TestSource> source;
        std::function<void(ZarkitPreIndexRewriter&)> events;
    };
    auto header = [](ZarkitPreIndexRewriter& f) { f.writePartitionPack(Pack(Kind::Header)); };
    const Case cases[] = {
        {"valid partition key", Source(kEssenceFormatAvc, 10),
         [](ZarkitPreIndexRewriter& f) {
             zarkit::PartitionPack p = Pack(Kind::Header);
             p.key[14] = 0x11;
             f.writePartitionPack(p);
         }},
        {"expected version", Source(kEssenceFormatAvc, 10),
         [](ZarkitPreIndexRewriter& f) {
             zarkit::PartitionPack p = Pack(Kind::Header);
             p.minorVersion = 2;
             f.writePartitionPack(p);
         }},
        {"valid edit rate", Source(kEssenceFormatAvc, 10, {48000, 1001}), header},
        {"known duration", Source(kEssenceFormatAvc, -1), header},
        {"expected MPEG HD or AVC essence", Source(519, 10), header},
        {"expected MPEG HD or AVC essence",
         [] {
             auto s = Source(kEssenceFormatMpeg, 10);
             s->getMetadata().isMPEG4StudioProfile = true;
             return s;
         }(),
         header},
        {"index byte count is zero", Source(kEssenceFormatAvc, 10),
         [](ZarkitPreIndexRewriter& f) {
             zarkit::PartitionPack p = Pack(Kind::Header);
             p.indexByteCount = 512;
             f.writePartitionPack(p);
         }},
        {"bodySID is non-zero", Source(kEssenceFormatAvc, 10),
         [](ZarkitPreIndexRewriter& f) {
             zarkit::PartitionPack p = Pack(Kind::Header);
             p.bodySID = 0;
             f.writePartitionPack(p);
         }},
        {"no body partition expected", Source(kEssenceFormatAvc, 10),
         [](ZarkitPreIndexRewriter& f) { f.writePartitionPack(Pack(Kind::Body)); }},
        {"only one body partition", Source(kEssenceFormatMpeg, 10),
         [](ZarkitPreIndexRewriter& f) {
             f.writePartitionPack(Pack(Kind::Body));
             f.writePartitionPack(Pack(Kind::Body));
         }},
        {"header byte count is zero", Source(kEssenceFormatMpeg, 10),
         [](ZarkitPreIndexRewriter& f) {
             zarkit::PartitionPack p = Pack(Kind::Body);
             p.headerByteCount = 512;
             f.writePartitionPack(p);
         }},
        {"index byte count is non-zero", Source(kEssenceFormatMpeg, 10),
         [](ZarkitPreIndexRewriter& f) {
             f.writePartitionPack(Pack(Kind::Body));
             f.writePartitionPack(Pack(Kind::Footer));
         }},
        {"consistent indexSID", Source(kEssenceFormatMpeg, 10),
         [](ZarkitPreIndexRewriter& f) {
             f.writePartitionPack(Pack(Kind::Body));
             zarkit::PartitionPack p = Pack(Kind::Footer);
             p.indexByteCount = 512;
             p.indexSID = 3;
             f.writePartitionPack(p);
         }},
    };
    for (const Case& c : cases) {
        auto file = std::make_shared<std::stringstream>();
        ZarkitPreIndexRewriter filter(c.source, file, zarkit::createZarkitWriter(file));
        try {
            c.events(filter);
            ADD_FAILURE() << "no failure, expected " << c.expected;
        } catch (const util::assertion_failure& e) {
            EXPECT_EQ(std::string(e.what()), std::string("assertion failure: ") + c.expected);
        }
    }
}
