// Buffer control of the general (long-GOP) encoding modes: tasks A, E, M,
// G, DZ, K, J, I and F, reference windows, rerun stashes and reruns.
#pragma once

#include "CAvcBufferControlCommon.h"

namespace tvcore {

class CAvcBufferControl : public CAvcBufferControlCommon {
public:
    CAvcBufferControl() : CAvcBufferControlCommon(MpxBufferControlKind::General) {}

    void RetirePicture(int32_t last) override;

private:
    void AcquireStage(int32_t task, uint64_t* out, int32_t* outStatus) override;
    int32_t ReleaseStage(int32_t task, const int32_t* r) override;
    void CommitPicture(const int32_t* r) override;
};

} // namespace tvcore
