#include "CVmx214Util.h"
#include "CVmx214Ctrl.h"
#include "VideoFormats.h"

#include <platform/FileVersion.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace qtx60 {

namespace {

constexpr uint32_t kNoMemoryForBuffer = 0x8200000B;
constexpr uint32_t kDriverNotFound = 0x80000001;
constexpr uint32_t kAudioStartFailed = 0x83000007;
constexpr uint32_t kNoFormat = 0x73;

uint8_t* AllocateAligned(size_t bytes)
{
    return static_cast<uint8_t*>(std::aligned_alloc(1024, bytes));
}

uint32_t RoundKiB(uint32_t size) { return static_cast<uint32_t>((uint64_t(size) + 1023) & ~uint64_t(1023)); }

uint32_t Word(const uint8_t* p, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

uint16_t Half(const uint8_t* p, size_t offset)
{
    uint16_t v;
    std::memcpy(&v, p + offset, 2);
    return v;
}

void Put(uint8_t* p, size_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }

bool DataChannel(int32_t channel) { return channel >= 8 && channel <= 11; }

} // namespace

CVmx214Util::CVmx214Util() : m_work(AllocateAligned(kWorkBytes))
{
    // The utility's own module is read for its version resource alone.
    DWORD most = 0, least = 0;
    if (platform::GetFileVersion("vmx214util.dll", most, least)) {
        DWORD parts[4] = {most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF};
        for (DWORD n : parts)
            m_version = m_version * 256 + n;
        std::snprintf(m_versionText, sizeof m_versionText, "%u.%u.%u.%u", unsigned(parts[0]), unsigned(parts[1]),
                      unsigned(parts[2]), unsigned(parts[3]));
    }
}

CVmx214Util::~CVmx214Util() { ReleaseControl(); }

void CVmx214Util::Release() { delete this; }

IVmx214Ctrl* CVmx214Util::MakeControl() { return new (std::nothrow) CVmx214Ctrl(); }

template <typename Checker>
void CVmx214Util::RetireChecker(std::shared_ptr<Checker>& checker)
{
    if (!checker)
        return;
    if (checker->Retire({checker, m_sync, m_ctrlOwner}) == kThreadNotJoined)
        Log(2, 256, "Checker thread let go");
    checker.reset();
}

void CVmx214Util::ReleaseControl()
{
    // The chips' encoders and decoders hold this utility's queues and feeds:
    // closed first, so no result reaches them once the utility is gone.
    for (uint32_t chip = 0; chip < kChips; ++chip) {
        const int32_t encoder = EncoderOf(chip).handle;
        if (m_ctrl && encoder >= 0)
            m_ctrl->EncClose(static_cast<Arg>(encoder));
        if (m_ctrl && m_dec[chip].handle >= 0)
            m_ctrl->DecTerminate(static_cast<Arg>(0x100u | static_cast<uint32_t>(m_dec[chip].handle)));
        ClearEncoder(chip);
        ClearDecoder(chip);
    }
    {
        std::lock_guard<std::mutex> lock(m_checkerLock);
        RetireChecker(m_tx);
        RetireChecker(m_rx);
    }
    if (m_sync) {
        m_sync->Shutdown({m_sync, m_ctrlOwner});
        m_sync.reset();
    }
    m_ctrlOwner.reset();
    m_ctrl = nullptr;
}

void CVmx214Util::Log(int level, uint32_t mask, const char* format, ...)
{
    IVmx214Base* base = m_ctrl ? m_ctrl->GetBoardBase() : nullptr;
    if (!base)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    base->Log(level, mask, "%s", text);
}

uint32_t CVmx214Util::BoardId()
{
    IVmx214Base* base = m_ctrl ? m_ctrl->GetBoardBase() : nullptr;
    return base ? base->GetBoardId() : 0;
}

uint32_t CVmx214Util::Initialise(int32_t slot, UtilLogCallback callback, void* context, int maximumLevel,
                                 uint32_t mask)
{
    ReleaseControl();
    m_initialised = true;
    m_slot = slot;

    uint32_t result = kDriverNotFound;
    for (int attempt = 0; attempt < 3; ++attempt) {
        IVmx214Ctrl* ctrl = MakeControl();
        if (!ctrl) {
            result = kDriverNotFound;
            break;
        }
        m_ctrlOwner.reset(ctrl, [](IVmx214Ctrl* c) { c->Release(); });
        m_ctrl = ctrl;
        uint32_t r = ctrl->Initialise(slot, callback, context, maximumLevel, mask);
        if (r == 0x88000002 || r == 0x88000006) {
            Log(2, 256, "Retry initialise");
            ReleaseControl();
            result = kDriverNotFound;
            continue;
        }
        if (r & 0x80000000u) {
            Log(1, 256, "Faiiled config board [%d] %08x", slot, r);
            ReleaseControl();
            result = r;
            break;
        }
        result = r;
        break;
    }
    if (result & 0x80000000u) {
        ReleaseControl();
        m_initialised = false;
        return result;
    }
    IVmx214Base* base = m_ctrl ? m_ctrl->GetBoardBase() : nullptr;
    if (!base || base->GetIndex() == -1) {
        ReleaseControl();
        m_initialised = false;
        return kUtilNoBoard;
    }
    return result;
}

IVmx214Ctrl* CVmx214Util::GetBoardApi() { return m_initialised ? m_ctrl : nullptr; }

IVmx214Base* CVmx214Util::GetBoard() { return m_initialised && m_ctrl ? m_ctrl->GetBoardBase() : nullptr; }

// ------------------------------------------------------------------ formats

uint32_t CVmx214Util::ConfigSystemFormat(uint32_t codecModes, uint32_t formatWord, uint32_t flags)
{
    if (!m_initialised)
        return kUtilNotInitialised;
    if (!m_ctrl)
        return kUtilNoControl;
    uint32_t code = formatWord & 0xFF, sub = (formatWord >> 8) & 0xF, level = (formatWord >> 12) & 0xFF;
    if (!(flags & 1)) {
        // The format the board was last initialised with wins over the
        // caller's, so a restart keeps the running format.
        uint32_t stored = kNoFormat;
        if (m_ctrl->GetInitialFormat(&stored) == 0 && stored != kNoFormat) {
            code = stored & 0xFF;
            sub = (stored >> 8) & 0xF;
            level = stored >> 12;
        }
    }
    int row = FormatRowOfCode(code);
    if (row < 0)
        return kMngInvalidParameter;
    if ((flags & 1) && (FormatRow(row).scan == 5 || FormatRow(row).width == 2048))
        return kUtilFormatRefused;
    m_format = code;

    uint32_t warning = 0;
    if (!(flags & 2)) {
        uint32_t r = m_ctrl->SetSystemFormat(code, level << 8 | sub, 0, 0x200, 255);
        if (r & 0x80000000u)
            return r;
        warning = r;
    }
    uint32_t r = m_ctrl->InitSystem(level, static_cast<int32_t>(codecModes), flags);
    if (r & 0x80000000u)
        return r;
    if (warning == 0)
        warning = r;

    for (uint32_t chip = 0; chip < 4; ++chip) {
        if (((codecModes >> (4 * chip)) & 3) == 0)
            continue;
        ClearDecoder(chip);
        std::lock_guard<std::mutex> lock(m_encLock);
        m_enc[chip].handle = m_enc[chip].kind = -1;
    }
    if (flags & 2)
        return warning;

    int current = FormatRowOfCode(m_format);
    m_row = current >= 0 ? current : row;
    m_channelsA = m_ctrl->GetChannelCount(1);
    m_channelsB = m_ctrl->GetChannelCount(2);
    m_width = FormatRow(m_row).width;
    m_height = FormatRow(m_row).height;
    if (m_width > 3839 && !m_extra) {
        m_extra.reset(AllocateAligned(kExtraBytes));
        if (!m_extra)
            return kNoMemoryForBuffer;
    }
    if (!m_sync) {
        try {
            auto sync = std::make_shared<CFSyncMng>(m_ctrl);
            if (sync->Start() != 0)
                return kMngException;
            m_sync = std::move(sync);
        } catch (...) {
            return kMngException;
        }
    }
    return warning;
}

uint32_t CVmx214Util::ResetBoard(uint32_t mode)
{
    if (!m_ctrl)
        return kUtilNoControl;
    return m_ctrl->ResetBoard(mode);
}

uint32_t CVmx214Util::ConfigVideoFormat(uint32_t packedFormat, uint32_t kind, uint32_t port, uint32_t* value)
{
    if (!m_ctrl)
        return kUtilNoControl;
    return m_ctrl->ConfigIoPort(packedFormat, kind, port, value);
}

uint32_t CVmx214Util::ShiftReference(int32_t a, int32_t b) { return m_ctrl->ShiftReference(a, b, 0, 0, 0, 0); }

uint32_t CVmx214Util::SelectPath(const void* pathRecord, int32_t a, int32_t b)
{
    if (!pathRecord)
        return kUtilBadArgument;
    if (!m_ctrl)
        return kUtilNoControl;
    const auto* r = static_cast<const uint8_t*>(pathRecord);
    const uint32_t mask = Word(r, 4);
    uint32_t sdiWord = 0, codecWord = 0, dataWord = 0, sdiMask = 0, codecMask = 0, dataMask = 0;
    for (uint32_t p = 0; p < 4; ++p) {
        if (!(mask & (1u << p)))
            continue;
        uint8_t s = r[8 + p];
        sdiWord |= uint32_t(s) << (8 * p);
        sdiMask |= 1u << p;
        for (int8_t& fed : m_chipPort)
            if (fed == static_cast<int8_t>(p))
                fed = -1;
        if (s >= 0x20 && s <= 0x23)
            m_chipPort[s - 0x20] = static_cast<int8_t>(p);
        m_sdiSource[p] = s;
    }
    for (uint32_t c = 0; c < 4; ++c) {
        if (mask & (0x10u << c)) {
            codecWord |= uint32_t(r[12 + c]) << (8 * c);
            codecMask |= 1u << c;
            m_chipSource[c] = r[12 + c];
        }
        if (mask & (0x100u << c)) {
            dataWord |= uint32_t(r[16 + c]) << (8 * c);
            dataMask |= 1u << c;
        }
    }
    bool called = false;
    if (sdiMask | codecMask | dataMask) {
        called = true;
        uint32_t result = m_ctrl->SetVideoPath(&sdiWord, &codecWord, &dataWord, sdiMask, codecMask, dataMask,
                                               0xFFFFFFFF, 0xFFFFFFFF);
        if (result != 0)
            return result;
    }
    uint32_t outputs = 0, values = 0, count = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        if (mask & (0x1000u << i)) {
            outputs |= (i | 0x20) << (8 * count);
            values |= uint32_t(r[20 + i]) << (8 * count);
            ++count;
        }
    }
    if (count) {
        called = true;
        uint32_t result = m_ctrl->SignalReserved(count, outputs, values, static_cast<uint32_t>(a),
                                                 static_cast<uint32_t>(b));
        if (result != 0)
            return result;
    }
    for (uint32_t p = 0; p < 4; ++p) {
        if (!(mask & (0x10000u << p)))
            continue;
        called = true;
        uint32_t result = m_ctrl->SelectTimecode(r[24] | uint32_t(r[25]) << 4 | p << 8 | uint32_t(r[26]) << 16);
        if (result != 0)
            return result;
    }
    if (mask & 0x100000u) {
        called = true;
        uint32_t result = ShiftReference(static_cast<int16_t>(Half(r, 28)), static_cast<int16_t>(Half(r, 30)));
        if (result != 0)
            return result;
    }
    return called ? 0 : kUtilNothingDone;
}

uint32_t CVmx214Util::ConfigReferenceFormat(uint32_t kind, int32_t a, int32_t b)
{
    uint32_t code = m_format;
    uint32_t stored = kind;
    switch (kind) {
    case 0: case 4: case 0x10: case 0x20: case 0x30: break;
    case 2: case 6: {
        int32_t rateClass = GetRateClass(m_format);
        if (rateClass < 0)
            return kUtilBadArgument;
        code = static_cast<uint32_t>(rateClass);
        if (kind == 6)
            stored = 5;
        break;
    }
    case 3: case 5: {
        int32_t rateCode = GetRateCode(m_format);
        if (rateCode < 0)
            return kUtilBadArgument;
        code = static_cast<uint32_t>(rateCode);
        break;
    }
    default: return kUtilBadArgument;
    }
    m_reference = stored;
    if (!m_ctrl)
        return kUtilNoControl;
    uint32_t result = m_ctrl->ConfigReference(code, stored);
    if (result != 0 || (a == 0 && b == 0))
        return result;
    return ShiftReference(a, b);
}

uint32_t CVmx214Util::ConfigResize(uint32_t portMask, uint32_t b, uint32_t c, uint32_t d)
{
    if (portMask > 15)
        return kUtilBadPortMask;
    if ((b & 0xF) >= 2 && (b & 0xF) <= 14)
        return kUtilBadArgument;
    if (!m_ctrl)
        return kUtilNoControl;
    for (uint32_t& port : m_resize)
        port = ((d << 4 | (c & 3)) << 4) | (b != 0 ? 1u : 0u);
    return m_ctrl->ConfigResize(((d & 0xFF) << 4) | (c & 3), portMask << 16 | (d & 0xF00) | (b & 0xF));
}

uint32_t CVmx214Util::ConfigRxAudio(uint32_t a, uint32_t b)
{
    if (!m_ctrl)
        return kUtilNoControl;
    return m_ctrl->AudioConfigInput(a, b);
}

uint32_t CVmx214Util::ConfigTxMetaAudioMode(uint32_t a, uint32_t b, uint32_t c)
{
    if (!m_ctrl)
        return kUtilNoControl;
    uint32_t port = a >> 16;
    uint32_t mode = ((b << 8) & 0xFFFF) | ((c & 0x10000) ? 0x12 : 2) | c << 16;
    return m_ctrl->AudioConfigOutput(mode, 0x100u << port);
}

uint32_t CVmx214Util::ConfigTxAudio(uint32_t flags, uint32_t channel, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                    uint32_t enable, void* status)
{
    if (!m_ctrl)
        return kUtilNoControl;
    return m_ctrl->AudioConfigChannel(flags, channel, a, b, c, d, enable, status);
}

uint32_t CVmx214Util::ConfigBasebandFormat(uint32_t channelBit, uint32_t width, uint32_t height, uint32_t sampling,
                                           uint32_t option, uint32_t layout)
{
    if (!m_ctrl)
        return kUtilNoControl;
    return m_ctrl->ConfigBuffers(channelBit, width, height, sampling, option, layout, 0xFFFFFFFF, 0xFFFFFFFF);
}

int32_t CVmx214Util::GetChannelCount(uint32_t kind)
{
    return kind == 1 ? m_channelsA : kind == 2 ? m_channelsB : 0;
}

uint32_t CVmx214Util::GetSystemFormat(uint32_t* width, uint32_t* height, uint32_t* rate, uint32_t* value)
{
    const VideoFormatRow& row = FormatRow(m_row);
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    if (rate)
        *rate = row.progressive ? row.rate : row.rate / 2u;
    if (value)
        *value = 3;
    return 0;
}

uint32_t CVmx214Util::GetInputStatus(uint32_t port, uint32_t* fixed, uint32_t* status, uint32_t* status2)
{
    uint32_t word = 0, second = 0, one = 0;
    if (port <= 3 && m_ctrl) {
        word = port << 16;
        m_ctrl->ReadPortFrame(nullptr, &word, &second, nullptr);
        one = port < 3 ? 1 : 0;
    }
    if (fixed)
        *fixed = one;
    if (status)
        *status = word;
    if (status2)
        *status2 = second;
    return 0;
}

// ------------------------------------------------------------------ frame sync

uint32_t CVmx214Util::GetFrameInfo(void* record)
{
    if (!m_sync || !record)
        return 0;
    auto* out = static_cast<uint8_t*>(record);
    uint32_t wanted = Word(out, 0);
    if (wanted < 1)
        return 0;
    std::lock_guard<std::mutex> lock(m_sync->RingLock());
    int32_t newest = m_sync->NewestIndex();
    if (newest < 0)
        return 0;
    std::memcpy(out, m_sync->StateEntry(newest), CFSyncMng::kRecordBytes);
    return 1;
}

uint32_t CVmx214Util::GetInputTimecode(uint32_t* value, uint32_t* formatIndex, uint32_t port)
{
    if (!value)
        return kUtilBadArgument;
    if (!m_sync)
        return kUtilNoControl;
    // The record holds sixteen timecode words from word 48 on.
    if (port > 15)
        return kUtilBadArgument;
    std::lock_guard<std::mutex> lock(m_sync->RingLock());
    int32_t newest = m_sync->NewestIndex();
    if (newest < 0) {
        *value = 0xFFFFFFFF;
        return 0;
    }
    const uint8_t* log = m_sync->LogEntry(newest);
    *value = Word(log, 4 * (48 + port));
    if (formatIndex)
        *formatIndex = log[12];
    return 0;
}

uint32_t CVmx214Util::SetFsync(UtilFrameCallback callback, void* context, uint32_t flag)
{
    if (!callback || !context)
        return kUtilCallbackRefused;
    if (!m_sync)
        return kUtilNoControl;
    switch (flag) {
    // Subscribe answers 1 for a pair already listed, Unsubscribe 1 for a
    // pair it removed.
    case 1: return m_sync->Subscribe(callback, context) == 0 ? 0 : kUtilCallbackRefused;
    case 0: return m_sync->Unsubscribe(callback, context) == 1 ? 0 : kUtilCallbackRefused;
    default: return kUtilBadArgument;
    }
}

uint32_t CVmx214Util::SetResultRing(UtilRingCallback callback, uint32_t context, void* buffer, uint32_t size)
{
    if (!m_ctrl)
        return kUtilNoControl;
    if (!callback)
        return m_ctrl->SetResultRing(nullptr, context, nullptr, 0);
    if (!buffer || size < 128)
        return kUtilBadArgument;
    return m_ctrl->SetResultRing(callback, context, buffer, size & ~127u);
}

uint32_t CVmx214Util::GetResultRingIndex(uint32_t* index)
{
    if (!index)
        return kUtilBadArgument;
    if (!m_ctrl)
        return kUtilNoControl;
    return m_ctrl->GetResultRingIndex(index);
}

// ------------------------------------------------------------------ baseband streams

uint32_t CVmx214Util::EnsureTxChecker()
{
    if (m_tx)
        return 0;
    if (!m_sync)
        return kUtilNoControl;
    auto checker = CreateTxChecker(BoardId(), m_ctrl, m_sync.get());
    if (!checker)
        return kMngException;
    // Started: its thread runs and goes on to the frames at once.
    if (checker->Start() != 0 || checker->Run(false) != 0)
        return kMngException;
    m_tx = std::move(checker);
    return 0;
}

uint32_t CVmx214Util::EnsureRxChecker()
{
    if (m_rx)
        return 0;
    if (!m_sync)
        return kUtilNoControl;
    auto checker = CreateRxChecker(BoardId(), m_ctrl, m_sync.get());
    if (!checker)
        return kMngException;
    // Started: its thread runs and goes on to the frames at once.
    if (checker->Start() != 0 || checker->Run(false) != 0)
        return kMngException;
    m_rx = std::move(checker);
    return 0;
}

uint32_t CVmx214Util::StartTx(UtilStreamCallback a, uint32_t b, int32_t channel, int32_t secondChannel, uint32_t,
                              uint32_t)
{
    if (!m_ctrl)
        return kUtilNoControl;
    if (!a)
        return 0;
    try {
        if (DataChannel(channel)) {
            uint32_t r = m_ctrl->EnableOutput(0x100u << channel | 1, 0, 1, 0, 0);
            if (r & 0x80000000u)
                return r;
            std::lock_guard<std::mutex> lock(m_checkerLock);
            if ((r = EnsureTxChecker()) != 0)
                return r;
            m_tx->SetWatch(channel, 0, a, b, 8);
            m_txSequence[channel - 8] = 1;
        }
        if (DataChannel(secondChannel) && !DataChannel(channel)) {
            {
                std::lock_guard<std::mutex> lock(m_checkerLock);
                uint32_t r = EnsureTxChecker();
                if (r != 0)
                    return r;
                m_tx->SetWatch(secondChannel, 1, a, b, 0);
            }
            return m_ctrl->AudioConfigOutput(9, 0x100u << secondChannel);
        }
        return 0;
    } catch (...) {
        return kMngException;
    }
}

uint32_t CVmx214Util::StopTx(uint32_t flags, int32_t channel, uint32_t, uint32_t)
{
    if (!m_ctrl)
        return kUtilNoControl;
    if (!DataChannel(channel))
        return kUtilBadArgument;
    std::lock_guard<std::mutex> lock(m_checkerLock);
    if (!m_tx)
        return 0;
    uint32_t result = 0;
    if (flags & 1) {
        m_tx->SetWatch(channel, 0, nullptr, 0, 0);
        m_txSequence[channel - 8] = 0;
        result = m_ctrl->EnableOutput(0x100u << channel, 0, 1, 0, 0);
    }
    if (flags & 2) {
        m_tx->SetWatch(channel, 1, nullptr, 0, 0);
        uint32_t r = m_ctrl->AudioConfigOutput(0, 0x100u << channel);
        if (result == 0)
            result = r;
    }
    if (m_tx->CountWatches() == 0)
        RetireChecker(m_tx);
    return result;
}

uint32_t CVmx214Util::StartRx(UtilStreamCallback a, uint32_t b, int32_t* handle, int32_t c, int32_t d, int32_t e,
                              int32_t f, uint32_t, uint32_t)
{
    if (!m_ctrl)
        return kUtilNoControl;
    if (d < 0 && e < 0 && f < 0)
        return kUtilNothingDone;
    if (!handle)
        return kUtilBadArgument;
    try {
        std::lock_guard<std::mutex> lock(m_checkerLock);
        uint32_t r = EnsureRxChecker();
        if (r != 0)
            return r;
        int32_t channel = d >= 0 ? d : e >= 0 ? e : f;
        *handle = -1;
        m_rx->SetStream(handle, c, channel, d, e, f, a, b);
        return *handle >= 0 ? 0 : kUtilNothingDone;
    } catch (...) {
        return kMngException;
    }
}

uint32_t CVmx214Util::CloseRxTicket(int32_t handle)
{
    if (!m_rx)
        return kUtilNothingDone;
    int32_t ticket = handle;
    m_rx->SetStream(&ticket, 0, 0, -1, -1, -1, nullptr, 0);
    if (m_rx->StreamCount() == 0)
        RetireChecker(m_rx);
    return 0;
}

uint32_t CVmx214Util::StopRx(int32_t handle)
{
    if (!m_ctrl)
        return kMngException;
    std::lock_guard<std::mutex> lock(m_checkerLock);
    return CloseRxTicket(handle);
}

uint32_t CVmx214Util::GetRxData(int32_t handle, RxDataRecord* record, uint32_t* done, uint32_t* count)
{
    if (!m_ctrl || !m_ctrl->GetBoardBase())
        return kUtilNoControl;
    std::unique_lock<std::mutex> lock(m_checkerLock);
    if (!m_rx)
        return kUtilNothingDone;
    if (!record) {
        if (count)
            *count = m_rx->FramesWaiting(handle);
        return 0;
    }
    RxFrameInfo frame;
    int32_t waiting = 0;
    uint32_t gap = 0;
    uint32_t result = m_rx->TakeFrame(handle, &frame, nullptr, &waiting, &gap);
    if (result != 0)
        return result;
    int decoderChip = -1;
    for (int c = 0; c < 4; ++c)
        if (m_dec[c].rxHandle >= 0 && m_dec[c].rxHandle == handle)
            decoderChip = c;
    if (gap != 0) {
        if (done)
            *done = 1;
        if (!(gap & 0x10))
            return 0;
        uint32_t r = CloseRxTicket(handle);
        if (decoderChip >= 0)
            ClearDecoder(static_cast<uint32_t>(decoderChip));
        return r;
    }
    lock.unlock();
    if (count)
        *count = static_cast<uint32_t>(waiting);
    record->sizes[0] = frame.headerWord;
    record->sizes[1] = frame.thirdWord;
    record->sizes[2] = frame.fourthWord;
    record->timecode = frame.timecode & 0xFFFFFF;
    if (decoderChip >= 0)
        record->timecode |= m_dec[decoderChip].frames << 24;
    record->timecodeBcd = ToBcdTimecode(record->timecode);

    uint8_t info[256] = {};
    Put(info, 240, frame.address);
    uint32_t first = 0;
    const uint32_t channel = frame.addressKind;
    if (record->wantBaseband && record->baseband) {
        uint32_t width = 0, height = 0;
        uint32_t r = m_ctrl->ReadInputFrame(record->baseband, &width, &height, info, channel << 8);
        Log(4, 1024, "InBbd[%d] %2d %08X %08x %08x ERR=%08x", int(channel), waiting, frame.address, record->timecode,
            record->timecodeBcd, r);
        if (first == 0)
            first = r;
    }
    if (record->wantResized && record->resized) {
        // On the QTX-60 the resized picture lies at the port's fourth word,
        // not at the baseband frame (read as black when none was captured).
        uint32_t resizedAddress = frame.address;
        if (frame.fourthWord != 0 && BoardId() == 0x90C0)
            resizedAddress = frame.fourthWord;
        uint8_t resizedInfo[256];
        std::memcpy(resizedInfo, info, sizeof resizedInfo);
        Put(resizedInfo, 240, resizedAddress);
        uint32_t width = (channel & 3) << 16, height = 0;
        uint32_t r = m_ctrl->ReadPortFrame(record->resized, &width, &height, resizedInfo);
        Log(4, 1024, "InRsz[%d] %2d %08X %08x %08x ERR=%08x %02x", int(channel), waiting, resizedAddress,
            record->timecode, record->timecodeBcd, r, frame.statusByte);
        if (first == 0)
            first = r;
    }
    if (record->ancillary && record->pcm) {
        uint8_t audioInfo[256] = {};
        Put(audioInfo, 240, frame.blockWord0);
        Put(audioInfo, 244, frame.blockWord1);
        uint32_t r = m_ctrl->ReadAudio(audioInfo, record->ancillary, record->pcm);
        const auto* anc = static_cast<const uint8_t*>(record->ancillary);
        for (int i = 0; i < 4; ++i)
            record->audio[i] = Half(anc, 2 * i);
        for (int ch = 0; ch < 16; ++ch) {
            uint8_t status = anc[16 + 2 * ch + 1];
            record->channels[ch][0] = anc[16 + 2 * ch];
            record->channels[ch][1] = (status >> 1) & 7;
            record->channels[ch][2] = status & 1;
        }
        if (first == 0)
            first = r;
    }
    return first;
}

uint32_t CVmx214Util::SetTxData(const void* data, uint32_t kind, uint32_t, uint32_t* sequence, uint32_t channel,
                                const void* c, const void* d)
{
    if (!m_ctrl)
        return kUtilNoControl;
    if (!DataChannel(static_cast<int32_t>(channel)))
        return kUtilBadArgument;
    const uint32_t bit = 0x100u << channel;
    const uint32_t v = (kind & 0x80000000u) && sequence ? *sequence : 0xFFFFFFFF;
    uint32_t result = m_ctrl->OutputFrame(nullptr, 0, 0, bit | 0x80, sequence, 0, 0xFFFFFFFF);
    if (result & 0x80000000u)
        return result;
    if (!data || (kind & 0x4FFFFFFF) == 0) {
        if (kind == 2)
            return m_ctrl->EnableOutput(bit | 2, 0, 0, 0, 1);
        if (kind == 3) {
            m_ctrl->WriteAudio(nullptr, nullptr, 0, 16, 0xFFFFFFFF, bit | 8, nullptr);
            return m_ctrl->EnableOutput(bit | 2, 0, 0, 0, 1);
        }
        return 0;
    }
    std::atomic<uint32_t>& own = m_txSequence[channel - 8];
    uint32_t audioSent = 0, negative = 0;
    uint32_t w = own;
    if (c || d) {
        if (m_ctrl->WriteAudio(nullptr, nullptr, 0, 0, 0, bit | 0x80, nullptr) != 0)
            return kAudioStartFailed;
        result = m_ctrl->WriteAudio(c, d, 0, 1u << channel, 0xFFFFFFFF, bit | 8, &w);
        if (result & 0x80000000u) {
            if (sequence)
                *sequence = w;
            return result;
        }
        audioSent = 1;
        negative = (w & 0x80000000u) ? 1 : 0;
    }
    w = negative << 31 | own;
    const uint32_t options = (((kind & 0x40000000u) ? 0x100u : 0u) | audioSent) << 8;
    result = m_ctrl->OutputFrame(data, 0xFFFFFFFF, kind & 0x4FFFFFFF, bit | 8, &w, options, v);
    if (result == 0) {
        own = (own + 1) & 0x7FFFFFFF;
        if (own == 0)
            own = 1;
    }
    if (sequence)
        *sequence = w;
    return result;
}

uint32_t CVmx214Util::GetRxEs(RxEsRequest request)
{
    std::unique_lock<std::mutex> lock(m_checkerLock);
    if (!m_rx)
        return kUtilNoChecker;
    if (!m_ctrl)
        return kUtilNoControl;
    const uint32_t chip = request.chip;
    if (request.kind == 1) {
        if (chip != 0)
            return kUtilBadArgument;
    } else if (request.kind >= 1 && m_ctrl->GetChipMode(request.kind - 1) == 2) {
        if (chip >= kChips)
            return kUtilBadDecoder;
        if (m_dec[chip].handle < 0)
            return kUtilNoDecoder;
        if (m_dec[chip].kind < 0 || request.kind != (16u << m_dec[chip].kind))
            return kUtilBadArgument;
    }
    if (chip >= kChips || m_dec[chip].rxHandle < 0 || !m_rx->HasStream(m_dec[chip].rxHandle))
        return kUtilBadArgument;
    const int32_t ticket = m_dec[chip].rxHandle;
    RxFrameInfo frame;
    int32_t waiting = 0;
    uint32_t gap = 0;
    uint32_t taken = m_rx->TakeFrame(ticket, &frame, nullptr, &waiting, &gap);
    uint32_t end = (gap & 0x10) ? 1 : 0, size = 0, result = kUtilNoUnitRead;
    if (taken == 0 && gap == 0) {
        uint8_t info[256] = {};
        Put(info, 240, frame.address);
        uint32_t width = 0, height = 0;
        if (!request.buffer ||
            m_ctrl->ReadInputFrame(request.buffer, &width, &height, info, frame.addressKind << 8) & 0x80000000u)
            return kUtilUnitReadFailed;
        size = frame.headerWord;
        result = 0;
    }
    if (request.end)
        *request.end = end;
    if (request.size)
        *request.size = size;
    if (end && chip < 4 && m_dec[chip].handle >= 0) {
        int32_t handle = m_dec[chip].handle;
        CloseRxTicket(ticket);
        ClearDecoder(chip);
        lock.unlock();
        m_ctrl->DecTerminate(static_cast<Arg>(handle));
    }
    return result;
}

uint32_t CVmx214Util::SetTxAumData(const void* ancillary, const void* pcm, uint32_t, uint32_t a, uint32_t* buffer,
                                   uint32_t channel)
{
    if (!ancillary && !pcm)
        return 0;
    if (!m_tx)
        return kUtilNoChecker;
    if (!m_ctrl)
        return kUtilNoControl;
    return m_ctrl->WriteAudio(ancillary, pcm, 0, a, 0xFFFFFFFF, channel * 256 + 8, buffer);
}

// ------------------------------------------------------------------ decoders

void CVmx214Util::ClearDecoder(uint32_t chip)
{
    if (chip >= kChips)
        return;
    m_decTrans[chip].Reset(nullptr, nullptr);
    m_dec[chip] = DecoderChip{};
}

uint32_t CVmx214Util::InitialiseDecoder(UtilTransferCallback callback, uint32_t* context, uint32_t value,
                                        uint32_t chip, uint32_t)
{
    if (chip >= kChips || m_dec[chip].handle >= 0 || m_dec[chip].kind >= 0)
        return kUtilBadDecoder;
    m_decTrans[chip].Reset(callback, context);
    m_dec[chip].frames = m_dec[chip].secondFrames = 0;
    if (!m_ctrl)
        return kUtilNoControl;
    int32_t handle = -1;
    uint32_t result = m_ctrl->DecOpenChannel(reinterpret_cast<Arg>(&handle), chip);
    if (result == 0)
        result = m_ctrl->DecStart(reinterpret_cast<Arg>(&m_decTrans[chip]),
                                  ((value & 0xFFFFFF) << 8) | static_cast<uint32_t>(handle & 0xFF), 100, 0);
    if (result != 0) {
        if (handle >= 0)
            m_ctrl->DecTerminate(static_cast<Arg>(handle));
        ClearDecoder(chip);
        return result;
    }
    m_dec[chip].handle = handle;
    m_dec[chip].kind = handle & 0xF;
    return 0;
}

uint32_t CVmx214Util::StartDecode(UtilStreamCallback a, uint32_t b, int32_t* handle, uint32_t chip, uint32_t,
                                  uint32_t)
{
    if (chip >= kChips)
        return kUtilBadDecoder;
    if (m_dec[chip].handle < 0 || m_dec[chip].kind < 0)
        return kUtilNoDecoder;
    if (!m_ctrl)
        return kUtilNoControl;
    const int32_t decoder = m_dec[chip].handle;
    try {
        bool opened = false;
        if (a) {
            std::lock_guard<std::mutex> lock(m_checkerLock);
            uint32_t r = EnsureRxChecker();
            if (r != 0)
                return r;
            int32_t ticket = -1;
            m_rx->SetStream(&ticket, 18, decoder + 4, decoder + 4, -1, -1, a, b);
            if (handle)
                *handle = ticket;
            m_dec[chip].rxHandle = ticket;
            opened = ticket >= 0;
        }
        uint32_t result = m_ctrl->DecBegin(static_cast<Arg>(decoder), static_cast<Arg>(-1), static_cast<Arg>(-1));
        if (result != 0) {
            m_ctrl->DecTerminate(static_cast<Arg>(decoder));
            if (opened) {
                std::lock_guard<std::mutex> lock(m_checkerLock);
                CloseRxTicket(m_dec[chip].rxHandle);
            }
            ClearDecoder(chip);
        }
        return result;
    } catch (...) {
        return kMngException;
    }
}

uint32_t CVmx214Util::StopDecode(uint32_t chip, uint32_t, int32_t mode)
{
    if (chip >= kChips)
        return kUtilBadDecoder;
    if (m_dec[chip].handle < 0)
        return kUtilNoDecoder;
    if (!m_ctrl)
        return kUtilNoControl;
    const int32_t decoder = m_dec[chip].handle;
    const int32_t ticket = m_dec[chip].rxHandle;
    auto closeNow = [&](uint32_t flags) {
        m_ctrl->DecTerminate(static_cast<Arg>(flags | static_cast<uint32_t>(decoder)));
        ClearDecoder(chip);
        if (ticket < 0)
            return 0u;
        std::lock_guard<std::mutex> lock(m_checkerLock);
        return CloseRxTicket(ticket);
    };
    if (mode == -2 || mode == -3)
        return closeNow(mode == -3 ? 0x100u : 0u);
    uint32_t result = m_ctrl->DecStop(static_cast<Arg>(decoder));
    if (result != 0) {
        closeNow(0);
        return result;
    }
    // With a stream the decoder's end arrives through it; without one the
    // chip is free at once.
    if (ticket < 0)
        ClearDecoder(chip);
    return 0;
}

uint32_t CVmx214Util::SetEs(const uint8_t* data, uint32_t kind, uint32_t a, uint32_t flag, uint32_t b, uint32_t chip,
                            const void* audio, const void* metadata)
{
    if (chip >= kChips)
        return kUtilBadDecoder;
    if (m_dec[chip].handle < 0)
        return kUtilNoDecoder;
    std::lock_guard<std::mutex> lock(m_esLock);
    if (!m_ctrl)
        return kUtilNoControl;
    EsRecord request{};
    request.handle = static_cast<uint32_t>(m_dec[chip].handle);
    if (b != 0 || (data && kind != 0)) {
        request.size = data ? kind : 0;
        request.word1 = a;
        request.fields[0] = static_cast<uint8_t>(flag);
        request.fields[1] = static_cast<uint8_t>(b & 1);
        request.fields[2] = (data && kind && data[0] == 0 && flag) ? 1 : 0;
        if ((audio || metadata) && m_work) {
            uint32_t layout = 0, size = 0;
            const uint32_t port = m_chipPort[chip < 4 ? chip : 0] >= 0 ? uint32_t(m_chipPort[chip]) : chip;
            uint32_t timecode = port;
            uint32_t r = m_ctrl->MeasureAudio(audio, metadata, m_work.get(), &timecode, nullptr, nullptr, &layout,
                                              &size);
            if (r == 0 && size != 0) {
                const uint32_t rounded = (size + 0x1FFFF) & ~0x1FFFFu;
                request.second = m_work.get();
                request.secondSize = rounded < kWorkBytes ? rounded : kWorkBytes;
                request.secondPresent = 1;
            }
        }
        uint32_t result = m_ctrl->DecSetEs(reinterpret_cast<Arg>(&request), reinterpret_cast<Arg>(data));
        if (result != 0)
            return result;
        m_decTrans[chip].Pushed();
        ++m_dec[chip].frames;
        if (a == 1)
            ++m_dec[chip].secondFrames;
        return 0;
    }
    if (kind == 2 || kind == 3) {
        uint8_t clear[64] = {};
        Put(clear, 0, request.handle);
        clear[19] = 16;
        uint32_t result = m_ctrl->DecClearBuffers(static_cast<Arg>(request.handle), reinterpret_cast<Arg>(clear));
        m_dec[chip].frames = 0;
        return result;
    }
    return 0;
}

// ------------------------------------------------------------------ encoders

void CVmx214Util::ClearEncoder(uint32_t chip)
{
    if (chip >= kChips)
        return;
    m_encTrans[chip].Release();
    std::lock_guard<std::mutex> lock(m_encLock);
    m_enc[chip] = EncoderChip{};
}

CVmx214Util::EncoderChip CVmx214Util::EncoderOf(uint32_t chip) const
{
    std::lock_guard<std::mutex> lock(m_encLock);
    return m_enc[chip];
}

uint32_t CVmx214Util::InitialiseEncoder(UtilTransferCallback callback, void* context, void* options,
                                        void* parameters, uint32_t chip)
{
    if (chip >= kChips)
        return kUtilBadArgument;
    {
        std::lock_guard<std::mutex> lock(m_encLock);
        if (m_enc[chip].handle >= 0 || m_enc[chip].kind >= 0)
            return kUtilEncoderState;
        m_enc[chip] = EncoderChip{};
        if (!m_ctrl)
            return kUtilNoControl;
        m_enc[chip].handle = static_cast<int32_t>(chip);
    }
    auto fail = [&](uint32_t code) {
        m_ctrl->EncClose(chip);
        ClearEncoder(chip);
        return code;
    };
    if (m_ctrl->GetChipMode(chip) != 1) {
        ClearEncoder(chip);
        return 0x8A000005;
    }
    uint32_t value = 0;
    uint32_t result = m_ctrl->EncOpen(chip, reinterpret_cast<Arg>(&value));
    if (result != 0) {
        ClearEncoder(chip);
        return result;
    }
    {
        std::lock_guard<std::mutex> lock(m_encLock);
        m_enc[chip].value = value;
    }
    m_encTrans[chip].Reset(static_cast<int32_t>(chip), value, static_cast<CVmx214Base*>(m_ctrl->GetBoardBase()),
                           callback, context);
    result = m_ctrl->EncSetSink(reinterpret_cast<Arg>(&m_encTrans[chip]), 16, 0, chip);
    if (result == 0 && options)
        result = m_ctrl->EncConfigure(0, 0, reinterpret_cast<Arg>(options), chip);
    if (result == 0 && parameters)
        result = m_ctrl->EncConfigureEx(reinterpret_cast<Arg>(parameters), chip);
    if (result != 0)
        return fail(result);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uint8_t config[20] = {};
    uint8_t configEx[36] = {};
    result = m_ctrl->EncGetConfig(reinterpret_cast<Arg>(config), chip);
    if (result == 0)
        result = m_ctrl->EncGetConfigEx(reinterpret_cast<Arg>(configEx), chip);
    if (result != 0)
        return fail(result);
    {
        std::lock_guard<std::mutex> lock(m_encLock);
        m_enc[chip].configByte = configEx[17];
        m_enc[chip].configWord = static_cast<uint8_t>(Word(config, 16) >> 8);
        m_enc[chip].kind = static_cast<int32_t>(chip);
    }
    if (options)
        std::memcpy(options, config, sizeof config);
    if (parameters)
        std::memcpy(parameters, configEx, sizeof configEx);
    return 0;
}

uint32_t CVmx214Util::SetFrame(uint32_t, uint32_t, uint32_t a, void* b, uint32_t chip, uint32_t c, uint32_t d)
{
    if (chip >= kChips)
        return kUtilBadArgument;
    const EncoderChip encoder = EncoderOf(chip);
    if (encoder.handle < 0)
        return kUtilEncoderState;
    if (!m_ctrl)
        return kUtilNoControl;
    uint32_t result = m_ctrl->EncBeginAt(a, reinterpret_cast<Arg>(b), c, d, static_cast<Arg>(encoder.handle));
    if (result != 0) {
        m_ctrl->EnableOutput((16u << (encoder.kind & 0xF)) << 8, 0, 1, 0, 0);
        m_ctrl->EncClose(static_cast<Arg>(encoder.handle));
        ClearEncoder(chip);
    }
    return result;
}

uint32_t CVmx214Util::StopEncode(uint32_t a, uint32_t b, uint32_t chip, uint32_t c, int32_t d)
{
    if (chip >= kChips)
        return kUtilBadArgument;
    const int32_t handle = EncoderOf(chip).handle;
    if (handle < 0)
        return kUtilEncoderState;
    if (d == -2) {
        uint32_t result = kUtilNoControl;
        if (m_ctrl) {
            m_ctrl->EnableOutput(0, 0, 1, 0, 0);
            result = m_ctrl->EncClose(static_cast<Arg>(handle));
        }
        ClearEncoder(chip);
        return result;
    }
    if (!m_ctrl) {
        ClearEncoder(chip);
        return 0;
    }
    m_ctrl->EncTerminateAt(a, b, 0, c, static_cast<uint32_t>(d), static_cast<Arg>(handle));
    return 0;
}

uint32_t CVmx214Util::ReadExact(uint8_t* dest, uint32_t address, uint32_t size)
{
    IVmx214Base* base = m_ctrl->GetBoardBase();
    const uint32_t whole = size & ~1023u;
    uint32_t result = 0;
    if (whole)
        result = base->DmaRead(dest, static_cast<int32_t>(address), static_cast<int32_t>(whole), 0);
    if (result == 0 && size > whole) {
        alignas(1024) uint8_t tail[1024];
        result = base->DmaRead(tail, static_cast<int32_t>(address + whole), 1024, 0);
        if (result == 0)
            std::memcpy(dest + whole, tail, size - whole);
    }
    return result;
}

uint32_t CVmx214Util::GetEs(void* buffer, uint32_t* size, uint32_t* end, uint32_t* count, EsUnitRecord* record,
                            uint32_t chip)
{
    if (chip >= kChips)
        return kUtilBadArgument;
    if (EncoderOf(chip).handle < 0)
        return kUtilEncoderState;
    if (!m_ctrl)
        return kUtilNoControl;
    CEncTrans& queue = m_encTrans[chip];
    if (!buffer) {
        uint32_t next = 0;
        uint32_t queued = queue.Peek(&next);
        if (size)
            *size = queued ? next : 0;
        if (count)
            *count = queued;
        return queued ? 0 : kUtilNoUnitQueued;
    }
    if (!m_ctrl->GetBoardBase())
        return kUtilNoControl;
    EncodedPictureRecord unit;
    const uint32_t before = queue.Take(&unit);
    if (before == 0)
        return kUtilNoUnitQueued;
    const uint32_t* w = unit.words;
    const bool last = w[15] != 0;
    const uint32_t address = w[1], total = w[2];
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t result = 0;
    if (w[3] != 0) {
        if (static_cast<int32_t>(address) < 0 || !m_extra) {
            Log(1, 0x10000, "ERR ENC%d %08x Mem=%s", int(chip), address, m_extra ? "Exist" : "None");
            return kUtilBadArgument;
        }
        // Segments follow one another in board memory, each on a KiB boundary.
        uint32_t at = address, written = 0;
        for (int s = 0; s < 4 && result == 0; ++s) {
            const uint32_t part = w[3 + s];
            if (part == 0)
                continue;
            if (s == 0) {
                result = ReadExact(out, at, part);
            } else {
                if (RoundKiB(part) > kExtraBytes) {
                    Log(1, 0x10000, "ERR ENC%d ICC[%d]=%08x", int(chip), s, part);
                    return kUtilBadArgument;
                }
                result = m_ctrl->GetBoardBase()->DmaRead(m_extra.get(), static_cast<int32_t>(at),
                                                        static_cast<int32_t>(RoundKiB(part)), 0);
                if (result == 0)
                    std::memcpy(out + written, m_extra.get(), part);
            }
            written += part;
            at += RoundKiB(part);
        }
    } else if (static_cast<int32_t>(total) > 0 && static_cast<int32_t>(address) > 0) {
        result = ReadExact(out, address, total);
    } else if (!last) {
        Log(1, 0x10000, "ERR ENC%d %08x(%08x)", int(chip), address, total);
        return kUtilBadArgument;
    }
    if (record) {
        record->size = total;
        record->pictureKind = (w[9] >> 4) & 0xF;
        record->codingType = w[9] & 0xF;
        record->info[0] = w[7];
        record->info[1] = w[8];
        record->info[2] = w[13];
        record->info[3] = w[14];
        record->end = last ? 1 : 0;
        record->resultWord40 = w[10];
        record->pictureNumber = w[11];
        for (uint8_t* anc : record->ancillary)
            if (anc)
                std::memset(anc, 0, 256);
    }
    if (end)
        *end = last ? 1 : 0;
    if (size)
        *size = total;
    if (count)
        *count = before - 1;
    if (last)
        ClearEncoder(chip);
    return result;
}

} // namespace qtx60

extern "C" qtx60::IVmx214Util* CreateVmx214UtilInstance()
{
    auto* util = new (std::nothrow) qtx60::CVmx214Util();
    if (util && !util->Usable()) {
        delete util;
        return nullptr;
    }
    return util;
}
