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

    void RetirePicture(int32_t last) override;

private:
    void AcquireStage(int32_t task, uint64_t* out, int32_t* outStatus) override;
    int32_t ReleaseStage(int32_t task, const int32_t* r) override;
    void CommitPicture(const int32_t* r) override;
    void PrepareRerunF() override;
};

} // namespace tvcore
