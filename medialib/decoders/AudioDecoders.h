// The audio decoders of the pipeline's sample provider: AAC over the AAC
// module "mc_dec_aac", G.711 A-law by table, DV audio over the DV
// demultiplexer module "mc_demux_dv"; and MPEG audio layers I and II over
// "mc_dec_mpa" for transport streams.
#pragma once

#include <vector>

#include "core/KuSharedLibrary.h"
#include "decoders/AudioDecoder.h"
#include "decoders/CodecModules.h"

class AACDecoder : public IDecodeAudio
{
public:
    ~AACDecoder() override = default;
    HRESULT Initialize(AudioCodecHeader* header, const uint8_t* data, uint32_t size) override;
    // count: bytes taken; length: bytes of samples produced.
    HRESULT DecodeInt16(int16_t* out, uint32_t* length, const uint8_t* data, uint32_t size, uint32_t* count) override;
    HRESULT Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* consumed) override;

    // The settings record given to the module, for tests.
    const uint8_t* Settings() const { return m_settings; }

private:
    HRESULT DecodeInto(int16_t* out, uint32_t room, const uint8_t* data, uint32_t size, uint32_t* produced,
                       uint32_t* taken);

    McStream m_stream;
    uint8_t m_settings[128] = {};
    // One decoded frame: 1024 samples per channel.
    std::vector<int16_t> m_samples;
    uint32_t m_channels = 0;
};

class ALawDecoder : public IDecodeAudio
{
public:
    HRESULT Initialize(AudioCodecHeader*, const uint8_t*, uint32_t) override { return KU_S_OK; }
    HRESULT DecodeInt16(int16_t* out, uint32_t* length, const uint8_t* data, uint32_t size, uint32_t* count) override;
    HRESULT Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* consumed) override;
    static int16_t Expand(uint8_t coded);
};

class DvAudioDecoder : public IDecodeAudio
{
public:
    ~DvAudioDecoder() override;
    // 0, or 0x8004E1D1 without the module.
    HRESULT LoadModule();
    HRESULT Initialize(AudioCodecHeader* header, const uint8_t* data, uint32_t size) override;
    // count: bytes of samples produced; length is left alone.
    HRESULT DecodeInt16(int16_t* out, uint32_t* length, const uint8_t* data, uint32_t size, uint32_t* count) override;
    HRESULT Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* count) override;

private:
    KuSharedLibrary m_library;
    DvGetAudioInfoFn m_getInfo = nullptr;
    DvDemuxAudioFn m_demux = nullptr;
    DvAudioInformation m_info{};
};

class MP2Decoder : public IDecodeAudio
{
public:
    ~MP2Decoder() override = default;
    HRESULT Initialize(AudioCodecHeader* header, const uint8_t* data, uint32_t size) override;
    HRESULT DecodeInt16(int16_t*, uint32_t*, const uint8_t*, uint32_t, uint32_t*) override { return KU_E_NOTIMPL; }
    HRESULT Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* consumed) override;

private:
    McStream m_stream;
    McMpaInformation m_format{};
    std::vector<int16_t> m_pcm;
};
