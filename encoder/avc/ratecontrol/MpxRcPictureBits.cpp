// The picture bit model of the rate controller.
#include <algorithm>
#include <cmath>
#include <limits>

#include "MpxQpConversions.h"
#include "MpxRcBitModel.h"
#include "MpxRcController.h"

namespace tvcore {

namespace {

constexpr uint64_t kScale = 10000000000ull;

// The model's largest ratio, 2^(101/6): anything larger (or not a number)
// would only overflow the truncation below.
double SaneRatio(double r)
{
    if (!(r > 0.0))
        return 0.0;
    return std::min(r, 116771.0);
}

int ToBits(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(v);
}

} // namespace

uint64_t MpxRcController::EstimateIntraBits(const MpxRcHistoryEntry& e, double ratio) const
{
    const int d = cfg.bitDepthOffset;
    const int q = MpxStepRatioToQp(ratio, 51, d);
    return uint64_t(MpxRcPicturePercent(cfg).intra) * MpxRcCost(e.intraCost) * MpxRcIntraTable(d, q) / kScale;
}

int MpxRcController::EstimatePictureBits(const MpxRcHistoryEntry& e, double ratio) const
{
    const int d = cfg.bitDepthOffset;
    const MpxRcPercent pct = MpxRcPicturePercent(cfg);
    const int minRatio = int(SaneRatio(cfg.minStepRatio));
    ratio = SaneRatio(ratio);

    if ((e.pictureType & 3) == 0) {
        const int r = int(ratio);
        const int q = MpxStepRatioToQp(double(r), 51, d);
        const uint64_t cost = MpxRcCost(e.intraCost) * uint64_t(pct.intra);
        const uint64_t bits = cost * MpxRcIntraTable(d, q) / kScale;
        if (r >= minRatio)
            return ToBits(double(bits));
        // Below the lowest step the table is read between two rows.
        const uint64_t bits1 = cost * MpxRcIntraTable(d, std::min(q + 1, 51)) / kScale;
        return ToBits(double(bits) * (1.0 + r - ratio) + double(bits1) * (ratio - r));
    }

    const int s = std::clamp(e.scaleIndex, 0, 7);
    const double x = SaneRatio(ratio * cfg.stepScale[s]);
    const int r = int(x);
    const int q = MpxStepRatioToQp(double(r), 51, d);
    const uint64_t pI = uint64_t(pct.intra);
    uint64_t pP = uint64_t(pct.inter) << d;
    if (s != 0)
        pP = uint64_t(std::max(0.0, double(pP) * cfg.bSizeFactor));
    const uint64_t o = uint64_t(std::clamp(e.intraPercent, 0, 100));
    const uint64_t intraPart = MpxRcCost(e.intraCost) * (pI * o / 100) * MpxRcIntraTable(d, q) / kScale;
    const uint64_t interPart = ((100 - o) * pP / 100) * MpxRcCost(e.interCost) * MpxRcInterTable(d, q) / kScale;
    const uint64_t bits = intraPart + interPart;
    if (r >= minRatio)
        return ToBits(double(bits));
    const uint64_t c = MpxRcCost(e.interCost) * pP * MpxRcInterTable(d, std::min(q + 1, 51)) / kScale;
    return ToBits(double(bits) * (1.0 + r - x) + double(c) * (x - r));
}

} // namespace tvcore
