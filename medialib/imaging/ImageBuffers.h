// Buffers and images: blocks of picture or sample data in host memory, in
// an OpenCL buffer, or (images of the four-channel pixel types on a GPU) in
// an OpenCL image or an OpenGL texture shared with OpenCL. Mapping for
// reading takes a shared lock, every other mapping an exclusive one, held
// from the map to its unmap. Made only by the pools (imaging/Pools.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/KuCriticalSection.h"
#include "core/KuSharedMutex.h"
#include "imaging/GpuInfo.h"
#include "imaging/ImageAttributes.h"

class IBufferPool;
class IImagePool;

// Access values of the maps.
enum KuMapAccess : int32_t {
    kMapRead = 1,
    kMapWrite = 2,
    kMapReadWrite = 3,
    // Reading without waiting for the copy from the device (images only).
    kMapReadStart = 16,
};

class IBuffer
{
public:
    virtual ~IBuffer() = default;
    virtual void* Map(int32_t access) = 0;
    virtual cl_mem MapForDevice() = 0;
    virtual void Unmap() = 0;
    virtual bool IsMapped() const = 0;
    virtual uint32_t GetSize() const = 0;
    virtual void AppendWaitEvent(std::vector<cl_event>& events) = 0;
    virtual void SetDeviceEvent(cl_event event) = 0;
    virtual std::shared_ptr<IBufferPool> GetPool() const = 0;
};

class IImage
{
public:
    virtual ~IImage() = default;
    virtual void* Map(int32_t access) = 0;
    virtual cl_mem MapForDevice(int32_t ignored) = 0;
    // A texture name OpenGL can draw from until Unmap; 0 when none.
    virtual uint32_t MapForGL(int32_t flags) = 0;
    virtual void Unmap() = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual uint32_t GetPixelType() const = 0;
    virtual bool HasGLInterop() const = 0;
    virtual std::shared_ptr<IImageAttributes> GetAttributes() const = 0;
    // Row bytes and size of the current mapping (an OpenCL image mapped
    // in place has OpenCL's row pitch).
    virtual uint32_t GetRowBytes() const = 0;
    virtual uint32_t GetSize() const = 0;
    virtual float GetUserFloat() const = 0;
    virtual void SetUserFloat(float value) = 0;
    virtual void AppendWaitEvent(std::vector<cl_event>& events) = 0;
    virtual void SetDeviceEvent(cl_event event) = 0;
    virtual std::shared_ptr<IImagePool> GetPool() const = 0;
};

class Buffer : public IBuffer
{
public:
    struct Allocation
    {
        virtual ~Allocation() = default;
    };
    // A host block.
    struct Memory : Allocation
    {
        ~Memory() override;
        uint8_t* pointer = nullptr;
        uint32_t size = 0;
    };
    // An OpenCL buffer; its completion event tells when the device is done.
    struct CLBuffer : Allocation
    {
        ~CLBuffer() override;
        cl_command_queue queue = nullptr;
        cl_mem memory = nullptr;
        void* mappedPointer = nullptr;
        uint32_t size = 0;
        cl_event completion = nullptr;
    };

    explicit Buffer(const std::shared_ptr<IBufferPool>& pool);
    ~Buffer() override;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    void AllocateHost(uint32_t size);
    void AllocateDevice(const std::shared_ptr<IGPUInfo>& gpu, uint32_t size);

    void* Map(int32_t access) override;
    cl_mem MapForDevice() override;
    void Unmap() override;
    bool IsMapped() const override { return m_state != 0; }
    uint32_t GetSize() const override;
    void AppendWaitEvent(std::vector<cl_event>& events) override;
    void SetDeviceEvent(cl_event event) override;
    std::shared_ptr<IBufferPool> GetPool() const override { return m_pool.lock(); }

protected:
    enum State : int32_t { kUnmapped = 0, kReadStarted = 1, kHostMapped = 2, kDeviceMapped = 3, kGLMapped = 4 };

    void WaitReadEvent();
    void WaitTransferEvent();
    // Host memory, device and staging buffers to the free lists (or freed).
    void ReleaseAllocations();
    cl_map_flags MapFlags(int32_t access) const;

    KuSharedMutex m_lock{"Buffer::SharedLock"};
    int32_t m_state = kUnmapped;
    KuCriticalSection m_guard;
    int32_t m_readers = 0;
    void* m_readPointer = nullptr;
    std::weak_ptr<IBufferPool> m_pool;
    std::shared_ptr<IGPUInfo> m_gpu;
    void* m_writeBack = nullptr;
    cl_event m_readEvent = nullptr;
    cl_event m_transferEvent = nullptr;
    cl_event m_deviceEvent = nullptr;
    std::shared_ptr<Memory> m_host;
    std::shared_ptr<CLBuffer> m_device;
    std::shared_ptr<CLBuffer> m_staging;
    bool m_handedOut = false;
    bool m_deviceUse = false;
};

// IImage's operations whose names the buffer part uses for its own.
class ImageInterface : public IImage
{
public:
    void* Map(int32_t access) final { return MapImage(access); }
    uint32_t GetSize() const final { return GetImageSize(); }
    std::shared_ptr<IImagePool> GetPool() const final { return GetImagePool(); }

protected:
    virtual void* MapImage(int32_t access) = 0;
    virtual uint32_t GetImageSize() const = 0;
    virtual std::shared_ptr<IImagePool> GetImagePool() const = 0;
};

class Image final : public ImageInterface, public Buffer, public std::enable_shared_from_this<Image>
{
public:
    struct CLImage : Allocation
    {
        ~CLImage() override;
        cl_command_queue queue = nullptr;
        cl_mem memory = nullptr;
        std::unique_ptr<ImageAttributes> attributes;
    };
    struct GLTexture : Allocation
    {
        ~GLTexture() override;
        // Draws the image's pixels into the texture.
        void Upload(const std::shared_ptr<IImage>& image);
        uint32_t name = 0;
        std::unique_ptr<ImageAttributes> attributes;
    };
    struct CLGLInteropImage : Allocation
    {
        ~CLGLInteropImage() override;
        cl_command_queue queue = nullptr;
        cl_mem memory = nullptr;
        uint32_t texture = 0;
        std::unique_ptr<ImageAttributes> attributes;
        uint32_t options = 0;
    };

    Image(const std::shared_ptr<IBufferPool>& pool, const IImageAttributes& attributes);
    ~Image() override;

    void AllocateHost();
    void AllocateDevice(const std::shared_ptr<IGPUInfo>& gpu);

    cl_mem MapForDevice(int32_t ignored) override;
    uint32_t MapForGL(int32_t flags) override;
    void Unmap() override;
    int32_t GetWidth() const override { return m_attributes.GetWidth(); }
    int32_t GetHeight() const override { return m_attributes.GetHeight(); }
    uint32_t GetPixelType() const override { return m_attributes.GetPixelType(); }
    bool HasGLInterop() const override { return m_interopImage != nullptr; }
    std::shared_ptr<IImageAttributes> GetAttributes() const override;
    uint32_t GetRowBytes() const override { return m_rowBytes; }
    float GetUserFloat() const override { return m_userFloat; }
    void SetUserFloat(float value) override { m_userFloat = value; }
    void AppendWaitEvent(std::vector<cl_event>& events) override { Buffer::AppendWaitEvent(events); }
    void SetDeviceEvent(cl_event event) override { Buffer::SetDeviceEvent(event); }
    // The buffer part's device map, reached through IBuffer.
    using Buffer::MapForDevice;

    // The memory object of the interop image (GPU using GL interop) or of
    // the OpenCL image; null when absent.
    cl_mem GetDeviceImage() const;

protected:
    void* MapImage(int32_t access) override;
    uint32_t GetImageSize() const override;
    std::shared_ptr<IImagePool> GetImagePool() const override;

private:
    ImageAttributes m_attributes;
    uint32_t m_rowBytes = 0;
    uint32_t m_mappedSize = 0;
    bool m_imageObject = false;
    float m_userFloat = 1.0f;
    std::shared_ptr<CLImage> m_clImage;
    std::shared_ptr<CLGLInteropImage> m_interopImage;
    std::shared_ptr<GLTexture> m_glTexture;
    // Set while the exclusive lock is held by a map of an image object.
    bool m_exclusive = false;
};

// Maps an image for the length of a scope; callers follow its row bytes.
class ImageMapGuard
{
public:
    ImageMapGuard(std::shared_ptr<IImage> image, int32_t access);
    ~ImageMapGuard();
    ImageMapGuard(const ImageMapGuard&) = delete;
    ImageMapGuard& operator=(const ImageMapGuard&) = delete;

    void* Data() const { return m_data; }
    uint32_t RowBytes() const { return m_rowBytes; }

private:
    std::shared_ptr<IImage> m_image;
    void* m_data = nullptr;
    uint32_t m_rowBytes = 0;
};

// Process-wide free lists of released allocations.
std::shared_ptr<Buffer::Memory> TakeMemory(uint32_t size);
std::shared_ptr<Buffer::CLBuffer> TakeCLBuffer(cl_context context, cl_command_queue queue, uint32_t size,
                                               cl_mem_flags flags);
std::shared_ptr<Image::CLImage> TakeCLImage(cl_context context, cl_command_queue queue,
                                            const ImageAttributes& attributes, cl_mem_flags flags);
std::shared_ptr<Image::CLGLInteropImage> TakeCLGLInteropImage(cl_context context, cl_command_queue queue,
                                                              const ImageAttributes& attributes, cl_mem_flags flags,
                                                              uint32_t options);
std::shared_ptr<Image::GLTexture> TakeGLTexture(const ImageAttributes& attributes);
// Entries waiting in each list, for tests.
size_t FreeMemoryCount();
size_t FreeCLBufferCount();
size_t FreeCLImageCount();
size_t FreeCLGLInteropImageCount();
size_t FreeGLTextureCount();
