// Card driver: device and file contexts, register offsets, control codes and
// the routines the driver's parts share.
#pragma once

#include <platform/kernel/KernelFramework.h>

#include <atomic>
#include <cstdint>
#include <mutex>

using kf::NTSTATUS;

// ---------------------------------------------------------------- registers
enum : uint32_t {
    REG_C2H_CONTROL = 0x000,
    REG_C2H_HOST_LOW = 0x008,
    REG_C2H_HOST_HIGH = 0x00C,
    REG_C2H_CARD = 0x010,
    REG_C2H_LENGTH = 0x018,
    REG_H2C_CONTROL = 0x020,
    REG_H2C_HOST_LOW = 0x028,
    REG_H2C_HOST_HIGH = 0x02C,
    REG_H2C_CARD = 0x030,
    REG_H2C_LENGTH = 0x038,
    REG_C2H_LIST_LOW = 0x040,
    REG_C2H_LIST_HIGH = 0x044,
    REG_C2H_LIST_COUNT = 0x048,
    REG_H2C_LIST_LOW = 0x060,
    REG_H2C_LIST_HIGH = 0x064,
    REG_H2C_LIST_COUNT = 0x068,
    REG_CHANNEL_READY = 0x080,
    REG_BOARD_RESET = 0x420,
    REG_BOARD_STATE = 0x424,
    REG_INT_ENABLE = 0x430,
    REG_INT_ACK = 0x434,
    REG_INT_STATUS = 0x438,
    REG_RESULT_SOURCE = 0x43C,
    REG_CMD_FREE = 0x440,
    REG_RESULT_LEVEL = 0x444,
    REG_RESULT_FLUSH = 0x448,
    REG_ABORT = 0x45C,
    REG_CMD_FIFO = 0x500,
    REG_RESULT_PORT = 0x580,
};

// Strobes written at every command-channel start, in this order.
extern const uint32_t kChannelStrobes[8];

// ---------------------------------------------------------------- control codes
constexpr uint32_t ctlCode(uint32_t function) { return (0x22u << 16) | (function << 2); }
enum : uint32_t {
    IOCTL_READ_IO_PORT = ctlCode(0xA00),
    IOCTL_WRITE_IO_PORT = ctlCode(0xA03),
    IOCTL_SET_CONFIG_DATA2 = ctlCode(0xA07),
    IOCTL_GET_CONFIG_DATA2 = ctlCode(0xA08),
    IOCTL_SEND_COMMAND2 = ctlCode(0xA09),
    IOCTL_SET_CONFIG_DATA = ctlCode(0xA0A),
    IOCTL_GET_CONFIG_DATA = ctlCode(0xA0B),
    IOCTL_INIT_COMMAND = ctlCode(0xA0C),
    IOCTL_NO_OPERATION = ctlCode(0xA0D),
    IOCTL_RETRIEVE_RESULT = ctlCode(0xA0E),
    IOCTL_SEND_COMMAND = ctlCode(0xA0F),
    IOCTL_READ_PCI_CONFIG = ctlCode(0xA10),
    IOCTL_DUMP_PCI_CONFIG = ctlCode(0xA11),
    IOCTL_GET_DRV_INFO = ctlCode(0xA12),
    IOCTL_RESET_BOARD = ctlCode(0xA14),
    IOCTL_SECURE_RSC = ctlCode(0xA15),
    IOCTL_FREE_RSC = ctlCode(0xA16),
    IOCTL_SET_RESULT_EVENT = ctlCode(0xA40),
    IOCTL_SET_EVENT_A = ctlCode(0xA41),
    IOCTL_SET_CLIENT_EVENT = ctlCode(0xA42),
    IOCTL_SET_EVENT_B = ctlCode(0xA43),
    IOCTL_INT_ENABLE_BIT = ctlCode(0xA50),
    IOCTL_INT_DISABLE_BIT = ctlCode(0xA51),
    IOCTL_INT_CLEAR = ctlCode(0xA52),
};

// ---------------------------------------------------------------- sizes
constexpr int MAX_CLIENTS = 16;
constexpr uint32_t RING_BYTES = 4096;
constexpr uint32_t MAX_RESULT_BYTES = 256;
constexpr uint32_t MAX_TRANSFER_LENGTH = 268435456;
constexpr uint32_t BOUNCE_BYTES = 524288;
constexpr uint32_t MAX_DESCRIPTORS = BOUNCE_BYTES / 16;
constexpr uint32_t READ_CACHE_BYTES = 12288;
constexpr uint32_t DMA_WATCHDOG_MS = 500;

// Direction states of a DMA transaction.
enum : uint32_t { DMA_BUSY = 0, DMA_IDLE = 1, DMA_HELD = 2, DMA_RELEASED = 3 };

struct DEVICE_EXTENSION;
struct FILE_OBJECT_CONTEXT;

struct RESULT_RING
{
    kf::EventRef event;
    uint32_t inUse;
    uint32_t stored;
    uint32_t readOffset;
    uint8_t data[RING_BYTES];
};

struct BOUNCE_BUFFER
{
    kf::CommonBuffer* handle;
    uint8_t* virtualAddress;
    uint64_t busAddress;
};

struct DMA_STATE
{
    uint32_t cardAddress;
    uint32_t total;
    uint32_t bufferIndex;
    int64_t chunkInFlight;
    uint32_t nextChunk;
    uint32_t progress;
    uint32_t packing;
    uint32_t mode;
    int32_t carry;
    size_t userPosition;     // next byte of the caller's buffer
    uint32_t descriptorCount;
};

struct TRANSACTION_CONTEXT
{
    DEVICE_EXTENSION* devExt;
    uint8_t direction;       // 0 host to card, 1 card to host
    uint32_t requestedLength;
    kf::Request* currentRequest;
    kf::Request* heldRequest;
    kf::Timer* timer;
    // The program routine runs inside the DMA step, which holds this lock.
    std::recursive_mutex lock;
    uint32_t state;
    uint8_t running;
    kf::Mdl* mdl;
};

struct DEVICE_EXTENSION
{
    kf::Device* device;
    kf::BusInterfaceStandard busInterface;
    uint32_t location;
    uint32_t deviceId;
    uint32_t masterClient;
    kf::RegisterWindow regs;     // base (card) and length
    kf::Interrupt* interrupt;
    uint32_t pendingBits;
    uint32_t enabledMask;
    uint32_t resultBusy;
    kf::SpinLock resultLock;
    kf::WaitLock clientLock;
    // Event slots of interrupt bits 3, 4 and 5 are replaced and signalled
    // under this lock, so the DPC never signals an event being dropped.
    kf::SpinLock eventLock;
    kf::EventRef eventA;
    kf::EventRef eventB;
    kf::EventRef clientEvents[MAX_CLIENTS];
    RESULT_RING rings[MAX_CLIENTS];
    uint8_t* readCache;
    // Cleared by the DPC at every frame while a read may be testing it.
    std::atomic<uint8_t> cacheValid{0};
    kf::DmaEnabler* dmaEnabler;
    uint32_t maximumTransferLength;
    kf::Queue* writeQueue;
    kf::DmaTransaction* writeTransaction;
    uint32_t writeBounceSize;
    BOUNCE_BUFFER writeBuffers[2];
    DMA_STATE write;
    kf::Queue* readQueue;
    kf::DmaTransaction* readTransaction;
    uint32_t readBounceSize;
    BOUNCE_BUFFER readBuffers[2];
    DMA_STATE read;
    uint32_t claimCount[4];
    uint32_t owners[4][8];
    // Which file holds each claim, so that a release by another file also
    // clears the holder's flag.
    FILE_OBJECT_CONTEXT* ownerFile[4][8];
    kf::Queue* controlQueue;
    kf::WorkItem* resultWorkItem;
    kf::WorkItem* resetWorkItem;
    uint8_t configBlock[256];
    uint8_t resetting;
};

struct FILE_OBJECT_CONTEXT
{
    kf::FileObject* fileObject;
    DEVICE_EXTENSION* devExt;
    int32_t clientNumber;
    uint32_t owned[4][8];
};

struct WORKER_CONTEXT
{
    DEVICE_EXTENSION* devExt;
    kf::Request* request;
};

inline DEVICE_EXTENSION* deviceContext(kf::Device* device) { return device->context<DEVICE_EXTENSION>(); }
inline FILE_OBJECT_CONTEXT* fileContext(kf::FileObject* file) { return file->context<FILE_OBJECT_CONTEXT>(); }
inline TRANSACTION_CONTEXT* transactionContext(kf::DmaTransaction* t) { return t->context<TRANSACTION_CONTEXT>(); }

// ---------------------------------------------------------------- routines
// Device lifecycle and reset.
extern "C" NTSTATUS DriverEntry(kf::DriverObject* driverObject, const char* registryPath);
NTSTATUS PLxEvtDeviceAdd(kf::Driver* driver, kf::DeviceInit* init);
void PlxEvtDriverContextCleanup(kf::Driver* driver);
NTSTATUS PLxEvtDevicePrepareHardware(kf::Device* device, const std::vector<kf::ResourceDescriptor>& raw,
                                     const std::vector<kf::ResourceDescriptor>& translated);
NTSTATUS PLxEvtDeviceReleaseHardware(kf::Device* device, const std::vector<kf::ResourceDescriptor>& translated);
NTSTATUS PLxEvtDeviceD0Entry(kf::Device* device, kf::PowerState previous);
NTSTATUS PLxEvtDeviceD0Exit(kf::Device* device, kf::PowerState target);
void PLxEvtDeviceFileCreate(kf::Device* device, kf::Request* request, kf::FileObject* file);
void PLxEvtFileClose(kf::FileObject* file);
void ResetBoard(DEVICE_EXTENSION* devExt, kf::Request* request);
void WorkForWaitReset(kf::WorkItem* item);

// Control codes.
void PLxEvtIoDeviceControl(kf::Queue* queue, kf::Request* request, size_t outputLength, size_t inputLength,
                           uint32_t code);
NTSTATUS RetrieveInput(kf::Request* request, size_t minimum, void** buffer, size_t* length);
NTSTATUS RetrieveOutput(kf::Request* request, size_t minimum, void** buffer, size_t* length);
int32_t requestClient(kf::Request* request);

// Command FIFO and result rings.
void SendCommand2(DEVICE_EXTENSION* devExt, kf::Request* request);
void SendCommand(DEVICE_EXTENSION* devExt, kf::Request* request);
void InitCommand(DEVICE_EXTENSION* devExt, kf::Request* request);
void RetrieveResult(DEVICE_EXTENSION* devExt, kf::Request* request);
void SetResultEventHandler(DEVICE_EXTENSION* devExt, kf::Request* request);
void StoreResult(kf::WorkItem* item);
void FlushResultFifo(DEVICE_EXTENSION* devExt);
void EmptyRingsAndReleaseEvents(DEVICE_EXTENSION* devExt);

// Event records: {client, handle} in both process widths, or a bare handle.
NTSTATUS ReadEventRecord(kf::Request* request, uint32_t* client, uint64_t* handle);

// Interrupts and events.
NTSTATUS PLxInitInterrupt(DEVICE_EXTENSION* devExt);
bool PLxEvtInterruptIsr(kf::Interrupt* interrupt, uint32_t messageId);
void PLxEvtInterruptDpc(kf::Interrupt* interrupt, void* associated);
void PLxEvtInterruptEnableBit(DEVICE_EXTENSION* devExt, kf::Request* request);
void PLxEvtInterruptDisableBit(DEVICE_EXTENSION* devExt, kf::Request* request);
void PLxEvtInterruptClear(DEVICE_EXTENSION* devExt, kf::Request* request);
void PLxEvtInterruptResult(DEVICE_EXTENSION* devExt);
void PLxEvtInterruptClose(DEVICE_EXTENSION* devExt);
void SetEventHandler(DEVICE_EXTENSION* devExt, kf::Request* request, uint32_t code);

// DMA.
NTSTATUS PLxInitializeDMA(DEVICE_EXTENSION* devExt);
void PLxEvtIoRead(kf::Queue* queue, kf::Request* request, size_t length);
void PLxEvtIoWrite(kf::Queue* queue, kf::Request* request, size_t length);
bool PLxEvtProgramReadDma(kf::DmaTransaction* t, kf::Device* device, void* context, kf::DmaDirection direction,
                          const kf::ScatterGatherList* list);
bool PLxEvtProgramWriteDma(kf::DmaTransaction* t, kf::Device* device, void* context, kf::DmaDirection direction,
                           const kf::ScatterGatherList* list);
void PLxReadRequestComplete(kf::DmaTransaction* t, NTSTATUS status);
void PLxWriteRequestComplete(kf::DmaTransaction* t, NTSTATUS status);
void PLxEvtDmaTransactionTimer(kf::DmaTransaction* t);
// The DPC's step for one direction (bit 1 writes, bit 2 reads).
void PLxDmaStep(DEVICE_EXTENSION* devExt, bool readDirection);
uint32_t DmaDirectionState(DEVICE_EXTENSION* devExt, bool readDirection);
// Under the interrupt lock: takes the held request of each released
// direction whose done bit is enabled, returning it to idle.
void TakeReleasedRequests(DEVICE_EXTENSION* devExt, kf::Request* taken[2]);
void CompleteTakenRequests(kf::Request* taken[2]);
// End of a board reset: held directions become released.
void ReleaseHeldDirections(DEVICE_EXTENSION* devExt);

// Record packing between the caller's records and the card's strides.
uint8_t* PackRecords(uint8_t* destination, const uint8_t* source, uint32_t recordSize, uint32_t stride,
                     int32_t destinationBytes, int32_t* carry, const uint8_t* sourceEnd);
uint8_t* UnpackRecords(uint8_t* destination, const uint8_t* source, uint32_t recordSize, uint32_t stride,
                       int32_t sourceBytes, int32_t* carry, const uint8_t* destinationEnd);
