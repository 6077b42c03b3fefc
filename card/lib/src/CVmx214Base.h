// One opened codec board: opening with the command-channel start, the board
// id, the reset with its driver check, checked DMA, command sending with
// retries, the flash protocol, the result, sync and misc threads, and the
// log sink.
#pragma once

#include "CVmx214BasicIo.h"

#include <atomic>
#include <cstdarg>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qtx60 {

// Result codes of the board base.
constexpr uint32_t kFirmwareStateReadFailed = 0x81000001;
constexpr uint32_t kFlashRegisterWriteFailed = 0x81000002;
constexpr uint32_t kInterruptEventFailed = 0x81000006;
constexpr uint32_t kDmaLockFailed = 0x82000001;
constexpr uint32_t kCommandRefused = 0x82000002;
constexpr uint32_t kNoResult = 0x82000003;
constexpr uint32_t kImageReadBackDiffers = 0x82000006;
constexpr uint32_t kProgrammingTimeout = 0x82000007;
constexpr uint32_t kFlashReadTimeout = 0x82000008;
constexpr uint32_t kFlashDiffers = 0x82000009;
constexpr uint32_t kNoMemory = 0x8200000B;
constexpr uint32_t kWrongAreaOrStatus = 0x8200000C;
constexpr uint32_t kFlashRange = 0x82000013;
constexpr uint32_t kCompareTimeout = 0x82000014;
constexpr uint32_t kChannelOutOfRange = 0x83000005;
constexpr uint32_t kResultInterruptNotDisabled = 0x88000006;
constexpr uint32_t kException = 0x8800000F;
constexpr uint32_t kFirmwareNotRunning = 0x42000001;
constexpr uint32_t kFlashAlreadyHoldsImage = 0x08000005;
constexpr uint32_t kBoardIdReadFailed = 15;

class CVmx214Base : public CVmx214BasicIo
{
public:
    CVmx214Base();
    ~CVmx214Base() override;

    // A file's version a.b.c.d packed as a << 24 | b << 16 | c << 8 | d; 0
    // when the file has no version.
    static uint32_t PackedFileVersion(const char* path);

    void Release() override;
    uint32_t Open(int32_t deviceIndex) override;
    uint32_t Close() override;
    uint32_t ReadBoardId(int32_t* index, uint32_t* boardId, uint32_t* firmwareStatus) override;
    uint32_t ResetBoard(uint32_t value) override;
    uint32_t QueryDriver(void* buffer, uint32_t size) override { return QueryDriverIo(buffer, size); }
    uint32_t DmaRead(void* buffer, int32_t boardAddress, int32_t size, uint32_t flags) override;
    uint32_t DmaWrite(const void* buffer, int32_t boardAddress, int32_t size, uint32_t flags) override;
    uint32_t SendDebugText(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    uint32_t SetCommand(const void* header, const void* payload, uint32_t payloadLength) override;
    uint32_t ReadResult(uint32_t* firstWord, void* buffer, uint32_t size) override;
    uint32_t ReadFirmwareState(uint32_t* state) override;
    uint32_t FlashUpdate(const void* image, uint32_t area, int32_t address, uint32_t lengthAndMode) override;
    uint32_t FlashRead(void* buffer, uint32_t area, int32_t address, int32_t length) override;
    uint32_t Reserved29() override { return 0; }
    uint32_t RestartResultThread() override;
    uint32_t SetSyncCallback(SyncCallback callback, void* context) override;
    uint32_t SetResultCallback(ResultCallback callback, void* context) override;
    uint32_t GetMemorySize() override { return m_memorySize; }
    uint32_t SetChannelFlag(uint32_t channel) override;
    uint32_t ReadChannelReg(uint32_t* out, uint32_t channel) override;
    uint32_t WriteChannelReg(uint32_t select, uint32_t channel) override;
    uint32_t Log(int level, uint32_t mask, const char* format, ...) override __attribute__((format(printf, 4, 5)));
    uint32_t SetLogSink(LogCallback callback, void* context, int maximumLevel, uint32_t mask) override;
    // Slot 45.
    virtual uint32_t QueryDriver128Forward(void* buffer) { return QueryDriver128(buffer); }

    uint32_t DriverFileVersion() const { return m_driverVersion; }

private:
    // A thread that can be waited for with a deadline; one that does not end
    // in time is detached and keeps the board alive until it ends.
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<struct WorkerState> state;
    };
    void StartWorker(Worker& worker, void (CVmx214Base::*body)());
    bool JoinWorker(Worker& worker, uint32_t timeoutMs);
    void WorkerEnded(bool detached);

    uint32_t SetInterruptEvent(HANDLE event, uint32_t bits, uint32_t function, bool on);
    uint32_t StartResultThread();
    uint32_t StopResultThread();
    void ResultThreadBody();
    uint32_t StopSyncThread();
    void SyncThreadBody();
    uint32_t MiscOn();
    void MiscOff(bool disableBits);
    void MiscThreadBody();
    void ClearFlashBit(uint32_t bit);
    bool WaitFlashBit(uint32_t bit, uint64_t timeoutMs);
    uint32_t CompareFlash(const uint8_t* image, uint32_t length, uint32_t mode, uint8_t* scratch);
    uint32_t CheckedDma(bool read, void* buffer, int32_t boardAddress, int32_t size, uint32_t flags);
    static uint32_t DrainResults(void* context);
    uint32_t LogV(int level, uint32_t mask, const char* format, va_list args);

    Worker m_resultThread;
    Worker m_syncThread;
    Worker m_miscThread;
    std::mutex m_flashLock;
    std::condition_variable m_flashProgrammed;
    std::condition_variable m_flashRead;
    std::mutex m_dmaWriteLock;
    std::mutex m_dmaReadLock;
    std::mutex m_resultStateLock;
    std::mutex m_commandLock;
    std::condition_variable m_resultStateCondition;
    std::mutex m_resultCallbackLock;
    ResultCallback m_resultCallback;
    void* m_resultContext;
    SyncCallback m_syncCallback = nullptr;
    void* m_syncContext = nullptr;
    std::mutex m_logLock;
    LogCallback m_logCallback = nullptr;
    void* m_logContext = nullptr;
    int m_logMaximumLevel = 0;
    uint32_t m_logMask = 0;
    uint32_t m_flashEventBits = 0;
    uint32_t m_resultThreadState = 0;
    std::atomic<uint32_t> m_syncRunning{0};
    std::atomic<uint32_t> m_miscRunning{0};
    uint32_t m_memorySize = 0x20000000;
    uint32_t m_driverVersion = 0;

    std::mutex m_lifeLock;
    int m_detachedThreads = 0;
    bool m_releasePending = false;
};

} // namespace qtx60
