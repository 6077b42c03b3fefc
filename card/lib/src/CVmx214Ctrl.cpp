#include "CVmx214Ctrl.h"
#include "CSystemMng.h"

#include <platform/WaitScale.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

namespace qtx60 {

namespace {

constexpr size_t kResultQueueLimit = 128;
constexpr uint32_t kStopBit = 0x80000000u;

uint32_t swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

// Firmware debug text: one prefixed line per CR, LF or CR LF.
void PrintDebugText(const uint8_t* record)
{
    const char* text = reinterpret_cast<const char*>(record + 16);
    size_t length = strnlen(text, 240);
    if (length >= 240)
        return;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        std::printf("(dbg): %.*s\n", static_cast<int>(i - start), text + start);
        if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < length)
        std::printf("(dbg): %s", text + start);
    std::fflush(stdout);
}

} // namespace

// What the parse thread touches. A parse thread that does not end in time is
// let go and keeps all of this alive until it ends.
struct CVmx214Ctrl::Core
{
    std::mutex flagsLock;
    std::condition_variable condition;
    uint32_t flags = 0;
    bool ended = false;
    std::condition_variable endedCondition;

    std::mutex queueLock;
    std::deque<std::array<uint8_t, 256>> queue;

    uint8_t historyCount = 0;
    uint8_t history[4][256] = {};

    std::unique_ptr<CCmdPkt> packets;
    std::unique_ptr<CSystemMng> system;
    IVmx214Base* base = nullptr;
    bool ownsBase = false;

    ~Core()
    {
        system.reset();
        packets.reset();
        if (ownsBase && base)
            base->Release();
    }
};

CVmx214Ctrl::CVmx214Ctrl() : m_core(std::make_shared<Core>()), m_self(this)
{
    m_parseThread = std::thread(ParseThread, m_core);
}

CVmx214Ctrl::~CVmx214Ctrl()
{
    if (m_base)
        m_base->SetResultCallback(nullptr, nullptr);
    {
        std::lock_guard<std::mutex> lock(m_core->flagsLock);
        m_core->flags |= kStopBit;
    }
    m_core->condition.notify_all();
    bool ended;
    {
        std::unique_lock<std::mutex> lock(m_core->flagsLock);
        ended = m_core->endedCondition.wait_for(lock, std::chrono::milliseconds(platform::ScaledWait(1000)),
                                                [this] { return m_core->ended; });
    }
    if (ended) {
        m_parseThread.join();
        m_core->system.reset();
        m_core->packets.reset();
    } else {
        std::printf("EXIT_CTRL_RSLT_THREAD_ERR\n");
        std::fflush(stdout);
        m_parseThread.detach();
        // The board base goes with the last holder of what the thread uses.
        m_core->base = m_base;
        m_core->ownsBase = m_base != nullptr;
        m_base = nullptr;
    }
    m_self = nullptr;
}

CSystemMng* CVmx214Ctrl::System() const { return m_core->system.get(); }

size_t CVmx214Ctrl::QueuedResults() const
{
    std::lock_guard<std::mutex> lock(m_core->queueLock);
    return m_core->queue.size();
}

uint32_t CVmx214Ctrl::Initialise(int32_t deviceIndex, LogCallback callback, void* context, int maximumLevel,
                                 uint32_t mask)
{
    try {
        uint32_t result = CreateBoardBase();
        if (result != 0)
            return result;
        m_base->SetLogSink(callback, context, maximumLevel, mask);
        m_core->base = m_base;
        auto* board = static_cast<CVmx214Base*>(m_base);
        m_core->packets.reset(new (std::nothrow) CCmdPkt(m_base));
        if (m_core->packets)
            m_core->system.reset(new (std::nothrow) CSystemMng(m_core->packets.get(), board));
        if (!m_core->packets || !m_core->system)
            return kNoMemory;
        uint32_t opened = OpenBoard(deviceIndex);
        if (opened & 0x80000000u)
            return opened;
        result = m_base->SetResultCallback(ReadResults, this);
        if (result != 0)
            return result;
        result = m_core->system->SetupBoard();
        return result != 0 ? result : opened;
    } catch (...) {
        return kMngException;
    }
}

uint32_t CVmx214Ctrl::ReadResults(void* context)
{
    auto* self = static_cast<CVmx214Ctrl*>(context);
    if (!self || !self->m_self)
        return kMngInvalidParameter;
    Core& core = *self->m_core;
    bool refusedBefore = false;
    std::array<uint8_t, 256> record;
    uint32_t first = 0;
    for (;;) {
        record.fill(0);
        if (self->m_base->ReadResult(&first, record.data(), 256) != 0)
            break;
        std::memcpy(core.history[core.historyCount & 3], record.data(), 256);
        ++core.historyCount;
        bool accepted = true;
        {
            std::lock_guard<std::mutex> lock(core.queueLock);
            if (core.queue.size() >= kResultQueueLimit) {
                std::printf("Error: result queue is full\n");
                std::fflush(stdout);
                accepted = false;
            } else {
                core.queue.push_back(record);
            }
        }
        if (!accepted && !refusedBefore && core.packets) {
            // One error record for each row of refused results.
            uint8_t error[256] = {};
            error[0] = 0xFF;
            std::memcpy(error + 4, "ERRO", 4);
            uint32_t code = 0x01000008, refusal = swap32(kMngQueueFull);
            std::memcpy(error + 16, &code, 4);
            std::memcpy(error + 20, &refusal, 4);
            core.packets->PutResultRing(error);
        }
        refusedBefore = !accepted;
        {
            std::lock_guard<std::mutex> lock(core.flagsLock);
            core.flags |= 1;
        }
        core.condition.notify_all();
    }
    return 0;
}

void CVmx214Ctrl::ParseThread(std::shared_ptr<Core> core)
{
    for (;;) {
        uint32_t flags = 0;
        try {
            std::unique_lock<std::mutex> lock(core->flagsLock);
            core->condition.wait(lock, [&] { return core->flags != 0; });
            flags = core->flags;
            core->flags = 0;
        } catch (...) {
            if (core->base)
                core->base->Log(1, 4, "Exception occured in Result Parse Thread");
            continue;
        }
        if (flags & kStopBit)
            break;
        for (;;) {
            std::array<uint8_t, 256> record;
            {
                std::lock_guard<std::mutex> lock(core->queueLock);
                if (core->queue.empty())
                    break;
                record = core->queue.front();
                core->queue.pop_front();
            }
            if (record[5] == 0x40)
                PrintDebugText(record.data());
            else if (core->system)
                core->system->DecodeResult(record.data());
        }
    }
    std::lock_guard<std::mutex> lock(core->flagsLock);
    core->ended = true;
    core->endedCondition.notify_all();
}

template <typename F>
uint32_t CVmx214Ctrl::WithSystem(F f)
{
    CSystemMng* system = m_core->system.get();
    return system ? f(*system) : kMngMissing;
}

// ------------------------------------------------------------------ codec chips
// The encoder and decoder operations reach the chip's encoder or decoder
// manager through the chip manager; a board without one answers 0x8800000B.

template <typename F>
uint32_t CVmx214Ctrl::WithChips(F f)
{
    return WithSystem([&](CSystemMng& s) -> uint32_t {
        CTeskMng* chips = s.Chips();
        if (!chips)
            return kMngMissing;
        try {
            return f(*chips);
        } catch (...) {
            return kMngException;
        }
    });
}

template <typename F>
uint32_t CVmx214Ctrl::WithEncoder(Arg chip, F f)
{
    return WithChips([&](CTeskMng& chips) -> uint32_t {
        CTeskEncMng* encoder = chips.Encoder(static_cast<uint32_t>(chip & 0xF));
        return encoder ? f(*encoder) : kNoEncoder;
    });
}

template <typename F>
uint32_t CVmx214Ctrl::WithDecoder(Arg handle, F f)
{
    return WithChips([&](CTeskMng& chips) -> uint32_t {
        CTeskDecMng* decoder = chips.Decoder(static_cast<uint32_t>(handle & 0xF));
        return decoder ? f(*decoder, chips.DecoderHandleArg(static_cast<uint32_t>(handle))) : kNoDecoder;
    });
}

uint32_t CVmx214Ctrl::ChipNoOperation()
{
    return WithChips([](CTeskMng&) -> uint32_t { return 0; });
}

uint32_t CVmx214Ctrl::ChipUnsupported()
{
    return WithChips([](CTeskMng&) -> uint32_t { return kMngNotSupported; });
}

namespace {
uint32_t u32(Arg v) { return static_cast<uint32_t>(v); }
template <typename T>
T* ptr(Arg v)
{
    return reinterpret_cast<T*>(v);
}
} // namespace

uint32_t CVmx214Ctrl::EncSetDoneCallback(Arg a, Arg b)
{
    // The chip is named in byte 20 of the caller's record.
    uint32_t chip = b ? ptr<uint8_t>(b)[20] : 0;
    return WithEncoder(chip, [&](CTeskEncMng& e) -> uint32_t {
        e.SetDoneCallback(reinterpret_cast<EncDoneCallback>(a), ptr<uint32_t>(b));
        return 0;
    });
}

uint32_t CVmx214Ctrl::EncOpen(Arg a, Arg b)
{
    return WithEncoder(a, [&](CTeskEncMng& e) { return e.Open(ptr<uint32_t>(b)); });
}

uint32_t CVmx214Ctrl::EncSetSink(Arg a, Arg b, Arg c, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.SetSink(ptr<CEncData>(a), u32(b), u32(c)); });
}

uint32_t CVmx214Ctrl::EncBegin(Arg a, Arg b, Arg c, Arg d, Arg e, Arg f, Arg g, Arg h)
{
    return WithEncoder(a, [&](CTeskEncMng& enc) {
        return enc.Begin(u32(h), u32(b), ptr<const char>(c), ptr<const char>(d), u32(e), u32(f), u32(g));
    });
}

uint32_t CVmx214Ctrl::EncTerminate(Arg a, Arg b, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.Terminate(u32(a), u32(b)); });
}

uint32_t CVmx214Ctrl::EncClose(Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.Close(); });
}

uint32_t CVmx214Ctrl::EncSetBitRate(Arg a, Arg b, Arg c, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.SetBitRate(u32(a), u32(b), c != 0); });
}

uint32_t CVmx214Ctrl::EncGetBitRate(Arg a, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.GetBitRate(ptr<uint32_t>(a)); });
}

uint32_t CVmx214Ctrl::EncSetGop(Arg a, Arg b, Arg c, Arg d, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.SetGop(u32(a), u32(b), u32(c), u32(d)); });
}

uint32_t CVmx214Ctrl::EncSetCodingOptions(Arg a, Arg b, Arg c, Arg d, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.SetCodingOptions(u32(a), u32(b), u32(c), u32(d)); });
}

uint32_t CVmx214Ctrl::EncSetPictureList(Arg a, Arg b, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.SetPictureList(u32(a), ptr<const uint32_t>(b)); });
}

uint32_t CVmx214Ctrl::EncGetGop(Arg a, Arg b, Arg c, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) {
        return e.GetGop(ptr<uint32_t>(a), ptr<uint32_t>(b), ptr<uint32_t>(c));
    });
}

uint32_t CVmx214Ctrl::EncConfigure(Arg a, Arg b, Arg c, Arg chip)
{
    // A preset that needs other firmware modules boots them at once.
    uint32_t modules = 0;
    uint32_t result = WithEncoder(chip, [&](CTeskEncMng& e) {
        return e.Configure(u32(a), u32(b), ptr<EncoderConfig>(c), &modules);
    });
    if (result != 0 || modules == 0)
        return result;
    return WithChips([&](CTeskMng&) { return m_core->system->BootModules(static_cast<int32_t>(modules)); });
}

uint32_t CVmx214Ctrl::EncConfigureEx(Arg a, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.ConfigureEx(ptr<EncoderConfigEx>(a)); });
}

uint32_t CVmx214Ctrl::EncGetConfig(Arg a, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.GetConfig(ptr<EncoderConfig>(a)); });
}

uint32_t CVmx214Ctrl::EncGetConfigEx(Arg a, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.GetConfigEx(ptr<EncoderConfigEx>(a)); });
}

uint32_t CVmx214Ctrl::EncGetLastPicture(Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return static_cast<uint32_t>(e.GetLastPicture()); });
}

uint32_t CVmx214Ctrl::EncBeginAt(Arg a, Arg b, Arg c, Arg d, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& e) { return e.BeginAtTimecode(u32(a), ptr<void>(b), u32(c), u32(d)); });
}

uint32_t CVmx214Ctrl::EncTerminateAt(Arg a, Arg b, Arg c, Arg d, Arg e, Arg chip)
{
    return WithEncoder(chip, [&](CTeskEncMng& enc) {
        return enc.TerminateAtTimecode(u32(a), u32(b), u32(c), u32(d), u32(e));
    });
}

uint32_t CVmx214Ctrl::DecSetStatusCallback(Arg a, Arg b)
{
    return WithDecoder(0, [&](CTeskDecMng& d, uint32_t) -> uint32_t {
        d.SetStatusCallback(reinterpret_cast<DecStatusCallback>(a), ptr<uint8_t>(b));
        return 0;
    });
}

uint32_t CVmx214Ctrl::DecReset(Arg a)
{
    return WithDecoder(a & 0xFF, [&](CTeskDecMng& d, uint32_t handle) { return d.Reset(handle, u32(a >> 8) & 0xFF); });
}

uint32_t CVmx214Ctrl::DecOpenChannel(Arg a, Arg b)
{
    auto* out = ptr<int32_t>(a);
    int32_t chip = static_cast<int32_t>(b);
    if (chip >= 0)
        return WithDecoder(u32(chip) & 0xF, [&](CTeskDecMng& d, uint32_t) {
            return chip < 16 ? d.OpenChannel(out, u32(chip)) : kNoDecoder;
        });
    // Any decoder: each chip in turn until one opens.
    return WithChips([&](CTeskMng& chips) -> uint32_t {
        uint32_t result = kNoDecoder;
        for (uint32_t c = 0; c < chips.ChipCount(); ++c) {
            CTeskDecMng* d = chips.Decoder(c);
            if (d && (result = d->OpenChannel(out, c)) == 0)
                return 0;
        }
        return result;
    });
}

uint32_t CVmx214Ctrl::DecStart(Arg a, Arg b, Arg c, Arg d)
{
    return WithDecoder(b & 0xFF, [&](CTeskDecMng& dec, uint32_t) {
        return dec.Start(ptr<CDecData>(a), u32(b), static_cast<int32_t>(c), u32(d));
    });
}

uint32_t CVmx214Ctrl::DecBegin(Arg a, Arg b, Arg c)
{
    return WithDecoder(a, [&](CTeskDecMng& d, uint32_t) { return d.Begin(u32(b), u32(c)); });
}

uint32_t CVmx214Ctrl::DecStep(Arg a, Arg b, Arg c)
{
    return WithDecoder(a, [&](CTeskDecMng& d, uint32_t) { return d.Step(u32(b), u32(c)); });
}

uint32_t CVmx214Ctrl::DecUnsupported(Arg, Arg, Arg, Arg, Arg)
{
    return WithChips([](CTeskMng&) -> uint32_t { return 0x8200000E; });
}

uint32_t CVmx214Ctrl::DecScrub(Arg a, Arg b, Arg c, Arg d, Arg e)
{
    return WithDecoder(a, [&](CTeskDecMng& dec, uint32_t) {
        return dec.Scrub(static_cast<int32_t>(b), u32(c), u32(d), u32(e));
    });
}

uint32_t CVmx214Ctrl::DecStop(Arg a)
{
    return WithDecoder(a, [&](CTeskDecMng& d, uint32_t) { return d.Stop(); });
}

uint32_t CVmx214Ctrl::DecTerminate(Arg a)
{
    return WithDecoder(a & 0xFF, [&](CTeskDecMng& d, uint32_t) { return d.Terminate(u32(a)); });
}

uint32_t CVmx214Ctrl::DecHold(Arg a)
{
    return WithDecoder(a, [&](CTeskDecMng& d, uint32_t) { return d.Hold(); });
}

uint32_t CVmx214Ctrl::DecResume(Arg a)
{
    return WithDecoder(a, [&](CTeskDecMng& d, uint32_t handle) { return d.Resume(handle); });
}

uint32_t CVmx214Ctrl::DecSetEs(Arg a, Arg b)
{
    auto* record = ptr<EsRecord>(a);
    if (!record)
        return kMngInvalidParameter;
    return WithDecoder(record->handle, [&](CTeskDecMng& d, uint32_t) { return d.SetEs(record, ptr<const uint8_t>(b)); });
}

void CVmx214Ctrl::DecSetSpeed(Arg a, Arg b, Arg c, Arg d)
{
    WithDecoder(a, [&](CTeskDecMng& dec, uint32_t) { return dec.SetSpeed(static_cast<int32_t>(b), u32(c), u32(d)); });
}

uint32_t CVmx214Ctrl::DecGetSpeed(Arg a)
{
    return WithDecoder(a, [&](CTeskDecMng& d, uint32_t handle) { return static_cast<uint32_t>(d.GetSpeed(handle)); });
}

uint32_t CVmx214Ctrl::DecGetStatus(Arg a, Arg b, Arg c, Arg d)
{
    return WithDecoder(a, [&](CTeskDecMng& dec, uint32_t handle) {
        return dec.GetStatus(handle, ptr<uint32_t>(b), ptr<uint32_t>(c), ptr<uint32_t>(d));
    });
}

uint32_t CVmx214Ctrl::DecRequestInfo(Arg a)
{
    return WithDecoder(a, [&](CTeskDecMng& d, uint32_t handle) { return d.RequestInfo(handle); });
}

uint32_t CVmx214Ctrl::DecRequestStreamInfo(Arg a)
{
    return WithDecoder(a, [&](CTeskDecMng& d, uint32_t handle) { return d.RequestStreamInfo(handle); });
}

uint32_t CVmx214Ctrl::DecClearBuffers(Arg a, Arg b)
{
    return WithDecoder(a, [&](CTeskDecMng& d, uint32_t) { return d.ClearBuffers(ptr<const void>(b)); });
}

uint32_t CVmx214Ctrl::DecRestart(Arg a)
{
    return WithDecoder(a, [&](CTeskDecMng& d, uint32_t) { return d.Restart(); });
}

uint32_t CVmx214Ctrl::Prepare()
{
    return WithSystem([](CSystemMng& s) { return s.Prepare(); });
}

uint32_t CVmx214Ctrl::GetVersion(uint32_t* outBoardId, uint32_t* inoutCount, void* out)
{
    return WithSystem([&](CSystemMng& s) { return s.GetVersion(outBoardId, inoutCount, out); });
}

uint32_t CVmx214Ctrl::OpenBoard(int32_t slot)
{
    return WithSystem([&](CSystemMng& s) { return s.OpenBoard(slot); });
}

uint32_t CVmx214Ctrl::ResetBoard(uint32_t mode)
{
    return WithSystem([&](CSystemMng& s) { return s.ResetBoard(mode); });
}

uint32_t CVmx214Ctrl::InitSystem(uint32_t modeNibbles, int32_t chipRequest, uint32_t flags)
{
    return WithSystem([&](CSystemMng& s) { return s.InitSystem(modeNibbles, chipRequest, flags); });
}

uint32_t CVmx214Ctrl::GetInitialFormat(uint32_t* out)
{
    return WithSystem([&](CSystemMng& s) { return s.GetInitialFormat(out); });
}

uint32_t CVmx214Ctrl::SetMemoryMap(const void* map)
{
    return WithSystem([&](CSystemMng& s) { return s.SetMemoryMap(map); });
}

uint32_t CVmx214Ctrl::PrepareSignal(uint32_t, uint32_t, uint32_t, uint32_t)
{
    return WithSystem([&](CSystemMng& s) { return s.Signal().Prepare(); });
}

uint32_t CVmx214Ctrl::SelectReference(uint32_t linkType, uint32_t linkRate)
{
    return WithSystem([&](CSystemMng& s) { return s.Signal().SelectReference(linkType, linkRate); });
}

uint32_t CVmx214Ctrl::SetSystemFormat(uint32_t format, uint32_t modeBits, uint32_t wide, uint32_t options,
                                      uint32_t reference)
{
    return WithSystem([&](CSystemMng& s) { return s.SetSystemFormat(format, modeBits, wide, options, reference); });
}

uint32_t CVmx214Ctrl::SetLinkFormat(uint32_t type, uint32_t rate, uint32_t value, uint32_t options)
{
    return WithSystem([&](CSystemMng& s) { return s.SetLinkFormat(type, rate, value, options); });
}

uint32_t CVmx214Ctrl::SetReferenceMode(uint32_t flag)
{
    return WithSystem([&](CSystemMng& s) { return s.Signal().SetReferenceMode(flag); });
}

uint32_t CVmx214Ctrl::ShiftReference(int32_t phase, int32_t line, uint32_t extra1, uint32_t extra2, uint32_t extra3,
                                     uint32_t extra4)
{
    return WithSystem([&](CSystemMng& s) {
        return s.Signal().ShiftReference(-1, phase, line, extra1, extra2, extra3, extra4);
    });
}

template <typename F>
uint32_t CVmx214Ctrl::WithVideo(F f)
{
    return WithSystem([&](CSystemMng& s) { return s.Video() ? f(*s.Video()) : kMngMissing; });
}

uint32_t CVmx214Ctrl::ConfigResize(uint32_t mode, uint32_t portWord)
{
    return WithVideo([&](CVideoMng& v) { return v.ConfigResize(mode, portWord); });
}

uint32_t CVmx214Ctrl::EnableOutput(uint32_t control, uint32_t extra1, uint32_t extra2, uint32_t extra3, uint32_t flush)
{
    return WithVideo([&](CVideoMng& v) { return v.EnableOutput(control, extra1, extra2, extra3, flush); });
}

uint32_t CVmx214Ctrl::EnableInput(uint32_t control, uint32_t decoder, uint32_t value)
{
    return WithVideo([&](CVideoMng& v) { return v.EnableInput(control, decoder, value); });
}

uint32_t CVmx214Ctrl::OutputFrame(const void* source, uint32_t address, uint32_t size, uint32_t control,
                                  uint32_t* inoutFree, uint32_t options, uint32_t value)
{
    return WithVideo(
        [&](CVideoMng& v) { return v.OutputFrame(source, address, size, control, inoutFree, options, value); });
}

uint32_t CVmx214Ctrl::ReadInputFrame(void* dest, uint32_t* outWidth, uint32_t* inoutHeight, const void* info,
                                     uint32_t control)
{
    return WithVideo([&](CVideoMng& v) { return v.ReadInputFrame(dest, outWidth, inoutHeight, info, control); });
}

uint32_t CVmx214Ctrl::ReadPortFrame(void* dest, uint32_t* inoutWidth, uint32_t* inoutHeight, const void* info)
{
    return WithVideo([&](CVideoMng& v) { return v.ReadPortFrame(dest, inoutWidth, inoutHeight, info); });
}

uint32_t CVmx214Ctrl::ReadStatusArea(void* dest, int32_t* outLast, uint32_t flags)
{
    return WithSystem([&](CSystemMng& s) { return s.ReadStatusArea(dest, outLast, flags); });
}

uint32_t CVmx214Ctrl::SetBoardCallback(SyncCallback callback, void* context)
{
    return WithSystem([&](CSystemMng& s) { return s.SetBoardCallback(callback, context); });
}

uint32_t CVmx214Ctrl::SetResultRing(RingCallback callback, uint32_t userValue, void* ring, uint32_t size)
{
    if (!m_core->packets)
        return kMngMissing;
    try {
        return m_core->packets->SetResultRing(callback, userValue, ring, size);
    } catch (...) {
        return kMngException;
    }
}

uint32_t CVmx214Ctrl::GetResultRingIndex(uint32_t* index)
{
    if (!m_core->packets)
        return kMngMissing;
    try {
        return m_core->packets->GetResultRingIndex(index);
    } catch (...) {
        return kMngException;
    }
}

template <typename F>
uint32_t CVmx214Ctrl::WithRs422(F f)
{
    return WithSystem([&](CSystemMng& s) { return s.Rs422() ? f(*s.Rs422()) : kMngMissing; });
}

uint32_t CVmx214Ctrl::Rs422Send(const void* record, uint32_t size, uint32_t port, uint32_t wantId)
{
    return WithRs422([&](CRs422Mng& r) { return r.Send(record, size, port, wantId); });
}

uint32_t CVmx214Ctrl::Rs422SendLong(const void* record, uint32_t size, uint32_t port, uint32_t value1,
                                    uint32_t value2, uint32_t value3, uint32_t value4)
{
    return WithRs422([&](CRs422Mng& r) { return r.SendLong(record, size, port, value1, value2, value3, value4); });
}

uint32_t CVmx214Ctrl::Rs422ReadReply(void* dest, uint32_t port, uint32_t value)
{
    return WithRs422([&](CRs422Mng& r) {
        CRs422Lib* p = r.Port(port & 0xFF);
        return p ? p->ReadReply(dest, value) : kNotReady;
    });
}

uint32_t CVmx214Ctrl::Rs422SetCyclicRing(Rs422CyclicCallback callback, void* context, void* ring, uint32_t size,
                                         uint32_t port)
{
    return WithRs422([&](CRs422Mng& r) {
        CRs422Lib* p = r.Port(port);
        return p ? p->SetCyclicRing(callback, context, ring, size) : kNotReady;
    });
}

uint32_t CVmx214Ctrl::Rs422FetchCyclic(void* dest, uint32_t* outCount, uint32_t port)
{
    return WithRs422([&](CRs422Mng& r) {
        CRs422Lib* p = r.Port(port);
        return p ? p->FetchCyclic(dest, outCount) : kMngInvalidParameter;
    });
}

uint32_t CVmx214Ctrl::Rs422Config(uint32_t select, uint32_t port)
{
    return WithRs422([&](CRs422Mng& r) { return r.Config(select, port); });
}

template <typename F>
uint32_t CVmx214Ctrl::WithAudio(F f)
{
    return WithSystem([&](CSystemMng& s) { return s.Audio() ? f(*s.Audio()) : kMngMissing; });
}

uint32_t CVmx214Ctrl::AudioConfigInput(uint32_t mode, uint32_t group)
{
    return WithAudio([&](CAudioMng& a) { return a.ConfigInput(mode, group); });
}

uint32_t CVmx214Ctrl::AudioConfigOutput(uint32_t mode, uint32_t portFlags)
{
    return WithAudio([&](CAudioMng& a) { return a.ConfigOutput(mode, portFlags); });
}

uint32_t CVmx214Ctrl::ReadAudio(void* info, void* ancillary, void* pcm)
{
    return WithAudio([&](CAudioMng& a) { return a.ReadAudio(info, ancillary, pcm); });
}

uint32_t CVmx214Ctrl::WriteAudio(const void* ancillary, const void* pcm, uint32_t address, uint32_t options,
                                 uint32_t value, uint32_t control, uint32_t* inoutSync)
{
    return WithAudio(
        [&](CAudioMng& a) { return a.WriteAudio(ancillary, pcm, address, options, value, control, inoutSync); });
}

uint32_t CVmx214Ctrl::AudioConfigChannel(uint32_t flags, uint32_t channel, uint32_t a, uint32_t b, uint32_t c,
                                         uint32_t d, uint32_t enable, void* status)
{
    return WithAudio([&](CAudioMng& m) { return m.ConfigChannel(flags, channel, a, b, c, d, enable, status); });
}

uint32_t CVmx214Ctrl::MeasureAudio(const void* ancillary, const void* pcm, void* scratch, uint32_t* timecode,
                                   uint32_t* flag, void* descriptors, uint32_t* layout, uint32_t* size)
{
    return WithAudio([&](CAudioMng& a) {
        return a.MeasureAudio(ancillary, pcm, scratch, timecode, flag, descriptors, layout, size);
    });
}

uint32_t CVmx214Ctrl::SelectTimecode(uint32_t value)
{
    return WithSystem([&](CSystemMng& s) { return s.Signal().SelectTimecode(value); });
}

uint32_t CVmx214Ctrl::DetectInputFormat(uint32_t* out)
{
    return WithSystem([&](CSystemMng& s) { return s.DetectInputFormat(out); });
}

uint32_t CVmx214Ctrl::ConfigIoPort(uint32_t formatWord, uint32_t direction, uint32_t port, uint32_t* out)
{
    return WithSystem([&](CSystemMng& s) { return s.ConfigIoPort({formatWord, direction, port, out}); });
}

uint32_t CVmx214Ctrl::ConfigReference(uint32_t format, uint32_t lock)
{
    return WithSystem([&](CSystemMng& s) { return s.Signal().ConfigReference(format, lock); });
}

uint32_t CVmx214Ctrl::GetIoPortMode(uint32_t port)
{
    return WithSystem([&](CSystemMng& s) { return s.GetIoPortMode(port); });
}

int32_t CVmx214Ctrl::GetChipMode(uint32_t chip)
{
    return static_cast<int32_t>(WithSystem([&](CSystemMng& s) { return static_cast<uint32_t>(s.GetChipMode(chip)); }));
}

int32_t CVmx214Ctrl::GetChannelChip(uint32_t kind, uint32_t n)
{
    return static_cast<int32_t>(
        WithSystem([&](CSystemMng& s) { return static_cast<uint32_t>(s.GetChannelChip(kind, n)); }));
}

int32_t CVmx214Ctrl::GetChannelCount(uint32_t kind)
{
    return static_cast<int32_t>(
        WithSystem([&](CSystemMng& s) { return static_cast<uint32_t>(s.GetChannelCount(kind)); }));
}

uint32_t CVmx214Ctrl::ConfigBuffers(uint32_t mask, uint32_t width, uint32_t height, uint32_t sampling,
                                    uint32_t option, uint32_t layout, uint32_t extra1, uint32_t extra2)
{
    return WithVideo(
        [&](CVideoMng& v) { return v.ConfigBuffers(mask, width, height, sampling, option, layout, extra1, extra2, 1); });
}

uint32_t CVmx214Ctrl::SetVideoPath(const uint32_t* value1, const uint32_t* value2, const uint32_t* value3,
                                   uint32_t use1, uint32_t use2, uint32_t use3, uint32_t headerValue2,
                                   uint32_t headerValue1)
{
    return WithSystem([&](CSystemMng& s) {
        return s.Signal().SetVideoPath(value1, value2, value3, use1 != 0, use2 != 0, use3 != 0, headerValue2,
                                       headerValue1);
    });
}

uint32_t CVmx214Ctrl::SignalReserved(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e)
{
    return WithSystem([&](CSystemMng& s) { return s.Signal().Reserved(a, b, c, d, e); });
}

uint32_t CVmx214Ctrl::SendRawCommand(const void* packet, const void* payload, uint32_t size)
{
    return WithSystem([&](CSystemMng& s) { return s.SendRawCommand(packet, payload, size); });
}

uint32_t CVmx214Ctrl::ReadEeprom(const void* packet, void* buffer, uint32_t size)
{
    return WithSystem([&](CSystemMng& s) { return s.ReadEeprom(packet, buffer, size); });
}

uint32_t CVmx214Ctrl::CheckCodecDram(uint32_t mode)
{
    return WithSystem([&](CSystemMng& s) { return s.CheckCodecDram(mode); });
}

uint32_t CVmx214Ctrl::ReadData(uint32_t address, uint32_t count, void* buffer)
{
    return WithSystem([&](CSystemMng& s) { return s.ReadData(address, count, buffer); });
}

} // namespace qtx60
