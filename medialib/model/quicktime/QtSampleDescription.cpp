#include "model/quicktime/QtSampleDescription.h"

#include <algorithm>
#include <cstring>

#include <boost/format.hpp>

#include "model/quicktime/QtSampleTables.h"

namespace {

using boost::format;

constexpr uint64_t kEntry = 16;  // the first sample entry's offset in the box
constexpr uint32_t kVideoFixed = 86;

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Converts the big-endian field of `width` bytes at `offset` in place.
void Swap(std::vector<uint8_t>& record, size_t offset, size_t width)
{
    std::reverse(record.begin() + static_cast<std::ptrdiff_t>(offset),
                 record.begin() + static_cast<std::ptrdiff_t>(offset + width));
}

void SwapFields(std::vector<uint8_t>& record, std::initializer_list<std::pair<size_t, size_t>> fields)
{
    for (const auto& field : fields)
        Swap(record, field.first, field.second);
}

// The bytes of the atom as far as both its size field and its data reach.
size_t AtomBytes(const std::string& bytes)
{
    if (bytes.size() < 4)
        return 0;
    return std::min<size_t>(bytes.size(), Be32(reinterpret_cast<const uint8_t*>(bytes.data())));
}

const uint8_t* FindTag(const std::string& bytes, size_t from, uint32_t tag)
{
    const size_t end = AtomBytes(bytes);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = from; at + 4 <= end; ++at)
        if (Be32(data + at) == tag)
            return data + at;
    return nullptr;
}

// Past the 0x80 bytes of a descriptor length to its last byte; null at end.
const uint8_t* LengthByte(const uint8_t* at, const uint8_t* end)
{
    while (at < end && *at == 0x80)
        ++at;
    return at < end ? at : nullptr;
}

} // namespace

uint32_t CZtLumriQTSampleDesc::FirstEntrySize() const
{
    const uint32_t size = DataU32(kEntry);
    if (DataU32(12) == 0 || size < 16 || !DataHas(kEntry, size) || kEntry + size > AtomBytes(m_data))
        return 0;
    return size;
}

bool CZtLumriQTSampleDesc::ReadVideoSampleDescription(std::vector<uint8_t>& record) const
{
    const uint32_t size = FirstEntrySize();
    if (size < kVideoFixed)
        return false;
    record.assign(m_data.begin() + kEntry, m_data.begin() + kEntry + size);
    SwapFields(record, {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, {16, 2}, {18, 2}, {20, 4}, {24, 4}, {28, 4},
                        {32, 2}, {34, 2}, {36, 4}, {40, 4}, {44, 4}, {48, 2}, {82, 2}, {84, 2}});
    return true;
}

bool CZtLumriQTSampleDesc::ReadSoundSampleDescription(std::vector<uint8_t>& record)
{
    const uint32_t size = FirstEntrySize();
    if (size < 18)
        return false;
    const uint16_t version = DataU16(kEntry + 16);
    const uint32_t needed = version == 0 ? 36 : version == 1 ? 52 : version == 2 ? 72 : 18;
    if (size < needed)
        return false;
    record.assign(m_data.begin() + kEntry, m_data.begin() + kEntry + size);
    SwapFields(record, {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, {16, 2}});
    if (version > 2)
    {
        if (CMediaFileElement* root = GetRootElement())
            root->AddReport("Undefined Sound Description version (not 0,1,2) for audio track.");
        return true;
    }
    SwapFields(record, {{18, 2}, {20, 4}});
    if (version == 2)
    {
        SwapFields(record, {{24, 2}, {26, 2}, {28, 2}, {30, 2}, {32, 4}, {36, 4}, {40, 8}, {48, 4}, {52, 4}, {56, 4},
                            {60, 4}, {64, 4}, {68, 4}});
        return true;
    }
    SwapFields(record, {{24, 2}, {26, 2}, {28, 2}, {30, 2}});
    // The integer part of the 16.16 rate, sign-extended; the fraction goes.
    const int32_t rate = static_cast<int16_t>(DataU16(kEntry + 32));
    std::memcpy(&record[32], &rate, 4);
    if (version == 1)
        SwapFields(record, {{36, 4}, {40, 4}, {44, 4}, {48, 4}});
    return true;
}

double CZtLumriQTSampleDesc::SoundRecordRate64(const std::vector<uint8_t>& record)
{
    double rate = 0;
    if (record.size() >= 48)
        std::memcpy(&rate, &record[40], 8);
    return rate;
}

const uint8_t* CZtLumriQTSampleDesc::FindEntryExtension(uint32_t type, uint32_t& length) const
{
    length = 0;
    const uint32_t size = FirstEntrySize();
    if (size < kVideoFixed)
        return nullptr;
    uint64_t remaining = size - kVideoFixed;
    uint64_t at = kEntry + kVideoFixed;
    while (remaining >= 8)
    {
        const uint32_t boxSize = DataU32(at);
        if (boxSize < 8 || boxSize > remaining)
            return nullptr;
        if (DataU32(at + 4) == type)
        {
            length = boxSize - 8;
            return reinterpret_cast<const uint8_t*>(m_data.data()) + at + 8;
        }
        remaining -= boxSize;
        at += boxSize;
    }
    return nullptr;
}

void CZtLumriQTSampleDesc::GetPixelAspect(uint32_t& horizontal, uint32_t& vertical) const
{
    uint32_t length = 0;
    const uint8_t* pasp = FindEntryExtension(QtType("pasp"), length);
    if (!pasp)
    {
        horizontal = vertical = 0;
        return;
    }
    if (length < 8)
        return;
    horizontal = Be32(pasp);
    vertical = Be32(pasp + 4);
}

bool CZtLumriQTSampleDesc::GetFieldInfo(bool& twoFields, bool& topFirst) const
{
    uint32_t length = 0;
    const uint8_t* fiel = FindEntryExtension(QtType("fiel"), length);
    twoFields = topFirst = false;
    if (!fiel || length != 2)
        return false;
    twoFields = fiel[0] == 2;
    topFirst = fiel[1] == 1 || fiel[1] == 9;
    return true;
}

std::string CZtLumriQTSampleDesc::GetDataText()
{
    std::string text = GetReportText();
    text += (format("  Size = 0x%08x (%d)\r\n") % GetSize() % GetSize()).str();
    text += (format("  Flags = 0x%08x (%d)\r\n") % DataU32(8) % DataU32(8)).str();
    text += (format("  Entries = 0x%08x (%d)\r\n\n") % DataU32(12) % DataU32(12)).str();
    if (DataHas(kEntry, 16))
    {
        const uint32_t entrySize = DataU32(kEntry);
        const uint16_t refIdx = DataU16(kEntry + 14);
        text += (format("  Size = 0x%08x (%d)\r\n") % entrySize % entrySize).str();
        text += (format("  RefIdx = 0x%04x (%d)\r\n") % refIdx % refIdx).str();
        const uint32_t fourcc = DataU32(kEntry + 4);
        const std::string name = CZtLumriQTFileElement(nullptr, 0, fourcc).GetTypeText();
        if (fourcc == QtType("avc1"))
        {
            text += (format("AVC decoder configuration record (%s)\r\n") % name).str();
            const uint8_t* tag = FindTag(m_data, 32, QtType("avcC"));
            const uint64_t at = tag ? uint64_t(tag - reinterpret_cast<const uint8_t*>(m_data.data())) + 4 : 32;
            text += (format("  configurationVersion = %d\r\n") % int(DataU8(at))).str();
            text += (format("  AVCProfileIndication = %d\r\n") % int(DataU8(at + 1))).str();
            text += (format("  profile_compatibility = %d\r\n") % int(DataU8(at + 2))).str();
            text += (format("  AVCLevelIndication = %d\r\n") % int(DataU8(at + 3))).str();
            text += (format("  NAL unit size = %d\r\n") % ((DataU8(at + 4) & 3) + 1)).str();
        }
        else if (fourcc == QtType("hvc1") || fourcc == QtType("hev1"))
        {
            text += (format("HEVC decoder configuration record (%s)\r\n") % name).str();
        }
    }
    return text + "\r\n" + CMediaFileElement::GetDataText();
}

// ---------------------------------------------------------------------------

const uint8_t* FindEsdsBox(const std::string& stsd)
{
    const uint8_t* tag = FindTag(stsd, 4, QtType("esds"));
    return tag ? tag - 4 : nullptr;
}

const uint8_t* ParseEsdsBox(const uint8_t* esds, const uint8_t* end, uint32_t& infoLength, uint32_t& bufferSize,
                            uint32_t& maxBitRate, uint32_t& averageBitRate)
{
    infoLength = 0;
    auto inside = [end](const uint8_t* at, size_t count) { return at && at < end && size_t(end - at) >= count; };
    if (!inside(esds, 13) || esds[12] != 3)
        return nullptr;
    const uint8_t* l1 = LengthByte(esds + 13, end);
    if (!inside(l1, 5) || l1[4] != 4)
        return nullptr;
    const uint8_t* l2 = LengthByte(l1 + 5, end);
    if (!inside(l2, 14))
        return nullptr;
    bufferSize = (uint32_t(l2[3]) << 16) | (uint32_t(l2[4]) << 8) | l2[5];
    maxBitRate = Be32(l2 + 6);
    averageBitRate = Be32(l2 + 10);
    if (!inside(l2, 15) || l2[14] != 5)
        return nullptr;
    const uint8_t* l3 = LengthByte(l2 + 15, end);
    if (!inside(l3, 1))
        return nullptr;
    infoLength = *l3;
    // The information must lie within the box's bytes.
    if (!inside(l3 + 1, infoLength) && infoLength)
    {
        infoLength = 0;
        return nullptr;
    }
    return l3 + 1;
}

const std::string* FindCodecConfigDesc(const std::string& stsd)
{
    if (stsd.size() < 24)
        return nullptr;
    const auto* data = reinterpret_cast<const uint8_t*>(stsd.data());
    const uint32_t entries = Be32(data + 12);
    if (entries == 0)
        return nullptr;
    const uint32_t format = Be32(data + 20);
    uint32_t tag = 0;
    if (format == QtType("avc1"))
        tag = QtType("avcC");
    else if (format == QtType("hvc1") || format == QtType("hev1"))
        tag = QtType("hvcC");
    else
        return nullptr;
    const size_t end = AtomBytes(stsd);
    uint32_t found = 0;
    for (size_t at = 32; at + 4 <= end; ++at)
        if (Be32(data + at) == tag && ++found == entries)
            return &stsd;
    return nullptr;
}

bool CZtLumriQTTrack::GetCodecConfig(uint32_t& length, uint8_t* destination)
{
    const std::string* stsd = GetSampleDescData();
    if (!stsd)
        return false;
    const uint8_t* config = nullptr;
    uint32_t configLength = 0;
    if (FindCodecConfigDesc(*stsd))
    {
        config = reinterpret_cast<const uint8_t*>(stsd->data());
        configLength = static_cast<uint32_t>(AtomBytes(*stsd));
    }
    else if (const uint8_t* esds = FindEsdsBox(*stsd))
    {
        uint32_t info = 0, buffer = 0, maxRate = 0, averageRate = 0;
        const uint8_t* end = reinterpret_cast<const uint8_t*>(stsd->data()) + AtomBytes(*stsd);
        config = ParseEsdsBox(esds, end, info, buffer, maxRate, averageRate);
        configLength = info;
    }
    if (!config || configLength == 0)
        return false;
    if (!destination)
    {
        length = configLength;
        return true;
    }
    if (length < configLength)
        return false;
    std::memcpy(destination, config, configLength);
    return true;
}
