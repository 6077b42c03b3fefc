// The media file of a RIFF WAVE file: one PCM audio channel whose samples
// run from the start of the "data" chunk to the end of the stream, so that
// a file still being written is counted as far as it reaches.
#pragma once

#include <memory>

#include "CMediaFile.h"
#include "model/riff/RiffElements.h"

class CZtLumriWavFile : public CMediaFile, public CZtLumriWavFileElement
{
public:
    enum : uint32_t
    {
        kNoChunks = 5,
        kNoFormatChunk = 6,
        kNotPcm = 14,
        kNoDataChunk = 15,
    };

    explicit CZtLumriWavFile(std::shared_ptr<CIpeByteStream> stream);
    ~CZtLumriWavFile() override;

    int ThreadParse() override;
    // Makes the channel and its format from the "fmt " chunk.
    virtual uint32_t ParseStreams();
    // Adds the samples beyond those already counted to the channel's map.
    uint32_t BuildSampleMap();

    std::string GetClassName() override { return "CZtLumriWavFile"; }
};

// True when the stream, from its current position, starts a RIFF WAVE
// file; the position is kept.
bool IsWavStream(CIpeByteStream& stream);
