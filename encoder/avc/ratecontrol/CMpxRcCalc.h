// The strategies of the rate model: the general long-GOP model, the same
// with rate assignment, and the closed formula of XAVC Intra. The engine
// owns the one its stream was set up with.
#pragma once

#include <cstdint>
#include <memory>

#include "MpxRcRecords.h"
#include "MpxRcTargets.h"

namespace tvcore {

struct MpxRcController;

// Marks of the model variant a calculator was built for.
class CMpxRcCalcFunc_BASE {
public:
    virtual ~CMpxRcCalcFunc_BASE() = default;
};
class CMpxRcCalcFunc : public CMpxRcCalcFunc_BASE {};
class CMpxRcCalcFuncRateAssign : public CMpxRcCalcFunc {};

class CMpxRcCalc {
public:
    virtual ~CMpxRcCalc() = default;
    virtual uint32_t Init();
    virtual uint32_t ComputePictureStep(const MpxRcController& ctl, MpxRcHistory& pending, MpxRcGopState& gop,
                                        MpxRcPicturePlan& plan, int extraBits, MpxRcTime periodStart, int maxStep);
    virtual uint32_t UpdateAfterPicture(const MpxRcController& ctl, MpxRcHistory& pending, MpxRcGopState& gop,
                                        MpxRcPicturePlan& plan, int bits, int textureBits, int headerBits,
                                        int64_t deduct, int64_t streamDeduct, int flag);
    // Result bit 0: the step was raised.
    virtual uint32_t AdjustStepForBuffer(const MpxRcController& ctl, MpxRcHistory& pending, MpxRcGopState& gop,
                                         MpxRcPicturePlan& plan, MpxRcBufferGuard& guard, int bits, double& step,
                                         int& raised, int maxStep);

    uint32_t status = 0;
    std::unique_ptr<CMpxRcCalcFunc_BASE> func;
};

class CMpxRcCalcRateAssign : public CMpxRcCalc {
public:
    uint32_t Init() override;
};

class CMpxRcCalcXavcIntra : public CMpxRcCalc {
public:
    uint32_t Init() override;
    // The step from the picture's activity and the class's fixed size.
    uint32_t ComputePictureStep(const MpxRcController& ctl, MpxRcHistory& pending, MpxRcGopState& gop,
                                MpxRcPicturePlan& plan, int extraBits, MpxRcTime periodStart, int maxStep) override;
};

} // namespace tvcore
