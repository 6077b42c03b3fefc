#include "imaging/Pools.h"

#include <atomic>
#include <cmath>

#include "core/KuCriticalSection.h"
#include "imaging/GpuResources.h"

namespace {

std::atomic<uint32_t> g_poolNumbers{0};

BufferCache& Cache(uint32_t index) { return BufferCacheSlot(index); }

void CachePut(uint32_t index, const BufferCacheKey& key, std::shared_ptr<IBuffer> buffer, uint64_t size)
{
    BufferCache& cache = Cache(index);
    KuCriticalSectionLock hold(cache.lock);
    if (size > cache.limit)
        return;
    auto it = cache.entries.find(key);
    if (it == cache.entries.end())
    {
        cache.EvictTo(cache.limit - size);
        cache.entries.emplace(key, BufferCache::Entry{std::move(buffer), size});
        cache.order.push_front(key);
        cache.total += size;
        return;
    }
    // The buffer filed first stays; only its size is corrected.
    if (it->second.size != size)
    {
        cache.total = cache.total - it->second.size + size;
        it->second.size = size;
    }
}

std::shared_ptr<IBuffer> CacheGet(uint32_t index, const BufferCacheKey& key)
{
    BufferCache& cache = Cache(index);
    KuCriticalSectionLock hold(cache.lock);
    auto it = cache.entries.find(key);
    if (it == cache.entries.end())
        return nullptr;
    cache.order.remove(key);
    cache.order.push_front(key);
    return it->second.buffer;
}

// IImagePool::Get beside IBufferPool::Get, which answers another type.
class ImagePoolInterface : public IImagePool
{
public:
    std::shared_ptr<IImage> Get(const int64_t* key) final { return GetImage(key); }
    void Put(std::shared_ptr<IImage> image, const int64_t* key) final { PutImage(std::move(image), key); }

protected:
    virtual std::shared_ptr<IImage> GetImage(const int64_t* key) = 0;
    virtual void PutImage(std::shared_ptr<IImage> image, const int64_t* key) = 0;
};

class ImagePool final : public ImagePoolInterface, public BufferPool
{
public:
    ImagePool(std::shared_ptr<IGPUInfo> gpu, bool primary) : BufferPool(std::move(gpu), primary ? 0 : 1) {}

    std::shared_ptr<IImage> CreateImage(const std::shared_ptr<IImageAttributes>& attributes) override
    {
        if (!attributes)
            return nullptr;
        const ImageAttributes copy(*attributes);
        auto image = std::make_shared<Image>(shared_from_this(), copy);
        std::shared_ptr<IGPUInfo> gpu = GetGPUInfo();
        if (IsUsableGpu(gpu))
            image->AllocateDevice(gpu);
        else
            image->AllocateHost();
        return image;
    }
    std::shared_ptr<IImage> CreateImageLike(const std::shared_ptr<IImage>& image) override
    {
        return image ? CreateImage(image->GetAttributes()) : nullptr;
    }
    void GetMaxImageSize(bool halve, double aspect, uint32_t* width, uint32_t* height) override
    {
        uint32_t w = 4096, h = 4096;
        if (m_gpu)
        {
            w = m_gpu->GetMaxImageWidth();
            h = m_gpu->GetMaxImageHeight();
            if (halve)
                w = std::max<uint32_t>(w / 2, 4096), h = std::max<uint32_t>(h / 2, 4096);
            if (aspect != 0)
            {
                auto round = [](double v) { return static_cast<uint32_t>(std::llround(v + 1.5e-8)); };
                const double h2 = round(std::sqrt(static_cast<double>(m_gpu->GetMaxAllocSize()) / aspect));
                const double w2 = round(h2 * aspect);
                w = std::min<uint32_t>(w, static_cast<uint32_t>(w2));
                h = std::min<uint32_t>(h, static_cast<uint32_t>(h2));
            }
        }
        if (width)
            *width = w;
        if (height)
            *height = h;
    }
    std::shared_ptr<IGPUInfo> GetGPUInfo() const override { return m_gpu; }
    bool UseGLInterop() const override { return m_gpu && m_gpu->UseGLInterop(); }
    bool SharesContextWith(std::shared_ptr<IImagePool> other) const override
    {
        return GetContext() == (other ? other->GetContext() : nullptr);
    }
    cl_device_id GetDevice() const override { return m_gpu ? m_gpu->GetDevice() : nullptr; }
    uint64_t GetAuxHandle() const override { return m_gpu ? m_gpu->GetAuxHandle() : 0; }
    cl_context GetContext() const override { return m_gpu ? m_gpu->GetContext() : nullptr; }
    cl_command_queue GetUploadQueue() const override { return m_gpu ? m_gpu->GetUploadQueue() : nullptr; }
    cl_command_queue GetDownloadQueue() const override { return m_gpu ? m_gpu->GetDownloadQueue() : nullptr; }
    cl_command_queue GetImageQueue() const override { return m_gpu ? m_gpu->GetImageQueue() : nullptr; }
    uint32_t GetFlags() const override { return m_gpu ? m_gpu->GetFlags() : 0; }
    bool UsesSecondaryCache() const override { return m_cacheIndex != 0; }

protected:
    std::shared_ptr<IImage> GetImage(const int64_t* key) override
    {
        return std::dynamic_pointer_cast<Image>(BufferPool::Get(key));
    }
    void PutImage(std::shared_ptr<IImage> image, const int64_t* key) override
    {
        BufferPool::Put(std::dynamic_pointer_cast<Image>(image), key);
    }
};

std::shared_ptr<IImagePool> PoolFrom(const std::shared_ptr<IImagePool>& other, bool interop, bool primary)
{
    std::shared_ptr<IGPUInfo> source = other ? other->GetGPUInfo() : nullptr;
    if (!source)
        return MakeImagePool(nullptr, primary);
    return MakeImagePool(MakeGPUInfo(source->GetDevice(), source->GetAuxHandle(), source->GetContext(),
                                     source->GetUploadQueue(), source->GetImageQueue(), source->GetDownloadQueue(),
                                     source->GetFlags(), interop, source->GetBufferHostMode(),
                                     source->GetImageHostMode(), source->GetMaxImageWidth(),
                                     source->GetMaxImageHeight(), source->GetMaxAllocSize()),
                         primary);
}

} // namespace

BufferPool::BufferPool(std::shared_ptr<IGPUInfo> gpu, uint32_t cacheIndex)
    : m_number(++g_poolNumbers), m_cacheIndex(cacheIndex), m_gpu(std::move(gpu))
{
}

std::shared_ptr<IBuffer> BufferPool::Allocate(uint32_t size)
{
    auto buffer = std::make_shared<Buffer>(shared_from_this());
    std::shared_ptr<IGPUInfo> gpu = GetGPUInfo();
    if (IsUsableGpu(gpu))
        buffer->AllocateDevice(gpu, size);
    else
        buffer->AllocateHost(size);
    return buffer;
}

void BufferPool::Put(std::shared_ptr<IBuffer> buffer, const int64_t* key)
{
    if (!buffer || !key)
        return;
    uint64_t size = buffer->GetSize();
    if (size == 0)
        if (auto image = std::dynamic_pointer_cast<Image>(buffer))
            size = static_cast<IImage&>(*image).GetAttributes()->GetImageSize();
    CachePut(m_cacheIndex, BufferCacheKey{*key, m_number}, std::move(buffer), size);
}

std::shared_ptr<IBuffer> BufferPool::Get(const int64_t* key)
{
    return key ? CacheGet(m_cacheIndex, BufferCacheKey{*key, m_number}) : nullptr;
}

std::shared_ptr<IBufferPool> MakeBufferPool() { return std::make_shared<BufferPool>(nullptr, 0); }

std::shared_ptr<IBufferPool> MakeBufferPool(std::shared_ptr<IGPUInfo> gpu)
{
    return std::make_shared<BufferPool>(std::move(gpu), 0);
}

std::shared_ptr<IImagePool> MakeImagePool() { return MakeImagePool(nullptr, true); }

std::shared_ptr<IImagePool> MakeImagePool(std::shared_ptr<IGPUInfo> gpu, bool primaryCache)
{
    return std::make_shared<ImagePool>(std::move(gpu), primaryCache);
}

std::shared_ptr<IImagePool> MakeImagePoolFrom(const std::shared_ptr<IImagePool>& other, bool interop)
{
    return PoolFrom(other, interop, true);
}

std::shared_ptr<IImagePool> MakeSecondaryImagePoolFrom(const std::shared_ptr<IImagePool>& other, bool interop)
{
    return PoolFrom(other, interop, false);
}

uint64_t GetBufferCacheLimit(uint32_t cacheIndex)
{
    BufferCache& cache = Cache(cacheIndex);
    KuCriticalSectionLock hold(cache.lock);
    return cache.limit;
}

void SetBufferCacheLimit(int32_t bytes, uint32_t cacheIndex)
{
    BufferCache& cache = Cache(cacheIndex);
    KuCriticalSectionLock hold(cache.lock);
    cache.limit = static_cast<uint64_t>(static_cast<int64_t>(bytes));
    cache.EvictTo(cache.limit);
}

uint64_t GetBufferCacheTotal(uint32_t cacheIndex)
{
    BufferCache& cache = Cache(cacheIndex);
    KuCriticalSectionLock hold(cache.lock);
    return cache.total;
}
