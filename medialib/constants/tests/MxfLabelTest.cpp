#include <set>
#include <string>

#include <gtest/gtest.h>

#include "constants/MxfLabels.h"

namespace {

// "06.0e.2b..." to a label.
Ul ul(const std::string& dotted)
{
    Ul u{};
    for (int i = 0; i < 16; ++i)
        u.bytes[i] = static_cast<uint8_t>(std::stoul(dotted.substr(static_cast<std::size_t>(i) * 3, 2), nullptr, 16));
    return u;
}

TEST(MxfLabels, PictureCodingIgnoresTheVersionByte)
{
    const struct
    {
        const char* label;
        const char* meaning; // null: not recognised
    } cases[] = {
        {"06.0e.2b.34.04.01.01.0d.04.01.02.02.01.32.31.01", "High 4:2:2 Intra, RP 2027 Class 100, variant 01"},
        {"06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.31.01", "High 4:2:2 Intra, RP 2027 Class 100, variant 01"},
        {"06.0e.2b.34.04.01.01.01.04.01.02.02.01.04.03.00", "MPEG-2 4:2:2 Profile, High Level"},
        {"06.0e.2b.34.04.01.01.03.0e.06.41.02.01.04.03.01", "private, organisation node 0e.06"},
        {"06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.31.05", nullptr},
        {"06.0e.2b.34.04.01.01.0a.04.01.02.02.01.40.00.00", nullptr},
    };
    for (const auto& c : cases) {
        const MxfLabel* found = FindPictureCodingLabel(ul(c.label));
        if (!c.meaning) {
            EXPECT_EQ(found, nullptr) << c.label;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.label;
        EXPECT_STREQ(found->meaning, c.meaning);
    }
    EXPECT_TRUE(SameUlIgnoringVersion(UlTransferBt2020, ul("06.0e.2b.34.04.01.01.01.04.01.01.01.01.09.00.00")));
    EXPECT_TRUE(UlTransferBt2020 == ul("06.0e.2b.34.04.01.01.01.04.01.01.01.01.09.00.00"));
    EXPECT_FALSE(UlTransferBt2020.SameBytes(ul("06.0e.2b.34.04.01.01.01.04.01.01.01.01.09.00.00")));
    EXPECT_FALSE(SameUlIgnoringVersion(UlTransferBt709, UlTransferSmpte240M));
}

TEST(MxfLabels, Patterns)
{
    const struct
    {
        const UlPattern& pattern;
        const char* candidate;
        bool matches;
    } cases[] = {
        {UlPatternAvcAll, "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.3f.12.34", true},
        {UlPatternAvcAll, "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.40.00.00", false},
        {UlPatternAvcClass50, "06.0e.2b.34.04.01.01.0d.04.01.02.02.01.32.21.07", true},
        {UlPatternAvcClass50, "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.31.01", false},
        {UlPatternAvcLongGop, "06.0e.2b.34.04.01.01.0d.04.01.02.02.01.31.40.01", true},
        {UlPatternAvcIntra, "06.0e.2b.34.04.01.01.0d.04.01.02.02.01.31.40.01", false},
        {UlPatternMpeg2Family[4], "06.0e.2b.34.04.01.01.08.04.01.02.02.01.05.20.25", true},
        {UlPatternMpeg2High1440Group20, "06.0e.2b.34.04.01.01.08.04.01.02.02.01.05.03.00", false},
        {UlPatternPrivatePictureCoding, "06.0e.2b.34.04.01.01.03.0e.06.41.02.01.05.03.01", true},
        {UlPatternPrivateTransfer, "06.0e.2b.34.04.01.01.0d.0e.06.04.01.01.01.05.02", true},
        {UlPatternPrivateTransfer, "06.0e.2b.34.04.01.01.0d.0e.06.04.01.01.02.05.02", false},
        {UlPatternRdd18Family, "9c.ef.38.e7.d8.04.25.00.c3.d1.12.34.9c.ad.11.e0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pattern.Matches(ul(c.candidate)), c.matches) << c.candidate;
    EXPECT_TRUE(UlPatternRdd18Family.Matches(Rdd18FamilyMember(0x1234)));
    EXPECT_EQ(Rdd18FamilyMember(0x1234).bytes[10], 0x12);
}

TEST(MxfLabels, PartitionPackKeys)
{
    const struct
    {
        const char* key;
        bool partition;
    } cases[] = {
        {"06.0e.2b.34.02.05.01.01.0d.01.02.01.01.03.01.00", true},
        {"06.0e.2b.34.02.05.01.01.0d.01.02.01.01.03.04.00", true},
        {"06.0e.2b.34.02.05.01.01.0d.01.02.01.01.02.02.00", true},
        {"06.0e.2b.34.02.05.01.01.0d.01.02.01.01.04.04.00", true},
        {"06.0e.2b.34.02.05.01.01.0d.01.02.01.01.03.05.00", false},
        {"06.0e.2b.34.02.05.01.01.0d.01.02.01.01.05.01.00", false},
        {"06.0e.2b.34.02.05.01.01.0d.01.02.01.01.03.01.01", false},
        {"06.0e.2b.34.02.05.01.00.0d.01.02.01.01.03.01.00", false},
        {"06.0e.2b.34.02.53.01.01.0d.01.02.01.01.10.01.00", false}, // index table segment
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPartitionPackKey(ul(c.key)), c.partition) << c.key;
    for (const MxfLabel& l : kPartitionLabels)
        EXPECT_EQ(IsPartitionPackKey(l.ul), !(l.ul == UlIndexTableSegment)) << l.meaning;
}

TEST(MxfLabels, AcquisitionMetadataIdentifiers)
{
    EXPECT_TRUE(UdamSetId(0x50, 0x02).SameBytes(ul("96.69.08.00.46.78.03.1c.20.50.00.02.f0.c0.11.81")));
    for (uint8_t yy = 0; yy < 4; ++yy) {
        EXPECT_TRUE(KeyPatternUdam50.Matches(UdamSetId(0x50, yy)));
        EXPECT_FALSE(KeyPatternUdam4f.Matches(UdamSetId(0x50, yy)));
    }
    EXPECT_TRUE(KeyPatternUdam4f.Matches(UdamSetId(0x4f, 0x01)));
    EXPECT_TRUE(KeyPatternUdam51.Matches(UdamSetId(0x51, 0x00)));
    EXPECT_FALSE(KeyPatternUdam51.Matches(UdamItemKeyCameraMetadata));

    // The further header labels: all universal labels, none repeated.
    const auto& labels = MxfHeaderLabels();
    std::set<std::string> unique;
    for (const Ul& l : labels) {
        EXPECT_EQ(l.bytes[0], 0x06);
        EXPECT_EQ(l.bytes[3], 0x34);
        unique.insert(std::string(reinterpret_cast<const char*>(l.bytes), 16));
    }
    EXPECT_EQ(unique.size(), labels.size());
    EXPECT_TRUE(labels.front().SameBytes(ul("06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.01.00")));
    EXPECT_TRUE(labels.back().SameBytes(ul("06.0e.2b.34.01.01.01.05.07.02.02.01.01.02.00.00")));
}

} // namespace
