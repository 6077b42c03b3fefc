#include "model/quicktime/QtHeaderBoxes.h"

#include <boost/format.hpp>

namespace {

using boost::format;

char Char(uint32_t value, int index)
{
    return static_cast<char>((value >> (24 - 8 * index)) & 0xFF);
}

std::string Chars4(uint32_t value)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = Char(value, i);
    return text;
}

} // namespace

int QtTrackRunWords(uint32_t trFlags)
{
    int words = 0;
    for (uint32_t bit = 0x100; bit <= 0x8000; bit <<= 1)
        words += (trFlags & bit) ? 1 : 0;
    return words;
}

// ---------------------------------------------------------------------------

std::string CQtFileTypeBox::GetDataText()
{
    const uint32_t major = DataU32(8);
    std::string text = GetReportText();
    text += (format("  major_brand = %c%c%c%c (0x%08x)\r\n") % Char(major, 0) % Char(major, 1) % Char(major, 2) %
             Char(major, 3) % major)
                .str();
    text += (format("  minor_version = %d\r\n") % DataU32(12)).str();
    text += "  compatible_brands\r\n";
    const uint64_t brands = GetSize() >= 16 ? GetSize() / 4 - 4 : 0;
    for (uint64_t i = 0; i < brands && DataHas(16 + 4 * i, 4); ++i)
    {
        const uint32_t brand = DataU32(16 + 4 * i);
        text += (format("  - %c%c%c%c (0x%08x)\r\n") % Char(brand, 0) % Char(brand, 1) % Char(brand, 2) %
                 Char(brand, 3) % brand)
                    .str();
    }
    return text;
}

bool CQtFileTypeBox::IsXavcFile()
{
    return GetDataText().find("XAVC") != std::string::npos;
}

std::string CQtMovieHeaderBox::GetDataText()
{
    const bool wide = Wide();
    const uint64_t created = wide ? DataU64(12) : DataU32(12);
    const uint64_t modified = wide ? DataU64(20) : DataU32(16);
    std::string text = CMediaFileElement::GetDataText() + "\r\n";
    text += (format("  version = %d\r\n") % int(DataU8(8))).str();
    text += (format("  creationTime = 0x%x (%d)\r\n") % created % created).str();
    text += (format("  modificationTime = 0x%x (%d)\r\n") % modified % modified).str();
    text += (format("  timeScale = 0x%x (%d)\r\n") % GetTimeScale() % GetTimeScale()).str();
    text += (format("  duration = 0x%x (%d)\r\n") % GetDuration() % GetDuration()).str();
    return text + "  ...\r\n";
}

std::string CQtTrackHeaderBox::GetDataText()
{
    const bool wide = DataU8(8) != 0;
    const uint64_t created = wide ? DataU64(12) : DataU32(12);
    const uint64_t modified = wide ? DataU64(20) : DataU32(16);
    const uint64_t duration = wide ? DataU64(36) : DataU32(28);
    std::string text = CMediaFileElement::GetDataText() + "\r\n";
    text += (format("  version             %d \r\n") % int(DataU8(8))).str();
    text += (format("  Flags               0x%08x \r\n") % DataU32(8)).str();
    text += (format("  CreationTime        0x%08x \r\n") % created).str();
    text += (format("  ModificationTime    0x%08x \r\n") % modified).str();
    text += (format("  trackID             %d \r\n") % GetTrackID()).str();
    text += (format("  Duration            0x%08x (%d) \r\n") % duration % duration).str();
    return text;
}

std::string CQtMediaHeader::GetDataText()
{
    const bool wide = DataU8(8) != 0;
    std::string text = CMediaFileElement::GetDataText() + "\r\n";
    text += (format("  version             %d     \r\n") % int(DataU8(8))).str();
    text += (format("  Flags               0x%08x     \r\n") % DataU32(8)).str();
    if (!wide)
    {
        text += (format("  CreationTime        0x%08x     \r\n") % DataU32(12)).str();
        text += (format("  ModificationTime    0x%08x     \r\n") % DataU32(16)).str();
        text += (format("  TimeScale           0x%08x (%d)\r\n") % GetTimeScale() % GetTimeScale()).str();
        text += (format("  Duration            0x%08x (%d)\r\n") % GetDuration() % GetDuration()).str();
    }
    else
    {
        text += (format("  CreationTime        0x%x (%d)\r\n") % DataU64(12) % DataU64(12)).str();
        text += (format("  ModificationTime    0x%x (%d)\r\n") % DataU64(20) % DataU64(20)).str();
        text += (format("  TimeScale           0x%08x (%d)\r\n") % GetTimeScale() % GetTimeScale()).str();
        text += (format("  Duration            0x%x (%d)\r\n") % GetDuration() % GetDuration()).str();
    }
    const uint16_t language = DataU16(wide ? 40 : 28);
    const uint16_t quality = DataU16(wide ? 42 : 30);
    text += (format("  Language            %#0.4x (%d)\r\n") % language % language).str();
    text += (format("  Quality             %#0.4x (%d)\r\n") % quality % quality).str();
    return text;
}

std::string CQtHandlerRefBox::GetDataText()
{
    const uint32_t type = DataU32(12);
    const uint32_t subtype = DataU32(16);
    const uint32_t maker = DataU32(20);
    std::string text = (format("  version = %d\r\n") % int(DataU8(8))).str();
    if (type)
        text += (format("  Component type = 0x%08x %s\r\n") % type % Chars4(type)).str();
    else
        text += "  Component type = <empty>\r\n";
    if (subtype)
        text += (format("  Component subtype = 0x%08x (%s)\r\n") % subtype % Chars4(subtype)).str();
    else
        text += "  Component subtype = <empty>\r\n";
    if (maker)
        text += (format("  Component manufacturer = 0x%08x (%s)\r\n") % maker % Chars4(maker)).str();
    else
        text += "  Component comp_manufacturer = <empty>\r\n";
    text += (format("  Component flags = 0x%08x (%d)\r\n") % DataU32(24) % DataU32(24)).str();
    text += (format("  Component flags mask = 0x%08x (%d)\r\n") % DataU32(28) % DataU32(28)).str();
    if (m_data.size() >= 32)
    {
        const std::string rest = m_data.substr(32);
        text += (format("  Component name = %s\r\n") % rest.substr(0, rest.find('\0'))).str();
    }
    return text + "...Full box dump...\r\n" + CMediaFileElement::GetDataText() + "\r\n";
}

uint64_t CQtEditListAtom::GetFirstSegmentDuration() const
{
    if (GetEntryCount() == 0)
        return 0;
    return DataU8(8) ? DataU64(16) : DataU32(16);
}

int64_t CQtEditListAtom::GetFirstMediaTime() const
{
    if (GetEntryCount() == 0)
        return 0;
    return DataU8(8) ? static_cast<int64_t>(DataU64(24)) : static_cast<int32_t>(DataU32(20));
}

std::string CQtEditListAtom::GetDataText()
{
    const bool wide = Wide();
    const uint64_t entryBytes = wide ? 20 : 12;
    std::string text = CMediaFileElement::GetDataText() + "\r\n";
    text += (format("  version = %d\r\n") % int(DataU8(8))).str();
    text += (format("  entry_count = %d\r\n") % GetEntryCount()).str();
    for (uint64_t i = 0, at = 16; i < GetEntryCount() && DataHas(at, entryBytes); ++i, at += entryBytes)
    {
        const uint64_t duration = wide ? DataU64(at) : DataU32(at);
        const int64_t mediaTime = wide ? static_cast<int64_t>(DataU64(at + 8)) : static_cast<int32_t>(DataU32(at + 4));
        const uint64_t rate = at + (wide ? 16 : 8);
        text += (format("  segment_duration = %d\r\n") % duration).str();
        text += (format("  media_time = %d\r\n") % mediaTime).str();
        text += (format("  media_rate_integer = %d\r\n") % DataU16(rate)).str();
        text += (format("  media_rate_fraction = %d\r\n") % DataU16(rate + 2)).str();
    }
    return text + "  ...\r\n";
}

std::string CQtMetaXMLBox::GetXmlText() const
{
    if (m_data.size() <= 12)
        return std::string();
    const uint64_t end = std::min<uint64_t>(DataU32(0), m_data.size());
    return end > 12 ? m_data.substr(12, end - 12) : std::string();
}

std::string CQtMetaXMLBox::GetDataText()
{
    if (m_data.size() <= 12)
        return std::string();
    const std::string text = m_data.substr(12);
    return text.substr(0, text.find('\0'));
}

std::string CQtMovieFragmentHeaderBox::GetDataText()
{
    return (format("  sequence_number = %d\r\n") % GetSequenceNumber()).str();
}

std::string CQtTrackExtendBox::GetDataText()
{
    const uint32_t flags = GetDefaultSampleFlags();
    std::string text = GetReportText();
    text += (format("  track_ID = %d\r\n") % GetTrackID()).str();
    text += (format("  default_sample_description_index = %d\r\n") % GetDefaultSampleDescriptionIndex()).str();
    text += (format("  default_sample_duration = %d\r\n") % GetDefaultSampleDuration()).str();
    text += (format("  default_sample_size = %d\r\n") % GetDefaultSampleSize()).str();
    text += (format("  default_sample_flags = 0x%08x (%d)\r\n") % flags % flags).str();
    text += "  ------------flags-----------------\r\n";
    text += (format("   %d = is_leading\r\n") % ((flags >> 26) & 3)).str();
    text += (format("   %d = sample_depends_on\r\n") % ((flags >> 24) & 3)).str();
    text += (format("   %d = sample_is_depended_on\r\n") % ((flags >> 22) & 3)).str();
    text += (format("   %d = sample_has_redundancy\r\n") % ((flags >> 20) & 3)).str();
    text += (format("   %d = sample_padding_value\r\n") % ((flags >> 17) & 7)).str();
    text += (format("   %d = sample_is_non_sync_sample (difference sample)\r\n") % ((flags >> 16) & 1)).str();
    text += (format("   %d = sample_degradation_priority\r\n") % (flags & 0xFFFF)).str();
    return text;
}

// ---------------------------------------------------------------------------

void CQtTrackFragmentHeaderBox::ParseOptionalFields()
{
    if (m_parsed)
        return;
    GetChildren();
    const uint8_t flags = DataU8(11);
    uint64_t at = 16;
    if (flags & 0x01)
    {
        m_baseDataOffset = DataU64(at);
        at += 8;
    }
    if (flags & 0x02)
    {
        m_sampleDescriptionIndex = DataU32(at);
        at += 4;
    }
    if (flags & 0x08)
    {
        m_defaultDuration = DataU32(at);
        at += 4;
    }
    if (flags & 0x10)
    {
        m_defaultSize = DataU32(at);
        at += 4;
    }
    if (flags & 0x20)
        m_defaultFlags = DataU32(at);
    m_parsed = true;
}

namespace {

template <typename T>
bool Present(T field, T& value)
{
    if (field == 0)
        return false;
    value = field;
    return true;
}

} // namespace

bool CQtTrackFragmentHeaderBox::GetBaseDataOffset(uint64_t& value)
{
    ParseOptionalFields();
    return Present(m_baseDataOffset, value);
}

bool CQtTrackFragmentHeaderBox::GetSampleDescriptionIndex(uint32_t& value)
{
    ParseOptionalFields();
    return Present(m_sampleDescriptionIndex, value);
}

bool CQtTrackFragmentHeaderBox::GetDefaultSampleDuration(uint32_t& value)
{
    ParseOptionalFields();
    return Present(m_defaultDuration, value);
}

bool CQtTrackFragmentHeaderBox::GetDefaultSampleSize(uint32_t& value)
{
    ParseOptionalFields();
    return Present(m_defaultSize, value);
}

bool CQtTrackFragmentHeaderBox::GetDefaultSampleFlags(uint32_t& value)
{
    ParseOptionalFields();
    return Present(m_defaultFlags, value);
}

std::string CQtTrackFragmentHeaderBox::GetDataText()
{
    std::string text = (format("  track_ID = %d\r\n") % GetTrackID()).str();
    if (!m_parsed)
        return text + "  _tf_flags have not been processed! Not dumping optional fields\r\n";
    if (m_baseDataOffset)
        text += (format("  base_data_offset = %d\r\n") % m_baseDataOffset).str();
    if (m_sampleDescriptionIndex)
        text += (format("  sample_description_index = %d\r\n") % m_sampleDescriptionIndex).str();
    if (m_defaultDuration)
        text += (format("  default_sample_duration = %d\r\n") % m_defaultDuration).str();
    if (m_defaultSize)
        text += (format("  default_sample_size = %d\r\n") % m_defaultSize).str();
    if (m_defaultFlags)
        text += (format("  default_sample_flags = 0x%08x\r\n") % m_defaultFlags).str();
    return text;
}

// ---------------------------------------------------------------------------

uint32_t CQtTrackFragmentRunBox::GetSampleCount()
{
    m_sampleCount = DataU32(12);
    return m_sampleCount;
}

void CQtTrackFragmentRunBox::StartSamples(CQtTrackFragmentHeaderBox* header, CQtTrackExtendBox* extend)
{
    const uint32_t trFlags = DataU32(8) & 0xFFFFFF;
    m_sampleCount = DataU32(12);
    m_dataOffset = 0;
    m_delivered = 0;
    uint32_t duration = extend ? extend->GetDefaultSampleDuration() : 0;
    uint32_t size = extend ? extend->GetDefaultSampleSize() : 0;
    uint32_t flags = extend ? extend->GetDefaultSampleFlags() : 0;
    if (header)
    {
        uint32_t value = 0;
        if (header->GetDefaultSampleDuration(value))
            duration = value;
        if (header->GetDefaultSampleSize(value))
            size = value;
        if (header->GetDefaultSampleFlags(value))
            flags = value;
        uint64_t base = 0;
        if (header->GetBaseDataOffset(base))
            m_dataOffset = base;
    }
    m_firstSampleFlags = flags;
    const uint64_t words = static_cast<uint64_t>(QtTrackRunWords(trFlags));
    uint64_t p = 16;
    if (trFlags & 0x1)
    {
        m_dataOffset += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(DataU32(p))));
        p += 4;
    }
    if (trFlags & 0x4)
    {
        m_firstSampleFlags = DataU32(p);
        p += 4;
    }
    m_recordStart = p;
    m_recordBytes = 4 * words;
    struct Field
    {
        uint32_t bit;
        Cursor& cursor;
        uint32_t value;
    };
    Field fields[] = {{0x100, m_duration, duration}, {0x200, m_size, size}, {0x400, m_flags, flags},
                      {0x800, m_composition, 0}};
    for (Field& field : fields)
    {
        field.cursor = Cursor();
        if (trFlags & field.bit)
        {
            field.cursor.stored = true;
            field.cursor.offset = p;
            field.cursor.stride = 4 * words;
            if (field.bit == 0x400)
                m_firstSampleFlags = DataU32(p);
            p += 4;
        }
        else
        {
            field.cursor.value = field.value;
        }
    }
}

bool CQtTrackFragmentRunBox::GetDataOffset(uint64_t& offset) const
{
    return Present(m_dataOffset, offset);
}

bool CQtTrackFragmentRunBox::RecordInside() const
{
    for (const Cursor* cursor : {&m_duration, &m_size, &m_flags, &m_composition})
        if (cursor->stored && !DataHas(cursor->offset, 4))
            return false;
    return true;
}

void CQtTrackFragmentRunBox::Advance()
{
    for (Cursor* cursor : {&m_duration, &m_size, &m_flags, &m_composition})
        cursor->offset += cursor->stride;
}

bool CQtTrackFragmentRunBox::GetFirstSample(QtTrackRunSample& sample)
{
    if (m_sampleCount == 0)
        return false;
    // Back to the first record.
    for (Cursor* cursor : {&m_duration, &m_size, &m_flags, &m_composition})
        cursor->offset -= cursor->stride * m_delivered;
    m_delivered = 0;
    if (!RecordInside())
        return false;
    sample.duration = Read(m_duration);
    sample.size = Read(m_size);
    sample.flags = m_firstSampleFlags;
    sample.compositionOffset = Read(m_composition);
    m_delivered = 1;
    Advance();
    return true;
}

bool CQtTrackFragmentRunBox::GetNextSample(QtTrackRunSample& sample)
{
    if (m_delivered >= m_sampleCount || !RecordInside())
        return false;
    sample.duration = Read(m_duration);
    sample.size = Read(m_size);
    sample.flags = Read(m_flags);
    sample.compositionOffset = Read(m_composition);
    ++m_delivered;
    Advance();
    return true;
}

std::string CQtTrackFragmentRunBox::GetDataText()
{
    const uint32_t trFlags = DataU32(8) & 0xFFFFFF;
    const uint32_t count = DataU32(12);
    const int words = QtTrackRunWords(trFlags);
    uint64_t p = 16;
    std::string text = (format("  sample_count = %d\r\n") % count).str();
    if (trFlags & 0x1)
    {
        text += (format("  data_offset = %d\r\n") % static_cast<int32_t>(DataU32(p))).str();
        p += 4;
    }
    else
    {
        text += "  data_offset = 0 (absent)\r\n";
    }
    if (trFlags & 0x4)
    {
        text += (format("  first_sample_flags = 0x%08x\r\n") % DataU32(p)).str();
        p += 4;
    }
    else
    {
        text += "  first_sample_flags = absent\r\n";
    }
    const char* names[] = {"sample_duration", "sample_size", "sample_flags", "sample_composition_time_offset"};
    for (int i = 0; i < 4; ++i)
        text += std::string("  ") + names[i] + ((trFlags & (0x100u << i)) ? " = present\r\n" : " = absent\r\n");
    text += "  --TrackRunSamples--\r\n";
    text += (format("  (track_run_size) = %d\r\n") % words).str();
    const int64_t fixed = static_cast<int64_t>(GetSize()) - 16 - ((trFlags & 0x1) ? 4 : 0) - ((trFlags & 0x4) ? 4 : 0);
    text += (format("  (sanity check of size) = %d\r\n") % (fixed - 4 * int64_t(words) * int64_t(count))).str();
    text += "  duration      size   flags      comp_time_offset\r\n";
    const uint64_t recordBytes = 4 * static_cast<uint64_t>(words);
    for (uint32_t i = 0; i < count && words > 0 && DataHas(p, recordBytes); ++i, p += recordBytes)
    {
        uint32_t values[4] = {};
        uint64_t at = p;
        for (int field = 0; field < 4; ++field)
            if (trFlags & (0x100u << field))
            {
                values[field] = DataU32(at);
                at += 4;
            }
        text += (format("%10.d%10.d 0x%08x %10.d\r\n") % values[0] % values[1] % values[2] %
                 static_cast<int32_t>(values[3]))
                    .str();
    }
    return text;
}
