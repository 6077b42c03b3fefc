// Command FIFO and per-client result rings.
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

bool badPacketLength(uint32_t length, uint32_t firstWord)
{
    // Results are whole words of 8 to 256 bytes whose first word repeats
    // the length word in front of them.
    return length < 8 || length > MAX_RESULT_BYTES || (length & 3) != 0 || firstWord != length;
}

} // namespace

void FlushResultFifo(DEVICE_EXTENSION* devExt)
{
    for (int writes = 0; writes < 10; ++writes) {
        devExt->regs.write32(REG_RESULT_FLUSH, 1);
        if (devExt->regs.read32(REG_RESULT_LEVEL) == 0)
            break;
    }
}

void SendCommand2(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    if (!devExt->regs.card) {
        request->complete(kf::STATUS_DEVICE_CONFIGURATION_ERROR);
        return;
    }
    uint32_t freeSpace = devExt->regs.read32(REG_CMD_FREE);
    void* in;
    NTSTATUS status = RetrieveInput(request, 256, &in, nullptr);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    uint8_t block[256];
    std::memcpy(block, in, sizeof block);
    uint32_t length = u32At(block, 0);
    // A packet holds at least its length and command word.
    if (length > 256 || length < 8) {
        request->complete(kf::STATUS_INVALID_PARAMETER);
        return;
    }
    block[7] = static_cast<uint8_t>(requestClient(request));
    if (freeSpace < length + 4) {
        request->complete(kf::STATUS_BUFFER_TOO_SMALL);
        return;
    }
    devExt->regs.write32(REG_CMD_FIFO, length);
    for (uint32_t at = 0; at < length; at += 4)
        devExt->regs.write32(REG_CMD_FIFO, u32At(block, at));
    request->complete(kf::STATUS_SUCCESS);
}

void SendCommand(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    if (!devExt->regs.card) {
        request->complete(kf::STATUS_DEVICE_CONFIGURATION_ERROR);
        return;
    }
    uint32_t freeSpace = devExt->regs.read32(REG_CMD_FREE);
    bool narrow = request->isFrom32BitProcess();
    void* in;
    NTSTATUS status = RetrieveInput(request, narrow ? 16 : 24, &in, nullptr);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    uint64_t headerAddress, dataAddress;
    uint32_t dataLength;
    if (narrow) {
        headerAddress = u32At(in, 0);
        dataAddress = u32At(in, 4);
        dataLength = u32At(in, 8);
    } else {
        std::memcpy(&headerAddress, in, 8);
        std::memcpy(&dataAddress, static_cast<uint8_t*>(in) + 8, 8);
        dataLength = u32At(in, 16);
    }
    // A packet is at most 256 bytes: 16 of header and 240 of payload.
    if (dataLength > 240) {
        request->complete(kf::STATUS_INVALID_PARAMETER);
        return;
    }
    uint8_t header[16];
    uint8_t payload[256] = {};
    status = kf::copyFromUser(headerAddress, header, sizeof header);
    if (kf::NT_SUCCESS(status))
        status = kf::copyFromUser(dataAddress, payload, dataLength);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    // The header's length must be the packet the FIFO will carry.
    if (u32At(header, 0) != dataLength + 16) {
        request->complete(kf::STATUS_INVALID_PARAMETER);
        return;
    }
    header[7] = static_cast<uint8_t>(requestClient(request));
    status = kf::copyToUser(headerAddress, header, sizeof header);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    if (freeSpace < dataLength + 20) {
        request->complete(kf::STATUS_BUFFER_TOO_SMALL);
        return;
    }
    devExt->regs.write32(REG_CMD_FIFO, dataLength + 16);
    for (uint32_t i = 0; i < 4; ++i)
        devExt->regs.write32(REG_CMD_FIFO + 4 * i, u32At(header, 4 * i));
    for (uint32_t offset = 0; offset < dataLength;) {
        uint32_t chunk = std::min<uint32_t>((dataLength - offset + 3) & ~3u, 128);
        for (uint32_t at = 0; at < chunk; at += 4)
            devExt->regs.write32(REG_CMD_FIFO + at, u32At(payload, offset + at));
        offset += chunk;
    }
    request->completeWithInformation(kf::STATUS_SUCCESS, dataLength);
}

void InitCommand(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    void* in;
    NTSTATUS status = RetrieveInput(request, 4, &in, nullptr);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    if (requestClient(request) != static_cast<int32_t>(devExt->masterClient)) {
        request->complete(kf::STATUS_SUCCESS);
        return;
    }
    if (!devExt->regs.card) {
        request->complete(kf::STATUS_DEVICE_CONFIGURATION_ERROR);
        return;
    }
    for (uint32_t strobe : kChannelStrobes)
        devExt->regs.write32(strobe, 1);

    uint32_t level = devExt->regs.read32(REG_RESULT_LEVEL);
    uint32_t previous = 0;
    for (int packets = 0; level != 0 && packets < 256; ++packets) {
        uint32_t length = devExt->regs.read32(REG_RESULT_PORT);
        uint32_t first = length >= 8 ? devExt->regs.read32(REG_RESULT_PORT) : 0;
        if (level == previous || badPacketLength(length, first)) {
            FlushResultFifo(devExt);
            break;
        }
        for (uint32_t w = 0; w < (length - 4) / 4; ++w)
            devExt->regs.read32(REG_RESULT_PORT);
        previous = level;
        level = devExt->regs.read32(REG_RESULT_LEVEL);
    }
    devExt->regs.write32(REG_CHANNEL_READY, 1);
    devExt->regs.write32(REG_INT_ACK, 0x3F);
    request->complete(kf::STATUS_SUCCESS);
}

void RetrieveResult(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    int32_t client = requestClient(request);
    void* out = nullptr;
    size_t outLength = 0;
    NTSTATUS status = RetrieveOutput(request, 1, &out, &outLength);
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    if (client < 0 || client >= MAX_CLIENTS) {
        request->complete(kf::STATUS_INVALID_PARAMETER);
        return;
    }
    size_t copied = 0;
    devExt->resultLock.acquire();
    RESULT_RING& ring = devExt->rings[client];
    if (ring.stored == 0) {
        status = kf::STATUS_INVALID_PARAMETER;
    } else {
        if (ring.readOffset >= RING_BYTES) {
            kf::traceEvent("ring %d read offset %u reset", client, ring.readOffset);
            ring.readOffset = 0;
        }
        uint32_t count = u32At(ring.data, ring.readOffset);
        if (count > MAX_RESULT_BYTES || count > ring.stored || count < 8 || (count & 3) != 0) {
            ring.stored = 0;
            ring.readOffset = 0;
            status = kf::STATUS_INVALID_PARAMETER;
        } else if (outLength < count) {
            ring.readOffset = (ring.readOffset + count) % RING_BYTES;
            ring.stored -= count;
            status = kf::STATUS_BUFFER_TOO_SMALL;
        } else {
            uint8_t* dst = static_cast<uint8_t*>(out);
            uint32_t at = ring.readOffset;
            for (uint32_t w = 0; w < count / 4; ++w) {
                std::memcpy(dst + 4 * w, ring.data + at, 4);
                at = (at + 4) % RING_BYTES;
            }
            ring.readOffset = at;
            ring.stored -= count;
            copied = count;
        }
    }
    devExt->resultLock.release();
    request->completeWithInformation(status, copied);
}

void SetResultEventHandler(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    uint32_t client = 0;
    uint64_t handle = 0;
    NTSTATUS status = ReadEventRecord(request, &client, &handle);
    int32_t own = requestClient(request);
    if (kf::NT_SUCCESS(status) && (own < 0 || client != static_cast<uint32_t>(own) || client > 15))
        status = kf::STATUS_INVALID_PARAMETER;
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    kf::EventRef event;
    if (handle != 0)
        status = kf::ObReferenceObjectByHandle(handle, event);
    devExt->clientLock.acquire();
    devExt->resultLock.acquire();
    RESULT_RING& ring = devExt->rings[client];
    kf::ObfDereferenceObject(ring.event);
    if (handle != 0 && kf::NT_SUCCESS(status)) {
        ring.event = event;
        ring.stored = 0;
        ring.readOffset = 0;
    }
    devExt->resultLock.release();
    devExt->clientLock.release();
    request->complete(status);
}

void StoreResult(kf::WorkItem* item)
{
    DEVICE_EXTENSION* devExt = item->context<DEVICE_EXTENSION>();
    if (!devExt->regs.card) {
        PLxEvtInterruptResult(devExt);
        return;
    }
    uint32_t level = devExt->regs.read32(REG_RESULT_LEVEL);
    devExt->clientLock.acquire();
    uint32_t packet[MAX_RESULT_BYTES / 4];
    while (level != 0) {
        uint32_t length = devExt->regs.read32(REG_RESULT_PORT);
        if (length >= 8) {
            packet[0] = devExt->regs.read32(REG_RESULT_PORT);
            packet[1] = devExt->regs.read32(REG_RESULT_PORT);
        }
        if (length < 8 || badPacketLength(length, packet[0])) {
            FlushResultFifo(devExt);
            devExt->regs.write32(REG_INT_ACK, 1);
            break;
        }
        for (uint32_t w = 2; w < length / 4; ++w)
            packet[w] = devExt->regs.read32(REG_RESULT_PORT);

        uint32_t target = packet[1] >> 24;
        int first, last;
        if (target == 0xFF) {
            first = 0;
            last = MAX_CLIENTS - 1;
        } else if (target < MAX_CLIENTS) {
            first = last = static_cast<int>(target);
        } else {
            kf::traceEvent("result for client %u stops the run", target);
            break;
        }
        devExt->resultLock.acquire();
        for (int c = first; c <= last; ++c) {
            RESULT_RING& ring = devExt->rings[c];
            if (!ring.event) {
                if (target != 0xFF)
                    kf::traceEvent("result for client %d without event dropped", c);
                continue;
            }
            if (RING_BYTES - ring.stored < length) {
                devExt->regs.write32(REG_INT_ACK, 1);
                devExt->regs.write32(REG_ABORT, 1);
                kf::traceEvent("ring %d overflow", c);
            } else {
                uint32_t at = (ring.readOffset + ring.stored) % RING_BYTES;
                for (uint32_t w = 0; w < length / 4; ++w) {
                    std::memcpy(ring.data + at, &packet[w], 4);
                    at = (at + 4) % RING_BYTES;
                }
                ring.stored += length;
            }
        }
        for (int c = first; c <= last; ++c)
            if (devExt->rings[c].event)
                kf::KeSetEvent(devExt->rings[c].event);
        devExt->resultLock.release();
        level = devExt->regs.read32(REG_RESULT_LEVEL);
    }
    devExt->clientLock.release();
    PLxEvtInterruptResult(devExt);
}
