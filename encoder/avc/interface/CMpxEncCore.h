// The encoder core as the gateway drives it.
#pragma once

#include <cstdint>

#include "AlignedBlock.h"
#include "PicturePool.h"
#include "tvenc.h"

namespace tvcore {

struct AvcCoreSettings;

// Every operation of the abstract core answers "not available" until a core
// implements it.
class CMpxEncCore {
public:
    static constexpr uint32_t kNotAvailable = 0xFFFFFFFFu;

    virtual ~CMpxEncCore() = default;
    virtual void Reset() {}
    virtual uint32_t Bootup(void* /*heap*/, uint64_t /*heapSize*/, AvcCoreSettings* /*settings*/) { return kNotAvailable; }
    virtual uint32_t Shutdown() { return kNotAvailable; }
    virtual uint32_t GetNumFrameForInput(int* out)
    {
        *out = 1;
        return 0;
    }
    virtual uint32_t GetFrameForInput(CMpxP16Frame** /*frame*/, MpxPictureRecord** /*first*/,
                                      MpxPictureRecord** /*second*/, int /*wait*/)
    {
        return kNotAvailable;
    }
    virtual uint32_t CancelFrameEncode(CMpxP16Frame*, MpxPictureRecord*, MpxPictureRecord*) { return kNotAvailable; }
    virtual uint32_t FrameEncode(CMpxP16Frame*, MpxPictureRecord*, int /*endFlag*/) { return kNotAvailable; }
    virtual uint32_t GetResult(tagTVENC_RESULT*, int /*wait*/) { return kNotAvailable; }
    virtual uint32_t GetAuInfo(tagTVENC_AU_INFO*) { return kNotAvailable; }
    virtual uint32_t GetStream(tagTVENC_STREAM_BUFFER*) { return kNotAvailable; }
    virtual uint32_t GetNaluInfo(tagTVENC_NALU_INFO*) { return 1; }
    virtual uint32_t GetLocalDecodedFrame(tagTVENC_INPUT_FRAME*) { return kNotAvailable; }
    virtual uint32_t ReleaseLocalDecodedFrame(tagTVENC_INPUT_FRAME*) { return kNotAvailable; }
    virtual int IsFinished() { return -1; }
};

} // namespace tvcore
