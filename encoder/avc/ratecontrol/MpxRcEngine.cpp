// The rate-control engine: calculator choice, per-picture step and update,
// saved model sets for leading pictures, and the buffer adjustment.
#include <algorithm>
#include <cmath>
#include <new>

#include "MpxRcController.h"
#include "MpxRcForecast.h"

namespace tvcore {

namespace {

constexpr uint32_t kSetupFailure = 0x8720F1u;

bool IsKey(const MpxRcHistoryEntry& e) { return e.isIdr > 0 || (e.flags & MpxRcHistoryEntry::kFlagReset); }

int DurationTicks(const MpxPictureInfo& cfg)
{
    int d = cfg.pictureStructure == 1 || cfg.pictureStructure == 3 ? cfg.timeUnit / 2 : cfg.timeUnit;
    return cfg.halfRate ? d * 2 : d;
}

void SaveGop(const MpxRcGopState& g, double out[4])
{
    out[0] = g.step, out[1] = g.pictureStep, out[2] = g.expectedRate, out[3] = g.targetRate;
}
void LoadGop(MpxRcGopState& g, const double in[4])
{
    g.step = in[0], g.pictureStep = in[1], g.expectedRate = in[2], g.targetRate = in[3];
}
void RestoreA(MpxRcEngine& e)
{
    LoadGop(e.gop, e.gop.saveA);
    std::copy(e.plan.saveA, e.plan.saveA + MpxRcPicturePlan::kModelValues, e.plan.model);
}
void RestoreB(MpxRcEngine& e)
{
    LoadGop(e.gop, e.gop.saveB);
    std::copy(e.plan.saveB, e.plan.saveB + MpxRcPicturePlan::kModelValues, e.plan.model);
}

} // namespace

int MpxRcGopState::Init(MpxRcGopState& g, const MpxPictureInfo& cfg)
{
    Clear(g);
    g.durationTicks = DurationTicks(cfg);
    g.pictureRate = MpxRcPictureRate(cfg);
    g.limits[0] = g.limits[1] = cfg.cpbSize;
    g.limits[2] = cfg.peakBitRate;
    g.limits[3] = cfg.maxBitRate;
    g.forecastLastId = -1;
    const int L = MpxRcPicturesPerPeriod(cfg);
    int r = g.durationRing.Init(L, g.durationTicks);
    r |= g.typeRing.Init(L, -1);
    r |= g.thirdRing.Init(15, -1);
    g.state = 2;
    return r;
}

int MpxRcGopState::UpdateLimits(MpxRcGopState& g, int bufferSize, int secondSize, int peakRate, int maxRate,
                                int suppress)
{
    const int in[4] = {bufferSize, secondSize, peakRate, maxRate};
    for (int i = 0; i < 4; ++i) {
        if (in[i] == -1 || g.limits[i] == -1 || in[i] == g.limits[i])
            continue;
        g.limits[i] = in[i];
        if ((i != 1 && i != 3) || !suppress)
            g.limitChanged[i] = 1;
    }
    return 0;
}

int MpxRcPicturePlan::Init(MpxRcPicturePlan& p, const MpxPictureInfo& cfg)
{
    if (cfg.timeScale <= 0)
        return 1; // the key time's tick rate divides
    const MpxRcSizeModel model = p.sizeModel;
    Clear(p);
    p.sizeModel = model;
    p.pictureDurationTicks = DurationTicks(cfg);
    p.keyStartSeconds = 0, p.keyStartTicks = 0, p.keyStartTimeScale = cfg.timeScale;
    const int r = p.typeRing.Init(MpxRcPicturesPerPeriod(cfg), -1);
    p.state = 2;
    return r;
}

void MpxRcEngine::Init(MpxRcEngine& e)
{
    MpxRcGopState::Clear(e.gop);
    MpxRcPicturePlan::Clear(e.plan);
    e.periodStartSeconds = 0;
    e.periodStartTicks = -1;
    e.periodStartTimeScale = 1;
    e.mode = 1;
    e.entryScale = 1.0;
    MpxRcBufferGuard::Init(e.bufferGuard);
    e.calc.reset();
}

uint32_t MpxRcEngine::Setup(const MpxRcController& ctl)
{
    const MpxPictureInfo& cfg = ctl.cfg;
    if (cfg.rcEnabled != 0) {
        if (MpxRcGopState::Init(gop, cfg) != 0 || MpxRcPicturePlan::Init(plan, cfg) != 0)
            return kSetupFailure;
        maxStep = cfg.limitStepTo51 == 0
                      ? int(cfg.maxStepRatio)
                      : 116771 - int((116771 - int(cfg.maxStepRatio)) * cfg.maxStepPercent / 100.0);
    }
    calc.reset();
    if (cfg.rateAssign != 0)
        calc.reset(new (std::nothrow) CMpxRcCalcRateAssign);
    else if (cfg.rcKind == 1 && cfg.xavcIntra != 0)
        calc.reset(new (std::nothrow) CMpxRcCalcXavcIntra);
    else
        calc.reset(new (std::nothrow) CMpxRcCalc);
    if (!calc)
        return kSetupFailure;
    return calc->Init() != 0 ? kSetupFailure : 0;
}

uint32_t MpxRcEngine::StartPeriod(const MpxRcController& ctl, MpxRcHistory& pending)
{
    const MpxRcHistoryEntry* e0 = pending.Held(0);
    if (!e0)
        return 0;
    const MpxPictureInfo& cfg = ctl.cfg;
    periodStartSeconds = e0->startSeconds;
    periodStartTicks = e0->startTicks;
    periodStartTimeScale = e0->startTimeScale;

    // The GOP state's forecast is seeded afresh.
    const int L = MpxRcPicturesPerPeriod(cfg);
    MpxRcForecastState s;
    MpxRcSeedForecast(L, cfg.fieldCounting, pending, s, gop.forecastLastId);
    gop.forecastX = s.x, gop.forecastXPrev = s.xPrev, gop.expectedICount = s.y, gop.expectedICountPrev = s.yPrev;
    double counts[2];
    MpxRcSplitNonIntra(L, cfg.anchorDistance, gop.expectedICount, counts);
    gop.expectedPCount = counts[0], gop.expectedBCount = counts[1];

    // The plan's first sizes: a search on a scratch copy of the forecast.
    const int64_t target = cfg.hrdKind == 1 ? cfg.maxBitRate : int64_t(cfg.maxBitRate) - cfg.avgBitRate;
    double scratch[2] = {gop.expectedPCount, gop.expectedBCount};
    double iCount = gop.expectedICount, x = gop.forecastX, yPrev = gop.expectedICountPrev, xPrev = gop.forecastXPrev;
    int lastId = gop.forecastLastId, endSeen = gop.forecastEndSeen;
    ctl.ForecastComposition(pending, scratch, iCount, x, yPrev, xPrev, lastId, endSeen, plan.typeRing);
    const MpxRcController::TypeSizes t = ctl.SearchStep(pending, MpxRcPictureRate(cfg), target, iCount, scratch, 0);
    plan.expectedBits[0] = t.iBits, plan.expectedBits[1] = t.pBits, plan.expectedBits[2] = t.bBits;
    plan.expectedIBits = t.iBits;
    plan.lastTypeBits[0] = t.iBits, plan.lastTypeBits[1] = t.pBits, plan.lastTypeBits[2] = t.bBits;
    plan.restartSeconds = e0->startSeconds, plan.restartTicks = e0->startTicks;
    plan.restartTimeScale = e0->startTimeScale;
    plan.restartMaxBitRate = cfg.maxBitRate;
    return 0;
}

uint32_t MpxRcEngine::ComputeStep(const MpxRcController& ctl, MpxRcHistory& pending, double& ratio)
{
    const MpxRcHistoryEntry* e = pending.Held(0);
    if (!e || !calc)
        return kSetupFailure;
    const MpxPictureInfo& cfg = ctl.cfg;
    uint32_t err = 0;
    if (e->flags & MpxRcHistoryEntry::kFlagReset)
        err |= StartPeriod(ctl, pending);
    const bool key = IsKey(*e);
    if (key) {
        if (mode == 2)
            RestoreB(*this);
        SaveGop(gop, gop.saveA);
        plan.raiseMark = 0;
        raisedStep = 0.0;
    }
    if (mode == 3) {
        mode = 1;
    } else if (e->refLevel == 2 && mode == 1) {
        RestoreA(*this);
        mode = 2;
    } else if (e->refLevel == 3) {
        if (mode == 2)
            RestoreB(*this);
        mode = 3;
    } else if (e->refLevel == 1 && mode == 2) {
        RestoreB(*this);
        mode = 1;
    }
    err |= calc->ComputePictureStep(ctl, pending, gop, plan, 0, PeriodStart(), maxStep);
    if (key)
        SaveGop(gop, gop.saveB);
    gop.state = plan.state = 4;
    if (err)
        return err;
    const double s = (e->pictureType & 3) == 0 ? 1.0
                     : cfg.useEntryScale          ? e->scale
                                                  : cfg.stepScale[std::clamp(e->scaleIndex, 0, 7)];
    entryScale = s;
    ratio = gop.pictureStep * s;
    if (maxStep > 0)
        ratio = std::min(ratio, double(maxStep));
    return 0;
}

uint32_t MpxRcEngine::Update(const MpxRcController& ctl, MpxRcHistory& pending, const MpxRcPictureResult& r,
                             int flag)
{
    uint32_t status = 0;
    const MpxRcHistoryEntry* e = pending.Held(0);
    if (ctl.cfg.rcEnabled && e && calc) {
        const bool key = IsKey(*e);
        if (key)
            std::copy(plan.model, plan.model + MpxRcPicturePlan::kModelValues, plan.saveA);
        status = calc->UpdateAfterPicture(ctl, pending, gop, plan, r.bits - r.headerBits,
                                          r.secondBits - r.headerBits, r.headerBits, r.deduct, r.streamDeduct, flag);
        if (key)
            std::copy(plan.model, plan.model + MpxRcPicturePlan::kModelValues, plan.saveB);
        gop.state = plan.state = 2;
    }
    skipRaiseMark = 0;
    return status;
}

void MpxRcEngine::NoteReferenceTimes(MpxRcHistory& pending)
{
    for (int i = 0; i < pending.count; ++i) {
        const MpxRcHistoryEntry* e = pending.Held(i);
        if ((e->pictureType & 3) == 0) {
            gop.lastISeconds = e->startSeconds;
            gop.lastITicks = e->startTicks;
            gop.lastITimeScale = e->startTimeScale;
        }
    }
}

uint32_t MpxRcEngine::AdjustForBuffer(const MpxRcController& ctl, MpxRcHistory& pending, int bits, double& ratio,
                                      int& out)
{
    const MpxPictureInfo& cfg = ctl.cfg;
    const double scale = entryScale > 0 ? entryScale : 1.0;
    ratio = std::max(ratio / scale, cfg.minStepRatio);
    NoteReferenceTimes(pending);
    if (int(ratio) >= maxStep || ratio < cfg.minStepRatio || !calc)
        return 0;
    const uint32_t r = calc->AdjustStepForBuffer(ctl, pending, gop, plan, bufferGuard, bits, ratio, out, maxStep);
    const MpxRcHistoryEntry* e = pending.Held(0);
    if (skipRaiseMark) {
        plan.raiseMark = 0;
    } else if (e && IsKey(*e) && (r & 1)) {
        plan.raiseMark = 1;
        raisedStep = ratio;
    }
    ratio = std::min(ratio * scale, double(maxStep));
    return r;
}

} // namespace tvcore
