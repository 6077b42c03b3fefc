// The media file of an AVI file (AVI 1.0 "idx1" or OpenDML indexes): one
// channel per stream list with its format and map; DV video is examined on
// its first frame for aspect, frame rate and timecode, and pull-down frames
// are dropped when that frame carries a frame-rate pack.
#pragma once

#include <memory>
#include <vector>

#include "CMediaFile.h"
#include "model/riff/RiffElements.h"

class CLumriVideoFormat;

class CZtLumriRIFFFile : public CMediaFile, public CZtLumriRIFFFileElement
{
public:
    enum : uint32_t
    {
        kNoStreams = 3,
        kStreamIncomplete = 6,
    };
    // Channel ids: every video stream "00dc", every audio stream "01wb".
    static constexpr uint32_t kVideoId = 0x63643030;
    static constexpr uint32_t kAudioId = 0x62773130;

    explicit CZtLumriRIFFFile(std::shared_ptr<CIpeByteStream> stream);
    ~CZtLumriRIFFFile() override;

    // Channels and formats without maps; a stream needs no index.
    int Parse() override;
    int ThreadParse() override;
    // Channels, formats and maps.
    virtual uint32_t ParseStreams();

    std::string GetClassName() override { return "CZtLumriRIFFFile"; }

private:
    uint32_t ReadStreams(bool withMaps);
    // Aspect, frame-rate pack and timecode of the first DV frame; true when
    // the frame-rate pack was found.
    bool AnalyseDVFirstFrame(CLumriVideoFormat& format, CLumriVariableFrameSizeMap& map);
    void ReadMetadata();
};

// Every frame but those numbered 2 modulo 5.
std::unique_ptr<CLumriVariableFrameSizeMap> RemovePulldownFrames(const CLumriVariableFrameSizeMap& map);
// True when the stream starts a RIFF AVI file; the position is kept.
bool IsAviStream(CIpeByteStream& stream);
// The display aspect of a DV frame (VAUX source control pack); false when
// none of its sequences decides.
bool GetDVAspectRatio(const std::vector<uint8_t>& frame, uint32_t& x, uint32_t& y);
// The subcode time code pack of a DV frame as a big-endian value.
bool GetDVSubcodeTimecode(const std::vector<uint8_t>& frame, uint32_t& timecode);
