// The task realizer's dispatch machinery: every task the buffer control
// marks ready goes to its unit on a free worker, replies are taken in the
// order they come, and each finished picture becomes one result for the
// core. The realizer's thread is the only user.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "CMpxBufferControl.h"
#include "MpxWorkerCache.h"
#include "TaskRuntime.h"

namespace tvcore {

constexpr int kMaxOutstandingTasks = 128;
constexpr uint32_t kTaskFailed = 0x800000; // status bit of a failed task

// Message words shared by the realizer and the task units.
enum : uint32_t {
    kTaskRun = 0x1000000,
    kTaskInitialise = 0x4000000,
    kTaskReply = 0x5000000,
};

// One picture's outcome for the core.
struct MpxTaskResult {
    int32_t picture = 0;
    uint32_t status = 0;
    void* stream = nullptr;
    void* recon = nullptr;
    void* input = nullptr;  // the input picture handed back (free slot)
    void* record = nullptr; // its picture record
    uint32_t ready = 0;     // bit 0 stream, bit 1 local decoded picture
    uint32_t end = 0;
};

// A task reply as units write it: word 0 class and task, word 2 status,
// words 3 to 6 the result record the buffer control reads.
struct MpxTaskReply {
    uint32_t word0, word1, status;
    int32_t result[4];
};

MpxMsgPayload MakeTaskReply(int32_t task, int32_t instance, uint32_t status, const int32_t* result);
MpxTaskReply ReadTaskReply(const MpxMsgPayload& reply);

class MpxTaskDispatcher {
public:
    MpxTaskDispatcher(CTQRRuntime_TP& runtime, CMpxBufferControl& control);

    // The unit of a task id (type | instance << 8), cached after the first
    // lookup; a full cache still answers.
    CTQRWorker* FindTaskUnit(int32_t id);
    // Sends every task type in use its initialising message and waits for
    // the answers; the OR of the failed answers' status words.
    uint32_t StartSequence();
    // Dispatches every ready task; the number dispatched. A task whose unit
    // does not exist completes as failed.
    int DispatchReady();
    int Outstanding() const { return int(outstanding_.size()); }
    // Waits for one reply and completes its task. True when it finished a
    // picture (or failed one): result is then that picture's report.
    // lastPicture: the stream's last picture index, or below 0 while unknown.
    bool TakeReply(int32_t lastPicture, MpxTaskResult& result);
    // Waits for every task in flight, completing each.
    void Drain(int32_t lastPicture, std::vector<MpxTaskResult>* results);
    int32_t PicturesReported() const { return reported_; }

private:
    struct Entry {
        int32_t task, part;
        int32_t picture; // the picture value the task was sent with
        MpxMsgPayload message;
        CTQRPromise_TP* promise;
    };
    bool Complete(const Entry& entry, const MpxTaskReply& reply, int32_t lastPicture, MpxTaskResult& result);

    CTQRRuntime_TP& runtime_;
    CMpxBufferControl& control_;
    std::vector<Entry> outstanding_;
    MpxWorkerCache workers_;
    int32_t reported_ = 0;
    // Pictures with a failed task, and the status they are reported with.
    std::vector<std::pair<int32_t, uint32_t>> failed_;
};

} // namespace tvcore
