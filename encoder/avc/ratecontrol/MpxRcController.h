// The long-GOP rate controller's state: the configuration in force and as
// set up, the model engine, the look-ahead window as two circular
// histories of the same slots (pending and done), the entries pre-loaded at
// set-up and the slot QP offset state. Init gives the defaults; the stream
// set-up, the picture flow and the model operations come with rate control.
#pragma once

#include <cstdint>
#include <memory>

#include "CMpxRcCalc.h"
#include "MpxRcRecords.h"
#include "MpxRcTargets.h"

namespace tvcore {

// Per slot (position class in the GOP) QP offsets of predicted pictures.
struct MpxRcQpOffsetState {
    static constexpr int kSlots = 8;
    int bitDepthOffset = 0, extendedRange = 0;
    int initialOffset[kSlots] = {};
    int pictureMode = 0, slot = 0;
    int offset[kSlots] = {};
    double intraComplexity = -1.0;
    double slotComplexity[kSlots] = {-1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0};
    int maxOffset[kSlots] = {}, minOffset[kSlots] = {};
    double gain[kSlots] = {}, exponent[kSlots] = {};
    int peakRate = 0;

    static void Clear(MpxRcQpOffsetState& s) { s = MpxRcQpOffsetState{}; }
    // taskMode 0: no offsets; 2 selects the second table column.
    void Setup(const MpxPictureInfo& cfg, int taskMode, int lastSlot, const int* initialOffsets);
    void SetPicture(int mode, int slotIndex) { pictureMode = mode, slot = slotIndex; }
    void NoteComplexity(int pictureType, int slotIndex, int bits, int qp);
    void Update(int restart, int structureFlag, int loweringFlag);
};

// What a task reports of the step of its picture.
struct MpxRcStepInfo {
    int qp = 0;
    double step = -1.0, headroom = -1.0;
    int expectedRate = -1, flag = 0, ceiling = -1;
};

// The outcome of a coded picture as the controller hands it to the engine.
struct MpxRcPictureResult {
    int bits = -1, secondBits = -1, headerBits = -1, updateMark = -1;
    double step = -1.0, modelStep = -1.0;
    int64_t deduct = 0, streamDeduct = 0;
};

struct MpxRcEngine {
    std::unique_ptr<CMpxRcCalc> calc;
    MpxRcGopState gop;
    MpxRcPicturePlan plan;
    int periodStartSeconds = 0, periodStartTicks = -1, periodStartTimeScale = 1;
    int maxStep = 0;
    int mode = 1; // 1 normal, 2 leading pictures on the saved model, 3 marked leading picture
    double entryScale = 1.0;
    MpxRcBufferGuard bufferGuard;
    int skipRaiseMark = 0;
    double raisedStep = 0.0;

    static void Init(MpxRcEngine& e);
    static void Destroy(MpxRcEngine& e) { e.calc.reset(); }

    // Chooses and sets up the calculator of the stream (and the model when
    // rate control is on): 0 or 0x8720F1.
    uint32_t Setup(const MpxRcController& ctl);
    // The step ratio of the picture at the head of the window.
    uint32_t ComputeStep(const MpxRcController& ctl, MpxRcHistory& pending, double& ratio);
    uint32_t Update(const MpxRcController& ctl, MpxRcHistory& pending, const MpxRcPictureResult& r, int flag);
    uint32_t AdjustForBuffer(const MpxRcController& ctl, MpxRcHistory& pending, int bits, double& ratio,
                             int& out);
    void NoteReferenceTimes(MpxRcHistory& pending);
    uint32_t StartPeriod(const MpxRcController& ctl, MpxRcHistory& pending);
    MpxRcTime PeriodStart() const { return {periodStartSeconds, periodStartTicks, periodStartTimeScale}; }
    int GetStepInfo(MpxRcStepInfo& out) const;
    void GetModelState(double out[4]) const;
    void SetModelState(const double in[4]);
    void SaveModelSet(double out[MpxRcPicturePlan::kModelValues]) const;
    void LoadModelSet(const double in[MpxRcPicturePlan::kModelValues]);
};

// The step operations of a task that runs the model on its own task state
// (no calculator): buffer adjustment, QP decision and the step report.
struct MpxRcTaskStepContext {
    int bitDepthOffset = 0;
    int lastIStartSeconds = 0, lastIStartTicks = 0, lastIStartTimeScale = 1;

    void Init(int offset) { *this = MpxRcTaskStepContext{}, bitDepthOffset = offset; }
    void NoteReferenceTimes(MpxRcHistory& history);
    // Returns the guard's status bits; ratio comes back scaled and capped.
    int AdjustForBuffer(const MpxRcController& ctl, MpxRcHistory& history, MpxRcTaskState& st, int bits,
                        double& ratio, int& out);
    int DecideQp(int& qp, int& modelQp, int bits, int codedQp, int modelQpIn, double& scale,
                 const MpxRcController& ctl, MpxRcHistory& history, MpxRcTaskState& st);
    static void GetStepInfo(const MpxPictureInfo& cfg, MpxRcHistory& history, const MpxRcTaskState& st,
                            MpxRcStepInfo& out);
    static int GetLastStepInfo(const MpxRcTaskState& st, MpxRcStepInfo& out);
};

// The rate-control task's own settings of the slot QP offsets.
struct MpxRcTaskParams {
    int qpOffsetMode = 0, lowering = 0, lastSlot = -1;
    int initialOffset[MpxRcQpOffsetState::kSlots] = {};
};

struct MpxRcController {
    // Codes of the picture flow.
    static constexpr uint32_t kSetupFailure = 0x8720F1u;
    static constexpr uint32_t kEntryAfterEnd = 0x72005u;
    // An entry that found no free slot (the window was already full).
    static constexpr uint32_t kEntryDropped = 0x72006u;

    // engineState: 1 after reset, 4 a step may be computed, 8 an update is due.
    enum : int { kEngineReset = 1, kEngineReady = 4, kEngineStepDone = 8 };
    // state: 1 initial, 2 entries needed, 4 a picture can begin, 8 begun.
    enum : int { kInitial = 1, kNeedEntries = 2, kCanBegin = 4, kBegun = 8 };

    MpxPictureInfo cfg;
    MpxRcHistory* current = nullptr;
    MpxRcEngine engine;
    int engineState = kEngineReset;
    int engineAux = 0;
    MpxPictureInfo baseCfg;
    MpxRcHistory pending, done;
    std::unique_ptr<uint8_t[]> extraBlock;
    MpxRcHistoryEntry preload[MpxRcHistory::kPlaces];
    int state = kInitial;
    int endReached = 0;
    int preloadCount = 0;
    int bitDepthOffset = 0;
    int qpOffsetControl = 0;
    MpxRcQpOffsetState qpOffsets;
    int qpOffsetLowering = 0;

    static void Init(MpxRcController& c);
    // Empties both histories, frees the extra block and the calculator.
    static void Release(MpxRcController& c);
    static void ResetState(MpxRcController& c);
    static void ResetEngineState(MpxRcController& c);

    // Bits of a look-ahead picture at a step ratio (the picture bit model),
    // and of its intra cost alone.
    int EstimatePictureBits(const MpxRcHistoryEntry& e, double ratio) const;
    uint64_t EstimateIntraBits(const MpxRcHistoryEntry& e, double ratio) const;

    // Per-type sizes (bits) predicted at a step and the rate they make.
    struct TypeSizes {
        double step = -1.0; // step ratio of the chosen QP (a search), else unused
        int64_t rate = 0;   // bits per second
        double iBits = 0, pBits = 0, bBits = 0;
    };
    // The step whose predicted rate lies nearest the target (for an XAVC
    // Intra stream: whose intra picture lies nearest the class size).
    TypeSizes SearchStep(MpxRcHistory& pending, double pictureRate, const int64_t& target, double iCount,
                         const double counts[2], int noForcedQp) const;
    TypeSizes EstimateTypeBits(MpxRcHistory& pending, int qp, double pictureRate, double iCount,
                               const double counts[2]) const;

    // Learns from a coded picture (entry 0 of history) how cost turns into
    // complexity and corrects the expected sizes of the next I, P and B
    // pictures by the look-ahead up to the next period start.
    int UpdateSizeModel(MpxRcHistory& history, MpxRcSizeModel& model, const MpxRcGopState& gop,
                        const MpxRcHistoryEntry* extraEntry, int bits, double iEstimate,
                        const double pbEstimate[2]) const;

    // One update of the I/P/B forecast of the next rate period on the
    // caller's state, with the picture at the head of the window coded.
    void ForecastComposition(MpxRcHistory& pending, double counts[2], double& iCount, double& x, double& yPrev,
                             double& xPrev, int& lastId, int& endSeen, MpxRcIntRing& typeRing) const;

    // The rate targets of the picture at the head of the window.
    struct Headroom {
        int64_t headroom = 0, used = 0;
    };
    struct LevelPlan {
        int64_t target = 0, cap = 0;
    };
    double AveragePictureRate(MpxRcHistory& pending, MpxRcIntRing& durationRing) const;
    Headroom RateHeadroom(const MpxRcHistoryEntry& e0, uint64_t counted, MpxRcTime periodStart, int64_t extra) const;
    double TimeToNextKey(MpxRcHistory& pending, double pictureRate, MpxRcTime key) const;
    LevelPlan LevelTarget(MpxRcHistory& pending, int64_t previous, int durationTicks, double pictureRate,
                          MpxRcTime key, const double sizes[2], const double counts[2]) const;
    int64_t LevelCap(int64_t target) const;
    int64_t LevelCorrection(const MpxRcHistoryEntry& e0, int64_t headroom, int64_t used, double deviation,
                            int64_t level, uint64_t totalBits, MpxRcTime periodStart, int64_t extra) const;
    int64_t DeviationCut(int64_t rate, double deviation) const;
    int64_t EndPointCut(int64_t rate, const MpxRcHistoryEntry& e0, int64_t level) const;
    int64_t LimitTargetRate(int64_t correction, const MpxRcHistoryEntry& e0, int64_t headroom, int64_t used,
                            double deviation, int64_t level) const;

    // Learning after a coded picture (entry 0 of pending): expected sizes and
    // complexities per type, intra ratio, bit counters, level reserve, key time.
    int UpdateAfterPicture(MpxRcHistory& pending, const MpxRcGopState& gop, MpxRcPicturePlan& plan, int bits,
                           int textureBits, int headerBits, int64_t deduct, int64_t streamDeduct) const;
    double UpdateIntraModel(const MpxRcHistoryEntry& e, int bits, int halvedBits, double oldExpected, double step,
                            double& complexityI, double& iComplexityLast, double& intraRatio, double& intraBits,
                            int blendHalf) const;
    // type 1: P, 2: B.
    double UpdatePredictedSize(int type, const MpxRcHistoryEntry& e, int bits, int halvedBits, double oldExpected,
                               double step, double& complexity, double& refComplexity, int& holdCount,
                               int blendHalf) const;

    // The step of the picture at the head of the window (long GOP), written
    // to the GOP state: pictureStep for the picture, step for the next one.
    void ComputePictureStep(MpxRcHistory& pending, MpxRcGopState& gop, const MpxRcPicturePlan& plan,
                            int64_t extraBits, MpxRcTime periodStart, int maxStep) const;
    double SizeFloorStep(const MpxRcHistoryEntry& e, double iSize, const double complexityPB[2], double complexityI,
                         double intraRatio, double step) const;
    double BufferLimitedStep(const MpxRcHistoryEntry& e, const MpxRcPicturePlan& plan, double step) const;

    // Buffer checks over the window up to the next key picture: the smallest
    // table step at which the buffer keeps its reserve, and whether a
    // proposed step p leaves enough for the next key picture (1: p was set
    // one model QP above x).
    double FindSafeStep(MpxRcHistory& pending, int bits, double x, int64_t level, int64_t refill, double d,
                        double e, const MpxRcPicturePlan& plan) const;
    int CheckWindowLevel(MpxRcHistory& pending, int bits, double x, int64_t level, int64_t refill, double d,
                         double e, const MpxRcPicturePlan& plan, double& p) const;

    // Buffer guard: raises the step when the buffer would run dry (now, at the
    // next I picture or at the end point) and lowers a static period start.
    // Result bit 0: raised, bit 1: lowered.
    int AdjustStepForBuffer(MpxRcHistory& pending, const MpxRcGopState& gop, MpxRcPicturePlan& plan,
                            MpxRcBufferGuard& guard, int bits, double& step, int& raised, int maxStep) const;
    double LevelAtNextPicture(MpxRcHistory& pending, int bits, double previousTarget, int durationTicks,
                              double pictureRate, MpxRcTime key, const double sizes[2], const double counts[2]) const;
    int64_t EndPointBitLimit(MpxRcHistory& pending, const MpxRcGopState& gop, const MpxRcPicturePlan& plan, int bits,
                             double step) const;

    // Life cycle and picture flow.
    uint32_t Setup(const MpxPictureInfo& configuration, const MpxRcTaskParams& task);
    uint32_t SetupStream(const MpxPictureInfo& configuration);
    uint32_t Reconfigure(const MpxPictureInfo& configuration);
    uint32_t AddEntry(const MpxRcHistoryEntry* entry);
    uint32_t BeginPicture(int& pictureId, int& qp, int& modelQp, const MpxRcHistoryEntry* replacement,
                          const MpxRcOverride* override);
    void ClassifyLeading();
    uint32_t ApplyOverride(double& ratio, MpxRcHistory& history, const MpxRcOverride* override);
    uint32_t EndPicture(int pictureType, int slotIndex, int bits, int secondBits, int headerBits, int updateMark,
                        int qp, int modelQp, int64_t deduct, int64_t streamDeduct);
    uint32_t Update(const MpxRcPictureResult& r, int flag);
    uint32_t SetLimits(int bufferSize, int secondSize, int peakRate, int maxRate, int flag);
    uint32_t AdjustForBuffer(int bits, double& ratio, int& out) { return engine.AdjustForBuffer(*this, pending, bits, ratio, out); }
    int GetStepInfo(MpxRcStepInfo& out) const { return engine.GetStepInfo(out); }
    static void AddMbUnits(const MpxPictureInfo& cfg, MpxRcHistoryEntry& e);

    int CanBeginPicture() const { return state == kCanBegin ? 1 : 0; }
    int PendingCount() const { return pending.count; }
    int UsesSizeModel() const { return cfg.useSizeModel == 1 ? 1 : 0; }
};

} // namespace tvcore
