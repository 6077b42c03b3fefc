// Decoder chip: channels, speed, pushed pictures placed in the ring, the
// chip's Move and status answers and the wait for its end.
#include "ChipRig.h"
#include "CTeskDecMng.h"
#include "CTeskMng.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using chiptest::CommandLog;

namespace {

constexpr uint32_t X = 0xFFFFFFFFu;
constexpr uint32_t kChip = 2;
constexpr uint32_t kArea = 0x1000000;
constexpr uint32_t kAreaSize = 0x1000000;

// A feed that has nothing to give: the caller pushes every picture.
class EmptyFeed : public qtx60::CDecData
{
public:
    uint32_t Read(void*, uint8_t*, uint32_t* outSize, uint32_t*) override
    {
        *outSize = 0;
        return 0;
    }
    int32_t Seek(int32_t, int32_t*) override { return 0; }
    void SetDirectionSpeed(int32_t value) override { lastDirectionSpeed = value; }
    uint32_t GetPictureKind() override { return 0; }
    uint32_t GetNextSize(uint32_t*, uint8_t*, uint32_t*, uint32_t*) override { return 0; }
    uint32_t GetMode() override { return 0; }
    uint32_t GetTimecode(void*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override { return 0; }
    int32_t lastDirectionSpeed = 0;
};

struct CardDecoder : ::testing::Test
{
    void SetUp() override
    {
        dec.SetChip(kChip);
        dec.SetArea(kArea, kAreaSize);
    }
    void TearDown() override { qtx60::CTeskDecCtrl::SetTerminateWaitMs(300); }
    void start(int32_t speed = 100)
    {
        int32_t handle = -1;
        ASSERT_EQ(dec.OpenChannel(&handle, 0), 0u);
        ASSERT_EQ(dec.Start(&feed, static_cast<uint32_t>(handle), speed, 0), 0u);
        board.clear();
    }
    static std::vector<uint8_t> move(uint32_t address, uint32_t size)
    {
        std::vector<uint8_t> r(180, 0);
        std::memcpy(&r[16], &kChip, 4);
        std::memcpy(&r[24], &address, 4);
        std::memcpy(&r[28], &size, 4);
        return r;
    }
    CommandLog board;
    qtx60::CCmdPkt packets{&board};
    qtx60::CTeskDecMng dec{&packets, &board, 1};
    EmptyFeed feed;
};

} // namespace

TEST_F(CardDecoder, ChannelsAreHandedOutOnce)
{
    int32_t handle = 7;
    ASSERT_EQ(dec.OpenChannel(&handle, 0), 0u);
    EXPECT_EQ(handle, int32_t(kChip));
    EXPECT_EQ(dec.OpenChannel(&handle, 0), qtx60::kDecNoFreeControl);
    EXPECT_EQ(handle, -1);
    ASSERT_EQ(dec.OpenChannel(&handle, 0x10), 0u) << "a hint with control bits may take control 1";
    EXPECT_EQ(handle, int32_t(1 << 4 | kChip));
    EXPECT_EQ(dec.Start(&feed, 0, -1, 0), qtx60::kDecNegativeSpeed);
}

TEST_F(CardDecoder, SpeedIsClampedAndSetsTheDirection)
{
    start();
    struct Case
    {
        int32_t speed, stored;
        uint32_t direction;
    };
    for (Case c : {Case{3000, 2100, 0}, Case{-2500, -2100, 1}, Case{0, 0, 1}, Case{150, 150, 0}}) {
        board.clear();
        dec.SetSpeed(c.speed, 0, 4);
        EXPECT_EQ(dec.GetSpeed(0), c.stored) << c.speed;
        EXPECT_EQ(dec.Control(0)->Direction(), c.direction) << c.speed;
        EXPECT_EQ(dec.Control(0)->FastPlayStep(), 0u);
        auto sped = board.of(0x209);
        ASSERT_EQ(sped.size(), 1u);
        EXPECT_EQ(static_cast<int32_t>(sped[0][5]), c.stored);
        EXPECT_EQ(sped[0][6], 4u);
        EXPECT_EQ(feed.lastDirectionSpeed, c.stored + 2 * int32_t(c.direction) + 1);
    }
}

TEST_F(CardDecoder, PushedPictureEndsInStagedKilobyte)
{
    start();
    std::vector<uint8_t> picture(5000);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 7 + 1);
    qtx60::EsRecord rec{};
    rec.size = 5000;
    rec.word1 = 33;
    rec.fields[0] = 9;
    ASSERT_EQ(dec.SetEs(&rec, picture.data()), 0u);
    EXPECT_EQ(rec.address, kArea);
    ASSERT_EQ(board.writes.size(), 2u);
    EXPECT_EQ(board.writes[0].source, picture.data());
    EXPECT_EQ(board.writes[0].bytes.size(), 4096u);
    const auto& tail = board.writes[1].bytes;
    ASSERT_EQ(tail.size(), 1024u);
    EXPECT_EQ(board.writes[1].address, kArea + 4096);
    EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 904, picture.begin() + 4096));
    EXPECT_TRUE(std::all_of(tail.begin() + 904, tail.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(dec.Control(0)->RingWrite(), kArea + 5120);

    auto req = board.of(0x202);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0][0], 180u);
    const uint32_t boardByte = static_cast<uint8_t>(board.GetIndex());
    EXPECT_EQ(req[0][1], ((boardByte << 8 | kChip) << 16) | 0x202u);
    EXPECT_EQ(req[0][4], kChip);
    EXPECT_EQ(req[0][5], 33u);
    EXPECT_EQ(req[0][6], kArea);
    EXPECT_EQ(req[0][7], 5120u);
    EXPECT_EQ(req[0][8], 9u);
    EXPECT_EQ(dec.Control(0)->PicturesRequested(), 1u);
}

TEST_F(CardDecoder, PictureThatDoesNotFitGoesToRingStart)
{
    start();
    std::vector<uint8_t> big(0x600000, 1);
    qtx60::EsRecord rec{};
    rec.size = static_cast<uint32_t>(big.size());
    ASSERT_EQ(dec.SetEs(&rec, big.data()), 0u);
    ASSERT_EQ(dec.SetEs(&rec, big.data()), 0u);
    EXPECT_EQ(rec.address, kArea + 0x600000);
    ASSERT_EQ(dec.SetEs(&rec, big.data()), 0u);
    EXPECT_EQ(rec.address, kArea) << "0xC00000 + 0x600000 passes the ring end";
    rec.size = kAreaSize + 1;
    EXPECT_EQ(dec.SetEs(&rec, big.data()), qtx60::kMngInvalidParameter) << "larger than the ring";
}

TEST_F(CardDecoder, EndOfChipWakesTheTerminateWait)
{
    start();
    ASSERT_EQ(dec.Begin(0, 0), 0u);
    EXPECT_EQ(dec.Control(0)->State(), qtx60::kDecPlaying);
    qtx60::CTeskDecCtrl::SetTerminateWaitMs(5000);
    std::thread chip([&] {
        // Answers once the DecTerm is out.
        for (int i = 0; i < 500 && board.of(0x204).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        dec.OnDecoderResult(2, move(X, 0).data());
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dec.Terminate(0), 0u);
    chip.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(dec.Control(0)->State(), qtx60::kDecFree);
    EXPECT_FALSE(dec.Initialised());

    // A chip that never ends is reported after the wait.
    start();
    ASSERT_EQ(dec.Begin(0, 0), 0u);
    qtx60::CTeskDecCtrl::SetTerminateWaitMs(20);
    EXPECT_EQ(dec.Terminate(0), qtx60::kMngNoAnswer);
    EXPECT_EQ(dec.Terminate(0), qtx60::kDecWrongState);
}

TEST_F(CardDecoder, StatusReachesTheCallbackWhilePlaying)
{
    static int calls, lastFlag;
    calls = lastFlag = 0;
    uint8_t context[32] = {};
    dec.SetStatusCallback([](int flag, void*) { ++calls; lastFlag = flag; }, context);
    start();
    std::vector<uint8_t> status(40, 0);
    const uint32_t words[5] = {kChip, 0x80000010, 3, 0x1234, 1};
    std::memcpy(&status[16], words, 20);
    dec.OnDecoderResult(5, status.data());
    EXPECT_EQ(calls, 0) << "started but not playing";
    uint32_t position = 0, count = 0, word = 0;
    dec.GetStatus(0, &position, &count, &word);
    EXPECT_EQ(position, 0x10u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(word, 0x1234u);

    ASSERT_EQ(dec.Begin(0, 0), 0u);
    dec.OnDecoderResult(5, status.data());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastFlag, 1);
    uint32_t id;
    std::memcpy(&id, context + 20, 4);
    EXPECT_EQ(id, kChip);
    status[32] = 2;   // flag 2 is not reported
    dec.OnDecoderResult(5, status.data());
    EXPECT_EQ(calls, 1);
}

TEST_F(CardDecoder, HoldAndResumeKeepTheirGuards)
{
    start();
    ASSERT_EQ(dec.Begin(0, 0), 0u);
    EXPECT_EQ(dec.Hold(), qtx60::kDecBadControl);
    EXPECT_EQ(dec.Resume(0), qtx60::kDecWrongState);
    EXPECT_EQ(dec.Control(0)->State(), qtx60::kDecPlaying);
}

TEST_F(CardDecoder, ClearedBuffersRestartPlaying)
{
    start();
    ASSERT_EQ(dec.Begin(0, 0), 0u);
    ASSERT_EQ(dec.ClearBuffers(nullptr), 0u);
    EXPECT_EQ(dec.Control(0)->State(), qtx60::kDecCleared);
    auto clear = board.of(0x20F);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0][0], 20u);
    EXPECT_EQ(clear[0][4], 0u) << "control number, not the decoder id";
    ASSERT_EQ(dec.Restart(), 0u);
    EXPECT_EQ(dec.Control(0)->State(), qtx60::kDecPlaying);
    EXPECT_EQ(board.of(0x210).size(), 1u);
    EXPECT_EQ(dec.Restart(), qtx60::kDecWrongState);
}

TEST(CardChipRouting, ResultsReachTheChipsManagerByNibble)
{
    CommandLog board;
    qtx60::CCmdPkt packets{&board};
    qtx60::CTeskMngQtx60 chips(&packets, &board, 1);
    chips.ConfigureSystem(2, 0, 0, 0, 0);
    ASSERT_EQ(chips.AssignChips(0x0021), 0u);   // chip 0 encoder, chip 1 decoder

    std::vector<uint8_t> picture(256, 0);
    const uint32_t size = 2048;
    std::memcpy(&picture[28], &size, 4);
    picture[44] = 0x31;
    uint32_t area = 0;
    ASSERT_EQ(chips.Encoder(0)->Open(&area), 0u);
    EXPECT_EQ(chips.OnChipResult(1, 1, picture.data()), 0u);
    EXPECT_EQ(chips.Encoder(0)->StreamCounters(0).bytes, 2048u);

    picture[6] = 1;   // chip 1 is a decoder
    EXPECT_EQ(chips.OnChipResult(1, 1, picture.data()), qtx60::kNoEncoder);
    picture[6] = 3;   // unassigned
    EXPECT_EQ(chips.OnChipResult(2, 5, picture.data()), qtx60::kNoEncoder);
    std::vector<uint8_t> status(256, 0);
    status[6] = 0x71;   // only the low nibble names the chip
    const uint32_t words[3] = {1, 0x80000005, 2};
    std::memcpy(&status[16], words, 12);
    EXPECT_EQ(chips.OnChipResult(2, 5, status.data()), 0u);
    uint32_t position = 0, count = 0;
    int32_t handle = -1;
    ASSERT_EQ(chips.Decoder(1)->OpenChannel(&handle, 0), 0u);
    EmptyFeed feed;
    ASSERT_EQ(chips.Decoder(1)->Start(&feed, static_cast<uint32_t>(handle), 100, 0), 0u);
    EXPECT_EQ(chips.OnChipResult(2, 5, status.data()), 0u);
    chips.Decoder(1)->GetStatus(0, &position, &count, nullptr);
    EXPECT_EQ(position, 5u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(chips.OnChipResult(7, 5, status.data()), 0u) << "other classes are not chip results";
}

namespace {

// A feed that indexes its pictures: every picture 3000 bytes of one value.
class IndexedFeed : public EmptyFeed
{
public:
    uint32_t Read(void*, uint8_t* destination, uint32_t* outSize, uint32_t*) override
    {
        std::memset(destination, 0x5A, 3000);
        *outSize = 3000;
        ++reads;
        return 0;
    }
    uint32_t GetNextSize(uint32_t* outCount, uint8_t*, uint32_t*, uint32_t*) override
    {
        *outCount = 1;
        return 3000;
    }
    uint32_t GetMode() override { return 1; }
    int reads = 0;
};

std::vector<uint32_t> requestedPositions(CommandLog& board)
{
    std::vector<uint32_t> out;
    for (const auto& r : board.of(0x202))
        out.push_back(r[5] - 0x80000000u);
    return out;
}

} // namespace

TEST_F(CardDecoder, IndexedFeedFillsBankBlocksAndSkipsAtFastPlay)
{
    IndexedFeed indexed;
    int32_t handle = -1;
    ASSERT_EQ(dec.OpenChannel(&handle, 0), 0u);
    ASSERT_EQ(dec.Start(&indexed, static_cast<uint32_t>(handle), 2100, 0), 0u);
    auto reqs = board.of(0x202);
    ASSERT_EQ(reqs.size(), 2u) << "two requests outstanding";
    EXPECT_EQ(reqs[0][6], kArea);
    EXPECT_EQ(reqs[1][6], kArea + 3072);
    EXPECT_EQ(reqs[0][7], 3072u);
    for (int i = 0; i < 4; ++i)
        dec.OnDecoderResult(2, move(reqs[0][6], 3072).data());
    // Forward at full speed: one extra picture at the third step, two at the sixth.
    EXPECT_EQ(requestedPositions(board), (std::vector<uint32_t>{0, 1, 2, 4, 5, 7}));
    EXPECT_EQ(indexed.reads, 6);
    // The padding of each block is cleared.
    const auto& w = board.writes.back().bytes;
    ASSERT_EQ(w.size(), 3072u);
    EXPECT_EQ(w[2999], 0x5A);
    EXPECT_EQ(w[3000], 0);
}

TEST_F(CardDecoder, ScrubFetchesFramesAndBeginsOnce)
{
    IndexedFeed indexed;
    int32_t handle = -1;
    ASSERT_EQ(dec.OpenChannel(&handle, 0), 0u);
    ASSERT_EQ(dec.Start(&indexed, static_cast<uint32_t>(handle), 0, 0), 0u);
    ASSERT_EQ(dec.Stop(), 0u);
    ASSERT_EQ(dec.OpenChannel(&handle, 0), 0u);
    board.clear();

    ASSERT_EQ(dec.Scrub(10, 5, 0, 0x0003), 0u);
    EXPECT_EQ(dec.Control(0)->State(), qtx60::kDecScrubbing);
    EXPECT_EQ(board.of(0x20D).size(), 1u) << "buffers cleared on entry";
    EXPECT_EQ(requestedPositions(board), (std::vector<uint32_t>{10}));
    EXPECT_EQ(board.of(0x203).size(), 1u);
    auto scrb = board.of(0x211);
    ASSERT_EQ(scrb.size(), 1u);
    EXPECT_EQ(scrb[0][5], 0x8000000Au);
    EXPECT_EQ(scrb[0][6], 5u);
    EXPECT_EQ(scrb[0][7], 3u);

    ASSERT_EQ(dec.Scrub(10, 6, 0, 0), 0u);
    EXPECT_EQ(board.of(0x202).size(), 1u) << "the same frame is not fetched again";
    EXPECT_EQ(board.of(0x203).size(), 1u) << "only the first scrub begins";
    ASSERT_EQ(dec.Scrub(11, 6, 0, 0), 0u);
    EXPECT_EQ(dec.Scrub(12, 6, 0, 0), qtx60::kDecFetchBusy) << "two requests still outstanding";
}
