// An encoder instance driven through the exported functions, for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tvenc.h"

extern "C" {
uint32_t tvencGetInstanceSize(int*);
uint32_t tvencGetApiVersion(int*);
uint32_t tvencGetVersion(int*);
uint32_t tvencCreateInstance(void*, uint32_t);
uint32_t tvencReleaseInstance(void*);
uint32_t tvencInitialize(void*, uint32_t, uint32_t);
uint32_t tvencGetBasicParam(void*, tagTVENC_BASIC_PARAM*);
uint32_t tvencSetBasicParam(void*, const tagTVENC_BASIC_PARAM*);
uint32_t tvencGetEncParam(void*, tagTVENC_ENC_PARAM*);
uint32_t tvencSetEncParam(void*, const tagTVENC_ENC_PARAM*);
uint32_t tvencGetExParam(void*, tagTVENC_EX_PARAM*, int);
uint32_t tvencSetExParam(void*, const tagTVENC_EX_PARAM*, int);
uint32_t tvencGetHeapSize(void*, int*);
uint32_t tvencBootup(void*, void*, uint32_t);
uint32_t tvencGetRuntimeInfo(void*, tagTVENC_RUNTIME_INFO*);
uint32_t tvencSendEncCommand(void*, tagTVENC_EX_PARAM*, int);
uint32_t tvencGetNumFrameForInput(void*, int*);
uint32_t tvencGetFrameForInput(void*, tagTVENC_INPUT_FRAME*, int);
uint32_t tvencCancelFrameEncode(void*, tagTVENC_INPUT_FRAME*);
uint32_t tvencSetEndPoint(void*);
uint32_t tvencFrameEncode(void*, tagTVENC_INPUT_FRAME*, tagTVENC_PIC_TIMING*, tagTVENC_PIC_OPTION*);
uint32_t tvencFrameEncodeParamEnc(void*, tagTVENC_INPUT_FRAME*, tagTVENC_PIC_TIMING*, tagTVENC_PIC_OPTION*,
                                  tagTVENC_PIC_ENC_PARAM*);
uint32_t tvencGetResult(void*, tagTVENC_RESULT*, int);
uint32_t tvencGetAuInfo(void*, tagTVENC_AU_INFO*);
uint32_t tvencGetStream(void*, tagTVENC_STREAM_BUFFER*);
uint32_t tvencGetNaluInfo(void*, tagTVENC_NALU_INFO*);
uint32_t tvencGetLocalDecodedFrame(void*, tagTVENC_INPUT_FRAME*);
uint32_t tvencReleaseLocalDecodedFrame(void*, tagTVENC_INPUT_FRAME*);
uint32_t tvencCancelAuInfo(void*);
uint32_t tvencCancelStream(void*);
uint32_t tvencCancelLocalDecodedFrame(void*);
uint32_t tvencGetMvcAuInfo(void*, void*);
uint32_t tvencGetMvcStream(void*, void*);
}

namespace tvcore_test {

inline tagTVENC_EX_PARAM Ex(uint32_t id, int64_t value)
{
    tagTVENC_EX_PARAM e{};
    e.id = id;
    e.value = uint64_t(value);
    return e;
}

inline tagTVENC_EX_PARAM ExPtr(uint32_t id, const void* p)
{
    tagTVENC_EX_PARAM e{};
    e.id = id;
    e.value = uint64_t(reinterpret_cast<uintptr_t>(p));
    return e;
}

// The format pair of a small 320x240 4:2:0 10-bit intra stream (mode 16),
// whose pipeline units are all built: the set-up of tests that only need an
// encoder that boots.
constexpr uint32_t kSmallIntraType = 1028, kSmallIntraKind = 1;

// An instance block owning its gateway.
struct Instance {
    void* block[1] = {nullptr};
    Instance() { EXPECT_EQ(0u, tvencCreateInstance(block, 8)); }
    ~Instance()
    {
        if (block[0])
            tvencReleaseInstance(block);
    }
    void* h() { return block; }
    int32_t Get(uint32_t id)
    {
        tagTVENC_EX_PARAM e = Ex(id, 0);
        EXPECT_EQ(0u, tvencGetExParam(h(), &e, 1));
        return int32_t(uint32_t(e.value));
    }
    uint32_t Set(uint32_t id, int64_t v)
    {
        const tagTVENC_EX_PARAM e = Ex(id, v);
        return tvencSetExParam(h(), &e, 1);
    }
    // A small 4:2:0 progressive intra stream: Initialise, size and boot.
    uint32_t BootSmall(uint32_t type = kSmallIntraType, uint32_t kind = kSmallIntraKind)
    {
        uint32_t rc = tvencInitialize(h(), type, kind);
        if (rc)
            return rc;
        int size = -1;
        rc = tvencGetHeapSize(h(), &size);
        if (rc)
            return rc;
        return tvencBootup(h(), nullptr, 0);
    }
};

inline tagTVENC_PIC_TIMING Timing(uint32_t ticks, uint32_t scale, uint32_t number, uint32_t structure = 0,
                                  uint32_t ticks1 = 0)
{
    tagTVENC_PIC_TIMING t{};
    t.ticks0 = ticks;
    t.timeScale0 = scale;
    t.ticks1 = ticks1;
    t.timeScale1 = scale;
    t.pictureNumber[0] = t.pictureNumber[1] = number;
    t.structure = structure;
    return t;
}

// Takes results (waiting) until the output side is done, handing back each
// access unit's description, bytes and local decoded frame; counts the
// access units delivered and the pictures answered with an error. Bounded.
// Api is the exports over a handle or the gateway itself.
struct Drained {
    int coded = 0, failed = 0;
    tagTVENC_RESULT last{};
};
template <class Api>
Drained DrainResults(Api& api, int limit = 64)
{
    Drained d;
    std::vector<uint8_t> bytes(1 << 22);
    for (int i = 0; i < limit; ++i) {
        tagTVENC_RESULT& r = d.last;
        r = {};
        if (api.GetResult(&r, 2) != 0) {
            ++d.failed;
            continue;
        }
        if (r.auInfoCount > 0) {
            tagTVENC_AU_INFO a{};
            EXPECT_EQ(0u, api.GetAuInfo(&a));
        }
        if (r.streamCount > 0) {
            tagTVENC_STREAM_BUFFER b{bytes.data(), uint32_t(bytes.size())};
            EXPECT_EQ(0u, api.GetStream(&b));
            EXPECT_GT(b.size, 0u);
            ++d.coded;
        }
        if (r.localDecodedCount > 0) {
            tagTVENC_INPUT_FRAME f{};
            if (api.GetLocalDecodedFrame(&f) == 0)
                EXPECT_EQ(0u, api.ReleaseLocalDecodedFrame(&f));
        }
        if (r.status == 2)
            break;
    }
    return d;
}

// The exports over one handle, in the gateway's shape.
struct Exports {
    void* h;
    uint32_t GetResult(tagTVENC_RESULT* r, int wait) { return tvencGetResult(h, r, wait); }
    uint32_t GetAuInfo(tagTVENC_AU_INFO* a) { return tvencGetAuInfo(h, a); }
    uint32_t GetStream(tagTVENC_STREAM_BUFFER* b) { return tvencGetStream(h, b); }
    uint32_t GetLocalDecodedFrame(tagTVENC_INPUT_FRAME* f) { return tvencGetLocalDecodedFrame(h, f); }
    uint32_t ReleaseLocalDecodedFrame(tagTVENC_INPUT_FRAME* f) { return tvencReleaseLocalDecodedFrame(h, f); }
};

} // namespace tvcore_test
