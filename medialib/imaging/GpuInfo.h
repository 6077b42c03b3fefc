// The OpenCL device on which a pool may place its buffers and images: the
// handles its creator holds (device, context, three queues), option bits,
// the OpenGL interop switch, how the host reaches device memory and the
// device's limits. The library chooses no device itself.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/OpenClApi.h"

// Option bits of the flags.
enum GpuFlags : uint32_t {
    kGpuInvalidatingWriteMaps = 0x10,
    kGpuGLInterop = 0x20,
    kGpuSkipFinishAfterGL = 0x40,
    kGpuSkipFinishBeforeGL = 0x80,
};

class IGPUInfo
{
public:
    virtual ~IGPUInfo() = default;
    virtual cl_device_id GetDevice() const = 0;
    virtual uint64_t GetAuxHandle() const = 0;
    virtual cl_context GetContext() const = 0;
    virtual cl_command_queue GetUploadQueue() const = 0;
    virtual cl_command_queue GetImageQueue() const = 0;
    virtual cl_command_queue GetDownloadQueue() const = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual bool IsInteropEnabled() const = 0;
    virtual bool UseGLInterop() const = 0;
    // Negative or above 2: no host access; 0 copy through host memory;
    // 1 through a pinned staging buffer; 2 the device buffer mapped itself.
    virtual int32_t GetBufferHostMode() const = 0;
    // 1: image objects are mapped themselves; 0: copied; others: no access.
    virtual int32_t GetImageHostMode() const = 0;
    virtual uint32_t GetMaxImageWidth() const = 0;
    virtual uint32_t GetMaxImageHeight() const = 0;
    virtual uint64_t GetMaxAllocSize() const = 0;
};

// Buffer host mode 2 is kept only on a device whose memory the host shares.
std::shared_ptr<IGPUInfo> MakeGPUInfo(cl_device_id device, uint64_t auxHandle, cl_context context,
                                      cl_command_queue uploadQueue, cl_command_queue imageQueue,
                                      cl_command_queue downloadQueue, uint32_t flags, bool interop,
                                      int32_t bufferHostMode, int32_t imageHostMode, uint32_t maxImageWidth,
                                      uint32_t maxImageHeight, uint64_t maxAllocSize);

// A record through which a pool can allocate on the device: context and the
// upload and download queues all set.
bool IsUsableGpu(const std::shared_ptr<IGPUInfo>& gpu);
