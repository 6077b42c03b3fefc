#include "model/riff/RiffElements.h"

#include <algorithm>

#include <boost/format.hpp>

#include "CMediaFile.h"
#include "IpeByteStream.h"

namespace {

using boost::format;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

bool Printable(uint32_t fourcc)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t byte = (fourcc >> shift) & 0xFF;
        if (byte < 0x20 || byte > 0x7E)
            return false;
    }
    return true;
}

// Bytes of the stream from a position, at most `count`; the window the
// child readers parse headers from.
struct Window
{
    uint64_t start = 0;
    std::vector<uint8_t> bytes;

    bool Fill(CIpeByteStream& stream, uint64_t from, uint32_t count)
    {
        stream.clear();
        stream.seekg(static_cast<int64_t>(from));
        if (stream.fail())
            return false;
        bytes.resize(count);
        stream.read(bytes.data(), count, false);
        const int64_t got = stream.gcount();
        if (got <= 0)
        {
            bytes.clear();
            return false;
        }
        bytes.resize(static_cast<size_t>(got));
        start = from;
        return true;
    }
    // The 12 header bytes at a position, refilling when fewer remain.
    const uint8_t* Header(CIpeByteStream& stream, uint64_t at, uint32_t size)
    {
        if (at < start || at + 12 > start + bytes.size())
        {
            if (!Fill(stream, at, size))
                return nullptr;
            if (bytes.size() < 8)
                return nullptr;
            if (bytes.size() < 12)
                bytes.resize(12, 0);
        }
        return bytes.data() + (at - start);
    }
};

// Reads count bytes from `from`; what the read delivers is kept. A length
// field of the file may claim more than the file holds: never more than
// the stream's remaining bytes is allocated.
std::string ReadSome(CIpeByteStream& stream, uint64_t from, uint64_t count)
{
    const int64_t size = stream.getStreamSize();
    if (size >= 0)
        count = from >= static_cast<uint64_t>(size) ? 0 : std::min<uint64_t>(count, static_cast<uint64_t>(size) - from);
    stream.clear();
    stream.seekg(static_cast<int64_t>(from));
    if (stream.fail())
        return std::string();
    std::string bytes(count, '\0');
    if (count)
        stream.read(reinterpret_cast<uint8_t*>(&bytes[0]), static_cast<int64_t>(count), false);
    bytes.resize(stream.fail() ? 0 : static_cast<size_t>(std::max<int64_t>(0, stream.gcount())));
    return bytes;
}

// The RIFF header of a whole file, checked and reported on the root; false
// when not even 12 bytes can be read.
bool ReadRootHeader(CMediaFileElement& root, CIpeByteStream& stream, Window& window, uint32_t windowSize,
                    bool wave, uint32_t& fourcc, uint32_t& length, uint32_t& formType)
{
    const int64_t streamSize = stream.getStreamSize();
    if (!window.Fill(stream, 0, windowSize) || window.bytes.size() < 12)
        return false;
    const uint8_t* head = window.bytes.data();
    if (Le32(head) != RiffId("RIFF"))
        root.AddReport("File header is not 'RIFF'.");
    if (wave && Le32(head + 8) != RiffId("WAVE"))
        root.AddReport("File type is not 'WAVE'.");
    fourcc = Le32(head);
    length = Le32(head + 4);
    formType = Le32(head + 8);
    if (streamSize < int64_t(length) + 4)
    {
        if (CMediaFile* file = root.GetRootFile())
            file->AddParseError(1, "File appears to be truncated. ");
        root.AddReport("Node length extends beyond expected end of file. File maybe truncated. ");
    }
    return true;
}

std::vector<RiffIndexEntry> ParseEntries(const std::string& payload, uint32_t count)
{
    std::vector<RiffIndexEntry> entries;
    // The bytes present bound the reserve, whatever the count claims.
    entries.reserve(std::min<uint64_t>(count, payload.size() / 16));
    const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
    for (uint32_t i = 0; i < count && 16 * (uint64_t(i) + 1) <= payload.size(); ++i, p += 16)
        entries.push_back(RiffIndexEntry{Le32(p), Le32(p + 4), Le32(p + 8), Le32(p + 12)});
    return entries;
}

std::string EntriesText(const std::vector<RiffIndexEntry>& entries)
{
    std::string text;
    for (const RiffIndexEntry& e : entries)
        text += (format("\t %s   0x%08x  %12d  %8d\r\n") % RiffFourCCText(e.chunkId) % e.flags % e.offset % e.size).str();
    return text;
}

} // namespace

std::string RiffFourCCText(uint32_t fourcc)
{
    if (!Printable(fourcc))
        return (format("%04x") % fourcc).str();
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    return text;
}

void RiffFormat::Parse(const std::string& payload)
{
    auto u16 = [&payload](size_t at) {
        return at + 2 <= payload.size() ? uint16_t(uint8_t(payload[at]) | (uint8_t(payload[at + 1]) << 8)) : uint16_t(0);
    };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
    formatTag = u16(0);
    channels = u16(2);
    samplesPerSecond = u32(4);
    averageBytesPerSecond = u32(8);
    blockAlign = u16(12);
    bitsPerSample = formatTag == 1 ? u16(14) : 0;
}

std::string RiffFormat::Text() const
{
    const char* name = formatTag == 1 ? "WAVE_FORMAT_PCM" : formatTag == 6 ? "WAVE_FORMAT_ALAW" : "OTHER";
    std::string text = (format("Format:        %d (%s)\r\n") % formatTag % name).str();
    text += (format("Channels:      %d\r\n") % channels).str();
    text += (format("Samples/sec:   %d\r\n") % samplesPerSecond).str();
    text += (format("Avg bytes/sec: %d\r\n") % averageBytesPerSecond).str();
    text += (format("Block align:   %d\r\n") % blockAlign).str();
    if (formatTag == 1)
        text += (format("Bits/sample:   %d\r\n") % bitsPerSample).str();
    return text;
}

// ---------------------------------------------------------------------------
// AVI family

CZtLumriRIFFFileElement::CZtLumriRIFFFileElement() = default;

CZtLumriRIFFFileElement::CZtLumriRIFFFileElement(CMediaFileElement* parent, uint64_t startOffset, uint32_t fourcc,
                                                 uint32_t length, uint64_t payloadOffset, uint64_t dataSize)
    : CMediaFileElement(parent, startOffset, 0), m_fourcc(fourcc), m_length(length), m_dataSize(dataSize)
{
    m_payloadOffset = payloadOffset;
}

std::string CZtLumriRIFFFileElement::GetSummaryText()
{
    if (m_fourcc == RiffId("LIST") || (!m_parent && m_fourcc == RiffId("RIFF")))
        return (format(" %s(%s) O(%d) L(%d)") % GetFourCCText() % RiffFourCCText(ListType()) % m_startOffset % m_length)
            .str();
    return (format(" %s O(%d) L(%d)") % GetFourCCText() % m_startOffset % m_length).str();
}

uint16_t CZtLumriRIFFFileElement::DataU16(uint64_t offset) const
{
    if (offset + 2 > m_data.size())
        return 0;
    return uint16_t(uint8_t(m_data[offset]) | (uint8_t(m_data[offset + 1]) << 8));
}

uint32_t CZtLumriRIFFFileElement::DataU32(uint64_t offset) const
{
    return offset + 4 <= m_data.size() ? Le32(reinterpret_cast<const uint8_t*>(m_data.data()) + offset) : 0;
}

uint64_t CZtLumriRIFFFileElement::DataU64(uint64_t offset) const
{
    return offset + 8 <= m_data.size() ? uint64_t(DataU32(offset)) | (uint64_t(DataU32(offset + 4)) << 32) : 0;
}

CZtLumriRIFFFileElement* CZtLumriRIFFFileElement::CreateElement(CMediaFileElement* parent, uint64_t start,
                                                                uint32_t fourcc, uint32_t length, uint32_t listType)
{
    using Content = CZtLumriRIFFChunk::Content;
    if (fourcc == RiffId("LIST"))
        return new CZtLumriRIFFListElement(parent, start, fourcc, length, start + 12,
                                           length >= 4 ? uint64_t(length) - 4 : 0, listType);
    if (fourcc == RiffId("avih"))
        return new CZtLumriAVIHElement(parent, start, fourcc, length);
    if (fourcc == RiffId("strh"))
        return new CZtLumriSTRHElement(parent, start, fourcc, length);
    if (fourcc == RiffId("strf"))
        return new CZtLumriSTRFElement(parent, start, fourcc, length);
    if (fourcc == RiffId("indx"))
        return new CZtLumriINDXElement(parent, start, fourcc, length);
    if ((fourcc & 0x0000FFFF) == (RiffId("ix00") & 0xFFFF) && ((fourcc >> 16) & 0xFF) == '0' &&
        (fourcc >> 24) >= '0' && (fourcc >> 24) <= '9')
        return new CZtLumriIX00Element(parent, start, fourcc, length);
    if (fourcc == RiffId("idx1"))
        return new CZtLumriIdx1Element(parent, start, fourcc, length);
    if (fourcc == RiffId("fmt "))
        return new CZtLumriRIFFFmtElement(parent, start, fourcc, length);
    if (fourcc == RiffId("xml "))
        return new CZtLumriXMLElement(parent, start, fourcc, length);
    if (fourcc == RiffId("INFO"))
        return new CZtLumriRIFFChunk(parent, start, fourcc, length, "CZtLumriINFOElement", Content::Children, true);
    if (fourcc == RiffId("ISFT"))
        return new CZtLumriRIFFChunk(parent, start, fourcc, length, "CZtLumriISFTElement", Content::Payload, true);
    return new CZtLumriRIFFFileElement(parent, start, fourcc, length, start + 8, length);
}

CMediaFileElement::ElementList& CZtLumriRIFFFileElement::ReadChildren(const std::shared_ptr<CIpeByteStream>& streamPtr)
{
    if (!streamPtr || !m_data.empty() || !m_children.empty())
        return m_children;
    CIpeByteStream& stream = *streamPtr;
    m_reportText.clear();
    Window window;
    if (!m_parent && m_fourcc == 0)
    {
        // The root: the RIFF header of the whole file.
        if (!ReadRootHeader(*this, stream, window, kWindow, false, m_fourcc, m_length, m_rootFormType))
            return m_children;
        m_payloadOffset = 12;
        m_dataSize = m_length >= 4 ? uint64_t(m_length) - 4 : 0;
    }
    stream.clear();
    const uint64_t end = m_payloadOffset + m_dataSize;
    uint64_t position = m_payloadOffset;
    while (position < end)
    {
        const uint8_t* header = window.Header(stream, position, kWindow);
        if (!header)
            break;
        const uint32_t id = Le32(header);
        const uint32_t length = Le32(header + 4);
        const bool unreadable = !Printable(id) || length == 0 || (length != m_dataSize && uint64_t(length) + 4 > m_dataSize);
        if (unreadable)
        {
            // Shown as a block of its first bytes where the chunks break.
            if (static_cast<int32_t>(m_length) < 0)
                break;
            m_data = ReadSome(stream, m_payloadOffset, std::min<uint64_t>(m_length, kMaxBlockBytes));
            if (id == 0 && length == 0)
                break;
        }
        const uint32_t listType = id == RiffId("LIST") ? Le32(header + 8) : 0;
        CZtLumriRIFFFileElement* child = CreateElement(this, position, id, length, listType);
        AddChild(child);
        if (child->ParseOnRead())
            child->GetChildren();
        position = child->GetPayloadOffset() + child->GetDataSize() + (length & 1);
        if (id == 0)
            break;
    }
    return m_children;
}

CMediaFileElement::ElementList& CZtLumriRIFFFileElement::Load(const std::shared_ptr<CIpeByteStream>& stream, bool whole)
{
    if (!stream || !m_data.empty() || !m_children.empty())
        return m_children;
    m_reportText.clear();
    m_data = whole ? ReadSome(*stream, m_startOffset, uint64_t(m_length) + 8) : ReadSome(*stream, m_payloadOffset, m_length);
    return m_children;
}

bool CZtLumriRIFFFileElement::Matches(uint32_t fourcc) const
{
    return m_fourcc == fourcc || (m_fourcc == RiffId("LIST") && ListType() == fourcc);
}

CZtLumriRIFFFileElement* CZtLumriRIFFFileElement::FindChild(uint32_t fourcc)
{
    std::list<CZtLumriRIFFFileElement*> found;
    return GetChildrenOfType(found, fourcc) ? found.front() : nullptr;
}

int CZtLumriRIFFFileElement::GetChildrenOfType(std::list<CZtLumriRIFFFileElement*>& list, uint32_t fourcc)
{
    list.clear();
    for (CMediaFileElement* child : GetChildren())
    {
        auto* element = dynamic_cast<CZtLumriRIFFFileElement*>(child);
        if (element && element->Matches(fourcc))
            list.push_back(element);
    }
    return static_cast<int>(list.size());
}

uint32_t CZtLumriRIFFFileElement::StreamType()
{
    auto* list = dynamic_cast<CZtLumriRIFFFileElement*>(m_parent);
    if (!list || list->m_fourcc != RiffId("LIST") || list->ListType() != RiffId("strl"))
        return 0;
    CZtLumriRIFFFileElement* header = list->FindChild(RiffId("strh"));
    if (!header)
        return 0;
    header->GetChildren();
    return header->DataU32(8);
}

bool CZtLumriRIFFFileElement::IsVideoStream() { return StreamType() == RiffId("vids"); }
bool CZtLumriRIFFFileElement::IsAudioStream() { return StreamType() == RiffId("auds"); }
bool CZtLumriRIFFFileElement::IsInterleavedStream() { return StreamType() == RiffId("iavs"); }

CMediaFileElement::ElementList& CZtLumriRIFFChunk::ReadChildren(const std::shared_ptr<CIpeByteStream>& stream)
{
    if (m_content == Content::Children)
        return CZtLumriRIFFFileElement::ReadChildren(stream);
    return Load(stream, m_content == Content::Whole);
}

std::string CZtLumriAVIHElement::GetDataText()
{
    std::string text = GetReportText() + CMediaFileElement::GetDataText();
    text += (format("\r\n FOURCC                 %s   ") % RiffFourCCText(DataU32(0))).str();
    const char* lines[] = {"\r\n Length                 %d   ", "\r\n MicroSecPerFrame       %d   ",
                           "\r\n MaxBytesPerSec         %d   ", "\r\n PaddingGranularity     %d   ",
                           "\r\n Flags                0x%08x ", "\r\n TotalFrames            %d   ",
                           "\r\n InitialFrames          %d   ", "\r\n Streams                %d   ",
                           "\r\n SuggestedBufferSize    %d   ", "\r\n Width                  %d   ",
                           "\r\n Height                 %d   ", "\r\n Reserved[4]          0x%08x "};
    for (size_t i = 0; i < sizeof lines / sizeof *lines; ++i)
        text += (format(lines[i]) % DataU32(4 + 4 * i)).str();
    return text;
}

std::string CZtLumriSTRHElement::GetDataText()
{
    std::string text = GetReportText() + CMediaFileElement::GetDataText();
    text += (format("\r\n FOURCC               %s   ") % RiffFourCCText(DataU32(0))).str();
    text += (format("\r\n Length               %d   ") % DataU32(4)).str();
    text += (format("\r\n Type                 %s   ") % RiffFourCCText(DataU32(8))).str();
    text += (format("\r\n Handler              %s   ") % RiffFourCCText(DataU32(12))).str();
    text += (format("\r\n Flags              0x%08x ") % DataU32(16)).str();
    text += (format("\r\n Priority             %d   ") % DataU16(20)).str();
    text += (format("\r\n Language             %d   ") % DataU16(22)).str();
    const char* lines[] = {"\r\n InitialFrames        %d   ", "\r\n Scale                %d   ",
                           "\r\n Rate                 %d   ", "\r\n Start                %d   ",
                           "\r\n Length               %d   ", "\r\n SuggestedBufferSize  %d   ",
                           "\r\n Quality              %d   ", "\r\n SampleSize           %d   "};
    for (size_t i = 0; i < sizeof lines / sizeof *lines; ++i)
        text += (format(lines[i]) % DataU32(24 + 4 * i)).str();
    text += (format("\r\n Frame (L,T,R,B)     (%d, %d, %d, %d)") % int16_t(DataU16(56)) % int16_t(DataU16(58)) %
             int16_t(DataU16(60)) % int16_t(DataU16(62)))
                .str();
    return text;
}

std::string CZtLumriSTRFElement::GetDataText()
{
    std::string text = GetReportText() + CMediaFileElement::GetDataText();
    if (IsVideoStream())
    {
        text += (format("\r\n Size              %d ") % DataU32(0)).str();
        text += (format("\r\n Width             %d ") % int32_t(DataU32(4))).str();
        text += (format("\r\n Height            %d ") % int32_t(DataU32(8))).str();
        text += (format("\r\n Planes            %d ") % DataU16(12)).str();
        text += (format("\r\n BitCount          %d ") % DataU16(14)).str();
        text += (format("\r\n Compression       %s ") % RiffFourCCText(DataU32(16))).str();
        text += (format("\r\n SizeImage         %d ") % DataU32(20)).str();
        text += (format("\r\n XPelsPerMeter     %d ") % int32_t(DataU32(24))).str();
        text += (format("\r\n YPelsPerMeter     %d ") % int32_t(DataU32(28))).str();
        text += (format("\r\n ClrUsed           %d ") % DataU32(32)).str();
        text += (format("\r\n ClrImportant      %d ") % DataU32(36)).str();
    }
    else if (IsAudioStream())
    {
        text += (format("\r\n Format            %s ") % RiffFourCCText(DataU16(0))).str();
        text += (format("\r\n Channels          %d ") % DataU16(2)).str();
        text += (format("\r\n SamplesPerSec     %d ") % DataU32(4)).str();
        text += (format("\r\n AvgBytesPerSec    %d ") % DataU32(8)).str();
        text += (format("\r\n nBlockAlign       %d ") % DataU16(12)).str();
        text += (format("\r\n wBitsPerSample    %d ") % DataU16(14)).str();
        text += (format("\r\n cbSize            %d ") % DataU16(16)).str();
    }
    else if (IsInterleavedStream())
    {
        const char* names[] = {"dwDVAAuxSrc    ", "dwDVAAuxCtl    ", "dwDVAAuxSrc1   ", "dwDVAAuxCtl1   ",
                               "dwDVVAuxSrc    ", "dwDVVAuxCtl    ", "dwDVReserved[0]", "dwDVReserved[1]"};
        for (int i = 0; i < 8; ++i)
            text += (format("\r\n %s   0x%08x ") % names[i] % DataU32(4 * i)).str();
        text += "\n\n";
    }
    return text;
}

std::string CZtLumriINDXElement::HeadLines() const
{
    static const char* const kSubTypes[] = {"INDEX_SUB_DEFAULT", "INDEX_SUB_2FIELD"};
    const uint8_t sub = static_cast<uint8_t>(DataU16(10) & 0xFF);
    const uint8_t type = static_cast<uint8_t>(DataU16(10) >> 8);
    const char* typeName = type == 0      ? "INDEX_OF_INDEXES"
                           : type == 1    ? "INDEX_OF_CHUNKS"
                           : type == 2    ? "INDEX_OF_TIMED_CHUNKS"
                           : type == 3    ? "INDEX_OF_SUB_2FIELD"
                           : type == 0x80 ? "INDEX_IS_DATA"
                                          : "UNKNOWN";
    std::string text = (format("\r\n FOURCC           %s   ") % RiffFourCCText(DataU32(0))).str();
    text += (format("\r\n Length           %d   ") % DataU32(4)).str();
    text += (format("\r\n LongsPerEntry    %d   ") % DataU16(8)).str();
    text += (format("\r\n IndexSubType     %d (%s)  ") % int(sub) % (sub < 2 ? kSubTypes[sub] : "UNKNOWN")).str();
    text += (format("\r\n bIndexType       %d (%s)  ") % int(type) % typeName).str();
    text += (format("\r\n nEntriesInUse    %d   ") % DataU32(12)).str();
    text += (format("\r\n dwChunkId        %s   ") % RiffFourCCText(DataU32(16))).str();
    return text;
}

std::string CZtLumriINDXElement::SixteenByteEntries() const
{
    std::string text = "\r\n\r\n           OFFSET             SIZE      DURATION";
    for (uint32_t i = 0; i < DataU32(12) && 32 + 16 * (uint64_t(i) + 1) <= m_data.size(); ++i)
    {
        const uint64_t at = 32 + 16 * uint64_t(i);
        text += (format("\r\n [%3d]     %016x   %08x  %08x") % i % DataU64(at) % DataU32(at + 8) % DataU32(at + 12)).str();
    }
    return text;
}

std::string CZtLumriINDXElement::GetDataText()
{
    return GetReportText() + CMediaFileElement::GetDataText() + HeadLines() +
           (format("\r\n dwReserved[3]  0x%06x ") % DataU32(20)).str() + SixteenByteEntries();
}

std::string CZtLumriIX00Element::GetDataText()
{
    std::string text = GetReportText() + HeadLines();
    text += (format("\r\n qwBaseOffset   0x%016x") % DataU64(20)).str();
    text += (format("\r\n dwReserved3    0x%08x ") % DataU32(28)).str();
    const uint8_t sub = static_cast<uint8_t>(DataU16(10) & 0xFF);
    const uint8_t type = static_cast<uint8_t>(DataU16(10) >> 8);
    const uint32_t inUse = DataU32(12);
    switch (type)
    {
    case 0:
        return text + "\r\n\r\n    --------------  INDEX  OF  INDEXES  --------------" + SixteenByteEntries();
    case 1:
        if (sub == 1)
        {
            text += "\r\n\r\n    --------------  INDEX  OF  FIELD  CHUNKS  --------------";
            text += "\r\n\r\n           OFFSET     SIZE      OFFSET-FLD2";
            for (uint32_t i = 0; i < inUse && 32 + 12 * (uint64_t(i) + 1) <= m_data.size(); ++i)
            {
                const uint64_t at = 32 + 12 * uint64_t(i);
                text += (format("\r\n [%3d]     %09x   %08x  %08x") % i % DataU32(at) % DataU32(at + 4) % DataU32(at + 8)).str();
            }
            return text;
        }
        text += "\r\n\r\n    --------------  INDEX  OF  CHUNKS  --------------";
        text += "\r\n\r\n           OFFSET     SIZE ";
        for (uint32_t i = 0; i < inUse && 32 + 8 * (uint64_t(i) + 1) <= m_data.size(); ++i)
        {
            const uint64_t at = 32 + 8 * uint64_t(i);
            text += (format("\r\n [%3d]     %09x   %08x ") % i % DataU32(at) % DataU32(at + 4)).str();
        }
        return text;
    case 2:
        return text + "\r\n\r\n    --------------  AVI_INDEX_OF_TIMED_CHUNKS  is NOT supported  --------------\r\n";
    case 3:
        return text + "\r\n\r\n    --------------  AVI_INDEX_OF_SUB_2FIELD  is NOT supported  --------------\r\n";
    case 0x80:
        return text + "\r\n\r\n    --------------  AVI_INDEX_IS_DATA  is NOT supported  --------------\r\n";
    default:
        return text + "\r\n\r\n    --------------  UNKNOWN AVI INDEX TYPE  --------------\r\n";
    }
}

CMediaFileElement::ElementList& CZtLumriIdx1Element::ReadChildren(const std::shared_ptr<CIpeByteStream>& stream)
{
    const bool unread = m_data.empty();
    Load(stream, false);
    if (unread)
        m_entries = ParseEntries(m_data, m_entryCount);
    return m_children;
}

std::string CZtLumriIdx1Element::GetDataText() { return GetReportText() + EntriesText(m_entries); }

CMediaFileElement::ElementList& CZtLumriRIFFFmtElement::ReadChildren(const std::shared_ptr<CIpeByteStream>& stream)
{
    const bool unread = m_data.empty();
    Load(stream, false);
    if (unread)
        m_format.Parse(m_data);
    return m_children;
}

std::string CZtLumriXMLElement::GetXMLText() const
{
    if (m_data.size() <= 8)
        return std::string();
    return m_data.substr(8, std::min<size_t>(m_length, m_data.size() - 8));
}

std::string CZtLumriXMLElement::GetDataText()
{
    const std::string text = m_data.size() > 8 ? m_data.substr(8) : std::string();
    return text.substr(0, text.find('\0'));
}

// ---------------------------------------------------------------------------
// WAV family

CZtLumriWavFileElement::CZtLumriWavFileElement() = default;

CZtLumriWavFileElement::CZtLumriWavFileElement(CMediaFileElement* parent, uint64_t startOffset, uint32_t fourcc,
                                               uint32_t length, uint64_t payloadOffset)
    : CMediaFileElement(parent, startOffset, 0), m_fourcc(fourcc), m_length(length)
{
    m_payloadOffset = payloadOffset;
}

std::string CZtLumriWavFileElement::GetSummaryText()
{
    return (format(" %s O(%d) L(%d)") % RiffFourCCText(m_fourcc) % m_startOffset % m_length).str();
}

CZtLumriWavFileElement* CZtLumriWavFileElement::CreateElement(CMediaFileElement* parent, uint64_t start,
                                                              uint32_t fourcc, uint32_t length, uint32_t listType)
{
    if (fourcc == RiffId("LIST"))
        return new CZtLumriWavListElement(parent, start, fourcc, length, listType);
    if (fourcc == RiffId("fmt "))
        return new CZtLumriWavFmtElement(parent, start, fourcc, length);
    if (fourcc == RiffId("idx1"))
        return new CZtLumriWavIdx1Element(parent, start, fourcc, length);
    return new CZtLumriWavFileElement(parent, start, fourcc, length, start + 8);
}

CMediaFileElement::ElementList& CZtLumriWavFileElement::ReadChildren(const std::shared_ptr<CIpeByteStream>& streamPtr)
{
    if (!streamPtr || !m_data.empty() || !m_children.empty())
        return m_children;
    CIpeByteStream& stream = *streamPtr;
    m_reportText.clear();
    Window window;
    if (!m_parent && m_fourcc == 0)
    {
        if (!ReadRootHeader(*this, stream, window, kWindow, true, m_fourcc, m_length, m_rootFormType))
            return m_children;
        m_payloadOffset = 12;
    }
    const uint64_t end = m_startOffset + 8 + uint64_t(m_length);
    uint64_t position = m_payloadOffset;
    while (position < end)
    {
        const uint8_t* header = window.Header(stream, position, kWindow);
        if (!header)
            break;
        const uint32_t id = Le32(header);
        const uint32_t length = Le32(header + 4);
        const bool unreadable = !Printable(id) || (id != RiffId("WAVE") && (length == 0 || uint64_t(length) + 4 > m_length));
        if (unreadable)
            m_data = ReadSome(stream, m_payloadOffset, std::min<uint64_t>(length, 4096));
        const uint32_t listType = id == RiffId("LIST") ? Le32(header + 8) : 0;
        AddChild(CreateElement(this, position, id, length, listType));
        if (id == 0)
            break;
        position += 8 + uint64_t(length) + (length & 1);
    }
    return m_children;
}

CZtLumriWavFileElement* CZtLumriWavFileElement::FindChild(uint32_t fourcc)
{
    for (CMediaFileElement* child : GetChildren())
    {
        auto* element = dynamic_cast<CZtLumriWavFileElement*>(child);
        if (element && (element->m_fourcc == fourcc || (element->m_fourcc == RiffId("LIST") && element->ListType() == fourcc)))
            return element;
    }
    return nullptr;
}

CMediaFileElement::ElementList& CZtLumriWavFileElement::LoadPayload(const std::shared_ptr<CIpeByteStream>& stream)
{
    if (stream && m_data.empty() && m_children.empty())
    {
        m_reportText.clear();
        m_data = ReadSome(*stream, m_payloadOffset, m_length);
    }
    return m_children;
}

CMediaFileElement::ElementList& CZtLumriWavFmtElement::ReadChildren(const std::shared_ptr<CIpeByteStream>& stream)
{
    const bool unread = m_data.empty();
    LoadPayload(stream);
    if (unread)
        m_format.Parse(m_data);
    return m_children;
}

CMediaFileElement::ElementList& CZtLumriWavIdx1Element::ReadChildren(const std::shared_ptr<CIpeByteStream>& stream)
{
    const bool unread = m_data.empty();
    LoadPayload(stream);
    if (unread)
        m_entries = ParseEntries(m_data, m_entryCount);
    return m_children;
}

std::string CZtLumriWavIdx1Element::GetDataText() { return GetReportText() + EntriesText(m_entries); }
