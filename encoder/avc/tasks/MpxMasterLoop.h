// The realizer's master loop over the core's queues: picture requests go to
// the buffer control, ready tasks to the workers, finished pictures back to
// the core as results; a stop drains what is in flight, a restart starts
// the sequence again. Runs on the realizer's thread only.
#pragma once

#include <cstdint>

#include "CMpxEncCore_C.h"
#include "MpxTaskDispatcher.h"
#include "RingQueues.h"

namespace tvcore {

constexpr int32_t kLastPictureUnknown = -999;
// Result kinds the loop posts, beside the picture results.
constexpr uint32_t kResultPicture = kMsgReply | (1u << 16);
constexpr uint32_t kResultStop = kMsgReply | (3u << 16);
constexpr uint32_t kResultStart = kMsgReply | (4u << 16);

class MpxMasterLoop {
public:
    using Queue = TCQueueSync_ExtMem<MpxMsgPayload>;
    MpxMasterLoop(Queue& requests, Queue& results, CMpxBufferControl& control, MpxTaskDispatcher& dispatch);

    // Initialises every task in use and posts the start result (picture 0)
    // with the OR of the failed answers; answers that status.
    uint32_t StartSequence();
    // Until a stop request: answers the last status. Every task in flight
    // has been taken when it returns.
    uint32_t Run();

    int32_t LastPicture() const { return last_; }

private:
    void Handle(const MasterMessage& m);
    void Post(const MpxTaskResult& r);
    void TakeOne();
    void ReportEnd();

    Queue& requests_;
    Queue& results_;
    CMpxBufferControl& control_;
    MpxTaskDispatcher& dispatch_;
    int32_t last_ = kLastPictureUnknown; // the stream's last picture index
    int32_t added_ = 0;                  // pictures handed to the buffer control
    bool accepting_ = true;
    bool endReported_ = false;
    bool startReported_ = false;
    uint32_t status_ = 0;
};

} // namespace tvcore
