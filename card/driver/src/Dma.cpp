// DMA through reads (card to host) and writes (host to card): bounce and
// descriptor-list modes, record packing, watchdog, held state, read cache.
#include "Device.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

struct Packing
{
    uint32_t record;
    uint32_t stride;
};

// Record size and card stride of packings 1, 2 and 4; {0, 0} otherwise.
Packing packingOf(uint32_t packing)
{
    switch (packing) {
    case 1: return {1440, 1536};
    case 2: return {2880, 3072};
    case 4: return {10924, 11008};
    default: return {0, 0};
    }
}

uint32_t roundUp128(uint64_t n) { return static_cast<uint32_t>((n + 127) & ~uint64_t(127)); }

kf::DmaTransaction* transactionOf(DEVICE_EXTENSION* devExt, bool readDirection)
{
    return readDirection ? devExt->readTransaction : devExt->writeTransaction;
}

TRANSACTION_CONTEXT* contextOf(DEVICE_EXTENSION* devExt, bool readDirection)
{
    return transactionContext(transactionOf(devExt, readDirection));
}

DMA_STATE& stateOf(DEVICE_EXTENSION* devExt, bool readDirection)
{
    return readDirection ? devExt->read : devExt->write;
}

NTSTATUS createBounceBuffers(DEVICE_EXTENSION* devExt, BOUNCE_BUFFER (&buffers)[2])
{
    for (auto& b : buffers) {
        NTSTATUS status = kf::CommonBuffer::create(devExt->dmaEnabler, BOUNCE_BYTES, &b.handle);
        if (!kf::NT_SUCCESS(status))
            return status;
        b.virtualAddress = b.handle->virtualAddress();
        b.busAddress = b.handle->logicalAddress();
        std::memset(b.virtualAddress, 0, BOUNCE_BYTES);
    }
    return kf::STATUS_SUCCESS;
}

NTSTATUS createTransaction(DEVICE_EXTENSION* devExt, bool readDirection)
{
    auto context = std::make_shared<TRANSACTION_CONTEXT>();
    context->devExt = devExt;
    context->direction = readDirection ? 1 : 0;
    context->state = DMA_IDLE;
    context->running = 0;
    context->heldRequest = nullptr;
    kf::DmaTransaction** slot = readDirection ? &devExt->readTransaction : &devExt->writeTransaction;
    NTSTATUS status = kf::DmaTransaction::create(devExt->dmaEnabler, context, slot);
    if (!kf::NT_SUCCESS(status))
        return status;
    kf::DmaTransaction* t = *slot;
    return kf::Timer::create(devExt->device, [t](kf::Timer*) { PLxEvtDmaTransactionTimer(t); }, &context->timer);
}

// Copies n card bytes of a bounce buffer to the caller (reads), unpacking
// records; stops at the end of the caller's buffer.
void moveToCaller(TRANSACTION_CONTEXT* ctx, DMA_STATE& s, const uint8_t* bounce, int64_t n)
{
    if (n <= 0 || !ctx->mdl)
        return;
    size_t room = ctx->mdl->length() > s.userPosition ? ctx->mdl->length() - s.userPosition : 0;
    Packing p = packingOf(s.packing);
    if (p.record == 0) {
        size_t count = std::min<size_t>(static_cast<size_t>(n), room);
        ctx->mdl->write(s.userPosition, bounce, count);
        s.userPosition += count;
        return;
    }
    std::vector<uint8_t> records(static_cast<size_t>(n) + p.record);
    uint8_t* end = UnpackRecords(records.data(), bounce, p.record, p.stride, static_cast<int32_t>(n), &s.carry,
                                 records.data() + room);
    size_t count = std::min<size_t>(static_cast<size_t>(end - records.data()), room);
    ctx->mdl->write(s.userPosition, records.data(), count);
    s.userPosition += count;
}

// Fills n card bytes of a bounce buffer from the caller (writes), packing
// records; stops at the end of the caller's buffer.
void fillFromCaller(TRANSACTION_CONTEXT* ctx, DMA_STATE& s, uint8_t* bounce, uint32_t n)
{
    if (n == 0 || !ctx->mdl)
        return;
    size_t left = ctx->mdl->length() > s.userPosition ? ctx->mdl->length() - s.userPosition : 0;
    Packing p = packingOf(s.packing);
    if (p.record == 0) {
        size_t count = std::min<size_t>(n, left);
        ctx->mdl->read(s.userPosition, bounce, count);
        s.userPosition += count;
        return;
    }
    std::vector<uint8_t> records(std::min<size_t>(n, left));
    ctx->mdl->read(s.userPosition, records.data(), records.size());
    const uint8_t* used = PackRecords(bounce, records.data(), p.record, p.stride, static_cast<int32_t>(n), &s.carry,
                                      records.data() + records.size());
    s.userPosition += static_cast<size_t>(used - records.data());
}

void writeDescriptors(DEVICE_EXTENSION* devExt, bool readDirection, const kf::ScatterGatherList* list)
{
    BOUNCE_BUFFER& table = readDirection ? devExt->readBuffers[0] : devExt->writeBuffers[0];
    DMA_STATE& s = stateOf(devExt, readDirection);
    uint32_t count = static_cast<uint32_t>(std::min<size_t>(list ? list->elements.size() : 0, MAX_DESCRIPTORS));
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t address = list->elements[i].address;
        uint64_t length = list->elements[i].length;
        std::memcpy(table.virtualAddress + 16 * i, &address, 8);
        std::memcpy(table.virtualAddress + 16 * i + 8, &length, 8);
    }
    s.descriptorCount = count;
    if (readDirection) {
        devExt->regs.write32(REG_C2H_LIST_HIGH, static_cast<uint32_t>(table.busAddress >> 32));
        devExt->regs.write32(REG_C2H_LIST_LOW, static_cast<uint32_t>(table.busAddress));
        devExt->regs.write32(REG_C2H_CARD, s.cardAddress);
        devExt->regs.write32(REG_C2H_LIST_COUNT, count);
        devExt->regs.write32(REG_C2H_CONTROL, 4);
    } else {
        devExt->regs.write32(REG_H2C_LIST_HIGH, static_cast<uint32_t>(table.busAddress >> 32));
        devExt->regs.write32(REG_H2C_LIST_LOW, static_cast<uint32_t>(table.busAddress));
        devExt->regs.write32(REG_H2C_CARD, s.cardAddress);
        devExt->regs.write32(REG_H2C_LIST_COUNT, count);
        devExt->regs.write32(REG_H2C_CONTROL, 4);
    }
}

// The request-path start common to both directions. False when the
// request was finished or kept here.
bool enterBusy(TRANSACTION_CONTEXT* ctx, kf::Request* request, size_t length, uint32_t mode)
{
    Lock lock(ctx->lock);
    switch (ctx->state) {
    case DMA_BUSY:
        request->completeWithInformation(kf::STATUS_PIPE_BUSY, 0);
        return false;
    case DMA_HELD:
    case DMA_RELEASED:
        ctx->heldRequest = request;
        return false;
    default:
        break;
    }
    if (mode == 3) {
        ctx->state = DMA_HELD;
        request->completeWithInformation(kf::STATUS_SUCCESS, length);
        return false;
    }
    ctx->state = DMA_BUSY;
    return true;
}

void resetTransferState(DMA_STATE& s, uint64_t offset, size_t length)
{
    s.cardAddress = static_cast<uint32_t>(offset);
    s.mode = static_cast<uint32_t>((offset >> 56) & 0xF);
    s.packing = static_cast<uint32_t>((offset >> 60) & 0xF);
    s.progress = 0;
    s.bufferIndex = 0;
    s.chunkInFlight = 0;
    s.nextChunk = 0;
    s.carry = 0;
    s.descriptorCount = 0;
    s.total = static_cast<uint32_t>(length);
    s.userPosition = 0;
}

// Starts the transaction; on failure the direction is idle again and the
// request finished.
void startTransaction(DEVICE_EXTENSION* devExt, bool readDirection, kf::Request* request, kf::Mdl* mdl, size_t length)
{
    kf::DmaTransaction* t = transactionOf(devExt, readDirection);
    TRANSACTION_CONTEXT* ctx = transactionContext(t);
    NTSTATUS status = t->initialize(readDirection ? PLxEvtProgramReadDma : PLxEvtProgramWriteDma,
                                    readDirection ? kf::DmaDirection::FromDevice : kf::DmaDirection::ToDevice, mdl,
                                    length);
    if (kf::NT_SUCCESS(status)) {
        Lock lock(ctx->lock);
        ctx->currentRequest = request;
        ctx->requestedLength = static_cast<uint32_t>(length);
        ctx->mdl = mdl;
        ctx->running = 1;
        // The watchdog runs from the start, before the first block can
        // finish, so a quick completion always finds it armed.
        ctx->timer->start(DMA_WATCHDOG_MS);
        status = t->execute(devExt);
        if (!kf::NT_SUCCESS(status))
            ctx->timer->stop(false);
    }
    if (!kf::NT_SUCCESS(status)) {
        {
            Lock lock(ctx->lock);
            ctx->running = 0;
            ctx->currentRequest = nullptr;
            ctx->mdl = nullptr;
            ctx->state = DMA_IDLE;
        }
        t->release();
        request->completeWithInformation(status, 0);
    }
}

void finishRequest(kf::DmaTransaction* t, NTSTATUS status, bool readDirection)
{
    TRANSACTION_CONTEXT* ctx = transactionContext(t);
    DEVICE_EXTENSION* devExt = ctx->devExt;
    ctx->timer->stop(false);
    kf::Request* request = nullptr;
    size_t bytes = 0;
    {
        Lock lock(ctx->lock);
        if (!ctx->running)
            return;   // the watchdog finished it
        request = ctx->currentRequest;
        size_t requested = ctx->requestedLength;
        if (readDirection) {
            DMA_STATE& s = devExt->read;
            if (s.mode == 0) {
                uint32_t last = 1 - s.bufferIndex;
                moveToCaller(ctx, s, devExt->readBuffers[last].virtualAddress, s.chunkInFlight);
            }
            if (s.packing == 3 && requested == READ_CACHE_BYTES && ctx->mdl) {
                ctx->mdl->read(0, devExt->readCache, READ_CACHE_BYTES);
                devExt->cacheValid = 1;
                uint32_t marker = 0xF0F;
                std::memcpy(devExt->readCache + 12, &marker, 4);
            }
        }
        ctx->running = 0;
        bytes = std::min(t->bytesTransferred(), requested);
        ctx->currentRequest = nullptr;
        ctx->requestedLength = 0;
        ctx->mdl = nullptr;
        t->release();
        ctx->state = DMA_IDLE;
    }
    if (request)
        request->completeWithInformation(status, kf::NT_SUCCESS(status) ? bytes : 0);
}

} // namespace

NTSTATUS PLxInitializeDMA(DEVICE_EXTENSION* devExt)
{
    devExt->device->setAlignmentRequirement(127);
    NTSTATUS status = kf::DmaEnabler::create(devExt->device, MAX_TRANSFER_LENGTH, &devExt->dmaEnabler);
    if (!kf::NT_SUCCESS(status))
        return status;
    devExt->writeBounceSize = BOUNCE_BYTES;
    devExt->readBounceSize = BOUNCE_BYTES;
    status = createBounceBuffers(devExt, devExt->writeBuffers);
    if (kf::NT_SUCCESS(status))
        status = createBounceBuffers(devExt, devExt->readBuffers);
    if (kf::NT_SUCCESS(status))
        status = createTransaction(devExt, false);
    if (kf::NT_SUCCESS(status))
        status = createTransaction(devExt, true);
    if (!kf::NT_SUCCESS(status))
        return status;
    devExt->readCache = new (std::nothrow) uint8_t[READ_CACHE_BYTES]();
    if (!devExt->readCache)
        return kf::STATUS_INSUFFICIENT_RESOURCES;
    // The cache lives as long as the device.
    devExt->device->adopt(std::shared_ptr<void>(devExt->readCache, [](void* p) { delete[] static_cast<uint8_t*>(p); }));
    devExt->cacheValid = 0;
    return kf::STATUS_SUCCESS;
}

uint32_t DmaDirectionState(DEVICE_EXTENSION* devExt, bool readDirection)
{
    TRANSACTION_CONTEXT* ctx = contextOf(devExt, readDirection);
    Lock lock(ctx->lock);
    return ctx->state;
}

void TakeReleasedRequests(DEVICE_EXTENSION* devExt, kf::Request* taken[2])
{
    static const uint32_t doneBit[2] = {2, 4};
    for (int d = 0; d < 2; ++d) {
        TRANSACTION_CONTEXT* ctx = contextOf(devExt, d == 1);
        Lock lock(ctx->lock);
        if (ctx->state == DMA_RELEASED && (devExt->enabledMask & doneBit[d])) {
            taken[d] = ctx->heldRequest;
            ctx->heldRequest = nullptr;
            ctx->state = DMA_IDLE;
        }
    }
}

void CompleteTakenRequests(kf::Request* taken[2])
{
    for (int d = 0; d < 2; ++d)
        if (taken[d])
            taken[d]->completeWithInformation(kf::STATUS_PIPE_BUSY, 0);
}

void ReleaseHeldDirections(DEVICE_EXTENSION* devExt)
{
    for (int d = 0; d < 2; ++d) {
        TRANSACTION_CONTEXT* ctx = contextOf(devExt, d == 1);
        Lock lock(ctx->lock);
        if (ctx->state == DMA_HELD)
            ctx->state = DMA_RELEASED;
    }
}

void PLxEvtIoRead(kf::Queue* queue, kf::Request* request, size_t length)
{
    DEVICE_EXTENSION* devExt = deviceContext(queue->device());
    TRANSACTION_CONTEXT* ctx = contextOf(devExt, true);
    if (length > MAX_TRANSFER_LENGTH) {
        request->completeWithInformation(kf::STATUS_UNSUCCESSFUL, 0);
        return;
    }
    kf::Mdl* mdl = nullptr;
    NTSTATUS status = request->retrieveMdl(&mdl);
    if (!kf::NT_SUCCESS(status)) {
        request->completeWithInformation(status, 0);
        return;
    }
    if (!enterBusy(ctx, request, length, static_cast<uint32_t>((request->byteOffset() >> 56) & 0xF)))
        return;
    DMA_STATE& s = devExt->read;
    {
        Lock lock(ctx->lock);
        resetTransferState(s, request->byteOffset(), length);
        Packing p = packingOf(s.packing);
        if (p.record) {
            s.total = static_cast<uint32_t>((length / p.record) * p.stride);
            s.mode = 0;
        } else if (s.packing == 3 && devExt->cacheValid && length <= READ_CACHE_BYTES) {
            mdl->write(0, devExt->readCache + READ_CACHE_BYTES - length, length);
            ctx->state = DMA_IDLE;
            request->completeWithInformation(kf::STATUS_SUCCESS, length);
            return;
        }
        s.total = roundUp128(s.total);
    }
    startTransaction(devExt, true, request, mdl, length);
}

void PLxEvtIoWrite(kf::Queue* queue, kf::Request* request, size_t length)
{
    DEVICE_EXTENSION* devExt = deviceContext(queue->device());
    TRANSACTION_CONTEXT* ctx = contextOf(devExt, false);
    kf::Mdl* mdl = nullptr;
    if (length > MAX_TRANSFER_LENGTH || !kf::NT_SUCCESS(request->retrieveMdl(&mdl))) {
        request->completeWithInformation(kf::STATUS_INVALID_BUFFER_SIZE, length);
        return;
    }
    if (!enterBusy(ctx, request, length, static_cast<uint32_t>((request->byteOffset() >> 56) & 0xF)))
        return;
    DMA_STATE& s = devExt->write;
    {
        Lock lock(ctx->lock);
        resetTransferState(s, request->byteOffset(), length);
        ctx->mdl = mdl;
        if (s.packing != 0)
            s.mode = 0;
        Packing p = packingOf(s.packing);
        if (p.record)
            s.total = static_cast<uint32_t>((length / p.record) * p.stride);
        s.total = roundUp128(s.total);
        uint32_t first = static_cast<uint32_t>(std::min<size_t>(length, BOUNCE_BYTES));
        s.nextChunk = roundUp128(first);
        if (s.mode == 0)
            fillFromCaller(ctx, s, devExt->writeBuffers[0].virtualAddress, s.nextChunk);
    }
    startTransaction(devExt, false, request, mdl, length);
}

bool PLxEvtProgramReadDma(kf::DmaTransaction* t, kf::Device*, void*, kf::DmaDirection,
                          const kf::ScatterGatherList* list)
{
    TRANSACTION_CONTEXT* ctx = transactionContext(t);
    DEVICE_EXTENSION* devExt = ctx->devExt;
    DMA_STATE& s = devExt->read;
    Lock lock(ctx->lock);
    if (s.mode == 1) {
        s.chunkInFlight = 0;
        writeDescriptors(devExt, true, list);
        return true;
    }
    int64_t chunk = std::min<int64_t>(int64_t(s.total) - s.progress, BOUNCE_BYTES);
    int64_t finished = s.chunkInFlight;
    s.chunkInFlight = chunk;
    uint32_t i = s.bufferIndex;
    s.bufferIndex = 1 - i;
    if (chunk > 0) {
        const BOUNCE_BUFFER& b = devExt->readBuffers[i];
        devExt->regs.write32(REG_C2H_HOST_HIGH, static_cast<uint32_t>(b.busAddress >> 32));
        devExt->regs.write32(REG_C2H_HOST_LOW, static_cast<uint32_t>(b.busAddress));
        devExt->regs.write32(REG_C2H_CARD, s.cardAddress + s.progress);
        devExt->regs.write32(REG_C2H_LENGTH, static_cast<uint32_t>(chunk));
        devExt->regs.write32(REG_C2H_CONTROL, 1);
    }
    // The block that finished before is copied while the new one runs.
    if (finished > 0 && s.packing != 3)
        moveToCaller(ctx, s, devExt->readBuffers[1 - i].virtualAddress, finished);
    if (chunk <= 0) {
        NTSTATUS ignored;
        t->dmaCompletedFinal(0, &ignored);
        PLxReadRequestComplete(t, kf::STATUS_INVALID_DEVICE_STATE);
        return false;
    }
    return true;
}

bool PLxEvtProgramWriteDma(kf::DmaTransaction* t, kf::Device*, void*, kf::DmaDirection,
                           const kf::ScatterGatherList* list)
{
    TRANSACTION_CONTEXT* ctx = transactionContext(t);
    DEVICE_EXTENSION* devExt = ctx->devExt;
    DMA_STATE& s = devExt->write;
    Lock lock(ctx->lock);
    if (s.mode == 1) {
        s.chunkInFlight = 0;
        writeDescriptors(devExt, false, list);
        return true;
    }
    uint32_t chunk = s.nextChunk;
    int64_t rest = int64_t(s.total) - s.progress - chunk;
    uint32_t next = static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(rest, BOUNCE_BYTES)));
    s.nextChunk = roundUp128(next);
    uint32_t i = s.bufferIndex;
    s.bufferIndex = 1 - i;
    s.chunkInFlight = chunk;
    const BOUNCE_BUFFER& b = devExt->writeBuffers[i];
    devExt->regs.write32(REG_H2C_HOST_HIGH, static_cast<uint32_t>(b.busAddress >> 32));
    devExt->regs.write32(REG_H2C_HOST_LOW, static_cast<uint32_t>(b.busAddress));
    devExt->regs.write32(REG_H2C_CARD, s.cardAddress + s.progress);
    devExt->regs.write32(REG_H2C_LENGTH, chunk);
    devExt->regs.write32(REG_H2C_CONTROL, 1);
    // The next block is prepared while this one runs.
    if (next > 0)
        fillFromCaller(ctx, s, devExt->writeBuffers[1 - i].virtualAddress, next);
    return true;
}

void PLxDmaStep(DEVICE_EXTENSION* devExt, bool readDirection)
{
    kf::DmaTransaction* t = transactionOf(devExt, readDirection);
    TRANSACTION_CONTEXT* ctx = transactionContext(t);
    DMA_STATE& s = stateOf(devExt, readDirection);
    NTSTATUS status = kf::STATUS_SUCCESS;
    bool done;
    {
        Lock lock(ctx->lock);
        if (!ctx->running || ctx->state != DMA_BUSY)
            return;
        s.progress += static_cast<uint32_t>(std::max<int64_t>(0, s.chunkInFlight));
        int64_t remaining = s.mode == 1 ? 0 : int64_t(s.total) - s.progress;
        done = remaining > 0 ? t->dmaCompletedWithLength(0, &status)
                             : t->dmaCompletedWithLength(t->currentTransferLength(), &status);
        if (!ctx->running)
            return;   // the program routine finished it
    }
    if (done)
        finishRequest(t, status, readDirection);
}

void PLxReadRequestComplete(kf::DmaTransaction* t, NTSTATUS status) { finishRequest(t, status, true); }
void PLxWriteRequestComplete(kf::DmaTransaction* t, NTSTATUS status) { finishRequest(t, status, false); }

void PLxEvtDmaTransactionTimer(kf::DmaTransaction* t)
{
    TRANSACTION_CONTEXT* ctx = transactionContext(t);
    DEVICE_EXTENSION* devExt = ctx->devExt;
    if (devExt->regs.card)
        devExt->regs.write32(REG_ABORT, 1);
    kf::Request* request = nullptr;
    NTSTATUS status = kf::STATUS_SUCCESS;
    {
        Lock lock(ctx->lock);
        if (!ctx->running)
            return;
        ctx->running = 0;
        t->dmaCompletedFinal(0, &status);
        request = ctx->currentRequest;
        ctx->currentRequest = nullptr;
        ctx->requestedLength = 0;
        ctx->mdl = nullptr;
        t->release();
        ctx->state = DMA_IDLE;
    }
    kf::traceEvent("DMA %s timed out", ctx->direction ? "read" : "write");
    if (request)
        request->completeWithInformation(status, 0);
}
