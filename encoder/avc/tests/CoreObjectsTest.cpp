// The core's object set: sizes and layout of what the factory creates, the
// processor levels it accepts, the 128-block registry, and release.
#include <malloc.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "AvcScalingLists.h"
#include "MpxCoreObjects.h"
#include "PictureClasses.h"

using namespace tvcore;

namespace {

// Heap bytes in use, the blocks the allocator maps on its own included (a
// freed large block moves later ones of its size into the heap).
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void Counts(MpxCoreObjects& o)
{
    o.Init();
    o.m_nSliceRecordCount = 2;
    o.m_nContextCount = 3;
    o.m_nMbSetCountA = 2;
    o.m_nMbSetCountB = 2;
    o.m_nMbSetCountC = 4;
    o.m_nStreamBufferCount = 3;
    o.m_nP16PictureCount = 3;
    o.m_nP16RefPictureCount = 5;
    o.m_nAnalysisPictureCount = 2;
    o.m_nRecordECount = 2;
    o.m_nMbRowTableCount = 2;
    o.m_nRcStateCount = 2;
    o.m_nPictureCount = 2;
}

MpxCoreObjectSettings Small(int chroma = 1)
{
    MpxCoreObjectSettings s;
    s.width = 64;
    s.height = 48;
    s.chromaFormat = chroma;
    s.cpuLevel = 13;
    s.bitsPerPicture = 80000;
    s.sliceCount = 2;
    return s;
}

bool Aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31) == 0; }

TEST(CoreObjects, CreatesEveryObjectInAlignedBlocks)
{
    MpxCoreObjects o;
    Counts(o);
    ASSERT_EQ(createCoreObjects(o, Small()), 0u);
    EXPECT_EQ(o.m_bCreated, 1u);
    // The reference group follows the input group in one array.
    EXPECT_EQ(o.m_pP16RefPictures, o.m_pP16Pictures + 3);
    for (const void* p : {static_cast<const void*>(o.m_pMbRecordsA), static_cast<const void*>(o.m_pStreamBuffers),
                          static_cast<const void*>(o.m_pP16Storage), static_cast<const void*>(o.m_pMbRowTables)})
        EXPECT_TRUE(Aligned(p));
    // 64x48 4:2:0: rows of 192 bytes, chroma rows of 96 bytes; 32 rows more
    // each side for the reference pictures.
    EXPECT_EQ(o.m_nP16PictureBytes, (64u * 192 + 2 * (32 * 96 + 32) + 64 + 31) & ~31u);
    EXPECT_EQ(o.m_nP16RefPictureBytes, (128u * 192 + 2 * (64 * 96 + 32) + 64 + 31) & ~31u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(o.m_pP16Pictures[i].m_nWidth, 64);
        EXPECT_TRUE(o.m_pP16Pictures[i].m_bBorrowed);
    }
    EXPECT_EQ(o.m_pP16RefPictures[0].m_nPadY, 32);
    EXPECT_EQ(o.m_pP16Pictures[0].m_nPadY, 0);
    // The analysis pictures are a quarter of the size, monochrome.
    EXPECT_EQ(o.m_pAnalysisPictures[1].m_nWidth, 16);
    EXPECT_EQ(o.m_pAnalysisPictures[1].m_nHeight, 12);
    // Row tables: four macroblocks a row, rows 0 to 3.
    EXPECT_EQ(o.m_nMbRowTableBytes, 2u * 4 * 32);
    // Two slices of 10000 bytes and the fixed overhead.
    EXPECT_EQ(o.m_nStreamBufferBytes, 8224u + 2 * 10016);
    // The scaling-list information carries the fixed modes.
    ASSERT_NE(o.m_pScalingListInfo, nullptr);
    EXPECT_EQ(o.m_pScalingListInfo->modeList[41], 79);
    EXPECT_EQ(o.m_pScalingListData, nullptr);
    o.ReleaseAll();
    EXPECT_EQ(o.m_bCreated, 0u);
    EXPECT_EQ(o.m_registry.m_nBlockCount, 0);
}

TEST(CoreObjects, StreamBufferBytes)
{
    struct Case {
        int bits, fallback, slices, extra, limit, mode, addend;
        uint32_t bytes;
    } cases[] = {
        {80000, 0, 2, 0, 0, 0, 0, 8224 + 20032},
        {-1, 80000, 2, 1, 0, 0, 0, 8224 + 20032 + 4352},
        // The raw-size limit: 64x48 4:2:0 8-bit macroblocks of 416 bytes.
        {8000000, 0, 1, 0, 1, 1, 32, 8224 + 416 * 12 + 32},
        {8000000, 0, 1, 0, 1, 0, 0, 8224 + 1000032},
    };
    for (const Case& c : cases) {
        MpxCoreObjectSettings s = Small();
        s.bitsPerPicture = c.bits;
        s.bitsFallback = c.fallback;
        s.sliceCount = int8_t(c.slices);
        s.extraBuffer = c.extra;
        s.rawSizeLimit = c.limit;
        s.limitMode = c.mode;
        s.rawSizeAddend = c.addend;
        EXPECT_EQ(CoreStreamBufferBytes(s), c.bytes) << c.bits << " " << c.limit << " " << c.mode;
    }
}

TEST(CoreObjects, ProcessorLevelsWithoutAnAnalyserFail)
{
    for (int level : {0, 7, 9, 10, 11, 13, 1, 6, 12, 14}) {
        MpxCoreObjects o;
        Counts(o);
        MpxCoreObjectSettings s = Small();
        s.cpuLevel = level;
        const bool known = level == 0 || (level >= 7 && level <= 11) || level == 13;
        EXPECT_EQ(createCoreObjects(o, s), known ? 0u : 1u) << "level " << level;
        EXPECT_EQ(o.m_bCreated, known ? 1u : 0u);
        o.ReleaseAll();
        EXPECT_EQ(o.m_registry.m_nBlockCount, 0);
    }
}

TEST(CoreObjects, FieldCodingHalvesLookAheadRecordsAndAnalysisHeight)
{
    MpxCoreObjects frame, field;
    Counts(frame);
    Counts(field);
    MpxCoreObjectSettings s = Small(2);
    ASSERT_EQ(createCoreObjects(frame, s), 0u);
    s.fieldCoding = 1;
    ASSERT_EQ(createCoreObjects(field, s), 0u);
    EXPECT_EQ(field.m_nMbRecordsCBytes * 2, frame.m_nMbRecordsCBytes);
    EXPECT_EQ(field.m_pAnalysisPictures[0].m_nHeight * 2, frame.m_pAnalysisPictures[0].m_nHeight);
    frame.ReleaseAll();
    field.ReleaseAll();
}

TEST(CoreObjects, RegistryHoldsExactly128Blocks)
{
    MpxBlockRegistry r;
    for (int i = 0; i < 128; ++i)
        ASSERT_NE(r.Alloc(8), nullptr) << i;
    EXPECT_EQ(r.Alloc(8), nullptr);
    EXPECT_EQ(r.m_nBlockCount, 128);
    r.FreeAll();
    EXPECT_EQ(r.m_nBlockCount, 0);
    EXPECT_NE(r.Alloc(8), nullptr);
    r.FreeAll();
}

// The caller's custom lists get their entries in a block of the set; none
// (no record, a count of 0 or below) leaves the data pointer null.
TEST(CoreObjects, ScalingListEntriesLiveInTheRegistry)
{
    MpxCoreObjects none;
    Counts(none);
    ASSERT_EQ(createCoreObjects(none, Small()), 0u);
    const int baseBlocks = none.m_registry.m_nBlockCount;
    none.ReleaseAll();
    struct Case {
        bool record;
        int count;
        int16_t entries;
    } cases[] = {{false, 0, 0}, {true, -1, 0}, {true, 0, 0}, {true, 2, 2}, {true, 40, 32}};
    for (const Case& c : cases) {
        MpxCoreObjects o;
        Counts(o);
        tagTVENC_MATRIX_TABLE lists{};
        lists.count = c.count;
        MpxCoreObjectSettings s = Small();
        s.scalingLists = c.record ? &lists : nullptr;
        ASSERT_EQ(createCoreObjects(o, s), 0u) << c.count;
        EXPECT_EQ(o.m_pScalingListInfo->customCount, c.entries) << c.count;
        EXPECT_EQ(o.m_registry.m_nBlockCount, baseBlocks + (c.entries > 0 ? 1 : 0)) << c.count;
        if (c.entries == 0) {
            EXPECT_EQ(o.m_pScalingListData, nullptr) << c.count;
        } else {
            EXPECT_EQ(static_cast<void*>(o.m_pScalingListData), o.m_registry.m_pBlocks[6]) << "the block after the information object";
            EXPECT_EQ(o.m_pScalingListInfo->customEntries, o.m_pScalingListData);
        }
        o.ReleaseAll();
    }
}

// Creating again frees what the set held, objects with memory of their own
// included.
TEST(CoreObjects, CreatingAgainDoesNotGrowTheHeap)
{
    MpxCoreObjects o;
    Counts(o);
    tagTVENC_MATRIX_TABLE lists{};
    lists.count = 2;
    MpxCoreObjectSettings s = Small();
    s.scalingLists = &lists;
    ASSERT_EQ(createCoreObjects(o, s), 0u);
    EXPECT_EQ(o.m_pScalingListInfo->customCount, 2);
    const size_t before = HeapInUse();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(createCoreObjects(o, s), 0u);
    EXPECT_LT(HeapInUse(), before + 1024);
    o.Release();
    EXPECT_EQ(o.m_registry.m_nBlockCount, 0);
}

} // namespace
