// A stand-in GPU motion-search library with the twelve TVGPU entry points:
// it keeps page-locked memory in the heap, counts calls and fails the entry
// named by FAKE_TVGPU_FAIL with 0x8000BAD0. Built a second time without the
// base-address alignment entry, as an incomplete library.
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int gCalls = 0;
int32_t gLastBackEnd = -1, gLastArgument = -1;

uint32_t Answer(const char* entry)
{
    ++gCalls;
    const char* fail = std::getenv("FAKE_TVGPU_FAIL");
    return fail && std::strcmp(fail, entry) == 0 ? 0x8000BAD0u : 0u;
}

int gInstance = 0;

} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT int FakeGpuCalls() { return gCalls; }
FAKE_EXPORT int32_t FakeGpuLastBackEnd() { return gLastBackEnd; }
FAKE_EXPORT int32_t FakeGpuLastArgument() { return gLastArgument; }

FAKE_EXPORT uint32_t TVGPUCreateInstanceInternally(void** handle, int32_t backEnd, int32_t argument, int32_t,
                                                   int32_t)
{
    gLastBackEnd = backEnd;
    gLastArgument = argument;
    const uint32_t rc = Answer("TVGPUCreateInstanceInternally");
    if (rc == 0)
        *handle = &gInstance;
    return rc;
}
FAKE_EXPORT uint32_t TVGPUReleaseInstance(void** handle)
{
    const uint32_t rc = Answer("TVGPUReleaseInstance");
    if (handle && *handle == &gInstance)
        *handle = nullptr;
    return rc;
}
FAKE_EXPORT uint32_t TVGPULockMemory(void*, const void*, uint32_t, uint32_t, const void*, uint32_t, uint32_t)
{
    return Answer("TVGPULockMemory");
}
FAKE_EXPORT uint32_t TVGPUUnlockMemory(void*) { return Answer("TVGPUUnlockMemory"); }
FAKE_EXPORT uint32_t TVGPURunProcess(void*, const void*, uint32_t, uint32_t) { return Answer("TVGPURunProcess"); }
FAKE_EXPORT uint32_t TVGPUAbort(void*) { return Answer("TVGPUAbort"); }
FAKE_EXPORT uint32_t TVGPUSync(void*) { return Answer("TVGPUSync"); }
FAKE_EXPORT uint32_t TVGPUAllocPageLockedMemory(void*, void** address, uint64_t bytes)
{
    const uint32_t rc = Answer("TVGPUAllocPageLockedMemory");
    if (rc == 0)
        *address = std::calloc(1, bytes);
    return rc;
}
FAKE_EXPORT uint32_t TVGPUFreePageLockedMemory(void*, void** address)
{
    std::free(*address);
    *address = nullptr;
    return Answer("TVGPUFreePageLockedMemory");
}
FAKE_EXPORT uint32_t TVGPUGetGPUAttribute(void*, int32_t* a, int32_t* b, int32_t* c, int32_t* d)
{
    *a = *b = *c = *d = 1;
    return Answer("TVGPUGetGPUAttribute");
}
FAKE_EXPORT uint32_t TVGPUGetGPUPitchAlignment(void*, uint32_t* alignment)
{
    *alignment = 256;
    return Answer("TVGPUGetGPUPitchAlignment");
}
#ifndef FAKE_GPU_INCOMPLETE
FAKE_EXPORT uint32_t TVGPUGetGPUBaseAddrAlignment(void*, uint32_t* alignment)
{
    *alignment = 4096;
    return Answer("TVGPUGetGPUBaseAddrAlignment");
}
#endif
