// Device I/O of the card library over the driver on a simulated card.
#include "LibraryRig.h"

#include <platform/DeviceProvider.h>

#include <thread>

using namespace cardtest;
using namespace libtest;

namespace {

const GUID kCardClass = {0xF7DFE6E7, 0xB0C5, 0x4EE7, {0x82, 0x44, 0x77, 0xCE, 0x13, 0x95, 0x0A, 0x96}};

// An interface of the card class whose path names no device id; it answers
// every request with success and no data.
class Anonymous : public platform::DeviceInterface, public platform::DeviceFile
{
public:
    DWORD open(const std::string&, std::shared_ptr<platform::DeviceFile>& file) override
    {
        file = std::shared_ptr<platform::DeviceFile>(std::shared_ptr<platform::DeviceFile>{}, this);
        return 0;
    }
    void dispatch(const std::shared_ptr<platform::IoRequest>& r) override { r->complete(0, r->outputLength()); }
    void cancel(const std::shared_ptr<platform::IoRequest>& r) override { r->complete(995, 0); }
};

} // namespace

TEST(CardLibraryIo, OpenWithoutACardFails)
{
    qtx60::CVmx214Base board;
    EXPECT_EQ(board.Open(0), qtx60::kDeviceOpenFailed);
    EXPECT_EQ(board.GetIndex(), -1);
    EXPECT_FALSE(board.IsOpen());
}

TEST(CardLibraryIo, BoardIdComesFromTheDevicePath)
{
    {
        CardRig rig(0x90C0);
        RecordingBoard board;
        ASSERT_EQ(board.Open(0), 0u);
        EXPECT_EQ(board.GetBoardId(), 0x90C0u);
        EXPECT_EQ(board.GetIndex(), 0);
        EXPECT_EQ(board.ClientNumber(), 0);
        EXPECT_EQ(board.Open(1), qtx60::kDeviceOpenFailed) << "one card only";
    }
    Anonymous anonymous;
    std::shared_ptr<Anonymous> keep(std::shared_ptr<Anonymous>{}, &anonymous);
    ASSERT_EQ(platform::AddDeviceInterface(kCardClass, "\\\\?\\root#card#0000#{card}", keep), 0u);
    qtx60::CVmx214BasicIo* io = new RecordingBoard;
    EXPECT_EQ(io->Open(0), 0u);
    EXPECT_EQ(io->GetBoardId(), 0u) << "unchanged without dev_";
    io->Release();
    platform::RemoveDeviceInterface("\\\\?\\root#card#0000#{card}");
}

TEST(CardLibraryIo, CommandBlocksAreWholeOrRefused)
{
    CardRig rig;
    RecordingBoard board;
    ASSERT_EQ(board.Open(0), 0u);
    rig.card->setAutoAnswer(false);
    rig.card->clearLog();
    uint32_t header[4] = {256, 0x2061, ~0u, ~0u};
    uint8_t payload[241] = {};
    payload[239] = 0xAB;
    EXPECT_EQ(board.SendCommand2(header, payload, 241), 1u);
    EXPECT_TRUE(rig.card->commandPackets().empty());
    EXPECT_EQ(board.SendCommand2(header, payload, 240), 0u);
    auto packets = rig.card->commandPackets();
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(packets[0].size(), 64u);
    EXPECT_EQ(packets[0][63] >> 24, 0xABu);
}

TEST(CardLibraryIo, ConfigurationStoreReadsEmptyUntilSet)
{
    CardRig rig;
    RecordingBoard board;
    ASSERT_EQ(board.Open(0), 0u);
    uint32_t header[4] = {99, 1, 2, 3};
    uint8_t payload[48];
    EXPECT_EQ(board.GetConfigData2(header, payload, sizeof payload, 0), 1u);
    EXPECT_EQ(header[0], 0u);
    EXPECT_EQ(board.GetConfigData2(nullptr, payload, sizeof payload, 0), qtx60::kInvalidParameter);
    uint32_t stored[4] = {64, 0x2002, ~0u, ~0u};
    uint8_t data[48];
    for (int i = 0; i < 48; ++i)
        data[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(board.SetConfigData2(stored, data, 48, 0), 0u);
    EXPECT_EQ(board.GetConfigData2(header, payload, sizeof payload, 0), 0u);
    EXPECT_EQ(header[0], 64u);
    EXPECT_EQ(0, std::memcmp(payload, data, 48));
    EXPECT_EQ(board.GetConfigData2(header, payload, 47, 0), 1u) << "payload larger than the room";
    EXPECT_EQ(header[0], 0u);
}

TEST(CardLibraryIo, RegistersPortsAndDma)
{
    CardRig rig;
    RecordingBoard board;
    ASSERT_EQ(board.Open(0), 0u);
    uint32_t values[3] = {0x11, 0x22, 0x33};
    EXPECT_EQ(board.WriteIoPorts(0x600, values, 3, 4), 0u);
    uint32_t back[3] = {};
    EXPECT_EQ(board.ReadIoPorts(0x600, back, 3, 4), 0u);
    EXPECT_EQ(back[2], 0x33u);
    uint32_t one = 0;
    EXPECT_EQ(board.ReadIoPort(0x604, &one), 0u);
    EXPECT_EQ(one, 0x22u);
    EXPECT_EQ(board.ReadIoPort(0x2000, &one), platform::ERROR_INVALID_PARAMETER) << "outside the window";
    // A failing register ends the loop with its error.
    uint32_t edge[3] = {0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5};
    EXPECT_EQ(board.ReadIoPorts(0xFFC, edge, 3, 4), platform::ERROR_INVALID_PARAMETER);
    EXPECT_NE(edge[0], 0xA5A5A5A5u);
    EXPECT_EQ(edge[1], 0xA5A5A5A5u);

    uint8_t space[256] = {};
    qtx60::DumpRecord dump{0, space, 64, 4};
    EXPECT_EQ(board.DumpPciConfig(&dump), 0u);
    EXPECT_EQ(space[2] | (space[3] << 8), 0x90C0);

    std::vector<uint8_t> frame(1920 * 1080 * 2);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7);
    qtx60::DmaRecord out{0x1000000, frame.data(), static_cast<uint32_t>(frame.size()), 0};
    EXPECT_EQ(board.WriteDmaIo(&out), 0u);
    std::vector<uint8_t> in(frame.size());
    qtx60::DmaRecord back2{0x1000000, in.data(), static_cast<uint32_t>(in.size()), 1};
    EXPECT_EQ(board.ReadDmaIo(&back2), 0u);
    EXPECT_EQ(in, frame);
}

TEST(CardLibraryIo, PoolKeepsSixteenEventsAfterOverlappingCodes)
{
    CardRig rig;
    RecordingBoard board;
    ASSERT_EQ(board.Open(0), 0u);
    rig.card->holdRegister(0x600);
    std::atomic<int> issued{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i) {
        threads.emplace_back([&] {
            uint32_t v;
            ++issued;
            board.ReadIoPort(0x600, &v);
        });
    }
    ASSERT_TRUE(rig.card->waitForHeldAccess(2000));
    ASSERT_TRUE(eventually([&] { return issued == 20; }));
    // Every caller has taken its event before the first one finishes.
    ASSERT_TRUE(eventually([&] { return board.PooledEvents() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rig.card->releaseRegister();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(board.PooledEvents(), 16u);
}
