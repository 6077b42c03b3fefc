#include "CAvcTaskRealizer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "AvcIntraStages.h"
#include "CMpxBufferControl.h"

namespace tvcore {

uint32_t CMpxTaskRealizer::HandleRequest(MpxMsgPayload& reply, const MpxMsgPayload* request)
{
    if (!request)
        return 0;
    const MasterMessage first = FromPayload(*request);
    MasterMessage answer{};
    answer.kind = kMsgReply;
    answer.sequence = first.sequence;
    if ((first.kind >> 24) == 0) {
        answer.result = Bind();
        reply = ToPayload(answer);
        return 0;
    }
    auto& in = runtime->RealizerRequests();
    auto& out = runtime->RealizerReplies();
    for (;;) {
        MpxMsgPayload p;
        in.Pop(p);
        const MasterMessage m = FromPayload(p);
        const uint32_t kind = m.kind >> 24;
        MasterMessage r{};
        r.kind = kMsgReply | (kind << 16);
        r.sequence = m.sequence;
        switch (kind) {
        case 1:
            TakeBuffers(m);
            waiting_.push_back(m);
            AnswerReady();
            break;
        case 3:
            // Pictures still waiting for buffers are dropped with the sequence;
            // the next boot binds again and makes a new buffer control.
            waiting_.clear();
            DropBufferControl();
            out.Push(ToPayload(r));
            reply = ToPayload(answer);
            return 0;
        case 4:
            StartSequence();
            out.Push(ToPayload(r));
            break;
        default:
            break;
        }
    }
}

CMpxTaskRealizer::~CMpxTaskRealizer() { DropBufferControl(); }

uint32_t CMpxTaskRealizer::Bind()
{
    settingsReference_ = runtime ? runtime->MemoryRow(kRowPool) : nullptr;
    graph_ = runtime ? runtime->MemoryRow(kRowGraph) : nullptr;
    DropBufferControl();
    bufferControl_ = CreateBufferControl();
    if (!bufferControl_) {
        status |= kBufferControlAllocFailed;
        return kBufferControlAllocFailed;
    }
    return 0;
}

void CMpxTaskRealizer::DropBufferControl()
{
    DestroyBufferControl(bufferControl_);
    bufferControl_ = nullptr;
}

void CMpxTaskRealizer::StartSequence()
{
    waiting_.clear();
    freeStreams_.clear();
    freeReconstructions_.clear();
    const auto* pool = static_cast<const PicturePool*>(settingsReference_);
    if (!pool)
        return;
    for (int i = 0; i < pool->plan.streamBuffers; ++i)
        freeStreams_.push_back(pool->StreamBuffer(i));
    for (int i = 0; i < pool->plan.reconstructionBuffers; ++i)
        freeReconstructions_.push_back(pool->ReconstructionFrame(i));
}

void CMpxTaskRealizer::TakeBuffers(const MasterMessage& m)
{
    if (m.third)
        freeStreams_.push_back(static_cast<uint8_t*>(m.third));
    if (m.fourth)
        freeReconstructions_.push_back(static_cast<CMpxP16Frame*>(m.fourth));
}

bool CMpxTaskRealizer::CanAnswer(const MasterMessage&) const { return true; }

void CMpxTaskRealizer::AnswerReady()
{
    auto& out = runtime->RealizerReplies();
    while (!waiting_.empty() && CanAnswer(waiting_.front())) {
        const MasterMessage m = waiting_.front();
        waiting_.pop_front();
        MasterMessage r{};
        r.kind = kMsgReply | (1u << 16);
        r.sequence = m.sequence;
        RunPicture(m, r);
        out.Push(ToPayload(r));
    }
}

CAvcTaskRealizer::CAvcTaskRealizer(const AvcIntraCodingPlan* plan) : plan_(plan) {}

CAvcTaskRealizer::~CAvcTaskRealizer() = default;

CTQRWorker* CAvcTaskRealizer::Construct(void* block, void* context)
{
    return block ? new (block) CAvcTaskRealizer(static_cast<const AvcIntraCodingPlan*>(context)) : nullptr;
}

void CAvcTaskRealizer::Destroy(CTQRWorker* unit)
{
    if (unit)
        unit->~CTQRWorker();
}

CMpxBufferControl* CAvcTaskRealizer::CreateBufferControl()
{
    return tvcore::CreateBufferControl(plan_ ? plan_->encodingMode : -999);
}

bool CAvcTaskRealizer::Coding() const { return plan_ && plan_->coding && stages_ && stages_->Status() == 0; }

void CAvcTaskRealizer::StartSequence()
{
    CMpxTaskRealizer::StartSequence();
    if (!plan_ || !plan_->coding)
        return;
    if (!stages_)
        stages_ = std::make_unique<AvcIntraStageRunner>();
    stages_->Start(*plan_);
}

bool CAvcTaskRealizer::CanAnswer(const MasterMessage& m) const
{
    // Only a picture that will be coded needs output buffers.
    if (!m.first || !m.second || !Coding())
        return true;
    const auto* record = static_cast<const MpxPictureRecord*>(m.second);
    if ((record->structureWord & 1))
        return true;
    const auto* pool = static_cast<const PicturePool*>(settingsReference_);
    const bool needsRecon = pool && pool->plan.reconstructionBuffers > 0;
    return !freeStreams_.empty() && (!needsRecon || !freeReconstructions_.empty());
}

void CAvcTaskRealizer::RunPicture(const MasterMessage& request, MasterMessage& reply)
{
    auto* record = static_cast<MpxPictureRecord*>(request.second);
    auto* frame = static_cast<CMpxP16Frame*>(request.first);
    reply.lastOutput = request.flags & 1;
    if (!frame || !record)
        return;
    // The first field of a pair hands back its record only; the frame
    // returns with the second.
    const bool firstOfPair = (record->structureWord & 1) && (record->code == 1 || record->code == 3);
    reply.fourth = record;
    reply.third = firstOfPair ? nullptr : request.first;
    record->codedBytes = 0;
    // Set-ups whose units come later code nothing: the caller hears so from
    // GetResult rather than waiting for output that never arrives.
    reply.result = TVENC_ERR_ENCODING;
    if (!Coding() || (record->structureWord & 1))
        return;
    const auto* pool = static_cast<const PicturePool*>(settingsReference_);
    const bool withRecon = pool && pool->plan.reconstructionBuffers > 0;
    uint8_t* stream = freeStreams_.back();
    freeStreams_.pop_back();
    CMpxP16Frame* recon = nullptr;
    if (withRecon) {
        recon = freeReconstructions_.back();
        freeReconstructions_.pop_back();
    }
    const uint32_t status = stages_->CodePicture(*runtime, *frame, *record, stream,
                                                 pool ? pool->plan.streamBytes : 0, recon);
    // The buffers go back to the core either way; only a coded picture
    // announces an access unit. A failed task fails its picture alone.
    if (status == 0) {
        reply.first = stream;
        reply.second = recon;
        reply.result = 0;
        reply.flags = 1u | (recon ? 2u : 0u);
    } else {
        freeStreams_.push_back(stream);
        if (recon)
            freeReconstructions_.push_back(recon);
    }
}

} // namespace tvcore
