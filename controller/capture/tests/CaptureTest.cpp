// The card input module and its capture threads over the scripted card
// library: card search and input order, input set-up, and the frame hand-off.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "FakeCardLib.h"
#include "Zx60Module.h"

namespace {

struct ModuleRig {
    fakecard::Rig rig;
    Zx60Module *module = nullptr;
    Zx60InitStatus status;

    ModuleRig()
    {
        fakecard::Rig::current() = &rig;
        Zx60Module::setLibFactory(&fakecard::makeLib);
        Zx60Module::setDiscoveryPauseMs(0);
        Zx60Module::setStopWaitMs(3000);
    }
    ~ModuleRig()
    {
        if (module)
            module->stop();
        EXPECT_EQ(Zx60Module::instance(), nullptr);
        fakecard::Rig::current() = nullptr;
    }
    bool init()
    {
        module = Zx60Module::create();
        return module->init(&status);
    }
    // The slot and port of input i.
    std::pair<int, int> slotPort(int i)
    {
        auto *sdi = static_cast<fakecard::Sdi *>(module->input(i)->sdi());
        return {sdi->slot, sdi->rec.portNumber};
    }
};

template <typename F>
bool waitFor(F done, int ms = 2000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(1);
    }
    return true;
}

}  // namespace

TEST(CardSearch, InputsFollowBoardNumbersNotSlots)
{
    ModuleRig r;
    r.rig.cards[0] = fakecard::standardCard(1);
    r.rig.cards[1] = fakecard::standardCard(0);
    ASSERT_TRUE(r.init());
    EXPECT_EQ(r.status.cardCount, 2);
    EXPECT_EQ(r.status.inputCount, 8);
    EXPECT_EQ(r.status.boardNo0, 1);
    EXPECT_EQ(r.status.boardNo1, 0);
    EXPECT_EQ(r.status.result, 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.slotPort(i).first, i < 4 ? 1 : 0) << i;
        EXPECT_EQ(r.slotPort(i).second, 1 << (i % 4)) << i;
        EXPECT_EQ(r.module->input(i)->name(), QStringLiteral("sdi_in_0%1").arg(i + 1));
    }
    // The resource handed to the library has its availability cleared.
    auto *sdi = static_cast<fakecard::Sdi *>(r.module->input(0)->sdi());
    EXPECT_EQ(sdi->rec.byte12, 0);
}

TEST(CardSearch, SlotZeroFailingEndsTheSearch)
{
    ModuleRig r;
    r.rig.cards[0].present = false;
    r.rig.cards[1] = fakecard::standardCard(0);
    EXPECT_TRUE(r.init());  // no card is not a failure
    EXPECT_EQ(r.status.cardCount, 0);
    EXPECT_EQ(r.status.inputCount, 0);
    EXPECT_EQ(r.status.result, 0);
    EXPECT_TRUE(r.rig.cards[1].sdis.empty());
}

TEST(CardSearch, PicksOnlyUsableSdiRecordsUpToEight)
{
    ModuleRig r;
    fakecard::Card c = fakecard::standardCard(0);
    c.records.push_back(fakecard::record(KvbIf::kResourceSdi, 2, 0, "unavailable"));
    c.records.push_back(fakecard::record(KvbIf::kResourceSdi, 0, 1, "no port"));
    c.records.push_back(fakecard::record(KvbIf::kResourceCodec, 1, 1, "codec"));
    for (int i = 0; i < 6; ++i)
        c.records.push_back(fakecard::record(KvbIf::kResourceSdi, 4, 1, "extra"));
    r.rig.cards[0] = c;
    r.rig.cards[1].present = false;
    ASSERT_TRUE(r.init());
    EXPECT_EQ(r.status.cardCount, 1);
    EXPECT_EQ(r.status.inputCount, 8);
    for (int i = 0; i < 8; ++i) {
        auto *sdi = static_cast<fakecard::Sdi *>(r.module->input(i)->sdi());
        EXPECT_STREQ(sdi->rec.name, i < 4 ? c.records[size_t(i + 1)].name : "extra") << i;
    }
}

TEST(CardSearch, MissingSystemRecordOrVersionFailsWithoutInputs)
{
    for (int which = 0; which < 2; ++which) {
        ModuleRig r;
        r.rig.cards[0] = fakecard::standardCard(0);
        r.rig.cards[1].present = false;
        if (which == 0)
            r.rig.cards[0].withSystem = false;
        else
            r.rig.cards[0].versionResult = 0xC0000001;
        EXPECT_FALSE(r.init()) << which;
        EXPECT_EQ(r.status.cardCount, 1);
        EXPECT_EQ(r.status.inputCount, 0);
        EXPECT_EQ(r.status.result, -1);
        // A second init is not a new search.
        EXPECT_FALSE(r.module->init(nullptr));
    }
}

TEST(CardSearch, SystemFormatOfEachCard)
{
    struct Case {
        int code, system;
    } cases[] = {{9, 6}, {7, 4}, {33, 32}, {36, 35}, {81, 80}, {85, 84}, {2, 2}, {80, 80}};
    ModuleRig r;
    r.rig.cards[0] = fakecard::standardCard(0);
    r.rig.cards[1] = fakecard::standardCard(1);
    ASSERT_TRUE(r.init());
    for (const Case &c : cases) {
        EXPECT_EQ(r.module->configureSystemFormat(c.code), 0);
        EXPECT_EQ(r.rig.cards[0].systemFormat, c.system) << c.code;
        EXPECT_EQ(r.rig.cards[1].systemFormat, c.system) << c.code;
    }
}

TEST(InputSetUp, BufferSizesFollowTheCaptureFlags)
{
    struct Case {
        int format, depth, flags;
        unsigned baseband, resized, audio, metadata;
    } cases[] = {
        // 1920 x 1080 x 2, already a multiple of 1 KiB
        {2, 0, 5, 4147200, 0, 0x20000, 8192},
        // 16 bytes per 6 pixels: 1080 x 320 x 16 = 5529600
        {2, 2, 1, 5529600, 0, 0, 0},
        // resized 480 x 270 x 4 = 518400, rounded up to 519168
        {2, 2, 6, 0, 519168, 0x20000, 8192},
        // 720 x 486? no: 720 x 480 x 4 = 1382400
        {0, 4, 1, 1382400, 0, 0, 0},
        // an unknown depth code gives no picture
        {2, 3, 1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        ModuleRig r;
        r.rig.cards[0] = fakecard::standardCard(0);
        r.rig.cards[1].present = false;
        ASSERT_TRUE(r.init());
        Zx60Input *in = r.module->input(0);
        ASSERT_TRUE(in->configure(c.format, 3, c.depth, c.flags)) << c.flags;
        EXPECT_EQ(in->basebandSize(), c.baseband) << c.format << "/" << c.depth << "/" << c.flags;
        EXPECT_EQ(in->resizedSize(), c.resized) << c.flags;
        EXPECT_EQ(in->audioSize(), c.audio) << c.flags;
        EXPECT_EQ(in->metadataSize(), c.metadata) << c.flags;
        auto *sdi = static_cast<fakecard::Sdi *>(in->sdi());
        EXPECT_EQ(sdi->videoFormat, c.format);
        EXPECT_EQ(sdi->basebandDepth, (c.flags & 1) ? c.depth : -1);
        // The buffers made are of those sizes: absent where 0.
        Zx60BufMng &m = in->bufMng();
        ASSERT_EQ(m.bufferCount(), 2);
        EXPECT_EQ(m.buffer(1)->baseband != nullptr, c.baseband != 0);
        EXPECT_EQ(m.buffer(1)->resized != nullptr, c.resized != 0);
    }
}

TEST(InputSetUp, RefusesResizedSizesOutsideThePicture)
{
    struct Case {
        uint32_t w, h;
        bool ok;
    } cases[] = {{1920, 1080, true}, {1921, 1080, false}, {480, 1081, false}, {0, 270, false}, {480, 0, false},
                 {0x80000000u, 270, false}};
    for (const Case &c : cases) {
        ModuleRig r;
        r.rig.cards[0] = fakecard::standardCard(0);
        r.rig.cards[1].present = false;
        ASSERT_TRUE(r.init());
        auto *sdi = static_cast<fakecard::Sdi *>(r.module->input(0)->sdi());
        sdi->resizeWidth = c.w;
        sdi->resizeHeight = c.h;
        EXPECT_EQ(r.module->input(0)->configure(2, 3, 2, 6), c.ok) << c.w << "x" << c.h;
    }
}

TEST(InputSetUp, FailsWithoutResourceOrOnACardRefusal)
{
    ModuleRig r;
    r.rig.cards[0] = fakecard::standardCard(0);
    r.rig.cards[1].present = false;
    ASSERT_TRUE(r.init());
    EXPECT_FALSE(r.module->input(5)->configure(2, 3, 2, 6));  // no such input
    static_cast<fakecard::Sdi *>(r.module->input(0)->sdi())->configResult = 0xC0000003;
    EXPECT_FALSE(r.module->input(0)->configure(2, 3, 2, 6));
}

// ------------------------------------------------------------ frame hand-off

TEST(UserBits, DecodedFromTheTimecodePacketGroups)
{
    std::vector<uint8_t> meta(0x210, 0);
    const uint8_t groups[8] = {3, 2, 5, 4, 9, 5, 1, 1};
    for (int g = 0; g < 8; ++g)
        meta[size_t(0x201 + 2 * g)] = uint8_t(groups[g] << 4 | 0x0F);  // low halves are not read
    EXPECT_EQ(decodeUserBits(meta.data()), (11u << 24) | (59u << 16) | (45u << 8) | 23u);
}

namespace {

struct Frame {
    int index, width, height, timecode, userBits, kind;
    uint32_t number;
};

// Records the frames; can hold the convert thread inside a call.
class Recorder : public Zx60Delegate {
public:
    void frameReceived(int index, int width, int height, const unsigned char *pixels, int timecode, int userBits,
                       int kind) override
    {
        uint32_t n = 0;
        if (pixels)
            std::memcpy(&n, pixels, sizeof n);
        std::unique_lock<std::mutex> l(m);
        frames.push_back({index, width, height, timecode, userBits, kind, n});
        ++entered;
        changed.notify_all();
        changed.wait(l, [&] { return !hold; });
    }
    size_t count()
    {
        std::lock_guard<std::mutex> l(m);
        return frames.size();
    }
    void release()
    {
        std::lock_guard<std::mutex> l(m);
        hold = false;
        changed.notify_all();
    }
    std::mutex m;
    std::condition_variable changed;
    std::vector<Frame> frames;
    int entered = 0;
    bool hold = false;
};

struct CaptureRig : ModuleRig {
    Recorder rec;
    fakecard::Sdi *sdi = nullptr;
    Zx60Input *in = nullptr;

    // The capture threads call rec until the module stops: stopped before
    // rec goes, not after by the base.
    ~CaptureRig()
    {
        if (module)
            module->stop();
        module = nullptr;
    }

    void startInput(int flags)
    {
        rig.cards[0] = fakecard::standardCard(0);
        rig.cards[1].present = false;
        ASSERT_TRUE(init());
        in = module->input(2);
        in->bufMng().setDelegate(&rec, 2);
        ASSERT_TRUE(in->configure(2, 3, flags & 1 ? 0 : 2, flags));
        ASSERT_EQ(in->start(), 0);
        sdi = static_cast<fakecard::Sdi *>(in->sdi());
        EXPECT_EQ(sdi->rxFlags, flags);
    }
    // Reports a frame and waits until the read thread has read it. Each
    // report the port takes is one read, so a report is repeated only while
    // no callback is there to take it.
    void frame()
    {
        ++sdi->frameNumber;
        const int before = sdi->reads;
        ASSERT_TRUE(waitFor([&] { return sdi->wake(); }));
        waitFor([&] { return sdi->reads != before; });
        ASSERT_NE(sdi->reads, before);
    }
};

}  // namespace

TEST(FrameHandOff, DeliversTimecodeUserBitsAndKindsInOrder)
{
    CaptureRig r;
    r.startInput(7);
    r.sdi->timecode = 0x8A3B3BDD;
    r.sdi->userNibbles = {3, 2, 5, 4, 9, 5, 1, 1};
    r.frame();
    ASSERT_TRUE(waitFor([&] { return r.rec.count() == 2; }));
    const Frame a = r.rec.frames[0], b = r.rec.frames[1];
    EXPECT_EQ(a.kind, 1);  // resized first
    EXPECT_EQ(a.width, 480);
    EXPECT_EQ(a.height, 270);
    EXPECT_EQ(b.kind, 3);
    EXPECT_EQ(b.width, 1920);
    EXPECT_EQ(b.height, 1080);
    for (const Frame &f : {a, b}) {
        EXPECT_EQ(f.index, 2);
        EXPECT_EQ(uint32_t(f.timecode), 0x0A3B3B1Du);
        EXPECT_EQ(uint32_t(f.userBits), 0x0B3B2D17u);
        EXPECT_EQ(f.number, r.sdi->frameNumber.load());
    }
}

TEST(FrameHandOff, FlagsChooseThePictures)
{
    for (int flags : {5, 6}) {
        CaptureRig r;
        r.startInput(flags);
        r.frame();
        ASSERT_TRUE(waitFor([&] { return r.rec.count() == 1; }));
        r.frame();
        ASSERT_TRUE(waitFor([&] { return r.rec.count() == 2; }));
        for (const Frame &f : r.rec.frames)
            EXPECT_EQ(f.kind, flags == 5 ? 3 : 1);
        EXPECT_EQ(r.rec.frames[1].number, 2u);
    }
}

TEST(FrameHandOff, FailedReadDeliversNothing)
{
    CaptureRig r;
    r.startInput(6);
    r.sdi->failNext = 1;
    r.frame();
    r.frame();
    ASSERT_TRUE(waitFor([&] { return r.rec.count() == 1; }));
    QThread::msleep(20);
    ASSERT_EQ(r.rec.count(), 1u);
    EXPECT_EQ(r.rec.frames[0].number, 2u);  // the failed first frame never arrives
}

TEST(FrameHandOff, SlowDelegateGetsTheNewestFrame)
{
    CaptureRig r;
    r.startInput(6);
    {
        std::lock_guard<std::mutex> l(r.rec.m);
        r.rec.hold = true;
    }
    r.frame();
    {
        std::unique_lock<std::mutex> l(r.rec.m);
        ASSERT_TRUE(r.rec.changed.wait_for(l, std::chrono::seconds(2), [&] { return r.rec.entered == 1; }));
    }
    // While the delegate holds frame 1, frames 2 to 6 arrive: the read
    // thread keeps refilling the free buffer.
    for (int i = 0; i < 5; ++i)
        r.frame();
    r.rec.release();
    ASSERT_TRUE(waitFor([&] { return r.rec.count() == 2; }));
    QThread::msleep(20);
    ASSERT_EQ(r.rec.count(), 2u);
    EXPECT_EQ(r.rec.frames[0].number, 1u);
    EXPECT_EQ(r.rec.frames[1].number, 6u);
}

TEST(FrameHandOff, StopEndsWaitingThreadsAtOnce)
{
    QElapsedTimer t;
    {
        CaptureRig r;
        r.startInput(6);
        Zx60Module::setStopWaitMs(3000);
        t.start();
        r.module->stop();
        r.module = nullptr;
        EXPECT_FALSE(r.sdi->running);  // the receive registration is removed
    }
    EXPECT_LT(t.elapsed(), 1000);
}

TEST(FrameHandOff, EveryReportedFrameIsReadEvenWhenReportsComeTogether)
{
    CaptureRig r;
    r.startInput(5);
    r.frame();  // the read thread is running and waiting
    const int before = r.sdi->reads;
    // Three reports at once, as the card's receive thread may send them
    // while a read still runs: three reads, none lost.
    for (int i = 0; i < 3; ++i)
        r.sdi->deliver();
    EXPECT_TRUE(waitFor([&] { return r.sdi->reads == before + 3; }));
    EXPECT_EQ(r.sdi->reads, before + 3);
}
