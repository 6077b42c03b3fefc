// The pools that make buffers and images, and the two process-wide caches
// (200 MiB primary, 100 MiB secondary, least recently used first out) in
// which a caller files a picture under a 64-bit key to fetch it again. A
// pool with a usable GPU record places new buffers and images in OpenCL
// memory; the pools the library makes for open files have none.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/GpuInfo.h"
#include "imaging/ImageBuffers.h"

class IBufferPool
{
public:
    virtual std::shared_ptr<IBuffer> Allocate(uint32_t size) = 0;
    virtual void Put(std::shared_ptr<IBuffer> buffer, const int64_t* key) = 0;
    // Empty when nothing is filed under the key.
    virtual std::shared_ptr<IBuffer> Get(const int64_t* key) = 0;
    virtual std::shared_ptr<IGPUInfo> GetGPUInfo() const = 0;

protected:
    // Destroyed only through the shared pointer its factory made.
    ~IBufferPool() = default;
};

class IImagePool
{
public:
    virtual ~IImagePool() = default;
    virtual std::shared_ptr<IImage> CreateImage(const std::shared_ptr<IImageAttributes>& attributes) = 0;
    virtual std::shared_ptr<IImage> CreateImageLike(const std::shared_ptr<IImage>& image) = 0;
    virtual void Put(std::shared_ptr<IImage> image, const int64_t* key) = 0;
    virtual std::shared_ptr<IImage> Get(const int64_t* key) = 0;
    virtual void GetMaxImageSize(bool halve, double aspect, uint32_t* width, uint32_t* height) = 0;
    virtual std::shared_ptr<IGPUInfo> GetGPUInfo() const = 0;
    virtual bool UseGLInterop() const = 0;
    virtual bool SharesContextWith(std::shared_ptr<IImagePool> other) const = 0;
    virtual cl_device_id GetDevice() const = 0;
    virtual uint64_t GetAuxHandle() const = 0;
    virtual cl_context GetContext() const = 0;
    virtual cl_command_queue GetUploadQueue() const = 0;
    virtual cl_command_queue GetDownloadQueue() const = 0;
    virtual cl_command_queue GetImageQueue() const = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual bool UsesSecondaryCache() const = 0;
};

class BufferPool : public IBufferPool, public std::enable_shared_from_this<IBufferPool>
{
public:
    BufferPool(std::shared_ptr<IGPUInfo> gpu, uint32_t cacheIndex);
    virtual ~BufferPool() = default;

    std::shared_ptr<IBuffer> Allocate(uint32_t size) override;
    void Put(std::shared_ptr<IBuffer> buffer, const int64_t* key) override;
    std::shared_ptr<IBuffer> Get(const int64_t* key) override;
    std::shared_ptr<IGPUInfo> GetGPUInfo() const override { return m_gpu; }

    uint32_t GetPoolNumber() const { return m_number; }
    uint32_t GetCacheIndex() const { return m_cacheIndex; }

protected:
    uint32_t m_number;
    uint32_t m_cacheIndex;
    std::shared_ptr<IGPUInfo> m_gpu;
};

std::shared_ptr<IBufferPool> MakeBufferPool();
std::shared_ptr<IBufferPool> MakeBufferPool(std::shared_ptr<IGPUInfo> gpu);
std::shared_ptr<IImagePool> MakeImagePool();
// Pools on the same device as another pool, with their own interop switch.
std::shared_ptr<IImagePool> MakeImagePoolFrom(const std::shared_ptr<IImagePool>& other, bool interop);
std::shared_ptr<IImagePool> MakeSecondaryImagePoolFrom(const std::shared_ptr<IImagePool>& other, bool interop);
// For tests: a pool on a device given directly.
std::shared_ptr<IImagePool> MakeImagePool(std::shared_ptr<IGPUInfo> gpu, bool primaryCache);

uint64_t GetBufferCacheLimit(uint32_t cacheIndex = 0);
void SetBufferCacheLimit(int32_t bytes, uint32_t cacheIndex = 0);
// Bytes the cache holds now.
uint64_t GetBufferCacheTotal(uint32_t cacheIndex = 0);
