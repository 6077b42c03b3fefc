#include "MpxMasterLoop.h"

namespace tvcore {

MpxMasterLoop::MpxMasterLoop(Queue& requests, Queue& results, CMpxBufferControl& control,
                             MpxTaskDispatcher& dispatch)
    : requests_(requests), results_(results), control_(control), dispatch_(dispatch)
{
}

uint32_t MpxMasterLoop::StartSequence()
{
    endReported_ = false;
    const uint32_t status = dispatch_.StartSequence();
    startReported_ = true;
    MasterMessage r{};
    r.kind = kResultStart;
    r.result = status;
    results_.Push(ToPayload(r));
    return status;
}

void MpxMasterLoop::Handle(const MasterMessage& m)
{
    switch (m.kind >> 24) {
    case 1:
        if (last_ == kLastPictureUnknown && (m.flags & 1)) {
            last_ = (!m.first && !m.second) ? added_ - 1 : added_;
            control_.SetEndPoint(last_);
        }
        // A request brings the next input and gives back what the caller
        // is done with: the stream buffer and local decoded picture.
        control_.SupplyBuffers(m.first, m.second, m.fourth, m.third);
        if (m.first)
            ++added_;
        break;
    case 3:
        accepting_ = false;
        break;
    case 4:
        status_ = StartSequence();
        added_ = 0;
        last_ = kLastPictureUnknown;
        break;
    default:
        break;
    }
}

void MpxMasterLoop::Post(const MpxTaskResult& r)
{
    MasterMessage m{};
    m.kind = kResultPicture;
    m.sequence = uint32_t(r.picture);
    m.result = r.status;
    m.first = r.stream;
    m.second = r.recon;
    m.third = r.input;
    m.fourth = r.record;
    m.flags = r.ready;
    m.lastOutput = r.end;
    if (r.status)
        status_ = r.status;
    results_.Push(ToPayload(m));
}

void MpxMasterLoop::TakeOne()
{
    MpxTaskResult r;
    if (dispatch_.TakeReply(last_, r))
        Post(r);
}

void MpxMasterLoop::ReportEnd()
{
    control_.FlushHeldPictures();
    MpxTaskResult r;
    r.picture = -1;
    control_.TakeFinishedOutput(&r.stream, &r.recon);
    control_.TakeFinishedInput(&r.input, &r.record);
    r.ready = (r.stream ? 1u : 0u) | (r.recon ? 2u : 0u);
    r.end = control_.PendingOutputCount() == 0 ? 1u : 0u;
    Post(r);
    endReported_ = r.end != 0;
}

uint32_t MpxMasterLoop::Run()
{
    bool wait = true;
    for (;;) {
        MpxMsgPayload p;
        if (wait) {
            requests_.Pop(p);
            Handle(FromPayload(p));
        }
        while (requests_.TryPop(p))
            Handle(FromPayload(p));
        wait = false;
        if (!accepting_) {
            // Nothing is left behind on a worker: every task in flight
            // reports before the loop ends.
            while (dispatch_.Outstanding() > 0)
                TakeOne();
            MasterMessage r{};
            r.kind = kResultStop;
            r.result = status_;
            results_.Push(ToPayload(r));
            startReported_ = false;
            return status_;
        }
        dispatch_.DispatchReady();
        if (dispatch_.Outstanding() == 0) {
            if (last_ != kLastPictureUnknown && last_ + 1 == dispatch_.PicturesReported() && !endReported_)
                ReportEnd();
            wait = true;
            continue;
        }
        TakeOne();
    }
}

} // namespace tvcore
