// The OpenCL and OpenGL functions the GPU buffers and images call, bound
// from the system's runtimes on first use. A runtime that is missing leaves
// its functions unbound: the OpenCL calls then answer a failure status, the
// OpenGL calls do nothing and no OpenGL context is current.
#pragma once

#define CL_TARGET_OPENCL_VERSION 120
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#include <CL/cl.h>

#include <cstdint>

// Status given when the OpenCL runtime or one of its functions is missing.
constexpr cl_int kClRuntimeMissing = -1001;

struct OpenClApi
{
    bool loaded = false;
    cl_int (*GetDeviceInfo)(cl_device_id, cl_device_info, size_t, void*, size_t*) = nullptr;
    cl_int (*GetMemObjectInfo)(cl_mem, cl_mem_info, size_t, void*, size_t*) = nullptr;
    cl_int (*GetEventInfo)(cl_event, cl_event_info, size_t, void*, size_t*) = nullptr;
    cl_int (*GetCommandQueueInfo)(cl_command_queue, cl_command_queue_info, size_t, void*, size_t*) = nullptr;
    cl_int (*RetainCommandQueue)(cl_command_queue) = nullptr;
    cl_int (*ReleaseCommandQueue)(cl_command_queue) = nullptr;
    cl_mem (*CreateBuffer)(cl_context, cl_mem_flags, size_t, void*, cl_int*) = nullptr;
    cl_mem (*CreateImage2D)(cl_context, cl_mem_flags, const cl_image_format*, size_t, size_t, size_t, void*,
                            cl_int*) = nullptr;
    void* (*EnqueueMapBuffer)(cl_command_queue, cl_mem, cl_bool, cl_map_flags, size_t, size_t, cl_uint,
                              const cl_event*, cl_event*, cl_int*) = nullptr;
    void* (*EnqueueMapImage)(cl_command_queue, cl_mem, cl_bool, cl_map_flags, const size_t*, const size_t*, size_t*,
                             size_t*, cl_uint, const cl_event*, cl_event*, cl_int*) = nullptr;
    cl_int (*EnqueueReadBuffer)(cl_command_queue, cl_mem, cl_bool, size_t, size_t, void*, cl_uint, const cl_event*,
                                cl_event*) = nullptr;
    cl_int (*EnqueueWriteBuffer)(cl_command_queue, cl_mem, cl_bool, size_t, size_t, const void*, cl_uint,
                                 const cl_event*, cl_event*) = nullptr;
    cl_int (*EnqueueReadImage)(cl_command_queue, cl_mem, cl_bool, const size_t*, const size_t*, size_t, size_t, void*,
                               cl_uint, const cl_event*, cl_event*) = nullptr;
    cl_int (*EnqueueWriteImage)(cl_command_queue, cl_mem, cl_bool, const size_t*, const size_t*, size_t, size_t,
                                const void*, cl_uint, const cl_event*, cl_event*) = nullptr;
    cl_int (*EnqueueUnmapMemObject)(cl_command_queue, cl_mem, void*, cl_uint, const cl_event*, cl_event*) = nullptr;
    cl_int (*Flush)(cl_command_queue) = nullptr;
    cl_int (*Finish)(cl_command_queue) = nullptr;
    cl_int (*WaitForEvents)(cl_uint, const cl_event*) = nullptr;
    cl_int (*RetainEvent)(cl_event) = nullptr;
    cl_int (*ReleaseEvent)(cl_event) = nullptr;
    cl_int (*ReleaseMemObject)(cl_mem) = nullptr;
    cl_mem (*CreateFromGLTexture2D)(cl_context, cl_mem_flags, cl_uint, cl_int, cl_uint, cl_int*) = nullptr;
    cl_int (*EnqueueAcquireGLObjects)(cl_command_queue, cl_uint, const cl_mem*, cl_uint, const cl_event*,
                                      cl_event*) = nullptr;
    cl_int (*EnqueueReleaseGLObjects)(cl_command_queue, cl_uint, const cl_mem*, cl_uint, const cl_event*,
                                      cl_event*) = nullptr;
};

// Bound once per process; never null.
const OpenClApi& Cl();

// The OpenGL side: textures for showing pictures, bound from libGL.
struct OpenGlApi
{
    bool loaded = false;
    void* (*GetCurrentContext)() = nullptr;
    void (*GenTextures)(int32_t, uint32_t*) = nullptr;
    void (*DeleteTextures)(int32_t, const uint32_t*) = nullptr;
    void (*BindTexture)(uint32_t, uint32_t) = nullptr;
    void (*TexParameteri)(uint32_t, uint32_t, int32_t) = nullptr;
    void (*TexImage2D)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*) = nullptr;
    void (*TexSubImage2D)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                          const void*) = nullptr;
    void (*Flush)() = nullptr;
    void (*Finish)() = nullptr;
};

const OpenGlApi& Gl();
// The calling thread has a current OpenGL context.
bool GlContextCurrent();

// OpenGL values used here.
constexpr uint32_t kGlTexture2D = 0x0DE1;
constexpr uint32_t kGlRgba = 0x1908;
constexpr uint32_t kGlTextureWrapS = 0x2802;
constexpr uint32_t kGlTextureWrapT = 0x2803;
constexpr uint32_t kGlTextureMagFilter = 0x2800;
constexpr uint32_t kGlTextureMinFilter = 0x2801;
constexpr int32_t kGlClamp = 0x2900;
constexpr int32_t kGlLinear = 0x2601;
