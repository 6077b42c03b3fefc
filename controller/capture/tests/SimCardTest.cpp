// The card input module over the card library and the simulated cards.
#include <gtest/gtest.h>

#include <simcard/SimPciBus.h>

#include <cstring>
#include <memory>

#include "Zx60Module.h"

TEST(SimulatedCards, FoundThroughTheCardLibrary)
{
    simcard::SimPciBus bus;
    std::shared_ptr<simcard::SimCard> cards[2];
    for (auto &card : cards) {
        card = std::make_shared<simcard::SimCard>(0x90C0);
        ASSERT_GE(bus.addCard(card), 0);
        card->startFirmware();
    }
    Zx60Module::setLibFactory({});  // the card library's own
    Zx60Module::setDiscoveryPauseMs(0);
    Zx60Module *module = Zx60Module::create();
    Zx60InitStatus status;
    EXPECT_TRUE(module->init(&status));
    EXPECT_EQ(status.cardCount, 2);
    EXPECT_EQ(status.inputCount, 8);
    EXPECT_EQ(status.result, 0);
    for (int i = 0; i < status.inputCount; ++i) {
        KvbIf::ResourceRecord r{};
        ASSERT_NE(module->input(i)->sdi(), nullptr);
        module->input(i)->sdi()->GetResourceInfo(&r);
        EXPECT_EQ(r.resourceType, KvbIf::kResourceSdi) << i;
    }
    EXPECT_EQ(module->configureSystemFormat(9), 0);
    // An input is configured for baseband capture and started on the card.
    Zx60Input *in = module->input(0);
    EXPECT_TRUE(in->configure(9, 2, 0, 5));
    EXPECT_EQ(in->basebandSize(), 1920u * 1080u * 2u);
    EXPECT_EQ(in->start(), 0);
    module->stop();
    EXPECT_EQ(Zx60Module::instance(), nullptr);
}

#include <simcard/SimCardScript.h>
#include <simcard/SimFirmware.h>

#include <chrono>
#include <condition_variable>
#include <thread>
#include <mutex>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

struct FrameLog : Zx60Delegate {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<uint32_t> numbers;  // the pattern's frame number of each picture
    std::vector<int> timecodes, userBits, indexes;
    int otherPictures = 0;  // pictures that are not the pattern of their frame number
    std::vector<uint8_t> picture;
    void frameReceived(int index, int width, int height, const unsigned char *pixels, int timecode, int bits,
                       int kind) override
    {
        if (kind != 3 || width <= 0 || height <= 0)
            return;
        uint32_t n = 0;
        std::memcpy(&n, pixels, 4);
        // The rest of the picture is the pattern of that frame.
        std::lock_guard<std::mutex> g(lock);
        picture.resize(size_t(width) * size_t(height) * 2);
        simcard::SimFirmware::patternFrame(n, picture.data(), picture.size());
        const bool pattern = std::memcmp(pixels + 8, picture.data() + 8, picture.size() - 8) == 0;
        if (!pattern)
            ++otherPictures;
        numbers.push_back(n);
        timecodes.push_back(timecode);
        userBits.push_back(bits);
        indexes.push_back(index);
        cv.notify_all();
    }
    bool waitFor(size_t count, int ms)
    {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return numbers.size() >= count; });
    }
};

}  // namespace

// Two cards whose frames are stepped one at a time; each frame is waited
// for, so that none is dropped as stale.
class SimulatedCardFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int slot = 0; slot < 2; ++slot) {
            cards[slot] = std::make_shared<simcard::SimCard>(0x90C0);
            ASSERT_GE(bus.addCard(cards[slot]), 0);
            simcard::SimFirmware &fw = cards[slot]->startFirmware();
            fw.setBoardId(slot == 0 ? 7 : 3);
            fw.setSecondTimecodePacket(true);
        }
        Zx60Module::setLibFactory({});
        Zx60Module::setDiscoveryPauseMs(0);
        module = Zx60Module::create();
        Zx60InitStatus status;
        ASSERT_TRUE(module->init(&status));
        ASSERT_EQ(status.inputCount, 8);
        EXPECT_EQ(status.boardNo0, 7);
        EXPECT_EQ(status.boardNo1, 3);
        ASSERT_EQ(module->configureSystemFormat(2), 0);
    }
    void TearDown() override
    {
        if (module)
            module->stop();
    }
    // Input i baseband and audio (for the user bits), started.
    void startInput(int i)
    {
        Zx60Input *in = module->input(i);
        ASSERT_TRUE(in->configure(2, 2, 0, 5));
        in->bufMng().setDelegate(&log, i);
        ASSERT_EQ(in->start(), 0);
    }
    // Steps a card by one frame and waits until the delegate has one more.
    bool stepAndWait(int slot)
    {
        size_t before;
        {
            std::lock_guard<std::mutex> g(log.lock);
            before = log.numbers.size();
        }
        cards[slot]->advanceFrames(1);
        return log.waitFor(before + 1, 5000);
    }
    // Steps a frame whose read the card library is expected to finish
    // (its audio block is still transferred) before the next one comes.
    void stepAndWaitForTransfer(int slot)
    {
        const uint32_t before = cards[slot]->dmaBlocksDone();
        cards[slot]->advanceFrames(1);
        for (int i = 0; i < 500 && cards[slot]->dmaBlocksDone() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    simcard::SimPciBus bus;
    std::shared_ptr<simcard::SimCard> cards[2];
    Zx60Module *module = nullptr;
    FrameLog log;
};

TEST_F(SimulatedCardFrames, InputsFollowBoardNumbersAndCarryPatternTimecodeAndUserBits)
{
    // Board 3 sits in slot 1, so the first four inputs are its ports.
    KvbIf::ResourceRecord r{};
    module->input(0)->sdi()->GetResourceInfo(&r);
    EXPECT_EQ(r.slotNumber, 1);
    module->input(4)->sdi()->GetResourceInfo(&r);
    EXPECT_EQ(r.slotNumber, 0);

    startInput(1);  // slot 1, second port
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(stepAndWait(1)) << k;
    std::lock_guard<std::mutex> g(log.lock);
    ASSERT_EQ(log.numbers.size(), 4u);
    // Four frames in a row: at least three carry non-zero frames.
    int nonZero = 0;
    for (size_t k = 0; k < log.numbers.size(); ++k) {
        EXPECT_EQ(log.indexes[k], 1);
        if (k > 0) {
            EXPECT_EQ(log.numbers[k], log.numbers[k - 1] + 1);
        }
        // The user bits of the frame's time code packet belong to the picture.
        EXPECT_EQ(uint32_t(log.userBits[k]), simcard::SimFirmware::binaryTimecodeOf(log.numbers[k])) << k;
        // So do the frames of its timecode, which advance with it.
        EXPECT_EQ(uint32_t(log.timecodes[k]), simcard::SimFirmware::binaryTimecodeOf(log.numbers[k]) & 0xFF) << k;
        nonZero += log.timecodes[k] != 0;
    }
    EXPECT_GE(nonZero, 3);
}

TEST_F(SimulatedCardFrames, FailedReadsAndStoppedInputsDeliverNothing)
{
    startInput(4);  // slot 0, first port
    ASSERT_TRUE(stepAndWait(0));
    simcard::SimCardScript script(bus);
    EXPECT_EQ(script.execute("slot 0 rxfail 2 port 0"), "OK rxfail");
    stepAndWaitForTransfer(0);
    stepAndWaitForTransfer(0);
    ASSERT_TRUE(stepAndWait(0));
    EXPECT_EQ(script.execute("slot 0 stop 0"), "OK stopped");
    cards[0]->advanceFrames(3);
    EXPECT_EQ(script.execute("slot 0 start 0"), "OK started");
    ASSERT_TRUE(stepAndWait(0));
    std::lock_guard<std::mutex> g(log.lock);
    ASSERT_EQ(log.numbers.size(), 3u);
    // Frames n, n + 3 (after the two failed reads), n + 7 (after three
    // stopped frames).
    EXPECT_EQ(log.numbers[1], log.numbers[0] + 3);
    EXPECT_EQ(log.numbers[2], log.numbers[1] + 4);
}

TEST(SimulatedCardScript, InputCommandsCheckTheirWords)
{
    simcard::SimPciBus bus;
    auto card = std::make_shared<simcard::SimCard>(0x90C0);
    ASSERT_GE(bus.addCard(card), 0);
    simcard::SimFirmware &fw = card->startFirmware();
    simcard::SimCardScript script(bus);
    const struct {
        const char *line;
        bool ok;
    } cases[] = {
        {"stop 3", true},     {"start 3", true},        {"stop 4", false},         {"stop", false},
        {"rxfail 5", true},   {"rxfail 5 port 2", true}, {"rxfail -1", false},      {"rxfail 5 port 9", false},
        {"input 32 port 1", true}, {"input none port 2", true}, {"input 300", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(script.execute(c.line).compare(0, 2, "OK") == 0, c.ok) << c.line;
    EXPECT_EQ(fw.inputFormat(1), 32);
    EXPECT_EQ(fw.inputFormat(2), -1);
}

TEST_F(SimulatedCardFrames, EveryInputConfiguresAndDelivers)
{
    ASSERT_EQ(module->configureSystemFormat(32), 0);
    for (int i = 0; i < 8; ++i) {
        Zx60Input *in = module->input(i);
        ASSERT_TRUE(in->configure(32, 2, 0, 5)) << "input " << i;
        in->bufMng().setDelegate(&log, i);
    }
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(module->input(i)->start(), 0) << i;
    // Frames until every input has shown one, at most 200.
    size_t delivered = 0;
    auto inputsSeen = [&] {
        std::lock_guard<std::mutex> g(log.lock);
        delivered = log.numbers.size();
        return std::set<int>(log.indexes.begin(), log.indexes.end()).size();
    };
    for (int k = 0; k < 200 && inputsSeen() < 8; ++k) {
        cards[0]->advanceFrames(1);
        cards[1]->advanceFrames(1);
        log.waitFor(delivered + 1, 50);
    }
    EXPECT_EQ(inputsSeen(), 8u);
    std::lock_guard<std::mutex> g(log.lock);
    EXPECT_EQ(log.otherPictures, 0);
    // Every port's pictures carry the frames of their own timecode.
    for (size_t k = 0; k < log.numbers.size(); ++k)
        EXPECT_EQ(uint32_t(log.timecodes[k]), simcard::SimFirmware::binaryTimecodeOf(log.numbers[k]) & 0xFF)
            << "input " << log.indexes[k];
}

namespace {

// Resized pictures (kind 1): each must be the card's resizing of the
// pattern of the frame its first word names.
struct ResizedLog : Zx60Delegate {
    std::mutex lock;
    std::map<int, int> pictures, wrong;  // by input
    std::function<std::vector<uint8_t>(int input, uint32_t frame)> expected;
    void frameReceived(int index, int, int, const unsigned char *pixels, int, int, int kind) override
    {
        if (kind != 1)
            return;
        uint32_t n = 0;
        std::memcpy(&n, pixels, 4);
        const std::vector<uint8_t> want = expected(index, n);
        std::lock_guard<std::mutex> g(lock);
        ++pictures[index];
        if (want.empty() || std::memcmp(pixels + 8, want.data() + 8, want.size() - 8) != 0)
            ++wrong[index];
    }
};

// Every source row and 4-byte group that the resizing keeps, as the card
// picks them.
std::vector<uint8_t> decimated(const std::vector<uint8_t> &frame, uint32_t width, uint32_t height, uint32_t bpp)
{
    const size_t line = size_t(width) * bpp, sourceLine = frame.size() / 1080;
    std::vector<uint8_t> out(line * height);
    for (uint32_t y = 0; y < height; ++y)
        for (size_t g = 0; g < line / 4; ++g)
            std::memcpy(&out[y * line + 4 * g],
                        &frame[size_t(y) * 1080 / height * sourceLine + 4 * (g * (sourceLine / 4) / (line / 4))], 4);
    return out;
}

}  // namespace

TEST_F(SimulatedCardFrames, EveryInputDeliversItsResizedPicture)
{
    ASSERT_EQ(module->configureSystemFormat(32), 0);
    ResizedLog resized;
    // Inputs 0 to 3 are the ports of the card in slot 1, 4 to 7 of slot 0.
    resized.expected = [this](int input, uint32_t n) {
        uint32_t w = 0, h = 0, bpp = 0;
        cards[input < 4 ? 1 : 0]->firmware()->resizeGeometry(input % 4, w, h, bpp);
        std::vector<uint8_t> frame(1920 * 1080 * 2);
        simcard::SimFirmware::patternFrame(n, frame.data(), frame.size());
        return w && h ? decimated(frame, w, h, bpp) : std::vector<uint8_t>();
    };
    for (int i = 0; i < 8; ++i) {
        Zx60Input *in = module->input(i);
        ASSERT_TRUE(in->configure(32, 2, 2, 6)) << "input " << i;
        in->bufMng().setDelegate(&resized, i);
    }
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(module->input(i)->start(), 0) << i;
    auto inputsSeen = [&] {
        std::lock_guard<std::mutex> g(resized.lock);
        return resized.pictures.size();
    };
    for (int k = 0; k < 200 && inputsSeen() < 8; ++k) {
        cards[0]->advanceFrames(1);
        cards[1]->advanceFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The capture threads call the delegate until the module stops: stopped
    // here, before the delegate goes.
    module->stop();
    module = nullptr;
    EXPECT_EQ(inputsSeen(), 8u);
    std::lock_guard<std::mutex> g(resized.lock);
    for (const auto &w : resized.wrong)
        EXPECT_EQ(w.second, 0) << "input " << w.first << " of " << resized.pictures[w.first] << " pictures";
}
