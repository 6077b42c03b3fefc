#include "CMpxPicTypeDecision.h"

#include <algorithm>
#include <new>

namespace tvcore {

uint32_t CMpxPicTypeDecision::Init(int32_t m, const MpxTime* gopPeriod, const MpxTime* tmax, const MpxTime* tmin,
                                   const MpxTime* frameDuration, int32_t lookAhead, int32_t thresholdOption,
                                   int32_t pRefPeriod, int32_t bOption, int32_t fixedGop, int32_t)
{
    const int32_t entries = std::max(lookAhead + 1, 1);
    try {
        pool_.assign(size_t(entries), MpxPicEntry{});
        if (lookAhead != -1)
            queue_.Reset(entries);
    } catch (const std::bad_alloc&) {
        flags |= 0x81000000u;
        return flags;
    }
    flags = 0;
    for (MpxPicEntry& e : pool_)
        queue_.Push(&e);
    m_ = m;
    pRefPeriod_ = pRefPeriod;
    period_ = *gopPeriod;
    tmax_ = *tmax;
    tmin_ = *tmin;
    frameDuration_ = *frameDuration;
    den_ = std::max(frameDuration_.denominator, 1);
    second_ = MpxTime::Of(1, 0, den_);
    pendingB_ = anchorPeriod_ = pRefCounter_ = pushes_ = iCounter_ = gopCounter_ = 0;
    targetPassed_ = 0;
    threshold_ = thresholdOption == -1 ? 40 : std::min(std::max(thresholdOption, 0), 100);
    bFlag_ = bOption != 0 ? 1 : 0;
    anchorAsB_ = (bOption >> 1) & 1;
    fixedGop_ = fixedGop;
    state_ = 1;
    return 0;
}

void CMpxPicTypeDecision::PushPicture(uint32_t number, int32_t score, uint8_t analysisFlags, int markIs1,
                                      int markIs1Or2, int markIs100, uint8_t structure, const MpxTime* time,
                                      const MpxTime* duration, int end)
{
    MpxPicEntry* e = queue_.Pop();
    if (!end && e) {
        e->number = number;
        e->score = score;
        e->request = uint16_t((markIs1 ? 0x10 : 0) | (markIs1Or2 ? 0x01 : 0) | (markIs100 ? 0x100 : 0));
        e->analysis = analysisFlags;
        e->structure = structure;
        e->time = *time;
        e->duration = *duration;
        queue_.Push(e);
        ++pushes_;
    }
    if (state_ == 1 || state_ == 2)
        state_ = 2;
    else if (state_ == 8)
        state_ = 4;
}

bool CMpxPicTypeDecision::SceneAdaptiveI(const MpxPicEntry& head)
{
    const MpxTime target = lastI_ + period_, minimum = lastI_ + tmin_, maximum = lastI_ + tmax_;
    const MpxTime headEnd = head.time + head.duration;
    const MpxPicEntry* newest = queue_.At(queue_.count - 1);
    if (head.time >= target && !targetPassed_ && newest) {
        remembered_ = newest->time;
        targetPassed_ = 1;
    }
    bool isI = false;
    const bool noScores = !newest || newest->time < target || (targetPassed_ && remembered_ < head.time) ||
                          head.time < minimum || head.time > maximum;
    if (!noScores) {
        const int64_t lo = Units(target - second_), hi = Units(target + second_);
        int best = -1;
        int64_t bestScoreL = 0, bestW = 1;
        for (int32_t i = 0; i < queue_.count; ++i) {
            const MpxPicEntry* e = queue_.At(i);
            if ((targetPassed_ && e->time >= remembered_) || e->time > maximum)
                break;
            const int64_t t = Units(e->time);
            int64_t l = 1, w = 2;
            if (t > hi) {
                w = 1;
            } else if (t >= lo) {
                l = 2 * (t - lo) + (hi - t);
                w = 4 * int64_t(den_);
            }
            int64_t score = e->score;
            if ((e->analysis & 1) || (e->request & 1)) {
                score = 100;
                w = 1;
            }
            const int64_t weighted = score * l;
            if (weighted > threshold_ * w && (best < 0 || weighted * bestW > bestScoreL * w)) {
                best = i;
                bestScoreL = weighted;
                bestW = w;
            }
        }
        isI = best >= 0 ? best == 0 : head.time >= target;
    }
    return isI || headEnd > maximum;
}

int32_t CMpxPicTypeDecision::DecideNext(int32_t* type, int32_t* kind, int32_t* stored, int32_t* anchorDistance)
{
    if (state_ == 2)
        while (queue_.count > pushes_ && queue_.count > 0)
            queue_.Pop();
    const MpxPicEntry* head = queue_.At(0);
    if (!head || queue_.count <= 0)
        return 0;
    const int32_t inc = (head->structure & 1) ? 1 : 2;
    const int32_t index = anchorPeriod_ / 2;
    const bool secondField = (head->structure & 4) != 0;

    int32_t t = -1, isStored = 0;
    bool anchor = false;
    auto positionRule = [&] {
        if (index == 0 || (head->analysis & 8)) {
            anchor = true;
            t = anchorAsB_ ? 2 : 1;
            isStored = pRefCounter_ < 2 ? 1 : 0;
        } else {
            t = bFlag_ ? 2 : 1;
            isStored = 0;
        }
    };
    const bool zeroPeriod = period_.whole == 0 && period_.numerator <= 0;
    if (head->request & 0x100) {
        t = 1;
        anchor = true;
        isStored = 1;
    } else if ((head->analysis & 2) || (head->request & 1) || zeroPeriod) {
        t = 0;
    } else if (secondField) {
        positionRule();
    } else if ((head->analysis & 1) && head->time >= lastI_ + tmin_) {
        t = 0;
    } else if (!fixedGop_ && SceneAdaptiveI(*head)) {
        t = 0;
    } else {
        positionRule();
    }

    int32_t result = 0, k = 0;
    if (t == 0 && !secondField) {
        lastI_ = head->time;
        const bool gopStart = (gopLengthInI != 0 && iCounter_ == gopLengthInI) || (head->analysis & 3) ||
                              (head->request & 0x10);
        iCounter_ = gopStart ? 1 : iCounter_ + 1;
        anchorPeriod_ = pRefCounter_ = inc;
        targetPassed_ = 0;
        if (gopStart) {
            result = 0;
            pendingB_ = 0;
        } else {
            result = pendingB_;
            if (inc % 2 == 0)
                pendingB_ = 0;
        }
        if (kind2Interval == 0) {
            ++gopCounter_;
        } else if (gopCounter_ == kind2Interval) {
            k = 2;
            gopCounter_ = 1;
        } else {
            ++gopCounter_;
        }
        if (gopStart)
            k = 1;
        isStored = 1;
    } else if (t == 0) {
        isStored = 1;
    } else {
        anchorPeriod_ += inc;
        if (anchor) {
            result = pendingB_;
            if (anchorPeriod_ % 2 == 0)
                pendingB_ = 0;
        } else {
            ++pendingB_;
        }
        pRefCounter_ += inc;
    }
    if (anchorPeriod_ >= 2 * m_)
        anchorPeriod_ = 0;
    if (pRefCounter_ >= 2 * pRefPeriod_)
        pRefCounter_ = 0;
    *type = t;
    *kind = k;
    *stored = isStored;
    *anchorDistance = m_;
    state_ = 8;
    return result;
}

} // namespace tvcore
