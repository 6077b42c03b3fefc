#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/format.hpp>

#include "CLumriFrameMap.h"

namespace {

CLumriVariableFrameSizeMap MapOfTypes(const std::string& types)
{
    CLumriVariableFrameSizeMap map;
    uint64_t start = 0;
    for (char c : types) {
        const uint8_t type = c == 'I' ? 0 : c == 'P' ? 1 : c == 'B' ? 2 : c == 'U' ? 4 : 9;
        map.AddFrame(start, 100, type, 0, 0);
        start += 1000;
    }
    return map;
}

TEST(FrameMap, EmptyVariableMap)
{
    CLumriVariableFrameSizeMap map;
    CLumriFrameIndex index;
    bool refine = true;
    EXPECT_EQ(map.GetMaxGOPLength(), 1u);
    EXPECT_EQ(map.GetAverageFrameSize(), 0u);
    EXPECT_FALSE(map.GetFirstIFrameIndex(index, refine));
    EXPECT_FALSE(refine);
    EXPECT_FALSE(map.GetNextIFrameIndex(0, index, refine));
    EXPECT_FALSE(map.GetNextPFrameIndex(0, index, refine));
    EXPECT_FALSE(map.GetNextPIFrameIndex(0, index, refine));
    EXPECT_FALSE(map.GetPrevIFrameIndex(0, index, refine));
    EXPECT_EQ(map.toTestToolString(), " : 0 @ 1 [ maxGOPlen=1 ]\r\n");
    EXPECT_EQ(map.GetFrameNumberAtOffset(0), kFrameNotFound);
}

TEST(FrameMap, AddingGrowsAndCountsGops)
{
    CLumriVariableFrameSizeMap map = MapOfTypes("IPPIP");
    EXPECT_EQ(map.GetCapacity(), 2048u);
    EXPECT_EQ(map.GetFrameCount(), 5u);
    EXPECT_EQ(map.GetMaxGOPLength(), 3u);

    map.AddFrame(5000, 700, 9, 0, 0);
    CLumriFrameIndex index;
    ASSERT_TRUE(map.GetFrameIndex(5, index));
    EXPECT_EQ(index.GetFrameType(), CLumriFrameIndex::kUnknown);
    EXPECT_EQ(index.GetFrameTypeString(), "?");
    EXPECT_EQ(map.GetLargestFrameSize(), 700u);
    EXPECT_EQ(map.GetAverageFrameSize(), 1200u / 6);
    // An unknown type does not lengthen the GOP.
    EXPECT_EQ(map.GetMaxGOPLength(), 3u);

    for (int i = 0; i < 2048; ++i)
        map.AddFrame(10000 + i, 1, 1, 0, 0);
    EXPECT_EQ(map.GetCapacity(), 4096u);
    ASSERT_TRUE(map.GetFrameIndex(2053, index));
    EXPECT_EQ(index.GetFrameStart(), 10000u + 2047);
    EXPECT_FALSE(map.GetFrameIndex(2054, index));
    EXPECT_EQ(index.GetFrameStart(), 0u);
}

TEST(FrameMap, FixedMapLookups)
{
    const CLumriFixedFrameSizeMap map(1000, 500, 512, 10);
    const struct
    {
        uint64_t offset;
        uint32_t frame;
    } offsets[] = {{1000, 0}, {1512, 1}, {1513, kFrameNotFound}, {999, kFrameNotFound},
                   {1000 + 9 * 512, 9}};
    for (const auto& o : offsets)
        EXPECT_EQ(map.GetFrameNumberAtOffset(o.offset), o.frame) << o.offset;

    CLumriFrameIndex index(3, 3, 3, 3, 3, 3);
    EXPECT_FALSE(map.GetFrameIndex(10, index));
    EXPECT_EQ(index.GetFrameNumber(), 10u);
    EXPECT_EQ(index.GetFrameStart(), 0u);
    EXPECT_EQ(index.GetFrameSize(), 0u);
    EXPECT_EQ(index.GetFrameType(), 0u);

    bool refine = true;
    ASSERT_TRUE(map.GetPrevIFrameIndex(10, index, refine));
    EXPECT_FALSE(refine);
    EXPECT_EQ(index.GetFrameNumber(), 9u);
    EXPECT_EQ(index.GetFrameStart(), 1000u + 9 * 512);
    EXPECT_FALSE(map.GetPrevIFrameIndex(11, index, refine));
    EXPECT_FALSE(map.GetNextIFrameIndex(9, index, refine));

    // A zero pitch places no frame at any offset.
    const CLumriFixedFrameSizeMap flat(1000, 500, 0, 10);
    EXPECT_EQ(flat.GetFrameNumberAtOffset(1000), kFrameNotFound);
    EXPECT_EQ(flat.GetFrameNumberNearOffset(1200), kFrameNotFound);

    const CLumriFixedFrameSizeMap fromEntry(CLumriFrameMapEntry(0, 64, 32, 40, 3, 0, 0, 0));
    ASSERT_TRUE(fromEntry.GetFrameIndex(2, index));
    EXPECT_EQ(index.GetFrameStart(), 144u);
    EXPECT_EQ(index.GetFrameSize(), 32u);
}

TEST(FrameMap, NearOffsetAndStreamOrder)
{
    CLumriVariableFrameSizeMap map;
    for (int i = 0; i < 20; ++i) {
        const int8_t delta = i == 12 ? 2 : i == 14 ? -2 : 0;
        map.AddFrame(10000 + 4096 * i, 100, i % 5 == 0 ? 0 : 2, delta, 0);
    }
    EXPECT_EQ(map.GetFrameNumberNearOffset(10000 + 4096 * 3 + 511), 3u);
    EXPECT_EQ(map.GetFrameNumberNearOffset(10000 + 4096 * 3 - 511), 3u);
    EXPECT_EQ(map.GetFrameNumberNearOffset(10000 + 4096 * 19 + 512), kFrameNotFound);
    EXPECT_EQ(map.GetFrameNumberAtOffset(10000 + 4096 * 3 + 1), kFrameNotFound);

    CLumriFrameIndex index;
    ASSERT_TRUE(map.GetStreamIndex(12, index));
    EXPECT_EQ(index.GetFrameNumber(), 14u);
    EXPECT_EQ(index.GetFrameStart(), 10000u + 4096 * 14);
    EXPECT_EQ(index.GetDeltaToStream(), 0);
    ASSERT_TRUE(map.GetStreamIndex(3, index));
    EXPECT_EQ(index.GetFrameNumber(), 3u);
    EXPECT_FALSE(map.GetStreamIndex(20, index));
}

TEST(FrameMap, Walks)
{
    const CLumriVariableFrameSizeMap map = MapOfTypes("IBBPBBUBBPI");
    const struct
    {
        const char* walk;
        uint64_t from;
        bool found;
        uint64_t to;
        bool refine;
    } cases[] = {
        {"nextI", 0, true, 6, true},  {"nextI", 6, true, 10, false}, {"nextI", 10, false, 0, false},
        {"nextP", 0, true, 3, false}, {"nextPI", 3, true, 6, true},  {"prevI", 6, true, 0, false},
        {"prevI", 9, true, 6, true},  {"prevPI", 6, true, 3, false}, {"prevI", 0, false, 0, false},
    };
    for (const auto& c : cases) {
        CLumriFrameIndex index;
        bool refine = !c.refine;
        const std::string w = c.walk;
        const bool found = w == "nextI"    ? map.GetNextIFrameIndex(c.from, index, refine)
                           : w == "nextP"  ? map.GetNextPFrameIndex(c.from, index, refine)
                           : w == "nextPI" ? map.GetNextPIFrameIndex(c.from, index, refine)
                           : w == "prevI"  ? map.GetPrevIFrameIndex(c.from, index, refine)
                                           : map.GetPrevPIFrameIndex(c.from, index, refine);
        EXPECT_EQ(found, c.found) << c.walk << " " << c.from;
        EXPECT_EQ(refine, c.refine) << c.walk << " " << c.from;
        if (found) {
            EXPECT_EQ(index.GetFrameNumber(), c.to) << c.walk << " " << c.from;
        }
    }

    // The first I-frame search stops within the longest GOP; an unsplit unit
    // on the way is reported when no I-frame is found.
    CLumriFrameIndex index;
    bool refine = false;
    const CLumriVariableFrameSizeMap unsplitFirst = MapOfTypes("UPPP");
    EXPECT_FALSE(unsplitFirst.GetFirstIFrameIndex(index, refine));
    EXPECT_TRUE(refine);
    const CLumriVariableFrameSizeMap late = MapOfTypes("PPI");
    ASSERT_TRUE(late.GetFirstIFrameIndex(index, refine));
    EXPECT_EQ(index.GetFrameNumber(), 2u);
}

TEST(FrameMap, GopSummary)
{
    CLumriVariableFrameSizeMap map;
    for (int i = 0; i < 52; ++i)
        map.AddFrame(i * 10, 10, i % 15 == 0 ? 0 : 1, 0, 0);
    EXPECT_EQ(map.toTestToolString(), " : 1 @ 0 : 3 @ 15 [ maxGOPlen=15 ]\r\n");
    EXPECT_EQ(map.toString(),
              (boost::format("%-16s: %15d\r\n%-16s: %15d\r\n%-16s: %15d\r\n") % "FrameMap Count" %
               52 % "Largest Frame" % 10 % "Average Frame" % 10)
                      .str() +
                  "I-frame deltas  : 1 @ 0 : 3 @ 15 [ maxGOPlen=15 ]\r\n");
    const CLumriFixedFrameSizeMap fixed(0, 10, 10, 7);
    EXPECT_EQ(fixed.toTestToolString(), " : 7 @ 1 [ maxGOPlen=1 ]\r\n");
}

TEST(FrameMap, CopiesOwnTheirEntriesButNotHooks)
{
    CLumriVariableFrameSizeMap source = MapOfTypes("IPP");
    source.SetRefineClassInstance(42);
    source.SetNalUnitSize(4);
    CLumriVariableFrameSizeMap copy(source);
    EXPECT_EQ(copy.GetRefineClassInstance(), 0u);
    EXPECT_EQ(copy.GetNalUnitSize(), 0u);
    EXPECT_EQ(copy.GetFrameCount(), 3u);
    source.AddFrame(9, 9, 0, 0, 0);
    EXPECT_EQ(copy.GetFrameCount(), 3u);

    CLumriVariableFrameSizeMap assigned;
    assigned.SetRefineClassInstance(7);
    assigned = source;
    EXPECT_EQ(assigned.GetRefineClassInstance(), 7u);
    EXPECT_EQ(assigned.GetFrameCount(), 4u);
    EXPECT_EQ(assigned.GetMaxGOPLength(), 3u);
    assigned = assigned;
    EXPECT_EQ(assigned.GetFrameCount(), 4u);
    EXPECT_FALSE(assigned.IsEqual(&source));
}

// A map read while it grows: readers never see a freed array or an entry
// that is not written yet.
TEST(FrameMap, ReadWhileGrowing)
{
    CLumriVariableFrameSizeMap map;
    std::atomic<bool> done{false};
    std::atomic<bool> wrong{false};
    std::thread reader([&] {
        CLumriFrameIndex index;
        for (int round = 0; round < 200000 && !done.load(); ++round) {
            const uint32_t n = map.GetFrameCount();
            if (n && (!map.GetFrameIndex(n - 1, index) || index.GetFrameStart() != (n - 1) * 8u))
                wrong = true;
        }
    });
    for (uint32_t i = 0; i < 20000; ++i)
        map.AddFrame(i * 8u, 8, 0, 0, 0);
    done = true;
    reader.join();
    EXPECT_FALSE(wrong.load());
    EXPECT_EQ(map.GetFrameCount(), 20000u);
}

} // namespace
