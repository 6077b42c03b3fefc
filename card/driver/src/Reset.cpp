// Board reset: masked under the interrupt lock, waited for on a work item,
// completed once the board is back (or the polls ran out).
#include "Device.h"

#include <cstring>

namespace {

// Polls the board state until it reads the wanted value: at once, then after
// each wait, at most ten reads. False when the tenth read was reached.
bool pollBoardState(DEVICE_EXTENSION* devExt, uint32_t wanted, uint32_t waitMs)
{
    for (int read = 1; read <= 10; ++read) {
        if (devExt->regs.read32(REG_BOARD_STATE) == wanted)
            return read < 10;
        if (read < 10)
            kf::KeDelayExecutionThread(waitMs);
    }
    return false;
}

void ResetBoardDone(DEVICE_EXTENSION* devExt)
{
    devExt->interrupt->synchronize([devExt] {
        devExt->pendingBits = 0;
        devExt->resetting = 0;
        ReleaseHeldDirections(devExt);
        // The card was masked for the reset; without its interrupts back no
        // result of the rebooted firmware would ever reach a client.
        devExt->regs.write32(REG_INT_ENABLE, devExt->enabledMask);
        return true;
    });
}

} // namespace

void ResetBoard(DEVICE_EXTENSION* devExt, kf::Request* request)
{
    if (!devExt->regs.card) {
        request->complete(kf::STATUS_DEVICE_CONFIGURATION_ERROR);
        return;
    }
    uint32_t savedMask = 0;
    devExt->interrupt->synchronize([devExt, &savedMask] {
        savedMask = devExt->enabledMask;
        devExt->pendingBits = 0;
        devExt->resetting = 1;
        devExt->regs.write32(REG_INT_ENABLE, 0);
        devExt->regs.write32(REG_BOARD_RESET, 1);
        return true;
    });
    auto* worker = devExt->resetWorkItem->workerContext<WORKER_CONTEXT>();
    if (!worker) {
        // Without its work item the reset never ends: undo the masking so
        // the card keeps interrupting and the DPC runs on.
        devExt->interrupt->synchronize([devExt, savedMask] {
            devExt->resetting = 0;
            devExt->enabledMask = savedMask;
            if (devExt->pendingBits == 0)
                devExt->regs.write32(REG_INT_ENABLE, devExt->enabledMask);
            return true;
        });
        request->complete(kf::STATUS_INSUFFICIENT_RESOURCES);
        return;
    }
    worker->devExt = devExt;
    worker->request = request;
    devExt->resetWorkItem->enqueue();
}

void WorkForWaitReset(kf::WorkItem* item)
{
    auto* worker = item->context<WORKER_CONTEXT>();
    DEVICE_EXTENSION* devExt = worker->devExt;
    kf::Request* request = worker->request;
    worker->request = nullptr;

    bool left = pollBoardState(devExt, 0, 100);
    for (uint32_t strobe : kChannelStrobes)
        devExt->regs.write32(strobe, 1);
    FlushResultFifo(devExt);
    devExt->regs.write32(REG_CHANNEL_READY, 1);
    devExt->regs.write32(REG_INT_ACK, 0x3F);
    bool back = pollBoardState(devExt, 1, 300);
    devExt->regs.write32(REG_RESULT_FLUSH, 1);
    std::memset(devExt->configBlock, 0, 4);

    ResetBoardDone(devExt);
    if (!left || !back)
        kf::traceEvent("board reset timed out (left %d back %d)", left, back);
    if (request)
        request->complete(left && back ? kf::STATUS_SUCCESS : kf::STATUS_TIMEOUT);
}
