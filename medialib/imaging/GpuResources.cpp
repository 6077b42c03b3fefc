#include "imaging/GpuResources.h"

#include <cinttypes>
#include <cstdio>

#include "core/DataLogger.h"
#include "core/KuAsyncErrorQueue.h"

namespace {

std::atomic<int32_t> g_statsCount{0};
std::atomic<int64_t> g_clFailures{0};
std::atomic<bool> g_clFailureReported{false};

template <typename T>
void RaiseTo(std::atomic<T>& peak, T value)
{
    T seen = peak.load();
    while (value > seen && !peak.compare_exchange_weak(seen, value))
    {
    }
}

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

} // namespace

GpuObjectStats::GpuObjectStats(const char16_t* name, bool enabled) : m_name(name), m_enabled(enabled)
{
    ++g_statsCount;
}

GpuObjectStats::~GpuObjectStats() { --g_statsCount; }

void GpuObjectStats::Add(int64_t size)
{
    RaiseTo(m_peakCount, ++m_count);
    RaiseTo(m_peakBytes, m_bytes += size);
    if (!m_enabled)
        return;
    GpuTotals& totals = GpuObjectTotals();
    RaiseTo(totals.peakCount, ++totals.count);
    RaiseTo(totals.peakBytes, totals.bytes += size);
}

void GpuObjectStats::Remove(int64_t size)
{
    --m_count;
    m_bytes -= size;
    if (!m_enabled)
        return;
    GpuTotals& totals = GpuObjectTotals();
    --totals.count;
    totals.bytes -= size;
}

std::u16string GpuObjectStats::Describe() const
{
    char text[160];
    std::snprintf(text, sizeof text, "%s %d/%" PRId64 " [%d/%" PRId64 "]", Narrow(m_name).c_str(), Count(), Bytes(),
                  PeakCount(), PeakBytes());
    return Widen(text);
}

namespace {

// Made when the library loads, in this order, and destroyed in the
// reverse: the caches go before the free lists their buffers return to, and
// the GPU memory log outlives them all, as releasing an OpenCL object at
// unload may still write to it.
DataLogger& g_gpuMemoryLog = GpuMemoryLog();
GpuTotals g_totals;
GpuObjectStats g_clBuffer(u"CLBuffer", true);
GpuObjectStats g_clGlInteropImage(u"CLGLInteropImage", true);
GpuObjectStats g_clImage(u"CLImage", true);
GpuObjectStats g_glTexture(u"GLTexture", true);
GpuObjectStats g_memory(u"Memory", false);
GpuFreeList<Image::CLGLInteropImage> g_freeClGlInteropImages("FreeCLGLInteropImages", 1);
GpuFreeList<Image::GLTexture> g_freeGlTextures("FreeGLTextures", 1);
GpuFreeList<Image::CLImage> g_freeClImages("FreeCLImages", 5);
GpuFreeList<Buffer::CLBuffer> g_freeClBuffers("FreeCLBuffers", 10);
GpuFreeList<Buffer::Memory> g_freeMemorys("FreeMemorys", 4);
BufferCache g_caches[2] = {BufferCache(0xC800000), BufferCache(0x6400000)};
KuMutex g_createImage("Image::clCreateImage");

} // namespace

GpuFreeList<Buffer::Memory>& FreeMemorys() { return g_freeMemorys; }
GpuFreeList<Buffer::CLBuffer>& FreeCLBuffers() { return g_freeClBuffers; }
GpuFreeList<Image::CLImage>& FreeCLImages() { return g_freeClImages; }
GpuFreeList<Image::CLGLInteropImage>& FreeCLGLInteropImages() { return g_freeClGlInteropImages; }
GpuFreeList<Image::GLTexture>& FreeGLTextures() { return g_freeGlTextures; }
BufferCache& BufferCacheSlot(uint32_t index) { return g_caches[index == 0 ? 0 : 1]; }
KuMutex& CreateImageMutex() { return g_createImage; }

void BufferCache::EvictTo(uint64_t target)
{
    while (total > target && !order.empty())
    {
        const BufferCacheKey oldest = order.back();
        order.pop_back();
        auto it = entries.find(oldest);
        if (it == entries.end())
            continue;
        total -= it->second.size;
        entries.erase(it);
    }
}

GpuObjectStats& ClBufferStats() { return g_clBuffer; }
GpuObjectStats& ClGlInteropImageStats() { return g_clGlInteropImage; }
GpuObjectStats& ClImageStats() { return g_clImage; }
GpuObjectStats& GlTextureStats() { return g_glTexture; }
GpuObjectStats& MemoryStats() { return g_memory; }
GpuTotals& GpuObjectTotals() { return g_totals; }

int32_t GpuObjectStatsCount() { return g_statsCount; }

void CheckCLStatus(const char16_t* call, cl_int status)
{
    if (status == 0)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "ERROR: %s status:%d", Narrow(call).c_str(), static_cast<int>(status));
    GpuMemoryLog().Write(Widen(text));
    if (!g_clFailureReported.exchange(true))
    {
        const int32_t code = status == CL_OUT_OF_RESOURCES ? 5 : status == CL_OUT_OF_HOST_MEMORY ? 6 : 8;
        KuAsyncErrorQueue::GetInstance()->Post(3, 2, code, 0);
    }
    ++g_clFailures;
}

int64_t OpenClFailureCount() { return g_clFailures; }
