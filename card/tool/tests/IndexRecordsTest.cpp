// Index files and timecode and capture records.
#include "engines/CIndex.h"
#include "engines/TimecodeRecords.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// I P B B P B B (frames), then a second GOP.
void AddStream(CIndex& index)
{
    const struct { int type; int size; } pictures[] = {{1, 1000}, {2, 400}, {3, 100}, {3, 120}, {2, 380}, {3, 90},
                                                       {3, 95},   {1, 990}, {2, 410}, {3, 80}};
    int n = 0;
    for (const auto& p : pictures) {
        index.AddPicture(p.type | 0x30, p.size, 100 + n, 50 - n);
        ++n;
    }
}

} // namespace

TEST(CardToolIndex, WrittenAndReadBack)
{
    tooltest::StdoutCapture quiet;
    CIndex index;
    index.m_LogLevel = 0;
    EXPECT_EQ(index.Write(nullptr), 1) << "no name yet";
    EXPECT_FALSE(std::filesystem::exists(".idx"));
    AddStream(index);
    index.CloseGop();
    ASSERT_EQ(index.Gops().size(), 2u);
    EXPECT_EQ(index.Gops()[0].leadingB, 2u);
    EXPECT_EQ(index.Gops()[0].fieldCount, 14u);
    EXPECT_EQ(index.Gops()[0].byteSize, 2185u);
    EXPECT_EQ(index.Gops()[1].startOffset, 2185u);
    EXPECT_EQ(index.Gops()[1].position, 7u) << "frames before it, when written";
    EXPECT_EQ(index.Gops()[0].minParam2, 44u);
    ASSERT_EQ(index.Write("stream"), 0);

    CIndex back;
    int latest = -1;
    ASSERT_EQ(back.Read("stream", &latest), 2);
    EXPECT_EQ(latest, 1);
    ASSERT_EQ(back.Gops().size(), 2u);
    for (size_t g = 0; g < 2; ++g) {
        const IndexGop &a = index.Gops()[g], &b = back.Gops()[g];
        EXPECT_EQ(a.startOffset, b.startOffset);
        EXPECT_EQ(a.fieldCount, b.fieldCount);
        ASSERT_EQ(a.pictures.size(), b.pictures.size());
        for (size_t k = 0; k < a.pictures.size(); ++k) {
            EXPECT_EQ(a.pictures[k].type, b.pictures[k].type);
            EXPECT_EQ(a.pictures[k].size, b.pictures[k].size);
            EXPECT_EQ(a.pictures[k].param1, b.pictures[k].param1);
            EXPECT_EQ(a.pictures[k].param2, b.pictures[k].param2);
            EXPECT_EQ(b.pictures[k].structure, 3);
        }
    }
    EXPECT_EQ(back.Gops()[1].position, 14u) << "fields before it, when read";

    // The cursor walks every picture, then stops, or wraps in loop mode.
    int steps = 0;
    while (back.NextPicture() == 0 && steps < 100)
        ++steps;
    EXPECT_EQ(steps, 9);
    int g = -1, p = -1;
    EXPECT_EQ(back.CheckPosition(&g, &p), 0);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(p, 2);
    back.m_Loop = 1;
    EXPECT_EQ(back.NextPicture(), 0);
    EXPECT_EQ(back.GopIndex(), 0);
    int gop = 2, pic = 0;
    EXPECT_EQ(back.CheckPosition(&gop, &pic), 1);
    gop = 0;
    pic = 7;
    EXPECT_EQ(back.CheckPosition(&gop, &pic), 2);
}

TEST(CardToolIndex, OddStreamsAndFiles)
{
    tooltest::StdoutCapture quiet;
    {
        CIndex index;
        index.AddPicture(0x32, 500, 0, 9);   // a P picture opens the first GOP
        index.AddPicture(0x33, 100, 0, 7);
        index.CloseGop();
        ASSERT_EQ(index.Gops().size(), 1u);
        EXPECT_EQ(index.Gops()[0].pictures.size(), 2u);
        EXPECT_EQ(index.Gops()[0].minParam2, 7u);
        ASSERT_EQ(index.Write("first"), 0);
    }
    // Cut short: the last GOP keeps the pictures that were read.
    std::string bytes = tooltest::ReadFileText("first.idx");
    tooltest::WriteFileText("cut.idx", bytes.substr(0, bytes.size() - 10));
    CIndex cut;
    ASSERT_EQ(cut.Read("cut", nullptr), 1);
    EXPECT_EQ(cut.Gops()[0].pictures.size(), 1u);
    EXPECT_EQ(cut.Gops()[0].byteSize, 500u);

    // The 2006 version ignores the structure word.
    std::string old = bytes;
    const uint32_t v2006 = CIndex::kVersion2006;
    std::memcpy(&old[4], &v2006, 4);
    old[16 + 16 + 12] = 1;
    tooltest::WriteFileText("old.idx", old);
    CIndex oldIndex;
    int latest = -1;
    ASSERT_EQ(oldIndex.Read("old", &latest), 1);
    EXPECT_EQ(latest, 0);
    EXPECT_EQ(oldIndex.Gops()[0].pictures[0].structure, 3);

    std::string bad = bytes;
    bad[5] = 0x55;
    tooltest::WriteFileText("bad.idx", bad);
    CIndex badIndex;
    EXPECT_EQ(badIndex.Read("bad", nullptr), -1);
    EXPECT_TRUE(badIndex.Gops().empty());
    bad = bytes;
    bad[0] = 'X';
    tooltest::WriteFileText("bad.idx", bad);
    EXPECT_EQ(badIndex.Read("bad", nullptr), -1);
    EXPECT_EQ(badIndex.Read("missing", nullptr), -1);

    // The 2005 version: one word per picture.
    std::string v2005 = "BRIS";
    const uint32_t version = CIndex::kVersion2005;
    v2005.append(reinterpret_cast<const char*>(&version), 4);
    const uint64_t offset = 0;
    const uint32_t minimum = 3;
    const uint16_t reserved = 0;
    const int16_t fields = 4;
    v2005.append(reinterpret_cast<const char*>(&offset), 8);
    v2005.append(reinterpret_cast<const char*>(&minimum), 4);
    v2005.append(reinterpret_cast<const char*>(&reserved), 2);
    v2005.append(reinterpret_cast<const char*>(&fields), 2);
    for (uint32_t word : {0x40000100u, 0xC0000080u}) // I 256 bytes, B 128 bytes
        v2005.append(reinterpret_cast<const char*>(&word), 4);
    tooltest::WriteFileText("v2005.idx", v2005);
    CIndex plain;
    ASSERT_EQ(plain.Read("v2005", nullptr), 1);
    EXPECT_EQ(plain.Gops()[0].pictures.size(), 2u);
    EXPECT_EQ(plain.Gops()[0].byteSize, 384u);
    EXPECT_EQ(plain.TotalFields(), 4u);

    CIndex named;
    tooltest::WriteFileText("gone.idx", "x");
    EXPECT_EQ(named.SetFileName("gone"), 0);
    EXPECT_FALSE(std::filesystem::exists("gone.idx"));
    EXPECT_NE(named.SetFileName("gone"), 0) << "nothing left to delete";
    CIndex nameless;
    EXPECT_EQ(nameless.SetFileName(nullptr), 1);
}

TEST(CardToolRecords, NextTimecode)
{
    const struct { uint32_t tc; int rate, drop; uint32_t next; } cases[] = {
        {0x173B3B1D, 30, 0, 0x00000000},  // 23:59:59:29
        {0x00003B1D, 30, 1, 0x00010002},  // 00:00:59:29 -> 00:01:00:02
        {0x00093B1D, 30, 1, 0x000A0000},  // 00:09:59:29 -> 00:10:00:00
        {0x0A000005, 60, 0, 0x0A000085},  // second picture of the pair
        {0x0A000085, 60, 0, 0x0A000006},
        {0x0A000085, 50, 0, 0x0A000006},
        {0x0A000018, 25, 0, 0x0A000100},
        {0xC0000003, 30, 0, 0x00000004},  // the card's flags are not carried
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextTimecode(c.tc, c.rate, c.drop), c.next) << std::hex << c.tc;
}

TEST(CardToolRecords, AncillaryTimecodes)
{
    // 12:34:56:21 with drop frame, field mark in word 6, user bits 0x87654321.
    uint8_t w[16] = {};
    const int digits[8] = {1, 2, 6, 5, 4, 3, 2, 1};
    for (int i = 0; i < 8; ++i)
        w[2 * i] = static_cast<uint8_t>(digits[i] << 4);
    w[2] |= 0x40;
    w[6] |= 0x80;
    const uint32_t user = 0x87654321;
    for (int i = 0; i < 8; ++i)
        w[2 * i + 1] = static_cast<uint8_t>(((user >> (4 * i)) & 0xF) << 4 | (i == 0 ? 8 : 0));
    int flags = 0;
    uint32_t bits = 0;
    EXPECT_EQ(DecodeAtc(w, &flags, &bits, 0), 0x0C223815u);
    EXPECT_EQ(flags, 0x1 | 0x10 | 0x20);
    EXPECT_EQ(bits, user);
    EXPECT_EQ(DecodeAtc(w, &flags, nullptr, 1), 0x0C223815u);
    EXPECT_EQ(flags & 0x20, 0) << "the 50 Hz family takes the mark from word 14";

    std::vector<uint8_t> area(kAncillaryAreaBytes, 0);
    uint32_t first = 0xFFFFFFFF, second = 0xFFFFFFFF;
    int f1 = 0, f2 = 0;
    EXPECT_EQ(ReadAtcPair(area.data(), 0, 1, &first, &f1, &second, &f2), -1);
    area[4] = 2;
    area[16 + 1] = area[16 + 2] = 0x60;
    std::memcpy(&area[256], w, 16);
    EXPECT_EQ(ReadAtcPair(area.data(), 0, 1, &first, &f1, &second, &f2), 0);
    EXPECT_EQ(first, 0x0C223815u);
    EXPECT_EQ(second, 0xFFFFFFFFu) << "no second packet";
}

TEST(CardToolRecords, AumRecords)
{
    std::vector<uint8_t> anc(kAncillaryAreaBytes, 0), audio(256 + 2 * 6144, 0);
    std::vector<uint8_t> out(16 + 24 * 8 + 24 * 256 + 4096 + 2 * 6144, 0xEE);
    EXPECT_EQ(BuildAumRecord(out.data(), anc.data(), audio.data(), 0, static_cast<uint32_t>(audio.size())), 0u);
    EXPECT_EQ(out[0], 0);
    // Mode 2: an empty slot between two packets is skipped.
    anc[0] = 2;
    anc[4] = 2;
    anc[16 + 6] = 40;            // slot 0: 40 bytes -> 64
    anc[16 + 2 * 8 + 6] = 10;    // slot 2: 10 bytes -> 32
    std::memset(&anc[256], 0xA1, 256);
    std::memset(&anc[512], 0xA2, 256);
    audio[0] = 1;
    audio[16] = 0x11;
    audio[16 + 6] = 0x00;
    audio[16 + 7] = 0x02;        // 512 bytes (little-endian 0x0200)
    std::memset(&audio[256], 0xB1, 512);
    const uint32_t length = BuildAumRecord(out.data(), anc.data(), audio.data(), 0, static_cast<uint32_t>(audio.size()));
    const uint32_t ancBytes = 2 * 8 + 64 + 32, audioBytes = 2 * 8 + 512;
    EXPECT_EQ(length, 16 + ancBytes + audioBytes);
    uint32_t word = 0;
    std::memcpy(&word, &out[8], 4);
    EXPECT_EQ(word, ancBytes);
    std::memcpy(&word, &out[12], 4);
    EXPECT_EQ(word, audioBytes);
    EXPECT_EQ(out[16 + 16], 0xA1);
    EXPECT_EQ(out[16 + 16 + 64], 0xA2) << "the second packet from the next payload slot";
    EXPECT_EQ(out[16 + ancBytes + 16], 0xB1);
    EXPECT_EQ(BuildAumRecord(nullptr, anc.data(), audio.data(), 0, static_cast<uint32_t>(audio.size())), length);
    // Mode 0: empty slots count as packets of length 0.
    anc[4] = 0;
    EXPECT_EQ(BuildAumRecord(nullptr, anc.data(), audio.data(), 0, static_cast<uint32_t>(audio.size())),
              16 + 2 * 8 + 64 + audioBytes);
    // Blocks never read past the area.
    audio[0] = 200;
    for (int k = 0; k < 30; ++k)
        audio[16 + 8 * k + 7] = 0x80;
    const uint32_t bounded = BuildAumRecord(out.data(), anc.data(), audio.data(), 0, static_cast<uint32_t>(audio.size()));
    EXPECT_LE(bounded, out.size());
}

TEST(CardToolRecords, Microseconds)
{
    const uint64_t f = CounterFrequency();
    EXPECT_EQ(ElapsedMicroseconds(0, f), 1000000u);
    EXPECT_EQ(ElapsedMicroseconds(5, 5 + f * 3600), 3600000000ull) << "an hour does not overflow";
}
