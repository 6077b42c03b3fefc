#include <gtest/gtest.h>

#include <vector>

#include "CLumriAudioFormat.h"
#include "CLumriSampleMap.h"

namespace {

CLumriAudioFormat Format(uint64_t codec, uint32_t bytesPerPack, uint64_t samples = 2500)
{
    CLumriAudioFormat f;
    f.SetAudioCodecFlag(codec);
    f.SetChannelCount(2);
    f.SetBitsPerSample(16);
    f.SetBytesPerPack(bytesPerPack);
    f.SetSampleCount(samples);
    return f;
}

// Packets of 1000, 1000 and 500 samples from sample 0.
CLumriVariableSamplePacketSizeMap ThreePackets()
{
    CLumriVariableSamplePacketSizeMap map;
    map.AddSamplePacket(0, 10000, 1000, 4000, 0, 0);
    map.AddSamplePacket(1000, 20000, 1000, 4000, 0, 0);
    map.AddSamplePacket(2000, 30000, 500, 2000, 0, 0);
    return map;
}

TEST(SampleMap, FixedMapNeverCrossesAPacket)
{
    const CLumriFixedSamplePacketSizeMap map(1000, 0, 1024, 8192, 10);
    const CLumriAudioFormat format = Format(CLumriAudioFormat::kCodecPcm, 4, 10240);
    CLumriPacketIndex packet;
    ASSERT_TRUE(map.GetFirstPacketForSamples(format, 1500, 3000, packet));
    EXPECT_EQ(packet.GetSampleNumber(), 1500);
    EXPECT_EQ(packet.GetPacketStart(), 1000 + 8192 + 4 * 476);
    EXPECT_EQ(packet.GetSampleCount(), 548);
    EXPECT_EQ(packet.GetPacketSize(), 2192);
    EXPECT_FALSE(map.GetFirstPacketForSamples(format, 10240, 10300, packet));
    EXPECT_EQ(map.GetSampleCount(), 10240);

    // Packets of no samples find nothing instead of dividing by zero.
    const CLumriFixedSamplePacketSizeMap empty(1000, 0, 0, 8192, 10);
    EXPECT_FALSE(empty.GetFirstPacketForSamples(format, 0, 100, packet));
}

TEST(SampleMap, VariableMapLookups)
{
    const CLumriVariableSamplePacketSizeMap map = ThreePackets();
    const struct
    {
        int64_t sample;
        uint32_t packet;
    } lookups[] = {{0, 0}, {999, 0}, {1000, 1}, {2499, 2}, {2500, kPacketNotFound},
                   {-1, kPacketNotFound}};
    for (const auto& l : lookups)
        EXPECT_EQ(map.GetPacketIndexForSample(l.sample), l.packet) << l.sample;
    EXPECT_EQ(map.GetSampleCount(), 2500);
    EXPECT_EQ(map.GetLargestEntrySamples(), 1000u);
    EXPECT_EQ(map.GetAverageEntrySize(), 10000u / 3);

    CLumriPacketIndex packet;
    // Compressed: the whole packet, the wanted range inside it.
    ASSERT_TRUE(map.GetFirstPacketForSamples(Format(CLumriAudioFormat::kCodecAac, 0), 1200, 5000,
                                             packet));
    EXPECT_EQ(packet.GetPacketStart(), 20000);
    EXPECT_EQ(packet.GetPacketSize(), 4000);
    EXPECT_EQ(packet.GetStartSample(), 200);
    EXPECT_EQ(packet.GetEndSample(), 1000);
    EXPECT_EQ(packet.GetSampleCount(), 800);
    // PCM: bytes from the first wanted sample.
    ASSERT_TRUE(map.GetFirstPacketForSamples(Format(CLumriAudioFormat::kCodecPcm, 4), 1200, 1300,
                                             packet));
    EXPECT_EQ(packet.GetPacketStart(), 20000 + 4 * 200);
    EXPECT_EQ(packet.GetPacketSize(), 400);
    EXPECT_EQ(packet.GetStartSample(), 0);
    EXPECT_EQ(packet.GetEndSample(), 100);
    // A-law and mu-law count two per sample.
    ASSERT_TRUE(map.GetFirstPacketForSamples(Format(CLumriAudioFormat::kCodecALaw, 1), 0, 10,
                                             packet));
    EXPECT_EQ(packet.GetEndSample(), 20);
    EXPECT_FALSE(map.GetFirstPacketForSamples(Format(CLumriAudioFormat::kCodecPcm, 4), 5, 5, packet));

    ASSERT_TRUE(map.GetPacketForIndex(2, packet));
    EXPECT_EQ(packet.GetSampleNumber(), 2000);
    EXPECT_EQ(packet.GetPacketSize(), 2000);
    EXPECT_FALSE(map.GetPacketForIndex(3, packet));

    const CLumriVariableSamplePacketSizeMap none;
    EXPECT_EQ(none.GetPacketIndexForSample(0), kPacketNotFound);
    EXPECT_EQ(none.GetSampleCount(), 0);
}

// Maps that do not start at sample 0, or whose packets hold no samples, put
// the estimate outside the entries: the lookup still finds the packet.
TEST(SampleMap, LookupStaysInsideUnusualMaps)
{
    CLumriVariableSamplePacketSizeMap late;
    for (int i = 0; i < 8; ++i)
        late.AddSamplePacket(100000 + 10 * i, i * 40, 10, 40, 0, 0);
    EXPECT_EQ(late.GetPacketIndexForSample(100000), 0u);
    EXPECT_EQ(late.GetPacketIndexForSample(100075), 7u);
    EXPECT_EQ(late.GetPacketIndexForSample(99999), kPacketNotFound);

    CLumriVariableSamplePacketSizeMap uneven;
    uneven.AddSamplePacket(0, 0, 1, 4, 0, 0);
    uneven.AddSamplePacket(1, 4, 1000, 4000, 0, 0);
    uneven.AddSamplePacket(1001, 4004, 1, 4, 0, 0);
    uneven.AddSamplePacket(1002, 4008, 1, 4, 0, 0);
    EXPECT_EQ(uneven.GetPacketIndexForSample(1001), 2u);
    EXPECT_EQ(uneven.GetPacketIndexForSample(1002), 3u);
    EXPECT_EQ(uneven.GetPacketIndexForSample(500), 1u);

    CLumriVariableSamplePacketSizeMap silent;
    silent.AddSamplePacket(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(silent.GetPacketIndexForSample(0), kPacketNotFound);
}

TEST(SampleMap, AddSamplesMergesContiguousRuns)
{
    CLumriVariableSamplePacketSizeMap merged;
    merged.AddSamples(0, 100, 10, 40, false);
    merged.AddSamples(10, 140, 10, 40, false);
    EXPECT_EQ(merged.GetEntryCount(), 1u);
    EXPECT_EQ(merged.GetSampleCount(), 20);
    CLumriPacketIndex packet;
    ASSERT_TRUE(merged.GetPacketForIndex(0, packet));
    EXPECT_EQ(packet.GetPacketSize(), 80);

    // A gap in bytes, or asking for a separate packet, adds an entry.
    merged.AddSamples(20, 200, 10, 40, false);
    merged.AddSamples(30, 240, 10, 40, true);
    EXPECT_EQ(merged.GetEntryCount(), 3u);

    CLumriVariableSamplePacketSizeMap same;
    same.AddSamplePacket(0, 100, 20, 80, 1, 1);
    same.AddSamplePacket(20, 200, 10, 40, 0, 0);
    same.AddSamplePacket(30, 240, 10, 40, 0, 0);
    // The flag bits never count.
    EXPECT_TRUE(merged.IsEqual(&same));
    const CLumriFixedSamplePacketSizeMap fixed;
    EXPECT_FALSE(merged.IsEqual(&fixed));
    EXPECT_FALSE(merged.IsEqual(nullptr));
    const CLumriVariableSamplePacketSizeMap emptyA, emptyB;
    EXPECT_TRUE(emptyA.IsEqual(&emptyB));
}

TEST(SampleMap, GrowKeepsEntries)
{
    CLumriVariableSamplePacketSizeMap map;
    for (int i = 0; i < 5000; ++i)
        map.AddSamplePacket(i * 10, i * 40, 10, 40, 0, 0);
    EXPECT_EQ(map.GetCapacity(), 8192u);
    EXPECT_EQ(map.GetPacketIndexForSample(49999), 4999u);
    const CLumriVariableSamplePacketSizeMap copy(map);
    EXPECT_TRUE(copy.IsEqual(&map));
    map.Reset();
    EXPECT_EQ(map.GetEntryCount(), 0u);
    EXPECT_EQ(map.GetCapacity(), 8192u);
    EXPECT_EQ(copy.GetEntryCount(), 5000u);
}

TEST(SampleMap, IteratorWalksEachPacketOnce)
{
    const CLumriVariableSamplePacketSizeMap map = ThreePackets();
    const CLumriAudioFormat format = Format(CLumriAudioFormat::kCodecPcm, 4);
    CLumriSampleMapIterator it(&format, &map);
    CLumriPacketIndex packet;
    it.Init(0, 0);
    EXPECT_FALSE(it.GetNextPacket(packet));

    it.Init(500, 2200);
    std::vector<std::pair<int64_t, int64_t>> seen;
    for (int guard = 0; guard < 10 && it.GetNextPacket(packet); ++guard)
        seen.emplace_back(packet.GetSampleNumber(), packet.GetSampleCount());
    const std::vector<std::pair<int64_t, int64_t>> expected = {{500, 500}, {1000, 1000}, {2000, 200}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(it.MoreSamples());

    CLumriSampleMapIterator notStarted(&format, &map);
    EXPECT_FALSE(notStarted.GetNextPacket(packet));
}

} // namespace
