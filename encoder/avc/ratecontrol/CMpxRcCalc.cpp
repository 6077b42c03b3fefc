#include "CMpxRcCalc.h"

#include <cmath>
#include <new>

#include "MpxRcController.h"

namespace tvcore {

uint32_t CMpxRcCalc::Init()
{
    status = 0;
    func.reset(new (std::nothrow) CMpxRcCalcFunc);
    if (!func)
        status |= 0x81000000u;
    return status;
}

uint32_t CMpxRcCalc::ComputePictureStep(const MpxRcController& ctl, MpxRcHistory& pending, MpxRcGopState& gop,
                                        MpxRcPicturePlan& plan, int extraBits, MpxRcTime periodStart, int maxStep)
{
    ctl.ComputePictureStep(pending, gop, plan, extraBits, periodStart, maxStep);
    return status;
}

uint32_t CMpxRcCalc::UpdateAfterPicture(const MpxRcController& ctl, MpxRcHistory& pending, MpxRcGopState& gop,
                                        MpxRcPicturePlan& plan, int bits, int textureBits, int headerBits,
                                        int64_t deduct, int64_t streamDeduct, int /*flag*/)
{
    return uint32_t(ctl.UpdateAfterPicture(pending, gop, plan, bits, textureBits, headerBits, deduct, streamDeduct)) |
           status;
}

uint32_t CMpxRcCalc::AdjustStepForBuffer(const MpxRcController& ctl, MpxRcHistory& pending, MpxRcGopState& gop,
                                         MpxRcPicturePlan& plan, MpxRcBufferGuard& guard, int bits, double& step,
                                         int& raised, int maxStep)
{
    return uint32_t(ctl.AdjustStepForBuffer(pending, gop, plan, guard, bits, step, raised, maxStep));
}

uint32_t CMpxRcCalcRateAssign::Init()
{
    status = 0;
    func.reset(new (std::nothrow) CMpxRcCalcFuncRateAssign);
    if (!func)
        status |= 0x81000000u;
    return status;
}

uint32_t CMpxRcCalcXavcIntra::Init()
{
    func.reset();
    return 0;
}

uint32_t CMpxRcCalcXavcIntra::ComputePictureStep(const MpxRcController& ctl, MpxRcHistory& pending,
                                                 MpxRcGopState& gop, MpxRcPicturePlan& /*plan*/, int /*extraBits*/,
                                                 MpxRcTime /*periodStart*/, int /*maxStep*/)
{
    const MpxRcHistoryEntry* e = pending.Held(0);
    const MpxPictureInfo& cfg = ctl.cfg;
    // Without a picture or a class size there is no step to derive: the
    // previous one stands rather than a division by zero.
    if (!e || cfg.mbCount <= 0 || cfg.intraFrameBytes <= 0)
        return 0x8720F1u;
    const double m = cfg.mbCount, B = cfg.intraFrameBytes;
    const double k = cfg.chromaFormat == 1 ? 1.0 : 2.0;
    const double n = cfg.chromaFormat == 1 ? 0.75 * m : m;
    const double activity = double(e->lumaActivity) + k * double(e->chromaActivity);
    const double ratio = 57.141728395061726 / (B / m) * activity / n / 1496.1 / 0.625;
    if (!std::isfinite(ratio))
        return 0x8720F1u;
    gop.step = gop.pictureStep = ratio;
    return 0;
}

} // namespace tvcore
