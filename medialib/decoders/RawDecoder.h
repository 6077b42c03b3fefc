// The camera RAW decoder as the decoding pipeline drives it: its open
// parameters with their two signatures (what needs a full open, what a
// reconfiguration can take over) and the three slots beyond the whole-frame
// interface. The decoder itself is not part of the library yet: makers
// come from SetRAWDecoderMaker (tests install one); without one no RAW
// decoder can be made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "decoders/VideoDecoder.h"

class IParameterList;

struct RAWDecoderInitParams
{
    DecoderFormatSettings options;
    GpuDecodeContext gpu;
    std::shared_ptr<IParameterList> parameters;
    uint64_t reserved0 = 0;
    uint32_t reserved1 = 0;
    uint64_t reserved2 = 0;
    uint32_t reserved3 = 0;

    // init: size, output resolution, bit stream type, debayer quality, the
    // OpenCL context and pixel type; reinit: colour temperature and auto
    // white balance. 0.
    HRESULT GetSignatures(std::string& init, std::string& reinit) const;
};

class RAWDecoder : public IDecodeVideoNonStreaming
{
public:
    int32_t GetCodecId() override { return kCodecIdRaw; }
    virtual HRESULT OpenWithParams(const RAWDecoderInitParams& params) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT Reconfigure(const RAWDecoderInitParams& params) = 0;
    // E_FAIL before it is opened; else whether it writes device memory.
    virtual HRESULT GetDeviceOutput(uint8_t* writesDevice) = 0;
};

using RAWDecoderMaker = std::function<RAWDecoder*(int32_t mode)>;
void SetRAWDecoderMaker(RAWDecoderMaker maker);
// Null when no maker is installed or it made none.
RAWDecoder* MakeRAWDecoder(int32_t mode);
