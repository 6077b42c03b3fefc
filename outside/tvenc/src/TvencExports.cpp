// The exported functions: find the instance behind the caller's block and
// hand the call to it.
#include <new>

#include "PlainEncoder.h"

using tvenc_plain::PlainEncoder;

#define TVENC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kInstanceSize = sizeof(void*);
constexpr int kApiVersion = 5;
constexpr int kVersion = 42377000;

PlainEncoder* From(void* instance)
{
    return instance ? *static_cast<PlainEncoder**>(instance) : nullptr;
}

} // namespace

#define FORWARD(call)                        \
    PlainEncoder* encoder = From(instance);  \
    if (!encoder)                            \
        return TVENC_ERR_NULL_HANDLE;        \
    return encoder->call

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
    if (instanceSize < uint32_t(kInstanceSize))
        return TVENC_ERR_NO_MEMORY;
    auto* e = new (std::nothrow) PlainEncoder();
    *static_cast<PlainEncoder**>(instance) = e;
    if (!e)
        return TVENC_ERR_NULL_HANDLE;
    return e->Create();
}

TVENC_EXPORT uint32_t tvencReleaseInstance(void* instance)
{
    PlainEncoder* e = From(instance);
    if (!e)
        return TVENC_ERR_NULL_HANDLE;
    const uint32_t code = e->Release();
    delete e;
    return code;
}

TVENC_EXPORT uint32_t tvencInitialize(void* instance, uint32_t type, uint32_t variant) { FORWARD(Initialize(type, variant)); }
TVENC_EXPORT uint32_t tvencGetBasicParam(void* instance, tagTVENC_BASIC_PARAM* p) { FORWARD(GetBasicParam(p)); }
TVENC_EXPORT uint32_t tvencSetBasicParam(void* instance, const tagTVENC_BASIC_PARAM* p) { FORWARD(SetBasicParam(p)); }
TVENC_EXPORT uint32_t tvencGetEncParam(void* instance, tagTVENC_ENC_PARAM* p) { FORWARD(GetEncParam(p)); }
TVENC_EXPORT uint32_t tvencSetEncParam(void* instance, const tagTVENC_ENC_PARAM* p) { FORWARD(SetEncParam(p)); }
TVENC_EXPORT uint32_t tvencGetExParam(void* instance, tagTVENC_EX_PARAM* e, int n) { FORWARD(GetExParam(e, n)); }
TVENC_EXPORT uint32_t tvencSetExParam(void* instance, const tagTVENC_EX_PARAM* e, int n) { FORWARD(SetExParam(e, n)); }
TVENC_EXPORT uint32_t tvencGetHeapSize(void* instance, int* size) { FORWARD(GetHeapSize(size)); }
TVENC_EXPORT uint32_t tvencBootup(void* instance, void* heap, uint32_t size) { FORWARD(Bootup(heap, size)); }
TVENC_EXPORT uint32_t tvencGetRuntimeInfo(void* instance, tagTVENC_RUNTIME_INFO* info) { FORWARD(GetRuntimeInfo(info)); }
TVENC_EXPORT uint32_t tvencSendEncCommand(void* instance, tagTVENC_EX_PARAM* e, int n) { FORWARD(SendEncCommand(e, n)); }
TVENC_EXPORT uint32_t tvencGetNumFrameForInput(void* instance, int* n) { FORWARD(GetNumFrameForInput(n)); }
TVENC_EXPORT uint32_t tvencGetFrameForInput(void* instance, tagTVENC_INPUT_FRAME* f, int wait) { FORWARD(GetFrameForInput(f, wait)); }
TVENC_EXPORT uint32_t tvencCancelFrameEncode(void* instance, tagTVENC_INPUT_FRAME* f) { FORWARD(CancelFrameEncode(f)); }
TVENC_EXPORT uint32_t tvencSetEndPoint(void* instance) { FORWARD(SetEndPoint()); }
TVENC_EXPORT uint32_t tvencFrameEncode(void* instance, tagTVENC_INPUT_FRAME* f, tagTVENC_PIC_TIMING* t,
                                       tagTVENC_PIC_OPTION* o) { FORWARD(FrameEncode(f, t, o)); }
TVENC_EXPORT uint32_t tvencGetResult(void* instance, tagTVENC_RESULT* r, int wait) { FORWARD(GetResult(r, wait)); }
TVENC_EXPORT uint32_t tvencGetAuInfo(void* instance, tagTVENC_AU_INFO* i) { FORWARD(GetAuInfo(i)); }
TVENC_EXPORT uint32_t tvencGetStream(void* instance, tagTVENC_STREAM_BUFFER* b) { FORWARD(GetStream(b)); }
TVENC_EXPORT uint32_t tvencGetNaluInfo(void* instance, tagTVENC_NALU_INFO* i) { FORWARD(GetNaluInfo(i)); }
TVENC_EXPORT uint32_t tvencGetLocalDecodedFrame(void* instance, tagTVENC_INPUT_FRAME* f) { FORWARD(GetLocalDecodedFrame(f)); }
TVENC_EXPORT uint32_t tvencReleaseLocalDecodedFrame(void* instance, tagTVENC_INPUT_FRAME* f) { FORWARD(ReleaseLocalDecodedFrame(f)); }
TVENC_EXPORT uint32_t tvencCancelAuInfo(void* instance) { FORWARD(CancelAuInfo()); }
TVENC_EXPORT uint32_t tvencCancelStream(void* instance) { FORWARD(CancelStream()); }
TVENC_EXPORT uint32_t tvencCancelLocalDecodedFrame(void* instance) { FORWARD(CancelLocalDecodedFrame()); }
