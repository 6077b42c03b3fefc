// The one object per opened board through which the packet builder, the
// managers and the board control object reach the driver. Operations are
// declared in their slot order.
#pragma once

#include <cstdint>

namespace qtx60 {

// Register dump request: first register, buffer, count and element size.
struct DumpRecord
{
    uint32_t offset;
    void* buffer;
    uint32_t count;
    uint32_t elementSize;
};

// One DMA transfer: board address, host buffer, size, flags (bits 0-3 the
// driver's transfer mode, bits 4-7 its packing).
struct DmaRecord
{
    uint32_t boardAddress;
    void* buffer;
    uint32_t size;
    uint32_t flags;
};

using ResultCallback = uint32_t (*)(void* context);
using SyncCallback = void (*)(void* context);
using LogCallback = void (*)(void* context, int level, uint32_t mask, const char* text);
// Called after each record the library puts into the caller's result ring.
using RingCallback = void (*)(uint32_t userValue);

class IVmx214Base
{
public:
    virtual void Release() = 0;                                                         // 0
    virtual uint32_t Open(int32_t deviceIndex) = 0;                                     // 1
    virtual uint32_t Close() = 0;                                                       // 2
    virtual bool IsOpen() = 0;                                                          // 3
    virtual int32_t GetIndex() = 0;                                                     // 4
    virtual uint32_t SecureRsc(uint32_t group, uint32_t index) = 0;                     // 5
    virtual uint32_t FreeRsc(uint32_t group, uint32_t index) = 0;                       // 6
    virtual uint32_t Reserved7(uint32_t value) = 0;                                     // 7
    virtual uint32_t RequestReset(uint32_t value) = 0;                                  // 8
    virtual uint32_t DumpPciConfig(DumpRecord* record) = 0;                             // 9
    virtual uint32_t ReadIoPorts(uint32_t address, void* out, uint32_t count, uint32_t size) = 0;        // 10
    virtual uint32_t WriteIoPorts(uint32_t address, const void* data, uint32_t count, uint32_t size) = 0; // 11
    virtual uint32_t ReadDmaIo(const DmaRecord* record) = 0;                            // 12
    virtual uint32_t WriteDmaIo(const DmaRecord* record) = 0;                           // 13
    virtual uint32_t SendCommand2(const void* header, const void* payload, uint32_t payloadLength) = 0; // 14
    virtual uint32_t SetConfigData2(const void* header, const void* payload, uint32_t payloadLength,
                                    uint32_t unused) = 0;                               // 15
    virtual uint32_t GetConfigData2(void* header, void* payload, uint32_t capacity, uint32_t unused) = 0; // 16
    virtual uint32_t RetrieveResult(void* buffer, uint32_t size) = 0;                   // 17
    virtual uint32_t ReadBoardId(int32_t* index, uint32_t* boardId, uint32_t* firmwareStatus) = 0; // 18
    virtual uint32_t ResetBoard(uint32_t value) = 0;                                    // 19
    virtual uint32_t QueryDriver(void* buffer, uint32_t size) = 0;                      // 20
    virtual uint32_t DmaRead(void* buffer, int32_t boardAddress, int32_t size, uint32_t flags) = 0;        // 21
    virtual uint32_t DmaWrite(const void* buffer, int32_t boardAddress, int32_t size, uint32_t flags) = 0; // 22
    virtual uint32_t SendDebugText(const char* format, ...) = 0;                        // 23
    virtual uint32_t SetCommand(const void* header, const void* payload, uint32_t payloadLength) = 0;     // 24
    virtual uint32_t ReadResult(uint32_t* firstWord, void* buffer, uint32_t size) = 0;  // 25
    virtual uint32_t ReadFirmwareState(uint32_t* state) = 0;                            // 26
    virtual uint32_t FlashUpdate(const void* image, uint32_t area, int32_t address, uint32_t lengthAndMode) = 0; // 27
    virtual uint32_t FlashRead(void* buffer, uint32_t area, int32_t address, int32_t length) = 0;        // 28
    virtual uint32_t Reserved29() = 0;                                                  // 29
    virtual uint32_t RestartResultThread() = 0;                                         // 30
    virtual uint32_t SetSyncCallback(SyncCallback callback, void* context) = 0;         // 31
    virtual uint32_t SetResultCallback(ResultCallback callback, void* context) = 0;     // 32
    virtual uint32_t GetMemorySize() = 0;                                               // 33
    virtual uint32_t SetChannelFlag(uint32_t channel) = 0;                              // 34
    virtual uint32_t ReadChannelReg(uint32_t* out, uint32_t channel) = 0;               // 35
    virtual uint32_t WriteChannelReg(uint32_t select, uint32_t channel) = 0;            // 36
    virtual uint32_t Log(int level, uint32_t mask, const char* format, ...)
        __attribute__((format(printf, 4, 5))) = 0;                                      // 37
    virtual uint32_t SetLogSink(LogCallback callback, void* context, int maximumLevel, uint32_t mask) = 0; // 38
    virtual ~IVmx214Base() = default;                                                   // 39
    virtual uint32_t GetBoardId() = 0;                                                  // 40
    virtual uint32_t ReadIoPort(uint32_t reg, uint32_t* value) = 0;                     // 41
    virtual uint32_t WriteIoPort(uint32_t reg, uint32_t value) = 0;                     // 42
    // The driver query of slot 20, as the device operation.
    virtual uint32_t QueryDriverIo(void* buffer, uint32_t size) = 0;                    // 43
    virtual uint32_t QueryDriver128(void* buffer) = 0;                                  // 44
};

} // namespace qtx60
