// Library-wide bookkeeping of the imaging and GPU buffer code: one
// allocation counter per resource kind, the GPU totals, a free list per
// kind, the two slots of the buffer cache, the GPU memory data log and the
// lock that serialises image creation. All exist from load to unload.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "core/DataLogger.h"
#include "core/KuCriticalSection.h"
#include "core/KuMutex.h"
#include "fileio/_KuString.h"

// Live and peak figures of one kind; updates are atomic, so any thread may
// allocate and release.
class KuAllocationCounter
{
public:
    KuAllocationCounter(const char16_t* name, bool countsTowardGpu);
    KuAllocationCounter(const KuAllocationCounter&) = delete;
    KuAllocationCounter& operator=(const KuAllocationCounter&) = delete;
    ~KuAllocationCounter();

    // Also updates the GPU totals when the kind counts toward them.
    void OnAllocate(uint64_t bytes);
    void OnRelease(uint64_t bytes);
    // "%ls %d/%ld [%d/%ld]": name, live count and bytes, peak count and bytes.
    _KuString Text() const;

    const char16_t* Name() const { return m_name; }
    bool CountsTowardGpu() const { return m_countsTowardGpu; }
    int32_t LiveCount() const { return m_liveCount; }
    uint64_t LiveBytes() const { return m_liveBytes; }
    int32_t PeakCount() const { return m_peakCount; }
    uint64_t PeakBytes() const { return m_peakBytes; }

    // Counter records that exist now (5 after load).
    static int32_t Records();

private:
    const char16_t* m_name;
    bool m_countsTowardGpu;
    std::atomic<int32_t> m_liveCount{0};
    std::atomic<uint64_t> m_liveBytes{0};
    std::atomic<int32_t> m_peakCount{0};
    std::atomic<uint64_t> m_peakBytes{0};
};

struct KuGpuTotals
{
    std::atomic<int32_t> liveCount{0};
    std::atomic<uint64_t> liveBytes{0};
    std::atomic<int32_t> peakCount{0};
    std::atomic<uint64_t> peakBytes{0};
};

enum KuGpuResourceKind {
    kKuCLBuffer,
    kKuCLGLInteropImage,
    kKuCLImage,
    kKuGLTexture,
    kKuMemory,
    kKuGpuResourceKinds,
};

// Released resources of one kind, touched only under its lock.
struct KuFreeList
{
    explicit KuFreeList(const char* name) : lock(name) {}
    KuCriticalSection lock;
    std::list<std::shared_ptr<void>> items;
};

// One slot of the buffer cache; its fields only under its lock.
class KuCacheSlot
{
public:
    explicit KuCacheSlot(uint64_t byteLimit);
    uint64_t ByteLimit();
    void SetByteLimit(uint64_t limit);

    KuCriticalSection lock;
    uint64_t bytesHeld = 0;
    std::unordered_map<uint64_t, std::shared_ptr<void>> index;
    std::list<uint64_t> order;

private:
    uint64_t m_byteLimit;
};

KuAllocationCounter& AllocationCounter(KuGpuResourceKind kind);
KuGpuTotals& GpuTotals();
KuFreeList& FreeList(KuGpuResourceKind kind);
// Slot 0 (200 MiB) or 1 (100 MiB): a buffer pool's own kind number.
KuCacheSlot& CacheSlot(int index);
// "gpu_mem": not started, so its lines are dropped until a host starts it.
DataLogger& GpuMemoryLog();
KuMutex& ImageCreationLock();
