#include "MpxTaskDispatcher.h"

#include <algorithm>
#include <cstring>

namespace tvcore {

MpxMsgPayload MakeTaskReply(int32_t task, int32_t instance, uint32_t status, const int32_t* result)
{
    MpxTaskReply r{};
    r.word0 = kTaskReply | (uint32_t(task & 0xFF) << 16) | (uint32_t(instance & 0xFF) << 8);
    r.status = status;
    if (result)
        std::memcpy(r.result, result, sizeof r.result);
    MpxMsgPayload p{};
    std::memcpy(p.bytes, &r, sizeof r);
    return p;
}

MpxTaskReply ReadTaskReply(const MpxMsgPayload& reply)
{
    MpxTaskReply r;
    std::memcpy(&r, reply.bytes, sizeof r);
    return r;
}

MpxTaskDispatcher::MpxTaskDispatcher(CTQRRuntime_TP& runtime, CMpxBufferControl& control)
    : runtime_(runtime), control_(control)
{
    outstanding_.reserve(kMaxOutstandingTasks);
}

CTQRWorker* MpxTaskDispatcher::FindTaskUnit(int32_t id) { return workers_.Find(&runtime_, id); }

uint32_t MpxTaskDispatcher::StartSequence()
{
    reported_ = 0;
    failed_.clear();
    uint32_t status = 0;
    std::vector<CTQRPromise_TP*> promises;
    for (int32_t task = 1; task < kBufferControlTasks; ++task) {
        if (!control_.IsTaskActive(task))
            continue;
        CTQRWorker* unit = FindTaskUnit(task);
        if (!unit)
            continue;
        MpxMsgPayload message{};
        const uint32_t word0 = kTaskInitialise;
        std::memcpy(message.bytes, &word0, 4);
        void* block = nullptr;
        control_.NextParameterBlock(task, &block);
        std::memcpy(message.bytes + 16, &block, sizeof block);
        promises.push_back(runtime_.PostRequest(unit, &message));
    }
    for (CTQRPromise_TP* p : promises) {
        MpxMsgPayload reply;
        runtime_.WaitPromise(p, reply);
        const MpxTaskReply r = ReadTaskReply(reply);
        if (!((r.word0 >> 24) == (kTaskReply >> 24) && r.status == 0))
            status |= r.status;
    }
    return status;
}

int MpxTaskDispatcher::DispatchReady()
{
    int dispatched = 0;
    // The buffer control keeps its tasks in flight below the array's size;
    // past it, replies are taken before anything more is sent.
    while (outstanding_.size() < size_t(kMaxOutstandingTasks)) {
        const int32_t task = control_.NextReadyTask();
        if (task <= 0)
            break;
        uint64_t words[kBufferSetWords] = {};
        int32_t handout = 0;
        control_.AcquireBuffers(task, words, &handout);
        const int32_t picture = control_.GetCompletedCount(task);
        const int32_t part = control_.GetPartIndex(task);
        const int32_t variant = control_.GetTaskVariant(task);
        Entry e{task, part, picture, MpxMsgPayload{}, nullptr};
        const uint32_t head[3] = {kTaskRun | (uint32_t(variant & 0xFF) << 8), uint32_t(picture), 0};
        std::memcpy(e.message.bytes, head, sizeof head);
        std::memcpy(e.message.bytes + 12, words, sizeof words);
        std::memcpy(e.message.bytes + 12 + sizeof words, &handout, 4);
        // A task without a unit is sent nowhere; its entry completes at once.
        if (CTQRWorker* unit = FindTaskUnit(task | (variant << 8)))
            e.promise = runtime_.PostRequest(unit, &e.message);
        outstanding_.push_back(e);
        ++dispatched;
    }
    return dispatched;
}

bool MpxTaskDispatcher::TakeReply(int32_t lastPicture, MpxTaskResult& result)
{
    if (outstanding_.empty())
        return false;
    size_t index = 0;
    MpxTaskReply reply{};
    // Entries without a promise have nothing to wait for: no unit did the
    // work, so the picture fails rather than coming out empty.
    auto unsent = std::find_if(outstanding_.begin(), outstanding_.end(), [](const Entry& e) { return !e.promise; });
    if (unsent != outstanding_.end()) {
        index = size_t(unsent - outstanding_.begin());
        MpxMsgPayload p = MakeTaskReply(unsent->task, 0, kTaskFailed, nullptr);
        reply = ReadTaskReply(p);
    } else {
        std::vector<CTQRPromise_TP*> promises;
        for (const Entry& e : outstanding_)
            promises.push_back(e.promise);
        const int found = runtime_.WaitAnyReply(promises.data(), int(promises.size()));
        index = size_t(found);
        MpxMsgPayload p;
        runtime_.WaitPromise(outstanding_[index].promise, p);
        reply = ReadTaskReply(p);
    }
    const Entry entry = outstanding_[index];
    outstanding_.erase(outstanding_.begin() + long(index));
    return Complete(entry, reply, lastPicture, result);
}

bool MpxTaskDispatcher::Complete(const Entry& entry, const MpxTaskReply& reply, int32_t lastPicture,
                                 MpxTaskResult& result)
{
    result = MpxTaskResult{};
    result.picture = reported_;
    const int32_t* data = reply.result;
    static const int32_t kNoResult[4] = {};
    if (reply.status & kTaskFailed) {
        // The failed task's buffers go on through the pipeline as if it had
        // produced nothing, so later pictures are not starved; its picture
        // is remembered and reported with the failure when it completes.
        failed_.emplace_back(entry.picture, reply.status);
        data = kNoResult;
    }
    control_.ReleaseBuffers(entry.task, entry.part, data);
    if (!control_.IsPictureComplete(entry.task, data))
        return false;
    control_.RetirePicture(lastPicture >= 0 && control_.GetCompletedCount(entry.task) == lastPicture + 1);
    control_.TakeFinishedOutput(&result.stream, &result.recon);
    control_.TakeFinishedInput(&result.input, &result.record);
    uint32_t failure = 0;
    for (auto it = failed_.begin(); it != failed_.end();) {
        if (it->first == reported_) {
            failure |= it->second;
            it = failed_.erase(it);
        } else {
            ++it;
        }
    }
    if (failure) {
        // Nothing of a failed picture goes out: its stream buffer and local
        // decoded picture return to the free lists at once.
        control_.SupplyBuffers(nullptr, nullptr, result.recon, result.stream);
        result.stream = nullptr;
        result.recon = nullptr;
        result.status = failure;
    }
    result.ready = (result.stream ? 1u : 0u) | (result.recon ? 2u : 0u);
    ++reported_;
    return true;
}

void MpxTaskDispatcher::Drain(int32_t lastPicture, std::vector<MpxTaskResult>* results)
{
    MpxTaskResult r;
    while (!outstanding_.empty())
        if (TakeReply(lastPicture, r) && results)
            results->push_back(r);
}

} // namespace tvcore
