#include "imaging/GpuInfo.h"

namespace {

class GPUInfo final : public IGPUInfo
{
public:
    GPUInfo(cl_device_id device, uint64_t aux, cl_context context, cl_command_queue upload, cl_command_queue image,
            cl_command_queue download, uint32_t flags, bool interop, int32_t bufferMode, int32_t imageMode,
            uint32_t maxWidth, uint32_t maxHeight, uint64_t maxAlloc)
        : m_device(device), m_aux(aux), m_context(context), m_upload(upload), m_image(image), m_download(download),
          m_flags(flags), m_interop(interop), m_bufferMode(bufferMode), m_imageMode(imageMode), m_maxWidth(maxWidth),
          m_maxHeight(maxHeight), m_maxAlloc(maxAlloc)
    {
    }
    cl_device_id GetDevice() const override { return m_device; }
    uint64_t GetAuxHandle() const override { return m_aux; }
    cl_context GetContext() const override { return m_context; }
    cl_command_queue GetUploadQueue() const override { return m_upload; }
    cl_command_queue GetImageQueue() const override { return m_image; }
    cl_command_queue GetDownloadQueue() const override { return m_download; }
    uint32_t GetFlags() const override { return m_flags; }
    bool IsInteropEnabled() const override { return m_interop; }
    bool UseGLInterop() const override { return m_interop && (m_flags & kGpuGLInterop) != 0; }
    int32_t GetBufferHostMode() const override { return m_bufferMode; }
    int32_t GetImageHostMode() const override { return m_imageMode; }
    uint32_t GetMaxImageWidth() const override { return m_maxWidth; }
    uint32_t GetMaxImageHeight() const override { return m_maxHeight; }
    uint64_t GetMaxAllocSize() const override { return m_maxAlloc; }

private:
    cl_device_id m_device;
    uint64_t m_aux;
    cl_context m_context;
    cl_command_queue m_upload;
    cl_command_queue m_image;
    cl_command_queue m_download;
    uint32_t m_flags;
    bool m_interop;
    int32_t m_bufferMode;
    int32_t m_imageMode;
    uint32_t m_maxWidth;
    uint32_t m_maxHeight;
    uint64_t m_maxAlloc;
};

} // namespace

std::shared_ptr<IGPUInfo> MakeGPUInfo(cl_device_id device, uint64_t auxHandle, cl_context context,
                                      cl_command_queue uploadQueue, cl_command_queue imageQueue,
                                      cl_command_queue downloadQueue, uint32_t flags, bool interop,
                                      int32_t bufferHostMode, int32_t imageHostMode, uint32_t maxImageWidth,
                                      uint32_t maxImageHeight, uint64_t maxAllocSize)
{
    if (bufferHostMode == 2)
    {
        cl_bool unified = 0;
        Cl().GetDeviceInfo(device, CL_DEVICE_HOST_UNIFIED_MEMORY, sizeof unified, &unified, nullptr);
        if (!unified)
            bufferHostMode = 0;
    }
    return std::make_shared<GPUInfo>(device, auxHandle, context, uploadQueue, imageQueue, downloadQueue, flags,
                                     interop, bufferHostMode, imageHostMode, maxImageWidth, maxImageHeight,
                                     maxAllocSize);
}

bool IsUsableGpu(const std::shared_ptr<IGPUInfo>& gpu)
{
    return gpu && gpu->GetContext() && gpu->GetUploadQueue() && gpu->GetDownloadQueue();
}
