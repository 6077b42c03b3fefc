// Camera acquisition metadata carried with every frame of a rendered MXF
// file: capture gamma, gamut and camera settings of the output colour space,
// coded as KLV sets and cut into ANC packets (DID 0x43, SDID 0x05) of the
// frame's ANC data element.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fileio/KuReadStream.h"
#include "mxf/AncPacket.h"

class IParameterList;

// Bits per sample of an ANC payload coding (4-12); throws for others.
uint8_t PayloadSampleCodingBits(uint8_t coding);
// Bytes of a payload array of so many samples; throws for other widths.
uint32_t PayloadArrayByteCount(uint8_t coding, uint16_t samples);
// Coded items cut into packets of at most 254 data bytes, numbered from 1;
// an item is split only when it does not fit a packet of its own.
std::vector<AncPacket> MakeRdd18AncPackets(const std::vector<std::vector<uint8_t>>& items, uint16_t lineNumber,
                                           uint8_t wrappingType, uint8_t payloadSampleCoding);
// The packet list as the ANC data element stores it; empty for no packets.
void ExternalizeAncPackets(const std::vector<AncPacket>& packets, std::vector<uint8_t>& out);

class RDD18Meta
{
public:
    virtual ~RDD18Meta() = default;
    // Line and wrapping of the format, then the settings; false without a
    // settings list.
    virtual bool Prepare(const std::shared_ptr<IParameterList>& settings, const VideoStreamFormat& format) = 0;
    // The packets of an output colour space; a colour space without a row
    // keeps the last packets.
    void Set(int32_t outputColorSpace);
    // The serialised packets, replacing what the buffer held.
    void AppendTo(std::vector<uint8_t>& out) const;

    const std::vector<AncPacket>& Packets() const { return m_packets; }

protected:
    bool ReadSettings(const std::shared_ptr<IParameterList>& settings);

    uint16_t m_lineNumber = 0;
    uint8_t m_wrappingType = 0;
    std::array<uint8_t, 16> m_setIdentifier{};
    int32_t m_exposureIndex = -1, m_isoSensitivity = -1, m_whiteBalance = -1;
    std::vector<AncPacket> m_packets;
};

class XavcRDD18Meta : public RDD18Meta
{
public:
    // Line 11; wrapping 4 for 2160-line pictures or above 49 frames per
    // second, else 1.
    bool Prepare(const std::shared_ptr<IParameterList>& settings, const VideoStreamFormat& format) override;
};
