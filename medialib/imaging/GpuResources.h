// Process-wide bookkeeping of the buffers and images: live-object counters
// per resource kind with the GPU totals, the free lists in which released
// allocations wait for the next object of their kind and size, the two
// picture caches, the lock that serialises image creation and the one check
// of OpenCL statuses. Everything here exists from library load to unload;
// it is the library's only copy of these objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include <unordered_map>

#include "core/KuCriticalSection.h"
#include "core/KuMutex.h"
#include "imaging/ImageBuffers.h"
#include "imaging/OpenClApi.h"

class GpuObjectStats
{
public:
    GpuObjectStats(const char16_t* name, bool enabled);
    ~GpuObjectStats();
    GpuObjectStats(const GpuObjectStats&) = delete;
    GpuObjectStats& operator=(const GpuObjectStats&) = delete;

    void Add(int64_t size);
    void Remove(int64_t size);
    // "%ls %d/%ld [%d/%ld]": name, count, bytes, peak count, peak bytes.
    std::u16string Describe() const;

    const char16_t* Name() const { return m_name; }
    bool Enabled() const { return m_enabled; }
    int32_t Count() const { return m_count; }
    int64_t Bytes() const { return m_bytes; }
    int32_t PeakCount() const { return m_peakCount; }
    int64_t PeakBytes() const { return m_peakBytes; }

private:
    const char16_t* m_name;
    bool m_enabled;
    std::atomic<int32_t> m_count{0};
    std::atomic<int64_t> m_bytes{0};
    std::atomic<int32_t> m_peakCount{0};
    std::atomic<int64_t> m_peakBytes{0};
};

struct GpuTotals
{
    std::atomic<int32_t> count{0};
    std::atomic<int64_t> bytes{0};
    std::atomic<int32_t> peakCount{0};
    std::atomic<int64_t> peakBytes{0};
};

// The five counters and the totals over the enabled ones.
GpuObjectStats& ClBufferStats();
GpuObjectStats& ClGlInteropImageStats();
GpuObjectStats& ClImageStats();
GpuObjectStats& GlTextureStats();
GpuObjectStats& MemoryStats();
GpuTotals& GpuObjectTotals();
int32_t GpuObjectStatsCount();

// Released allocations of one kind, newest first, at most `limit` kept.
template <typename T>
class GpuFreeList
{
public:
    GpuFreeList(const char* name, size_t limit) : m_lock(name), m_limit(limit) {}

    // Inserts as newest; entries trimmed beyond the limit are released
    // after the lock is left.
    void Put(std::shared_ptr<T> entry)
    {
        std::list<std::shared_ptr<T>> trimmed;
        {
            KuCriticalSectionLock hold(m_lock);
            m_entries.push_front(std::move(entry));
            while (m_entries.size() > m_limit)
            {
                trimmed.push_back(std::move(m_entries.back()));
                m_entries.pop_back();
            }
        }
    }
    // The newest entry that matches, taken out of the list; null when none.
    std::shared_ptr<T> Take(const std::function<bool(const T&)>& matches)
    {
        KuCriticalSectionLock hold(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (*it && matches(**it))
            {
                std::shared_ptr<T> found = std::move(*it);
                m_entries.erase(it);
                return found;
            }
        return nullptr;
    }
    size_t Size()
    {
        KuCriticalSectionLock hold(m_lock);
        return m_entries.size();
    }
    // The list's lock carries the list's name.
    const char* Name() const { return m_lock.Name(); }
    // Drops every entry (released outside the lock).
    void Clear()
    {
        std::list<std::shared_ptr<T>> dropped;
        KuCriticalSectionLock hold(m_lock);
        dropped.swap(m_entries);
    }

private:
    KuCriticalSection m_lock;
    size_t m_limit;
    std::list<std::shared_ptr<T>> m_entries;
};

// The free lists of released allocations.
GpuFreeList<Buffer::Memory>& FreeMemorys();
GpuFreeList<Buffer::CLBuffer>& FreeCLBuffers();
GpuFreeList<Image::CLImage>& FreeCLImages();
GpuFreeList<Image::CLGLInteropImage>& FreeCLGLInteropImages();
GpuFreeList<Image::GLTexture>& FreeGLTextures();

// One of the two picture caches: buffers under {caller's key, pool number},
// most recently used first in the order list.
struct BufferCacheKey
{
    int64_t key;
    uint32_t pool;
    bool operator==(const BufferCacheKey& other) const { return key == other.key && pool == other.pool; }
};

struct BufferCacheKeyHash
{
    size_t operator()(const BufferCacheKey& k) const { return std::hash<uint64_t>()(uint64_t(k.key) ^ k.pool); }
};

struct BufferCache
{
    struct Entry
    {
        std::shared_ptr<IBuffer> buffer;
        uint64_t size = 0;
    };
    explicit BufferCache(uint64_t bytes) : limit(bytes), entries(8) { entries.max_load_factor(1.0f); }
    // Least recently used first out, until total is at most target.
    void EvictTo(uint64_t target);

    KuCriticalSection lock{"KuCache"};
    uint64_t limit;
    uint64_t total = 0;
    std::unordered_map<BufferCacheKey, Entry, BufferCacheKeyHash> entries;
    std::list<BufferCacheKey> order;
};

// Index 0 the primary cache (200 MiB), 1 the secondary (100 MiB).
BufferCache& BufferCacheSlot(uint32_t index);
// Serialises the creation of OpenCL images.
KuMutex& CreateImageMutex();

// Status 0 does nothing; any other is written to the GPU memory log as
// "ERROR: <call> status:<status>", the first of the process is posted to
// the error queue as (3, 2, code, 0) and every one is counted. The caller
// goes on with what OpenCL gave.
void CheckCLStatus(const char16_t* call, cl_int status);
int64_t OpenClFailureCount();
