// Board set-up on the simulated firmware: default memory maps, the first
// version query, system initialisation records, the stored initial format,
// module boot, register reads, the codec DRAM check.
#include "BoardRig.h"

using namespace libtest;

namespace {

using Region = std::pair<uint32_t, uint32_t>;

// The 192-byte memory-map payload: 24 regions, unset ones all ones.
std::vector<uint8_t> mapPayload(const std::vector<std::pair<int, Region>>& regions)
{
    std::vector<uint8_t> bytes(192, 0xFF);
    for (const auto& [index, region] : regions) {
        std::memcpy(bytes.data() + 8 * index, &region.first, 4);
        std::memcpy(bytes.data() + 8 * index + 4, &region.second, 4);
    }
    return bytes;
}

} // namespace

TEST(CardSystemMng, SetupSendsTheDefaultMemoryMapOfEachBoard)
{
    struct Case
    {
        uint16_t id;
        std::vector<std::pair<int, Region>> regions;
    };
    std::vector<std::pair<int, Region>> qtx;
    for (int k = 0; k < 4; ++k)
        qtx.push_back({4 + k, {0x5000000 + k * 0x400000, 0x400000}});      // audio output rings
    for (int k = 0; k < 4; ++k)
        qtx.push_back({8 + k, {0x6000000 + k * 0x1000000, 0x1000000}});    // video output regions
    for (int k = 0; k < 12; ++k)
        qtx.push_back({12 + k, {0xA000000 + k * 0x4000000, 0x4000000}});   // video buffers
    const Case cases[] = {
        {0x90C0, qtx},
        {0x9091,
         {{2, {0x5C00000, 0x200000}},
          {3, {0x5E00000, 0x200000}},
          {4, {0x8000000, 0x2000000}},
          {5, {0xA000000, 0x2000000}},
          {6, {0xC000000, 0x2000000}},
          {7, {0xE000000, 0x2000000}},
          {8, {0x1000000, 0x6000000}},   // output regions: size, then base
          {9, {0x1000000, 0x7000000}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        BoardRig b(c.id);
        ASSERT_EQ(b.initialise(), 0u);
        EXPECT_EQ(b.firmware.memoryMap(), mapPayload(c.regions));
        EXPECT_EQ(b.firmware.count(0x2004), 1u) << "one version query";
        EXPECT_NE(b.system().Chips(), nullptr) << "chip manager made with the system information";
        EXPECT_EQ(b.system().Chips()->ChipCount(), c.id == 0x90C0 ? 4u : 2u);
    }
}

TEST(CardSystemMng, OverlappingMapIsRefusedAndTouchingRegionsPass)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    uint32_t map[48] = {};
    for (int k = 0; k < 12; ++k) {
        map[2 * k] = 0xA000000 + k * 0x4000000;
        map[2 * k + 1] = 0x4000000;
    }
    for (int k = 0; k < 4; ++k) {
        map[24 + 2 * k] = 0x6000000 + k * 0x1000000;
        map[25 + 2 * k] = 0x1000000;
        map[32 + 2 * k] = 0x200000 + k * 0x1380000;   // chip areas, touching each other
        map[33 + 2 * k] = 0x1380000;
        map[40 + 2 * k] = 0x5000000 + k * 0x400000;
        map[41 + 2 * k] = 0x400000;
    }
    uint32_t before = b.firmware.count(0x2005);
    EXPECT_EQ(b.ctrl->SetMemoryMap(map), 0u);
    EXPECT_EQ(b.firmware.count(0x2005), before + 1);
    auto sent = b.firmware.memoryMap();
    ASSERT_EQ(sent.size(), 192u);
    EXPECT_EQ(wordAt(sent, 0), 0x200000u) << "chip 0's area leads the payload";
    EXPECT_EQ(wordAt(sent, 28), 0x1380000u);
    EXPECT_EQ(b.system().Chips()->AreaStart(3), 0x200000u + 3 * 0x1380000);
    // The last buffer region, the record's last pair, starting inside the
    // one before it.
    map[2 * 11] = 0x32000000 + 0x2000000;
    EXPECT_EQ(b.ctrl->SetMemoryMap(map), 0x88000007u);
    EXPECT_EQ(b.firmware.count(0x2005), before + 1) << "nothing sent";
}

TEST(CardSystemMng, InitRecordsFollowTheSystemFormat)
{
    struct Case
    {
        const char* name;
        uint32_t format, modeBits, nibbles;
        uint32_t system, fractional, options;
    };
    const Case cases[] = {
        {"1080i", 2, 1, 0x00, 2, 0xF, 0x0000},
        {"720p", 10, 1, 0x21, 10, 0xF, 0x2100},     // mode 1: the 720 line system
        {"1080p 3G", 33, 0, 0x00, 32, 0x0, 0x0000}, // scan kind 4 takes the row before
        {"2160p", 88, 0x1000, 0x12, 88, 0x0, 0x1000},  // 4K drops the low nibble
    };
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(b.ctrl->SetSystemFormat(c.format, c.modeBits, 0, 0, 255), 0u);
        ASSERT_EQ(b.ctrl->InitSystem(c.nibbles, 0x21, 0), 0u);
        auto r = b.firmware.initRecord();
        ASSERT_EQ(r.size(), 16u);
        EXPECT_EQ(r[0], 64u);
        EXPECT_EQ(r[1] & 0xFFFF, 0x2002u);
        std::vector<uint32_t> payload(r.begin() + 4, r.end());
        std::vector<uint32_t> expected = {0, c.system, c.format, c.format, c.format, 0, c.fractional,
                                          0x21, 0x21, 0, 0, c.options};
        EXPECT_EQ(payload, expected);
    }
    EXPECT_EQ(b.system().Chips()->GetChipMode(0), 1);
    EXPECT_EQ(b.system().Chips()->GetChipMode(1), 2);
}

TEST(CardSystemMng, InitWithFlagsOneAndTheReferenceLock)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    // Locked to an HD reference: mode 3 asks for the lock, which
    // configuration done does not report.
    ASSERT_EQ(b.ctrl->SetSystemFormat(3, 0, 0, 0, 3), 0u);
    EXPECT_EQ(b.ctrl->InitSystem(0, 0x1, 1), 0x08000004u);
    auto r = b.firmware.initRecord();
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(r[4 + 7], 0xFFFFu);
    EXPECT_EQ(r[4 + 8], 0u);
    EXPECT_EQ(r[4 + 4], 3u);
    EXPECT_EQ(r[4 + 5], 3u);
    b.firmware.setReferenceLocked(true);
    ASSERT_EQ(b.ctrl->SetSystemFormat(3, 0, 0, 0, 3), 0u);
    EXPECT_EQ(b.ctrl->InitSystem(0, 0x1, 0), 0u);
    ASSERT_EQ(b.ctrl->SetSystemFormat(3, 0, 0, 0, 255), 0u);
    b.firmware.setReferenceLocked(false);
    EXPECT_EQ(b.ctrl->InitSystem(0, 0x1, 0), 0u) << "free run asks for no lock";
}

TEST(CardSystemMng, InitialFormatReadsTheStoredRecord)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    uint32_t format = 0;
    EXPECT_EQ(b.ctrl->GetInitialFormat(&format), 0u);
    EXPECT_EQ(format, 0x73u) << "nothing stored";
    EXPECT_EQ(b.ctrl->GetInitialFormat(nullptr), 0x88000007u);
    EXPECT_EQ(b.log.count("Failed to get init"), 1);
    ASSERT_EQ(b.ctrl->SetSystemFormat(10, 1, 0, 0, 255), 0u);
    ASSERT_EQ(b.ctrl->InitSystem(0x21, 0, 0), 0u);
    EXPECT_EQ(b.ctrl->GetInitialFormat(&format), 0u);
    EXPECT_EQ(format, 10u | 1u << 8 | 0x21u << 12);
}

TEST(CardSystemMng, InitWithoutAnswerTimesOutAndStillUpdatesTheManagers)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    ShortWaits waits(30);
    b.firmware.setSilent(0x2002, true);
    EXPECT_EQ(b.ctrl->InitSystem(0, 0x2, 0), 0x88000002u);
    EXPECT_EQ(b.log.count("ERR INIT TIMEOUT"), 1);
    EXPECT_EQ(b.system().Signal().refFormat, 0xFF);
    EXPECT_EQ(b.system().Signal().portMode[0], 2);
    EXPECT_EQ(b.system().Video()->ChipPortMode(0), 2u);
}

TEST(CardSystemMng, ModuleBootOfChipsInModeZeroFails)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    EXPECT_EQ(b.system().BootModules(0x10), 0x88000005u);
    EXPECT_EQ(b.log.count("Err: Unknown MDL(1) BOOT. Type=00000010 Cfg=00000000"), 1);
    // With flags bit 1 the chips are assigned first, then booted from a
    // rebuilt record (nothing stored yet).
    uint32_t before = b.firmware.count(0x2002);
    EXPECT_EQ(b.ctrl->InitSystem(0, 0x31, 2), 0u);
    EXPECT_EQ(b.firmware.count(0x2002), before + 1);
    auto r = b.firmware.initRecord();
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(r[4], 1u);
    EXPECT_EQ(r[4 + 1], 2u);
    EXPECT_EQ(r[4 + 5], 0x21u);
    EXPECT_EQ(r[4 + 7], 0x41u) << "chip 0 boots with chip 1, released to serve it";
    EXPECT_EQ(r[4 + 11] & 0xFF, 1u);
}

namespace {

// The firmware's system information record as it answers now.
std::vector<uint8_t> SystemInformation(simcard::SimFirmware& firmware)
{
    const auto answers = firmware.command({16, 0x2004, 0xFFFFFFFF, 0xFFFFFFFF});
    if (answers.empty())
        return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(answers[0].data());
    return std::vector<uint8_t>(bytes, bytes + 4 * answers[0].size());
}

} // namespace

TEST(CardSystemMng, VersionOfTheQtx60CarriesTheSystemInformation)
{
    BoardRig b(0x90C0);
    // Card state that makes the words of the record differ from one another:
    // versions and flags in the version blocks, a serial, temperatures.
    const uint8_t normal[0x19] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1};
    const uint8_t backup[3] = {4, 5, 6}, serial[4] = {0, 0, 0x30, 0x39};
    b.rig.card->writeFlash(0, 0x380000, normal, sizeof normal);
    b.rig.card->writeFlash(0, 0x780000, backup, sizeof backup);
    b.rig.card->writeFlash(0, 0x700000, serial, sizeof serial);
    b.firmware.setTemperatures(0, 61, 52);
    ASSERT_EQ(b.initialise(), 0u);
    uint32_t id = 0, count = 0;
    uint8_t version[264] = {};
    ASSERT_EQ(b.ctrl->GetVersion(&id, &count, version), 0u);
    EXPECT_EQ(id, 0x90C0u);
    EXPECT_EQ(count, 52u);
    const std::vector<uint8_t> fw = SystemInformation(b.firmware);
    ASSERT_EQ(fw.size(), 0xB0u);
    std::vector<uint8_t> v(version, version + 264);
    struct Pair
    {
        uint32_t from, to;
    };
    const Pair pairs[] = {{24, 20}, {48, 4}, {52, 8}, {28, 28}, {0x94, 24}, {0x90, 36}, {0x38, 40}, {0x3C, 108},
                          {0x50, 44}, {0x44, 48}, {0x74, 76}, {0x80, 80}, {0x5C, 52}, {0x98, 84}, {0xAC, 104}};
    for (const auto& p : pairs)
        EXPECT_EQ(wordAt(v, p.to), wordAt(fw, p.from)) << "result offset " << p.from;
    EXPECT_EQ(wordAt(v, 4), 0x01020300u) << "normal version from its block";
    EXPECT_EQ(wordAt(v, 8), 0x04050600u) << "backup version from its block";
    EXPECT_EQ(wordAt(v, 20), 12345u) << "serial";
    EXPECT_EQ(wordAt(v, 36), 52u) << "i.MX6 temperature";
    EXPECT_EQ(wordAt(v, 0), 0x40u);
    EXPECT_EQ(v[244], 0x01u) << "byte 0x20";
    EXPECT_EQ(v[246], 0x01u) << "byte 0x21";
    EXPECT_EQ(v[245], 0x00u) << "byte 0x22";
    for (int i = 248; i <= 252; ++i)
        EXPECT_EQ(v[i], 0x01u) << "byte 0x24 at " << i;
}

TEST(CardSystemMng, VersionWordsOfOtherBoardsStayWithinTheCallersCount)
{
    BoardRig b(0x9091);
    const uint8_t normal[3] = {7, 8, 9}, backup[3] = {10, 11, 12}, serial[4] = {0, 0, 1, 0};
    b.rig.card->writeFlash(0, 0x3D00000, normal, sizeof normal);
    b.rig.card->writeFlash(0, 0x1D00000, backup, sizeof backup);
    b.rig.card->writeFlash(0, 0x700000, serial, sizeof serial);
    b.firmware.setFanCount(3);
    ASSERT_EQ(b.initialise(), 0u);
    uint32_t id = 0;
    uint32_t out[16];
    std::fill(std::begin(out), std::end(out), 0xEEEEEEEE);
    uint32_t count = 4;
    ASSERT_EQ(b.ctrl->GetVersion(&id, &count, out), 0u);
    EXPECT_EQ(id, 2u) << "the kind word";
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(out[0], 0x07080900u) << "result word 48: the normal version block";
    EXPECT_EQ(out[1], 0x0A0B0C00u) << "result word 52: the backup version block";
    EXPECT_EQ(out[2], 0x01000E91u | 0x10000000u) << "result word 56, selection byte 96 is 1";
    EXPECT_EQ(out[3], 0x01000F91u) << "selection byte 97 is not 1";
    EXPECT_EQ(out[4], 0xEEEEEEEEu) << "past the caller's count";
    count = 16;
    ASSERT_EQ(b.ctrl->GetVersion(&id, &count, out), 0u);
    EXPECT_EQ(count, 14u) << "twelve further words and two";
    EXPECT_EQ(out[12], 256u) << "result word 24: the serial block";
    EXPECT_EQ(out[13], 0x01000300u) << "result word 28: fan count 3, normal image";
}

TEST(CardSystemMng, RegisterReadsOneAtATime)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    b.firmware.setRegisterBytes(0x100, {1, 2, 3, 4, 5});
    uint8_t data[5] = {};
    ASSERT_EQ(b.ctrl->ReadData(0x100, 5, data), 0u);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(b.ctrl->ReadData(0x100, 0, data), 0x88000007u);
    EXPECT_EQ(b.ctrl->ReadData(0x100, 129, data), 0x88000007u);

    // An answer longer than a result can hold, or shorter than asked, is
    // not taken.
    ShortWaits waits(100);
    b.firmware.setSilent(0x2061, true);
    for (uint32_t value : {233u, 3u}) {
        std::thread late([&] {
            cardtest::eventually([&] { return b.firmware.count(0x2061) >= 2; });
            std::vector<uint32_t> answer(64, 0);
            answer[0] = 256;
            answer[1] = 16 | 0x20 << 8 | 0xFFu << 24;
            answer[5] = value;
            b.rig.card->injectResult(answer);
        });
        EXPECT_EQ(b.ctrl->ReadData(0x100, 4, data), 0x88000009u) << value;
        late.join();
    }
    uint32_t first = 0;
    std::thread reader([&] { first = b.ctrl->ReadData(0x100, 4, data); });
    ASSERT_TRUE(cardtest::eventually([&] { return b.firmware.count(0x2061) == 4; }));
    EXPECT_EQ(b.ctrl->ReadData(0x100, 4, data), 0xC0000009u) << "a read is pending";
    reader.join();
    EXPECT_EQ(first, 0x88000009u);
    EXPECT_EQ(b.log.count("ERR RD REG TIMEOUT"), 3);
}

TEST(CardSystemMng, CodecDramCheck)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    EXPECT_EQ(b.ctrl->CheckCodecDram(0), 0u);
    b.firmware.setDramFault(0x30);
    EXPECT_EQ(b.ctrl->CheckCodecDram(0), 0x88000010u);
    EXPECT_EQ(b.ctrl->CheckCodecDram(0x10), 0x30u) << "raw result for a chip mode";
    EXPECT_EQ(b.ctrl->CheckCodecDram(1), 0u) << "no answer awaited";
    ShortWaits waits(30);
    b.firmware.setSilent(0x200B, true);
    EXPECT_EQ(b.ctrl->CheckCodecDram(0), 0x88000009u);
    EXPECT_EQ(b.log.count("ERR CHECK CODEC DRAM TIMEOUT"), 1);
}

TEST(CardSystemMng, SetupWithoutVersionAnswerFails)
{
    ShortWaits waits(30);
    BoardRig b(0x90C0);
    b.firmware.setSilent(0x2004, true);
    EXPECT_EQ(b.initialise(), 0x88000006u);
    EXPECT_EQ(b.log.count("ERR NO RESPONSE"), 1);
}
