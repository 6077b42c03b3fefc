#include "CVmx214Base.h"

#include <platform/DeviceProvider.h>
#include <platform/FileVersion.h>
#include <platform/WaitScale.h>
#include <platform/Waitable.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qtx60 {

using namespace platform;

struct WorkerState
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool detached = false;
};

namespace {

enum : uint32_t {
    kRegFirmwareStatus = 0x414, kRegBackupStatus = 0x418, kRegResetLow = 0x42C, kRegResultLevel = 0x444,
    kRegHardwareVariant = 0x450, kRegFlashCommand = 0x460, kRegFlashStart = 0x464, kRegFlashAddress = 0x468,
    kRegFlashLength = 0x46C, kRegResetHigh = 0x474,
};
enum : uint32_t { kSetResultEvent = 0xA40, kSetMiscEvent1 = 0xA41, kSetSyncEvent = 0xA42, kSetMiscEvent2 = 0xA43 };

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ScaledWait(ms))); }

// Which of two events is set, waiting without time-out; -1 when the wait
// failed.
int waitEither(HANDLE first, HANDLE second)
{
    auto a = ReferenceEvent(first);
    auto b = ReferenceEvent(second);
    if (!a || !b)
        return -1;
    return waitAny({&a->waitable(), &b->waitable()}, kInfinite);
}

uint32_t foldVersion(DWORD most, DWORD least)
{
    // The version text's four numbers, each folded in as value * 256 + n.
    uint32_t value = 0;
    for (DWORD n : {most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF})
        value = value * 256 + n;
    return value;
}

uint32_t roundUp(uint32_t n, uint32_t unit) { return (n + unit - 1) / unit * unit; }

} // namespace

CVmx214Base::CVmx214Base() : m_resultCallback(DrainResults), m_resultContext(this) {}

CVmx214Base::~CVmx214Base()
{
    Close();
}

void CVmx214Base::Release()
{
    Close();
    {
        std::lock_guard<std::mutex> lock(m_lifeLock);
        if (m_detachedThreads > 0) {
            // A detached thread still runs on this object; the last one to
            // end deletes it.
            m_releasePending = true;
            return;
        }
    }
    delete this;
}

void CVmx214Base::StartWorker(Worker& worker, void (CVmx214Base::*body)())
{
    if (worker.thread.joinable()) {
        // A thread still referenced is let go; it keeps the board alive.
        {
            std::lock_guard<std::mutex> lock(worker.state->lock);
            worker.state->detached = !worker.state->done;
        }
        if (worker.state->detached) {
            std::lock_guard<std::mutex> lock(m_lifeLock);
            ++m_detachedThreads;
        }
        worker.thread.detach();
    }
    auto state = std::make_shared<WorkerState>();
    worker.state = state;
    worker.thread = std::thread([this, state, body] {
        (this->*body)();
        bool detached;
        {
            std::lock_guard<std::mutex> lock(state->lock);
            state->done = true;
            detached = state->detached;
            state->ended.notify_all();
        }
        if (detached)
            WorkerEnded(true);
    });
}

bool CVmx214Base::JoinWorker(Worker& worker, uint32_t timeoutMs)
{
    if (!worker.thread.joinable())
        return true;
    bool done;
    {
        std::unique_lock<std::mutex> lock(worker.state->lock);
        done = worker.state->ended.wait_for(lock, std::chrono::milliseconds(ScaledWait(timeoutMs)),
                                            [&] { return worker.state->done; });
        if (!done)
            worker.state->detached = true;
    }
    if (done) {
        worker.thread.join();
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_lifeLock);
        ++m_detachedThreads;
    }
    worker.thread.detach();
    return false;
}

void CVmx214Base::WorkerEnded(bool)
{
    bool deleteNow;
    {
        std::lock_guard<std::mutex> lock(m_lifeLock);
        deleteNow = --m_detachedThreads == 0 && m_releasePending;
    }
    if (deleteNow)
        delete this;
}

// ------------------------------------------------------------------ open, close

uint32_t CVmx214Base::Open(int32_t deviceIndex)
{
    // A second open first stops what the first one started, so no thread
    // is left waiting on the old handle.
    if (IsOpen())
        Close();
    uint32_t result = CVmx214BasicIo::Open(deviceIndex);
    if (result != 0)
        return result;
    InterruptBitsOff(0x3F, nullptr);
    result = StartCommandChannel();
    if (result == 0)
        result = InterruptBitsOn(6, nullptr);
    if (result != 0)
        return result;
    try {
        StartResultThread();
    } catch (...) {
        return kException;
    }
    if (ReadBoardId(nullptr, nullptr, nullptr) == 0x90C0)
        m_memorySize = 0x40000000;
    return 0;
}

uint32_t CVmx214Base::Close()
{
    if (StopResultThread() != 0)
        Log(2, 0x100, "Failed to join result thread %p", static_cast<void*>(this));
    if (StopSyncThread() != 0)
        Log(2, 0x100, "Failed to join sync thread %p", static_cast<void*>(this));
    MiscOff(false);
    if (IsOpen())
        InterruptBitsOff(0x3F, nullptr);
    return CVmx214BasicIo::Close();
}

uint32_t CVmx214Base::ReadBoardId(int32_t* index, uint32_t* boardId, uint32_t* firmwareStatus)
{
    if (index)
        *index = GetIndex();
    uint32_t id = GetBoardId();
    if (boardId)
        *boardId = id;
    if (!firmwareStatus)
        return id;
    uint32_t normal = 0, backup = 0;
    uint32_t a = ReadIoPort(kRegFirmwareStatus, &normal);
    uint32_t b = ReadIoPort(kRegBackupStatus, &backup);
    firmwareStatus[0] = 1;
    firmwareStatus[1] = 1;
    if (a != 0 || b != 0) {
        Log(1, 0x100, "ERR %s %d %x", "CVmx214Base::ReadBoardId", static_cast<int>(a | b), id);
        return kBoardIdReadFailed;
    }
    return id;
}

// ------------------------------------------------------------------ reset

uint32_t CVmx214Base::ResetBoard(uint32_t value)
{
    try {
        const char* file = nullptr;
        uint32_t minimum = 0;
        if (GetBoardId() == 0x90C0) {
            file = "kvbcard.sys";
            minimum = 0x01210108;
        } else if (GetBoardId() == 0x90E0) {
            file = "qtx75card.sys";
            minimum = 0x01020600;
        }
        if (file) {
            if (m_driverVersion == 0) {
                DWORD most = 0, least = 0;
                std::string path = GetSystemDirectory() + "\\drivers\\" + file;
                m_driverVersion = GetFileVersion(path, most, least) ? foldVersion(most, least) : 0;
            }
            if (minimum <= m_driverVersion && m_driverVersion < 0x0A000000) {
                // Hold both DMA directions across the reset.
                uint32_t word = 0;
                bool held = false;
                for (int attempt = 0; attempt < 5 && !held; ++attempt) {
                    held = DmaRead(&word, 0, 4, 0x13) == 0;
                    if (!held)
                        sleepMs(100);
                }
                bool heldWrite = false;
                for (int attempt = 0; held && attempt < 5 && !heldWrite; ++attempt) {
                    heldWrite = DmaWrite(&word, 0, 4, 0x13) == 0;
                    if (!heldWrite)
                        sleepMs(100);
                }
                if (!held || !heldWrite) {
                    Log(1, 0x100, "ERR %s Lock Read DMA", "CVmx214Base::ResetBoard");
                    return kDmaLockFailed;
                }
            }
        }
        WriteIoPort(kRegResetLow, value & 0x00FFFFFF);
        WriteIoPort(kRegResetHigh, value >> 24);
        uint32_t result = RequestReset(value);
        WriteIoPort(kRegResetLow, 0);
        return result;
    } catch (...) {
        return kException;
    }
}

// ------------------------------------------------------------------ DMA

uint32_t CVmx214Base::CheckedDma(bool read, void* buffer, int32_t boardAddress, int32_t size, uint32_t flags)
{
    // In 64 bits: address plus size must not wrap past the check.
    int64_t end = int64_t(boardAddress) + int64_t(size);
    bool allowed = buffer && boardAddress % 1024 == 0 && (size % 1024 == 0 || (flags & 0xF0)) &&
                   boardAddress >= 0 && size >= 0 && end <= int64_t(m_memorySize) &&
                   int64_t(size) <= int64_t(m_memorySize / 4);
    if (!allowed) {
        Log(1, 1, read ? "ERR DMA_READ_CONDITION: %08x(%08x)" : "ERR DMA_WRITE_CONDITION: %08x(%08x)",
            static_cast<uint32_t>(boardAddress), static_cast<uint32_t>(size));
        return read ? kDmaReadFailed : kDmaWriteFailed;
    }
    uint32_t result;
    try {
        std::lock_guard<std::mutex> lock(read ? m_dmaReadLock : m_dmaWriteLock);
        DmaRecord record{static_cast<uint32_t>(boardAddress), buffer, static_cast<uint32_t>(size), flags};
        result = read ? ReadDmaIo(&record) : WriteDmaIo(&record);
    } catch (...) {
        result = kException;
    }
    if (result != 0)
        Log(1, 1, read ? "ERR DMA_READ: %08x(%08x)" : "ERR DMA_WRITE: %08x(%08x)", static_cast<uint32_t>(boardAddress),
            static_cast<uint32_t>(size));
    return result;
}

uint32_t CVmx214Base::DmaRead(void* buffer, int32_t boardAddress, int32_t size, uint32_t flags)
{
    return CheckedDma(true, buffer, boardAddress, size, flags);
}

uint32_t CVmx214Base::DmaWrite(const void* buffer, int32_t boardAddress, int32_t size, uint32_t flags)
{
    return CheckedDma(false, const_cast<void*>(buffer), boardAddress, size, flags);
}

// ------------------------------------------------------------------ commands and results

uint32_t CVmx214Base::SetCommand(const void* header, const void* payload, uint32_t payloadLength)
{
    uint32_t result = kCommandRefused;
    try {
        std::lock_guard<std::mutex> lock(m_commandLock);
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (SendCommand2(header, payload, payloadLength) == 0) {
                result = 0;
                break;
            }
            if (attempt < 9)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (...) {
        result = kException;
    }
    if (result != 0)
        Log(1, 2, "ERR SET_COMMAND");
    return result;
}

uint32_t CVmx214Base::SendDebugText(const char* format, ...)
{
    char payload[240] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(payload, 239, format, args);
    va_end(args);
    uint32_t textLength = static_cast<uint32_t>(std::strlen(payload));
    uint32_t header[4] = {(textLength + 20) & ~3u, 0xFF004000u, 0, 0};
    return SetCommand(header, payload, header[0] - 16);
}

uint32_t CVmx214Base::ReadResult(uint32_t* firstWord, void* buffer, uint32_t size)
{
    try {
        std::lock_guard<std::mutex> lock(m_resultStateLock);
        if (m_resultThreadState == 0)
            return kNoResult;
        if (RetrieveResult(buffer, size) != 0)
            return kNoResult;
        if (firstWord && size >= 4)
            std::memcpy(firstWord, buffer, 4);
        return 0;
    } catch (...) {
        return kException;
    }
}

uint32_t CVmx214Base::ReadFirmwareState(uint32_t* state)
{
    uint32_t value = 0;
    if (ReadIoPort(kRegResultLevel, &value) != 0)
        return kFirmwareStateReadFailed;
    if (state)
        *state = value;
    return value == 0 ? kFirmwareNotRunning : 0;
}

uint32_t CVmx214Base::DrainResults(void* context)
{
    if (!context)
        return kInvalidParameter;
    auto* board = static_cast<CVmx214Base*>(context);
    uint8_t buffer[256];
    uint32_t first = 0;
    while (board->ReadResult(&first, buffer, sizeof buffer) == 0) {
    }
    return 0;
}

// ------------------------------------------------------------------ threads

uint32_t CVmx214Base::SetInterruptEvent(HANDLE event, uint32_t bits, uint32_t function, bool on)
{
    uint32_t enabled = 0;
    uint32_t result = InterruptBitsOff(bits, &enabled);
    if (!on)
        return result;
    if (RegisterEvent(function, event) != 0)
        return kInterruptEventFailed;
    return InterruptBitsOn(bits | enabled, nullptr);
}

uint32_t CVmx214Base::StartResultThread()
{
    std::unique_lock<std::mutex> lock(m_resultStateLock);
    m_resultThreadState = 1;
    lock.unlock();
    StartWorker(m_resultThread, &CVmx214Base::ResultThreadBody);
    lock.lock();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledWait(2000));
    if (!m_resultStateCondition.wait_until(lock, deadline, [this] { return m_resultThreadState == 2; })) {
        lock.unlock();
        Log(2, 2, "WAR RESULT PROC NOT BOOT");
    }
    return 0;
}

void CVmx214Base::ResultThreadBody()
{
    {
        std::lock_guard<std::mutex> lock(m_resultStateLock);
        if (m_resultThreadState == 0)
            return;
    }
    uint32_t result = 0;
    for (int attempt = 1;; ++attempt) {
        result = SetInterruptEvent(m_resultInterruptEvent, 1, kSetResultEvent, true);
        if (result == 0)
            break;
        if (attempt == 3) {
            Log(1, 4, "FAILED  to set RESULT INTR");
            return;
        }
        Log(2, 4, "Retry to set RESULT INTR");
        CloseHandle(m_resultInterruptEvent);
        m_resultInterruptEvent = MakeEvent(false);
    }
    {
        std::lock_guard<std::mutex> lock(m_resultStateLock);
        m_resultThreadState = 2;
        m_resultStateCondition.notify_all();
    }
    for (;;) {
        int which = waitEither(m_resultStopEvent, m_resultInterruptEvent);
        if (which != 1)
            break;
        std::lock_guard<std::mutex> lock(m_resultCallbackLock);
        if (m_resultCallback)
            m_resultCallback(m_resultContext);
    }
    uint32_t enabled = 0;
    if (IsOpen() && InterruptBitsOff(1, &enabled) != 0)
        Log(2, 4, "result interrupt not disabled");
}

uint32_t CVmx214Base::StopResultThread()
{
    {
        std::lock_guard<std::mutex> lock(m_resultStateLock);
        m_resultThreadState = 0;
    }
    if (!m_resultThread.thread.joinable())
        return 0;
    SetEvent(m_resultStopEvent);
    if (!JoinWorker(m_resultThread, 5000))
        return kResultInterruptNotDisabled;
    ResetEvent(m_resultStopEvent);
    return 0;
}

uint32_t CVmx214Base::RestartResultThread()
{
    uint32_t result = StopResultThread();
    if (result != 0) {
        Log(2, 0x100, "Failed to join result thread %p", static_cast<void*>(this));
        return result;
    }
    CloseHandle(m_resultInterruptEvent);
    m_resultInterruptEvent = MakeEvent(false);
    return StartResultThread();
}

uint32_t CVmx214Base::SetResultCallback(ResultCallback callback, void* context)
{
    std::lock_guard<std::mutex> lock(m_resultCallbackLock);
    if (callback) {
        m_resultCallback = callback;
        m_resultContext = context;
    } else {
        m_resultCallback = DrainResults;
        m_resultContext = this;
    }
    return 0;
}

uint32_t CVmx214Base::StopSyncThread()
{
    m_syncRunning = 0;
    if (!m_syncThread.thread.joinable())
        return 0;
    SetEvent(m_syncStopEvent);
    if (!JoinWorker(m_syncThread, 5000))
        return kException;
    ResetEvent(m_syncStopEvent);
    return 0;
}

uint32_t CVmx214Base::SetSyncCallback(SyncCallback callback, void* context)
{
    if (StopSyncThread() != 0)
        Log(2, 0x100, "Failed to join sync thread %p", static_cast<void*>(this));
    if (!callback)
        return 0;
    m_syncCallback = callback;
    m_syncContext = context;
    m_syncRunning = 1;
    StartWorker(m_syncThread, &CVmx214Base::SyncThreadBody);
    return 0;
}

void CVmx214Base::SyncThreadBody()
{
    if (SetInterruptEvent(m_syncEvent, 0x20, kSetSyncEvent, true) != 0)
        return;
    while (m_syncRunning) {
        int which = waitEither(m_syncStopEvent, m_syncEvent);
        if (which != 1)
            break;
        if (m_syncContext)
            static_cast<uint32_t*>(m_syncContext)[4] = 0;
        m_syncCallback(m_syncContext);
    }
    InterruptBitsOff(0x20, nullptr);
}

uint32_t CVmx214Base::MiscOn()
{
    if (m_miscThread.thread.joinable())
        MiscOff(false);
    if (SetInterruptEvent(m_miscEvent1, 0x08, kSetMiscEvent1, true) != 0 ||
        SetInterruptEvent(m_miscEvent2, 0x10, kSetMiscEvent2, true) != 0)
        return kException;
    m_miscRunning = 1;
    StartWorker(m_miscThread, &CVmx214Base::MiscThreadBody);
    return 0;
}

void CVmx214Base::MiscOff(bool disableBits)
{
    if (disableBits && IsOpen() && InterruptBitsOff(0x18, nullptr) != 0)
        Log(1, 0x100, "Err: Failed to stop MISC_INTR");
    m_miscRunning = 0;
    if (!m_miscThread.thread.joinable())
        return;
    SetEvent(m_miscStopEvent);
    if (!JoinWorker(m_miscThread, 3000))
        Log(2, 0x100, "Failed to join misc thread %p", static_cast<void*>(this));
    ResetEvent(m_miscStopEvent);
}

void CVmx214Base::MiscThreadBody()
{
    auto stop = ReferenceEvent(m_miscStopEvent);
    auto first = ReferenceEvent(m_miscEvent1);
    auto second = ReferenceEvent(m_miscEvent2);
    if (!stop || !first || !second)
        return;
    for (;;) {
        int which = waitAny({&stop->waitable(), &first->waitable(), &second->waitable()}, kInfinite);
        if (which == 1) {
            first->reset();
            m_pendingMiscBits |= 0x08;
        } else if (which == 2) {
            second->reset();
            m_pendingMiscBits |= 0x10;
        }
        if (!m_miscRunning || which == 0 || which < 0)
            break;
        std::lock_guard<std::mutex> lock(m_flashLock);
        m_flashEventBits |= m_pendingMiscBits;
        if (m_pendingMiscBits & 0x08)
            m_flashProgrammed.notify_all();
        if (m_pendingMiscBits & 0x10)
            m_flashRead.notify_all();
        m_pendingMiscBits = 0;
    }
}

// ------------------------------------------------------------------ flash

void CVmx214Base::ClearFlashBit(uint32_t bit)
{
    std::lock_guard<std::mutex> lock(m_flashLock);
    m_flashEventBits &= ~bit;
}

bool CVmx214Base::WaitFlashBit(uint32_t bit, uint64_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_flashLock);
    auto& condition = bit == 0x08 ? m_flashProgrammed : m_flashRead;
    auto wait = std::chrono::milliseconds(static_cast<int64_t>(timeoutMs * WaitScale()) + 1);
    return condition.wait_for(lock, wait, [&] { return (m_flashEventBits & bit) != 0; });
}

uint32_t CVmx214Base::CompareFlash(const uint8_t* image, uint32_t length, uint32_t mode, uint8_t* scratch)
{
    uint32_t transfer = roundUp(length, 1024);
    ClearFlashBit(0x10);
    std::memset(scratch, 0, transfer);
    if (DmaWrite(scratch, 0, static_cast<int32_t>(transfer), 0) != 0)
        return kFlashRegisterWriteFailed;
    uint32_t command = (mode & 1) ? 8 : 2;
    if (WriteIoPort(kRegFlashCommand, command) != 0 || WriteIoPort(kRegFlashStart, command) != 0)
        return kFlashRegisterWriteFailed;
    if (!WaitFlashBit(0x10, (uint64_t(length / 0x400000) + 6) * 1000))
        return kFlashReadTimeout;
    sleepMs(100);
    uint32_t result = DmaRead(scratch, 0, static_cast<int32_t>(transfer), 0);
    if (result != 0)
        return result;
    uint32_t span = (mode & 1) ? std::min<uint32_t>(length, 149688) : length;
    return std::memcmp(image, scratch, span) == 0 ? 0 : kFlashDiffers;
}

uint32_t CVmx214Base::FlashUpdate(const void* image, uint32_t area, int32_t address, uint32_t lengthAndMode)
{
    uint32_t length = lengthAndMode & 0x0FFFFFFF;
    uint32_t mode = (lengthAndMode >> 28) & 0xF;
    Log(3, 0x100, "FlashUpdate %d %08x(%06x)", area, static_cast<uint32_t>(address), length);
    if (!image || address < 0 || address > 0x4000000 || int64_t(address) + length > 0x4000000)
        return kFlashRange;
    sleepMs(100);
    uint32_t status[2] = {};
    uint32_t id = ReadBoardId(nullptr, nullptr, status);
    if (area > 2 || id == kBoardIdReadFailed || (area == 1 && status[0] == 15) || (area == 2 && status[1] == 15))
        return kWrongAreaOrStatus;

    // The image goes out from a copy padded to whole DMA blocks; the
    // caller's image is never changed.
    uint32_t transfer = roundUp(length, 1024);
    std::vector<uint8_t> work(transfer, 0xFF);
    std::memcpy(work.data(), image, length);
    if ((address == 0 || address == 0x400000) && length > 4666 + 8) {
        uint32_t variant = 0;
        uint32_t r = ReadIoPort(kRegHardwareVariant, &variant);
        if (r != 0)
            return r;
        if (variant == 0 && work[4674] == '1' && work[4666] == '3') {
            work[4674] = '4';
            work[4666] = '6';
        }
    }
    std::unique_ptr<uint8_t[]> scratchOwner(new (std::nothrow) uint8_t[length + 4096 + 1024]);
    if (!scratchOwner)
        return kNoMemory;
    uint8_t* scratch = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(scratchOwner.get()) + 1023) & ~uintptr_t(1023));

    uint32_t result = WriteIoPort(kRegFlashAddress, ((area & 3) << 28) | (static_cast<uint32_t>(address) & 0x0FFFFFFF));
    if (result == 0)
        result = WriteIoPort(kRegFlashLength, roundUp(length, 0x20000));
    bool miscStarted = false;
    if (result == 0 && !(mode & 2)) {
        result = MiscOn();
        miscStarted = result == 0;
        if (result == 0) {
            // Equal: nothing to write; only a difference goes on to write.
            result = CompareFlash(work.data(), length, mode, scratch);
            if (result == 0)
                result = kFlashAlreadyHoldsImage;
            else if (result == kFlashReadTimeout)
                result = kCompareTimeout;
            else if (result == kFlashDiffers)
                result = 0;
            if (result != 0)
                goto end;
        }
    }
    if (result != 0)
        goto end;
    sleepMs(100);
    result = DmaWrite(work.data(), 0, static_cast<int32_t>(transfer), 0);
    if (result != 0)
        goto end;
    sleepMs(100);
    result = DmaRead(scratch, 0, static_cast<int32_t>(transfer), 0);
    if (result != 0)
        goto end;
    if (std::memcmp(scratch, work.data(), length) != 0) {
        result = kImageReadBackDiffers;
        goto end;
    }
    sleepMs(100);
    if (!miscStarted) {
        result = MiscOn();
        if (result != 0)
            goto end;
    }
    ClearFlashBit(0x08);
    {
        uint32_t command = (mode & 1) ? 4 : 1;
        if (WriteIoPort(kRegFlashCommand, command) != 0) {
            result = kFlashRegisterWriteFailed;
            goto end;
        }
        sleepMs(100);
        if (WriteIoPort(kRegFlashStart, command) != 0) {
            result = kFlashRegisterWriteFailed;
            goto end;
        }
    }
    if (!WaitFlashBit(0x08, (uint64_t(length / 0x100000) * 25 + 26) * 1000)) {
        result = kProgrammingTimeout;
        goto end;
    }
    sleepMs(100);
    result = CompareFlash(work.data(), length, mode, scratch);
end:
    MiscOff(true);
    if (WriteIoPort(kRegFlashCommand, 0) != 0 && result == 0)
        result = kFlashRegisterWriteFailed;
    return result;
}

uint32_t CVmx214Base::FlashRead(void* buffer, uint32_t area, int32_t address, int32_t length)
{
    if (!buffer || address < 0 || length < 0 || address > 0x4000000 || int64_t(address) + length > 0x4000000)
        return kFlashRange;
    uint32_t status[2] = {};
    uint32_t id = ReadBoardId(nullptr, nullptr, status);
    if (area > 2 || id == kBoardIdReadFailed || (area == 1 && status[0] == 15) || (area == 2 && status[1] == 15))
        return kWrongAreaOrStatus;
    uint32_t result = MiscOn();
    if (result == 0) {
        ClearFlashBit(0x10);
        std::memset(buffer, 0, static_cast<size_t>(length));
        if (DmaWrite(buffer, 0, length, 0) != 0 ||
            WriteIoPort(kRegFlashAddress, ((area & 3) << 28) | (static_cast<uint32_t>(address) & 0x0FFFFFFF)) != 0 ||
            WriteIoPort(kRegFlashLength, roundUp(static_cast<uint32_t>(length), 0x20000)) != 0 ||
            WriteIoPort(kRegFlashCommand, 2) != 0 || WriteIoPort(kRegFlashStart, 2) != 0) {
            result = kFlashRegisterWriteFailed;
        } else if (!WaitFlashBit(0x10, (uint64_t(length / 0x400000) + 6) * 1000)) {
            result = kFlashReadTimeout;
        } else {
            result = DmaRead(buffer, 0, length, 0);
        }
    }
    MiscOff(true);
    if (WriteIoPort(kRegFlashCommand, 0) != 0 && result == 0)
        result = kFlashRegisterWriteFailed;
    return result;
}

// ------------------------------------------------------------------ channels

uint32_t CVmx214Base::SetChannelFlag(uint32_t channel)
{
    if (channel < 4)
        WriteIoPort(0x4A4 + 8 * channel, 1);
    else if (channel < 8)
        WriteIoPort(0x4B0 + 8 * channel, 1);
    return 0;
}

uint32_t CVmx214Base::ReadChannelReg(uint32_t* out, uint32_t channel)
{
    if (channel >= 8)
        return kChannelOutOfRange;
    return ReadIoPort((channel < 4 ? 0x4A0 : 0x4B0) + 8 * channel, out);
}

uint32_t CVmx214Base::WriteChannelReg(uint32_t select, uint32_t channel)
{
    if (channel >= 8)
        return kChannelOutOfRange;
    uint32_t base = (channel < 4 ? 0x4A0 : 0x4B0) + 8 * channel;
    return WriteIoPort(select ? base + 4 : base, 1);
}

// ------------------------------------------------------------------ log

uint32_t CVmx214Base::Log(int level, uint32_t mask, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    uint32_t result = LogV(level, mask, format, args);
    va_end(args);
    return result;
}

uint32_t CVmx214Base::LogV(int level, uint32_t mask, const char* format, va_list args)
{
    {
        std::lock_guard<std::mutex> lock(m_logLock);
        if (!m_logCallback)
            return 0;
        if ((m_logMask && !(m_logMask & mask)) || (m_logMaximumLevel && level > m_logMaximumLevel))
            return 1;
    }
    char text[255];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> lock(m_logLock);
    if (m_logCallback)
        m_logCallback(m_logContext, level, mask, text);
    return 0;
}

uint32_t CVmx214Base::SetLogSink(LogCallback callback, void* context, int maximumLevel, uint32_t mask)
{
    std::lock_guard<std::mutex> lock(m_logLock);
    m_logCallback = callback;
    m_logContext = context;
    m_logMaximumLevel = maximumLevel;
    m_logMask = mask;
    return 0;
}

uint32_t CVmx214Base::PackedFileVersion(const char* path)
{
    DWORD most = 0, least = 0;
    return GetFileVersion(path, most, least) ? foldVersion(most, least) : 0;
}

} // namespace qtx60
