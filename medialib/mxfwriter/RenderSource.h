// What the driver needs of a file being written: the metadata record filled
// from the stream formats and render settings, and the buffers of the edit
// unit being written. Format sources fill the essence fields.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZarkitWriter.h"
#include "fileio/KuReadStream.h"

class IParameterList;

// A view of caller memory; nothing is copied.
struct ZarkitPoolBuffer
{
    ZarkitPoolBuffer(const void* bytes, int32_t length) : data(bytes), size(length > 0 ? uint64_t(length) : 0) {}
    const void* data;
    uint64_t size;
};
using PoolBufferPtr = std::shared_ptr<ZarkitPoolBuffer>;

struct RenderMetadata
{
    uint32_t essenceFormat = 0;
    bool isMPEG4StudioProfile = false; // with MPEG essence: not MPEG HD
    uint32_t indexSID = 2;
    zarkit::MXFRational editRate{25, 1};
    uint32_t displayWidth = 0, displayHeight = 0; // height per field when interlaced
    bool interlaced = false;
    uint32_t componentDepth = 10;
    uint32_t horizontalSubsampling = 2, verticalSubsampling = 1;
    uint32_t bitRate = 0;
    uint16_t profileAndLevel = 0;
    uint32_t frameBytes = 0;
    uint32_t maxGOP = 1;
    int64_t origin = 0;
    std::vector<std::pair<std::string, std::string>> nrtItems; // user items of the NRT document
    std::string nrtDescriptiveMetadata; // the NRT document the file carries
    uint64_t headerMetadataRoom = 0;    // reserved behind the header metadata sets for the writer chain
    int64_t duration = 0;       // -1: open-ended
    int64_t startTimecode = 0;  // frames
    bool dropFrame = false;
    bool hasANCData = true;     // every edit unit carries an ANC data element
    // AES3 channel status of each sound channel (24 bytes each).
    std::vector<std::array<uint8_t, 24>> fixedChannelStatusData;
    uint32_t soundChannels = 0;
    uint32_t soundBits = 24;
    double soundRate = 48000;
    zarkit::UMID materialPackage, filePackage;
};

// The AES3 professional channel status block of a sample rate (emphasis
// none, rate in byte 0 or byte 4); false for a rate the block cannot name.
bool Aes3ChannelStatus(uint32_t sampleRate, std::array<uint8_t, 24>& block);
// The start timecode in frames of a start time in 100-ns units: nudged by
// 0.1 ms and truncated to whole frames.
int64_t StartFrameOfTime(int64_t startTime, double frameRate);

class RenderSource
{
public:
    explicit RenderSource(int64_t durationEditUnits);
    virtual ~RenderSource() = default;

    // Fills the metadata from the formats and settings, then the format
    // hook. False when the formats cannot be written by this source.
    bool initialise(const VideoStreamFormat* video, int32_t pictureCount, const KuAudioStreamDesc* audio,
                    int32_t soundCount, const std::shared_ptr<IParameterList>& parameters);

    void setPictureBuffer(PoolBufferPtr buffer, int index);
    void setDataBuffer(PoolBufferPtr buffer, int index);
    void setSoundBuffer(PoolBufferPtr buffer, int index);
    // The frame's SMPTE 12M timecode (8 bytes). The first edit unit's locks
    // the per-edit-unit user stamp when it equals the start timecode; false
    // for a buffer of fewer than 8 bytes.
    bool setTimecode(PoolBufferPtr buffer, int64_t editUnit);
    // The system item's user stamp: 0x81 and the timecode bytes when locked,
    // else zeros.
    std::array<uint8_t, 17> getUserStamp() const;
    bool timecodeLocked() const { return m_timecodeLocked; }
    // True while the source has not passed its last declared edit unit;
    // hands the staged buffers to the kit's source.
    bool nextEditUnit();
    void markOpenEnded() { m_metadata.duration = -1; }

    RenderMetadata& getMetadata() { return m_metadata; }
    std::shared_ptr<zarkit::ZarkitSource> kitSource() const { return m_kitSource; }
    // The driver configuration the metadata describes.
    std::shared_ptr<zarkit::ZarkitDriverConfiguration> driverConfiguration() const;

    virtual bool isConstantEditUnitSize() const { return false; }
    PoolBufferPtr getPictureBuffer() const { return m_picture; }
    PoolBufferPtr getSoundBuffer(int index) const;

protected:
    virtual bool configureFormat(const VideoStreamFormat* video) = 0;
    virtual void describePicture(zarkit::PictureTrackDescription& picture) const = 0;
    // Layout choices of the format (an index area at the front, ...).
    virtual void describeLayout(zarkit::ZarkitDriverConfiguration&) const {}

    int64_t m_durationEditUnits;
    int64_t m_position = 0;
    RenderMetadata m_metadata;
    PoolBufferPtr m_picture, m_data, m_timecode;
    std::vector<PoolBufferPtr> m_sound;
    bool m_timecodeLocked = false;
    std::array<uint8_t, 8> m_currentTimecode{};
    std::shared_ptr<zarkit::ZarkitSource> m_kitSource = std::make_shared<zarkit::ZarkitSource>();
    std::shared_ptr<zarkit::MXFUIDGenerator> m_uids;
};
