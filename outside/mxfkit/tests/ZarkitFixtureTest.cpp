// The kit against files that ffmpeg writes, with ffprobe as the oracle:
// element maps, index entries, timecode, package UMIDs, durations; growing
// files read as they grow; and hostile copies (cut at each partition, bytes
// changed) that must end in a zarkit::Error and nothing worse.
#include "MxfTestSupport.h"
#include "ZarkitHeaderMetadata.h"
#include "ZarkitMasterMetadata.h"
#include "ZarkitReader.h"
#include "ZarkitTimecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

using namespace zarkit;
using mxftest::Packet;

namespace {

struct Element {
    KLVKey key;
    uint64_t offset; // of the value
    uint64_t size;   // of the value
};

// Records everything a pass reports.
struct Recorder : MXFStructureHandler, ZarkitMetadataHandler, MXFIndexHandler, MXFGCStructureHandler,
                  MXFGCEssenceHandler {
    std::vector<PartitionPack> packs;
    std::vector<uint64_t> essenceOffsets;
    int structurePasses = 0;
    bool footerSeen = false;
    std::vector<std::shared_ptr<MetadataRoot>> roots;
    std::vector<IndexTableSegment> segments;
    std::vector<Element> elements;
    int packages = 0;
    size_t soundBytes = 0;

    void startStructure() override { ++structurePasses; }
    void partitionKey(const KLVKey &k) override { footerSeen |= k[13] == 0x04; }
    void partitionPack(const KLVKey &, const PartitionPack &p, uint64_t eo) override
    {
        packs.push_back(p);
        essenceOffsets.push_back(eo);
    }
    void headerMetadata(const std::vector<std::shared_ptr<MetadataRoot>> &r) override { roots = r; }
    void startIndex() override { segments.clear(); }
    void indexTableSegment(const IndexTableSegment &s) override { segments.push_back(s); }
    void startContentPackage(uint32_t, uint64_t) override { ++packages; }
    void element(const KLVKey &k, uint64_t valueOffset, uint64_t length) override
    {
        elements.push_back({k, valueOffset, length});
    }
    bool acceptElement(const KLVKey &k) override { return k[12] == 0x16 || k[12] == 0x06; }
    void soundElement(const KLVKey &, const uint8_t *, size_t n) override { soundBytes += n; }

    std::shared_ptr<Preface> preface() const
    {
        return roots.empty() ? nullptr : std::dynamic_pointer_cast<Preface>(roots[0]);
    }
};

std::shared_ptr<Recorder> readAll(std::shared_ptr<std::istream> in, int start = 0)
{
    auto r = createZarkitRandomReader(in, ZarkitValidationStrict);
    auto rec = std::make_shared<Recorder>();
    r->setStructureHandler(rec);
    r->setMetadataHandler(rec);
    r->setIndexHandler(rec);
    r->setGCStructureHandler(rec);
    r->setEssenceHandler(rec);
    r->parse(start);
    r->readIndex(0, true);
    r->readEssence(0, 0);
    return rec;
}

std::shared_ptr<std::istream> open(const std::string &path)
{
    return std::make_shared<std::ifstream>(path, std::ios::binary);
}

std::vector<uint64_t> packetPositions(const std::vector<Packet> &packets, int stream)
{
    std::vector<uint64_t> out;
    for (const auto &p : packets)
        if (p.stream == stream)
            out.push_back(p.pos);
    std::sort(out.begin(), out.end());
    return out;
}

std::string umidText(const UMID &u) { return "0x" + u.toString(); }

std::string tcText(int64_t frames, uint16_t base, bool drop)
{
    auto calc = createTimecodeCalculator(static_cast<uint8_t>(base), drop, false);
    calc->setFrameCount(static_cast<uint32_t>(frames));
    const TimecodeDigits d = calc->getTimecode();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u%c%02u", d.hours, d.minutes, d.seconds, drop ? ';' : ':',
                  d.frames);
    return buf;
}

std::string opText(const KLVKey &k)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x.%02x%02x%02x%02x.%02x%02x%02x%02x.%02x%02x%02x%02x", k[0], k[1],
                  k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12], k[13], k[14], k[15]);
    return buf;
}

} // namespace

class ZarkitFixture : public testing::TestWithParam<const char *> {};

// Element offsets of picture and sound, index entries, durations, UMIDs,
// timecode and operational pattern, each against ffprobe.
TEST_P(ZarkitFixture, AgreesWithFfprobe)
{
    const std::string name = GetParam();
    const std::string path = mxftest::fixture(name);
    const auto packets = mxftest::probePackets(path);
    const auto probe = mxftest::probeFormat(path);
    ASSERT_FALSE(packets.empty()) << "ffprobe read nothing of " << path;

    for (int start : {0, -1}) {
        SCOPED_TRACE(start);
        const auto rec = readAll(open(path), start);
        ASSERT_TRUE(rec->footerSeen);
        ASSERT_TRUE(rec->preface());

        // Element places: frame-wrapped elements start at their key, OP-Atom
        // packets at the value.
        const bool atom = name.rfind("atom", 0) == 0;
        if (!atom) {
            // ffmpeg writes essence lengths as 4-byte BER fields: the key is
            // 20 bytes before the value; ffprobe's size is the value's.
            std::vector<uint64_t> pics, sounds;
            std::vector<std::pair<uint64_t, uint64_t>> reported, probed;
            for (const auto &e : rec->elements) {
                if ((e.key[12] & 0x0F) == 0x05)
                    pics.push_back(e.offset - 20);
                if ((e.key[12] & 0x0F) == 0x06)
                    sounds.push_back(e.offset - 20);
                if ((e.key[12] & 0x0F) == 0x05)
                    reported.emplace_back(e.offset - 20, e.size);
            }
            // Sizes of pictures only: ffprobe gives D-10 sound unpacked.
            for (const auto &p : packets)
                if (p.stream == 0)
                    probed.emplace_back(p.pos, p.size);
            std::sort(reported.begin(), reported.end());
            std::sort(probed.begin(), probed.end());
            EXPECT_EQ(probed, reported);
            EXPECT_EQ(packetPositions(packets, 0), pics);
            EXPECT_EQ(packetPositions(packets, 1), sounds);
            EXPECT_EQ(pics.size(), static_cast<size_t>(rec->packages));
        } else {
            // One clip-wrapped element; ffprobe's first packet starts at its value.
            ASSERT_EQ(1u, rec->elements.size());
            EXPECT_EQ(packets.front().pos, rec->elements[0].offset);
            uint64_t total = 0;
            for (const auto &p : packets)
                total += p.size;
            EXPECT_EQ(total, rec->elements[0].size);
        }

        // Index entries give each picture's place from the body's essence start.
        const PartitionPack *body = nullptr;
        uint64_t essenceStart = 0;
        for (size_t i = 0; i < rec->packs.size(); ++i)
            if (rec->packs[i].bodySID != 0 && !body) {
                body = &rec->packs[i];
                essenceStart = body->thisPartition + body->headerByteCount + body->indexByteCount +
                               rec->essenceOffsets[i];
            }
        ASSERT_TRUE(body);
        ASSERT_FALSE(rec->segments.empty());
        std::vector<uint64_t> fromIndex;
        for (const auto &s : rec->segments) {
            EXPECT_EQ(2u, s.indexSID);
            if (!s.indexEntries.empty())
                for (const auto &e : s.indexEntries)
                    fromIndex.push_back(essenceStart + e.streamOffset);
        }
        if (!fromIndex.empty() && !atom) {
            // Entries point at the edit unit; the picture lies one delta in
            // (after a system item, when there is one).
            const auto pics = packetPositions(packets, 0);
            ASSERT_EQ(pics.size(), fromIndex.size());
            const uint64_t delta = pics[0] - fromIndex[0];
            bool listed = false;
            for (const auto &d : rec->segments[0].deltaEntries)
                listed |= d.elementDelta == delta;
            EXPECT_TRUE(listed) << delta;
            for (size_t i = 0; i < pics.size(); ++i)
                EXPECT_EQ(fromIndex[i] + delta, pics[i]) << i;
        }
        if (fromIndex.empty() && !atom) {
            const uint32_t eubc = rec->segments[0].editUnitByteCount;
            ASSERT_GT(eubc, 0u);
            // The picture's delta entry (after a system item, when there is one)
            // places every picture.
            const auto pics = packetPositions(packets, 0);
            ASSERT_FALSE(pics.empty());
            const uint64_t delta = pics[0] - essenceStart;
            bool listed = false;
            for (const auto &d : rec->segments[0].deltaEntries)
                listed |= d.elementDelta == delta;
            EXPECT_TRUE(listed) << delta;
            for (size_t i = 0; i < pics.size(); ++i)
                EXPECT_EQ(essenceStart + i * eubc + delta, pics[i]);
        }

        // Header metadata against ffprobe's tags.
        auto m = createZarkitMasterMetadata(rec->preface());
        EXPECT_EQ(probe.at("format.tags.material_package_umid"), umidText(m->materialPackageUID()));
        EXPECT_EQ(probe.at("streams.stream.0.tags.file_package_umid"), umidText(m->sourcePackageUID()));
        EXPECT_EQ(probe.at("format.tags.operational_pattern_ul"), opText(rec->preface()->getOperationalPattern()));
        if (probe.count("format.tags.timecode")) {
            EXPECT_EQ(probe.at("format.tags.timecode"), tcText(m->startTimecode(), m->timecodeBase(), m->dropFrame()));
        }
        EXPECT_EQ(probe.at("streams.stream.0.duration_ts"), std::to_string(m->duration()));
        EXPECT_EQ(L"FFmpeg", m->productIdentification().companyName);
        EXPECT_EQ(2u, m->indexSID());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ZarkitFixture,
                         testing::Values("avci100", "longgop", "mpeg2", "dnxhd", "atom_v", "atom_a", "d10", "df"));

TEST(ZarkitFixtures, DescriptorsOfD10AndDropFrame)
{
    const auto d10 = readAll(open(mxftest::fixture("d10")));
    auto storage = d10->preface()->getContentStorage();
    std::shared_ptr<MultipleDescriptor> multiple;
    for (size_t i = 0; i < storage->countPackages(); ++i)
        if (auto s = std::dynamic_pointer_cast<SourcePackage>(storage->getPackageAt(i)))
            multiple = std::dynamic_pointer_cast<MultipleDescriptor>(s->getDescriptor());
    ASSERT_TRUE(multiple);
    ASSERT_EQ(2u, multiple->countFileDescriptors());
    auto pic = std::dynamic_pointer_cast<CDCIPictureDescriptor>(multiple->getFileDescriptorAt(0));
    auto snd = std::dynamic_pointer_cast<SoundDescriptor>(multiple->getFileDescriptorAt(1));
    ASSERT_TRUE(pic && snd);
    EXPECT_EQ(720u, pic->getStoredWidth());
    EXPECT_EQ(304u, pic->getStoredHeight()); // one field
    EXPECT_EQ(1, pic->getFrameLayout());
    EXPECT_EQ(4u, snd->getChannelCount());
    EXPECT_EQ(16u, snd->getQuantizationBits());
    // One AES3 element per edit unit: 8 channels of 4 bytes per sample, plus
    // a 4-byte header, 1920 samples.
    EXPECT_EQ(25u * (4 + 1920 * 32), d10->soundBytes);
    EXPECT_EQ(createZarkitMasterMetadata(d10->preface())->essenceFormat(), EssenceFormatD10);

    // Each content package begins with a system item whose metadata pack
    // counts the packages.
    struct Packs : MXFSDTICPSystemHandler {
        std::vector<MXFSDTICPSystemMetadata> packs;
        void systemMetadataPack(const MXFSDTICPSystemMetadata &p) override { packs.push_back(p); }
    };
    auto packs = std::make_shared<Packs>();
    auto r = createZarkitRandomReader(open(mxftest::fixture("d10")), ZarkitValidationStrict);
    r->setSystemHandler(packs);
    r->parse(0);
    r->readEssence(0, 0);
    ASSERT_EQ(25u, packs->packs.size());
    for (size_t i = 0; i < packs->packs.size(); ++i)
        EXPECT_EQ(i, packs->packs[i].continuityCount);

    const auto df = readAll(open(mxftest::fixture("df")));
    auto m = createZarkitMasterMetadata(df->preface());
    EXPECT_TRUE(m->dropFrame());
    EXPECT_EQ(30, m->timecodeBase());
    EXPECT_EQ(30000, m->editRate().numerator);
    EXPECT_EQ(1001, m->editRate().denominator);
}

TEST(ZarkitFixtures, SequentialHeaderPassFeedsTheRandomReader)
{
    const std::string path = mxftest::fixture("mpeg2");
    struct Stop {};
    struct Thrower : MXFGCStructureHandler {
        void startEssence() override { throw Stop{}; }
    };
    auto random = createZarkitRandomReader(open(path), ZarkitValidationStrict);
    auto seq = createZarkitReader(open(path), ZarkitValidationStrict);
    auto rec = std::make_shared<Recorder>();
    seq->setIndexHandler(random->indexSink());
    seq->setStructureHandler(random->structureSink());
    seq->setGCStructureHandler(std::make_shared<Thrower>());
    seq->setMetadataHandler(rec);
    EXPECT_THROW(seq->read(), Stop);
    ASSERT_TRUE(rec->preface());
    // The header and the body partition came before the first essence.
    EXPECT_EQ(2u, seq->partitions().size());

    auto rec2 = std::make_shared<Recorder>();
    random->setStructureHandler(rec2);
    random->setIndexHandler(rec2);
    random->parse(-1);
    random->readIndex(2, true);
    EXPECT_EQ(3u, rec2->packs.size());
    ASSERT_EQ(1u, rec2->segments.size());
    EXPECT_EQ(25u, rec2->segments[0].indexEntries.size());
}

// A file read while it is written: partitions, index segments and content
// packages appear as bytes arrive; the footer closes it.
TEST(ZarkitFixtures, GrowingFileIsFollowed)
{
    const std::string path = mxftest::fixture("grow");
    auto bytes = std::make_shared<const std::string>(mxftest::readFile(path));
    const auto packets = mxftest::probePackets(path);
    ASSERT_GT(packets.size(), 1000u);

    auto stream = std::make_shared<mxftest::MemoryStream>(bytes, 200000);
    auto r = createZarkitRandomReader(stream, ZarkitValidationStrict);
    auto rec = std::make_shared<Recorder>();
    r->setStructureHandler(rec);
    r->setMetadataHandler(rec);
    r->setIndexHandler(rec);
    r->parse(-1);
    ASSERT_TRUE(rec->preface());
    EXPECT_FALSE(rec->footerSeen);

    size_t lastPartitions = rec->packs.size();
    for (size_t visible = 200000; visible < bytes->size() + 3000000; visible += 3000000) {
        const size_t v = std::min(visible, bytes->size());
        stream->buf.setVisible(v);
        r->continueParse(true);
        r->readIndex(2, true);
        // Each partition is reported once.
        EXPECT_GE(rec->packs.size(), lastPartitions);
        for (size_t i = 1; i < rec->packs.size(); ++i)
            EXPECT_LT(rec->packs[i - 1].thisPartition, rec->packs[i].thisPartition);
        lastPartitions = rec->packs.size();

        auto ess = std::make_shared<Recorder>();
        r->setGCStructureHandler(ess);
        r->readEssence(0, 0);
        r->setGCStructureHandler(nullptr);
        size_t complete = 0;
        for (const auto &p : packets)
            complete += p.stream == 0 && p.pos + 20 + p.size <= v;
        size_t pictures = 0;
        for (const auto &e : ess->elements)
            pictures += (e.key[12] & 0x0F) == 0x05;
        EXPECT_EQ(complete, pictures) << "at " << v << " bytes";

        size_t indexed = 0;
        for (const auto &s : rec->segments)
            indexed += s.indexEntries.size();
        EXPECT_LE(indexed, complete + 250);
        if (v == bytes->size()) {
            EXPECT_TRUE(rec->footerSeen);
            EXPECT_EQ(600u, complete);
        }
    }
}

// Cuts at every partition boundary and bounded byte changes: a clear
// zarkit::Error or a clean read, never a crash or another exception.
TEST(ZarkitHostile, CutsAndMutationsOfD10)
{
    const std::string path = mxftest::fixture("d10");
    auto bytes = std::make_shared<const std::string>(mxftest::readFile(path));
    const auto whole = readAll(open(path));
    std::vector<uint64_t> cuts;
    for (const auto &p : whole->packs)
        if (p.thisPartition > 0)
            cuts.push_back(p.thisPartition);
    cuts.push_back(bytes->size() - 4); // inside the random index pack
    cuts.push_back(20000);             // inside the first edit unit
    cuts.push_back(3000);              // inside the header metadata
    ASSERT_GE(cuts.size(), 4u);
    for (uint64_t cut : cuts) {
        for (int start : {0, -1}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", start " + std::to_string(start));
            try {
                readAll(std::make_shared<mxftest::MemoryStream>(bytes, cut), start);
                ADD_FAILURE() << "a file cut short read without error";
            } catch (const Error &e) {
                EXPECT_GT(std::string(e.what()).size(), 10u);
            }
        }
    }

    // Changed bytes where the structure lies: header partition and metadata,
    // the index, the footer and random index pack, and the first element keys.
    std::mt19937 rng(20261217);
    const size_t headerEnd = 8192;
    const uint64_t tail = whole->packs.back().thisPartition;
    int errors = 0, clean = 0;
    for (int round = 0; round < 400; ++round) {
        auto s = std::make_shared<mxftest::MemoryStream>(bytes, bytes->size());
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; ++c) {
            const bool inTail = rng() % 4 == 0;
            const size_t at = inTail ? tail + rng() % (bytes->size() - tail) : rng() % headerEnd;
            s->buf.patch(at, static_cast<char>(rng() % 3 == 0 ? 0xFF : rng()));
        }
        try {
            readAll(s, round % 2 ? -1 : 0);
            ++clean;
        } catch (const Error &e) {
            ++errors;
            EXPECT_GT(std::string(e.what()).size(), 10u);
        }
    }
    EXPECT_GT(errors, 0);
    EXPECT_GT(clean, 0);
}
