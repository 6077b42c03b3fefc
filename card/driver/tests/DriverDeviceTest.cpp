// Device model, control codes, claims and board reset of the card driver.
#include "CardRig.h"

#include <platform/kernel/KernelFramework.h>

#include <sys/mman.h>

using namespace cardtest;

namespace {

const GUID kCardClass = {0xF7DFE6E7, 0xB0C5, 0x4EE7, {0x82, 0x44, 0x77, 0xCE, 0x13, 0x95, 0x0A, 0x96}};

uint32_t location(HANDLE h)
{
    uint32_t loc = 0;
    EXPECT_TRUE(ioctl(h, 0xA12, nullptr, 0, &loc, 4).ok);
    return loc;
}

// Memory a 32-bit caller could name.
uint8_t* lowMemory()
{
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

Io claim(HANDLE h, bool secure, uint32_t group, uint32_t index)
{
    uint32_t in[2] = {group, index};
    return ioctl(h, secure ? 0xA15 : 0xA16, in, sizeof in, nullptr, 0);
}

} // namespace

TEST(CardDriverDevice, IdentityFromHardwareIdAndBusSetsClaimGroupsAndLocation)
{
    struct Case
    {
        const char* hardwareId;
        uint32_t legacyBus;
        uint32_t groups[4];
        uint32_t location;
    };
    const Case cases[] = {
        {"PCI\\VEN_1D3C&DEV_90C0&SUBSYS_00000000", 5, {8, 4, 4, 4}, 0x03020107},
        {"PCI\\VEN_1D3C&DEV_9091&REV_01", 8, {2, 2, 2, 2}, 0x03020107},
        {"PCI\\VEN_1D3C&SUBSYS_1", 5, {0, 0, 0, 0}, 0x03020107},
        {"PCI\\VEN_1D3C&DEV_90c0", 1, {8, 4, 4, 4}, 0xFFFFFF07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardwareId);
        auto card = std::make_shared<simcard::SimCard>(0x90C0);
        kf::DeviceProperties p;
        p.hardwareId = c.hardwareId;
        p.busNumber = 7;
        p.legacyBusType = c.legacyBus;
        p.address = (1u << 16) | 2;
        p.uiNumber = 3;
        CardRig rig(card, p);
        ASSERT_EQ(rig.addStatus, 0);
        HANDLE h = rig.open();
        EXPECT_EQ(location(h), c.location);
        for (uint32_t g = 0; g < 4; ++g) {
            for (uint32_t i = 0; i < 8; ++i)
                EXPECT_EQ(claim(h, true, g, i).ok, i < c.groups[g]) << "group " << g << " index " << i;
        }
    }
}

TEST(CardDriverDevice, InterfaceIsListedUnderItsClassAndGoesWithTheCard)
{
    CardRig rig(0x90C0);
    auto paths = PresentDeviceInterfaces(kCardClass);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NE(paths[0].find("dev_90c0"), std::string::npos);
    HANDLE h = rig.open();
    rig.bus.removeCard(rig.slot, true);
    EXPECT_TRUE(PresentDeviceInterfaces(kCardClass).empty());
    EXPECT_FALSE(ioctl(h, 0xA12, nullptr, 0, nullptr, 0).ok);
}

TEST(CardDriverDevice, SeventeenthOpenHasNoClientAndTheMasterMovesOnClose)
{
    CardRig rig;
    std::vector<HANDLE> h;
    for (int i = 0; i < 17; ++i)
        h.push_back(rig.open());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(CardRig::client(h[i]), i);
    EXPECT_EQ(CardRig::client(h[16]), -1);
    uint8_t result[256];
    Io io = ioctl(h[16], 0xA0E, nullptr, 0, result, sizeof result);
    EXPECT_FALSE(io.ok);
    EXPECT_EQ(io.error, ERROR_INVALID_PARAMETER);

    // Only the master's channel start reaches the card.
    auto strobes = [&] {
        auto w = rig.writtenOffsets();
        return std::count(w.begin(), w.end(), 0x4A4u);
    };
    rig.card->clearLog();
    EXPECT_TRUE(ioctlU32(h[3], 0xA0C, 6).ok);
    EXPECT_EQ(strobes(), 0);
    rig.close(h[0]);
    EXPECT_TRUE(ioctlU32(h[2], 0xA0C, 6).ok);
    EXPECT_EQ(strobes(), 0);
    EXPECT_TRUE(ioctlU32(h[1], 0xA0C, 6).ok);
    EXPECT_EQ(strobes(), 1);

    // A fresh open takes the lowest free number; with none open it is master.
    HANDLE again = rig.open();
    EXPECT_EQ(CardRig::client(again), 0);
    for (HANDLE x : h)
        if (x != h[0])
            rig.close(x);
    rig.close(again);
    HANDLE only = rig.open();
    rig.card->clearLog();
    EXPECT_TRUE(ioctlU32(only, 0xA0C, 6).ok);
    EXPECT_EQ(strobes(), 1);
}

TEST(CardDriverDevice, RegisterPeekAndPokeByWidth)
{
    CardRig rig;
    HANDLE h = rig.open();
    struct Case
    {
        DWORD inLength;
        bool ok;
        unsigned width;
    };
    const Case cases[] = {{8, true, 1}, {9, true, 2}, {11, true, 4}, {10, false, 0}, {7, false, 0}, {4, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inLength);
        uint8_t in[16] = {};
        uint32_t offset = 0x600, value = 0xA1B2C3D4;
        std::memcpy(in, &offset, 4);
        std::memcpy(in + 4, &value, 4);
        rig.card->clearLog();
        Io io = ioctl(h, 0xA03, in, c.inLength, nullptr, 0);
        EXPECT_EQ(io.ok, c.ok);
        auto writes = rig.card->registerWrites();
        if (c.ok) {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].width, c.width);
            EXPECT_EQ(io.bytes, c.width);
        } else {
            EXPECT_TRUE(writes.empty());
        }
    }
    // The 32-byte record names its width.
    uint32_t record[8] = {0x604, 2, 0xBEEF1234};
    Io io = ioctl(h, 0xA03, record, 32, nullptr, 0);
    EXPECT_TRUE(io.ok);
    EXPECT_EQ(io.bytes, 2u);
    uint16_t half = 0;
    uint32_t offset = 0x604;
    EXPECT_TRUE(ioctl(h, 0xA00, &offset, 4, &half, 2).ok);
    EXPECT_EQ(half, 0x1234);
    uint8_t three[3];
    EXPECT_EQ(ioctl(h, 0xA00, &offset, 4, three, 3).error, ERROR_INVALID_PARAMETER);

    // Outside the register window both directions fail and touch nothing.
    uint32_t far[2] = {0xFFE, 0};
    uint32_t got = 0;
    EXPECT_EQ(ioctl(h, 0xA00, far, 4, &got, 4).error, ERROR_INVALID_PARAMETER);
    rig.card->clearLog();
    uint32_t bad[8] = {0x1000, 4, 1};
    EXPECT_EQ(ioctl(h, 0xA03, bad, 32, nullptr, 0).error, ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(rig.card->registerWrites().empty());
}

TEST(CardDriverDevice, ConfigurationBlockKeepsTheLastGoodStore)
{
    CardRig rig;
    HANDLE a = rig.open();
    HANDLE b = rig.open();
    uint8_t block[256] = {};
    uint32_t total = 20;
    std::memcpy(block, &total, 4);
    block[16] = 0x5A;
    ASSERT_TRUE(ioctl(a, 0xA07, block, 256, nullptr, 0).ok);
    for (uint32_t bad : {16u, 257u}) {
        uint8_t other[256] = {};
        std::memcpy(other, &bad, 4);
        other[16] = 0x77;
        EXPECT_EQ(ioctl(a, 0xA07, other, 256, nullptr, 0).error, ERROR_INVALID_PARAMETER);
    }
    uint8_t out[256];
    std::memset(out, 0xEE, sizeof out);
    Io io = ioctl(b, 0xA08, nullptr, 0, out, 256);
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(io.bytes, 256u);
    EXPECT_EQ(out[0], 20);
    EXPECT_EQ(out[7], 1) << "top byte of the second word is the reader's client";
    EXPECT_EQ(out[16], 0x5A);
    EXPECT_EQ(out[20], 0);
    EXPECT_EQ(ioctl(b, 0xA08, nullptr, 0, out, 255).error, ERROR_INSUFFICIENT_BUFFER);
}

TEST(CardDriverDevice, PointerRecordsInBothCallerWidths)
{
    CardRig rig;
    HANDLE wide = rig.open();
    HANDLE narrow = rig.open(false, true);
    uint8_t header[16] = {};
    uint32_t total = 16 + 8;
    std::memcpy(header, &total, 4);
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint64_t record[3] = {reinterpret_cast<uint64_t>(header), reinterpret_cast<uint64_t>(data), 8};
    ASSERT_TRUE(ioctl(wide, 0xA0A, record, 24, nullptr, 0).ok);

    uint8_t gotHeader[16] = {};
    uint8_t gotData[240] = {};
    uint64_t wideOut[3] = {reinterpret_cast<uint64_t>(gotHeader), reinterpret_cast<uint64_t>(gotData), 0};
    Io io = ioctl(wide, 0xA0B, wideOut, 24, wideOut, 24);
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(io.bytes, 24u);
    EXPECT_EQ(static_cast<uint32_t>(wideOut[2]), 8u);
    EXPECT_EQ(static_cast<uint32_t>(wideOut[2] >> 32), 0u) << "client number of the first file";
    EXPECT_EQ(gotHeader[0], 24);
    EXPECT_EQ(0, std::memcmp(gotData, data, 8));

    // A 32-bit caller's record names buffers below 4 GiB.
    uint8_t* low = lowMemory();
    ASSERT_NE(low, nullptr);
    uint32_t narrowOut[4] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(low)),
                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(low + 16)), 0, 0};
    io = ioctl(narrow, 0xA0B, narrowOut, 16, narrowOut, 16);
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(io.bytes, 16u);
    EXPECT_EQ(narrowOut[2], 8u);
    EXPECT_EQ(narrowOut[3], 1u);
    EXPECT_EQ(low[0], 24);
    EXPECT_EQ(0, std::memcmp(low + 16, data, 8));

    // Unmapped addresses fail cleanly; a payload over 240 bytes is refused.
    uint64_t unmapped[3] = {0x10, reinterpret_cast<uint64_t>(data), 8};
    EXPECT_FALSE(ioctl(wide, 0xA0A, unmapped, 24, nullptr, 0).ok);
    uint64_t tooLong[3] = {reinterpret_cast<uint64_t>(header), reinterpret_cast<uint64_t>(data), 241};
    EXPECT_EQ(ioctl(wide, 0xA0A, tooLong, 24, nullptr, 0).error, ERROR_INVALID_PARAMETER);
}

TEST(CardDriverDevice, PciConfigurationAndDriverInfoLengths)
{
    CardRig rig(0x9091);
    HANDLE h = rig.open();
    uint8_t space[512] = {};
    Io io = ioctl(h, 0xA11, nullptr, 0, space, 256);
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(io.bytes, 256u);
    EXPECT_EQ(space[2] | (space[3] << 8), 0x9091);
    io = ioctl(h, 0xA10, nullptr, 0, space, 4);
    EXPECT_TRUE(io.ok);
    EXPECT_EQ(io.bytes, 4u);
    EXPECT_EQ(ioctl(h, 0xA10, nullptr, 0, space, 300).error, ERROR_INVALID_FUNCTION);
    for (DWORD n : {0u, 2u, 6u, 12u})
        EXPECT_FALSE(ioctl(h, 0xA12, nullptr, 0, space, n).ok) << n;
    EXPECT_EQ(ioctl(h, 0xA13, nullptr, 0, nullptr, 0).error, ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ioctl(h, 0xA0D, nullptr, 0, nullptr, 0).ok);
}

TEST(CardDriverDevice, ClaimsFollowTheirHolder)
{
    CardRig rig(0x90C0);
    HANDLE a = rig.open();
    HANDLE b = rig.open();
    EXPECT_TRUE(claim(a, true, 0, 2).ok);
    EXPECT_FALSE(claim(b, true, 0, 2).ok);
    EXPECT_FALSE(claim(a, false, 0, 3).ok) << "not claimed";
    EXPECT_FALSE(claim(a, true, 4, 0).ok) << "no group 4";
    // Freed by another file: claimable again at once, and the former
    // holder's close does not free the new claim.
    EXPECT_TRUE(claim(b, false, 0, 2).ok);
    EXPECT_TRUE(claim(b, true, 0, 2).ok);
    rig.close(a);
    HANDLE c = rig.open();
    EXPECT_FALSE(claim(c, true, 0, 2).ok);
    rig.close(b);
    EXPECT_TRUE(claim(c, true, 0, 2).ok);
}

TEST(CardDriverDevice, ResetWritesItsOrderAndClearsTheConfigurationBlock)
{
    CardRig rig;
    HANDLE h = rig.open();
    uint8_t block[256] = {20};
    ASSERT_TRUE(ioctl(h, 0xA07, block, 256, nullptr, 0).ok);
    rig.card->setBootTimeMs(30);
    rig.card->clearLog();
    Io io = ioctl(h, 0xA14, nullptr, 0, nullptr, 0);
    EXPECT_TRUE(io.ok) << io.error;
    std::vector<uint32_t> expected = {0x430, 0x420, 0x4A4, 0x4D4, 0x4AC, 0x4DC, 0x4B4, 0x4E4, 0x4BC, 0x4EC,
                                      0x448, 0x080, 0x434, 0x448, 0x430};
    EXPECT_EQ(rig.writtenOffsets(), expected) << "the card unmasked again at the end";
    EXPECT_EQ(rig.card->resetCount(), 1u);
    uint8_t out[256];
    ASSERT_TRUE(ioctl(h, 0xA08, nullptr, 0, out, 256).ok);
    EXPECT_EQ(out[0], 0);
}

TEST(CardDriverDevice, ResetOfABoardThatNeverLeavesTimesOutAndHoldsOtherCodes)
{
    CardRig rig;
    HANDLE h = rig.open(true);
    rig.card->setResetBehaviour(simcard::ResetBehaviour::NeverLeaves);
    Pending reset(h);
    ASSERT_TRUE(startIoctl(reset, 0xA14, nullptr, 0, nullptr, 0));
    uint32_t info[2];
    Pending info1(h);
    ASSERT_TRUE(startIoctl(info1, 0xA12, nullptr, 0, info, 8));
    EXPECT_FALSE(info1.done(50)) << "answered only after the reset";
    // A code still waiting behind the reset can be cancelled.
    uint32_t other[2];
    Pending info2(h);
    ASSERT_TRUE(startIoctl(info2, 0xA12, nullptr, 0, other, 8));
    ASSERT_TRUE(CancelIoEx(h, &info2.ov));
    ASSERT_TRUE(info2.done(2000));
    EXPECT_EQ(info2.result().error, ERROR_OPERATION_ABORTED);
    ASSERT_TRUE(reset.done(5000));
    Io io = reset.result();
    EXPECT_FALSE(io.ok);
    EXPECT_EQ(io.error, ERROR_SEM_TIMEOUT);
    ASSERT_TRUE(info1.done(2000));
    EXPECT_TRUE(info1.result().ok);
    auto w = rig.writtenOffsets();
    EXPECT_EQ(std::count(w.begin(), w.end(), 0x080u), 1) << "the reset still ran its steps";
}

TEST(CardDriverDevice, ResetWithoutItsWorkItemRestoresTheMask)
{
    CardRig rig;
    HANDLE h = rig.open();
    uint32_t before = 0;
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x6, &before).ok);
    kf::injectFault(kf::Fault::WorkItemContext);
    Io io = ioctl(h, 0xA14, nullptr, 0, nullptr, 0);
    EXPECT_FALSE(io.ok);
    EXPECT_EQ(rig.card->enableMask(), 0x6u);
    // The DPC runs on: a frame sync still reaches a client event.
    HANDLE ev = CreateEvent(false, false);
    uint64_t rec[2] = {0, reinterpret_cast<uint64_t>(ev)};
    ASSERT_TRUE(ioctl(h, 0xA42, rec, 16, nullptr, 0).ok);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x20).ok);
    rig.card->raiseStatus(0x20);
    EXPECT_EQ(WaitForSingleObject(ev, 2000), WAIT_OBJECT_0);
    CloseHandle(ev);
}
