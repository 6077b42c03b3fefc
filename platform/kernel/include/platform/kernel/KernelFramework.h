// Stand-in for the kernel-mode driver framework that the card driver is
// written on: driver and device objects with contexts, device interfaces,
// files with contexts, sequential queues, requests with buffered and
// direct-I/O buffers, an interrupt with its ISR and DPC threads, DMA
// (enabler, transactions with scatter-gather lists, common buffers), timers,
// work items and locks, user events referenced by handle, and the hardware
// side (register window, PCI configuration space, bus addresses) that a
// simulated card plugs into. Only what the driver calls is offered.
#pragma once

#include <platform/WinTypes.h>
#include <platform/kernel/NtStatus.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kf {

// ---------------------------------------------------------------- time
// Fixed waits and timers of the driver run at the device layer's wait scale
// (1 = real time; tests make them shorter).
double timeScale();
// Waits ms milliseconds of driver time.
void KeDelayExecutionThread(uint32_t ms);

// ---------------------------------------------------------------- locks
class SpinLock
{
public:
    void acquire() { m_mutex.lock(); }
    void release() { m_mutex.unlock(); }
private:
    std::mutex m_mutex;
};
using WaitLock = SpinLock;

// ---------------------------------------------------------------- tracing
void WppInitTracing(const GUID& controlGuid);
void WppCleanup();
bool wppTracingActive();
// printf-style trace entry; kept in memory (the last entries), never shown
// to the client.
void traceEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::vector<std::string> recentTraceEntries();

// ---------------------------------------------------------------- system version
struct OsVersion { uint32_t major; uint32_t minor; };
OsVersion RtlGetVersion();
void setOsVersion(OsVersion v);

// ---------------------------------------------------------------- caller memory
// Caller buffers are addresses in the calling process (this one); they are
// reached through copies that fail cleanly on unmapped or read-only pages.
NTSTATUS copyFromUser(uint64_t address, void* dst, size_t length);
NTSTATUS copyToUser(uint64_t address, const void* src, size_t length);
NTSTATUS probeUser(uint64_t address, size_t length, bool forWrite);

// Locked caller buffer of a direct-I/O read or write.
class Mdl
{
public:
    Mdl(uint64_t address, size_t length) : m_address(address), m_length(length) {}
    uint64_t address() const { return m_address; }
    size_t length() const { return m_length; }
    // Copies between the caller's buffer at an offset and kernel memory.
    NTSTATUS read(size_t offset, void* dst, size_t length) const;
    NTSTATUS write(size_t offset, const void* src, size_t length) const;
private:
    uint64_t m_address;
    size_t m_length;
};

// ---------------------------------------------------------------- events
// A kernel event object that user mode created and named by handle.
class KernelEvent
{
public:
    virtual ~KernelEvent() = default;
    virtual void set() = 0;
};
using EventRef = std::shared_ptr<KernelEvent>;

// Resolves a user event handle of the device layer. A closed handle no
// longer resolves, but a reference already taken keeps the event alive.
NTSTATUS ObReferenceObjectByHandle(uint64_t handle, EventRef& out);
void ObfDereferenceObject(EventRef& ref);
void KeSetEvent(const EventRef& ref);

// ---------------------------------------------------------------- fault injection
// Test hooks: make the next call of one framework service fail.
enum class Fault { WorkItemContext, DmaTransactionExecute, CommonBufferCreate };
void injectFault(Fault fault);
bool takeFault(Fault fault);

// ---------------------------------------------------------------- hardware side
// Host memory as a card sees it: only bus addresses that the framework
// handed out (common buffers, mapped transfers) can be reached.
class HostMemory
{
public:
    virtual ~HostMemory() = default;
    virtual bool dmaRead(uint64_t busAddress, void* dst, size_t length) = 0;
    virtual bool dmaWrite(uint64_t busAddress, const void* src, size_t length) = 0;
};

class InterruptLine
{
public:
    virtual ~InterruptLine() = default;
    virtual void setLevel(bool asserted) = 0;
};

// What a PCI card offers the framework: its register window, configuration
// space, and the interrupt line and host memory it is attached to.
class CardHardware
{
public:
    virtual ~CardHardware() = default;
    virtual uint32_t registerWindowLength() const = 0;
    virtual uint32_t readRegister(uint32_t offset, unsigned width) = 0;
    virtual void writeRegister(uint32_t offset, unsigned width, uint32_t value) = 0;
    // Bytes read from configuration space at offset (fewer at its end).
    virtual size_t readConfig(uint32_t offset, void* buffer, size_t length) = 0;
    virtual void attach(InterruptLine* line, HostMemory* memory) = 0;
};

// Device properties as the bus reports them.
struct DeviceProperties
{
    std::string hardwareId;          // "PCI\\VEN_xxxx&DEV_90C0&..."
    uint32_t busNumber = 0;
    bool busTypeKnown = true;
    uint32_t legacyBusType = 5;      // 5 PCI, 8 PCMCIA
    uint32_t address = 0;            // device number << 16 | function
    bool hasUiNumber = true;
    uint32_t uiNumber = 0;
    std::string instanceId;          // distinguishes two cards in a path
};

enum class ResourceType { Interrupt, Memory, Port };
struct ResourceDescriptor
{
    ResourceType type;
    uint64_t start;
    uint32_t length;
};

// Mapped register window: what MmMapIoSpace hands back.
struct RegisterWindow
{
    CardHardware* card = nullptr;
    uint32_t length = 0;
    uint32_t read32(uint32_t offset) const { return card->readRegister(offset, 4); }
    void write32(uint32_t offset, uint32_t value) const
    {
        card->writeRegister(offset, 4, value);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
};

// ---------------------------------------------------------------- objects
class Driver;
class Device;
class DeviceInit;
class FileObject;
class Queue;
class Request;
class Interrupt;
class DmaEnabler;
class DmaTransaction;
class CommonBuffer;
class Timer;
class WorkItem;

// Context storage shared by the framework objects.
class ObjectWithContext
{
public:
    template <typename T> T* context() const { return static_cast<T*>(m_context.get()); }
    void setContext(std::shared_ptr<void> context) { m_context = std::move(context); }
private:
    std::shared_ptr<void> m_context;
};

// What the bus hands DriverEntry.
struct DriverObject
{
    Driver* framework = nullptr;
};

using DeviceAddFn = NTSTATUS (*)(Driver*, DeviceInit*);
using DriverCleanupFn = void (*)(Driver*);

struct DriverConfig
{
    DeviceAddFn deviceAdd = nullptr;
    DriverCleanupFn cleanup = nullptr;
};
NTSTATUS WdfDriverCreate(DriverObject* object, const std::string& registryPath, const DriverConfig& config,
                         Driver** driver);

enum class PowerState { D0, D1, D2, D3, D3Final, D3Hibernate };

struct PnpPowerCallbacks
{
    NTSTATUS (*prepareHardware)(Device*, const std::vector<ResourceDescriptor>& raw,
                                const std::vector<ResourceDescriptor>& translated) = nullptr;
    NTSTATUS (*releaseHardware)(Device*, const std::vector<ResourceDescriptor>& translated) = nullptr;
    NTSTATUS (*d0Entry)(Device*, PowerState previous) = nullptr;
    NTSTATUS (*d0Exit)(Device*, PowerState target) = nullptr;
};

struct FileCallbacks
{
    void (*create)(Device*, Request*, FileObject*) = nullptr;
    void (*close)(FileObject*) = nullptr;
    std::function<std::shared_ptr<void>()> makeContext;
};

enum class IoType { Buffered, Direct };

class DeviceInit
{
public:
    DeviceInit(Driver* driver, DeviceProperties properties, CardHardware* card)
        : m_driver(driver), m_properties(std::move(properties)), m_card(card) {}
    void setDeviceType(uint32_t type) { m_deviceType = type; }
    void setIoType(IoType type) { m_ioType = type; }
    void setExclusive(bool exclusive) { m_exclusive = exclusive; }
    void setPnpPowerCallbacks(const PnpPowerCallbacks& callbacks) { m_pnp = callbacks; }
    void setFileObjectConfig(const FileCallbacks& callbacks) { m_file = callbacks; }
    Driver* driver() const { return m_driver; }
private:
    friend class Device;
    friend class Driver;
    Driver* m_driver;
    DeviceProperties m_properties;
    CardHardware* m_card;
    uint32_t m_deviceType = 0;
    IoType m_ioType = IoType::Buffered;
    bool m_exclusive = false;
    PnpPowerCallbacks m_pnp;
    FileCallbacks m_file;
};

class Driver : public ObjectWithContext
{
public:
    ~Driver();
    // Bus side: adds a card (device add, hardware preparation, D0), or takes
    // it away (D0 exit, release; surprise: requests fail at once).
    NTSTATUS addCard(const DeviceProperties& properties, CardHardware* card,
                     const std::vector<ResourceDescriptor>& resources, std::shared_ptr<Device>* out);
    void removeCard(const std::shared_ptr<Device>& device, bool surprise);
    void unload();
private:
    friend NTSTATUS WdfDriverCreate(DriverObject*, const std::string&, const DriverConfig&, Driver**);
    DriverConfig m_config;
    bool m_unloaded = false;
};

// Bus-level PCI configuration interface handed to the driver.
struct BusInterfaceStandard
{
    CardHardware* card = nullptr;
    // Bytes read from configuration space (fewer when it ends).
    size_t QueryPciConfiguration(uint32_t offset, void* buffer, size_t length) const
    {
        return card ? card->readConfig(offset, buffer, length) : 0;
    }
};

enum class DevicePropertyKey { BusNumber, HardwareId, BusTypeGuid, LegacyBusType, Address, UiNumber };

class Device : public ObjectWithContext, public std::enable_shared_from_this<Device>
{
public:
    static NTSTATUS create(DeviceInit* init, std::shared_ptr<void> context, Device** out);
    ~Device();

    NTSTATUS createDeviceInterface(const GUID& interfaceClass);
    NTSTATUS queryBusInterface(const GUID& interfaceType, uint16_t version, BusInterfaceStandard* out);
    // Device property reads as the bus answers them (u32 values, or text).
    NTSTATUS queryProperty(DevicePropertyKey key, uint32_t* value);
    NTSTATUS queryProperty(DevicePropertyKey key, std::string* text, size_t maxBytes);
    // MmMapIoSpace over this device's card.
    NTSTATUS mapIoSpace(uint64_t start, uint32_t length, RegisterWindow* out);
    void unmapIoSpace(RegisterWindow* window);
    bool exportsMapIoSpaceEx() const { return true; }

    void setAlignmentRequirement(uint32_t alignment) { m_alignment = alignment; }
    CardHardware* card() const { return m_card; }
    const std::string& interfacePath() const { return m_interfacePath; }
    bool inD0() const { return m_inD0; }
    bool removed() const { return m_removed; }

    // User side (the device layer's handles): open a file on the device.
    std::shared_ptr<FileObject> openFile(NTSTATUS* status);

private:
    friend class Driver;
    friend class Queue;
    friend class FileObject;
    friend class Interrupt;
    Device() = default;
    void setPowered(bool inD0);
    void failWaiting(NTSTATUS status);
    void stopChildren();

public:
    // Framework objects made for this device live as long as it does.
    void adopt(std::shared_ptr<void> child) { m_children.push_back(std::move(child)); }

private:
    std::vector<std::shared_ptr<void>> m_children;

    Driver* m_driver = nullptr;
    CardHardware* m_card = nullptr;
    DeviceProperties m_properties;
    FileCallbacks m_file;
    PnpPowerCallbacks m_pnp;
    IoType m_ioType = IoType::Buffered;
    uint32_t m_alignment = 0;
    std::string m_interfacePath;
    std::vector<Queue*> m_queues;
    Interrupt* m_interrupt = nullptr;
    std::atomic<bool> m_inD0{false};
    std::atomic<bool> m_removed{false};
    std::vector<ResourceDescriptor> m_resources;
};

// Devices are deleted on a framework thread once nothing refers to them;
// waits until every such deletion has run (before a driver is unloaded).
void waitForDeletedDevices();

enum class RequestType { Create, Read, Write, DeviceControl };

// Completion as the issuer sees it.
using CompletionFn = std::function<void(NTSTATUS status, size_t information)>;

class Request : public std::enable_shared_from_this<Request>
{
public:
    RequestType type() const { return m_type; }
    FileObject* fileObject() const { return m_file; }
    bool isFrom32BitProcess() const { return m_from32Bit; }
    uint32_t ioControlCode() const { return m_ioctl; }
    size_t inputLength() const { return m_inLength; }
    size_t outputLength() const { return m_outLength; }
    size_t length() const { return m_length; }
    uint64_t byteOffset() const { return m_offset; }

    // Buffered I/O: one system buffer serves input and output (read the
    // input first). STATUS_BUFFER_TOO_SMALL when the stated length is below
    // the minimum or zero.
    NTSTATUS retrieveInputBuffer(size_t minimum, void** buffer, size_t* length);
    NTSTATUS retrieveOutputBuffer(size_t minimum, void** buffer, size_t* length);
    // Direct I/O: the caller's buffer locked for the transfer.
    NTSTATUS retrieveMdl(Mdl** mdl);

    void complete(NTSTATUS status) { completeWithInformation(status, 0); }
    void completeWithInformation(NTSTATUS status, size_t information);
    bool completed() const { return m_completed.load(); }

    // Issuer side.
    static std::shared_ptr<Request> deviceControl(FileObject* file, bool from32Bit, uint32_t code,
                                                  uint64_t inAddress, size_t inLength, uint64_t outAddress,
                                                  size_t outLength, CompletionFn done);
    static std::shared_ptr<Request> transfer(FileObject* file, bool from32Bit, RequestType type,
                                             uint64_t bufferAddress, size_t length, uint64_t offset,
                                             CompletionFn done);
    // Cancels the request while it still waits in a queue; a request already
    // with the driver runs on.
    bool cancel();

private:
    friend class Queue;
    friend class Device;
    friend class FileObject;
    Request() = default;
    RequestType m_type = RequestType::DeviceControl;
    FileObject* m_file = nullptr;
    std::shared_ptr<FileObject> m_fileRef;
    bool m_from32Bit = false;
    uint32_t m_ioctl = 0;
    size_t m_inLength = 0;
    size_t m_outLength = 0;
    uint64_t m_outAddress = 0;
    std::vector<uint8_t> m_systemBuffer;
    size_t m_length = 0;
    uint64_t m_offset = 0;
    std::unique_ptr<Mdl> m_mdl;
    NTSTATUS m_mdlStatus = STATUS_SUCCESS;
    CompletionFn m_done;
    Queue* m_queue = nullptr;
    std::atomic<bool> m_completed{false};
};

class FileObject : public ObjectWithContext, public std::enable_shared_from_this<FileObject>
{
public:
    Device* device() const { return m_device.get(); }
    // Issues a request on the device's queues; done runs at completion, on
    // whatever thread completes it.
    void submit(const std::shared_ptr<Request>& request);
    // Closing: waiting requests are cancelled, then the driver's close runs.
    void close();
    ~FileObject();
private:
    friend class Device;
    friend class Request;
    std::shared_ptr<Device> m_device;
    bool m_closed = false;
};

struct QueueCallbacks
{
    void (*read)(Queue*, Request*, size_t length) = nullptr;
    void (*write)(Queue*, Request*, size_t length) = nullptr;
    void (*deviceControl)(Queue*, Request*, size_t outputLength, size_t inputLength, uint32_t code) = nullptr;
};

// Sequential queue: one request with the driver at a time; requests wait
// while the device is not in D0.
class Queue
{
public:
    static NTSTATUS create(Device* device, RequestType forType, const QueueCallbacks& callbacks, Queue** out);
    ~Queue();
    Device* device() const { return m_device; }
private:
    friend class Request;
    friend class Device;
    friend class FileObject;
    Queue() = default;
    void enqueue(const std::shared_ptr<Request>& request);
    void finished(Request* request);
    bool remove(Request* request);
    void failAll(NTSTATUS status);
    void cancelFile(FileObject* file);
    void wake();
    void run();

    Device* m_device = nullptr;
    RequestType m_type = RequestType::DeviceControl;
    QueueCallbacks m_callbacks;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::shared_ptr<Request>> m_waiting;
    std::shared_ptr<Request> m_current;
    bool m_stop = false;
    std::thread m_thread;
};

// ---------------------------------------------------------------- interrupt
struct InterruptConfig
{
    bool (*isr)(Interrupt*, uint32_t messageId) = nullptr;
    void (*dpc)(Interrupt*, void* associated) = nullptr;
    NTSTATUS (*enable)(Interrupt*, Device*) = nullptr;
    NTSTATUS (*disable)(Interrupt*, Device*) = nullptr;
    bool automaticSerialization = true;
};

class Interrupt : public InterruptLine
{
public:
    static NTSTATUS create(Device* device, const InterruptConfig& config, Interrupt** out);
    ~Interrupt();
    Device* device() const { return m_device; }
    // Runs fn under the interrupt lock.
    bool synchronize(const std::function<bool()>& fn);
    void acquireLock() { m_lock.lock(); }
    void releaseLock() { m_lock.unlock(); }
    // From the ISR: false when the DPC was already queued.
    bool queueDpcForIsr();
    void setLevel(bool asserted) override;
private:
    friend class Device;
    friend class Driver;
    Interrupt() = default;
    void connect();
    void disconnect();
    void isrLoop();
    void dpcLoop();

    Device* m_device = nullptr;
    InterruptConfig m_config;
    std::recursive_mutex m_lock;
    std::mutex m_stateMutex;
    std::condition_variable m_stateCv;
    bool m_level = false;
    uint64_t m_edges = 0;
    bool m_dpcQueued = false;
    bool m_connected = false;
    bool m_stop = false;
    std::thread m_isrThread;
    std::thread m_dpcThread;
};

// ---------------------------------------------------------------- DMA
enum class DmaDirection { ToDevice, FromDevice };

struct ScatterGatherElement
{
    uint64_t address;
    uint32_t length;
};
struct ScatterGatherList
{
    std::vector<ScatterGatherElement> elements;
};

class DmaEnabler
{
public:
    static NTSTATUS create(Device* device, size_t maximumLength, DmaEnabler** out);
    Device* device() const { return m_device; }
    size_t maximumLength() const { return m_maximumLength; }
private:
    Device* m_device = nullptr;
    size_t m_maximumLength = 0;
};

class CommonBuffer
{
public:
    static NTSTATUS create(DmaEnabler* enabler, size_t length, CommonBuffer** out);
    ~CommonBuffer();
    uint8_t* virtualAddress() const { return m_memory; }
    uint64_t logicalAddress() const { return m_bus; }
    size_t length() const { return m_length; }
private:
    CommonBuffer() = default;
    uint8_t* m_memory = nullptr;
    uint64_t m_bus = 0;
    size_t m_length = 0;
};

using ProgramDmaFn = bool (*)(DmaTransaction*, Device*, void* context, DmaDirection, const ScatterGatherList*);

class DmaTransaction : public ObjectWithContext
{
public:
    static NTSTATUS create(DmaEnabler* enabler, std::shared_ptr<void> context, DmaTransaction** out);
    ~DmaTransaction();
    NTSTATUS initialize(ProgramDmaFn program, DmaDirection direction, const Mdl* mdl, size_t length);
    // Maps the caller's buffer and calls the program routine.
    NTSTATUS execute(void* context);
    // A block finished with length bytes: true when the transaction is
    // done (status set), false when the program routine was called again.
    bool dmaCompletedWithLength(size_t length, NTSTATUS* status);
    bool dmaCompletedFinal(size_t length, NTSTATUS* status);
    size_t bytesTransferred() const { return m_transferred; }
    size_t currentTransferLength() const { return m_length - m_transferred; }
    void release();
private:
    DmaTransaction() = default;
    DmaEnabler* m_enabler = nullptr;
    ProgramDmaFn m_program = nullptr;
    DmaDirection m_direction = DmaDirection::ToDevice;
    const Mdl* m_mdl = nullptr;
    size_t m_length = 0;
    size_t m_transferred = 0;
    void* m_programContext = nullptr;
    ScatterGatherList m_list;
    std::vector<uint64_t> m_mappings;
};

// Largest piece of a caller buffer in one scatter-gather element.
constexpr uint32_t kScatterGatherElementMax = 0x10000;

// ---------------------------------------------------------------- timers, work items
class Timer
{
public:
    static NTSTATUS create(Device* parent, std::function<void(Timer*)> fn, Timer** out);
    ~Timer();
    void start(uint32_t ms);       // driver time
    // Cancels a timer not yet fired; true when it was still waiting.
    bool stop(bool wait);
private:
    Timer() = default;
    void run();
    std::function<void(Timer*)> m_fn;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_armed = false;
    bool m_firing = false;
    bool m_quit = false;
    std::chrono::steady_clock::time_point m_due;
    std::thread m_thread;
};

class WorkItem : public ObjectWithContext
{
public:
    static NTSTATUS create(Device* parent, std::function<void(WorkItem*)> fn, WorkItem** out);
    ~WorkItem();
    // Queued once: a call while it is queued does nothing.
    void enqueue();
    // The context, or null when it cannot be had.
    template <typename T> T* workerContext() const
    {
        return takeFault(Fault::WorkItemContext) ? nullptr : context<T>();
    }
    void flush();
private:
    WorkItem() = default;
    void run();
    std::function<void(WorkItem*)> m_fn;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_queued = false;
    bool m_running = false;
    bool m_quit = false;
    std::thread m_thread;
};

// ---------------------------------------------------------------- bus addresses
// Host memory reachable from cards; common buffers and mapped transfers
// register here.
HostMemory& hostMemory();

} // namespace kf
