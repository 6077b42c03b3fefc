#pragma once
// A scripted card library for the controller's tests: cards per slot with
// their board numbers and resource lists, SDI inputs that report frames when
// the test says so and fill them with a numbered pattern, a timecode and
// user bits, and failures on demand.

#include "KvbIf.h"

#include <boost/make_shared.hpp>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace fakecard {

struct Sdi;

struct Card {
    bool present = true;           // Initialise answers
    uint32_t versionResult = 0;    // GetVersionInfo's result
    bool withSystem = true;        // a system record in the list
    uint32_t boardNo = 0;
    std::vector<KvbIf::ResourceRecord> records;
    std::vector<boost::shared_ptr<Sdi>> sdis;  // handed out, in order
    int systemFormat = -1;
};

inline KvbIf::ResourceRecord record(uint8_t type, uint8_t port, uint8_t available, const char *name)
{
    KvbIf::ResourceRecord r{};
    r.resourceType = type;
    r.portNumber = port;
    r.byte12 = available;
    std::strncpy(r.name, name, sizeof r.name - 1);
    return r;
}

// A card with a system record and four usable SDI inputs.
inline Card standardCard(uint32_t boardNo)
{
    Card c;
    c.boardNo = boardNo;
    c.records.push_back(record(KvbIf::kResourceSystem, 0, 0, "QTX60_SYSTEM"));
    const char *names[4] = {"QTX60_SDI_IO1", "QTX60_SDI_IO2", "QTX60_SDI_IO3", "QTX60_SDI_IO4"};
    for (int i = 0; i < 4; ++i)
        c.records.push_back(record(KvbIf::kResourceSdi, uint8_t(1 << i), 1, names[i]));
    return c;
}

// The scripted cards (slots 0 and 1); the factory's libraries read them.
struct Rig {
    Card cards[2];
    int libsMade = 0;
    static Rig *&current()
    {
        static Rig *r = nullptr;
        return r;
    }
};

struct Sdi : KvbIf::IQtx60RscSdi {
    KvbIf::ResourceRecord rec{};
    int slot = 0;
    // What the frames carry and how the port answers.
    std::atomic<uint32_t> timecode{0};
    std::vector<uint8_t> userNibbles = std::vector<uint8_t>(8, 0);  // binary groups 1 to 8
    std::atomic<int> failNext{0};  // GetRxData fails this many times
    uint32_t resizeWidth = 480, resizeHeight = 270;
    uint32_t configResult = 0;
    // Seen by the test.
    std::atomic<int> reads{0};
    std::atomic<uint32_t> frameNumber{0};
    int videoFormat = -1, subFormat = -1, basebandDepth = -1;
    int rxFlags = -1;
    std::atomic<bool> running{false};
    qtx60::UtilStreamCallback callback = nullptr;
    uint32_t userValue = 0;
    std::mutex lock;

    // A frame arrived: what the card's receive thread does.
    void deliver()
    {
        ++frameNumber;
        wake();
    }
    // False when no callback was registered to take the report.
    bool wake()
    {
        std::lock_guard<std::mutex> g(lock);
        if (!running || !callback)
            return false;
        callback(userValue);
        return true;
    }

    uint32_t Config(const void *) override { return 0; }
    int GetMode() override { return 0; }
    uint32_t GetResourceInfo(KvbIf::ResourceRecord *out) override
    {
        if (!out)
            return KvbIf::kLibBadArgument;
        *out = rec;
        return 0;
    }
    uint32_t CanConnect(boost::shared_ptr<KvbIf::IQtx60RscBase>) override { return 0; }
    uint32_t ConfigBasebandFormat(int, int, int depth, int, int) override
    {
        basebandDepth = depth;
        return configResult;
    }
    uint32_t GetRxData(int, qtx60::RxDataRecord *r, uint32_t *, uint32_t *) override
    {
        ++reads;
        if (failNext > 0) {
            --failNext;
            return 0x80000001u;  // negative
        }
        const uint32_t n = frameNumber;
        // Each picture starts with its frame number.
        if (r->wantBaseband && r->baseband)
            std::memcpy(r->baseband, &n, sizeof n);
        if (r->wantResized && r->resized)
            std::memcpy(r->resized, &n, sizeof n);
        if (r->ancillary) {
            auto *m = static_cast<uint8_t *>(r->ancillary);
            for (int g = 0; g < 8; ++g)
                m[0x201 + 2 * g] = uint8_t(userNibbles[size_t(g)] << 4);
        }
        r->timecode = timecode;
        return 0;
    }
    uint32_t ConfigVideoFormat(int format, int sub, int, uint32_t *) override
    {
        videoFormat = format;
        subFormat = sub;
        return configResult;
    }
    uint32_t ConfigResize(int, int, int, int) override { return configResult; }
    uint32_t ConfigRxAudio(int, int) override { return configResult; }
    uint32_t ConfigTxMetaAudioMode(int, int, int) override { return 0; }
    uint32_t ConfigTxAudio(int, int, int, int, int, int, int, void *) override { return 0; }
    uint32_t StartRx(qtx60::UtilStreamCallback cb, uint32_t value, int32_t *handle, int flags, int, int,
                     int) override
    {
        std::lock_guard<std::mutex> g(lock);
        callback = cb;
        userValue = value;
        rxFlags = flags;
        *handle = 7;
        running = true;
        return 0;
    }
    uint32_t StopRx(int, int, int) override
    {
        std::lock_guard<std::mutex> g(lock);
        running = false;
        return 0;
    }
    uint32_t GetInputStatus(uint32_t *, uint32_t *, uint32_t *) override { return 0; }
    uint32_t SelectTimecode(int) override { return 0; }
    uint32_t GetTimecode(cmn::timecode *) override { return 0; }
    uint32_t ConfigMeta(int, int, int, int, int, int, int, KvbIf::MetaConfigRecord *) override { return 0; }
    uint32_t GetResizeSize(uint32_t *word, uint32_t *w, uint32_t *h) override
    {
        *word = 0x1000;
        *w = resizeWidth;
        *h = resizeHeight;
        return 0;
    }
};

struct System : KvbIf::IQtx60System {
    Card *card = nullptr;
    uint32_t GetVersionInfo(KvbIf::VersionRecord *out) override
    {
        if (card->versionResult != 0)
            return card->versionResult;
        out->boardId = KvbIf::kBoardQtx60;
        out->boardNo = card->boardNo;
        out->serial = 1000 + card->boardNo;
        return 0;
    }
    uint32_t GetResourceInfo(KvbIf::ResourceRecord *) override { return 0; }
    uint32_t FlashRead(void *, uint32_t, int32_t, int32_t) override { return 0; }
    uint32_t FlashUpdate(const void *, uint32_t, int32_t, uint32_t) override { return 0; }
    uint32_t ReadCommandData(void *, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t SendCommandData(const void *, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t SetSystemValue(uint32_t, uint32_t) override { return 0; }
    uint32_t ConfigReferenceFormat(int, int, int) override { return 0; }
    uint32_t SetTimecode(const cmn::timecode &) override { return 0; }
    uint32_t GetTimecode(cmn::timecode *) override { return 0; }
    uint32_t GetFrameInfo(void *) override { return 0; }
    uint32_t SetFsync(qtx60::UtilFrameCallback, void *, uint32_t) override { return 0; }
    qtx60::IVmx214Util *GetUtil() override { return nullptr; }
};

struct Lib : KvbIf::IQtx60Lib {
    Rig *rig;
    int slot = -1;
    explicit Lib(Rig *r) : rig(r) {}
    uint32_t Initialise(int s, KvbIf::ResourceRecord *list, int *count) override
    {
        slot = -1;
        if (s < 0 || s > 1 || !rig->cards[s].present)
            return KvbIf::kLibNotReady;
        slot = s;
        Card &c = rig->cards[s];
        std::vector<KvbIf::ResourceRecord> recs;
        for (const auto &r : c.records)
            if (c.withSystem || r.resourceType != KvbIf::kResourceSystem)
                recs.push_back(r);
        if (list)
            for (size_t i = 0; i < recs.size() && int(i) < *count; ++i) {
                list[i] = recs[i];
                list[i].slotNumber = uint8_t(s);
            }
        *count = int(recs.size());
        return 0;
    }
    uint32_t GetSystem(boost::shared_ptr<KvbIf::IQtx60System> &out, const KvbIf::ResourceRecord *r) override
    {
        if (slot < 0 || !r || r->resourceType != KvbIf::kResourceSystem)
            return KvbIf::kLibBadArgument;
        auto sys = boost::make_shared<System>();
        sys->card = &rig->cards[slot];
        out = sys;
        return 0;
    }
    uint32_t GetRscCodec(boost::shared_ptr<KvbIf::IQtx60RscCodec> &, const KvbIf::ResourceRecord *) override
    {
        return KvbIf::kLibBadArgument;
    }
    uint32_t GetRscSdi(boost::shared_ptr<KvbIf::IQtx60RscSdi> &out, const KvbIf::ResourceRecord *r) override
    {
        if (slot < 0 || !r || r->resourceType != KvbIf::kResourceSdi)
            return KvbIf::kLibBadArgument;
        auto sdi = boost::make_shared<Sdi>();
        sdi->rec = *r;
        sdi->slot = slot;
        rig->cards[slot].sdis.push_back(sdi);
        out = sdi;
        return 0;
    }
    uint32_t GetRscData(boost::shared_ptr<KvbIf::IQtx60RscData> &, const KvbIf::ResourceRecord *) override
    {
        return KvbIf::kLibBadArgument;
    }
    uint32_t GetRscRs422(boost::shared_ptr<KvbIf::IQtx60RscRs422> &, const KvbIf::ResourceRecord *) override
    {
        return KvbIf::kLibBadArgument;
    }
    uint32_t ResetBoard(int) override { return slot >= 0 ? 0 : KvbIf::kLibNotReady; }
    uint32_t ConfigSystemFormat(int format, int) override
    {
        if (slot < 0)
            return KvbIf::kLibNotReady;
        rig->cards[slot].systemFormat = format;
        return 0;
    }
    uint32_t Nop(int, int, int) override { return 0; }
    uint32_t SetLogHandler(KvbIf::LogHandler, void *, int, int) override { return 0; }
    uint32_t SetResultRing(qtx60::UtilRingCallback, uint32_t, void *, uint32_t) override { return 0; }
    uint32_t GetResultRingIndex(uint32_t *) override { return 0; }
};

// The factory the module takes in place of the card library's.
inline boost::shared_ptr<KvbIf::IQtx60Lib> makeLib(int)
{
    Rig *rig = Rig::current();
    if (!rig)
        return {};
    ++rig->libsMade;
    return boost::make_shared<Lib>(rig);
}

}  // namespace fakecard
