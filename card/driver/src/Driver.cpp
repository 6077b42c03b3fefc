// Driver entry, device creation, hardware preparation and release, power
// callbacks, file create and close.
#include "Device.h"

#include <cctype>
#include <cstring>

namespace {

constexpr GUID kTraceControlGuid = {0xD82A7749, 0xB757, 0x47D7, {0xBB, 0x8A, 0x47, 0x84, 0xAA, 0x9E, 0x04, 0x39}};
constexpr GUID kCardInterfaceGuid = {0xF7DFE6E7, 0xB0C5, 0x4EE7, {0x82, 0x44, 0x77, 0xCE, 0x13, 0x95, 0x0A, 0x96}};
constexpr GUID kBusInterfaceStandardGuid = {0x496B8280, 0x6F25, 0x11D0, {0xBE, 0xAF, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

// Pool and mapping choices made once at load.
bool g_noExecute = false;

// Waits for the card to settle before it powers down.
void PLxShutdown() { kf::KeDelayExecutionThread(100); }

// Maps the register window uncached for reading and writing.
NTSTATUS PLxMapIoSpace(kf::Device* device, uint64_t base, uint32_t length, kf::RegisterWindow* window)
{
    return device->mapIoSpace(base, length, window);
}

NTSTATUS PLxInitSync(DEVICE_EXTENSION* devExt)
{
    NTSTATUS status = kf::WorkItem::create(devExt->device, StoreResult, &devExt->resultWorkItem);
    if (!kf::NT_SUCCESS(status))
        return status;
    devExt->resultWorkItem->setContext(std::shared_ptr<void>(devExt, [](void*) {}));
    status = kf::WorkItem::create(devExt->device, WorkForWaitReset, &devExt->resetWorkItem);
    if (!kf::NT_SUCCESS(status))
        return status;
    devExt->resetWorkItem->setContext(std::make_shared<WORKER_CONTEXT>());
    return kf::STATUS_SUCCESS;
}

NTSTATUS PLxInitializeDeviceExtension(DEVICE_EXTENSION* devExt)
{
    devExt->maximumTransferLength = MAX_TRANSFER_LENGTH;

    kf::QueueCallbacks write;
    write.write = PLxEvtIoWrite;
    NTSTATUS status = kf::Queue::create(devExt->device, kf::RequestType::Write, write, &devExt->writeQueue);
    if (!kf::NT_SUCCESS(status))
        return status;
    kf::QueueCallbacks read;
    read.read = PLxEvtIoRead;
    status = kf::Queue::create(devExt->device, kf::RequestType::Read, read, &devExt->readQueue);
    if (!kf::NT_SUCCESS(status))
        return status;
    kf::QueueCallbacks control;
    control.deviceControl = PLxEvtIoDeviceControl;
    status = kf::Queue::create(devExt->device, kf::RequestType::DeviceControl, control, &devExt->controlQueue);
    if (!kf::NT_SUCCESS(status))
        return status;

    status = PLxInitInterrupt(devExt);
    if (!kf::NT_SUCCESS(status))
        return status;
    status = PLxInitSync(devExt);
    if (!kf::NT_SUCCESS(status))
        return status;
    status = PLxInitializeDMA(devExt);
    if (!kf::NT_SUCCESS(status))
        return status;
    std::memset(devExt->configBlock, 0, sizeof devExt->configBlock);
    return kf::STATUS_SUCCESS;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

void setClaimGroups(DEVICE_EXTENSION* devExt)
{
    static const uint32_t big[4] = {8, 4, 4, 4};
    static const uint32_t small[4] = {2, 2, 2, 2};
    for (int g = 0; g < 4; ++g) {
        devExt->claimCount[g] = devExt->deviceId == 0x90C0 ? big[g] : devExt->deviceId == 0x9091 ? small[g] : 0;
    }
}

NTSTATUS PLxDeviceQueryProperty(DEVICE_EXTENSION* devExt)
{
    kf::Device* device = devExt->device;
    NTSTATUS status = device->queryBusInterface(kBusInterfaceStandardGuid, 1, &devExt->busInterface);
    if (!kf::NT_SUCCESS(status)) {
        kf::traceEvent("bus interface query failed %08x", status);
        return status;
    }
    uint32_t busNumber = 0;
    status = device->queryProperty(kf::DevicePropertyKey::BusNumber, &busNumber);
    if (!kf::NT_SUCCESS(status))
        return status;
    std::string hardwareId;
    status = device->queryProperty(kf::DevicePropertyKey::HardwareId, &hardwareId, 512);
    if (!kf::NT_SUCCESS(status))
        return status;
    devExt->deviceId = 0;
    size_t at = hardwareId.find("DEV_");
    if (at != std::string::npos) {
        for (size_t i = at + 4; i < at + 8 && i < hardwareId.size(); ++i)
            devExt->deviceId = devExt->deviceId * 16 + static_cast<uint32_t>(hexDigit(hardwareId[i]));
        for (size_t i = hardwareId.size(); i < at + 8; ++i)
            devExt->deviceId *= 16;
    }
    setClaimGroups(devExt);

    status = device->queryProperty(kf::DevicePropertyKey::BusTypeGuid, static_cast<uint32_t*>(nullptr));
    if (!kf::NT_SUCCESS(status))
        return status;
    uint32_t legacy = 0;
    status = device->queryProperty(kf::DevicePropertyKey::LegacyBusType, &legacy);
    if (!kf::NT_SUCCESS(status))
        return status;
    uint32_t deviceNumber = 0xFF, functionNumber = 0xFF, uiNumber = 0xFF;
    if (legacy == 5 || legacy == 8) {
        uint32_t address = 0;
        status = device->queryProperty(kf::DevicePropertyKey::Address, &address);
        if (!kf::NT_SUCCESS(status))
            return status;
        deviceNumber = (address >> 16) & 0xFF;
        functionNumber = address & 0xFF;
        uint32_t ui = 0;
        if (kf::NT_SUCCESS(device->queryProperty(kf::DevicePropertyKey::UiNumber, &ui)))
            uiNumber = ui & 0xFF;
    }
    devExt->location = (busNumber & 0xFF) | (deviceNumber << 8) | (functionNumber << 16) | (uiNumber << 24);
    return kf::STATUS_SUCCESS;
}

} // namespace

const uint32_t kChannelStrobes[8] = {0x4A4, 0x4D4, 0x4AC, 0x4DC, 0x4B4, 0x4E4, 0x4BC, 0x4EC};

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(kf::DriverObject* driverObject,
                                                                       const char* registryPath)
{
    kf::WppInitTracing(kTraceControlGuid);
    kf::OsVersion version = kf::RtlGetVersion();
    g_noExecute = version.major > 6 || (version.major == 6 && version.minor >= 2);

    kf::DriverConfig config;
    config.deviceAdd = PLxEvtDeviceAdd;
    config.cleanup = PlxEvtDriverContextCleanup;
    NTSTATUS status = kf::WdfDriverCreate(driverObject, registryPath ? registryPath : "", config, nullptr);
    if (!kf::NT_SUCCESS(status)) {
        kf::traceEvent("driver create failed %08x", status);
        kf::WppCleanup();
    }
    return status;
}

void PlxEvtDriverContextCleanup(kf::Driver*) { kf::WppCleanup(); }

NTSTATUS PLxEvtDeviceAdd(kf::Driver*, kf::DeviceInit* init)
{
    init->setDeviceType(0x22);
    init->setIoType(kf::IoType::Direct);
    init->setExclusive(false);

    kf::PnpPowerCallbacks pnp;
    pnp.d0Entry = PLxEvtDeviceD0Entry;
    pnp.d0Exit = PLxEvtDeviceD0Exit;
    pnp.prepareHardware = PLxEvtDevicePrepareHardware;
    pnp.releaseHardware = PLxEvtDeviceReleaseHardware;
    init->setPnpPowerCallbacks(pnp);

    kf::FileCallbacks files;
    files.create = PLxEvtDeviceFileCreate;
    files.close = PLxEvtFileClose;
    files.makeContext = [] { return std::make_shared<FILE_OBJECT_CONTEXT>(); };
    init->setFileObjectConfig(files);

    auto context = std::make_shared<DEVICE_EXTENSION>();
    DEVICE_EXTENSION* devExt = context.get();
    kf::Device* device = nullptr;
    NTSTATUS status = kf::Device::create(init, context, &device);
    if (!kf::NT_SUCCESS(status)) {
        kf::traceEvent("device create failed %08x", status);
        return status;
    }
    devExt->device = device;
    devExt->resetting = 0;

    status = device->createDeviceInterface(kCardInterfaceGuid);
    if (!kf::NT_SUCCESS(status)) {
        kf::traceEvent("device interface failed %08x", status);
        return status;
    }
    status = PLxInitializeDeviceExtension(devExt);
    if (!kf::NT_SUCCESS(status))
        kf::traceEvent("device extension init failed %08x", status);
    return status;
}

void EmptyRingsAndReleaseEvents(DEVICE_EXTENSION* devExt)
{
    devExt->clientLock.acquire();
    devExt->resultLock.acquire();
    for (auto& ring : devExt->rings) {
        ring.stored = 0;
        ring.readOffset = 0;
        kf::ObfDereferenceObject(ring.event);
    }
    devExt->resultLock.release();
    devExt->eventLock.acquire();
    for (auto& e : devExt->clientEvents)
        kf::ObfDereferenceObject(e);
    kf::ObfDereferenceObject(devExt->eventA);
    kf::ObfDereferenceObject(devExt->eventB);
    devExt->eventLock.release();
    devExt->clientLock.release();
}

NTSTATUS PLxEvtDevicePrepareHardware(kf::Device* device, const std::vector<kf::ResourceDescriptor>&,
                                     const std::vector<kf::ResourceDescriptor>& translated)
{
    DEVICE_EXTENSION* devExt = deviceContext(device);
    bool haveMemory = false;
    uint64_t base = 0;
    uint32_t length = 0;
    for (const auto& r : translated) {
        switch (r.type) {
        case kf::ResourceType::Interrupt: kf::traceEvent("interrupt resource %llu", (unsigned long long)r.start); break;
        case kf::ResourceType::Memory:
            haveMemory = true;
            base = r.start;
            length = r.length;
            break;
        default: kf::traceEvent("other resource"); break;
        }
    }
    if (translated.empty() || !haveMemory)
        return kf::STATUS_DEVICE_CONFIGURATION_ERROR;
    if (!kf::NT_SUCCESS(PLxMapIoSpace(device, base, length, &devExt->regs)))
        return kf::STATUS_INSUFFICIENT_RESOURCES;
    NTSTATUS status = PLxDeviceQueryProperty(devExt);
    EmptyRingsAndReleaseEvents(devExt);
    return status;
}

NTSTATUS PLxEvtDeviceReleaseHardware(kf::Device* device, const std::vector<kf::ResourceDescriptor>&)
{
    DEVICE_EXTENSION* devExt = deviceContext(device);
    if (devExt->regs.card)
        device->unmapIoSpace(&devExt->regs);
    EmptyRingsAndReleaseEvents(devExt);
    return kf::STATUS_SUCCESS;
}

NTSTATUS PLxEvtDeviceD0Entry(kf::Device*, kf::PowerState)
{
    kf::traceEvent("D0 entry");
    return kf::STATUS_SUCCESS;
}

NTSTATUS PLxEvtDeviceD0Exit(kf::Device*, kf::PowerState target)
{
    bool sleeping = target == kf::PowerState::D1 || target == kf::PowerState::D2 || target == kf::PowerState::D3 ||
                    target == kf::PowerState::D3Hibernate;
    if (!sleeping)
        PLxShutdown();
    return kf::STATUS_SUCCESS;
}

void PLxEvtDeviceFileCreate(kf::Device* device, kf::Request* request, kf::FileObject* file)
{
    DEVICE_EXTENSION* devExt = deviceContext(device);
    FILE_OBJECT_CONTEXT* fc = fileContext(file);
    std::memset(fc->owned, 0, sizeof fc->owned);
    fc->fileObject = file;
    fc->devExt = devExt;
    fc->clientNumber = -1;

    devExt->clientLock.acquire();
    int inUse = 0;
    for (int n = 0; n < MAX_CLIENTS; ++n) {
        if (fc->clientNumber < 0 && !devExt->rings[n].inUse) {
            devExt->rings[n].inUse = 1;
            fc->clientNumber = n;
        }
        inUse += devExt->rings[n].inUse ? 1 : 0;
    }
    if (fc->clientNumber >= 0 && inUse == 1)
        devExt->masterClient = static_cast<uint32_t>(fc->clientNumber);
    devExt->clientLock.release();
    if (fc->clientNumber < 0)
        kf::traceEvent("no client number left");
    request->complete(kf::STATUS_SUCCESS);
}

void PLxEvtFileClose(kf::FileObject* file)
{
    FILE_OBJECT_CONTEXT* fc = fileContext(file);
    DEVICE_EXTENSION* devExt = fc->devExt;
    devExt->clientLock.acquire();
    int client = fc->clientNumber;
    if (client < 0 || client >= MAX_CLIENTS) {
        kf::traceEvent("close of a file without client number");
        devExt->clientLock.release();
        return;
    }
    devExt->resultLock.acquire();
    devExt->rings[client].inUse = 0;
    kf::ObfDereferenceObject(devExt->rings[client].event);
    for (int g = 0; g < 4; ++g) {
        for (int i = 0; i < 8; ++i) {
            if (fc->owned[g][i]) {
                fc->owned[g][i] = 0;
                devExt->owners[g][i] = 0;
                devExt->ownerFile[g][i] = nullptr;
            }
        }
    }
    devExt->resultLock.release();
    devExt->eventLock.acquire();
    kf::ObfDereferenceObject(devExt->clientEvents[client]);
    devExt->eventLock.release();

    bool anyInUse = false;
    if (devExt->masterClient == static_cast<uint32_t>(client)) {
        for (int n = 0; n < MAX_CLIENTS; ++n) {
            if (devExt->rings[n].inUse) {
                devExt->masterClient = static_cast<uint32_t>(n);
                break;
            }
        }
    }
    for (const auto& ring : devExt->rings)
        anyInUse = anyInUse || ring.inUse;
    devExt->clientLock.release();
    if (!anyInUse)
        PLxEvtInterruptClose(devExt);
}
