#include "constants/GpuAccounting.h"

namespace {

std::atomic<int32_t> g_records{0};

template <typename T>
void RaiseTo(std::atomic<T>& peak, T value)
{
    T seen = peak.load();
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
}

// Built at load in this order, destroyed in reverse.
KuGpuTotals g_totals;
KuAllocationCounter g_counters[kKuGpuResourceKinds] = {
    {u"CLBuffer", true}, {u"CLGLInteropImage", true}, {u"CLImage", true}, {u"GLTexture", true}, {u"Memory", false},
};
KuFreeList g_freeLists[kKuGpuResourceKinds] = {
    KuFreeList("FreeCLBuffers"), KuFreeList("FreeCLGLInteropImages"), KuFreeList("FreeCLImages"),
    KuFreeList("FreeGLTextures"), KuFreeList("FreeMemorys"),
};
KuCacheSlot g_cache[2] = {KuCacheSlot(209715200), KuCacheSlot(104857600)};
DataLogger g_gpuMemoryLog(u"gpu_mem");
KuMutex g_imageCreation("Image::clCreateImage");

} // namespace

KuAllocationCounter::KuAllocationCounter(const char16_t* name, bool countsTowardGpu)
    : m_name(name), m_countsTowardGpu(countsTowardGpu)
{
    ++g_records;
}

KuAllocationCounter::~KuAllocationCounter()
{
    --g_records;
}

int32_t KuAllocationCounter::Records()
{
    return g_records;
}

void KuAllocationCounter::OnAllocate(uint64_t bytes)
{
    RaiseTo(m_peakCount, ++m_liveCount);
    RaiseTo(m_peakBytes, m_liveBytes += bytes);
    if (m_countsTowardGpu) {
        RaiseTo(g_totals.peakCount, ++g_totals.liveCount);
        RaiseTo(g_totals.peakBytes, g_totals.liveBytes += bytes);
    }
}

void KuAllocationCounter::OnRelease(uint64_t bytes)
{
    --m_liveCount;
    m_liveBytes -= bytes;
    if (m_countsTowardGpu) {
        --g_totals.liveCount;
        g_totals.liveBytes -= bytes;
    }
}

_KuString KuAllocationCounter::Text() const
{
    _KuString text;
    text.Format(u"%ls %d/%ld [%d/%ld]", m_name, LiveCount(), static_cast<long>(LiveBytes()), PeakCount(),
                static_cast<long>(PeakBytes()));
    return text;
}

KuCacheSlot::KuCacheSlot(uint64_t byteLimit) : lock("KuCache"), index(8), m_byteLimit(byteLimit)
{
    index.max_load_factor(1.0f);
}

uint64_t KuCacheSlot::ByteLimit()
{
    KuCriticalSectionLock hold(lock);
    return m_byteLimit;
}

void KuCacheSlot::SetByteLimit(uint64_t limit)
{
    KuCriticalSectionLock hold(lock);
    m_byteLimit = limit;
}

KuAllocationCounter& AllocationCounter(KuGpuResourceKind kind)
{
    return g_counters[kind];
}

KuGpuTotals& GpuTotals()
{
    return g_totals;
}

KuFreeList& FreeList(KuGpuResourceKind kind)
{
    return g_freeLists[kind];
}

KuCacheSlot& CacheSlot(int index)
{
    return g_cache[index == 1 ? 1 : 0];
}

DataLogger& GpuMemoryLog()
{
    return g_gpuMemoryLog;
}

KuMutex& ImageCreationLock()
{
    return g_imageCreation;
}
