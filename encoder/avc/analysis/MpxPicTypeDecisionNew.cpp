#include "MpxPicTypeDecisionNew.h"

#include <algorithm>
#include <new>

namespace tvcore {

uint32_t MpxStoredPicDecision::Decide(int32_t n, int32_t anchorDistance, int32_t sinceStored,
                                      MpxPicTypeRequest* requests, int32_t* stored)
{
    const int32_t m = anchorDistance;
    if (m < 1 || m > 4)
        return kPicTypeInvalid;
    int32_t phase = std::max(0, m - sinceStored);
    bool locked = false;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = i % m;
        int32_t s = r == phase ? 1 : 0;
        MpxPicTypeRequest& q = requests[i];
        if (q.valid) {
            if ((q.mustBeStored && !s) || locked) {
                q.valid = 0;
            } else if (q.type == kPicI || q.type == kPicP) {
                s = 1;
                phase = r;
                locked = q.mustBeStored != 0;
            }
        }
        stored[i] = s;
    }
    return 0;
}

uint32_t MpxRemainPicDecision::Decide(int32_t count, int32_t sceneMode, const MpxPicTypeRequest* requests,
                                      const int32_t* stored, const int32_t* iFlags, const int32_t* decided,
                                      int32_t* types)
{
    uint32_t result = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t status = 0;
        const MpxPicTypeRequest& q = requests[i];
        if (q.valid) {
            if (decided[i]) {
                if (types[i] != q.type)
                    status = kPicTypeRequestConflict;
            } else if (iFlags[i]) {
                types[i] = kPicI;
                if (q.type != kPicI)
                    status = kPicTypeRequestConflict;
            } else if (q.type == kPicI) {
                types[i] = kPicI;
                status = stored[i] ? 0 : kPicTypeRequestedIUnstored;
            } else if (q.type == kPicP) {
                types[i] = kPicP;
                status = stored[i] ? 0 : kPicTypeRequestedPUnstored;
            } else if (q.type == kPicB) {
                types[i] = kPicB;
                status = stored[i] ? kPicTypeRequestedBStored : 0;
            } else {
                status = kPicTypeInvalid;
            }
        } else if (!decided[i]) {
            if (iFlags[i]) {
                types[i] = kPicI;
                status = stored[i] ? 0 : kPicTypeIOnUnstored;
            } else {
                types[i] = stored[i] ? kPicP : kPicB;
            }
        }
        if (sceneMode == 1) {
            if (status == kPicTypeRequestedIUnstored || status == kPicTypeRequestedPUnstored) {
                types[i] = kPicB;
                status = kPicTypeRequestConflict;
            } else if (status == kPicTypeRequestedBStored) {
                types[i] = kPicP;
                status = kPicTypeRequestConflict;
            }
        }
        if (!result)
            result = status;
    }
    return result;
}

uint32_t MpxPicTypeDecisionNew::Init(int32_t, int32_t capacity, int32_t)
{
    Release();
    capacity_ = std::max(capacity, 1);
    single_ = capacity <= 1 ? 1 : 0;
    bool ok = table_.Allocate(capacity_ + 1);
    try {
        output_.assign(size_t(capacity_ + 1), MpxDecidedPic{});
        outputStatus_.assign(size_t(capacity_ + 1), 0);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ok = ok && iDecision_.Init(capacity_, 0) == 0;
    if (!ok) {
        Release();
        flags |= 0x81000000u;
        return kPicTypeWrongState;
    }
    decidedCount_ = waitingCount_ = 0;
    endFlag_ = pendingScene_ = sinceI_ = sinceStored_ = 0;
    firstWindow_ = 1;
    readPos_ = lastIndex_ = storedDistance_ = -1;
    state_ = 1;
    return 0;
}

void MpxPicTypeDecisionNew::Release()
{
    table_.Clear();
    std::vector<MpxDecidedPic>().swap(output_);
    std::vector<uint32_t>().swap(outputStatus_);
    state_ = 0;
}

uint32_t MpxPicTypeDecisionNew::EnableQueueShift()
{
    if (state_ != 1)
        return kPicTypeWrongState;
    queueShift_ = 1;
    return 0;
}

uint32_t MpxPicTypeDecisionNew::Start(const int32_t* fieldPair, const MpxPicSeqInfo& record, const int32_t* sceneMode,
                                      const int32_t* placementMode, int32_t threshold)
{
    if (state_ != 1)
        return kPicTypeWrongState;
    if (record.timingCheck && record.tmax < record.tmin)
        return kPicTypeInvalid;
    started_ = 1;
    fieldPair_ = fieldPair ? *fieldPair : 0;
    record_ = record;
    sceneMode_ = sceneMode ? *sceneMode : 0;
    placementMode_ = placementMode ? *placementMode : 0;
    threshold_ = threshold;
    state_ = 2;
    return 0;
}

uint32_t MpxPicTypeDecisionNew::CheckTiming(const MpxPicInfo& p, int32_t maxRun) const
{
    if (!started_ || !record_.timingCheck)
        return 0;
    const MpxTime& tmax = record_.tmax;
    const int32_t den = tmax.denominator;
    const int64_t x = (int64_t(tmax.whole) * den + tmax.numerator) / std::max(maxRun, 1);
    const MpxTime interval = MpxTime::Units(x, den);
    if (p.duration > interval || p.duration.Negative())
        return kPicTypeInvalid;
    if (waitingCount_ > 0) {
        const size_t last = size_t(waitingCount_ - 1);
        if (p.number <= table_.number[last])
            return kPicTypeInvalid;
        const MpxTime step = p.time - table_.time[last];
        if (step > interval || step.Negative())
            return kPicTypeInvalid;
    }
    return 0;
}

void MpxPicTypeDecisionNew::Fold(uint32_t& status, uint32_t result)
{
    if (!result)
        return;
    if (!status || (result >= 0x800000 && status < 0x800000))
        status = result;
}

uint32_t MpxPicTypeDecisionNew::PushPicture(const int32_t* maxRunIn, const int32_t* anchorIn, const int32_t*,
                                            const int32_t*, const MpxPicInfo* picture, int32_t* counts)
{
    const int32_t maxRun = maxRunIn ? *maxRunIn : 1;
    const int32_t m = anchorIn ? *anchorIn : 1;
    if (state_ < 2)
        return kPicTypeWrongState;
    if (!endFlag_) {
        if (!picture)
            return kPicTypeInvalid;
        if (waitingCount_ >= capacity_)
            return kPicTypeInvalid;
        const uint32_t refused = CheckTiming(*picture, maxRun);
        if (refused)
            return refused;
        const size_t w = size_t(waitingCount_);
        table_.marker[w] = uint8_t(picture->analysisFlags & 0xFF);
        table_.score[w] = picture->score;
        table_.number[w] = picture->number;
        table_.time[w] = picture->time;
        table_.duration[w] = picture->duration;
        table_.request[w] = picture->request;
        if (picture->lastPicture == 1) {
            endFlag_ = 1;
            lastIndex_ = int32_t(w);
        }
        waitingCount_ = int32_t(w) + 1;
    }
    const int32_t n = waitingCount_;
    if (n < 1)
        return kPicTypeInvalid;
    uint32_t status = 0;
    if (n == capacity_ || endFlag_) {
        int32_t d = 0;
        status = DecideBatch(n, maxRun, m, d);
        if (d >= 1)
            OutputBatch(d);
    }
    if (decidedCount_ > 0)
        state_ = 3;
    if (counts) {
        counts[0] = decidedCount_;
        counts[1] = waitingCount_;
    }
    return status;
}

// Decides a leading run of the n waiting pictures; d receives its length
// (0 when the option intervals do not fit and the window stays as it is).
uint32_t MpxPicTypeDecisionNew::DecideBatch(int32_t n, int32_t maxRun, int32_t m, int32_t& d)
{
    MpxPicTable& t = table_;
    for (int32_t i = 0; i < n; ++i) {
        const size_t k = size_t(i);
        t.stored[k] = t.iFlag[k] = t.idr[k] = t.decided[k] = t.gopStart[k] = t.leading[k] = t.reserved[k] = 0;
        t.type[k] = kPicUnset;
    }
    // Option intervals, refreshed for every window.
    auto refresh = [&](int bit, int32_t value) {
        if (!(record_.optionBits & (1 << bit)))
            return 0;
        if (value == 0) {
            value = m - 1;
            if (m == 1)
                record_.optionBits &= ~(1 << bit);
        }
        return value;
    };
    const int32_t reorder = refresh(0, record_.reorderInterval);
    const int32_t leading = refresh(1, record_.leadingInterval);
    const int32_t third = refresh(2, record_.thirdInterval);
    const int32_t g = std::max({0, reorder, leading, third});
    if (maxRun < m || maxRun <= g || capacity_ <= g)
        return kPicTypeInvalid;

    uint32_t status = 0;
    int32_t e = 0;
    if (firstWindow_) {
        int32_t k = 0;
        if (record_.optionBits & 2) {
            k = std::min(leading, n - 1);
            for (int32_t i = 0; i < k; ++i) {
                t.decided[size_t(i)] = 1;
                t.type[size_t(i)] = kPicB;
            }
            if (leading >= n)
                status = kPicTypeShortFirstWindow;
        }
        t.iFlag[size_t(k)] = t.stored[size_t(k)] = t.decided[size_t(k)] = 1;
        t.type[size_t(k)] = kPicI;
        if (record_.leadingRule != 1) {
            t.gopStart[0] = 1;
            t.leading[0] = (record_.optionBits & 2) ? record_.leadingValue : 0;
        }
        e = std::min(k + 1, n);
        firstWindow_ = 0;
    } else {
        Fold(status, storedDecision_.Decide(n, m, sinceStored_, t.request.data(), t.stored.data()));
        MpxIPicContext c;
        c.record = &record_;
        c.reorderInterval = reorder;
        c.sceneMode = sceneMode_;
        c.placementMode = placementMode_;
        c.threshold = threshold_;
        c.lastGopStart = lastGopStart_;
        c.lastI = lastI_;
        c.pendingScene = pendingScene_;
        c.sinceI = sinceI_;
        c.endFlag = endFlag_;
        c.single = single_;
        int32_t count = n;
        Fold(status, iDecision_.Decide(c, 2, t, n, count));
        e = std::min(count, n);
    }
    auto extend = [&] {
        if (e >= 1 && t.decided[size_t(e - 1)])
            while (e < n && t.decided[size_t(e)])
                ++e;
    };
    extend();
    Fold(status, remainDecision_.Decide(e, sceneMode_, t.request.data(), t.stored.data(), t.iFlag.data(),
                                        t.decided.data(), t.type.data()));

    // The stream never ends on a B picture.
    if (endFlag_ && lastIndex_ == e - 1 && e >= 1) {
        t.decided[size_t(e - 1)] = 1;
        if (t.type[size_t(e - 1)] == kPicB)
            t.type[size_t(e - 1)] = kPicP;
    }
    // No run of non-stored pictures reaches maxRun.
    int32_t run = std::max(sinceStored_ - 1, 0);
    for (int32_t k = 0; k < e; ++k) {
        ++run;
        if (t.type[size_t(k)] != kPicB) {
            storedDistance_ = run;
            run = 0;
        }
        int32_t c = 0;
        for (int32_t j = k + 1; j < e && t.decided[size_t(j)] && t.type[size_t(j)] == kPicB; ++j)
            ++c;
        if (run + c >= maxRun) {
            int32_t l = k;
            while (l >= 0 && t.decided[size_t(l)])
                --l;
            if (l >= 0) {
                t.decided[size_t(l)] = 1;
                t.type[size_t(l)] = kPicP;
                if (!t.stored[size_t(l)])
                    Fold(status, kPicTypeRequestedPUnstored);
                storedDistance_ = run + l - k;
                run = k - l;
            }
        }
    }
    extend();
    d = std::min(e, n);
    return status;
}

void MpxPicTypeDecisionNew::OutputBatch(int32_t d)
{
    MpxPicTable& t = table_;
    // Carried state for the next batches.
    int32_t lastStoredPos = -1, lastIPos = -1, lastGop = -1;
    for (int32_t j = d - 1; j >= 0; --j) {
        if (lastStoredPos < 0 && t.type[size_t(j)] != kPicB)
            lastStoredPos = j;
        if (lastIPos < 0 && t.iFlag[size_t(j)])
            lastIPos = j;
        if (lastGop < 0 && t.gopStart[size_t(j)])
            lastGop = j;
    }
    if (lastStoredPos >= 0) {
        lastStored_ = t.time[size_t(lastStoredPos)];
        sinceStored_ = d - lastStoredPos;
    } else {
        sinceStored_ += d;
    }
    if (lastIPos >= 0) {
        lastI_ = t.time[size_t(lastIPos)];
        sinceI_ = d - lastIPos;
    } else {
        sinceI_ += d;
    }
    if (lastGop >= 0)
        lastGopStart_ = t.time[size_t(lastGop)];
    pendingScene_ = 0;
    for (int32_t j = lastIPos + 1; j < d; ++j)
        if (t.marker[size_t(j)] == 1)
            pendingScene_ = 1;

    for (int32_t j = 0; j < d; ++j) {
        const size_t k = size_t(j);
        MpxDecidedPic out;
        out.first.gopStart = t.gopStart[k];
        out.first.type = t.type[k];
        out.first.number = t.number[k];
        out.first.idr = t.idr[k];
        out.first.stored = t.type[k] != kPicB ? 1 : 0;
        out.leadingValue = t.leading[k];
        uint32_t status = 0;
        if (!t.stored[k])
            status = t.type[k] == kPicI ? kPicTypeIOnUnstored : t.type[k] == kPicP ? kPicTypePOnUnstored : 0;
        if (fieldPair_) {
            out.frame = 0;
            out.second.type = t.type[k] == kPicI ? kPicP : t.type[k];
            const MpxPicTypeRequest& q = t.request[k];
            if (q.valid) {
                if (q.secondFieldType >= 0 && q.secondFieldType <= 2) {
                    out.second.type = q.secondFieldType;
                    if (!status) {
                        if ((q.secondFieldType == kPicI || q.secondFieldType == kPicP) && !t.stored[k])
                            status = q.secondFieldType == kPicI ? kPicTypeIOnUnstored : kPicTypePOnUnstored;
                        else if (q.secondFieldType == kPicB && t.stored[k])
                            status = kPicTypeBOnStored;
                    }
                } else {
                    status = kPicTypeInvalid;
                }
            }
            out.second.number = out.first.number + 1;
            out.second.idr = out.first.idr;
            out.second.stored = out.first.stored;
        }
        output_[size_t(decidedCount_ + j)] = out;
        outputStatus_[size_t(decidedCount_ + j)] = status;
    }
    // The window moves on by d.
    for (int32_t j = d; j < waitingCount_; ++j) {
        const size_t from = size_t(j), to = size_t(j - d);
        t.marker[to] = t.marker[from];
        t.score[to] = t.score[from];
        t.number[to] = t.number[from];
        t.time[to] = t.time[from];
        t.duration[to] = t.duration[from];
        t.request[to] = t.request[from];
    }
    decidedCount_ += d;
    waitingCount_ -= d;
    if (endFlag_)
        lastIndex_ -= d;
    readPos_ = 0;
}

uint32_t MpxPicTypeDecisionNew::PopDecided(MpxDecidedPic* out)
{
    if (decidedCount_ <= 0 || !out)
        return kPicTypeInvalid;
    const size_t at = size_t(queueShift_ ? 0 : std::max(readPos_, 0));
    *out = output_[at];
    const uint32_t status = outputStatus_[at];
    if (queueShift_) {
        for (int32_t j = 1; j < decidedCount_; ++j) {
            output_[size_t(j - 1)] = output_[size_t(j)];
            outputStatus_[size_t(j - 1)] = outputStatus_[size_t(j)];
        }
    } else {
        ++readPos_;
    }
    if (--decidedCount_ == 0)
        state_ = 2;
    return status;
}

} // namespace tvcore
