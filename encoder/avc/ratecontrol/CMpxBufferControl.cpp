#include "CMpxBufferControl.h"

#include "CAvcBufferControl.h"
#include "CAvcBufferControl_INTRA.h"
#include "CAvcBufferControl_x86.h"
#include "AlignedBlock.h"

namespace tvcore {

uint32_t CMpxBufferControl::Initialize(const MpxMemoryPlan*, const MpxTaskTable*)
{
    m_endPoint = -2;
    m_outputRecon = 1;
    return 0;
}

void CMpxBufferControl::NextParameterBlock(int32_t, void**) {}
void CMpxBufferControl::AcquireBuffers(int32_t, uint64_t*, int32_t*) {}
void CMpxBufferControl::SupplyBuffers(void*, void*, void*, void*) {}
int32_t CMpxBufferControl::ReleaseBuffers(int32_t, int32_t, const int32_t*) { return 0; }
void CMpxBufferControl::MarkTaskDone(int32_t) {}
void CMpxBufferControl::RetirePicture(int32_t) {}
int32_t CMpxBufferControl::NextReadyTask() { return 0; }
int32_t CMpxBufferControl::PendingMask() { return 0; }
int32_t CMpxBufferControl::GetCompletedCount(int32_t) { return 0; }
int32_t CMpxBufferControl::GetPartIndex(int32_t) { return 0; }
int32_t CMpxBufferControl::GetTaskVariant(int32_t) { return 0; }
int32_t CMpxBufferControl::IsPictureComplete(int32_t, const int32_t*) { return 0; }
void CMpxBufferControl::SetEndPoint(int32_t lastPicture) { m_endPoint = lastPicture; }
int32_t CMpxBufferControl::IsTaskActive(int32_t) { return 0; }

void CMpxBufferControl::TakeFinishedInput(void** inputPicture, void** inputRecord)
{
    *inputPicture = m_doneInputPictures.Take();
    *inputRecord = m_doneInputRecords.Take();
}

void CMpxBufferControl::TakeFinishedOutput(void** streamBuffer, void** reconPicture)
{
    *streamBuffer = m_doneStreamBuffers.Take();
    *reconPicture = m_doneReconPictures.Take();
}

int32_t CMpxBufferControl::PendingOutputCount()
{
    return m_doneReconPictures.count > m_doneStreamBuffers.count ? m_doneReconPictures.count
                                                                  : m_doneStreamBuffers.count;
}

void CMpxBufferControl::FlushHeldPictures()
{
    if (!m_outputRecon)
        return;
    for (int32_t n = m_refReconPictures.count; n > 0; --n)
        m_doneReconPictures.Append(m_refReconPictures.Take());
}

MpxBufferControlKind BufferControlKindForMode(int32_t encodingMode)
{
    if ((encodingMode >= 0 && encodingMode <= 8) || encodingMode == 256)
        return MpxBufferControlKind::X86;
    if (encodingMode == 16)
        return MpxBufferControlKind::Intra;
    return MpxBufferControlKind::General;
}

CMpxBufferControl* CreateBufferControl(int32_t encodingMode)
{
    switch (BufferControlKindForMode(encodingMode)) {
    case MpxBufferControlKind::X86:
        return AlignedNew<CAvcBufferControl_x86>();
    case MpxBufferControlKind::Intra:
        return AlignedNew<CAvcBufferControl_INTRA>();
    default:
        return AlignedNew<CAvcBufferControl>();
    }
}

void DestroyBufferControl(CMpxBufferControl* control) { AlignedDelete(control); }

} // namespace tvcore
