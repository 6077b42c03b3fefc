// AC-3 (ATSC A/52) audio of transport streams, decoded by the library's own
// core: 1536 samples per channel per syncframe, interleaved in the bit order
// of the channel mask, as doubles. Bad frames become silence.
#pragma once

#include <vector>

#include "decoders/Ac3Core.h"
#include "decoders/AudioDecoder.h"

class AC3Decoder : public IDecodeAudio
{
public:
    // Reads the syncframe header into the caller's record (only on success).
    HRESULT Initialize(AudioCodecHeader* header, const uint8_t* data, uint32_t size) override;
    HRESULT DecodeInt16(int16_t*, uint32_t*, const uint8_t*, uint32_t, uint32_t*) override { return KU_E_NOTIMPL; }
    // Always 0 with consumed = size; a frame that fails its checks decodes as
    // capacity zeros.
    HRESULT Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* consumed) override;

    // The channel mask and count of (acmod, lfeon), and the output mode the
    // decoder picks for a mask.
    static uint32_t ChannelMask(uint32_t acmod, bool lfe);
    static int OutputModeForMask(uint32_t mask);

private:
    bool DecodeFrame(double* out, const uint8_t* data, uint32_t size);

    ac3::Ac3Core m_core;
    AudioCodecHeader m_header;
    // The frame as host-order 16-bit words, as the core reads it.
    std::vector<uint16_t> m_words;
    double m_discard = 0.0;
};
