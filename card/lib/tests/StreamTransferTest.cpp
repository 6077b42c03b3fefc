// Encoded pictures queued for the caller with a byte and record budget,
// the pushed-picture count of a decoder feed, and the timecode and rate
// helpers.
#include "StreamTransfer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void encode(qtx60::CEncTrans& t, uint32_t size, uint32_t picture, uint32_t flags = 0)
{
    t.OnEncoded(nullptr, 0x100000 + picture * 0x1000, size, nullptr, 0, 0x31, 7, picture, 8, flags);
}

} // namespace

TEST(CardEncodedQueue, OldestDroppedWhenBytesExceedTheArea)
{
    qtx60::CEncTrans t;
    t.Reset(1, 0x1380000, nullptr, nullptr, nullptr);
    for (uint32_t i = 0; i < 19; ++i)
        encode(t, 0x100000, i);
    EXPECT_EQ(t.Lost(), 0u);
    EXPECT_EQ(t.QueuedBytes(), 0x1300000u);
    encode(t, 0x100000, 19);
    EXPECT_EQ(t.Lost(), 1u);
    EXPECT_EQ(t.QueuedBytes(), 0x1300000u);
    qtx60::EncodedPictureRecord r{};
    EXPECT_EQ(t.Take(&r), 19u);
    EXPECT_EQ(r.words[11], 1u) << "picture 0 was dropped";
    EXPECT_EQ(r.words[1], 0x101000u);
    EXPECT_EQ(r.words[9], 0x31u);
    EXPECT_EQ(t.QueuedBytes(), 0x1200000u);
}

TEST(CardEncodedQueue, SixtySixthRecordDropsExactlyOne)
{
    qtx60::CEncTrans t;
    t.Reset(0, 0x10000000, nullptr, nullptr, nullptr);
    for (uint32_t i = 0; i < 65; ++i)
        encode(t, 100, i);
    EXPECT_EQ(t.Lost(), 0u);
    EXPECT_EQ(t.Peek(nullptr), 65u);
    encode(t, 100, 65);
    EXPECT_EQ(t.Lost(), 1u);
    uint32_t size = 0;
    EXPECT_EQ(t.Peek(&size), 65u);
    EXPECT_EQ(size, 100u);
}

TEST(CardEncodedQueue, TakeOnEmptyLeavesRecordAndEndFlagPasses)
{
    qtx60::CEncTrans t;
    t.Reset(0, 0x1000000, nullptr, nullptr, nullptr);
    qtx60::EncodedPictureRecord r;
    std::memset(&r, 0xAB, sizeof r);
    EXPECT_EQ(t.Take(&r), 0u);
    EXPECT_EQ(r.words[0], 0xABABABABu);
    EXPECT_FALSE(t.WaitForRecord(1));

    // Part sizes come from the info block in bits.
    uint8_t info[88] = {};
    const uint32_t words[4] = {11, 12, 13, 14}, bits[3] = {80, 81, 8000};
    std::memcpy(info, words, 16);
    std::memcpy(info + 60, bits, 12);
    t.OnEncoded(nullptr, 0x200000, 5000, info, 88, 1, 0, 3, 0, 0x100);
    t.OnEncoded(nullptr, 0xFFFFFFFF, 0, nullptr, 0, 0, 0, 0, 0, 1);
    ASSERT_TRUE(t.WaitForRecord(1));
    ASSERT_EQ(t.Take(&r), 2u);
    EXPECT_EQ(r.words[3], 10u);
    EXPECT_EQ(r.words[4], 11u);
    EXPECT_EQ(r.words[5], 1000u);
    EXPECT_EQ(r.words[6], 5000u - 1021u);
    EXPECT_EQ(r.words[7], 11u);
    EXPECT_EQ(r.words[14], 14u);
    ASSERT_EQ(t.Take(&r), 1u);
    EXPECT_EQ(r.words[15], 1u) << "end of stream";
    EXPECT_EQ(t.Taken(), 2u);
}

TEST(CardDecoderFeed, CallerToldWhenPushedPicturesRunOut)
{
    static int calls;
    calls = 0;
    uint32_t record[8] = {};
    qtx60::CDecTrans feed;
    feed.Reset([](void*) { ++calls; }, record);
    feed.Pushed();
    feed.Pushed();   // three pending
    uint32_t size = 77;
    EXPECT_EQ(feed.Read(nullptr, nullptr, &size, nullptr), 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(record[6], 2u);
    EXPECT_EQ(calls, 0);
    record[7] = 1;   // notify on every request
    feed.Read(nullptr, nullptr, &size, nullptr);
    EXPECT_EQ(calls, 1);
    record[7] = 0;
    feed.Read(nullptr, nullptr, &size, nullptr);
    EXPECT_EQ(record[6], 0u);
    EXPECT_EQ(calls, 2) << "none left";
}

TEST(CardStreamHelpers, TimecodeAndRates)
{
    EXPECT_EQ(qtx60::ToBcdTimecode(0x17263B1D), 0x23385929u);
    EXPECT_EQ(qtx60::ToBcdTimecode(0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(qtx60::ToBcdTimecode(0xC0C0C0C0), 0u) << "bits 6 and 7 dropped";
    struct Case
    {
        uint32_t id;
        int32_t rateClass, rateCode;
    };
    for (Case c : {Case{6, -1, 9}, Case{15, -1, -1}, Case{2, 0, 2}, Case{3, 1, 3}, Case{5, 1, 3}})
    {
        EXPECT_EQ(qtx60::GetRateClass(c.id), c.rateClass) << c.id;
        EXPECT_EQ(qtx60::GetRateCode(c.id), c.rateCode) << c.id;
    }
}
