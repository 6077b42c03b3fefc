// The kit on small files built here byte by byte: keys, BER lengths, the
// header metadata tree, index table segments, and each kind of fault a file
// can hold, which must end in a zarkit::Error that says what was wrong.
#include "MxfTestSupport.h"
#include "ZarkitHeaderMetadata.h"
#include "ZarkitMasterMetadata.h"
#include "ZarkitReader.h"
#include "ZarkitTimecode.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace zarkit;

namespace {

using Bytes = std::vector<uint8_t>;

void be(Bytes &b, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

Bytes klv(const KLVKey &key, const Bytes &value)
{
    Bytes b(key.bytes.begin(), key.bytes.end());
    b.push_back(0x83);
    be(b, value.size(), 3);
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

const KLVKey kHeaderOpenIncomplete{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00};
const KLVKey kFooterClosed{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x04, 0x04, 0x00};
const KLVKey kPrimer{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00};
const KLVKey kRip{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x11, 0x01, 0x00};
const KLVKey kIndexSegment{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};

KLVKey setKey(uint8_t kind)
{
    // Byte 7 of 0x02 on purpose: it must not matter.
    return KLVKey{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x02, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, kind, 0x00};
}

Bytes partitionPack(uint64_t thisPartition, uint64_t footer, uint64_t headerBytes, uint64_t indexBytes,
                    uint32_t indexSID, uint32_t bodySID)
{
    Bytes v;
    be(v, 1, 2), be(v, 3, 2), be(v, 1, 4);
    be(v, thisPartition, 8), be(v, 0, 8), be(v, footer, 8);
    be(v, headerBytes, 8), be(v, indexBytes, 8);
    be(v, indexSID, 4), be(v, 0, 8), be(v, bodySID, 4);
    v.insert(v.end(), 16, 0);          // operational pattern
    be(v, 0, 4), be(v, 16, 4);         // no essence containers
    return v;
}

Bytes primer(uint32_t count = 0)
{
    Bytes v;
    be(v, count, 4), be(v, 18, 4);
    return v;
}

struct Set {
    uint8_t kind;
    uint8_t uid;
    std::vector<std::pair<uint16_t, Bytes>> items;
};

Bytes uid(uint8_t n)
{
    Bytes b(16, 0);
    b[15] = n;
    return b;
}

Bytes refs(std::initializer_list<uint8_t> targets)
{
    Bytes v;
    be(v, targets.size(), 4), be(v, 16, 4);
    for (uint8_t t : targets) {
        const Bytes u = uid(t);
        v.insert(v.end(), u.begin(), u.end());
    }
    return v;
}

Bytes setBytes(const Set &s)
{
    Bytes v;
    auto item = [&](uint16_t tag, const Bytes &d) {
        be(v, tag, 2), be(v, d.size(), 2);
        v.insert(v.end(), d.begin(), d.end());
    };
    item(0x3C0A, uid(s.uid));
    for (const auto &i : s.items)
        item(i.first, i.second);
    return klv(setKey(s.kind), v);
}

Bytes num(uint64_t v, int n)
{
    Bytes b;
    be(b, v, n);
    return b;
}

// A header partition (open, so nothing else is looked for) with the given
// header metadata bytes, then `tail`.
Bytes file(const Bytes &metadata, const Bytes &tail = {}, uint64_t footer = 0, int64_t headerBytesDelta = 0)
{
    const Bytes pp = partitionPack(0, footer, metadata.size() + headerBytesDelta, 0, 0, 0);
    Bytes f = klv(kHeaderOpenIncomplete, pp);
    f.insert(f.end(), metadata.begin(), metadata.end());
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
}

Bytes goodMetadata()
{
    Bytes m = klv(kPrimer, primer());
    const std::vector<Set> sets = {
        {0x2F, 1, {{0x3B03, uid(2)}, {0x3B09, Bytes(16, 0x0A)}}},            // Preface
        {0x18, 2, {{0x1901, refs({3, 4})}}},                                   // ContentStorage
        {0x36, 3, {{0x4403, refs({5})}, {0x4401, Bytes(32, 0x33)}}},           // MaterialPackage
        {0x37, 4, {{0x4701, uid(7)}, {0x4401, Bytes(64, 0x44)}}},              // SourcePackage, extended UMID
        {0x3B, 5, {{0x4803, uid(6)}, {0x4801, num(1, 4)}, {0x4B01, num(0x0000001900000001ull, 8)}}},
        {0x0F, 6, {{0x0202, num(250, 8)}}},                                    // Sequence
        {0x28, 7, {{0x3203, num(1920, 4)}, {0x3202, num(1080, 4)}, {0x3212, num(2, 1)}}},
    };
    for (const auto &s : sets) {
        const Bytes b = setBytes(s);
        m.insert(m.end(), b.begin(), b.end());
    }
    return m;
}

std::shared_ptr<std::istream> streamOf(const Bytes &b)
{
    return std::make_shared<std::istringstream>(std::string(b.begin(), b.end()));
}

struct Roots : ZarkitMetadataHandler {
    std::vector<std::shared_ptr<MetadataRoot>> roots;
    void headerMetadata(const std::vector<std::shared_ptr<MetadataRoot>> &r) override { roots = r; }
};

void parseAll(const Bytes &b, ZarkitValidationMode mode = ZarkitValidationStrict)
{
    auto r = createZarkitRandomReader(streamOf(b), mode);
    r->parse(-1);
    r->readIndex(0, true);
    r->readEssence(0, 0);
}

} // namespace

TEST(ZarkitKeys, ByteSevenNeverCountsAndPatternsSkipZeroBytes)
{
    KLVKey a{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};
    KLVKey b = a;
    b[7] = 0x7F;
    EXPECT_EQ(a, b);
    b[15] = 0x02;
    EXPECT_NE(a, b);
    const KLVKey pattern{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01};
    EXPECT_TRUE(a.matches(pattern));
    a[8] = 0x0E;
    EXPECT_FALSE(a.matches(pattern));
    EXPECT_EQ("06.0E.2B.34.01.02.01.01.0E.01.03.01.17.01.02.01", a.toString());
}

TEST(ZarkitKeys, BerLengths)
{
    struct Case {
        Bytes bytes;
        uint64_t length;
        int size;
        const char *error;
    };
    const Case cases[] = {
        {{0x7F}, 127, 1, nullptr},
        {{0x00}, 0, 1, nullptr},
        {{0x83, 0x00, 0x01, 0x20}, 288, 4, nullptr},
        {{0x88, 0, 0, 0, 0, 0, 0, 1, 0}, 256, 9, nullptr},
        {{0x80}, 0, 0, "invalid BER long form - 0x80"},
        {{0x89, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, "invalid BER long form - 0x89"},
        {{0xFF}, 0, 0, "invalid BER long form - 0xFF"},
        {{0x82, 0x01}, 0, 0, "2 length bytes, 1 present"},
        {{}, 0, 0, "no bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        if (c.error) {
            try {
                decodeBerLength(c.bytes.data(), c.bytes.size());
                ADD_FAILURE() << "no error";
            } catch (const Error &e) {
                EXPECT_NE(std::string::npos, std::string(e.what()).find(c.error)) << e.what();
            }
        } else {
            const BerLength l = decodeBerLength(c.bytes.data(), c.bytes.size());
            EXPECT_EQ(c.length, l.length);
            EXPECT_EQ(c.size, l.size);
        }
    }
}

TEST(ZarkitTimecode, DigitsAndFrameCounts)
{
    struct Case {
        uint8_t base;
        bool drop, half;
        TimecodeDigits digits;
        uint32_t frames;
    };
    const Case cases[] = {
        {25, false, false, {10, 0, 0, 0, false}, 900000},
        {25, false, false, {0, 0, 1, 24, false}, 49},
        {24, false, false, {1, 0, 0, 0, false}, 86400},
        {30, false, false, {0, 1, 0, 0, false}, 1800},
        // Drop frame: frames 0 and 1 of each minute but every tenth are skipped.
        {30, true, false, {0, 1, 0, 2, false}, 1800},
        {30, true, false, {0, 0, 59, 29, false}, 1799},
        {30, true, false, {0, 10, 0, 0, false}, 17982},
        {30, true, false, {10, 0, 0, 0, false}, 1078920},
        // Double rate: the field flag marks the second frame of a pair.
        {25, false, true, {0, 0, 1, 0, true}, 51},
        {30, true, true, {0, 1, 0, 2, false}, 3600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.base) + (c.drop ? " drop " : " ") + (c.half ? "half " : "") +
                     std::to_string(c.frames));
        auto calc = createTimecodeCalculator(c.base, c.drop, c.half);
        EXPECT_EQ(c.frames, calc->frameCountOf(c.digits.hours, c.digits.minutes, c.digits.seconds,
                                                c.digits.frames, c.digits.field));
        calc->setFrameCount(c.frames);
        const TimecodeDigits d = calc->getTimecode();
        EXPECT_EQ(c.digits.hours, d.hours);
        EXPECT_EQ(c.digits.minutes, d.minutes);
        EXPECT_EQ(c.digits.seconds, d.seconds);
        EXPECT_EQ(c.digits.frames, d.frames);
        EXPECT_EQ(c.digits.field, d.field);
    }
    // Every count of a drop-frame day goes to digits and back unchanged.
    auto calc = createTimecodeCalculator(30, true, false);
    for (uint32_t n = 0; n < 2589408; n += 7) {
        calc->setFrameCount(n);
        const TimecodeDigits d = calc->getTimecode();
        ASSERT_EQ(n, calc->frameCountOf(d.hours, d.minutes, d.seconds, d.frames, false));
        ASSERT_FALSE(d.minutes % 10 != 0 && d.seconds == 0 && d.frames < 2) << n;
    }
    EXPECT_THROW(createTimecodeCalculator(0, false, false), Error);
}

TEST(ZarkitHeaderMetadata, SetsBecomeATreeBelowThePreface)
{
    auto r = createZarkitRandomReader(streamOf(file(goodMetadata())), ZarkitValidationStrict);
    auto h = std::make_shared<Roots>();
    r->setMetadataHandler(h);
    r->parse(0);
    ASSERT_EQ(1u, h->roots.size());
    auto preface = std::dynamic_pointer_cast<Preface>(h->roots[0]);
    ASSERT_TRUE(preface);
    EXPECT_EQ(KLVKey(Bytes(16, 0x0A).data()), preface->getOperationalPattern());
    auto storage = preface->getContentStorage();
    ASSERT_TRUE(storage);
    ASSERT_EQ(2u, storage->countPackages());
    auto material = std::dynamic_pointer_cast<MaterialPackage>(storage->getPackageAt(0));
    auto source = std::dynamic_pointer_cast<SourcePackage>(storage->getPackageAt(1));
    ASSERT_TRUE(material && source);
    EXPECT_EQ(std::string(64, '3'), material->getPackageUID().toString());
    auto track = std::dynamic_pointer_cast<TimelineTrack>(material->getTrackAt(0));
    ASSERT_TRUE(track);
    EXPECT_EQ(25, track->getEditRate().numerator);
    EXPECT_EQ(1, track->getEditRate().denominator);
    ASSERT_TRUE(track->getSegment());
    EXPECT_EQ(250, track->getSegment()->getDuration());
    auto pic = std::dynamic_pointer_cast<CDCIPictureDescriptor>(source->getDescriptor());
    ASSERT_TRUE(pic);
    EXPECT_EQ(1920u, pic->getStoredWidth());
    EXPECT_EQ(2, pic->getFieldDominance());
    EXPECT_FALSE(pic->hasFrameLayout());
    EXPECT_THROW(pic->getFrameLayout(), Error);
    EXPECT_FALSE(storage->getPackageAt(2));

    auto m = createZarkitMasterMetadata(preface);
    EXPECT_EQ(250, m->duration());
    EXPECT_EQ(UMID::Extended, m->sourcePackageUID().kind);
    EXPECT_EQ(std::string(128, '4'), m->sourcePackageUID().toString());
}

TEST(ZarkitHeaderMetadata, FaultsEndInAnErrorThatNamesThem)
{
    struct Case {
        const char *name;
        std::function<Bytes()> make;
        const char *expect;
    };
    auto metadataWith = [](std::vector<Set> sets) {
        Bytes m = klv(kPrimer, primer());
        for (const auto &s : sets) {
            const Bytes b = setBytes(s);
            m.insert(m.end(), b.begin(), b.end());
        }
        return m;
    };
    const Case cases[] = {
        {"item longer than its set",
         [&] {
             Bytes m = metadataWith({{0x2F, 1, {{0x3B05, num(1, 2)}}}});
             m[m.size() - 3] = 0x40; // the item's length
             return file(m);
         },
         "header metadata set: needs"},
        {"set longer than the header metadata",
         [&] {
             Bytes m = metadataWith({{0x2F, 1, {}}});
             m[klv(kPrimer, primer()).size() + 19] = 0x7F;
             return file(m);
         },
         "runs past the header metadata"},
        {"header byte count past the end of the file", [&] { return file(goodMetadata(), {}, 0, 1000); },
         "run past the end of the file"},
        {"no primer pack", [&] { return file(setBytes({0x2F, 1, {}})); }, "set before the primer pack"},
        {"primer count past its value",
         [&] {
             Bytes m = klv(kPrimer, primer(0x10000000));
             return file(m);
         },
         "exceed"},
        {"set owned twice",
         [&] { return file(metadataWith({{0x2F, 1, {{0x3B03, uid(2)}}}, {0x18, 2, {}}, {0x36, 3, {{0x4403, refs({2})}}}})); },
         "strongly referenced twice"},
        {"set that owns itself", [&] { return file(metadataWith({{0x36, 3, {{0x4403, refs({3})}}}})); },
         "strongly referenced twice"},
        {"sets that own each other",
         [&] {
             return file(metadataWith({{0x2F, 1, {}}, {0x36, 3, {{0x4403, refs({5})}}}, {0x3B, 5, {{0x4803, uid(3)}}}}));
         },
         "cycle"},
        {"two sets with one instance UID", [&] { return file(metadataWith({{0x2F, 1, {}}, {0x18, 1, {}}})); },
         "instance UID used twice"},
        {"BER length of 0x89",
         [&] {
             Bytes m = klv(kPrimer, primer());
             m[16] = 0x89;
             return file(m);
         },
         "invalid BER long form - 0x89"},
        {"footer named but missing", [&] { return file(goodMetadata(), {}, 100000); }, "cut short"},
        {"random index pack past the end",
         [&] {
             Bytes rip;
             be(rip, 0, 4), be(rip, 0, 8), be(rip, 1, 4), be(rip, 1u << 30, 8);
             be(rip, 16 + 4 + rip.size() + 4, 4);
             return file(goodMetadata(), klv(kRip, rip));
         },
         "past the end of the file"},
        {"index entries past their array",
         [&] {
             Bytes seg;
             auto item = [&](uint16_t tag, const Bytes &d) {
                 be(seg, tag, 2), be(seg, d.size(), 2);
                 seg.insert(seg.end(), d.begin(), d.end());
             };
             Bytes entries;
             be(entries, 0x00FFFFFF, 4), be(entries, 11, 4);
             entries.resize(entries.size() + 22, 0);
             item(0x3F06, num(2, 4));
             item(0x3F0A, entries);
             return file(goodMetadata(), klv(kIndexSegment, seg));
         },
         "index entry array: 16777215 items of 11 bytes exceed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseAll(c.make());
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.expect)) << e.what();
        }
    }
}

TEST(ZarkitHeaderMetadata, ErrorHandlerHearsTheFatalErrorBeforeTheThrow)
{
    struct Log : ErrorHandler {
        std::vector<std::string> fatal;
        void warning(const Binary16 &, const std::string &) override {}
        void error(const Binary16 &, const std::string &) override {}
        void fatalError(const Binary16 &, const std::string &m) override { fatal.push_back(m); }
    };
    auto log = std::make_shared<Log>();
    auto r = createZarkitRandomReader(streamOf(file(goodMetadata(), {}, 100000)), ZarkitValidationStrict);
    r->setErrorHandler(log);
    try {
        r->parse(0);
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        ASSERT_EQ(1u, log->fatal.size());
        EXPECT_EQ(e.what(), log->fatal[0]);
    }
    // Without strict checks the footer link that points past the end still fails.
    auto lenient = createZarkitRandomReader(streamOf(file(goodMetadata(), {}, 100000)), ZarkitValidationLenient);
    EXPECT_THROW(lenient->parse(0), Error);
}

TEST(ZarkitReaders, NothingButMxfIsRefused)
{
    EXPECT_THROW(createZarkitRandomReader(nullptr, ZarkitValidationStrict), Error);
    for (const Bytes &b : {Bytes{}, Bytes(100, 0), Bytes(70000, 0x06)}) {
        try {
            parseAll(b);
            ADD_FAILURE() << "no error for " << b.size() << " bytes";
        } catch (const Error &e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("not an MXF file")) << e.what();
        }
    }
}

TEST(ZarkitReaders, TextOfAGenericStreamPartitionReachesTheMetadataHandler)
{
    const KLVKey streamPartition{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x03, 0x11, 0x00};
    const KLVKey streamData{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0C, 0x0D, 0x01, 0x05, 0x09, 0x01, 0x00, 0x00, 0x00};
    Bytes f = file(goodMetadata());
    const uint64_t at = f.size();
    const Bytes pack = klv(streamPartition, partitionPack(at, 0, 0, 0, 0, 7));
    const std::string xml = "<NonRealTimeMeta/>";
    const Bytes text = klv(streamData, Bytes(xml.begin(), xml.end()));
    f.insert(f.end(), pack.begin(), pack.end());
    f.insert(f.end(), text.begin(), text.end());

    struct Nrt : ZarkitMetadataHandler {
        std::vector<std::string> texts;
        void nrtMetadata(const uint8_t *d, size_t n) override { texts.emplace_back(d, d + n); }
    };
    struct Essence : MXFGCStructureHandler {
        int elements = 0;
        void element(const KLVKey &, uint64_t, uint64_t) override { ++elements; }
    };
    auto nrt = std::make_shared<Nrt>();
    auto essence = std::make_shared<Essence>();
    auto r = createZarkitRandomReader(streamOf(f), ZarkitValidationStrict);
    r->setMetadataHandler(nrt);
    r->setGCStructureHandler(essence);
    r->parse(-1); // no footer: the file is walked
    r->readEssence(0, 0);
    ASSERT_EQ(1u, nrt->texts.size());
    EXPECT_EQ(xml, nrt->texts[0]);
    ASSERT_EQ(2u, r->partitions().size());
    EXPECT_TRUE(r->partitions()[1].pack.isGenericStream());
    EXPECT_EQ(0, essence->elements); // a data stream, not essence
}
