// The task realizer: unit 0 of the pipeline. It takes the core's messages
// from the master queue and answers each with one reply.
#pragma once

#include "CMpxEncCore_C.h"
#include "TaskRuntime.h"

namespace tvcore {

class MpxWorker : public CTQRWorker {};

class CMpxTaskRealizer : public MpxWorker {
public:
    // Bind (kind 0) answers at once; any other request runs the loop until
    // the core stops it.
    uint32_t HandleRequest(MpxMsgPayload& reply, const MpxMsgPayload* request) override;

protected:
    // Answers one picture request.
    virtual void RunPicture(const MasterMessage& request, MasterMessage& reply) = 0;

    void* settingsReference_ = nullptr;
    void* graph_ = nullptr;
};

class CAvcTaskRealizer : public CMpxTaskRealizer {
public:
    static CTQRWorker* Construct(void* block, void* context);
    static void Destroy(CTQRWorker* unit);

protected:
    // Until the coding stages exist: each picture comes back as finished
    // with its input frame and record, no access unit and an encoding error;
    // the end marker carries the last-output flag.
    void RunPicture(const MasterMessage& request, MasterMessage& reply) override;
};

} // namespace tvcore
