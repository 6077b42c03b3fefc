// The rate controller's life cycle: set-up, look-ahead entries, begin and
// end of each picture.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "MpxQpConversions.h"
#include "MpxRcController.h"

namespace tvcore {

namespace {

bool IsKey(const MpxRcHistoryEntry& e) { return e.isIdr > 0 || (e.flags & MpxRcHistoryEntry::kFlagReset); }

} // namespace

void MpxRcController::AddMbUnits(const MpxPictureInfo& cfg, MpxRcHistoryEntry& e)
{
    const int u = (e.structure & 1) ? cfg.mbCount >> 1 : cfg.mbCount;
    e.interCost = e.interCost / 4 + u;
    e.intraCost = e.intraCost + u;
}

uint32_t MpxRcController::Setup(const MpxPictureInfo& configuration, const MpxRcTaskParams& task)
{
    const uint32_t r = SetupStream(configuration);
    bitDepthOffset = configuration.bitDepthOffset;
    qpOffsetControl = task.qpOffsetMode != 0;
    qpOffsetLowering = task.lowering;
    qpOffsets.Setup(configuration, task.qpOffsetMode, task.lastSlot, task.initialOffset);
    return r;
}

uint32_t MpxRcController::SetupStream(const MpxPictureInfo& configuration)
{
    endReached = 0;
    baseCfg = configuration;
    cfg = baseCfg;
    if (engine.Setup(*this) & 0x800000u)
        return kSetupFailure;
    engineState = kEngineReady;
    const int n = cfg.preloadLast + 1;
    if (n > MpxRcHistory::kPlaces)
        return kSetupFailure;
    preloadCount = n;
    if (cfg.preloadLast != -1) {
        for (MpxRcHistory* h : {&pending, &done}) {
            h->Clear();
            h->capacity = n;
        }
    }
    for (int i = 0; i < n; ++i)
        done.PushBack(preload[i]);
    state = kNeedEntries;
    return 0;
}

uint32_t MpxRcController::Reconfigure(const MpxPictureInfo& configuration)
{
    cfg = configuration;
    const uint32_t r = engine.Setup(*this);
    if (r)
        return r;
    engineState = kEngineReady;
    return 0;
}

uint32_t MpxRcController::AddEntry(const MpxRcHistoryEntry* entry)
{
    if (endReached)
        return entry ? kEntryAfterEnd : 0;
    uint32_t result = 0;
    if (done.count > 0) {
        MpxRcHistoryEntry slot = *done.PopFront();
        if (entry) {
            slot = *entry;
            AddMbUnits(baseCfg, slot);
            pending.PushBack(slot);
        } else {
            done.PushBack(slot); // the oldest free slot goes to the back
        }
    } else if (entry) {
        // The task supplies at most the look-ahead depth; an entry beyond it
        // is lost, so say so rather than drop it silently.
        std::fprintf(stderr, "tvcore: rate control dropped look-ahead entry of picture %d (window of %d full)\n",
                     entry->pictureId, pending.count);
        result = kEntryDropped;
    }
    if (pending.count <= cfg.minPending)
        return result;
    state = kCanBegin;
    const MpxRcHistoryEntry* newest = pending.Held(pending.count - 1);
    if (!endReached && newest && (newest->flags & MpxRcHistoryEntry::kFlagEnd))
        endReached = 1;
    return result;
}

void MpxRcController::ClassifyLeading()
{
    const bool classify = baseCfg.classifyLeading == 1;
    int last = -1, cls = 1;
    for (int i = 0; i < pending.count; ++i) {
        MpxRcHistoryEntry& e = *pending.Held(i);
        if (!classify) {
            e.refLevel = 1;
            continue;
        }
        const bool excepted = (baseCfg.leadingRule == 2 && e.pictureId == 1) ||
                              (baseCfg.leadingRule == 3 && e.pictureId == 2);
        if (IsKey(e) && !excepted) {
            cls = 1;
            if (e.refLevel == 0)
                e.refLevel = 1;
            last = e.pictureId;
            continue;
        }
        if (e.pictureId >= last)
            cls = 1;
        else if (e.leadingMark > 0)
            cls = 3;
        else if (cls == 1)
            cls = 2;
        if (e.refLevel == 0)
            e.refLevel = cls;
    }
}

uint32_t MpxRcController::ApplyOverride(double& ratio, MpxRcHistory& history, const MpxRcOverride* o)
{
    current = &history;
    if (o) {
        auto take = [](int& field, int v) {
            if (v != -1)
                field = v;
        };
        auto takeD = [](double& field, double v) {
            if (v != -1.0)
                field = v;
        };
        if (o->endSeconds != -1 || o->endTicks != -1) {
            cfg.endSeconds = o->endSeconds;
            cfg.endTicks = o->endTicks;
            cfg.endTimeScale = o->endTimeScale;
        }
        take(cfg.anchorDistance, o->anchorDistance);
        take(cfg.maxBitRate, o->maxBitRate);
        take(cfg.peakBitRate, o->peakBitRate);
        take(cfg.endLevel, o->endLevel);
        take(cfg.maxLevelForFloor, o->maxLevelForFloor);
        takeD(cfg.minStepRatio, o->minStepRatio);
        takeD(cfg.maxStepRatio, o->maxStepRatio);
        takeD(cfg.errorCubeGain, o->errorCubeGain);
        take(cfg.cpbBitRate, o->cpbBitRate);
        take(cfg.cpbSize, o->cpbSize);
        take(cfg.cpbRefLevel, o->cpbRefLevel);
    }
    ratio = -1.0;
    if (!cfg.rcEnabled) {
        engineState = kEngineStepDone;
        return 0;
    }
    double r = -1.0;
    const uint32_t status = engine.ComputeStep(*this, history, r);
    if (status)
        return status;
    ratio = r;
    engineState = kEngineStepDone;
    return 0;
}

uint32_t MpxRcController::BeginPicture(int& pictureId, int& qp, int& modelQp, const MpxRcHistoryEntry* replacement,
                                       const MpxRcOverride* override)
{
    MpxRcHistoryEntry* e = pending.Held(0);
    if (!e)
        return kSetupFailure; // nothing to begin: the caller asks CanBeginPicture first
    if (replacement) {
        const int pulldown = e->pulldown, isIdr = e->isIdr, refLevel = e->refLevel;
        *e = *replacement;
        e->pulldown = pulldown, e->isIdr = isIdr, e->refLevel = refLevel;
        AddMbUnits(baseCfg, *e);
    }
    pictureId = e->pictureId;
    ClassifyLeading();
    double ratio = -1.0;
    const uint32_t r = ApplyOverride(ratio, pending, override);
    if (baseCfg.rcEnabled) {
        if (r)
            return r;
        const double coded = std::min(ratio, 362.0);
        const double model = baseCfg.limitStepTo51 == 1 ? ratio : coded;
        qp = MpxStepRatioToQp(coded, 51, bitDepthOffset);
        modelQp = MpxStepRatioToQp(model, 101, bitDepthOffset);
    } else {
        const int t = e->pictureType;
        qp = modelQp = t == 0 ? baseCfg.qpI : t == 1 ? baseCfg.qpP : baseCfg.qpB;
    }
    state = kBegun;
    return r;
}

uint32_t MpxRcController::Update(const MpxRcPictureResult& r, int flag)
{
    const MpxRcHistoryEntry* e = pending.Held(0);
    if (e && cfg.rcEnabled) {
        MpxRcGopState& gop = engine.gop;
        const double b = r.modelStep, c = r.step;
        double d = std::max(b, c);
        if ((e->pictureType & 3) != 0) {
            const double s = cfg.useEntryScale ? e->scale : cfg.stepScale[std::clamp(e->scaleIndex, 0, 7)];
            if (s > 0)
                d /= s;
        }
        d = std::max(d, cfg.minStepRatio);
        double f;
        // A model ceiling never set means the model's whole range.
        const double modelCeiling = cfg.modelMaxStepRatio > 0 ? cfg.modelMaxStepRatio : 116771.0;
        const bool set = b > c || r.updateMark != 0;
        f = b > c ? std::min(d, modelCeiling) : std::min(d, cfg.maxStepRatio);
        if (set) {
            gop.step = gop.pictureStep = engine.plan.raiseMark ? engine.raisedStep : f;
            if (b > c && IsKey(*e))
                std::copy(engine.plan.model, engine.plan.model + MpxRcPicturePlan::kModelValues, engine.plan.saveB);
        }
        gop.codedStep = int(f);
    }
    const uint32_t status = engine.Update(*this, pending, r, flag);
    engineState = kEngineReady;
    return status;
}

uint32_t MpxRcController::EndPicture(int pictureType, int slotIndex, int bits, int secondBits, int headerBits,
                                     int updateMark, int qp, int modelQp, int64_t deduct, int64_t streamDeduct)
{
    if (qpOffsetControl)
        qpOffsets.NoteComplexity(pictureType, slotIndex, bits, qp);
    MpxRcPictureResult r;
    r.bits = bits, r.secondBits = secondBits, r.headerBits = headerBits, r.updateMark = updateMark;
    r.step = std::pow(2.0, qp / 6.0), r.modelStep = std::pow(2.0, modelQp / 6.0);
    r.deduct = deduct, r.streamDeduct = streamDeduct;
    const uint32_t status = Update(r, 0);
    if (const MpxRcHistoryEntry* e = pending.PopFront())
        done.PushBack(MpxRcHistoryEntry(*e));
    state = pending.count > cfg.minPending || endReached ? kCanBegin : kNeedEntries;
    return status ? status : 0;
}

uint32_t MpxRcController::SetLimits(int bufferSize, int secondSize, int peakRate, int maxRate, int flag)
{
    return uint32_t(MpxRcGopState::UpdateLimits(engine.gop, bufferSize, secondSize, peakRate, maxRate, flag));
}

} // namespace tvcore
