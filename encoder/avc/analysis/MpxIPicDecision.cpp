#include "MpxIPicDecision.h"

#include <algorithm>
#include <new>

namespace tvcore {

bool MpxPicTable::Allocate(int32_t entries)
{
    try {
        const size_t n = size_t(entries);
        for (auto* v : {&stored, &iFlag, &idr, &decided, &type, &gopStart, &leading, &reserved, &score})
            v->assign(n, 0);
        marker.assign(n, 0);
        number.assign(n, 0);
        time.assign(n, MpxTime::Unset());
        duration.assign(n, MpxTime::Unset());
        request.assign(n, MpxPicTypeRequest{});
        return true;
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
}

void MpxPicTable::Clear()
{
    for (auto* v : {&stored, &iFlag, &idr, &decided, &type, &gopStart, &leading, &reserved, &score})
        std::vector<int32_t>().swap(*v);
    std::vector<uint8_t>().swap(marker);
    std::vector<uint32_t>().swap(number);
    std::vector<MpxTime>().swap(time);
    std::vector<MpxTime>().swap(duration);
    std::vector<MpxPicTypeRequest>().swap(request);
}

uint32_t MpxIPicDecision::Init(int32_t capacity, int32_t reserved)
{
    try {
        candidates_.assign(size_t(std::max(capacity, 1)), 0);
    } catch (const std::bad_alloc&) {
        std::vector<int32_t>().swap(candidates_);
        flags |= 0x81000000u;
        return 0x801201;
    }
    capacity_ = capacity;
    reserved_ = reserved;
    return 0;
}

uint32_t MpxIPicDecision::Decide(const MpxIPicContext& c, int32_t neighbourhood, MpxPicTable& t, int32_t n,
                                 int32_t& count)
{
    windowComplete_ = secondFlag_ = 1;
    if (n < 1 || n > int32_t(candidates_.size()))
        return 0x801202;
    for (int32_t i = 0; i < n; ++i)
        candidates_[size_t(i)] = t.iFlag[size_t(i)] = t.idr[size_t(i)] = 0;

    // Forced I requests.
    for (int32_t i = 0; i < n; ++i) {
        const MpxPicTypeRequest& r = t.request[size_t(i)];
        if (!r.valid)
            continue;
        const bool asksI = r.fieldCount == 1 ? r.type == 0 : (r.type == 0 || r.secondFieldType == 0);
        if (asksI)
            candidates_[size_t(i)] = t.iFlag[size_t(i)] = 1;
    }
    // A candidate crowded by a scene marker or another candidate just after
    // it waits for the next batch when it is the window's last anchor.
    for (int32_t j = 1; j < n; ++j) {
        if (!candidates_[size_t(j)] || !t.stored[size_t(j)])
            continue;
        bool crowded = false;
        for (int32_t k = j + 1; k <= j + neighbourhood && k < n; ++k)
            crowded = crowded || t.marker[size_t(k)] == 1 || candidates_[size_t(k)];
        bool storedAfter = false;
        for (int32_t k = j + 1; k < n; ++k)
            storedAfter = storedAfter || t.stored[size_t(k)];
        if (crowded && !storedAfter)
            count = std::min(count, j);
    }
    // No IDR flags without scene markers of kind 2.
    uint32_t status = 0;
    if (c.record && c.record->timingCheck)
        status = PlaceByTime(c, t, n, count);
    count = std::min(count, n);
    return status;
}

uint32_t MpxIPicDecision::PlaceByTime(const MpxIPicContext& c, MpxPicTable& t, int32_t n, int32_t& count)
{
    const MpxPicSeqInfo& r = *c.record;
    const MpxTime lastTime = t.time[size_t(n - 1)], lastDuration = t.duration[size_t(n - 1)];
    const MpxTime elapsed = (lastTime + lastDuration) - c.lastI;
    const MpxTime twiceMin = r.tmin.Mul(2);
    const MpxTime x = twiceMin < r.tmax ? twiceMin : r.tmax;
    bool due = elapsed > x;
    const int32_t R = c.reorderInterval;
    if (c.endFlag && r.optionBits != 0 && (R == 1 || R == 2))
        due = due || (lastTime + lastDuration.Mul(R + 1)) - c.lastI > x;
    if (c.single)
        due = due || elapsed > r.tmin;
    if (!due)
        return 0;
    int32_t k = n;
    const uint32_t status = PlaceNearTarget(c, t, n, k);
    count = std::min(count, k);
    return status;
}

uint32_t MpxIPicDecision::PlaceNearTarget(const MpxIPicContext& c, MpxPicTable& t, int32_t n, int32_t& count)
{
    const MpxPicSeqInfo& r = *c.record;
    const MpxTime target = c.lastI + r.tmin, limit = c.lastI + r.tmax;
    int32_t g = -1, lastI = -1, lastScanned = -1;
    MpxTime best;
    for (int32_t i = 0; i < n && t.time[size_t(i)] <= limit; ++i) {
        lastScanned = i;
        const MpxTime& ti = t.time[size_t(i)];
        const MpxTime distance = ti >= target ? ti - target : target - ti;
        if (distance < r.tmax && (g < 0 || distance < best)) {
            g = i;
            best = distance;
        }
        if (t.iFlag[size_t(i)])
            lastI = i;
    }
    const int32_t e = lastScanned + 1;
    int32_t f = -1;
    uint32_t status = 0;
    if (lastI >= 0) {
        f = lastI; // an I picture inside the deadline opens the new GOP
    } else {
        int32_t lastUndecided = -1;
        for (int32_t i = std::max(e, 1) - 1; i >= 0 && lastUndecided < 0; --i)
            if (!t.decided[size_t(i)])
                lastUndecided = i;
        if (lastUndecided < 0)
            return 0x801202;
        // The window may start past the deadline: the first undecided
        // position then takes the I picture.
        if (g < 0) {
            for (int32_t i = 0; i < n && g < 0; ++i)
                if (!t.decided[size_t(i)])
                    g = i;
            lastUndecided = std::max(lastUndecided, g);
        }
        const MpxTime second = MpxTime::Of(1, 0, r.tmin.denominator);
        const int32_t floor =
            lastScanned >= 0 && t.time[size_t(lastScanned)] >= t.time[size_t(g)] + second ? g : std::max(g - 4, 0);
        const int32_t cand = std::min({g, n - 1, lastUndecided});
        if (c.placementMode == 2 || t.stored[size_t(cand)]) {
            f = cand;
        } else {
            int32_t forward = -1, backward = -1;
            for (int32_t i = cand + 1; i < e && forward < 0; ++i)
                if (t.stored[size_t(i)])
                    forward = i;
            for (int32_t i = cand - 1; i >= floor && backward < 0; --i)
                if (t.stored[size_t(i)])
                    backward = i;
            if (backward >= 0 && (forward < 0 || cand - backward < forward - cand)) {
                f = backward;
            } else if (forward >= 0) {
                f = forward;
            } else {
                f = cand;
                status = 0x1207;
                t.decided[size_t(cand)] = 1;
                t.type[size_t(cand)] = 0;
            }
        }
    }
    t.iFlag[size_t(f)] = 1;
    if (!t.decided[size_t(f)] && !t.stored[size_t(f)] && f < count)
        count = f + 1;
    return status;
}

} // namespace tvcore
