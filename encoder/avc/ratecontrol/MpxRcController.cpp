#include "MpxRcController.h"

#include <initializer_list>

namespace tvcore {

void MpxRcController::Init(MpxRcController& c)
{
    MpxPictureInfo::Init(c.cfg);
    MpxPictureInfo::Init(c.baseCfg);
    MpxRcEngine::Init(c.engine);
    c.engineState = kEngineReset;
    for (MpxRcHistory* h : {&c.pending, &c.done}) {
        for (MpxRcHistoryEntry& e : h->entries)
            MpxRcHistoryEntry::Init(e);
        h->capacity = 0;
        h->Clear();
    }
    for (MpxRcHistoryEntry& e : c.preload)
        MpxRcHistoryEntry::Init(e);
    ResetState(c);
    MpxRcQpOffsetState::Clear(c.qpOffsets);
}

void MpxRcController::Release(MpxRcController& c)
{
    while (c.pending.PopFront()) {
    }
    while (c.done.PopFront()) {
    }
    c.extraBlock.reset();
    MpxRcEngine::Destroy(c.engine);
}

void MpxRcController::ResetState(MpxRcController& c)
{
    c.state = kInitial;
    c.endReached = 0;
    c.preloadCount = 0;
    // Freed here too: dropping the only owner would lose the block.
    c.extraBlock.reset();
}

void MpxRcController::ResetEngineState(MpxRcController& c)
{
    c.engineState = kEngineReset;
    c.engineAux = 0;
}

} // namespace tvcore
