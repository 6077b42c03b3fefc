// The shared demultiplexers: a read near where one stopped reuses it, a
// read behind it or with the nearest one busy does not.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "model/tests/ContainerFixtures.h"
#include "streams/TsReaderService.h"

namespace {

_KuString Wide(const std::string& s) { return _KuString(s.begin(), s.end()); }

} // namespace

TEST(TsReaderService, DemultiplexersAreReusedByDistance)
{
    const std::string path = containertest::Make("pool.ts", "-c:v mpeg2video -c:a mp2 -f mpegts");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    TsReaderService service;
    EXPECT_EQ(KU_E_OUTOFMEMORY, service.Init(nullptr));
    // The service only keeps the pool: any non-empty pointer will do.
    ASSERT_EQ(0, service.Init(std::shared_ptr<IPEVideoDecoderPool>(reinterpret_cast<IPEVideoDecoderPool*>(1),
                                                                   [](IPEVideoDecoderPool*) {})));
    DemuxerTable& table = *service.Table();
    TsProbeCache* probes = nullptr;
    ASSERT_EQ(0, service.GetProbeCache(&probes));
    const _KuString file = Wide(path);

    TsDemuxer* first = nullptr;
    ASSERT_EQ(0, table.Acquire(file, *probes, 0, 0, &first));
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(0, first->SeekVideo(5, 0));
    ASSERT_EQ(0, table.Release(first));

    // Frame 10 is 5 pictures on from where the first one stopped.
    TsDemuxer* again = nullptr;
    ASSERT_EQ(0, table.Acquire(file, *probes, 10, 0, &again));
    EXPECT_EQ(first, again);
    // While it is busy, a read near it waits although two entries are idle.
    TsDemuxer* waiting = nullptr;
    ASSERT_EQ(0, table.Acquire(file, *probes, 12, 0, &waiting));
    EXPECT_EQ(nullptr, waiting);
    ASSERT_EQ(0, table.Release(again));

    // Frame 3 lies behind it: another demultiplexer is opened.
    TsDemuxer* behind = nullptr;
    ASSERT_EQ(0, table.Acquire(file, *probes, 3, 0, &behind));
    ASSERT_NE(nullptr, behind);
    EXPECT_NE(first, behind);
    ASSERT_EQ(0, table.Release(behind));
    TsDemuxer outsider;
    EXPECT_EQ(KU_E_FAIL, table.Release(&outsider));

    // A file that is no transport stream leaves nothing acquired.
    TsDemuxer* none = nullptr;
    EXPECT_LT(table.Acquire(Wide(path + ".missing"), *probes, 0, 0, &none), 0);
    EXPECT_EQ(nullptr, none);
}

TEST(DemuxerTable, DistanceCountsForwardOnly)
{
    DemuxerTable::Entry entry;
    entry.frame = 100;
    EXPECT_EQ(20u, entry.Distance(120, 0));
    EXPECT_EQ(31u, entry.Distance(131, 0));
    EXPECT_EQ(~0ull, entry.Distance(99, 0));
}

TEST(DemuxerTable, EntryAccessors)
{
    DemuxerTable::Entry entry;
    TsDemuxer* out = reinterpret_cast<TsDemuxer*>(8);
    EXPECT_EQ(KU_E_UNEXPECTED, entry.GetDemuxer(&out));
    EXPECT_EQ(reinterpret_cast<TsDemuxer*>(8), out);
    EXPECT_TRUE(entry.IsNotDemuxer(nullptr));
    // A closed entry matches no path, not even an empty one.
    EXPECT_FALSE(entry.ComparePath(u""));
    entry.SetPath(u"/media/Clip.m2ts");
    EXPECT_TRUE(entry.ComparePath(u"/media/Clip.m2ts"));
    EXPECT_FALSE(entry.ComparePath(u"/media/clip.m2ts"));
    EXPECT_TRUE(entry.IsIdle());
    entry.SetBusy();
    EXPECT_FALSE(entry.IsIdle());
    entry.SetIdle();
    EXPECT_TRUE(entry.IsIdle());
    entry.SetUseCounter(7);
    EXPECT_EQ(7u, entry.GetUseCounter());
    entry.demuxer = std::make_unique<TsDemuxer>();
    ASSERT_EQ(0, entry.GetDemuxer(&out));
    EXPECT_EQ(entry.demuxer.get(), out);
    EXPECT_FALSE(entry.IsNotDemuxer(out));
    TsDemuxer other;
    EXPECT_TRUE(entry.IsNotDemuxer(&other));
    entry.Close();
    EXPECT_EQ(KU_E_UNEXPECTED, entry.GetDemuxer(&out));
    EXPECT_FALSE(entry.ComparePath(u"/media/Clip.m2ts"));
}

TEST(TsReaderService, PooledReadWaitsForARelease)
{
    const std::string path = containertest::Make("pool-wait.ts", "-c:v mpeg2video -an -f mpegts");
    ASSERT_FALSE(path.empty()) << "ffmpeg";
    TsReaderService service;
    ASSERT_EQ(0, service.Init(std::shared_ptr<IPEVideoDecoderPool>(reinterpret_cast<IPEVideoDecoderPool*>(1),
                                                                   [](IPEVideoDecoderPool*) {})));
    TsProbeCache* probes = nullptr;
    ASSERT_EQ(0, service.GetProbeCache(&probes));
    const _KuString file = Wide(path);
    // All three busy, each far from the others.
    TsDemuxer* held[DemuxerTable::kEntries] = {};
    for (int i = 0; i < DemuxerTable::kEntries; ++i)
    {
        ASSERT_EQ(0, service.Table()->Acquire(file, *probes, uint64_t(i) * 100, 0, &held[i]));
        ASSERT_NE(nullptr, held[i]);
    }
    std::promise<HRESULT> result;
    std::future<HRESULT> done = result.get_future();
    std::thread reader([&] {
        DecodedFrameInfo info;
        result.set_value(service.ReadVideoFramePooled(file, 40, 0, nullptr, &info));
    });
    EXPECT_EQ(std::future_status::timeout, done.wait_for(std::chrono::milliseconds(100)));
    ASSERT_EQ(0, service.Table()->Release(held[1]));
    const bool finished = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!finished)
    {
        service.Table()->Release(held[0]); // lets the reader end
        service.Table()->Release(held[2]);
    }
    reader.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(0, done.get());
    // The freed demultiplexer read on to the frame after 40.
    TsDemuxer* next = nullptr;
    ASSERT_EQ(0, service.Table()->Acquire(file, *probes, 41, 0, &next));
    EXPECT_EQ(held[1], next);
    EXPECT_EQ(41u, next->NextFrame());
}
