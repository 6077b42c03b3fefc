// Stream handlers through which a transport stream is decoded: single-view
// video fed piece by piece to a borrowed video decoder (also the decoding
// sink that frame reads ask for pictures), and audio gathered one unit at a
// time and decoded only when the unit holds the wanted time. A PES packet
// may hold several audio units of the stream's unit size; the one that
// holds the wanted time is decoded.
#pragma once

#include <memory>
#include <vector>

#include "streams/TsDescriptions.h"
#include "streams/TsStreamEvents.h"

class DecodeVideoEventHandler : public IStreamEventHandler, public IVideoEventHandler
{
public:
    HRESULT Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid) override;
    HRESULT OnPesStart(const TsPacketInfo&, uint32_t) override { return 0; }
    // The decoder's result; 1 when there is neither carried nor new data.
    HRESULT OnPayload(uint32_t packetIndex, bool unitStart, const uint8_t* data, uint32_t size) override;
    HRESULT OnEndOfStream() override;
    HRESULT Close() override { return 0; }

    HRESULT Reset() override;
    HRESULT SkipPicture() override;
    HRESULT SkipPictureAtEnd() override;
    HRESULT GetPicture(std::shared_ptr<IImage>* buffer, DecodedFrameInfo* info) override;
    HRESULT GetPictureAtEnd(std::shared_ptr<IImage>* buffer, DecodedFrameInfo* info) override;
    HRESULT SetDecoder(IDecodeVideo* decoder) override;
    HRESULT ClearDecoder() override;

private:
    // 1 when the flushed decoder holds nothing more.
    HRESULT Flush();

    _KuString m_path;
    int32_t m_kind = 0;
    uint16_t m_pid = 0;
    std::vector<uint8_t> m_carry; // bytes the decoder has not taken yet
    IDecodeVideo* m_decoder = nullptr;
};

class DecodeAudioEventHandler : public IStreamEventHandler
{
public:
    // info: the demultiplexer's audio description, completed by the
    // decoder when the first payload arrives.
    explicit DecodeAudioEventHandler(TsAudioInfo* info) : m_info(info) {}

    HRESULT Attach(const _KuString& path, PesReader* reader, int32_t kind, uint16_t pid) override;
    HRESULT OnPesStart(const TsPacketInfo& info, uint32_t payloadSize) override;
    HRESULT OnPayload(uint32_t packetIndex, bool unitStart, const uint8_t* data, uint32_t size) override;
    HRESULT OnEndOfStream() override;
    HRESULT Close() override { return 0; }

    // Samples from time t (time units) to the end of the decoded unit, as
    // interleaved floats; 1 when the decoded unit does not hold t.
    HRESULT GetSamples(uint64_t t, float* out, uint32_t capacity, uint32_t* delivered);
    HRESULT Reset();

private:
    // Decodes the gathered packet's unit that holds the wanted time.
    HRESULT Decode();
    uint32_t ExpectedPayload() const;

    _KuString m_path;
    int32_t m_kind = 0;
    uint16_t m_pid = 0;
    TsAudioInfo* m_info;
    std::unique_ptr<IDecodeAudio> m_decoder;
    bool m_initialised = false;
    int m_state = 0; // 0 idle, 1 a PES started, 2 the wanted one started, 3 gathering, 4 decoding, 5 decoded
    std::vector<uint8_t> m_payload;
    uint32_t m_gathered = 0;
    std::vector<double> m_samples;
    uint64_t m_wantedTime = 0;
    uint64_t m_unitTime = 0;
    uint32_t m_pesPayloadLength = 0;
    uint64_t m_pesTime = 0; // PTS of the gathered packet's first unit
};
