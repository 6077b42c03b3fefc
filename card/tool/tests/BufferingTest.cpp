// File streaming buffers: slot rings, the writer's order, the reader's
// modes.
#include "engines/Buffering.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <random>

namespace {

std::string Pattern(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(random());
    return s;
}

// Everything the reader hands out, in getData pieces of `piece` bytes,
// asking for more passes as the area empties; at most `limit` bytes.
std::string Drain(CDataInBuffering& in, uint32_t piece, size_t limit)
{
    std::string out;
    std::vector<char> buffer(piece);
    for (int guard = 0; out.size() < limit && guard < 100000; ++guard) {
        int drained = 0;
        in.fileReadReq();
        if (in.WaitForPartialRdComp(piece, 5000, &drained) != 0)
            break;
        if (in.getData(buffer.data(), piece, 1) == 0) {
            out.append(buffer.data(), piece);
            continue;
        }
        const uint32_t rest = in.GetStoredSize();
        if (drained || (in.IsEnd() && rest < piece)) {
            if (rest && in.getData(buffer.data(), rest, 1) == 0)
                out.append(buffer.data(), rest);
            break;
        }
    }
    return out;
}

} // namespace

TEST(CardToolBuffering, AreaSmallerThanASlotHasNoSlots)
{
    tooltest::StdoutCapture quiet;
    CDataOutBuffering out(1000, 4096);
    ASSERT_TRUE(out.Valid());
    EXPECT_EQ(out.setData("x", 1, 0), 1);
    uint8_t* slot = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(out.setDataStart(100, &slot, &size), -1);
    tooltest::WriteFileText("small.bin", "abc");
    CDataInBuffering* in = nullptr;
    uint64_t fileSize = 0;
    ASSERT_EQ(CreateInBuffering(&in, 1000, 4096, "small.bin", 0, 0, &fileSize, 0), 0);
    EXPECT_EQ(fileSize, 3u);
    EXPECT_EQ(in->GetStoredSize(), 0u);
    delete in;
}

TEST(CardToolBuffering, ReservationsReachTheFileInSlotOrder)
{
    tooltest::StdoutCapture quiet;
    CDataOutBuffering* out = nullptr;
    uint8_t* frame = nullptr;
    ASSERT_EQ(CreateOutBuffering(&out, &frame, 1024, 8 * 1024, 0, "order.bin"), 0);
    std::unique_ptr<CDataOutBuffering> owner(out);
    uint8_t* first = nullptr;
    uint32_t slotSize = 0;
    ASSERT_EQ(out->setDataStart(1024, &first, &slotSize), 0);
    EXPECT_EQ(slotSize, 1024u);
    EXPECT_EQ(out->setDataStart(2000, &first, &slotSize), 1) << "larger than a slot";
    // Copied data behind the open reservation waits for it.
    ASSERT_EQ(out->setData("BBBB", 4, 0), 0);
    uint8_t* third = nullptr;
    ASSERT_EQ(out->setDataStart(10, &third, &slotSize), 0);
    ASSERT_EQ(out->fileWriteReq(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(out->GetWriteCount(), 0) << "nothing passes the oldest reservation";
    std::memcpy(first, "AAAA", 4);
    ASSERT_EQ(out->setDataCommit(4), 0);
    ASSERT_EQ(out->setDataCancel(), 0) << "the third slot goes without a write";
    EXPECT_EQ(out->setDataCommit(4), -1) << "nothing reserved";
    ASSERT_EQ(out->fileWriteReq(), 0);
    ASSERT_EQ(out->WaitForWrComp(1, 5000), 0);
    EXPECT_EQ(out->GetWriteCount(), 3);
    ASSERT_EQ(out->Stop(), 0);
    EXPECT_EQ(tooltest::ReadFileText("order.bin"), "AAAABBBB");
    FreeFrameBuffer(frame);
}

TEST(CardToolBuffering, WriterSplitsLongDataAcrossSlots)
{
    tooltest::StdoutCapture quiet;
    CDataOutBuffering* out = nullptr;
    ASSERT_EQ(CreateOutBuffering(&out, nullptr, 3000, 4 * 3072, 0, "long.bin"), 0);
    std::unique_ptr<CDataOutBuffering> owner(out);
    const std::string data = Pattern(20000, 1);
    size_t done = 0;
    for (int guard = 0; done < data.size() && guard < 1000; ++guard) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(5000, data.size() - done));
        const int r = out->setData(data.data() + done, n, 0);
        if (r == 0)
            done += n;
        out->fileWriteReq();
        if (r == 1) {
            ASSERT_EQ(out->WaitForPartialWrComp(2, 5000), 0);
        }
    }
    ASSERT_EQ(out->WaitForWrComp(1, 5000), 0);
    ASSERT_EQ(out->Stop(), 0);
    EXPECT_EQ(tooltest::ReadFileText("long.bin"), data);
}

TEST(CardToolBuffering, ReaderModes)
{
    tooltest::StdoutCapture quiet;
    const std::string data = Pattern(10000, 2);
    tooltest::WriteFileText("src.bin", data);
    // Modes 0-2 read once; 3 replays the area from memory; 4 and 5 start the
    // file over at its end.
    for (int mode = 0; mode <= 5; ++mode) {
        SCOPED_TRACE(mode);
        const int loop = mode >= 4, repeat = mode == 3;
        CDataInBuffering* in = nullptr;
        ASSERT_EQ(CreateInBuffering(&in, 8 * 2048, 2048, "src.bin", loop, repeat, nullptr, 0), 0);
        std::unique_ptr<CDataInBuffering> owner(in);
        const std::string got = Drain(*in, 1000, 25000);
        if (loop || repeat) {
            ASSERT_EQ(got.size(), 25000u);
            EXPECT_EQ(got, data + data + data.substr(0, 5000));
            EXPECT_EQ(in->IsEnd(), loop ? 0 : 1);
        } else {
            EXPECT_EQ(got, data);
            EXPECT_EQ(in->IsEnd(), 1);
        }
    }
}

TEST(CardToolBuffering, RepeatModeReplaysOnlyTheFirstAreaFull)
{
    tooltest::StdoutCapture quiet;
    const std::string data = Pattern(40000, 3);
    tooltest::WriteFileText("big.bin", data);
    CDataInBuffering* in = nullptr;
    ASSERT_EQ(CreateInBuffering(&in, 4 * 2048, 2048, "big.bin", 0, 1, nullptr, 0), 0);
    std::unique_ptr<CDataInBuffering> owner(in);
    const std::string got = Drain(*in, 2048, 3 * 8192);
    ASSERT_EQ(got.size(), 3u * 8192);
    const std::string area = data.substr(0, 8192);
    EXPECT_EQ(got, area + area + area);
}

TEST(CardToolBuffering, ClaimsAcrossSlotEndsAndDrainedFlag)
{
    tooltest::StdoutCapture quiet;
    const std::string data = Pattern(5000, 4);
    tooltest::WriteFileText("claim.bin", data);
    CDataInBuffering* in = nullptr;
    ASSERT_EQ(CreateInBuffering(&in, 4 * 2048, 2048, "claim.bin", 0, 0, nullptr, 0), 0);
    std::unique_ptr<CDataInBuffering> owner(in);
    const uint8_t* p = nullptr;
    uint32_t available = 0;
    ASSERT_EQ(in->getDataStart(1500, &p, &available), 0);
    EXPECT_EQ(available, 2048u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 1500), data.substr(0, 1500));
    EXPECT_EQ(in->getDataStart(10, &p, &available), 1) << "one claim at a time";
    ASSERT_EQ(in->getDataCommit(1500), 0);
    EXPECT_EQ(in->getDataCommit(1), -1);
    EXPECT_EQ(in->getDataStart(1000, &p, &available), 2) << "stored, but split at the slot end";
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(available, 0u);
    char buffer[1000];
    ASSERT_EQ(in->getData(buffer, 1000, 0), 0);
    EXPECT_EQ(std::string(buffer, 1000), data.substr(1500, 1000)) << "peeked";
    ASSERT_EQ(in->getData(buffer, 1000, 1), 0);
    EXPECT_EQ(std::string(buffer, 1000), data.substr(1500, 1000));
    EXPECT_EQ(in->getData(buffer, 3000, 1), 1);
    int drained = -1;
    ASSERT_EQ(in->WaitForRdComp(5000, &drained), 0);
    EXPECT_EQ(drained, 0);
    ASSERT_EQ(in->getData(nullptr, 2500, 1), 0);
    ASSERT_EQ(in->WaitForRdComp(5000, &drained), 0);
    EXPECT_EQ(drained, 1) << "used up and ended";
}

TEST(CardToolBuffering, FactoryFailures)
{
    tooltest::StdoutCapture quiet;
    CDataInBuffering* in = reinterpret_cast<CDataInBuffering*>(1);
    EXPECT_EQ(CreateInBuffering(&in, 8192, 2048, "missing.bin", 0, 0, nullptr, 0), 1);
    EXPECT_EQ(in, nullptr);
    CDataOutBuffering* out = nullptr;
    uint8_t* frame = nullptr;
    EXPECT_EQ(CreateOutBuffering(&out, &frame, 0x20000400, 8192, 0, nullptr), 0) << "work buffer only";
    ASSERT_NE(frame, nullptr);
    frame[2 * 1024 - 1] = 1;   // two units of 1 KiB
    FreeFrameBuffer(frame);
    EXPECT_EQ(CreateOutBuffering(&out, &frame, 1024, 8192, 0, "no/such/folder/x.bin"), 3);
    ASSERT_NE(out, nullptr) << "left for the caller";
    delete out;
    FreeFrameBuffer(frame);
}
