// The splitter keeps what each notification delivers, per collection from
// its start notification to the next one, and one content package at a time.
#include <gtest/gtest.h>

#include "ZarkitHeaderMetadata.h"
#include "mxf/MxfSplitter.h"

using zarkit::KLVKey;

namespace {

KLVKey ItemKey(uint8_t itemType)
{
    KLVKey key{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, itemType, 0x01, 0x01, 0x01};
    return key;
}

} // namespace

TEST(MxfSplitter, ElementFilterPassesPictureSoundDataAndCompoundItemsOnly)
{
    MxfSplitter splitter;
    for (int type = 0; type < 256; ++type) {
        const bool expected = (type >= 0x05 && type <= 0x07) || (type >= 0x15 && type <= 0x18);
        EXPECT_EQ(splitter.acceptElement(ItemKey(uint8_t(type))), expected) << "item type " << type;
    }
}

TEST(MxfSplitter, ContentPackageKeepsTheElementsOfTheCurrentPackageOnly)
{
    MxfSplitter splitter;
    const uint8_t a[] = {1, 2, 3}, b[] = {4, 5}, c[] = {6};
    // Nothing to land in before the first package.
    splitter.pictureElement(ItemKey(0x15), a, sizeof a);
    EXPECT_EQ(splitter.currentEditUnit, nullptr);

    splitter.startContentPackage(1, 0);
    std::shared_ptr<EditUnit> first = splitter.currentEditUnit;
    ASSERT_NE(first, nullptr);
    zarkit::MXFSDTICPSystemMetadata pack;
    pack.userDateTimeStamp[1] = 0x42;
    splitter.systemMetadataPack(pack);
    splitter.packageMetadata({{0x83, {9, 9}}});
    splitter.compoundElement(ItemKey(0x18), a, sizeof a);
    splitter.pictureElement(ItemKey(0x15), b, sizeof b); // the later one replaces the compound element
    splitter.soundElement(ItemKey(0x16), c, sizeof c);
    splitter.soundElement(ItemKey(0x16), a, sizeof a);
    splitter.dataElement(ItemKey(0x17), a, sizeof a);
    splitter.dataElement(ItemKey(0x17), nullptr, 0);

    EXPECT_EQ(first->getSystemMetadata()->userDateTimeStamp[1], 0x42);
    ASSERT_EQ(first->getFirstItemList().size(), 1u);
    EXPECT_EQ(first->getFirstItemList()[0].value, (std::vector<uint8_t>{9, 9}));
    EXPECT_FALSE(first->hasSecondItemList());
    ASSERT_EQ(first->getPicture()->size(), 2u);
    EXPECT_EQ(first->getPicture()->data()[1], 5);
    ASSERT_NE(first->getSound(1), nullptr);
    EXPECT_EQ(first->getSound(1)->size(), 3u);
    EXPECT_EQ(first->getSound(2), nullptr);
    EXPECT_EQ(first->getData()->size(), 0u);
    EXPECT_EQ(first->getData()->data(), nullptr);

    splitter.startContentPackage(1, 100);
    splitter.pictureMetadata({{0x84, {1}}});
    splitter.pictureElement(ItemKey(0x05), a, sizeof a);
    splitter.compoundElement(ItemKey(0x18), c, sizeof c);
    EXPECT_NE(splitter.currentEditUnit, first);
    EXPECT_TRUE(splitter.currentEditUnit->hasSecondItemList());
    EXPECT_EQ(splitter.currentEditUnit->getPicture()->size(), 1u);
    EXPECT_EQ(splitter.currentEditUnit->getSound(0), nullptr);
    // A holder of the earlier package keeps it whole.
    EXPECT_EQ(first->getPicture()->size(), 2u);

    splitter.currentEditUnit->clear();
    EXPECT_EQ(splitter.currentEditUnit->getPicture(), nullptr);
    EXPECT_FALSE(splitter.currentEditUnit->hasSecondItemList());
}

TEST(MxfSplitter, CollectionsLastFromTheirStartToTheNext)
{
    MxfSplitter splitter;
    const uint8_t text[] = {'<', 'x', '/', '>'};
    splitter.startHeaderMetadata({});
    zarkit::MXFMetadataModelHandler& metadata = splitter;
    metadata.nrtMetadata(text, sizeof text);
    metadata.nrtMetadata(text, 0); // an empty delivery keeps the earlier bytes
    EXPECT_EQ(splitter.nrtMetadata.size(), sizeof text);

    // A header the kit cannot make master metadata of fails the read; the
    // bytes stored before stay.
    EXPECT_THROW(splitter.headerMetadata({std::make_shared<zarkit::Preface>()}), zarkit::Error);
    EXPECT_EQ(splitter.masterMetadata, nullptr);
    EXPECT_EQ(splitter.nrtMetadata.size(), sizeof text);
    splitter.startHeaderMetadata({});
    EXPECT_TRUE(splitter.nrtMetadata.empty());

    zarkit::PartitionPack header, footer;
    header.key = KLVKey{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
    footer.key = header.key;
    footer.key[13] = 0x04;
    footer.thisPartition = 5000;
    splitter.startStructure();
    splitter.partitionPack(header.key, header, 0);
    splitter.partitionPack(footer.key, footer, 120);
    ASSERT_EQ(splitter.partitions.size(), 2u);
    EXPECT_EQ(splitter.partitions[0].getKind(), 0x02);
    EXPECT_EQ(splitter.partitions[0].getStatus(), 0x04);
    EXPECT_EQ(splitter.partitions[1].getKind(), 0x04);
    EXPECT_EQ(splitter.partitions[1].getOffset(), 120u);
    EXPECT_EQ(splitter.partitions[1].getPack().thisPartition, 5000u);
    EXPECT_EQ(splitter.partitions[1].getKey()[13], 0x04);
    splitter.startStructure();
    EXPECT_TRUE(splitter.partitions.empty());

    zarkit::IndexTableSegment segment;
    segment.editUnitByteCount = 1000;
    splitter.startIndex();
    splitter.indexTableSegment(segment);
    splitter.indexTableSegment(segment);
    splitter.startIndex();
    segment.editUnitByteCount = 2000;
    splitter.indexTableSegment(segment);
    ASSERT_EQ(splitter.indexSegments.size(), 1u);
    EXPECT_EQ(splitter.indexSegments[0].editUnitByteCount, 2000u);
}
