// Buffer control: the ledger of the pipeline's working memory. The task
// realizer asks it which task may run next, takes a task's buffer set with
// AcquireBuffers, gives it back with ReleaseBuffers when the task reports,
// retires finished pictures and collects what goes back to the caller. Used
// on the realizer's scheduling thread only.
#pragma once

#include <cstdint>

#include "MpxBufferRings.h"
#include "MpxMemoryPlan.h"

namespace tvcore {

// Pipeline task numbers as buffer control names them.
enum MpxTaskNo : int32_t {
    TaskA = 6,
    TaskE = 7,
    TaskM = 8,
    TaskG = 9,
    TaskDZ = 10,
    TaskY = 11,
    TaskK = 12,
    TaskJ = 13,
    TaskQO = 14,
    TaskN = 15,
    TaskF = 16,
    TaskI = 17,
    TaskCH = 18,
};

constexpr int kBufferControlTasks = 19;

class CMpxBufferControl {
public:
    CMpxBufferControl() = default;
    CMpxBufferControl(const CMpxBufferControl&) = delete;
    CMpxBufferControl& operator=(const CMpxBufferControl&) = delete;
    virtual ~CMpxBufferControl() = default;

    virtual uint32_t Initialize(const MpxMemoryPlan* plan, const MpxTaskTable* tasks);
    virtual void NextParameterBlock(int32_t task, void** out);
    // out: the caller's twelve-word area; words a task does not hand out
    // keep what the caller had there.
    virtual void AcquireBuffers(int32_t task, uint64_t* out, int32_t* outStatus);
    virtual void SupplyBuffers(void* inputPicture, void* inputRecord, void* returnedRecon,
                               void* returnedStreamBuffer);
    virtual int32_t ReleaseBuffers(int32_t task, int32_t part, const int32_t* result);
    virtual void MarkTaskDone(int32_t task);
    virtual void RetirePicture(int32_t last);
    virtual int32_t NextReadyTask();
    virtual int32_t PendingMask();
    virtual int32_t GetCompletedCount(int32_t task);
    virtual int32_t GetPartIndex(int32_t task);
    virtual int32_t GetTaskVariant(int32_t task);
    virtual int32_t IsPictureComplete(int32_t task, const int32_t* result);
    virtual void SetEndPoint(int32_t lastPicture);
    virtual void TakeFinishedInput(void** inputPicture, void** inputRecord);
    virtual void TakeFinishedOutput(void** streamBuffer, void** reconPicture);
    virtual int32_t PendingOutputCount();
    virtual void FlushHeldPictures();
    virtual int32_t IsTaskActive(int32_t task);

    // Read access for the realizer's log and the tests.
    int32_t EndPoint() const { return m_endPoint; }

    MpxRing<void*> m_inputRecords;
    MpxRing<void*> m_inputPictures;
    MpxRing<void*> m_freeReconPictures;
    MpxRing<void*> m_freeStreamBuffers;
    MpxRing<void*> m_refReconPictures;
    MpxRing<void*> m_doneInputRecords;
    MpxRing<void*> m_doneInputPictures;
    MpxRing<void*> m_doneReconPictures;
    MpxRing<void*> m_doneStreamBuffers;
    int32_t m_endPoint = -2;
    int32_t m_outputRecon = 0;
};

enum class MpxBufferControlKind { General, Intra, X86 };

// The variant an encoding mode uses: modes 0 to 8 and 256 the x86 one, 16
// the intra one, every other mode the general one.
MpxBufferControlKind BufferControlKindForMode(int32_t encodingMode);

// Allocated 32-byte aligned and constructed empty; null when memory is
// short. Destroy with DestroyBufferControl.
CMpxBufferControl* CreateBufferControl(int32_t encodingMode);
void DestroyBufferControl(CMpxBufferControl* control);

} // namespace tvcore
