#include "mxfwriter/Rdd18Meta.h"

#include <stdexcept>

#include "ZarkitAcquisitionMetadata.h"
#include "imaging/ImageBuffers.h"
#include "params/IParameterList.h"

namespace {

using Label = std::array<uint8_t, 16>;

struct ColourRow
{
    int32_t colourSpace;
    uint8_t gamma14, gamma15, gammaForCdl, gamut14, gamut15;
    const char* name;
};

const ColourRow kColourRows[] = {
    {0x1000, 0x05, 0x08, 4, 0x05, 0x08, "W-Log2"},
    {0x10000, 0x06, 0x05, 8, 0x06, 0x05, "W-Log3/W-Gamut3.Cine"},
    {0x20000, 0x06, 0x04, 8, 0x06, 0x05, "W-Log3/W-Gamut3.Cine"},
};

Label RowLabel(uint8_t b14, uint8_t b15)
{
    return {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, b14, b15};
}

struct RawCamera
{
    const char16_t* codec;
    Label identifier;
};

const RawCamera kRawCameras[] = {
    {u"M80RAW", {0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81}},
    {u"M70RAW", {0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, 0x02, 0xF0, 0xC0, 0x11, 0x81}},
    {u"M7RAW", {0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, 0x01, 0xF0, 0xC0, 0x11, 0x81}},
    {u"MX900RAW", {0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, 0x03, 0xF0, 0xC0, 0x11, 0x81}},
};

const Label kGamutItemKey = {0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1,
                             0xC3, 0xD1, 0xE1, 0x0B, 0x9C, 0xAD, 0x11, 0xE0};
const Label kColourNameItemKey = {0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1,
                                  0xC3, 0xD1, 0xE1, 0x09, 0x9C, 0xAD, 0x11, 0xE0};
// The two acquisition metadata sets.
const Label kCameraUnitSetKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                 0x0C, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00};
const Label kUserDefinedSetKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                  0x0C, 0x02, 0x01, 0x7F, 0x01, 0x00, 0x00, 0x00};

void Put(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A local set: its key, a four-byte BER length, then tag, length, value.
class SetCoder
{
public:
    void Item(uint16_t tag, const std::vector<uint8_t>& value)
    {
        Put(m_value, tag, 2);
        Put(m_value, value.size(), 2);
        m_value.insert(m_value.end(), value.begin(), value.end());
    }
    // A private item: tag 0 marks a 16-byte key ahead of the value.
    void Dark(const Label& key, const std::vector<uint8_t>& value)
    {
        std::vector<uint8_t> v(key.begin(), key.end());
        v.insert(v.end(), value.begin(), value.end());
        Item(0, v);
    }
    std::vector<uint8_t> Code(const Label& key) const
    {
        std::vector<uint8_t> out(key.begin(), key.end());
        out.push_back(0x83);
        Put(out, m_value.size(), 3);
        out.insert(out.end(), m_value.begin(), m_value.end());
        return out;
    }

private:
    std::vector<uint8_t> m_value;
};

void AppendAncPacket(const std::vector<uint8_t>& data, uint8_t number, uint16_t line, uint8_t wrapping,
                     uint8_t coding, std::vector<AncPacket>& packets)
{
    AncPacket p;
    p.lineNumber = line;
    p.wrappingType = wrapping;
    p.payloadSampleCoding = coding;
    p.payloadSampleCount = uint16_t(data.size() + 4);
    const uint32_t array = (PayloadArrayByteCount(coding, p.payloadSampleCount) + 3) / 4 * 4;
    p.payload = {0x43, 0x05, uint8_t(data.size() + 1), number};
    p.payload.insert(p.payload.end(), data.begin(), data.end());
    p.payload.resize(array, 0);
    packets.push_back(std::move(p));
}

} // namespace

uint8_t PayloadSampleCodingBits(uint8_t coding)
{
    if (coding < 4 || coding > 12)
        throw std::runtime_error("assertion failure: valid payloadSampleCoding");
    return coding >= 7 && coding <= 9 ? 10 : 8;
}

uint32_t PayloadArrayByteCount(uint8_t coding, uint16_t samples)
{
    const uint8_t bits = PayloadSampleCodingBits(coding);
    if (bits == 8)
        return samples;
    return (uint32_t(samples) + 2) / 3 * 4;
}

std::vector<AncPacket> MakeRdd18AncPackets(const std::vector<std::vector<uint8_t>>& items, uint16_t lineNumber,
                                           uint8_t wrappingType, uint8_t payloadSampleCoding)
{
    if (wrappingType < 1 || wrappingType > 4)
        throw std::runtime_error("assertion failure: valid wrapping type");
    if (PayloadSampleCodingBits(payloadSampleCoding) != 8)
        throw std::runtime_error("assertion failure: supported sample coding");
    std::vector<AncPacket> packets;
    std::vector<uint8_t> buffer;
    uint8_t number = 1;
    const auto close = [&] {
        AppendAncPacket(buffer, number++, lineNumber, wrappingType, payloadSampleCoding, packets);
        buffer.clear();
    };
    for (const std::vector<uint8_t>& item : items) {
        if (!buffer.empty() && item.size() + buffer.size() >= 254)
            close();
        size_t at = 0;
        while (at < item.size()) {
            const size_t piece = std::min(item.size() - at, 254 - buffer.size());
            buffer.insert(buffer.end(), item.begin() + long(at), item.begin() + long(at + piece));
            at += piece;
            if (at < item.size())
                close();
        }
    }
    if (!buffer.empty())
        close();
    return packets;
}

void ExternalizeAncPackets(const std::vector<AncPacket>& packets, std::vector<uint8_t>& out)
{
    out.clear();
    if (packets.empty())
        return;
    if (packets.size() >= 65536)
        throw std::runtime_error("assertion failure: valid number of ANC Packets");
    Put(out, packets.size(), 2);
    for (const AncPacket& p : packets) {
        Put(out, p.lineNumber, 2);
        out.push_back(p.wrappingType);
        out.push_back(p.payloadSampleCoding);
        Put(out, p.payloadSampleCount, 2);
        Put(out, p.payload.size(), 4);
        Put(out, 1, 4);
        out.insert(out.end(), p.payload.begin(), p.payload.end());
    }
}

bool RDD18Meta::ReadSettings(const std::shared_ptr<IParameterList>& settings)
{
    if (!settings)
        return false;
    m_setIdentifier.fill(0);
    if (ParameterHandle p = settings->FindParameter(u"VideoCodec")) {
        _KuString codec;
        settings->GetStringValue(p, codec);
        for (const RawCamera& camera : kRawCameras)
            if (codec == camera.codec) {
                m_setIdentifier = camera.identifier;
                break;
            }
    }
    const auto readInt = [&](const char16_t* key) {
        int32_t value = -1;
        if (ParameterHandle p = settings->FindParameter(key))
            settings->GetIntValue(p, value);
        return value;
    };
    m_exposureIndex = readInt(u"ExposureIndexOfPhotoMeter");
    m_isoSensitivity = readInt(u"ISOSensitivity");
    m_whiteBalance = readInt(u"WhiteBalance");
    return true;
}

void RDD18Meta::Set(int32_t outputColorSpace)
{
    const ColourRow* row = nullptr;
    for (const ColourRow& r : kColourRows)
        if (r.colourSpace == outputColorSpace)
            row = &r;
    if (!row)
        return;
    SetCoder camera;
    const Label gamma = RowLabel(row->gamma14, row->gamma15);
    camera.Item(zarkit::kTagCaptureGammaEquation, std::vector<uint8_t>(gamma.begin(), gamma.end()));
    camera.Item(zarkit::kTagGammaForCDL, {row->gammaForCdl});
    const auto low16 = [](int32_t v) { return std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)}; };
    if (m_exposureIndex != -1)
        camera.Item(zarkit::kTagExposureIndexOfPhotoMeter, low16(m_exposureIndex));
    if (m_isoSensitivity != -1)
        camera.Item(zarkit::kTagISOSensitivity, low16(m_isoSensitivity));
    if (m_whiteBalance != -1)
        camera.Item(zarkit::kTagWhiteBalance, low16(m_whiteBalance));
    SetCoder user;
    user.Item(zarkit::kTagUDAMSetIdentifier, std::vector<uint8_t>(m_setIdentifier.begin(), m_setIdentifier.end()));
    const Label gamut = RowLabel(row->gamut14, row->gamut15);
    user.Dark(kGamutItemKey, std::vector<uint8_t>(gamut.begin(), gamut.end()));
    const std::string name = row->name;
    user.Dark(kColourNameItemKey, std::vector<uint8_t>(name.begin(), name.end()));
    m_packets = MakeRdd18AncPackets({camera.Code(kCameraUnitSetKey), user.Code(kUserDefinedSetKey)}, m_lineNumber,
                                    m_wrappingType, 4);
}

void RDD18Meta::AppendTo(std::vector<uint8_t>& out) const
{
    ExternalizeAncPackets(m_packets, out);
}

bool XavcRDD18Meta::Prepare(const std::shared_ptr<IParameterList>& settings, const VideoStreamFormat& format)
{
    m_lineNumber = 11;
    const int32_t height = format.imageAttributes ? format.imageAttributes->GetHeight() : 0;
    m_wrappingType = height == 2160 || format.frameRate > 49.0 ? 4 : 1;
    return ReadSettings(settings);
}
