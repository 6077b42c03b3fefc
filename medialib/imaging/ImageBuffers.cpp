#include "imaging/ImageBuffers.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/DataLogger.h"
#include "imaging/GpuResources.h"
#include "imaging/Pools.h"

namespace {

// The memory object was made in this context with these flags.
bool SameContextAndFlags(cl_mem memory, cl_context context, cl_mem_flags flags)
{
    cl_context owner = nullptr;
    cl_mem_flags made = 0;
    return memory && Cl().GetMemObjectInfo(memory, CL_MEM_CONTEXT, sizeof owner, &owner, nullptr) == CL_SUCCESS &&
           owner == context && Cl().GetMemObjectInfo(memory, CL_MEM_FLAGS, sizeof made, &made, nullptr) == CL_SUCCESS &&
           made == flags;
}

bool SamePicture(const ImageAttributes& a, const ImageAttributes& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() && a.GetPixelType() == b.GetPixelType();
}

void ReleaseEvent(cl_event& event)
{
    if (event)
        Cl().ReleaseEvent(event);
    event = nullptr;
}

uint32_t MakeTexture(const ImageAttributes& attributes)
{
    // Textures are made on the calling thread's current context.
    if (!GlContextCurrent())
        return 0;
    const OpenGlApi& gl = Gl();
    uint32_t name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(kGlTexture2D, name);
    gl.TexParameteri(kGlTexture2D, kGlTextureWrapS, kGlClamp);
    gl.TexParameteri(kGlTexture2D, kGlTextureWrapT, kGlClamp);
    gl.TexParameteri(kGlTexture2D, kGlTextureMagFilter, kGlLinear);
    gl.TexParameteri(kGlTexture2D, kGlTextureMinFilter, kGlLinear);
    gl.TexImage2D(kGlTexture2D, 0, static_cast<int32_t>(attributes.GetGLInternalFormat()), attributes.GetWidth(),
                  attributes.GetHeight(), 0, kGlRgba, attributes.GetGLPixelType(), nullptr);
    gl.BindTexture(kGlTexture2D, 0);
    return name;
}

cl_int AcquireForCl(cl_command_queue queue, cl_mem memory)
{
    return memory ? Cl().EnqueueAcquireGLObjects(queue, 1, &memory, 0, nullptr, nullptr) : -9992;
}

cl_int ReleaseToGl(cl_command_queue queue, cl_mem memory)
{
    return memory ? Cl().EnqueueReleaseGLObjects(queue, 1, &memory, 0, nullptr, nullptr) : -9991;
}

} // namespace

// ---------------------------------------------------------------------------
// Allocations

Buffer::Memory::~Memory()
{
    if (!pointer)
        return;
    std::free(pointer);
    MemoryStats().Remove(size);
}

Buffer::CLBuffer::~CLBuffer()
{
    if (memory)
    {
        if (mappedPointer)
            Cl().EnqueueUnmapMemObject(queue, memory, mappedPointer, 0, nullptr, nullptr);
        CheckCLStatus(u"clReleaseMemObject", Cl().ReleaseMemObject(memory));
        ClBufferStats().Remove(size);
    }
    if (queue)
        Cl().ReleaseCommandQueue(queue);
    if (completion)
        Cl().ReleaseEvent(completion);
}

std::shared_ptr<Buffer::Memory> TakeMemory(uint32_t size)
{
    if (auto found = FreeMemorys().Take([size](const Buffer::Memory& m) { return m.size == size; }))
        return found;
    auto memory = std::make_shared<Buffer::Memory>();
    // An empty picture has no memory to map.
    memory->pointer = size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr;
    memory->size = size;
    if (memory->pointer)
        MemoryStats().Add(size);
    return memory;
}

std::shared_ptr<Buffer::CLBuffer> TakeCLBuffer(cl_context context, cl_command_queue queue, uint32_t size,
                                               cl_mem_flags flags)
{
    auto found = FreeCLBuffers().Take([&](const Buffer::CLBuffer& b) {
        if (b.size != size || !SameContextAndFlags(b.memory, context, flags))
            return false;
        if (!b.completion)
            return true;
        cl_int status = -1;
        return Cl().GetEventInfo(b.completion, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr) ==
                   CL_SUCCESS &&
               status == CL_COMPLETE;
    });
    if (found)
        return found;
    auto buffer = std::make_shared<Buffer::CLBuffer>();
    Cl().RetainCommandQueue(queue);
    buffer->queue = queue;
    cl_int status = 0;
    buffer->memory = Cl().CreateBuffer(context, flags, size, nullptr, &status);
    CheckCLStatus(u"clCreateBuffer", status);
    if (buffer->memory)
    {
        buffer->size = size;
        ClBufferStats().Add(size);
    }
    return buffer;
}

size_t FreeMemoryCount() { return FreeMemorys().Size(); }
size_t FreeCLBufferCount() { return FreeCLBuffers().Size(); }
size_t FreeCLImageCount() { return FreeCLImages().Size(); }
size_t FreeCLGLInteropImageCount() { return FreeCLGLInteropImages().Size(); }
size_t FreeGLTextureCount() { return FreeGLTextures().Size(); }

// ---------------------------------------------------------------------------
// Buffer

Buffer::Buffer(const std::shared_ptr<IBufferPool>& pool)
    : m_pool(pool), m_gpu(pool ? pool->GetGPUInfo() : nullptr)
{
}

Buffer::~Buffer()
{
    if (m_state != kUnmapped)
        Buffer::Unmap();
    ReleaseAllocations();
}

void Buffer::ReleaseAllocations()
{
    WaitReadEvent();
    WaitTransferEvent();
    if (m_host)
        FreeMemorys().Put(std::move(m_host));
    // A device buffer the device may still use goes back only with the
    // event that tells when it is done.
    if (!m_deviceUse || m_deviceEvent)
    {
        if (m_device)
        {
            if (m_device->completion)
                Cl().ReleaseEvent(m_device->completion);
            m_device->completion = m_deviceEvent;
            if (m_deviceEvent)
                Cl().RetainEvent(m_deviceEvent);
            FreeCLBuffers().Put(std::move(m_device));
        }
        if (m_staging)
            FreeCLBuffers().Put(std::move(m_staging));
    }
    m_staging.reset();
    m_device.reset();
    m_host.reset();
    ReleaseEvent(m_deviceEvent);
}

void Buffer::AllocateHost(uint32_t size) { m_host = TakeMemory(size); }

void Buffer::AllocateDevice(const std::shared_ptr<IGPUInfo>& gpu, uint32_t size)
{
    const cl_mem_flags flags =
        m_gpu && m_gpu->GetBufferHostMode() == 2 ? (CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR) : CL_MEM_READ_WRITE;
    m_device = TakeCLBuffer(gpu->GetContext(), gpu->GetUploadQueue(), size, flags);
}

uint32_t Buffer::GetSize() const
{
    if (m_host)
        return m_host->size;
    return m_device ? m_device->size : 0;
}

cl_map_flags Buffer::MapFlags(int32_t access) const
{
    switch (access)
    {
    case kMapRead:
    case kMapReadStart: return CL_MAP_READ;
    case kMapWrite:
        return m_gpu && (m_gpu->GetFlags() & kGpuInvalidatingWriteMaps) ? CL_MAP_WRITE_INVALIDATE_REGION
                                                                        : CL_MAP_WRITE;
    default: return CL_MAP_READ | CL_MAP_WRITE;
    }
}

void Buffer::WaitReadEvent()
{
    if (!m_readEvent)
        return;
    Cl().WaitForEvents(1, &m_readEvent);
    ReleaseEvent(m_readEvent);
}

void Buffer::WaitTransferEvent()
{
    if (!m_transferEvent)
        return;
    Cl().WaitForEvents(1, &m_transferEvent);
    ReleaseEvent(m_transferEvent);
    m_handedOut = false;
}

void* Buffer::Map(int32_t access)
{
    if (access == kMapRead)
        m_lock.LockShared();
    else
        m_lock.Lock();
    KuCriticalSectionLock guard(m_guard);
    if (m_readPointer)
    {
        ++m_readers;
        return m_readPointer;
    }
    void* result = nullptr;
    if (!m_gpu || !m_device || !m_device->memory)
        result = m_host ? m_host->pointer : nullptr;
    else
    {
        const cl_map_flags flags = access == kMapRead ? CL_MAP_READ : MapFlags(access);
        const int32_t mode = m_gpu->GetBufferHostMode();
        if (mode == 2)
        {
            WaitTransferEvent();
            cl_int status = 0;
            result = Cl().EnqueueMapBuffer(m_gpu->GetDownloadQueue(), m_device->memory, CL_TRUE, flags, 0,
                                           m_device->size, 0, nullptr, nullptr, &status);
            m_writeBack = result;
            CheckCLStatus(u"clEnqueueMapBuffer", status);
        }
        else if (mode == 0 || mode == 1)
        {
            void* host = nullptr;
            if (mode == 1)
            {
                if (!m_staging)
                    m_staging = TakeCLBuffer(m_gpu->GetContext(), m_gpu->GetUploadQueue(), m_device->size,
                                             CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR);
                if (m_staging->memory && !m_staging->mappedPointer)
                {
                    cl_int ignored = 0;
                    m_staging->mappedPointer =
                        Cl().EnqueueMapBuffer(m_gpu->GetDownloadQueue(), m_staging->memory, CL_TRUE, CL_MAP_READ, 0,
                                              m_staging->size, 0, nullptr, nullptr, &ignored);
                }
                host = m_staging->mappedPointer;
            }
            if (!host)
            {
                if (!m_host)
                    m_host = TakeMemory(m_device->size);
                host = m_host->pointer;
            }
            WaitTransferEvent();
            if (host && (flags & CL_MAP_READ))
                CheckCLStatus(u"clEnqueueReadBuffer",
                              Cl().EnqueueReadBuffer(m_gpu->GetDownloadQueue(), m_device->memory, CL_TRUE, 0,
                                                     m_device->size, host, 0, nullptr, nullptr));
            m_writeBack = flags & (CL_MAP_WRITE | CL_MAP_WRITE_INVALIDATE_REGION) ? host : nullptr;
            result = host;
        }
    }
    m_state = kHostMapped;
    if (access == kMapRead)
    {
        m_readPointer = result;
        ++m_readers;
    }
    return result;
}

cl_mem Buffer::MapForDevice()
{
    if (m_transferEvent && !m_handedOut)
        WaitTransferEvent();
    m_lock.Lock();
    m_state = kDeviceMapped;
    m_deviceUse = true;
    return m_device ? m_device->memory : nullptr;
}

void Buffer::Unmap()
{
    KuCriticalSectionLock guard(m_guard);
    bool lastReader = false;
    if (m_readers > 0)
    {
        if (--m_readers > 0)
        {
            m_lock.UnlockShared();
            return;
        }
        lastReader = true;
    }
    if (m_state == kUnmapped)
        return;
    if (m_gpu && m_device && m_device->memory && m_state == kHostMapped)
    {
        const int32_t mode = m_gpu->GetBufferHostMode();
        cl_command_queue upload = m_gpu->GetUploadQueue();
        if ((mode == 0 || mode == 1) && m_writeBack)
        {
            ReleaseEvent(m_transferEvent);
            const cl_int status = Cl().EnqueueWriteBuffer(upload, m_device->memory, CL_FALSE, 0, m_device->size,
                                                          m_writeBack, 0, nullptr, &m_transferEvent);
            Cl().Flush(upload);
            m_handedOut = m_deviceUse = false;
            CheckCLStatus(u"clEnqueueWriteBuffer", status);
            m_writeBack = nullptr;
        }
        else if (mode == 2)
        {
            ReleaseEvent(m_transferEvent);
            const cl_int status =
                Cl().EnqueueUnmapMemObject(upload, m_device->memory, m_writeBack, 0, nullptr, &m_transferEvent);
            Cl().Flush(upload);
            m_handedOut = m_deviceUse = false;
            CheckCLStatus(u"clEnqueueUnmapMemObject", status);
            m_writeBack = nullptr;
        }
    }
    m_state = kUnmapped;
    m_readPointer = nullptr;
    if (lastReader)
        m_lock.UnlockShared();
    else
        m_lock.Unlock();
}

void Buffer::AppendWaitEvent(std::vector<cl_event>& events)
{
    if (m_transferEvent)
    {
        Cl().RetainEvent(m_transferEvent);
        events.push_back(m_transferEvent);
    }
    m_handedOut = true;
}

void Buffer::SetDeviceEvent(cl_event event)
{
    if (event)
        Cl().RetainEvent(event);
    ReleaseEvent(m_deviceEvent);
    m_deviceEvent = event;
}

// ---------------------------------------------------------------------------
// Image objects and textures

Image::CLImage::~CLImage()
{
    if (memory)
    {
        Cl().ReleaseMemObject(memory);
        ClImageStats().Remove(attributes ? attributes->GetImageSize() : 0);
    }
    if (queue)
        Cl().ReleaseCommandQueue(queue);
}

Image::GLTexture::~GLTexture()
{
    if (!GlContextCurrent())
        return;
    Gl().DeleteTextures(1, &name);
    GlTextureStats().Remove(attributes ? attributes->GetImageSize() : 0);
}

void Image::GLTexture::Upload(const std::shared_ptr<IImage>& image)
{
    ImageMapGuard guard(image, kMapRead);
    if (!GlContextCurrent())
        return;
    const OpenGlApi& gl = Gl();
    gl.BindTexture(kGlTexture2D, name);
    gl.TexSubImage2D(kGlTexture2D, 0, 0, 0, image->GetWidth(), image->GetHeight(), kGlRgba,
                     attributes ? attributes->GetGLPixelType() : 0, guard.Data());
    gl.Flush();
    gl.BindTexture(kGlTexture2D, 0);
}

Image::CLGLInteropImage::~CLGLInteropImage()
{
    const uint32_t size = attributes ? attributes->GetImageSize() : 0;
    if (GlContextCurrent())
    {
        CheckCLStatus(u"clEnqueueReleaseGLObjects", ReleaseToGl(queue, memory));
        if (!(options & kGpuSkipFinishBeforeGL))
            CheckCLStatus(u"clFinish", Cl().Finish(queue));
        if (memory)
        {
            Cl().ReleaseMemObject(memory);
            ClGlInteropImageStats().Remove(size);
            memory = nullptr;
        }
        if (!(options & kGpuSkipFinishAfterGL))
            CheckCLStatus(u"clFinish", Cl().Finish(queue));
        Gl().DeleteTextures(1, &texture);
    }
    if (memory)
    {
        Cl().ReleaseMemObject(memory);
        ClGlInteropImageStats().Remove(size);
    }
    if (queue)
        Cl().ReleaseCommandQueue(queue);
}

std::shared_ptr<Image::CLImage> TakeCLImage(cl_context context, cl_command_queue queue,
                                            const ImageAttributes& attributes, cl_mem_flags flags)
{
    auto found = FreeCLImages().Take([&](const Image::CLImage& i) {
        return i.attributes && SamePicture(*i.attributes, attributes) && SameContextAndFlags(i.memory, context, flags);
    });
    if (found)
        return found;
    auto image = std::make_shared<Image::CLImage>();
    Cl().RetainCommandQueue(queue);
    image->queue = queue;
    image->attributes = std::make_unique<ImageAttributes>(attributes);
    const cl_image_format format{CL_RGBA, attributes.GetCLChannelType()};
    {
        KuMutexLock hold(CreateImageMutex());
        cl_int ignored = 0;
        image->memory = Cl().CreateImage2D(context, flags, &format, static_cast<size_t>(attributes.GetWidth()),
                                           static_cast<size_t>(attributes.GetHeight()), 0, nullptr, &ignored);
    }
    if (image->memory)
        ClImageStats().Add(attributes.GetImageSize());
    return image;
}

std::shared_ptr<Image::GLTexture> TakeGLTexture(const ImageAttributes& attributes)
{
    auto found = FreeGLTextures().Take(
        [&](const Image::GLTexture& t) { return t.attributes && SamePicture(*t.attributes, attributes); });
    if (found)
        return found;
    auto texture = std::make_shared<Image::GLTexture>();
    texture->attributes = std::make_unique<ImageAttributes>(attributes);
    texture->name = MakeTexture(attributes);
    GlTextureStats().Add(attributes.GetImageSize());
    return texture;
}

std::shared_ptr<Image::CLGLInteropImage> TakeCLGLInteropImage(cl_context context, cl_command_queue queue,
                                                              const ImageAttributes& attributes, cl_mem_flags flags,
                                                              uint32_t options)
{
    auto found = FreeCLGLInteropImages().Take([&](const Image::CLGLInteropImage& i) {
        return i.attributes && SamePicture(*i.attributes, attributes) && SameContextAndFlags(i.memory, context, flags);
    });
    if (found)
        return found;
    auto image = std::make_shared<Image::CLGLInteropImage>();
    Cl().RetainCommandQueue(queue);
    image->queue = queue;
    image->attributes = std::make_unique<ImageAttributes>(attributes);
    image->options = options;
    image->texture = MakeTexture(attributes);
    cl_int status = 0;
    image->memory = Cl().CreateFromGLTexture2D(context, flags, kGlTexture2D, 0, image->texture, &status);
    int extra = 0;
    while (status != CL_SUCCESS && extra < 11)
    {
        ++extra;
        image->memory = Cl().CreateFromGLTexture2D(context, flags, kGlTexture2D, 0, image->texture, &status);
    }
    if (extra > 0)
    {
        const std::string text = std::to_string(extra) + " extra clCreateFromGLTexture2D";
        GpuMemoryLog().Write(std::u16string(text.begin(), text.end()));
    }
    ClGlInteropImageStats().Add(attributes.GetImageSize());
    if (!(options & kGpuSkipFinishAfterGL))
        CheckCLStatus(u"clFinish", Cl().Finish(queue));
    CheckCLStatus(u"clEnqueueAcquireGLObjects", AcquireForCl(queue, image->memory));
    return image;
}

// ---------------------------------------------------------------------------
// Image

Image::Image(const std::shared_ptr<IBufferPool>& pool, const IImageAttributes& attributes)
    : Buffer(pool), m_attributes(attributes)
{
}

Image::~Image()
{
    if (m_state != kUnmapped)
        Image::Unmap();
    WaitReadEvent();
    WaitTransferEvent();
    if (m_clImage)
        FreeCLImages().Put(std::move(m_clImage));
    if (m_interopImage)
        FreeCLGLInteropImages().Put(std::move(m_interopImage));
    m_glTexture.reset();
}

void Image::AllocateHost() { Buffer::AllocateHost(m_attributes.GetImageSize()); }

void Image::AllocateDevice(const std::shared_ptr<IGPUInfo>& gpu)
{
    m_imageObject = IsRgbaPixelType(m_attributes.GetPixelType());
    if (m_imageObject && gpu->UseGLInterop())
        m_interopImage = TakeCLGLInteropImage(gpu->GetContext(), gpu->GetImageQueue(), m_attributes,
                                              CL_MEM_READ_WRITE, gpu->GetFlags());
    else if (m_imageObject)
        m_clImage = TakeCLImage(gpu->GetContext(), gpu->GetImageQueue(), m_attributes,
                                gpu->GetImageHostMode() == 1 ? (CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR)
                                                             : CL_MEM_READ_WRITE);
    else
        Buffer::AllocateDevice(gpu, m_attributes.GetImageSize());
}

cl_mem Image::GetDeviceImage() const
{
    if (m_gpu && m_gpu->UseGLInterop())
        return m_interopImage ? m_interopImage->memory : nullptr;
    return m_clImage ? m_clImage->memory : nullptr;
}

std::shared_ptr<IImageAttributes> Image::GetAttributes() const
{
    return std::make_shared<ImageAttributes>(m_attributes);
}

uint32_t Image::GetImageSize() const { return m_imageObject ? m_mappedSize : Buffer::GetSize(); }

std::shared_ptr<IImagePool> Image::GetImagePool() const
{
    return std::dynamic_pointer_cast<IImagePool>(Buffer::GetPool());
}

void* Image::MapImage(int32_t access)
{
    if (!m_imageObject)
    {
        void* result = Buffer::Map(access);
        m_rowBytes = m_attributes.GetRowBytes();
        m_mappedSize = m_attributes.GetImageSize();
        return result;
    }
    if (m_state == kReadStarted)
    {
        WaitReadEvent();
        m_state = kHostMapped;
        return m_host ? m_host->pointer : nullptr;
    }
    m_lock.Lock();
    m_exclusive = true;
    cl_mem memory = GetDeviceImage();
    if (!m_gpu || !memory)
        return nullptr;
    const cl_map_flags flags = MapFlags(access);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {static_cast<size_t>(GetWidth()), static_cast<size_t>(GetHeight()), 1};
    cl_command_queue queue = m_gpu->GetImageQueue();
    const int32_t mode = m_gpu->GetImageHostMode();
    if (mode == 1)
    {
        size_t pitch = 0;
        cl_int status = 0;
        void* result = Cl().EnqueueMapImage(queue, memory, CL_TRUE, flags, origin, region, &pitch, nullptr, 0,
                                            nullptr, nullptr, &status);
        m_writeBack = result;
        CheckCLStatus(u"clEnqueueMapImage", status);
        m_rowBytes = static_cast<uint32_t>(pitch);
        m_mappedSize = static_cast<uint32_t>(GetHeight()) * m_rowBytes;
        m_state = kHostMapped;
        return result;
    }
    if (mode != 0)
        return nullptr;
    if (!m_host)
        m_host = TakeMemory(m_attributes.GetImageSize());
    void* host = m_host->pointer;
    WaitReadEvent();
    WaitTransferEvent();
    if (host && (flags & CL_MAP_READ))
    {
        const bool start = (access & kMapReadStart) != 0;
        CheckCLStatus(u"clEnqueueReadImage",
                      Cl().EnqueueReadImage(queue, memory, start ? CL_FALSE : CL_TRUE, origin, region,
                                            m_attributes.GetRowBytes(), 0, host, 0, nullptr,
                                            start ? &m_readEvent : nullptr));
    }
    m_writeBack = flags & (CL_MAP_WRITE | CL_MAP_WRITE_INVALIDATE_REGION) ? host : nullptr;
    m_rowBytes = m_attributes.GetRowBytes();
    m_mappedSize = m_attributes.GetImageSize();
    m_state = m_readEvent ? kReadStarted : kHostMapped;
    return host;
}

cl_mem Image::MapForDevice(int32_t)
{
    if (!m_imageObject)
        return Buffer::MapForDevice();
    if (m_transferEvent && !m_handedOut)
        WaitTransferEvent();
    m_lock.Lock();
    m_exclusive = true;
    m_state = kDeviceMapped;
    return GetDeviceImage();
}

uint32_t Image::MapForGL(int32_t flags)
{
    if (!m_gpu || !m_imageObject)
        return 0;
    if (m_gpu->UseGLInterop())
    {
        if (flags & 0x10)
            return 0;
        m_lock.Lock();
        m_exclusive = true;
        cl_command_queue queue = m_gpu->GetImageQueue();
        CheckCLStatus(u"clEnqueueReleaseGLObjects", ReleaseToGl(queue, m_interopImage ? m_interopImage->memory : nullptr));
        if (!(m_gpu->GetFlags() & kGpuSkipFinishBeforeGL))
            CheckCLStatus(u"clFinish", Cl().Finish(queue));
        m_state = kGLMapped;
        return m_interopImage ? m_interopImage->texture : 0;
    }
    if (flags & 0x10)
    {
        MapImage(flags);
        return 0;
    }
    if (!m_glTexture)
        m_glTexture = TakeGLTexture(m_attributes);
    m_glTexture->Upload(shared_from_this());
    m_lock.Lock();
    m_exclusive = true;
    m_state = kGLMapped;
    return m_glTexture->name;
}

void Image::Unmap()
{
    if (!m_imageObject)
    {
        m_rowBytes = m_mappedSize = 0;
        Buffer::Unmap();
        return;
    }
    m_rowBytes = m_mappedSize = 0;
    if (m_state == kReadStarted || m_state == kHostMapped)
    {
        WaitReadEvent();
        cl_mem memory = GetDeviceImage();
        if (m_gpu && memory)
        {
            cl_command_queue queue = m_gpu->GetImageQueue();
            const int32_t mode = m_gpu->GetImageHostMode();
            if (mode == 1)
            {
                ReleaseEvent(m_transferEvent);
                const cl_int status =
                    Cl().EnqueueUnmapMemObject(queue, memory, m_writeBack, 0, nullptr, &m_transferEvent);
                Cl().Flush(queue);
                m_handedOut = m_deviceUse = false;
                CheckCLStatus(u"clEnqueueUnmapMemObject", status);
                m_writeBack = nullptr;
            }
            else if (mode == 0 && m_writeBack)
            {
                const size_t origin[3] = {0, 0, 0};
                const size_t region[3] = {static_cast<size_t>(GetWidth()), static_cast<size_t>(GetHeight()), 1};
                ReleaseEvent(m_transferEvent);
                const cl_int status =
                    Cl().EnqueueWriteImage(queue, memory, CL_FALSE, origin, region, m_attributes.GetRowBytes(), 0,
                                           m_writeBack, 0, nullptr, &m_transferEvent);
                Cl().Flush(queue);
                m_handedOut = m_deviceUse = false;
                CheckCLStatus(u"clEnqueueWriteImage", status);
                m_writeBack = nullptr;
            }
        }
    }
    else if (m_state == kGLMapped && GlContextCurrent())
    {
        if (m_gpu && m_gpu->UseGLInterop())
        {
            if (!(m_gpu->GetFlags() & kGpuSkipFinishAfterGL))
                Gl().Finish();
            CheckCLStatus(u"clEnqueueAcquireGLObjects",
                          AcquireForCl(m_gpu->GetImageQueue(), m_interopImage ? m_interopImage->memory : nullptr));
        }
        else if (m_glTexture)
            FreeGLTextures().Put(std::move(m_glTexture));
    }
    m_state = kUnmapped;
    if (m_exclusive)
    {
        m_exclusive = false;
        m_lock.Unlock();
    }
}

// ---------------------------------------------------------------------------

ImageMapGuard::ImageMapGuard(std::shared_ptr<IImage> image, int32_t access) : m_image(std::move(image))
{
    if (!m_image)
        return;
    m_data = m_image->Map(access);
    m_rowBytes = m_image->GetRowBytes();
}

ImageMapGuard::~ImageMapGuard()
{
    if (m_image)
        m_image->Unmap();
}
