// The sample description "stsd" of a track: its first sample entry as a
// video or sound record in host byte order, the entry's extension boxes,
// the codec configuration stored with a track's format (the whole stsd for
// AVC and HEVC, else the decoder-specific information of an "esds") and the
// dump text. Nothing reads past the entry, the box's bytes or the atom size
// its first four bytes give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/quicktime/QtAtom.h"

#pragma pack(push, 1)
// The common head of both records, at the sample entry's offsets.
struct QtSampleEntryHead
{
    uint32_t size;
    uint32_t format;
    uint32_t reserved1;
    uint16_t reserved2;
    uint16_t dataReferenceIndex;
    uint16_t version;
};

struct QtVideoSampleDescription : QtSampleEntryHead
{
    uint16_t revisionLevel;
    uint32_t vendor;
    uint32_t temporalQuality;
    uint32_t spatialQuality;
    uint16_t width;
    uint16_t height;
    uint32_t horizontalResolution;
    uint32_t verticalResolution;
    uint32_t dataSize;
    uint16_t frameCount;
    char compressorName[32];
    uint16_t depth;
    uint16_t colourTableId;
};

struct QtSoundSampleDescription : QtSampleEntryHead
{
    uint16_t revisionLevel;
    uint32_t vendor;
    uint16_t channels;
    uint16_t sampleSize;
    uint16_t compressionId;
    uint16_t packetSize;
    // Versions 0 and 1: the integer sample rate (low 16 bits); version 2: 65536.
    uint32_t sampleRate;
    // Version 1: samples per packet; version 2: size of the version-2 part.
    uint32_t word36;
    // Version 1: bytes per packet, bytes per frame, bytes per sample.
    // Version 2: the 64-bit floating sample rate, then the channel count.
    uint32_t word40;
    uint32_t word44;
    uint32_t word48;
    uint32_t always7F000000;
    uint32_t bitsPerChannel;
    uint32_t formatFlags;
    uint32_t bytesPerAudioPacket;
    uint32_t framesPerAudioPacket;
};
#pragma pack(pop)

static_assert(sizeof(QtVideoSampleDescription) == 86, "video entry fixed part");
static_assert(sizeof(QtSoundSampleDescription) == 72, "sound entry version 2 part");

class CZtLumriQTSampleDesc : public CZtLumriQTDataAtom
{
public:
    CZtLumriQTSampleDesc(CMediaFileElement* parent, uint64_t startOffset, uint32_t type)
        : CZtLumriQTDataAtom(parent, startOffset, type, "CZtLumriQTSampleDesc")
    {
    }
    std::string GetDataText() override;

    // The first sample entry, converted; false when the entry is shorter
    // than its fixed part or runs past the box.
    bool ReadVideoSampleDescription(std::vector<uint8_t>& record) const;
    bool ReadSoundSampleDescription(std::vector<uint8_t>& record);
    // Payload of the first extension box of that type after the video
    // entry's fixed part; null and 0 when there is none.
    const uint8_t* FindEntryExtension(uint32_t type, uint32_t& length) const;
    void GetPixelAspect(uint32_t& horizontal, uint32_t& vertical) const;
    bool GetFieldInfo(bool& twoFields, bool& topFirst) const;

    // The version-2 sample rate of a converted sound record.
    static double SoundRecordRate64(const std::vector<uint8_t>& record);

private:
    // Bytes of the first entry within the box; 0 when it does not fit.
    uint32_t FirstEntrySize() const;
};

// The first "esds" box in the stsd bytes (from offset 4 to the atom size);
// null when none.
const uint8_t* FindEsdsBox(const std::string& stsd);
// Walks an esds box to its decoder-specific information; null when the
// descriptors are not as expected. `end` bounds every read.
const uint8_t* ParseEsdsBox(const uint8_t* esds, const uint8_t* end, uint32_t& infoLength, uint32_t& bufferSize,
                            uint32_t& maxBitRate, uint32_t& averageBitRate);
// The stsd bytes when they carry one AVC or HEVC configuration box per
// entry; null otherwise.
const std::string* FindCodecConfigDesc(const std::string& stsd);
