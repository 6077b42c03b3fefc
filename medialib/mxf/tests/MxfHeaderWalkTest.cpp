// The header metadata walk on headers written here byte by byte: picture
// coding labels to codecs and scans, field layouts to sizes, a recording's
// unknown duration, and the faults that end the walk with a report.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "mxf/CMXFFileParserZarkit.h"

using zarkit::KLVKey;

namespace {

using Bytes = std::vector<uint8_t>;

void Be(Bytes& b, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes Num(uint64_t v, int n)
{
    Bytes b;
    Be(b, v, n);
    return b;
}

Bytes Klv(const KLVKey& key, const Bytes& value)
{
    Bytes b(key.bytes.begin(), key.bytes.end());
    b.push_back(0x83);
    Be(b, value.size(), 3);
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

Bytes Uid(uint8_t n)
{
    Bytes b(16, 0);
    b[15] = n;
    return b;
}

Bytes Refs(std::initializer_list<uint8_t> targets)
{
    Bytes v;
    Be(v, targets.size(), 4), Be(v, 16, 4);
    for (uint8_t t : targets)
    {
        const Bytes u = Uid(t);
        v.insert(v.end(), u.begin(), u.end());
    }
    return v;
}

Bytes LabelBytes(const KLVKey& k) { return Bytes(k.bytes.begin(), k.bytes.end()); }

struct Set
{
    uint8_t kind;
    uint8_t uid;
    std::vector<std::pair<uint16_t, Bytes>> items;
};

Bytes SetBytes(const Set& s)
{
    Bytes v;
    auto item = [&](uint16_t tag, const Bytes& d) {
        Be(v, tag, 2), Be(v, d.size(), 2);
        v.insert(v.end(), d.begin(), d.end());
    };
    item(0x3C0A, Uid(s.uid));
    for (const auto& i : s.items)
        item(i.first, i.second);
    const KLVKey key{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, s.kind, 0x00};
    return Klv(key, v);
}

// What a test header says of its picture.
struct Picture
{
    KLVKey coding;
    KLVKey container{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x10, 0x60, 0x01};
    int64_t materialDuration = 250;
    bool material = true;
    uint32_t storedHeight = 1080;
    std::vector<std::pair<uint16_t, Bytes>> properties;
};

// A header partition (open: nothing else is looked for) with Preface,
// content storage, a material and a source package of one timeline track
// each, and a CDCI picture descriptor.
std::vector<std::shared_ptr<zarkit::MetadataRoot>> Roots(const Picture& p)
{
    Bytes m = Klv(KLVKey{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00},
                  [] {
                      Bytes v;
                      Be(v, 0, 4), Be(v, 18, 4);
                      return v;
                  }());
    Set descriptor{0x28, 9, {{0x3001, Num(0x0000001900000001ull, 8)}, {0x3004, LabelBytes(p.container)},
                              {0x3201, LabelBytes(p.coding)}, {0x3203, Num(1920, 4)}, {0x3202, Num(p.storedHeight, 4)},
                              {0x3006, Num(1, 4)}}};
    for (const auto& property : p.properties)
        descriptor.items.push_back(property);
    std::vector<Set> sets = {
        {0x2F, 1, {{0x3B03, Uid(2)}, {0x3B09, Bytes(16, 0x0A)}}},
        {0x18, 2, {{0x1901, p.material ? Refs({3, 4}) : Refs({4})}}},
        {0x37, 4, {{0x4701, Uid(9)}, {0x4401, Bytes(32, 0x44)}, {0x4403, Refs({7})}}},
        {0x3B, 7, {{0x4803, Uid(8)}, {0x4801, Num(1, 4)}, {0x4B01, Num(0x0000001900000001ull, 8)}}},
        {0x0F, 8, {{0x0202, Num(250, 8)}}},
        descriptor,
    };
    if (p.material)
    {
        sets.push_back({0x36, 3, {{0x4403, Refs({5})}, {0x4401, Bytes(32, 0x33)}}});
        sets.push_back({0x3B, 5, {{0x4803, Uid(6)}, {0x4801, Num(1, 4)}, {0x4B01, Num(0x0000001900000001ull, 8)}}});
        sets.push_back({0x0F, 6, {{0x0202, Num(static_cast<uint64_t>(p.materialDuration), 8)}}});
    }
    for (const auto& s : sets)
    {
        const Bytes b = SetBytes(s);
        m.insert(m.end(), b.begin(), b.end());
    }
    Bytes pack;
    Be(pack, 1, 2), Be(pack, 3, 2), Be(pack, 1, 4);
    Be(pack, 0, 8), Be(pack, 0, 8), Be(pack, 0, 8);
    Be(pack, m.size(), 8), Be(pack, 0, 8);
    Be(pack, 0, 4), Be(pack, 0, 8), Be(pack, 0, 4);
    pack.insert(pack.end(), 16, 0);
    Be(pack, 0, 4), Be(pack, 16, 4);
    Bytes file = Klv(KLVKey{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00}, pack);
    file.insert(file.end(), m.begin(), m.end());

    struct Keep : zarkit::ZarkitMetadataHandler
    {
        std::vector<std::shared_ptr<zarkit::MetadataRoot>> roots;
        void headerMetadata(const std::vector<std::shared_ptr<zarkit::MetadataRoot>>& r) override { roots = r; }
    };
    auto keep = std::make_shared<Keep>();
    auto reader = zarkit::createZarkitRandomReader(
        std::make_shared<std::istringstream>(std::string(file.begin(), file.end())), zarkit::ZarkitValidationStrict);
    reader->setMetadataHandler(keep);
    reader->readHeader();
    return keep->roots;
}

KLVKey Coding(std::initializer_list<uint8_t> tail)
{
    KLVKey k{0x06, 0x0E, 0x2B, 0x34};
    size_t i = 4;
    for (uint8_t b : tail)
        k[i++] = b;
    return k;
}

Bytes LineMap(int32_t first, int32_t second)
{
    Bytes v;
    Be(v, 2, 4), Be(v, 4, 4), Be(v, static_cast<uint32_t>(first), 4), Be(v, static_cast<uint32_t>(second), 4);
    return v;
}

struct Walked
{
    explicit Walked(const Picture& p)
    {
        parser = std::make_shared<CMXFFileParserZarkit>();
        parser->Reset(&file);
        try
        {
            parser->headerMetadata(Roots(p));
        }
        catch (int code)
        {
            thrown = code;
        }
        CXMFMetaChannel* video = nullptr;
        if (file.GetChannelById(&video, 0) == CMediaFile::kOk)
            format = video->GetVideoFormat();
    }
    CMediaFile file;
    std::shared_ptr<CMXFFileParserZarkit> parser;
    CLumriVideoFormat* format = nullptr;
    int thrown = 0;
};

} // namespace

TEST(MxfHeaderWalkTest, PictureCodingLabelsGiveCodecScanAndRates)
{
    struct Case
    {
        const char* what;
        KLVKey coding;
        std::vector<std::pair<uint16_t, Bytes>> properties;
        uint32_t codec;
        uint64_t scan;
        uint64_t bitRate;
    } cases[] = {
        // A Plenar label, which the MPEG-2 family also covers, is Plenar;
        // byte 7 does not count.
        {"plenar 50", Coding({4, 1, 1, 9, 4, 1, 2, 2, 1, 2, 1, 1}), {}, CLumriVideoFormat::kCodecPlenar50, 1, 50000000},
        {"mpeg-2 family", Coding({4, 1, 1, 3, 4, 1, 2, 2, 1, 4, 3, 0}), {}, CLumriVideoFormat::kCodecMpeg2Lgop, 3, 0},
        // Dominance 2 with an even second line: neither field first.
        {"plenar 40 by the rule", Coding({4, 1, 1, 1, 4, 1, 2, 2, 1, 2, 1, 4}),
         {{0x3212, Num(2, 1)}, {0x320D, LineMap(21, 584)}}, CLumriVideoFormat::kCodecPlenar40, 3, 40000000},
        // Dominance 1 with an odd second line flips to lower field first.
        {"plenar 30 flipped", Coding({4, 1, 1, 1, 4, 1, 2, 2, 1, 2, 1, 6}),
         {{0x3212, Num(1, 1)}, {0x320D, LineMap(21, 583)}}, CLumriVideoFormat::kCodecPlenar30, 2, 30000000},
        {"avc high 4:2:2 long gop", Coding({4, 1, 1, 0x0D, 4, 1, 2, 2, 1, 0x31, 0x60, 1}), {{0x320C, Num(1, 1)}},
         CLumriVideoFormat::kCodecXavc, 1, 0},
        {"dnxhd", Coding({4, 1, 1, 0x0A, 4, 1, 2, 2, 0x71, 0x10, 0, 0}), {}, CLumriVideoFormat::kCodecDnxhd, 3, 0},
        {"unknown coding", Coding({4, 1, 1, 1, 0x0E, 0x7F, 1, 1, 1, 1, 1, 1}), {}, CLumriVideoFormat::kCodecUnknown, 3, 0},
    };
    for (const Case& c : cases)
    {
        Picture p;
        p.coding = c.coding;
        p.properties = c.properties;
        Walked walked(p);
        ASSERT_EQ(0, walked.thrown) << c.what << ": " << walked.file.GetParseReport();
        ASSERT_TRUE(walked.format) << c.what;
        EXPECT_EQ(c.codec, walked.format->GetCodec()) << c.what;
        EXPECT_EQ(c.scan, walked.format->GetScan()) << c.what;
        if (c.bitRate)
        {
            EXPECT_EQ(c.bitRate, walked.format->GetAvgBitRate()) << c.what;
        }
        EXPECT_EQ(250u, walked.format->GetFrameCount()) << c.what;
        EXPECT_EQ(25u, walked.format->GetFPSNumerator()) << c.what;
    }
}

TEST(MxfHeaderWalkTest, FieldLayoutsDoubleHeightsAndDvDropsItsSixLines)
{
    Picture fields;
    fields.coding = Coding({4, 1, 1, 0x0D, 4, 1, 2, 2, 1, 0x31, 0x60, 1});
    fields.properties = {{0x320C, Num(1, 1)}};
    // 540 stored lines per field of a 1080-line picture.
    fields.storedHeight = 540;
    Walked separate(fields);
    ASSERT_TRUE(separate.format);
    EXPECT_EQ(1080u, separate.format->GetContentSizeY());
    EXPECT_EQ(1080u, separate.format->GetScreenSizeY());
    EXPECT_EQ(1080u, separate.format->GetSourceSizeY());

    Picture dv;
    dv.coding = Coding({4, 1, 1, 1, 4, 1, 2, 2, 2, 2, 1, 0});
    dv.container = KLVKey{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x02, 0x41, 0x02};
    dv.properties = {{0x320C, Num(1, 1)}, {0x3208, Num(243, 4)}, {0x320B, Num(3, 4)}, {0x3302, Num(2, 4)},
                     {0x3308, Num(2, 4)}};
    Walked walked(dv);
    ASSERT_EQ(0, walked.thrown) << walked.file.GetParseReport();
    ASSERT_TRUE(walked.format);
    EXPECT_EQ(CLumriVideoFormat::kCodecDv25, walked.format->GetCodec());
    EXPECT_EQ(kEssenceDV, walked.parser->GetEssenceKind());
    EXPECT_EQ(480u, walked.format->GetScreenSizeY());
    EXPECT_EQ(480u, walked.format->GetContentSizeY());
    EXPECT_EQ(480u, walked.format->GetSourceSizeY());
    EXPECT_EQ(0u, walked.format->GetSourceY());
    EXPECT_EQ(uint64_t(CLumriVideoFormat::k420), walked.format->GetSubsampling());
}

TEST(MxfHeaderWalkTest, ARecordingWithoutDurationIsMarkedGrowing)
{
    Picture p;
    p.coding = Coding({4, 1, 1, 0x0D, 4, 1, 2, 2, 1, 0x31, 0x60, 1});
    p.materialDuration = 0;
    Walked walked(p);
    ASSERT_EQ(0, walked.thrown) << walked.file.GetParseReport();
    ASSERT_TRUE(walked.format);
    EXPECT_EQ(1u, walked.format->GetFrameCount());
    EXPECT_TRUE(walked.parser->IsCountFromIndex());
    EXPECT_TRUE(walked.file.IsGrowing());
    EXPECT_EQ(1, walked.parser->GetEditUnitCount());
}

TEST(MxfHeaderWalkTest, FaultsEndTheWalkWithTheirReport)
{
    Picture unknown;
    unknown.coding = Coding({4, 1, 1, 0x0D, 4, 1, 2, 2, 1, 0x31, 0x60, 1});
    unknown.container =
        KLVKey{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00};
    Walked refused(unknown);
    EXPECT_EQ(kMxfKitError, refused.thrown);
    EXPECT_EQ("Not recognized essence container: 06.0E.2B.34.04.01.01.01.0D.01.03.01.02.7F.01.00",
              refused.file.GetParseReport());
    EXPECT_EQ(1, refused.file.GetParseErrorFlags() & 1);

    Picture noMaterial;
    noMaterial.coding = unknown.coding;
    noMaterial.material = false;
    Walked missing(noMaterial);
    EXPECT_EQ(kMxfKitError, missing.thrown);
    EXPECT_EQ("No material tracks found ", missing.file.GetParseReport());
    EXPECT_EQ(0u, missing.file.GetChannelCount());

    auto parser = std::make_shared<CMXFFileParserZarkit>();
    CMediaFile file;
    parser->Reset(&file);
    int thrown = 0;
    try
    {
        parser->headerMetadata({});
    }
    catch (int code)
    {
        thrown = code;
    }
    EXPECT_EQ(kMxfKitError, thrown);
    EXPECT_EQ("No Preface found in file. ", file.GetParseReport());
}
