#include "CMpxExecTaskUnit.h"

#include <algorithm>
#include <cstring>

namespace tvcore {

uint32_t CMpxExecTaskUnit::ReplyId(uint8_t subIndex) const
{
    return 0x05000000u | (uint32_t(unitIndex_ & 0xFF) << 16) | (uint32_t(subIndex) << 8);
}

uint32_t CMpxExecTaskUnit::HandleRequest(MpxMsgPayload& out, const MpxMsgPayload* payload)
{
    // A run message without payload reads as an all-zero request: a bind.
    TaskRequest request{};
    if (payload)
        std::memcpy(&request, payload->bytes, sizeof request);
    TaskReply reply{};
    std::memcpy(&reply, out.bytes, sizeof reply);
    switch (request.kind) {
    case kTaskBind:
        Bind();
        [[fallthrough]];
    case kTaskNoOp:
        reply.id = ReplyId(0);
        reply.sequence = request.sequence;
        reply.result = 0;
        break;
    case kTaskPicture:
        reply.result = RunPicture(reply, request);
        reply.id = ReplyId(request.subIndex);
        reply.sequence = request.sequence;
        ++pictureCount_;
        break;
    case kTaskSetup:
        reply.result = RunSetup(request);
        reply.id = ReplyId(request.subIndex);
        reply.sequence = 0;
        pictureCount_ = 0;
        setUp_ = 1;
        break;
    default:
        // Kinds the base does not handle: no step runs, no reply words.
        return 0;
    }
    std::memcpy(out.bytes, &reply, sizeof reply);
    return 0;
}

void CMpxExecTaskUnit::Bind()
{
    graph_ = nullptr;
    if (runtime && runtime->GetState() >= CTQRRuntime_TP::Running)
        graph_ = static_cast<const TaskGraphEntry*>(runtime->MemoryRow(kRowGraph));
    const TaskGraphEntry* e = graph_ && unitIndex_ >= 0 && unitIndex_ < kTaskUnits ? &graph_[unitIndex_] : nullptr;
    mode_ = e ? e->mode : 0;
    copyCount_ = e ? e->copies : 0;
    chainedUnit_ = e ? e->chained : 0;
    partCount_ = e ? int32_t(e->parts) : 0;
    pendingCount_ = 0;
    stepFlags_ = mode_ == 2 ? 2u : 7u;
}

void CMpxExecTaskUnit::Post(const TaskRequest& request, int32_t workerId)
{
    Slot& slot = slots_[pendingCount_++];
    slot.promise = nullptr;
    // A worker that does not exist is skipped; its slot still counts.
    if (CTQRWorker* worker = workers_.Find(runtime, workerId)) {
        MpxMsgPayload p{};
        std::memcpy(p.bytes, &request, sizeof request);
        slot.promise = runtime->PostRequest(worker, &p);
    }
}

uint32_t CMpxExecTaskUnit::Gather()
{
    uint32_t r = 0;
    for (int32_t i = 0; i < pendingCount_; ++i) {
        Slot& slot = slots_[i];
        if (slot.promise) {
            runtime->WaitPromise(slot.promise, slot.reply);
            slot.promise = nullptr;
        }
        TaskReply reply;
        std::memcpy(&reply, slot.reply.bytes, sizeof reply);
        r |= reply.result;
    }
    pendingCount_ = 0;
    return r;
}

uint32_t CMpxExecTaskUnit::RunPicture(TaskReply& reply, TaskRequest& request)
{
    uint32_t r = 0;
    pendingCount_ = 0;
    const bool leading = mode_ == 0 || mode_ == 3 || (mode_ == 1 && request.subIndex == 0);
    if ((stepFlags_ & 1) && leading)
        r = PreExecute(reply, request);
    if (stepFlags_ & 2) {
        const int32_t partIndex = request.partInfo >> 4;
        if (mode_ == 1 && request.subIndex == 0) {
            for (int32_t j = 1; j < copyCount_; ++j) {
                TaskRequest copy = request;
                copy.subIndex = uint8_t(j);
                Post(copy, j << 8 | unitIndex_);
            }
        } else if (partCount_ > 1 && partIndex == 0) {
            for (int32_t j = 1; j < partCount_; ++j) {
                TaskRequest part = request;
                part.partInfo = uint8_t(partCount_ | j << 4);
                const int32_t c =
                    mode_ == 3 ? (partCount_ - 1) * request.subIndex + copyCount_ - 1 + j : j;
                Post(part, c << 8 | unitIndex_);
            }
            request.partInfo = uint8_t(partCount_);
        }
        const bool fannedOut = pendingCount_ > 0;
        r |= Execute(reply, request);
        if (fannedOut)
            r |= Gather();
    }
    if ((stepFlags_ & 4) && leading)
        r |= PostExecute(reply, request);
    return r;
}

uint32_t CMpxExecTaskUnit::RunSetup(TaskRequest& request)
{
    pendingCount_ = 0;
    const int32_t partIndex = request.partInfo >> 4;
    if ((mode_ == 1 || mode_ == 3) && request.subIndex == 0 && partIndex == 0)
        for (int32_t j = 1; j < copyCount_; ++j) {
            TaskRequest copy = request;
            copy.subIndex = uint8_t(j);
            Post(copy, j << 8 | unitIndex_);
        }
    if (partCount_ > 1 && partIndex == 0) {
        const int32_t p = pendingCount_;
        for (int32_t k = p + 1; k <= p + partCount_ - 1; ++k) {
            TaskRequest part = request;
            part.partInfo = uint8_t(partCount_ | k << 4);
            const int32_t c = mode_ == 3 ? (partCount_ - 1) * request.subIndex + copyCount_ - 1 + (k - p) : k;
            Post(part, c << 8 | unitIndex_);
        }
        request.partInfo = uint8_t(partCount_);
    }
    const bool posted = pendingCount_ > 0;
    uint32_t r = Setup(request);
    if (posted)
        r |= Gather();
    // One setup sent to the head of a chain sets up the whole chain: each
    // chained unit forwards again, one copy after the other.
    if (chainedUnit_ != 0 && request.subIndex == 0 && graph_ && chainedUnit_ < kTaskUnits) {
        const TaskGraphEntry& next = graph_[chainedUnit_];
        const int32_t n = next.mode != 0 ? next.copies : 1;
        for (int32_t i = 0; i < n; ++i) {
            TaskRequest forward = request;
            forward.subIndex = uint8_t(i);
            pendingCount_ = 0;
            Post(forward, i << 8 | chainedUnit_);
            r |= Gather();
        }
    }
    return r;
}

void MpxPeriodicRefresh::Init(uint32_t packedA, uint32_t packedB)
{
    modeA = packedA & 0xFF;
    modeB = packedB & 0xFF;
    periodA = (packedA >> 8) & 0xFF;
    periodB = (packedB >> 8) & 0xFF;
    // The first counted picture fires.
    countA = periodA - 1;
    countB = periodB - 1;
}

namespace {

void AdvanceChannel(uint32_t mode, uint32_t period, uint32_t& count, uint32_t& fire, uint32_t flags, int32_t event2,
                    int32_t event1)
{
    if (period == 0) {
        fire = 0;
        return;
    }
    if (mode == 0) {
        fire = (flags & 2) ? 1 : 0;
        return;
    }
    const bool counted = (mode == 1 && event1 != 0) || (mode == 2 && event2 != 0) || mode == 4;
    if (!counted) {
        fire = 0;
        return;
    }
    if (count + 1 == period) {
        count = 0;
        fire = 1;
    } else {
        ++count;
        fire = 0;
    }
}

} // namespace

void MpxPeriodicRefresh::Advance(uint32_t flags, int32_t event2, int32_t event1)
{
    AdvanceChannel(modeA, periodA, countA, fireA, flags, event2, event1);
    AdvanceChannel(modeB, periodB, countB, fireB, flags, event2, event1);
}

} // namespace tvcore
