// Buffer control of encoding modes 0 to 8 and 256: the general pipeline
// with task Y between tasks DZ and K, an analysis record and an extra 8-bit
// picture with every picture, and the recon picture taken by task M.
#pragma once

#include "CAvcBufferControlCommon.h"

namespace tvcore {

class CAvcBufferControl_x86 : public CAvcBufferControlCommon {
public:
    CAvcBufferControl_x86() : CAvcBufferControlCommon(MpxBufferControlKind::X86) {}

    void RetirePicture(int32_t last) override;

private:
    void AcquireStage(int32_t task, uint64_t* out, int32_t* outStatus) override;
    int32_t ReleaseStage(int32_t task, const int32_t* r) override;
    void CommitPicture(const int32_t* r) override;
    // Non-reference pictures go to the caller in picture order: inserted
    // where they belong, or appended when the position lies outside.
    void OutputAt(int64_t position, void* picture);
};

} // namespace tvcore
