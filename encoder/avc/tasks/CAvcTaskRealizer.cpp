#include "CAvcTaskRealizer.h"

#include <new>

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
        settingsReference_ = runtime->MemoryRow(kRowPool);
        graph_ = runtime->MemoryRow(kRowGraph);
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
            RunPicture(m, r);
            out.Push(ToPayload(r));
            break;
        case 3:
            out.Push(ToPayload(r));
            reply = ToPayload(answer);
            return 0;
        case 4:
            out.Push(ToPayload(r));
            break;
        default:
            break;
        }
    }
}

CTQRWorker* CAvcTaskRealizer::Construct(void* block, void*)
{
    return block ? new (block) CAvcTaskRealizer() : nullptr;
}

void CAvcTaskRealizer::Destroy(CTQRWorker* unit)
{
    if (unit)
        unit->~CTQRWorker();
}

void CAvcTaskRealizer::RunPicture(const MasterMessage& request, MasterMessage& reply)
{
    auto* record = static_cast<MpxPictureRecord*>(request.second);
    if (request.first && record) {
        // The first field of a pair hands back its record only; the frame
        // returns with the second.
        const bool firstOfPair = (record->structureWord & 1) && (record->code == 1 || record->code == 3);
        reply.fourth = record;
        reply.third = firstOfPair ? nullptr : request.first;
        // No access unit comes of it: the caller hears so from GetResult
        // rather than waiting for output that never arrives.
        reply.result = TVENC_ERR_ENCODING;
    }
    reply.lastOutput = request.flags & 1;
}

} // namespace tvcore
