// The task realizer: unit 0 of the pipeline. It takes the core's messages
// from the master queue and answers each picture with one reply, in order.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "AvcIntraCodingPlan.h"
#include "CMpxEncCore_C.h"
#include "TaskRuntime.h"

namespace tvcore {

class CMpxBufferControl;

class MpxWorker : public CTQRWorker {};

class CMpxTaskRealizer : public MpxWorker {
public:
    ~CMpxTaskRealizer() override;

    // Bind (kind 0) answers at once; any other request runs the loop until
    // the core stops it.
    uint32_t HandleRequest(MpxMsgPayload& reply, const MpxMsgPayload* request) override;

    const CMpxBufferControl* BufferControl() const { return bufferControl_; }

protected:
    // The buffer control this realizer schedules with, or null when it has
    // none; the realizer owns what it answers.
    virtual CMpxBufferControl* CreateBufferControl() { return nullptr; }
    // Bind: looks the memory rows up and makes a new buffer control; 0, or
    // 0x81000000 when there is none.
    uint32_t Bind();
    void DropBufferControl();

    // Buffer control: output buffers a message brings back join the free
    // lists; pictures wait in order until the buffers their replies need
    // are free.
    void TakeBuffers(const MasterMessage& request);
    void AnswerReady();
    virtual bool CanAnswer(const MasterMessage& request) const;
    // Answers one picture request.
    virtual void RunPicture(const MasterMessage& request, MasterMessage& reply) = 0;
    // The sequence starts again (set-up message): the pool's buffers are free.
    virtual void StartSequence();

    void* settingsReference_ = nullptr;
    void* graph_ = nullptr;
    CMpxBufferControl* bufferControl_ = nullptr;
    std::deque<MasterMessage> waiting_;
    std::vector<uint8_t*> freeStreams_;
    std::vector<CMpxP16Frame*> freeReconstructions_;
};

class AvcIntraStageRunner;

class CAvcTaskRealizer : public CMpxTaskRealizer {
public:
    explicit CAvcTaskRealizer(const AvcIntraCodingPlan* plan);
    ~CAvcTaskRealizer() override;

    static CTQRWorker* Construct(void* block, void* context);
    static void Destroy(CTQRWorker* unit);

protected:
    // The variant the plan's encoding mode selects.
    CMpxBufferControl* CreateBufferControl() override;
    // In an intra set-up the stage tasks code the picture, on the workers,
    // into a stream buffer (and a reconstruction buffer when the pool has
    // them); a task's failure fails that picture alone. Set-ups whose units
    // come later answer with an encoding error and no access unit. The end
    // marker carries the last-output flag.
    void RunPicture(const MasterMessage& request, MasterMessage& reply) override;
    bool CanAnswer(const MasterMessage& request) const override;
    void StartSequence() override;

private:
    bool Coding() const;

    const AvcIntraCodingPlan* plan_;
    std::unique_ptr<AvcIntraStageRunner> stages_;
};

} // namespace tvcore
