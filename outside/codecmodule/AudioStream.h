// The audio decoder behind the AAC and MPEG audio modules' stream object:
// one coded frame is copied in, a decode request turns it into 16-bit
// interleaved samples in the caller's output record.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "ModuleStream.h"

namespace codecmodule {

// The length of the MPEG audio frame whose header starts the bytes; 0
// when they start no valid header.
uint32_t MpegAudioFrameLength(const uint8_t* header, size_t size);

class AudioStream : public ModuleStream
{
public:
    explicit AudioStream(AVCodecID codec);
    ~AudioStream() override;

    uint32_t Copy(const uint8_t* data, uint32_t length) override;
    uint32_t Request(uint64_t value, uint32_t request, void* pointer, uint32_t size) override;

private:
    bool OpenDecoder(const std::vector<uint8_t>& extradata);
    // Decodes the bytes copied in; true when a frame came out.
    bool Decode();
    void Describe();

    AVCodecID m_codecId;
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    std::vector<uint8_t> m_pending;
    McAudioOutput m_output{};
    McAudioOutput* m_outputRecord = nullptr;
    McAacInformation m_aac{};
    McMpaInformation m_mpa{};
    uint32_t m_lastPacketBytes = 0;
};

} // namespace codecmodule
