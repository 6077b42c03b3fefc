#include "AvcGpuLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <new>

#include "platform/SharedLibrary.h"

namespace tvcore {

const char* const kGpuEntryPointNames[12] = {
    "TVGPUCreateInstanceInternally", "TVGPUReleaseInstance",       "TVGPULockMemory",
    "TVGPUUnlockMemory",             "TVGPURunProcess",            "TVGPUAbort",
    "TVGPUSync",                     "TVGPUAllocPageLockedMemory", "TVGPUFreePageLockedMemory",
    "TVGPUGetGPUAttribute",          "TVGPUGetGPUPitchAlignment",  "TVGPUGetGPUBaseAddrAlignment",
};

AvcGpuLibrary::AvcGpuLibrary() = default;
AvcGpuLibrary::~AvcGpuLibrary() = default;

const char* GpuBackEndTag(int backEnd)
{
    switch (backEnd) {
    case 1: return "cu";
    case 2:
    case 4:
    case 5: return "ocl";
    case 3: return "psh";
    case 6: return "csh";
    default: return "";
    }
}

std::string GpuLibraryFileName(const char* namePart, int backEnd)
{
    return std::string("libtvg") + GpuBackEndTag(backEnd) + (namePart ? namePart : "") + ".so";
}

std::string TvcoreModuleFolder()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&TvcoreModuleFolder), &info) || !info.dli_fname)
        return std::string();
    std::string path = info.dli_fname;
    // The main program is named as it was started; its full path is the link.
    if (path.empty() || path[0] != '/') {
        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0)
            return std::string();
        path.assign(exe, size_t(n));
    }
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

template <typename Fn>
bool Bind(platform::SharedLibrary& module, const char* name, Fn& slot)
{
    slot = module.function<Fn>(name);
    return slot != nullptr;
}

bool BindAll(platform::SharedLibrary& m, AvcGpuEntryPoints& e)
{
    const char* const* n = kGpuEntryPointNames;
    return Bind(m, n[0], e.createInstance) && Bind(m, n[1], e.releaseInstance) && Bind(m, n[2], e.lockMemory) &&
           Bind(m, n[3], e.unlockMemory) && Bind(m, n[4], e.runProcess) && Bind(m, n[5], e.abort) &&
           Bind(m, n[6], e.sync) && Bind(m, n[7], e.allocPageLockedMemory) &&
           Bind(m, n[8], e.freePageLockedMemory) && Bind(m, n[9], e.getAttribute) &&
           Bind(m, n[10], e.getPitchAlignment) && Bind(m, n[11], e.getBaseAddrAlignment);
}

} // namespace

uint32_t loadGpuLibrary(std::unique_ptr<AvcGpuLibrary>* library, const char* namePart, int backEnd,
                        const std::string& folder)
{
    if (!library)
        return kGpuNullArgument;
    if (*library)
        return 0; // a library already loaded stays
    if (folder.empty())
        return kGpuSystemCall;
    const std::string name = GpuLibraryFileName(namePart, backEnd);
    if (name.size() > 260 || name.find('/') != std::string::npos)
        return kGpuMissingEntry;
    std::unique_ptr<AvcGpuLibrary> loaded(new (std::nothrow) AvcGpuLibrary);
    if (!loaded)
        return kGpuNoMemory;
    loaded->module.reset(new (std::nothrow) platform::SharedLibrary);
    if (!loaded->module)
        return kGpuNoMemory;
    if (!loaded->module->load(folder + name))
        return kGpuSystemCall;
    if (!BindAll(*loaded->module, loaded->entries))
        return kGpuMissingEntry; // the module is freed with the record
    loaded->backEnd = backEnd;
    *library = std::move(loaded);
    return 0;
}

uint32_t unloadGpuLibrary(std::unique_ptr<AvcGpuLibrary>* library)
{
    if (!library || !*library)
        return 0;
    (*library)->module->unload();
    library->reset();
    return 0;
}

uint32_t createGpuInstance(std::unique_ptr<AvcGpuInstance>* instance, const AvcGpuLibrary* library,
                           int32_t argument)
{
    if (!instance || !library)
        return kGpuNullArgument;
    if (!library->entries.createInstance)
        return kGpuSystemCall;
    std::unique_ptr<AvcGpuInstance> made(new (std::nothrow) AvcGpuInstance);
    if (!made)
        return kGpuNoMemory;
    void* handle = nullptr;
    const uint32_t rc = library->entries.createInstance(&handle, library->backEnd, argument, 0, 0);
    if (rc != 0)
        return rc;
    made->backEnd = library->backEnd;
    made->entries = library->entries;
    made->handle = handle;
    *instance = std::move(made);
    return 0;
}

uint32_t releaseGpuInstance(std::unique_ptr<AvcGpuInstance>* instance)
{
    if (!instance || !*instance)
        return 0;
    uint32_t rc = 0;
    AvcGpuInstance& i = **instance;
    if (i.handle && i.entries.releaseInstance)
        rc = i.entries.releaseInstance(&i.handle);
    instance->reset();
    return rc;
}

// A null instance or an unbound entry point answers without calling anything.
#define TVCORE_GPU_CALL(entry, ...)                                                                                  \
    if (!i)                                                                                                          \
        return kGpuNullArgument;                                                                                     \
    if (!i->entries.entry)                                                                                           \
        return kGpuSystemCall;                                                                                       \
    return i->entries.entry(i->handle, __VA_ARGS__)

uint32_t gpuLockMemory(AvcGpuInstance* i, const void* block, uint32_t blockBytes, uint32_t count,
                       const void* second, uint32_t secondBytes, uint32_t secondCount)
{
    TVCORE_GPU_CALL(lockMemory, block, blockBytes, count, second, secondBytes, secondCount);
}

uint32_t gpuUnlockMemory(AvcGpuInstance* i)
{
    if (!i)
        return kGpuNullArgument;
    if (!i->entries.unlockMemory)
        return kGpuSystemCall;
    return i->entries.unlockMemory(i->handle);
}

uint32_t gpuRunProcess(AvcGpuInstance* i, const void* command, uint32_t commandBytes, uint32_t flags)
{
    TVCORE_GPU_CALL(runProcess, command, commandBytes, flags);
}

uint32_t gpuSync(AvcGpuInstance* i)
{
    if (!i)
        return kGpuNullArgument;
    if (!i->entries.sync)
        return kGpuSystemCall;
    return i->entries.sync(i->handle);
}

uint32_t gpuAllocPageLockedMemory(AvcGpuInstance* i, void** address, uint64_t bytes)
{
    TVCORE_GPU_CALL(allocPageLockedMemory, address, bytes);
}

uint32_t gpuFreePageLockedMemory(AvcGpuInstance* i, void** address)
{
    TVCORE_GPU_CALL(freePageLockedMemory, address);
}

uint32_t gpuGetAttribute(AvcGpuInstance* i, int32_t* a, int32_t* b, int32_t* c, int32_t* d)
{
    TVCORE_GPU_CALL(getAttribute, a, b, c, d);
}

uint32_t gpuGetPitchAlignment(AvcGpuInstance* i, uint32_t* alignment)
{
    TVCORE_GPU_CALL(getPitchAlignment, alignment);
}

uint32_t gpuGetBaseAddrAlignment(AvcGpuInstance* i, uint32_t* alignment)
{
    TVCORE_GPU_CALL(getBaseAddrAlignment, alignment);
}

#undef TVCORE_GPU_CALL

} // namespace tvcore
