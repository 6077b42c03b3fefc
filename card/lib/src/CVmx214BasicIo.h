// Device I/O of one card: finds the driver's devices by interface class,
// opens one for overlapped I/O and offers one method per control code, plus
// DMA through reads and writes. No policy here: retries, locks and threads
// belong to the board base.
#pragma once

#include "IVmx214Base.h"

#include <platform/DeviceIo.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qtx60 {

// Result codes of the device layer.
constexpr uint32_t kDeviceOpenFailed = 0x80000001;
constexpr uint32_t kDmaReadFailed = 0x81000003;
constexpr uint32_t kDmaWriteFailed = 0x81000004;
constexpr uint32_t kDmaDeviceChanged = 0x81000005;
constexpr uint32_t kInvalidParameter = 0x88000007;

class CVmx214BasicIo : public IVmx214Base
{
public:
    static constexpr int kMaxDevices = 8;

    CVmx214BasicIo();
    ~CVmx214BasicIo() override;
    CVmx214BasicIo(const CVmx214BasicIo&) = delete;
    CVmx214BasicIo& operator=(const CVmx214BasicIo&) = delete;

    // Paths of the present devices (at most eight).
    std::vector<std::string> EnumerateDevices();

    uint32_t Open(int32_t deviceIndex) override;
    uint32_t Close() override;
    bool IsOpen() override { return m_device != nullptr; }
    int32_t GetIndex() override { return m_index; }
    uint32_t SecureRsc(uint32_t group, uint32_t index) override;
    uint32_t FreeRsc(uint32_t group, uint32_t index) override;
    uint32_t Reserved7(uint32_t) override { return 0; }
    uint32_t RequestReset(uint32_t value) override;
    uint32_t DumpPciConfig(DumpRecord* record) override;
    uint32_t ReadIoPorts(uint32_t address, void* out, uint32_t count, uint32_t size) override;
    uint32_t WriteIoPorts(uint32_t address, const void* data, uint32_t count, uint32_t size) override;
    uint32_t ReadDmaIo(const DmaRecord* record) override;
    uint32_t WriteDmaIo(const DmaRecord* record) override;
    uint32_t SendCommand2(const void* header, const void* payload, uint32_t payloadLength) override;
    uint32_t SetConfigData2(const void* header, const void* payload, uint32_t payloadLength, uint32_t) override;
    uint32_t GetConfigData2(void* header, void* payload, uint32_t capacity, uint32_t) override;
    uint32_t RetrieveResult(void* buffer, uint32_t size) override;
    uint32_t GetBoardId() override { return m_boardId; }
    uint32_t ReadIoPort(uint32_t reg, uint32_t* value) override;
    uint32_t WriteIoPort(uint32_t reg, uint32_t value) override;
    uint32_t QueryDriverIo(void* buffer, uint32_t size) override;
    uint32_t QueryDriver128(void* buffer) override;

    // Used by the board base.
    uint32_t InterruptBitsOff(uint32_t bits, uint32_t* previouslyEnabled);
    uint32_t InterruptBitsOn(uint32_t bits, uint32_t* previouslyEnabled);
    uint32_t StartCommandChannel();
    // Registers an event for the result ring (0xA40), misc event 1 (0xA41),
    // the client event (0xA42) or misc event 2 (0xA43).
    uint32_t RegisterEvent(uint32_t function, HANDLE event);
    int32_t ClientNumber() const { return m_client; }

    // Events taken from the pool; counted for tests.
    size_t PooledEvents();

protected:
    // One control code: pending calls are waited for without time-out.
    uint32_t Control(uint32_t function, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                     HANDLE dedicatedEvent = nullptr, uint32_t* bytes = nullptr);
    HANDLE TakeEvent();
    void GiveEvent(HANDLE event);
    static HANDLE MakeEvent(bool manualReset);

    int32_t m_index = -1;
    uint32_t m_boardId = 0;
    int32_t m_client = -1;
    HANDLE m_device = nullptr;
    HANDLE m_dmaReadEvent;
    HANDLE m_dmaWriteEvent;
    HANDLE m_resultRetrieveEvent;
    HANDLE m_commandSendEvent;
    HANDLE m_resultInterruptEvent;
    HANDLE m_miscEvent1;
    HANDLE m_miscEvent2;
    HANDLE m_syncEvent;
    HANDLE m_resultStopEvent;
    HANDLE m_syncStopEvent;
    HANDLE m_miscStopEvent;
    uint32_t m_pendingMiscBits = 0;
    std::mutex m_poolLock;
    std::deque<HANDLE> m_pool;

private:
    uint32_t Transfer(bool read, const DmaRecord* record);
    char m_paths[kMaxDevices][256] = {};
};

} // namespace qtx60
