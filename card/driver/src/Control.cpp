// Control-code dispatch and the register, configuration, PCI, driver
// information and resource-claim codes.
#include "Device.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t u32At(const void* p, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
    return v;
}

void putU32(void* p, size_t offset, uint32_t v) { std::memcpy(static_cast<uint8_t*>(p) + offset, &v, 4); }

bool insideWindow(const DEVICE_EXTENSION* devExt, uint32_t offset, uint32_t width)
{
    return uint64_t(offset) + width <= devExt->regs.length;
}

void ReadIoPort(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    void* in;
    void* out;
    size_t outLength;
    NTSTATUS status = RetrieveInput(request, 4, &in, nullptr);
    if (kf::NT_SUCCESS(status))
        status = RetrieveOutput(request, 1, &out, &outLength);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    uint32_t offset = u32At(in, 0);
    uint32_t width = static_cast<uint32_t>(outLength);
    if (width != 1 && width != 2 && width != 4) {
        request->complete(kf::STATUS_INVALID_PARAMETER);
        return;
    }
    if (!devExt->regs.card) {
        request->complete(kf::STATUS_DEVICE_CONFIGURATION_ERROR);
        return;
    }
    if (!insideWindow(devExt, offset, width)) {
        kf::traceEvent("ReadIoPort outside the window %x", offset);
        request->complete(kf::STATUS_INVALID_PARAMETER);
        return;
    }
    uint32_t value = devExt->regs.card->readRegister(offset, width);
    std::memcpy(out, &value, width);
    request->completeWithInformation(kf::STATUS_SUCCESS, width);
}

void WriteIoPort(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    void* in;
    size_t inLength;
    NTSTATUS status = RetrieveInput(request, 1, &in, &inLength);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    uint32_t offset = inLength >= 4 ? u32At(in, 0) : 0;
    int64_t width;
    uint32_t value = 0;
    if (inLength == 32) {
        width = u32At(in, 4);
        value = u32At(in, 8);
    } else {
        width = static_cast<int64_t>(inLength) - 7;
        if (width > 0 && width <= 4)
            std::memcpy(&value, static_cast<uint8_t*>(in) + 4, static_cast<size_t>(width));
    }
    if (width != 1 && width != 2 && width != 4) {
        request->complete(kf::STATUS_INVALID_PARAMETER);
        return;
    }
    if (!devExt->regs.card) {
        request->complete(kf::STATUS_DEVICE_CONFIGURATION_ERROR);
        return;
    }
    if (!insideWindow(devExt, offset, static_cast<uint32_t>(width))) {
        kf::traceEvent("WriteIoPort outside the window %x", offset);
        request->complete(kf::STATUS_INVALID_PARAMETER);
        return;
    }
    uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    devExt->regs.card->writeRegister(offset, static_cast<unsigned>(width), value & mask);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    request->completeWithInformation(kf::STATUS_SUCCESS, static_cast<size_t>(width));
}

void SetConfigData2(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    void* in;
    NTSTATUS status = RetrieveInput(request, 256, &in, nullptr);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    uint32_t total = u32At(in, 0);
    if (total <= 16 || total > 256) {
        request->complete(kf::STATUS_INVALID_PARAMETER);
        return;
    }
    std::memset(devExt->configBlock, 0, sizeof devExt->configBlock);
    std::memcpy(devExt->configBlock, in, total);
    request->complete(kf::STATUS_SUCCESS);
}

void GetConfigData2(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    void* out;
    NTSTATUS status = RetrieveOutput(request, 256, &out, nullptr);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    uint8_t block[256] = {};
    uint32_t total = u32At(devExt->configBlock, 0);
    if (total > 16) {
        uint32_t data = std::min<uint32_t>(total - 16, 240);
        std::memcpy(block, devExt->configBlock, 16 + data);
        block[7] = static_cast<uint8_t>(requestClient(request));
    }
    std::memcpy(out, block, sizeof block);
    request->completeWithInformation(kf::STATUS_SUCCESS, 256);
}

// Pointer record: header address, data address, data length, fourth word;
// 24 bytes from a 64-bit caller, 16 from a 32-bit one.
struct PointerRecord
{
    uint64_t header;
    uint64_t data;
    uint32_t length;
    uint32_t fourth;
};

size_t pointerRecordSize(kf::Request* request) { return request->isFrom32BitProcess() ? 16 : 24; }

PointerRecord readPointerRecord(kf::Request* request, const void* buffer)
{
    PointerRecord r{};
    if (request->isFrom32BitProcess()) {
        r.header = u32At(buffer, 0);
        r.data = u32At(buffer, 4);
        r.length = u32At(buffer, 8);
        r.fourth = u32At(buffer, 12);
    } else {
        std::memcpy(&r.header, buffer, 8);
        std::memcpy(&r.data, static_cast<const uint8_t*>(buffer) + 8, 8);
        r.length = u32At(buffer, 16);
        r.fourth = u32At(buffer, 20);
    }
    return r;
}

void writePointerRecordTail(kf::Request* request, void* buffer, uint32_t length, uint32_t fourth)
{
    size_t at = request->isFrom32BitProcess() ? 8 : 16;
    putU32(buffer, at, length);
    putU32(buffer, at + 4, fourth);
}

void SetConfigData(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    void* in;
    NTSTATUS status = RetrieveInput(request, pointerRecordSize(request), &in, nullptr);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    PointerRecord r = readPointerRecord(request, in);
    if (r.length > 240) {
        request->complete(kf::STATUS_INVALID_PARAMETER);
        return;
    }
    uint8_t header[16];
    uint8_t data[240];
    status = kf::copyFromUser(r.header, header, sizeof header);
    if (kf::NT_SUCCESS(status))
        status = kf::copyFromUser(r.data, data, r.length);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    std::memcpy(devExt->configBlock, header, 16);
    std::memcpy(devExt->configBlock + 16, data, r.length);
    request->complete(kf::STATUS_SUCCESS);
}

// The record is read from the request's buffer, so the caller passes it as
// input and output alike.
void GetConfigData(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    void* out;
    NTSTATUS status = RetrieveOutput(request, pointerRecordSize(request), &out, nullptr);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    PointerRecord r = readPointerRecord(request, out);
    uint32_t total = u32At(devExt->configBlock, 0);
    uint32_t length = total >= 16 ? std::min<uint32_t>(total - 16, 240) : 0;
    status = kf::copyToUser(r.header, devExt->configBlock, 16);
    if (kf::NT_SUCCESS(status))
        status = kf::copyToUser(r.data, devExt->configBlock + 16, length);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    writePointerRecordTail(request, out, length, static_cast<uint32_t>(requestClient(request)));
    request->completeWithInformation(kf::STATUS_SUCCESS, pointerRecordSize(request));
}

void ReadPciConfig(DEVICE_EXTENSION* devExt, kf::Request* request, size_t minimum, bool exact256)
{
    void* out;
    size_t outLength;
    NTSTATUS status = RetrieveOutput(request, minimum, &out, &outLength);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    size_t n = exact256 ? 256 : outLength;
    if (devExt->busInterface.QueryPciConfiguration(0, out, n) < n) {
        request->complete(kf::STATUS_INVALID_DEVICE_REQUEST);
        return;
    }
    request->completeWithInformation(kf::STATUS_SUCCESS, n);
}

void GetDrvInfo(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    void* out;
    size_t outLength;
    NTSTATUS status = RetrieveOutput(request, 4, &out, &outLength);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    if (outLength != 4 && outLength != 8) {
        request->complete(kf::STATUS_INVALID_PARAMETER);
        return;
    }
    putU32(out, 0, devExt->location);
    if (outLength == 8)
        putU32(out, 4, static_cast<uint32_t>(requestClient(request)));
    request->completeWithInformation(kf::STATUS_SUCCESS, outLength);
}

void ClaimResource(DEVICE_EXTENSION* devExt, kf::Request* request, bool secure)
{
    void* in;
    NTSTATUS status = RetrieveInput(request, 8, &in, nullptr);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    uint32_t group = u32At(in, 0);
    uint32_t index = u32At(in, 4);
    FILE_OBJECT_CONTEXT* fc = fileContext(request->fileObject());
    devExt->resultLock.acquire();
    if (group > 3 || index >= devExt->claimCount[group]) {
        status = kf::STATUS_INVALID_PARAMETER;
    } else if (secure) {
        if (devExt->owners[group][index]) {
            status = kf::STATUS_INVALID_PARAMETER;
        } else {
            devExt->owners[group][index] = 1;
            devExt->ownerFile[group][index] = fc;
            fc->owned[group][index] = 1;
        }
    } else {
        if (!devExt->owners[group][index]) {
            status = kf::STATUS_INVALID_PARAMETER;
        } else {
            // Whoever releases it, the holder's flag goes too, so the
            // holder's close never frees a later claim.
            if (devExt->ownerFile[group][index])
                devExt->ownerFile[group][index]->owned[group][index] = 0;
            devExt->owners[group][index] = 0;
            devExt->ownerFile[group][index] = nullptr;
            fc->owned[group][index] = 0;
        }
    }
    devExt->resultLock.release();
    if (!kf::NT_SUCCESS(status))
        kf::traceEvent("%s group %u index %u refused", secure ? "SecureRsc" : "FreeRsc", group, index);
    request->complete(status);
}

} // namespace

int32_t requestClient(kf::Request* request)
{
    FILE_OBJECT_CONTEXT* fc = request->fileObject() ? fileContext(request->fileObject()) : nullptr;
    return fc ? fc->clientNumber : -1;
}

NTSTATUS RetrieveInput(kf::Request* request, size_t minimum, void** buffer, size_t* length)
{
    if (request->inputLength() == 0)
        return kf::STATUS_INVALID_PARAMETER;
    size_t got = 0;
    NTSTATUS status = request->retrieveInputBuffer(minimum, buffer, &got);
    if (!kf::NT_SUCCESS(status))
        return status;
    if (length)
        *length = std::min(got, request->inputLength());
    return kf::STATUS_SUCCESS;
}

NTSTATUS RetrieveOutput(kf::Request* request, size_t minimum, void** buffer, size_t* length)
{
    if (request->outputLength() == 0)
        return kf::STATUS_INVALID_PARAMETER;
    size_t got = 0;
    NTSTATUS status = request->retrieveOutputBuffer(minimum, buffer, &got);
    if (!kf::NT_SUCCESS(status))
        return status;
    if (length)
        *length = std::min(got, request->outputLength());
    return kf::STATUS_SUCCESS;
}

void PLxEvtIoDeviceControl(kf::Queue* queue, kf::Request* request, size_t, size_t, uint32_t code)
{
    DEVICE_EXTENSION* devExt = deviceContext(queue->device());
    switch (code) {
    case IOCTL_READ_IO_PORT: ReadIoPort(devExt, request); break;
    case IOCTL_WRITE_IO_PORT: WriteIoPort(devExt, request); break;
    case IOCTL_SET_CONFIG_DATA2: SetConfigData2(devExt, request); break;
    case IOCTL_GET_CONFIG_DATA2: GetConfigData2(devExt, request); break;
    case IOCTL_SEND_COMMAND2: SendCommand2(devExt, request); break;
    case IOCTL_SET_CONFIG_DATA: SetConfigData(devExt, request); break;
    case IOCTL_GET_CONFIG_DATA: GetConfigData(devExt, request); break;
    case IOCTL_INIT_COMMAND: InitCommand(devExt, request); break;
    case IOCTL_NO_OPERATION: request->complete(kf::STATUS_SUCCESS); break;
    case IOCTL_RETRIEVE_RESULT: RetrieveResult(devExt, request); break;
    case IOCTL_SEND_COMMAND: SendCommand(devExt, request); break;
    case IOCTL_READ_PCI_CONFIG: ReadPciConfig(devExt, request, 1, false); break;
    case IOCTL_DUMP_PCI_CONFIG: ReadPciConfig(devExt, request, 256, true); break;
    case IOCTL_GET_DRV_INFO: GetDrvInfo(devExt, request); break;
    case IOCTL_RESET_BOARD: ResetBoard(devExt, request); break;
    case IOCTL_SECURE_RSC: ClaimResource(devExt, request, true); break;
    case IOCTL_FREE_RSC: ClaimResource(devExt, request, false); break;
    case IOCTL_SET_RESULT_EVENT: SetResultEventHandler(devExt, request); break;
    case IOCTL_SET_EVENT_A:
    case IOCTL_SET_CLIENT_EVENT:
    case IOCTL_SET_EVENT_B: SetEventHandler(devExt, request, code); break;
    case IOCTL_INT_ENABLE_BIT: PLxEvtInterruptEnableBit(devExt, request); break;
    case IOCTL_INT_DISABLE_BIT: PLxEvtInterruptDisableBit(devExt, request); break;
    case IOCTL_INT_CLEAR: PLxEvtInterruptClear(devExt, request); break;
    default:
        kf::traceEvent("unknown control code %08x", code);
        request->complete(kf::STATUS_INVALID_PARAMETER);
        break;
    }
}

NTSTATUS ReadEventRecord(kf::Request* request, uint32_t* client, uint64_t* handle)
{
    bool narrow = request->isFrom32BitProcess();
    size_t bare = narrow ? 4 : 8;
    void* in;
    size_t inLength;
    NTSTATUS status = RetrieveInput(request, bare, &in, &inLength);
    if (!kf::NT_SUCCESS(status))
        return kf::STATUS_INVALID_PARAMETER;
    size_t record = narrow ? 8 : 16;
    if (inLength < record) {
        *client = 0;
        *handle = 0;
        std::memcpy(handle, in, bare);
        return kf::STATUS_SUCCESS;
    }
    *client = u32At(in, 0);
    *handle = 0;
    std::memcpy(handle, static_cast<uint8_t*>(in) + (narrow ? 4 : 8), bare);
    return kf::STATUS_SUCCESS;
}
