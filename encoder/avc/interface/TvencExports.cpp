// The exported functions: find the gateway behind the caller's instance
// block and hand the call to it. No exception crosses this boundary.
#include <cstring>
#include <new>

#include "AlignedBlock.h"
#include "CAvcEncGateway.h"

using tvcore::CAvcEncGateway;

#define TVENC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kInstanceSize = 8;
constexpr int kApiVersion = 5;
constexpr int kVersion = 42377000;

CAvcEncGateway* From(void* instance)
{
    if (!instance)
        return nullptr;
    CAvcEncGateway* g;
    std::memcpy(&g, instance, sizeof g);
    return g;
}

template <class F>
uint32_t Guarded(F f)
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return TVENC_ERR_NO_MEMORY;
    } catch (...) {
        return TVENC_ERR_ENCODING;
    }
}

} // namespace

#define FORWARD(call)                                  \
    CAvcEncGateway* g = From(instance);                \
    if (!g)                                            \
        return TVENC_ERR_NULL_HANDLE;                  \
    return Guarded([&] { return g->call; })

TVENC_EXPORT uint32_t tvencGetInstanceSize(int* size)
{
    if (!size)
        return TVENC_ERR_NULL_OUTPUT;
    *size = kInstanceSize;
    return TVENC_OK;
}

TVENC_EXPORT uint32_t tvencGetApiVersion(int* version)
{
    if (!version)
        return TVENC_ERR_NULL_OUTPUT;
    *version = kApiVersion;
    return TVENC_OK;
}

TVENC_EXPORT uint32_t tvencGetVersion(int* version)
{
    if (!version)
        return TVENC_ERR_NULL_OUTPUT;
    *version = kVersion;
    return TVENC_OK;
}

TVENC_EXPORT uint32_t tvencCreateInstance(void* instance, uint32_t instanceSize)
{
    if (!instance)
        return TVENC_ERR_NULL_HANDLE;
    // A block too small for the pointer is left untouched.
    if (instanceSize < uint32_t(kInstanceSize))
        return TVENC_ERR_NO_MEMORY;
    CAvcEncGateway* g = nullptr;
    try {
        g = tvcore::AlignedNew<CAvcEncGateway>();
    } catch (...) {
        g = nullptr;
    }
    std::memcpy(instance, &g, sizeof g);
    if (!g)
        return TVENC_ERR_NULL_HANDLE;
    return Guarded([&] { return g->CreateInstance(instanceSize); });
}

TVENC_EXPORT uint32_t tvencReleaseInstance(void* instance)
{
    CAvcEncGateway* g = From(instance);
    if (!g)
        return TVENC_ERR_NULL_HANDLE;
    const uint32_t rc = Guarded([&] { return g->ReleaseInstance(); });
    tvcore::AlignedDelete(g);
    // The block no longer names a gateway, so a later call finds none.
    CAvcEncGateway* none = nullptr;
    std::memcpy(instance, &none, sizeof none);
    return rc;
}

TVENC_EXPORT uint32_t tvencInitialize(void* instance, uint32_t formatType, uint32_t formatKind)
{
    FORWARD(Initialize(formatType, formatKind));
}

TVENC_EXPORT uint32_t tvencGetBasicParam(void* instance, tagTVENC_BASIC_PARAM* param) { FORWARD(GetBasicParam(param)); }
TVENC_EXPORT uint32_t tvencSetBasicParam(void* instance, const tagTVENC_BASIC_PARAM* param)
{
    FORWARD(SetBasicParam(param));
}
TVENC_EXPORT uint32_t tvencGetEncParam(void* instance, tagTVENC_ENC_PARAM* param) { FORWARD(GetEncParam(param)); }
TVENC_EXPORT uint32_t tvencSetEncParam(void* instance, const tagTVENC_ENC_PARAM* param) { FORWARD(SetEncParam(param)); }
TVENC_EXPORT uint32_t tvencGetExParam(void* instance, tagTVENC_EX_PARAM* entries, int count)
{
    FORWARD(GetExParam(entries, count));
}
TVENC_EXPORT uint32_t tvencSetExParam(void* instance, const tagTVENC_EX_PARAM* entries, int count)
{
    FORWARD(SetExParam(entries, count));
}
TVENC_EXPORT uint32_t tvencGetHeapSize(void* instance, int* size) { FORWARD(GetHeapSize(size)); }
TVENC_EXPORT uint32_t tvencBootup(void* instance, void* heap, uint32_t heapSize) { FORWARD(Bootup(heap, heapSize)); }
TVENC_EXPORT uint32_t tvencGetRuntimeInfo(void* instance, tagTVENC_RUNTIME_INFO* info) { FORWARD(GetRuntimeInfo(info)); }
TVENC_EXPORT uint32_t tvencSendEncCommand(void* instance, tagTVENC_EX_PARAM* commands, int count)
{
    FORWARD(SendEncCommand(commands, count));
}
TVENC_EXPORT uint32_t tvencGetNumFrameForInput(void* instance, int* count) { FORWARD(GetNumFrameForInput(count)); }
TVENC_EXPORT uint32_t tvencGetFrameForInput(void* instance, tagTVENC_INPUT_FRAME* frame, int wait)
{
    FORWARD(GetFrameForInput(frame, wait));
}
TVENC_EXPORT uint32_t tvencCancelFrameEncode(void* instance, tagTVENC_INPUT_FRAME* frame)
{
    FORWARD(CancelFrameEncode(frame));
}
TVENC_EXPORT uint32_t tvencSetEndPoint(void* instance) { FORWARD(SetEndPoint()); }
TVENC_EXPORT uint32_t tvencFrameEncode(void* instance, tagTVENC_INPUT_FRAME* frame, tagTVENC_PIC_TIMING* timing,
                                       tagTVENC_PIC_OPTION* option)
{
    FORWARD(FrameEncode(frame, timing, option));
}
TVENC_EXPORT uint32_t tvencFrameEncodeParamEnc(void* instance, tagTVENC_INPUT_FRAME* frame,
                                               tagTVENC_PIC_TIMING* timing, tagTVENC_PIC_OPTION* option,
                                               tagTVENC_PIC_ENC_PARAM* perField)
{
    FORWARD(FrameEncode(frame, timing, option, perField, true));
}
TVENC_EXPORT uint32_t tvencGetResult(void* instance, tagTVENC_RESULT* result, int wait)
{
    FORWARD(GetResult(result, wait));
}
TVENC_EXPORT uint32_t tvencGetAuInfo(void* instance, tagTVENC_AU_INFO* info) { FORWARD(GetAuInfo(info)); }
TVENC_EXPORT uint32_t tvencGetStream(void* instance, tagTVENC_STREAM_BUFFER* buffer) { FORWARD(GetStream(buffer)); }
TVENC_EXPORT uint32_t tvencGetNaluInfo(void* instance, tagTVENC_NALU_INFO* info) { FORWARD(GetNaluInfo(info)); }
TVENC_EXPORT uint32_t tvencGetLocalDecodedFrame(void* instance, tagTVENC_INPUT_FRAME* frame)
{
    FORWARD(GetLocalDecodedFrame(frame));
}
TVENC_EXPORT uint32_t tvencReleaseLocalDecodedFrame(void* instance, tagTVENC_INPUT_FRAME* frame)
{
    FORWARD(ReleaseLocalDecodedFrame(frame));
}
TVENC_EXPORT uint32_t tvencCancelAuInfo(void* instance) { FORWARD(CancelAuInfo()); }
TVENC_EXPORT uint32_t tvencCancelStream(void* instance) { FORWARD(CancelStream()); }
TVENC_EXPORT uint32_t tvencCancelLocalDecodedFrame(void* instance) { FORWARD(CancelLocalDecodedFrame()); }

// Multi-view output is not offered: refused in every state.
TVENC_EXPORT uint32_t tvencGetMvcAuInfo(void*, void*) { return TVENC_ERR_STATE; }
TVENC_EXPORT uint32_t tvencGetMvcStream(void*, void*) { return TVENC_ERR_STATE; }
