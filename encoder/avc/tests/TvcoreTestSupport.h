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
    // A small 4:2:0 progressive stream: Initialise, size and boot.
    uint32_t BootSmall(uint32_t type = 0, uint32_t kind = 1)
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

} // namespace tvcore_test
