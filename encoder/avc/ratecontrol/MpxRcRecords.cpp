#include "MpxRcRecords.h"

#include <cstring>

namespace tvcore {

MpxRcHistoryEntry* MpxRcHistory::At(int i)
{
    if (i < 0 || i >= capacity)
        return nullptr;
    return &entries[(head + i) % capacity];
}

int MpxRcHistory::PushBack(const MpxRcHistoryEntry& e)
{
    entries[tail] = e;
    tail = tail + 1 >= capacity ? 0 : tail + 1;
    ++count;
    return 1;
}

MpxRcHistoryEntry* MpxRcHistory::PopBack()
{
    if (count <= 0)
        return nullptr;
    tail = tail == 0 ? capacity - 1 : tail - 1;
    --count;
    return &entries[tail];
}

int MpxRcHistory::PushFront(const MpxRcHistoryEntry& e)
{
    head = head == 0 ? capacity - 1 : head - 1;
    entries[head] = e;
    ++count;
    return 1;
}

MpxRcHistoryEntry* MpxRcHistory::PopFront()
{
    if (count <= 0)
        return nullptr;
    MpxRcHistoryEntry* e = &entries[head];
    head = head + 1 >= capacity ? 0 : head + 1;
    --count;
    return e;
}

int MpxRcIntRing::Init(int cap, int fill)
{
    if (cap < 1 || cap > kMax)
        return 1;
    capacity = cap;
    next = count = 0;
    for (int i = 0; i < cap; ++i)
        values[i] = fill;
    return 0;
}

int MpxRcIntRing::InitEmpty(int cap)
{
    if (cap < 1 || cap > kMax)
        return 1;
    capacity = cap;
    next = count = 0;
    return 0;
}

void MpxRcIntRing::Push(int v)
{
    if (capacity < 1) // not set up: nothing to keep (and no index to wrap)
        return;
    values[next] = v;
    next = (next + 1) % capacity;
    count = count + 1 < capacity ? count + 1 : capacity;
}

int MpxRcIntRing::Mean(double* out) const
{
    double sum = 0;
    for (int i = 0; i < capacity; ++i)
        sum += values[i];
    *out = capacity > 0 ? sum / capacity : 0.0;
    return capacity;
}

void MpxRcIntRing::CountEqual(int v, int n, int* out) const
{
    if (n < 0)
        n = capacity;
    int c = 0;
    for (int k = 0, i = next - 1; k < n; ++k, --i) {
        if (i < 0)
            i += capacity;
        c += values[i] == v;
    }
    *out = c;
}

void MpxRcIntRing::CopyHeader(const MpxRcIntRing& from)
{
    capacity = from.capacity;
    next = from.next;
    count = from.count;
}

void MpxRcIntRing::Copy(const MpxRcIntRing& from)
{
    if (this == &from)
        return;
    CopyHeader(from);
    if (capacity > 0)
        std::memcpy(values, from.values, sizeof(int) * size_t(capacity));
}

MpxRcGopState& MpxRcGopState::Clear(MpxRcGopState& g)
{
    g = MpxRcGopState{};
    g.durationRing.Reset();
    g.typeRing.Reset();
    g.thirdRing.Reset();
    return g;
}

void MpxRcSizeModel::Reset(MpxRcSizeModel& m, double iEstimate, const double pb[2])
{
    m = MpxRcSizeModel{};
    m.estimate[0] = iEstimate;
    m.estimate[1] = pb[0];
    m.estimate[2] = pb[1];
    for (int type = 0; type < 3; ++type)
        for (int structure = 0; structure < 3; ++structure) {
            MpxRcSizeModelBlock& b = m.block[3 * type + structure];
            b.predictedBits = m.estimate[type];
            b.slope = type == 0 ? 3.0 : 4.0;
            b.intercept = 0;
        }
}

MpxRcPicturePlan& MpxRcPicturePlan::Clear(MpxRcPicturePlan& p)
{
    p = MpxRcPicturePlan{};
    const double zero[2] = {0, 0};
    MpxRcSizeModel::Reset(p.sizeModel, 0, zero);
    p.typeRing.Reset();
    return p;
}

void MpxRcTaskState::Init(MpxRcTaskState& s)
{
    MpxRcGopState::Clear(s.gop);
    MpxRcPicturePlan::Clear(s.plan);
    s.maxStep = -1;
    s.entryScale = -1.0;
    MpxRcBufferGuard::Init(s.guard);
}

} // namespace tvcore
