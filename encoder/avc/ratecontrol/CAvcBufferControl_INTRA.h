// Buffer control of the intra encoding mode: tasks A, E, M, J, QO, I and F.
// No reference window and no rerun stashes: a rerun runs again on the
// current sets with another recon picture and stream buffer, taken through
// two small exchange rings.
#pragma once

#include "CAvcBufferControlCommon.h"

namespace tvcore {

class CAvcBufferControl_INTRA : public CAvcBufferControlCommon {
public:
    CAvcBufferControl_INTRA() : CAvcBufferControlCommon(MpxBufferControlKind::Intra) {}

    void AcquireBuffers(int32_t task, uint64_t* out, int32_t* outStatus) override;
    int32_t ReleaseBuffers(int32_t task, int32_t part, const int32_t* result) override;
    void RetirePicture(int32_t last) override;
    int32_t NextReadyTask() override;
    int32_t IsTaskActive(int32_t task) override;

private:
    bool Chosen(int32_t task, uint32_t ready) const { return m_taskState[task] == ready || m_rerunState[task] == 1; }
    void HandOnRerun(int32_t task, int32_t next);
};

} // namespace tvcore
