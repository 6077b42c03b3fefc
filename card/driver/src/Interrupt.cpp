// Interrupt routine, DPC, interrupt-bit control codes and user events.
#include "Device.h"

#include <cstring>

namespace {

NTSTATUS PLxEvtInterruptEnable(kf::Interrupt*, kf::Device*)
{
    kf::traceEvent("interrupt enable");
    return kf::STATUS_SUCCESS;
}

NTSTATUS PLxEvtInterruptDisable(kf::Interrupt*, kf::Device*)
{
    kf::traceEvent("interrupt disable");
    return kf::STATUS_SUCCESS;
}

// The exactly-4-byte input and output of the interrupt codes.
NTSTATUS bitsIo(kf::Request* request, bool withOutput, uint32_t* bits, void** out)
{
    void* in;
    size_t inLength;
    NTSTATUS status = RetrieveInput(request, 4, &in, &inLength);
    if (!kf::NT_SUCCESS(status) || inLength != 4)
        return kf::STATUS_INVALID_PARAMETER;
    std::memcpy(bits, in, 4);
    if (withOutput) {
        size_t outLength;
        status = RetrieveOutput(request, 4, out, &outLength);
        if (!kf::NT_SUCCESS(status) || outLength != 4)
            return kf::STATUS_INVALID_PARAMETER;
    }
    return kf::STATUS_SUCCESS;
}

// Step 6 of the DPC, under the interrupt lock: pending bits cleared, held
// requests of released directions taken; the mask goes back to the card.
void PLxEvtInterruptControl(DEVICE_EXTENSION* devExt)
{
    kf::Request* taken[2] = {nullptr, nullptr};
    devExt->interrupt->synchronize([devExt, &taken] {
        devExt->pendingBits = 0;
        TakeReleasedRequests(devExt, taken);
        devExt->regs.write32(REG_INT_ENABLE, devExt->enabledMask);
        return true;
    });
    CompleteTakenRequests(taken);
}

} // namespace

NTSTATUS PLxInitInterrupt(DEVICE_EXTENSION* devExt)
{
    kf::InterruptConfig config;
    config.isr = PLxEvtInterruptIsr;
    config.dpc = PLxEvtInterruptDpc;
    config.enable = PLxEvtInterruptEnable;
    config.disable = PLxEvtInterruptDisable;
    config.automaticSerialization = true;
    return kf::Interrupt::create(devExt->device, config, &devExt->interrupt);
}

bool PLxEvtInterruptIsr(kf::Interrupt* interrupt, uint32_t)
{
    DEVICE_EXTENSION* devExt = deviceContext(interrupt->device());
    if (!devExt->regs.card)
        return false;
    uint32_t status = devExt->regs.read32(REG_INT_STATUS);
    if (status == 0 || status > 0x7FFF)
        return false;
    devExt->regs.write32(REG_INT_ENABLE, 0);
    if (devExt->pendingBits != 0)
        return true;
    devExt->pendingBits = status;
    if (!interrupt->queueDpcForIsr()) {
        devExt->pendingBits = 0;
        devExt->regs.write32(REG_INT_ENABLE, devExt->enabledMask);
    }
    return true;
}

void PLxEvtInterruptDpc(kf::Interrupt* interrupt, void*)
{
    DEVICE_EXTENSION* devExt = deviceContext(interrupt->device());
    uint32_t bits = 0;
    bool writeBusy = false, readBusy = false, resetting = false;
    interrupt->acquireLock();
    bits = devExt->pendingBits;
    if (bits & 1) {
        if (devExt->resultBusy) {
            bits &= ~1u;
        } else {
            devExt->enabledMask &= ~1u;
            devExt->resultBusy = 1;
        }
    }
    writeBusy = DmaDirectionState(devExt, false) == DMA_BUSY;
    readBusy = DmaDirectionState(devExt, true) == DMA_BUSY;
    if (devExt->regs.card)
        devExt->regs.write32(REG_INT_ACK, bits);
    resetting = devExt->resetting != 0;
    interrupt->releaseLock();
    if (!devExt->regs.card)
        return;

    if (bits & 1)
        devExt->resultWorkItem->enqueue();
    if (bits & 2) {
        if (!writeBusy)
            devExt->regs.write32(REG_ABORT, 1);
        else
            PLxDmaStep(devExt, false);
    }
    if (bits & 4) {
        if (!readBusy)
            devExt->regs.write32(REG_ABORT, 1);
        else
            PLxDmaStep(devExt, true);
    }
    if (bits & 0x38) {
        devExt->eventLock.acquire();
        if ((bits & 8) && devExt->eventA)
            kf::KeSetEvent(devExt->eventA);
        else if (bits & 8)
            kf::traceEvent("card event A without a registered event");
        if ((bits & 0x10) && devExt->eventB)
            kf::KeSetEvent(devExt->eventB);
        else if (bits & 0x10)
            kf::traceEvent("card event B without a registered event");
        if (bits & 0x20) {
            devExt->cacheValid = 0;
            for (auto& e : devExt->clientEvents)
                if (e)
                    kf::KeSetEvent(e);
        }
        devExt->eventLock.release();
    }
    if (!resetting)
        PLxEvtInterruptControl(devExt);
}

void PLxEvtInterruptEnableBit(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    uint32_t bits;
    void* out;
    NTSTATUS status = bitsIo(request, true, &bits, &out);
    if (kf::NT_SUCCESS(status) && !devExt->regs.card)
        status = kf::STATUS_DEVICE_CONFIGURATION_ERROR;
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    kf::Request* taken[2] = {nullptr, nullptr};
    devExt->interrupt->synchronize([&] {
        if (bits & 1) {
            if (devExt->resultBusy)
                bits &= ~1u;
            else
                devExt->regs.write32(REG_RESULT_SOURCE, 1);
        }
        std::memcpy(out, &devExt->enabledMask, 4);
        devExt->enabledMask |= bits;
        if (devExt->pendingBits == 0) {
            devExt->regs.write32(REG_INT_ENABLE, devExt->enabledMask);
            TakeReleasedRequests(devExt, taken);
        }
        return true;
    });
    CompleteTakenRequests(taken);
    request->completeWithInformation(kf::STATUS_SUCCESS, 4);
}

void PLxEvtInterruptDisableBit(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    uint32_t bits;
    void* out;
    NTSTATUS status = bitsIo(request, true, &bits, &out);
    if (kf::NT_SUCCESS(status) && !devExt->regs.card)
        status = kf::STATUS_DEVICE_CONFIGURATION_ERROR;
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    devExt->interrupt->synchronize([&] {
        std::memcpy(out, &devExt->enabledMask, 4);
        devExt->enabledMask &= ~(bits & 0x18);
        if (DmaDirectionState(devExt, false) != DMA_IDLE)
            devExt->enabledMask |= 2;
        if (DmaDirectionState(devExt, true) != DMA_IDLE)
            devExt->enabledMask |= 4;
        devExt->regs.write32(REG_INT_ENABLE, devExt->enabledMask);
        return true;
    });
    request->completeWithInformation(kf::STATUS_SUCCESS, 4);
}

void PLxEvtInterruptClear(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    uint32_t bits;
    NTSTATUS status = bitsIo(request, false, &bits, nullptr);
    if (kf::NT_SUCCESS(status) && !devExt->regs.card)
        status = kf::STATUS_DEVICE_CONFIGURATION_ERROR;
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    devExt->interrupt->synchronize([&] {
        devExt->regs.write32(REG_INT_ACK, bits);
        return true;
    });
    request->complete(kf::STATUS_SUCCESS);
}

void PLxEvtInterruptResult(DEVICE_EXTENSION* devExt)
{
    if (!devExt->regs.card)
        return;
    kf::Request* taken[2] = {nullptr, nullptr};
    devExt->interrupt->synchronize([&] {
        devExt->resultBusy = 0;
        devExt->enabledMask |= 1;
        devExt->regs.write32(REG_INT_ACK, 1);
        if (devExt->pendingBits == 0) {
            devExt->regs.write32(REG_INT_ENABLE, devExt->enabledMask);
            TakeReleasedRequests(devExt, taken);
        }
        return true;
    });
    CompleteTakenRequests(taken);
}

void PLxEvtInterruptClose(DEVICE_EXTENSION* devExt)
{
    if (!devExt->regs.card)
        return;
    devExt->interrupt->synchronize([&] {
        devExt->resultBusy = 0;
        devExt->pendingBits = 0;
        devExt->enabledMask = 0;
        if (DmaDirectionState(devExt, false) != DMA_IDLE)
            devExt->enabledMask |= 2;
        if (DmaDirectionState(devExt, true) != DMA_IDLE)
            devExt->enabledMask |= 4;
        devExt->regs.write32(REG_INT_ENABLE, devExt->enabledMask);
        devExt->regs.write32(REG_RESULT_SOURCE, 0);
        return true;
    });
}

void SetEventHandler(DEVICE_EXTENSION* devExt, kf::Request* request, uint32_t code)
{
    uint32_t client = 0;
    uint64_t handle = 0;
    NTSTATUS status = ReadEventRecord(request, &client, &handle);
    int32_t own = requestClient(request);
    if (kf::NT_SUCCESS(status) && code == IOCTL_SET_CLIENT_EVENT && (own < 0 || own >= MAX_CLIENTS))
        status = kf::STATUS_INVALID_PARAMETER;
    if (!kf::NT_SUCCESS(status)) {
        request->complete(status);
        return;
    }
    kf::EventRef event;
    if (handle != 0)
        status = kf::ObReferenceObjectByHandle(handle, event);
    devExt->eventLock.acquire();
    kf::EventRef& slot = code == IOCTL_SET_EVENT_A ? devExt->eventA
                         : code == IOCTL_SET_EVENT_B ? devExt->eventB
                                                     : devExt->clientEvents[own];
    kf::ObfDereferenceObject(slot);
    if (handle != 0 && kf::NT_SUCCESS(status))
        slot = event;
    devExt->eventLock.release();
    request->complete(status);
}
