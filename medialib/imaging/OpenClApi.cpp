#include "imaging/OpenClApi.h"

#include <tuple>
#include <type_traits>

#include "platform/SharedLibrary.h"

namespace {

template <typename Fn>
void Bind(platform::SharedLibrary& library, Fn& target, const char* name)
{
    target = library.function<Fn>(name);
}

OpenClApi LoadOpenCl()
{
    // Never unloaded: objects of the runtime are released at exit.
    static auto& library = *new platform::SharedLibrary;
    OpenClApi api;
    if (!library.load("libOpenCL.so.1") && !library.load("libOpenCL.so"))
        return api;
    Bind(library, api.GetDeviceInfo, "clGetDeviceInfo");
    Bind(library, api.GetMemObjectInfo, "clGetMemObjectInfo");
    Bind(library, api.GetEventInfo, "clGetEventInfo");
    Bind(library, api.GetCommandQueueInfo, "clGetCommandQueueInfo");
    Bind(library, api.RetainCommandQueue, "clRetainCommandQueue");
    Bind(library, api.ReleaseCommandQueue, "clReleaseCommandQueue");
    Bind(library, api.CreateBuffer, "clCreateBuffer");
    Bind(library, api.CreateImage2D, "clCreateImage2D");
    Bind(library, api.EnqueueMapBuffer, "clEnqueueMapBuffer");
    Bind(library, api.EnqueueMapImage, "clEnqueueMapImage");
    Bind(library, api.EnqueueReadBuffer, "clEnqueueReadBuffer");
    Bind(library, api.EnqueueWriteBuffer, "clEnqueueWriteBuffer");
    Bind(library, api.EnqueueReadImage, "clEnqueueReadImage");
    Bind(library, api.EnqueueWriteImage, "clEnqueueWriteImage");
    Bind(library, api.EnqueueUnmapMemObject, "clEnqueueUnmapMemObject");
    Bind(library, api.Flush, "clFlush");
    Bind(library, api.Finish, "clFinish");
    Bind(library, api.WaitForEvents, "clWaitForEvents");
    Bind(library, api.RetainEvent, "clRetainEvent");
    Bind(library, api.ReleaseEvent, "clReleaseEvent");
    Bind(library, api.ReleaseMemObject, "clReleaseMemObject");
    Bind(library, api.CreateFromGLTexture2D, "clCreateFromGLTexture2D");
    Bind(library, api.EnqueueAcquireGLObjects, "clEnqueueAcquireGLObjects");
    Bind(library, api.EnqueueReleaseGLObjects, "clEnqueueReleaseGLObjects");
    api.loaded = true;
    return api;
}

// Unbound functions become these: a failure status, nothing else.
cl_int MissingStatus() { return kClRuntimeMissing; }

template <typename R, typename... A>
void Fill(R (*&fn)(A...))
{
    if (fn)
        return;
    fn = [](A...) -> R {
        if constexpr (std::is_pointer<R>::value)
            return nullptr;
        else
            return MissingStatus();
    };
}

// Functions that report their status through an out argument.
template <typename R, typename... A>
void FillWithStatus(R (*&fn)(A...))
{
    if (fn)
        return;
    fn = [](A... args) -> R {
        cl_int* status = std::get<sizeof...(A) - 1>(std::tuple<A...>(args...));
        if (status)
            *status = kClRuntimeMissing;
        return nullptr;
    };
}

OpenClApi Completed(OpenClApi api)
{
    Fill(api.GetDeviceInfo);
    Fill(api.GetMemObjectInfo);
    Fill(api.GetEventInfo);
    Fill(api.GetCommandQueueInfo);
    Fill(api.RetainCommandQueue);
    Fill(api.ReleaseCommandQueue);
    FillWithStatus(api.CreateBuffer);
    FillWithStatus(api.CreateImage2D);
    FillWithStatus(api.EnqueueMapBuffer);
    FillWithStatus(api.EnqueueMapImage);
    Fill(api.EnqueueReadBuffer);
    Fill(api.EnqueueWriteBuffer);
    Fill(api.EnqueueReadImage);
    Fill(api.EnqueueWriteImage);
    Fill(api.EnqueueUnmapMemObject);
    Fill(api.Flush);
    Fill(api.Finish);
    Fill(api.WaitForEvents);
    Fill(api.RetainEvent);
    Fill(api.ReleaseEvent);
    Fill(api.ReleaseMemObject);
    FillWithStatus(api.CreateFromGLTexture2D);
    Fill(api.EnqueueAcquireGLObjects);
    Fill(api.EnqueueReleaseGLObjects);
    return api;
}

OpenGlApi LoadOpenGl()
{
    static auto& library = *new platform::SharedLibrary;
    OpenGlApi api;
    if (!library.load("libGL.so.1") && !library.load("libGL.so"))
        return api;
    api.GetCurrentContext = library.function<void* (*)()>("glXGetCurrentContext");
    api.GenTextures = library.function<decltype(api.GenTextures)>("glGenTextures");
    api.DeleteTextures = library.function<decltype(api.DeleteTextures)>("glDeleteTextures");
    api.BindTexture = library.function<decltype(api.BindTexture)>("glBindTexture");
    api.TexParameteri = library.function<decltype(api.TexParameteri)>("glTexParameteri");
    api.TexImage2D = library.function<decltype(api.TexImage2D)>("glTexImage2D");
    api.TexSubImage2D = library.function<decltype(api.TexSubImage2D)>("glTexSubImage2D");
    api.Flush = library.function<decltype(api.Flush)>("glFlush");
    api.Finish = library.function<decltype(api.Finish)>("glFinish");
    api.loaded = api.GetCurrentContext && api.GenTextures && api.DeleteTextures && api.BindTexture &&
                 api.TexParameteri && api.TexImage2D && api.TexSubImage2D && api.Flush && api.Finish;
    return api;
}

} // namespace

const OpenClApi& Cl()
{
    static const OpenClApi api = Completed(LoadOpenCl());
    return api;
}

const OpenGlApi& Gl()
{
    static const OpenGlApi api = LoadOpenGl();
    return api;
}

bool GlContextCurrent()
{
    const OpenGlApi& gl = Gl();
    return gl.loaded && gl.GetCurrentContext() != nullptr;
}
