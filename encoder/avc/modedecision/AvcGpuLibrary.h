// The optional GPU motion-search library: found beside libtvcore.so as
// libtvg<tag><name>.so, loaded on demand, its twelve TVGPU entry points
// bound by name. A missing library or entry point becomes a status code,
// never a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class SharedLibrary;
}

namespace tvcore {

enum : uint32_t {
    kGpuNullArgument = 0x80000002u,
    kGpuSystemCall = 0x800000u,  // loading failed, or an entry point is missing at call time
    kGpuMissingEntry = 0x400000u, // the file name could not be made, or an entry point is missing at load time
    kGpuNoMemory = 0x80000001u,
};

// The entry points, in binding order. Each takes the instance handle first
// (the create call its address to fill, the release call the handle's address).
struct AvcGpuEntryPoints {
    uint32_t (*createInstance)(void** handle, int32_t backEnd, int32_t argument, int32_t, int32_t) = nullptr;
    uint32_t (*releaseInstance)(void** handle) = nullptr;
    uint32_t (*lockMemory)(void* handle, const void* block, uint32_t blockBytes, uint32_t count,
                           const void* second, uint32_t secondBytes, uint32_t secondCount) = nullptr;
    uint32_t (*unlockMemory)(void* handle) = nullptr;
    uint32_t (*runProcess)(void* handle, const void* command, uint32_t commandBytes, uint32_t flags) = nullptr;
    uint32_t (*abort)(void* handle) = nullptr;
    uint32_t (*sync)(void* handle) = nullptr;
    uint32_t (*allocPageLockedMemory)(void* handle, void** address, uint64_t bytes) = nullptr;
    uint32_t (*freePageLockedMemory)(void* handle, void** address) = nullptr;
    uint32_t (*getAttribute)(void* handle, int32_t*, int32_t*, int32_t*, int32_t*) = nullptr;
    uint32_t (*getPitchAlignment)(void* handle, uint32_t* alignment) = nullptr;
    uint32_t (*getBaseAddrAlignment)(void* handle, uint32_t* alignment) = nullptr;
};

extern const char* const kGpuEntryPointNames[12];

struct AvcGpuLibrary {
    AvcGpuLibrary();
    ~AvcGpuLibrary();
    int32_t backEnd = 0;
    std::unique_ptr<platform::SharedLibrary> module;
    AvcGpuEntryPoints entries;
};

struct AvcGpuInstance {
    int32_t backEnd = 0;
    AvcGpuEntryPoints entries; // the instance calls through its own copy
    void* handle = nullptr;
};

// The back-end's tag in the file name: 1 "cu", 2/4/5 "ocl", 3 "psh", 6 "csh", else none.
const char* GpuBackEndTag(int backEnd);
// libtvg<tag><namePart>.so
std::string GpuLibraryFileName(const char* namePart, int backEnd);
// The folder of the module that holds this code (libtvcore.so), with a trailing '/'.
std::string TvcoreModuleFolder();

uint32_t loadGpuLibrary(std::unique_ptr<AvcGpuLibrary>* library, const char* namePart, int backEnd,
                        const std::string& folder);
uint32_t unloadGpuLibrary(std::unique_ptr<AvcGpuLibrary>* library);
uint32_t createGpuInstance(std::unique_ptr<AvcGpuInstance>* instance, const AvcGpuLibrary* library,
                           int32_t argument);
uint32_t releaseGpuInstance(std::unique_ptr<AvcGpuInstance>* instance);

uint32_t gpuLockMemory(AvcGpuInstance* i, const void* block, uint32_t blockBytes, uint32_t count,
                       const void* second, uint32_t secondBytes, uint32_t secondCount);
uint32_t gpuUnlockMemory(AvcGpuInstance* i);
uint32_t gpuRunProcess(AvcGpuInstance* i, const void* command, uint32_t commandBytes, uint32_t flags);
uint32_t gpuSync(AvcGpuInstance* i);
uint32_t gpuAllocPageLockedMemory(AvcGpuInstance* i, void** address, uint64_t bytes);
uint32_t gpuFreePageLockedMemory(AvcGpuInstance* i, void** address);
uint32_t gpuGetAttribute(AvcGpuInstance* i, int32_t* a, int32_t* b, int32_t* c, int32_t* d);
uint32_t gpuGetPitchAlignment(AvcGpuInstance* i, uint32_t* alignment);
uint32_t gpuGetBaseAddrAlignment(AvcGpuInstance* i, uint32_t* alignment);

} // namespace tvcore
