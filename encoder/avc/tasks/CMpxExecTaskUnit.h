// The base of every pipeline task unit: binds the unit to its entry of the
// task graph, runs the unit's steps for a picture in a fixed order, splits a
// request over the unit's copies and parts and gathers their replies, and
// forwards a setup request along the chain of units. A task supplies the
// four steps.
#pragma once

#include <cstdint>

#include "CMpxEncCore_C.h"
#include "MpxWorkerCache.h"
#include "TaskRuntime.h"

namespace tvcore {

// The leading fields of a run message's payload.
struct TaskRequest {
    uint8_t partInfo; // low nibble: parts of the split; high nibble: this part (0 first)
    uint8_t subIndex; // copy of the addressed unit
    uint8_t unitId;
    uint8_t kind; // 0 bind, 1 picture, 3 no-op, 4 setup
    uint32_t sequence;
    uint8_t reserved[8];
    void* settings; // setup requests
    void* picture;  // picture requests; null without a picture
    uint8_t taskFields[80];
};
static_assert(sizeof(TaskRequest) == 112, "task request");

struct TaskReply {
    uint32_t id; // 0x05000000 | unit << 16 | sub << 8
    uint32_t sequence;
    uint32_t result; // OR of the step results and of every gathered reply
    uint8_t taskFields[32];
};

enum : uint8_t { kTaskBind = 0, kTaskPicture = 1, kTaskNoOp = 3, kTaskSetup = 4 };

class CMpxExecTaskUnit : public CTQRWorker {
public:
    explicit CMpxExecTaskUnit(int32_t unitIndex) : unitIndex_(unitIndex) {}
    uint32_t HandleRequest(MpxMsgPayload& reply, const MpxMsgPayload* request) override;

    int32_t UnitIndex() const { return unitIndex_; }
    int32_t PictureCount() const { return pictureCount_; }
    bool IsSetUp() const { return setUp_ != 0; }
    uint32_t StepFlags() const { return stepFlags_; }

protected:
    // Step results are error bits, 0 for success; the base bodies of Setup
    // and Execute set every bit.
    virtual uint32_t Setup(TaskRequest&) { return 0xFFFFFFFFu; }
    virtual uint32_t Execute(TaskReply&, TaskRequest&) { return 0xFFFFFFFFu; }
    virtual uint32_t PreExecute(TaskReply&, TaskRequest&) { return 0; }
    virtual uint32_t PostExecute(TaskReply&, TaskRequest&) { return 0; }

    // bit 0 PreExecute, bit 1 Execute, bit 2 PostExecute; a step may clear
    // bits for the requests that follow, until the next bind.
    uint32_t stepFlags_ = 0;
    const TaskGraphEntry* graph_ = nullptr;
    int32_t mode_ = 0, copyCount_ = 0, partCount_ = 0, chainedUnit_ = 0;

    // Posts a copy of the request to worker id (copy << 8 | unit index)
    // into the next result slot; Gather waits for every posted one and
    // returns their results ORed.
    void Post(const TaskRequest& request, int32_t workerId);
    uint32_t Gather();

private:
    void Bind();
    uint32_t RunPicture(TaskReply& reply, TaskRequest& request);
    uint32_t RunSetup(TaskRequest& request);
    uint32_t ReplyId(uint8_t subIndex) const;

    int32_t unitIndex_;
    int32_t pictureCount_ = 0;
    int32_t setUp_ = 0;
    struct Slot {
        MpxMsgPayload reply;
        CTQRPromise_TP* promise;
    };
    Slot slots_[128] = {};
    int32_t pendingCount_ = 0;
    MpxWorkerCache workers_;
};

// Two channels that fire every n counted pictures (or on a flag, mode 0),
// for the periodic refresh events of the analysis tasks.
struct MpxPeriodicRefresh {
    uint32_t modeA = 0, modeB = 0, periodA = 0, periodB = 0, countA = 0, countB = 0, fireA = 0, fireB = 0;

    // Each packed word: mode in the low byte, period in the second byte.
    void Init(uint32_t packedA, uint32_t packedB);
    // Once per picture: event2 is what mode 2 counts on, event1 what mode 1
    // counts on; mode 4 counts every call and mode 0 fires on bit 1 of flags.
    void Advance(uint32_t flags, int32_t event2, int32_t event1);
};

} // namespace tvcore
