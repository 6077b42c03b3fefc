#include <platform/kernel/KernelFramework.h>

#include <platform/DeviceProvider.h>
#include <platform/WaitScale.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <shared_mutex>

#include <sys/uio.h>
#include <unistd.h>

namespace kf {

namespace {

void joinOrDetach(std::thread& thread)
{
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

std::chrono::nanoseconds scaledMs(uint32_t ms)
{
    return std::chrono::nanoseconds(static_cast<int64_t>(ms * 1e6 * timeScale()));
}

} // namespace

// ---------------------------------------------------------------- time

double timeScale() { return platform::WaitScale(); }

void KeDelayExecutionThread(uint32_t ms) { std::this_thread::sleep_for(scaledMs(ms)); }

// ---------------------------------------------------------------- tracing

namespace {
std::mutex g_traceMutex;
std::deque<std::string> g_trace;
bool g_tracing = false;
OsVersion g_osVersion{10, 0};
} // namespace

void WppInitTracing(const GUID&)
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_tracing = true;
}

void WppCleanup()
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_tracing = false;
}

bool wppTracingActive()
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    return g_tracing;
}

void traceEvent(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_trace.emplace_back(text);
    if (g_trace.size() > 256)
        g_trace.pop_front();
}

std::vector<std::string> recentTraceEntries()
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    return {g_trace.begin(), g_trace.end()};
}

OsVersion RtlGetVersion() { return g_osVersion; }
void setOsVersion(OsVersion v) { g_osVersion = v; }

// ---------------------------------------------------------------- status table

uint32_t ntStatusToWin32(NTSTATUS status)
{
    // Numbers the device layer does not name.
    constexpr DWORD kBadCommand = 22, kPipeBusy = 231, kNoAccess = 998, kNoSystemResources = 1450,
                    kBadConfiguration = 1610, kInvalidUserBuffer = 1784;
    struct Row { NTSTATUS status; DWORD error; };
    static const Row table[] = {
        {STATUS_SUCCESS, platform::ERROR_SUCCESS},
        {STATUS_TIMEOUT, platform::ERROR_SEM_TIMEOUT},
        {STATUS_UNSUCCESSFUL, platform::ERROR_GEN_FAILURE},
        {STATUS_ACCESS_VIOLATION, kNoAccess},
        {STATUS_INVALID_HANDLE, platform::ERROR_INVALID_HANDLE},
        {STATUS_INVALID_PARAMETER, platform::ERROR_INVALID_PARAMETER},
        {STATUS_INVALID_DEVICE_REQUEST, platform::ERROR_INVALID_FUNCTION},
        {STATUS_BUFFER_TOO_SMALL, platform::ERROR_INSUFFICIENT_BUFFER},
        {STATUS_OBJECT_TYPE_MISMATCH, platform::ERROR_INVALID_HANDLE},
        {STATUS_INSUFFICIENT_RESOURCES, kNoSystemResources},
        {STATUS_PIPE_BUSY, kPipeBusy},
        {STATUS_CANCELLED, platform::ERROR_OPERATION_ABORTED},
        {STATUS_DEVICE_CONFIGURATION_ERROR, kBadConfiguration},
        {STATUS_INVALID_DEVICE_STATE, kBadCommand},
        {STATUS_INVALID_BUFFER_SIZE, kInvalidUserBuffer},
        {STATUS_DEVICE_REMOVED, platform::ERROR_DEVICE_NOT_CONNECTED},
    };
    for (const Row& row : table)
        if (row.status == status)
            return row.error;
    // Other success and informational codes read as success; any other
    // failure as a general failure.
    return NT_SUCCESS(status) ? platform::ERROR_SUCCESS : platform::ERROR_GEN_FAILURE;
}

// ---------------------------------------------------------------- caller memory

namespace {

bool vmCopy(uint64_t address, void* local, size_t length, bool toUser)
{
    uint8_t* p = static_cast<uint8_t*>(local);
    while (length > 0) {
        struct iovec l{p, length};
        struct iovec r{reinterpret_cast<void*>(address), length};
        ssize_t n = toUser ? process_vm_writev(getpid(), &l, 1, &r, 1, 0)
                           : process_vm_readv(getpid(), &l, 1, &r, 1, 0);
        if (n <= 0)
            return false;
        p += n;
        address += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

NTSTATUS copyFromUser(uint64_t address, void* dst, size_t length)
{
    if (length == 0)
        return STATUS_SUCCESS;
    if (address == 0 || address + length < address)
        return STATUS_ACCESS_VIOLATION;
    return vmCopy(address, dst, length, false) ? STATUS_SUCCESS : STATUS_ACCESS_VIOLATION;
}

NTSTATUS copyToUser(uint64_t address, const void* src, size_t length)
{
    if (length == 0)
        return STATUS_SUCCESS;
    if (address == 0 || address + length < address)
        return STATUS_ACCESS_VIOLATION;
    return vmCopy(address, const_cast<void*>(src), length, true) ? STATUS_SUCCESS : STATUS_ACCESS_VIOLATION;
}

NTSTATUS probeUser(uint64_t address, size_t length, bool forWrite)
{
    if (length == 0)
        return STATUS_SUCCESS;
    if (address == 0 || address + length < address)
        return STATUS_ACCESS_VIOLATION;
    const uint64_t page = 4096;
    uint64_t end = address + length;
    // One byte of every page touched; for writing it is written back as read.
    for (uint64_t a = address; a < end; a = (a / page + 1) * page) {
        uint8_t byte = 0;
        if (!vmCopy(a, &byte, 1, false))
            return STATUS_ACCESS_VIOLATION;
        if (forWrite && !vmCopy(a, &byte, 1, true))
            return STATUS_ACCESS_VIOLATION;
    }
    return STATUS_SUCCESS;
}

NTSTATUS Mdl::read(size_t offset, void* dst, size_t length) const
{
    if (offset + length > m_length)
        return STATUS_ACCESS_VIOLATION;
    return copyFromUser(m_address + offset, dst, length);
}

NTSTATUS Mdl::write(size_t offset, const void* src, size_t length) const
{
    if (offset + length > m_length)
        return STATUS_ACCESS_VIOLATION;
    return copyToUser(m_address + offset, src, length);
}

// ---------------------------------------------------------------- events

namespace {
class UserEvent : public KernelEvent
{
public:
    explicit UserEvent(std::shared_ptr<platform::Event> event) : m_event(std::move(event)) {}
    void set() override { m_event->set(); }
private:
    std::shared_ptr<platform::Event> m_event;
};
} // namespace

NTSTATUS ObReferenceObjectByHandle(uint64_t handle, EventRef& out)
{
    out.reset();
    auto event = platform::ReferenceEvent(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)));
    if (!event)
        return STATUS_INVALID_HANDLE;
    out = std::make_shared<UserEvent>(std::move(event));
    return STATUS_SUCCESS;
}

void ObfDereferenceObject(EventRef& ref) { ref.reset(); }

void KeSetEvent(const EventRef& ref)
{
    if (ref)
        ref->set();
}

// ---------------------------------------------------------------- faults

namespace {
std::mutex g_faultMutex;
std::vector<Fault> g_faults;
} // namespace

void injectFault(Fault fault)
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults.push_back(fault);
}

bool takeFault(Fault fault)
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    auto it = std::find(g_faults.begin(), g_faults.end(), fault);
    if (it == g_faults.end())
        return false;
    g_faults.erase(it);
    return true;
}

// ---------------------------------------------------------------- bus addresses

namespace {

class BusSpace : public HostMemory
{
public:
    uint64_t mapKernel(uint8_t* memory, size_t length) { return map(Mapping{length, memory, 0}); }
    uint64_t mapUser(uint64_t address, size_t length) { return map(Mapping{length, nullptr, address}); }
    void unmap(uint64_t bus)
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_map.erase(bus);
    }

    bool dmaRead(uint64_t bus, void* dst, size_t length) override { return copy(bus, dst, length, false); }
    bool dmaWrite(uint64_t bus, const void* src, size_t length) override
    {
        return copy(bus, const_cast<void*>(src), length, true);
    }

private:
    struct Mapping
    {
        size_t length;
        uint8_t* kernel;
        uint64_t user;
    };

    uint64_t map(const Mapping& m)
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        // Keep the offset inside a page as the memory has it; leave a gap
        // after every mapping so that overruns fault.
        uint64_t pageOffset = (m.kernel ? reinterpret_cast<uint64_t>(m.kernel) : m.user) & 0xFFF;
        uint64_t bus = m_next + pageOffset;
        m_next += ((pageOffset + m.length + 0xFFFF) & ~uint64_t(0xFFFF)) + 0x10000;
        m_map[bus] = m;
        return bus;
    }

    bool copy(uint64_t bus, void* local, size_t length, bool toHost)
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        auto it = m_map.upper_bound(bus);
        if (it == m_map.begin())
            return false;
        --it;
        uint64_t offset = bus - it->first;
        if (offset + length > it->second.length || offset + length < offset)
            return false;
        if (it->second.kernel) {
            if (toHost)
                std::memcpy(it->second.kernel + offset, local, length);
            else
                std::memcpy(local, it->second.kernel + offset, length);
            return true;
        }
        uint64_t user = it->second.user + offset;
        return NT_SUCCESS(toHost ? copyToUser(user, local, length) : copyFromUser(user, local, length));
    }

    std::shared_mutex m_mutex;
    std::map<uint64_t, Mapping> m_map;
    uint64_t m_next = 0x100000000ull;
};

BusSpace& busSpace()
{
    static BusSpace space;
    return space;
}

} // namespace

HostMemory& hostMemory() { return busSpace(); }

// ---------------------------------------------------------------- device registry

namespace {

std::string guidText(const GUID& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Devices are deleted on one framework thread, so that no device is ever
// deleted by one of its own queue, interrupt, timer or work-item threads.
class Reaper
{
public:
    ~Reaper()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    void post(Device* device)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_pending.push_back(device);
        m_cv.notify_all();
    }
    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_pending.empty() && m_busy == 0; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_quit || !m_pending.empty(); });
            if (m_pending.empty())
                return;
            Device* d = m_pending.front();
            m_pending.pop_front();
            ++m_busy;
            lock.unlock();
            delete d;
            lock.lock();
            --m_busy;
            m_cv.notify_all();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Device*> m_pending;
    int m_busy = 0;
    bool m_quit = false;
    std::thread m_thread;
};

Reaper& reaper()
{
    static Reaper r;
    return r;
}

} // namespace

namespace {

// A file of the device as a handle of the device layer sees it: requests
// become framework requests, completions Win32 errors.
class LayerFile : public platform::DeviceFile
{
public:
    explicit LayerFile(std::shared_ptr<FileObject> file) : m_file(std::move(file)) {}
    ~LayerFile() override { m_file->close(); }

    void dispatch(const std::shared_ptr<platform::IoRequest>& io) override
    {
        std::weak_ptr<platform::IoRequest> weak = io;
        CompletionFn done = [weak](NTSTATUS status, size_t information) {
            if (auto r = weak.lock())
                r->complete(ntStatusToWin32(status), static_cast<DWORD>(information));
        };
        std::shared_ptr<Request> request;
        switch (io->kind()) {
        case platform::IoKind::Control:
            request = Request::deviceControl(m_file.get(), io->caller32Bit(), io->controlCode(),
                                             reinterpret_cast<uint64_t>(io->input()), io->inputLength(),
                                             reinterpret_cast<uint64_t>(io->output()), io->outputLength(), done);
            break;
        case platform::IoKind::Read:
            request = Request::transfer(m_file.get(), io->caller32Bit(), RequestType::Read,
                                        reinterpret_cast<uint64_t>(io->output()), io->outputLength(), io->offset(),
                                        done);
            break;
        case platform::IoKind::Write:
            request = Request::transfer(m_file.get(), io->caller32Bit(), RequestType::Write,
                                        reinterpret_cast<uint64_t>(io->input()), io->inputLength(), io->offset(),
                                        done);
            break;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.emplace_back(io, request);
            prune();
        }
        m_file->submit(request);
    }

    // Requests still waiting in a queue end at once; one the driver holds
    // ends when the driver completes it.
    void cancel(const std::shared_ptr<platform::IoRequest>& io) override
    {
        std::shared_ptr<Request> request;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& [i, r] : m_requests)
                if (i.lock() == io)
                    request = r.lock();
        }
        if (request)
            request->cancel();
    }

    void close() override { m_file->close(); }

private:
    void prune()
    {
        m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(),
                                        [](const auto& p) { return p.first.expired() || p.second.expired(); }),
                         m_requests.end());
    }
    std::shared_ptr<FileObject> m_file;
    std::mutex m_mutex;
    std::vector<std::pair<std::weak_ptr<platform::IoRequest>, std::weak_ptr<Request>>> m_requests;
};

class LayerInterface : public platform::DeviceInterface
{
public:
    explicit LayerInterface(std::weak_ptr<Device> device) : m_device(std::move(device)) {}
    DWORD open(const std::string& name, std::shared_ptr<platform::DeviceFile>& file) override
    {
        auto device = m_device.lock();
        if (!device || !name.empty())
            return platform::ERROR_FILE_NOT_FOUND;
        NTSTATUS status;
        auto f = device->openFile(&status);
        if (!f)
            return ntStatusToWin32(status);
        file = std::make_shared<LayerFile>(std::move(f));
        return platform::ERROR_SUCCESS;
    }
private:
    std::weak_ptr<Device> m_device;
};

} // namespace

void waitForDeletedDevices() { reaper().drain(); }

// ---------------------------------------------------------------- driver

NTSTATUS WdfDriverCreate(DriverObject* object, const std::string&, const DriverConfig& config, Driver** driver)
{
    if (!object || !config.deviceAdd)
        return STATUS_INVALID_PARAMETER;
    auto* d = new Driver;
    d->m_config = config;
    object->framework = d;
    if (driver)
        *driver = d;
    return STATUS_SUCCESS;
}

Driver::~Driver() { unload(); }

void Driver::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (m_config.cleanup)
        m_config.cleanup(this);
}

namespace {
// The device that the running device add created.
thread_local std::shared_ptr<Device>* t_addedDevice = nullptr;

class NoLine : public InterruptLine
{
public:
    void setLevel(bool) override {}
};
NoLine g_noLine;
} // namespace

NTSTATUS Driver::addCard(const DeviceProperties& properties, CardHardware* card,
                         const std::vector<ResourceDescriptor>& resources, std::shared_ptr<Device>* out)
{
    DeviceInit init(this, properties, card);
    std::shared_ptr<Device> device;
    t_addedDevice = &device;
    NTSTATUS status = m_config.deviceAdd(this, &init);
    t_addedDevice = nullptr;
    if (!NT_SUCCESS(status) || !device) {
        if (device) {
            device->m_removed = true;
            if (!device->m_interfacePath.empty())
                platform::RemoveDeviceInterface(device->m_interfacePath);
        }
        return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
    }
    device->m_resources = resources;
    card->attach(device->m_interrupt ? static_cast<InterruptLine*>(device->m_interrupt) : &g_noLine, &hostMemory());
    if (device->m_pnp.prepareHardware) {
        status = device->m_pnp.prepareHardware(device.get(), resources, resources);
        if (!NT_SUCCESS(status)) {
            device->m_removed = true;
            platform::RemoveDeviceInterface(device->m_interfacePath);
            card->attach(nullptr, nullptr);
            return status;
        }
    }
    if (device->m_pnp.d0Entry)
        device->m_pnp.d0Entry(device.get(), PowerState::D3Final);
    if (device->m_interrupt)
        device->m_interrupt->connect();
    device->setPowered(true);
    if (out)
        *out = device;
    return STATUS_SUCCESS;
}

void Driver::removeCard(const std::shared_ptr<Device>& device, bool surprise)
{
    if (!device || device->m_removed.exchange(true))
        return;
    // The handles' pending requests are cancelled and later ones refused;
    // requests still waiting in the queues fail at once, on an orderly
    // removal as on a surprise.
    (void)surprise;
    if (!device->m_interfacePath.empty())
        platform::RemoveDeviceInterface(device->m_interfacePath);
    device->failWaiting(STATUS_DEVICE_REMOVED);
    if (device->m_interrupt)
        device->m_interrupt->disconnect();
    if (device->m_pnp.d0Exit)
        device->m_pnp.d0Exit(device.get(), PowerState::D3Final);
    device->setPowered(false);
    if (device->m_pnp.releaseHardware)
        device->m_pnp.releaseHardware(device.get(), device->m_resources);
    if (device->m_card)
        device->m_card->attach(nullptr, nullptr);
}

// ---------------------------------------------------------------- device

NTSTATUS Device::create(DeviceInit* init, std::shared_ptr<void> context, Device** out)
{
    if (!init || !t_addedDevice)
        return STATUS_INVALID_PARAMETER;
    auto* raw = new Device;
    std::shared_ptr<Device> device(raw, [](Device* d) { reaper().post(d); });
    device->m_driver = init->m_driver;
    device->m_card = init->m_card;
    device->m_properties = init->m_properties;
    device->m_file = init->m_file;
    device->m_pnp = init->m_pnp;
    device->m_ioType = init->m_ioType;
    device->setContext(std::move(context));
    *t_addedDevice = device;
    *out = raw;
    return STATUS_SUCCESS;
}

Device::~Device()
{
    stopChildren();
    // Children in the reverse order of creation, then the context.
    while (!m_children.empty())
        m_children.pop_back();
    setContext(nullptr);
}

void Device::stopChildren()
{
    for (Queue* q : m_queues) {
        {
            std::lock_guard<std::mutex> lock(q->m_mutex);
            q->m_stop = true;
        }
        q->m_cv.notify_all();
        joinOrDetach(q->m_thread);
    }
    if (m_interrupt)
        m_interrupt->disconnect();
}

void Device::setPowered(bool inD0)
{
    m_inD0 = inD0;
    for (Queue* q : m_queues)
        q->wake();
}

void Device::failWaiting(NTSTATUS status)
{
    for (Queue* q : m_queues)
        q->failAll(status);
}

NTSTATUS Device::createDeviceInterface(const GUID& interfaceClass)
{
    std::string id = m_properties.hardwareId;
    for (char& c : id) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '\\')
            c = '#';
    }
    std::string path = "\\\\?\\" + id + "#" + (m_properties.instanceId.empty() ? "0" : m_properties.instanceId) +
                       "#" + guidText(interfaceClass);
    DWORD error = platform::AddDeviceInterface(interfaceClass, path,
                                               std::make_shared<LayerInterface>(weak_from_this()));
    if (error != platform::ERROR_SUCCESS)
        return error == platform::ERROR_ALREADY_EXISTS ? STATUS_INVALID_DEVICE_STATE : STATUS_UNSUCCESSFUL;
    m_interfacePath = path;
    return STATUS_SUCCESS;
}

NTSTATUS Device::queryBusInterface(const GUID&, uint16_t version, BusInterfaceStandard* out)
{
    if (!out || version != 1 || !m_card)
        return STATUS_INVALID_PARAMETER;
    out->card = m_card;
    return STATUS_SUCCESS;
}

NTSTATUS Device::queryProperty(DevicePropertyKey key, uint32_t* value)
{
    switch (key) {
    case DevicePropertyKey::BusNumber: *value = m_properties.busNumber; return STATUS_SUCCESS;
    case DevicePropertyKey::LegacyBusType: *value = m_properties.legacyBusType; return STATUS_SUCCESS;
    case DevicePropertyKey::Address: *value = m_properties.address; return STATUS_SUCCESS;
    case DevicePropertyKey::UiNumber:
        if (!m_properties.hasUiNumber)
            return STATUS_INVALID_DEVICE_REQUEST;
        *value = m_properties.uiNumber;
        return STATUS_SUCCESS;
    case DevicePropertyKey::BusTypeGuid:
        return m_properties.busTypeKnown ? STATUS_SUCCESS : STATUS_INVALID_DEVICE_REQUEST;
    default:
        return STATUS_INVALID_PARAMETER;
    }
}

NTSTATUS Device::queryProperty(DevicePropertyKey key, std::string* text, size_t maxBytes)
{
    if (key != DevicePropertyKey::HardwareId)
        return STATUS_INVALID_PARAMETER;
    *text = m_properties.hardwareId.substr(0, maxBytes);
    return STATUS_SUCCESS;
}

NTSTATUS Device::mapIoSpace(uint64_t, uint32_t length, RegisterWindow* out)
{
    if (!m_card || length == 0)
        return STATUS_INSUFFICIENT_RESOURCES;
    out->card = m_card;
    out->length = std::min(length, m_card->registerWindowLength());
    return STATUS_SUCCESS;
}

void Device::unmapIoSpace(RegisterWindow* window)
{
    window->card = nullptr;
    window->length = 0;
}

std::shared_ptr<FileObject> Device::openFile(NTSTATUS* status)
{
    NTSTATUS result = STATUS_SUCCESS;
    std::shared_ptr<FileObject> file;
    if (m_removed) {
        result = STATUS_DEVICE_REMOVED;
    } else {
        file = std::make_shared<FileObject>();
        file->m_device = shared_from_this();
        if (m_file.makeContext)
            file->setContext(m_file.makeContext());
        if (m_file.create) {
            std::shared_ptr<Request> request(new Request);
            request->m_type = RequestType::Create;
            request->m_file = file.get();
            request->m_done = [&result](NTSTATUS s, size_t) { result = s; };
            m_file.create(this, request.get(), file.get());
            if (!request->completed())
                result = STATUS_UNSUCCESSFUL;
        }
        if (!NT_SUCCESS(result)) {
            file->m_closed = true;
            file.reset();
        }
    }
    if (status)
        *status = result;
    return file;
}

// ---------------------------------------------------------------- files and requests

FileObject::~FileObject() { close(); }

void FileObject::close()
{
    if (m_closed || !m_device)
        return;
    m_closed = true;
    for (Queue* q : m_device->m_queues)
        q->cancelFile(this);
    if (m_device->m_file.close)
        m_device->m_file.close(this);
}

void FileObject::submit(const std::shared_ptr<Request>& request)
{
    if (m_closed) {
        request->completeWithInformation(STATUS_INVALID_HANDLE, 0);
        return;
    }
    if (m_device->m_removed) {
        request->completeWithInformation(STATUS_DEVICE_REMOVED, 0);
        return;
    }
    if (!NT_SUCCESS(request->m_mdlStatus)) {
        request->completeWithInformation(request->m_mdlStatus, 0);
        return;
    }
    for (Queue* q : m_device->m_queues) {
        if (q->m_type == request->m_type) {
            q->enqueue(request);
            return;
        }
    }
    request->completeWithInformation(STATUS_INVALID_DEVICE_REQUEST, 0);
}

std::shared_ptr<Request> Request::deviceControl(FileObject* file, bool from32Bit, uint32_t code, uint64_t inAddress,
                                                size_t inLength, uint64_t outAddress, size_t outLength,
                                                CompletionFn done)
{
    std::shared_ptr<Request> r(new Request);
    r->m_type = RequestType::DeviceControl;
    r->m_file = file;
    r->m_fileRef = file->shared_from_this();
    r->m_from32Bit = from32Bit;
    r->m_ioctl = code;
    r->m_inLength = inLength;
    r->m_outLength = outLength;
    r->m_outAddress = outAddress;
    r->m_done = std::move(done);
    r->m_systemBuffer.assign(std::max(inLength, outLength), 0);
    // The input is copied in the caller's context; an unreadable input never
    // reaches the driver.
    r->m_mdlStatus = copyFromUser(inAddress, r->m_systemBuffer.data(), inLength);
    if (NT_SUCCESS(r->m_mdlStatus) && outLength)
        r->m_mdlStatus = probeUser(outAddress, outLength, true);
    return r;
}

std::shared_ptr<Request> Request::transfer(FileObject* file, bool from32Bit, RequestType type, uint64_t bufferAddress,
                                           size_t length, uint64_t offset, CompletionFn done)
{
    std::shared_ptr<Request> r(new Request);
    r->m_type = type;
    r->m_file = file;
    r->m_fileRef = file->shared_from_this();
    r->m_from32Bit = from32Bit;
    r->m_length = length;
    r->m_offset = offset;
    r->m_done = std::move(done);
    if (length > 0) {
        // Direct I/O: the caller's pages are checked and locked up front.
        r->m_mdlStatus = probeUser(bufferAddress, length, type == RequestType::Read);
        if (NT_SUCCESS(r->m_mdlStatus))
            r->m_mdl = std::make_unique<Mdl>(bufferAddress, length);
    }
    return r;
}

NTSTATUS Request::retrieveInputBuffer(size_t minimum, void** buffer, size_t* length)
{
    if (m_inLength == 0 || m_inLength < minimum)
        return STATUS_BUFFER_TOO_SMALL;
    *buffer = m_systemBuffer.data();
    if (length)
        *length = m_inLength;
    return STATUS_SUCCESS;
}

NTSTATUS Request::retrieveOutputBuffer(size_t minimum, void** buffer, size_t* length)
{
    if (m_outLength == 0 || m_outLength < minimum)
        return STATUS_BUFFER_TOO_SMALL;
    *buffer = m_systemBuffer.data();
    if (length)
        *length = m_outLength;
    return STATUS_SUCCESS;
}

NTSTATUS Request::retrieveMdl(Mdl** mdl)
{
    if (!m_mdl)
        return STATUS_BUFFER_TOO_SMALL;
    *mdl = m_mdl.get();
    return STATUS_SUCCESS;
}

void Request::completeWithInformation(NTSTATUS status, size_t information)
{
    if (m_completed.exchange(true))
        return;
    auto self = shared_from_this();
    if (m_type == RequestType::DeviceControl && NT_SUCCESS(status) && information > 0) {
        size_t n = std::min(information, m_outLength);
        if (!NT_SUCCESS(copyToUser(m_outAddress, m_systemBuffer.data(), n))) {
            status = STATUS_ACCESS_VIOLATION;
            information = 0;
        }
    }
    Queue* queue = m_queue;
    if (m_done)
        m_done(status, information);
    if (queue)
        queue->finished(this);
    m_fileRef.reset();
}

bool Request::cancel()
{
    Queue* queue = m_queue;
    if (!queue || m_completed)
        return false;
    if (!queue->remove(this))
        return false;
    completeWithInformation(STATUS_CANCELLED, 0);
    return true;
}

// ---------------------------------------------------------------- queues

NTSTATUS Queue::create(Device* device, RequestType forType, const QueueCallbacks& callbacks, Queue** out)
{
    auto queue = std::shared_ptr<Queue>(new Queue);
    queue->m_device = device;
    queue->m_type = forType;
    queue->m_callbacks = callbacks;
    Queue* raw = queue.get();
    queue->m_thread = std::thread([raw] { raw->run(); });
    device->m_queues.push_back(raw);
    device->adopt(queue);
    *out = raw;
    return STATUS_SUCCESS;
}

Queue::~Queue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    joinOrDetach(m_thread);
}

void Queue::enqueue(const std::shared_ptr<Request>& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    request->m_queue = this;
    m_waiting.push_back(request);
    m_cv.notify_all();
}

void Queue::finished(Request* request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_current.get() == request) {
        m_current.reset();
        m_cv.notify_all();
    }
}

bool Queue::remove(Request* request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->get() == request) {
            m_waiting.erase(it);
            return true;
        }
    }
    return false;
}

void Queue::failAll(NTSTATUS status)
{
    std::deque<std::shared_ptr<Request>> waiting;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        waiting.swap(m_waiting);
    }
    for (auto& r : waiting) {
        r->m_queue = nullptr;
        r->completeWithInformation(status, 0);
    }
}

void Queue::cancelFile(FileObject* file)
{
    std::deque<std::shared_ptr<Request>> cancelled;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if ((*it)->m_file == file) {
                cancelled.push_back(*it);
                it = m_waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& r : cancelled) {
        r->m_queue = nullptr;
        r->completeWithInformation(STATUS_CANCELLED, 0);
    }
}

void Queue::wake()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cv.notify_all();
}

void Queue::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] {
            return m_stop || (!m_current && !m_waiting.empty() && m_device->inD0());
        });
        if (m_stop)
            return;
        std::shared_ptr<Request> r = m_waiting.front();
        m_waiting.pop_front();
        m_current = r;
        lock.unlock();
        switch (r->m_type) {
        case RequestType::Read:
            if (m_callbacks.read) m_callbacks.read(this, r.get(), r->m_length);
            else r->complete(STATUS_INVALID_DEVICE_REQUEST);
            break;
        case RequestType::Write:
            if (m_callbacks.write) m_callbacks.write(this, r.get(), r->m_length);
            else r->complete(STATUS_INVALID_DEVICE_REQUEST);
            break;
        case RequestType::DeviceControl:
            if (m_callbacks.deviceControl)
                m_callbacks.deviceControl(this, r.get(), r->m_outLength, r->m_inLength, r->m_ioctl);
            else
                r->complete(STATUS_INVALID_DEVICE_REQUEST);
            break;
        default:
            r->complete(STATUS_INVALID_DEVICE_REQUEST);
        }
        r.reset();
        lock.lock();
    }
}

// ---------------------------------------------------------------- interrupt

NTSTATUS Interrupt::create(Device* device, const InterruptConfig& config, Interrupt** out)
{
    if (!config.isr)
        return STATUS_INVALID_PARAMETER;
    auto interrupt = std::shared_ptr<Interrupt>(new Interrupt);
    interrupt->m_device = device;
    interrupt->m_config = config;
    device->m_interrupt = interrupt.get();
    device->adopt(interrupt);
    *out = interrupt.get();
    return STATUS_SUCCESS;
}

Interrupt::~Interrupt() { disconnect(); }

void Interrupt::connect()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_connected)
        return;
    m_connected = true;
    m_stop = false;
    if (m_config.enable)
        m_config.enable(this, m_device);
    m_isrThread = std::thread([this] { isrLoop(); });
    m_dpcThread = std::thread([this] { dpcLoop(); });
}

void Interrupt::disconnect()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_connected)
            return;
        m_connected = false;
        m_stop = true;
    }
    m_stateCv.notify_all();
    joinOrDetach(m_isrThread);
    joinOrDetach(m_dpcThread);
    if (m_config.disable)
        m_config.disable(this, m_device);
}

bool Interrupt::synchronize(const std::function<bool()>& fn)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return fn();
}

bool Interrupt::queueDpcForIsr()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_dpcQueued)
        return false;
    m_dpcQueued = true;
    m_stateCv.notify_all();
    return true;
}

void Interrupt::setLevel(bool asserted)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (asserted && !m_level)
        ++m_edges;
    m_level = asserted;
    m_stateCv.notify_all();
}

void Interrupt::isrLoop()
{
    uint64_t seenEdges = 0;
    bool waitForEdge = false;
    std::unique_lock<std::mutex> lock(m_stateMutex);
    for (;;) {
        // A line the routine did not claim is only looked at again on its
        // next rising edge.
        m_stateCv.wait(lock, [&] { return m_stop || (m_level && (!waitForEdge || m_edges != seenEdges)); });
        if (m_stop)
            return;
        seenEdges = m_edges;
        lock.unlock();
        bool claimed;
        {
            std::lock_guard<std::recursive_mutex> isrLock(m_lock);
            claimed = m_config.isr(this, 0);
        }
        lock.lock();
        waitForEdge = !claimed;
    }
}

void Interrupt::dpcLoop()
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    for (;;) {
        m_stateCv.wait(lock, [&] { return m_stop || m_dpcQueued; });
        if (m_stop)
            return;
        m_dpcQueued = false;
        lock.unlock();
        if (m_config.dpc)
            m_config.dpc(this, m_device);
        lock.lock();
    }
}

// ---------------------------------------------------------------- DMA

NTSTATUS DmaEnabler::create(Device* device, size_t maximumLength, DmaEnabler** out)
{
    auto enabler = std::make_shared<DmaEnabler>();
    enabler->m_device = device;
    enabler->m_maximumLength = maximumLength;
    device->adopt(enabler);
    *out = enabler.get();
    return STATUS_SUCCESS;
}

NTSTATUS CommonBuffer::create(DmaEnabler* enabler, size_t length, CommonBuffer** out)
{
    if (takeFault(Fault::CommonBufferCreate))
        return STATUS_INSUFFICIENT_RESOURCES;
    auto buffer = std::shared_ptr<CommonBuffer>(new CommonBuffer);
    buffer->m_memory = static_cast<uint8_t*>(std::aligned_alloc(4096, (length + 4095) & ~size_t(4095)));
    if (!buffer->m_memory)
        return STATUS_INSUFFICIENT_RESOURCES;
    buffer->m_length = length;
    buffer->m_bus = busSpace().mapKernel(buffer->m_memory, length);
    enabler->device()->adopt(buffer);
    *out = buffer.get();
    return STATUS_SUCCESS;
}

CommonBuffer::~CommonBuffer()
{
    if (m_bus)
        busSpace().unmap(m_bus);
    std::free(m_memory);
}

NTSTATUS DmaTransaction::create(DmaEnabler* enabler, std::shared_ptr<void> context, DmaTransaction** out)
{
    auto t = std::shared_ptr<DmaTransaction>(new DmaTransaction);
    t->m_enabler = enabler;
    t->setContext(std::move(context));
    enabler->device()->adopt(t);
    *out = t.get();
    return STATUS_SUCCESS;
}

DmaTransaction::~DmaTransaction() { release(); }

NTSTATUS DmaTransaction::initialize(ProgramDmaFn program, DmaDirection direction, const Mdl* mdl, size_t length)
{
    if (!program || !mdl || length == 0 || length > m_enabler->maximumLength())
        return STATUS_INVALID_PARAMETER;
    m_program = program;
    m_direction = direction;
    m_mdl = mdl;
    m_length = length;
    m_transferred = 0;
    return STATUS_SUCCESS;
}

NTSTATUS DmaTransaction::execute(void* context)
{
    if (!m_program)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (takeFault(Fault::DmaTransactionExecute))
        return STATUS_INSUFFICIENT_RESOURCES;
    m_programContext = context;
    // The caller's buffer as the card sees it: elements that never cross a
    // kScatterGatherElementMax boundary of the caller's addresses.
    m_list.elements.clear();
    uint64_t a = m_mdl->address();
    uint64_t end = a + m_length;
    while (a < end) {
        uint64_t next = std::min<uint64_t>(end, (a / kScatterGatherElementMax + 1) * kScatterGatherElementMax);
        uint64_t bus = busSpace().mapUser(a, next - a);
        m_mappings.push_back(bus);
        m_list.elements.push_back({bus, static_cast<uint32_t>(next - a)});
        a = next;
    }
    m_program(this, m_enabler->device(), m_programContext, m_direction, &m_list);
    return STATUS_SUCCESS;
}

bool DmaTransaction::dmaCompletedWithLength(size_t length, NTSTATUS* status)
{
    m_transferred = std::min(m_length, m_transferred + length);
    if (m_transferred >= m_length) {
        if (status)
            *status = STATUS_SUCCESS;
        return true;
    }
    // What is left goes to the program routine again.
    ScatterGatherList rest;
    size_t skip = m_transferred;
    for (const auto& e : m_list.elements) {
        if (skip >= e.length) {
            skip -= e.length;
            continue;
        }
        rest.elements.push_back({e.address + skip, static_cast<uint32_t>(e.length - skip)});
        skip = 0;
    }
    m_program(this, m_enabler->device(), m_programContext, m_direction, &rest);
    return false;
}

bool DmaTransaction::dmaCompletedFinal(size_t length, NTSTATUS* status)
{
    m_transferred = std::min(m_length, length);
    if (status)
        *status = STATUS_SUCCESS;
    return true;
}

void DmaTransaction::release()
{
    for (uint64_t bus : m_mappings)
        busSpace().unmap(bus);
    m_mappings.clear();
    m_list.elements.clear();
    m_program = nullptr;
    m_mdl = nullptr;
}

// ---------------------------------------------------------------- timers, work items

NTSTATUS Timer::create(Device* parent, std::function<void(Timer*)> fn, Timer** out)
{
    auto timer = std::shared_ptr<Timer>(new Timer);
    timer->m_fn = std::move(fn);
    Timer* raw = timer.get();
    timer->m_thread = std::thread([raw] { raw->run(); });
    parent->adopt(timer);
    *out = raw;
    return STATUS_SUCCESS;
}

Timer::~Timer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    joinOrDetach(m_thread);
}

void Timer::start(uint32_t ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_due = std::chrono::steady_clock::now() + scaledMs(ms);
    m_armed = true;
    m_cv.notify_all();
}

bool Timer::stop(bool wait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    bool wasArmed = m_armed;
    m_armed = false;
    m_cv.notify_all();
    if (wait && std::this_thread::get_id() != m_thread.get_id())
        m_cv.wait(lock, [this] { return !m_firing; });
    return wasArmed;
}

void Timer::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_quit)
            return;
        if (!m_armed) {
            m_cv.wait(lock);
            continue;
        }
        if (m_cv.wait_until(lock, m_due) != std::cv_status::timeout)
            continue;
        if (!m_armed || m_quit || std::chrono::steady_clock::now() < m_due)
            continue;
        m_armed = false;
        m_firing = true;
        lock.unlock();
        m_fn(this);
        lock.lock();
        m_firing = false;
        m_cv.notify_all();
    }
}

NTSTATUS WorkItem::create(Device* parent, std::function<void(WorkItem*)> fn, WorkItem** out)
{
    auto item = std::shared_ptr<WorkItem>(new WorkItem);
    item->m_fn = std::move(fn);
    WorkItem* raw = item.get();
    item->m_thread = std::thread([raw] { raw->run(); });
    parent->adopt(item);
    *out = raw;
    return STATUS_SUCCESS;
}

WorkItem::~WorkItem()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    joinOrDetach(m_thread);
}

void WorkItem::enqueue()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queued = true;
    m_cv.notify_all();
}

void WorkItem::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (std::this_thread::get_id() == m_thread.get_id())
        return;
    m_cv.wait(lock, [this] { return !m_queued && !m_running; });
}

void WorkItem::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_quit || m_queued; });
        if (m_quit)
            return;
        m_queued = false;
        m_running = true;
        lock.unlock();
        m_fn(this);
        lock.lock();
        m_running = false;
        m_cv.notify_all();
    }
}

} // namespace kf
