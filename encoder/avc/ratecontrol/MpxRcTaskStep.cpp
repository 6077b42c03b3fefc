// Step operations on a task's own model state, and the engine's read-outs.
#include <algorithm>
#include <cmath>

#include "MpxQpConversions.h"
#include "MpxRcController.h"

namespace tvcore {

int MpxRcEngine::GetStepInfo(MpxRcStepInfo& out) const
{
    out.step = gop.pictureStep;
    out.expectedRate = int(gop.expectedRate);
    out.headroom = std::min(entryScale * gop.pictureStep, double(maxStep)) - gop.pictureStep;
    out.ceiling = maxStep;
    return maxStep;
}

void MpxRcEngine::GetModelState(double out[4]) const
{
    out[0] = gop.step, out[1] = gop.pictureStep, out[2] = gop.expectedRate, out[3] = gop.targetRate;
}

void MpxRcEngine::SetModelState(const double in[4])
{
    gop.step = in[0], gop.pictureStep = in[1], gop.expectedRate = in[2], gop.targetRate = in[3];
}

void MpxRcEngine::SaveModelSet(double out[MpxRcPicturePlan::kModelValues]) const
{
    std::copy(plan.model, plan.model + MpxRcPicturePlan::kModelValues, out);
}

void MpxRcEngine::LoadModelSet(const double in[MpxRcPicturePlan::kModelValues])
{
    std::copy(in, in + MpxRcPicturePlan::kModelValues, plan.model);
}

void MpxRcTaskStepContext::NoteReferenceTimes(MpxRcHistory& history)
{
    for (int i = 0; i < history.count; ++i) {
        const MpxRcHistoryEntry* e = history.Held(i);
        if ((e->pictureType & 3) == 0) {
            lastIStartSeconds = e->startSeconds;
            lastIStartTicks = e->startTicks;
            lastIStartTimeScale = e->startTimeScale;
        }
    }
}

int MpxRcTaskStepContext::AdjustForBuffer(const MpxRcController& ctl, MpxRcHistory& history, MpxRcTaskState& st,
                                          int bits, double& ratio, int& out)
{
    const MpxPictureInfo& cfg = ctl.cfg;
    const int ceiling = ratio <= 362 && st.maxStep > 362 && cfg.limitStepTo51 ? 362 : st.maxStep;
    const double scale = st.entryScale > 0 ? st.entryScale : 1.0;
    double r = std::max(ratio / scale, cfg.minStepRatio);
    NoteReferenceTimes(history);
    st.gop.lastISeconds = lastIStartSeconds;
    st.gop.lastITicks = lastIStartTicks;
    st.gop.lastITimeScale = lastIStartTimeScale;
    int status = 0;
    if (r < ceiling && r >= cfg.minStepRatio) {
        int raised = 0;
        status = ctl.AdjustStepForBuffer(history, st.gop, st.plan, st.guard, bits, r, raised, ceiling);
        out = raised;
        r = std::min(r * scale, double(ceiling));
    }
    ratio = r;
    return status;
}

int MpxRcTaskStepContext::DecideQp(int& qp, int& modelQp, int bits, int codedQp, int modelQpIn, double& scale,
                                   const MpxRcController& ctl, MpxRcHistory& history, MpxRcTaskState& st)
{
    const MpxPictureInfo& cfg = ctl.cfg;
    double g = std::pow(2.0, codedQp / 6.0);
    if (scale < 1)
        g *= scale;
    const double v = std::pow(2.0, modelQpIn / 6.0);
    double t = g;
    int out = 0;
    int r = AdjustForBuffer(ctl, history, st, bits, t, out);
    if (r == 0)
        return 0;
    const double A = std::min(t, cfg.maxStepRatio);
    const int w = MpxStepRatioToQp(A, 51, bitDepthOffset);
    const double stepW = std::pow(2.0, w / 6.0);
    const double C = cfg.limitStepTo51 == 1 && w == 51 ? t : cfg.limitStepTo51 != 0 && w == 51 ? A : stepW;
    qp = w;
    modelQp = MpxStepRatioToQp(C, 101, bitDepthOffset);
    if (g >= stepW && v >= C && (g >= A || r != 1))
        r = 0;
    if (r == 1 && scale < 1)
        scale = t / 12;
    return r;
}

void MpxRcTaskStepContext::GetStepInfo(const MpxPictureInfo& cfg, MpxRcHistory& history, const MpxRcTaskState& st,
                                       MpxRcStepInfo& out)
{
    const MpxRcHistoryEntry* e = history.Held(0);
    if (cfg.rcEnabled) {
        out.qp = MpxStepRatioToQp(st.gop.pictureStep, 51, cfg.bitDepthOffset);
        out.step = st.gop.pictureStep;
        out.headroom = std::min(st.entryScale * st.gop.pictureStep, double(st.maxStep)) - st.gop.pictureStep;
        out.expectedRate = int(st.gop.expectedRate);
        out.ceiling = st.maxStep;
    } else {
        const int t = e ? e->pictureType : 0;
        out.qp = t == 0 ? cfg.qpI : t == 1 ? cfg.qpP : cfg.qpB;
        out.step = std::pow(2.0, out.qp / 6.0);
        out.headroom = 0;
        out.ceiling = -1;
    }
    out.flag = e ? e->isIdr : 0;
}

int MpxRcTaskStepContext::GetLastStepInfo(const MpxRcTaskState& st, MpxRcStepInfo& out)
{
    out.step = st.gop.pictureStep;
    out.expectedRate = int(st.gop.expectedRate);
    out.headroom = std::min(st.entryScale * st.gop.pictureStep, double(st.maxStep)) - st.gop.pictureStep;
    out.ceiling = st.maxStep;
    return st.maxStep;
}

} // namespace tvcore
