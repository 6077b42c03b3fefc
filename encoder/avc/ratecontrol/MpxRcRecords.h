// The data model of rate control: the stream configuration, the per-picture
// look-ahead entry, the circular history of entries, the integer ring of
// picture statistics, the per-picture override, the buffer guard and the
// model records of a stream (GOP state and picture plan). Plain records;
// Init / Clear give the documented defaults (-1 for a value not given,
// -1.0 for a missing estimate, 1.0 for a neutral ratio).
#pragma once

#include <cstdint>

namespace tvcore {

struct MpxPictureInfo {
    int width = -1, height = -1, mbCount = -1, chromaFormat = 1;
    int timeScale = -1, timeUnit = -1, pictureStructure = -1, fieldCounting = -1;
    int settingsA[3] = {};
    int preloadLast = -1, minPending = -1, rcEnabled = -1, cbrMode = -1, anchorDistance = -1;
    int qpI = -1, qpP = -1, qpB = -1;
    int avgBitRate = -1, hrdKind = -1, maxBitRate = -1, peakBitRate = -1, cpbBitRate = -1;
    int cpbSize = -1, cpbLowMark = -1, cpbRefLevel = -1;
    int settingsB[2] = {100, 20};
    int useLevelDeviation = 1, useLevelCorrection = 1;
    int settingC = 1;
    int useSizeModel = 0;
    int settingD = -1;
    int rateAssign = 0, limitStepTo51 = 1, maxLevelForFloor = 2147483647, maxStepPercent = 0, floorPercent = 0;
    int rcKind = 1, endLevel = -1;
    double minStepRatio = 4.0, maxStepRatio = 362.0, modelMaxStepRatio = 0.0;
    double settingsE[4] = {1.0, 1.0, 1.0, 1.0};
    double stepScale[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    double settingsF[2] = {};
    int qpOffset[8] = {};
    int settingG = 362;
    int halfRate = 0, xavcIntra = 0, intraFrameBytes = -1;
    double endGain = -1.0;
    double endInputShare[3] = {1.0, 1.0, 1.0};
    double maxGuardRatio = 2.0, maxEndRaise = 1.5, bSizeFactor = 1.0;
    double avgWindowSeconds = 5.0, minPeriodSeconds = 10.0;
    double errorCubeGain = 0.2;
    int rateAssignHold = 0;
    uint8_t useEntryScale = 0;
    int classifyLeading = 0, leadingRule = 1;
    int endSeconds = -1, endTicks = -1, endTimeScale = 1;
    int periodSeconds = -1, periodTicks = -1, periodTimeScale = 1;
    double idrMinStep = 16.0, raisedMinStep = 16.0;
    uint8_t settingH = 0, firstOfStream = 0, bitDepthOffset = 0;
    int settingI = 0, deviationCurve = -1, largeSceneBoost = 0;

    static void Init(MpxPictureInfo& info) { info = MpxPictureInfo{}; }
};

struct MpxRcHistoryEntry {
    int startSeconds = -1, startTicks = -1, startTimeScale = 1;
    int durSeconds = -1, durTicks = -1, durTimeScale = 1;
    int pictureId = -1;
    uint8_t flags = 0xFF; // bit 1 new rate period, bit 2 last picture, bit 3 quick QP range
    int pictureType = -1;
    uint8_t structure = 0xFF;
    int pulldown = -1, isIdr = -1, interCost = -1, intraCost = -1, cpbLevel = -1;
    uint8_t holdFlags = 0;
    int intraPercent = 0, hasAnalysis = 1, scenePosition = 0, leadingMark = -1, refLevel = 0;
    int lookAheadValue = -1;
    int forcedQp = -999;
    int lookAheadValue2 = 0;
    int raiseMinStep = 0, resetCounters = 0, scaleIndex = 0;
    double scale = 1.0;
    int slotQpOffset = 0;
    int64_t lumaActivity = 0, chromaActivity = 0;

    static constexpr uint8_t kFlagReset = 0x2, kFlagEnd = 0x4;
    static void Init(MpxRcHistoryEntry& e) { e = MpxRcHistoryEntry{}; }
};

// Up to 61 entries in a circle; capacity is the number of places in use.
struct MpxRcHistory {
    static constexpr int kPlaces = 61;
    MpxRcHistoryEntry entries[kPlaces];
    int capacity = 0, count = 0, head = 0, tail = 0;

    MpxRcHistoryEntry* At(int i);
    // Like At, but null for a position not holding an entry (at or above count).
    MpxRcHistoryEntry* Held(int i) { return i < count ? At(i) : nullptr; }
    int PushBack(const MpxRcHistoryEntry& e);
    MpxRcHistoryEntry* PopBack();
    int PushFront(const MpxRcHistoryEntry& e);
    MpxRcHistoryEntry* PopFront();
    void Clear() { count = head = tail = 0; }
};

struct MpxRcIntRing {
    static constexpr int kMax = 540;
    int capacity = -1, next = -1, count = 0;
    int values[kMax] = {};

    int Init(int capacity, int fill);     // 1 when capacity is outside 1..540
    int InitEmpty(int capacity);
    void Push(int v);
    int Mean(double* out) const;          // returns capacity
    void CountEqual(int v, int n, int* out) const;
    void Reset() { capacity = next = -1, count = 0; }
    void CopyHeader(const MpxRcIntRing& from);
    void Copy(const MpxRcIntRing& from);
};

struct MpxRcOverride {
    int endSeconds = -1, endTicks = -1, endTimeScale = 1;
    int anchorDistance = -1, maxBitRate = -1, peakBitRate = -1, notApplied = -1, endLevel = -1, maxLevelForFloor = -1;
    double minStepRatio = -1.0, maxStepRatio = -1.0, errorCubeGain = -1.0;
    int cpbBitRate = -1, cpbSize = -1, cpbRefLevel = -1;
};

struct MpxRcBufferGuard {
    int lastId = -1, lastBits = -1, raiseCount = 0, estimatedBits = 0, active = 0;
    int64_t extra = 0;
    static MpxRcBufferGuard& Init(MpxRcBufferGuard& g) { return g = MpxRcBufferGuard{}; }
};

// The long-term model of a stream. Clear gives the defaults; the
// configuration-dependent set-up comes with the rate model.
struct MpxRcGopState {
    double step = 0;
    int codedStep = 0;
    double pictureStep = 0, positiveGain = 1.0, expectedRate = 0, targetRate = 1.0;
    double saveA[4] = {}, saveB[4] = {};
    double pictureRate = 0;
    int durationTicks = 0;
    MpxRcIntRing durationRing;
    double overflow = 0;
    int limits[4] = {};
    int limitChanged[4] = {};
    double expectedICount = 0, expectedICountPrev = 0, forecastX = 0, forecastXPrev = 0;
    int forecastLastId = -1, forecastEndSeen = 0, value0 = 0;
    double expectedPCount = 0, expectedBCount = 0;
    MpxRcIntRing typeRing;
    int values1[2] = {};
    MpxRcIntRing thirdRing;
    int levelTarget = 0, levelCap = 0;
    int lastISeconds = 0, lastITicks = 0, lastITimeScale = 1;
    int value2 = -1;
    int state = 1;

    static MpxRcGopState& Clear(MpxRcGopState& g);
    // Stream set-up from the configuration: non-zero when the period's
    // pictures do not fit the rings (outside 1..540).
    static int Init(MpxRcGopState& g, const MpxPictureInfo& cfg);
    static int UpdateLimits(MpxRcGopState& g, int bufferSize, int secondSize, int peakRate, int maxRate,
                            int suppress);
};

struct MpxRcSizeModelBlock {
    uint64_t sumCost = 0, sumComplexity = 0, sumCostSq = 0, sumComplexitySq = 0, sumCostComplexity = 0;
    int32_t samples = 0;
    double predictedBits = 0, correlation = 0, slope = 0, intercept = 0;
};

// The per-type size model's record (its learning comes with rate control):
// one block per picture type and structure, index type x 3 + structure.
struct MpxRcSizeModel {
    double estimate[3] = {};
    MpxRcSizeModelBlock block[9];

    static void Reset(MpxRcSizeModel& m, double iEstimate, const double pbEstimate[2]);
    // Bits of an entry predicted by one block, blended with a fallback while
    // the block has fewer than 30 samples.
    static double PredictFromCount(const MpxRcSizeModel& m, const MpxRcHistoryEntry& e, int blockIndex,
                                   double step, double fallback, int mbCount);
};

// Block index of a picture type (I 0, P 1, B 2) and structure (frame 0,
// top 1, bottom 2).
inline int MpxRcTypeIndex(int pictureType) { return pictureType == 1 ? 1 : pictureType == 2 ? 2 : 0; }
inline int MpxRcStructureIndex(uint8_t structure) { return !(structure & 1) ? 0 : (structure & 2) ? 2 : 1; }

// The model of the current rate period; Clear gives its defaults.
struct MpxRcPicturePlan {
    static constexpr int kModelValues = 14;
    int pictureBits = 0, headerBits = 0;
    uint64_t totalBits = 0, streamBits = 0;
    double expectedBits[3] = {-1.0, -1.0, -1.0};
    int pictureDurationTicks = 0;
    double lastTypeBits[3] = {-1.0, -1.0, -1.0};
    double lastTypeComplexity[3] = {-1.0, -1.0, -1.0};
    double sizeRatio[2] = {1.0, 1.0};
    int halfInterCost[2] = {}, threeHalfInterCost[2] = {};
    double complexityI = -1.0, iComplexityLast = -1.0;
    double refComplexityPB[2] = {-1.0, -1.0}, complexityPB[2] = {-1.0, -1.0};
    double intraRatio = -1.0;
    int raiseMark = 0;
    int holdCountPB[2] = {};
    double expectedIBits = -1.0;
    int levelReserve = 0;
    int keyStartSeconds = 0, keyStartTicks = 0, keyStartTimeScale = 0;
    int updated = 0;
    double model[kModelValues] = {}, saveA[kModelValues] = {}, saveB[kModelValues] = {};
    MpxRcSizeModel sizeModel;
    int restartSeconds = 0, restartTicks = 0, restartTimeScale = 0, restartMaxBitRate = 0;
    int state = 1;
    MpxRcIntRing typeRing;

    static MpxRcPicturePlan& Clear(MpxRcPicturePlan& p);
    static int Init(MpxRcPicturePlan& p, const MpxPictureInfo& cfg);
};

// The model state of the tasks that run rate control without a calculator.
struct MpxRcTaskState {
    MpxRcGopState gop;
    MpxRcPicturePlan plan;
    int maxStep = -1;
    double entryScale = -1.0;
    MpxRcBufferGuard guard;

    static void Init(MpxRcTaskState& s);
};

} // namespace tvcore
