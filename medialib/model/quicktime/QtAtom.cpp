#include "model/quicktime/QtAtom.h"

#include <algorithm>
#include <list>

#include <boost/format.hpp>

#include "IpeByteStream.h"
#include "model/quicktime/QtHeaderBoxes.h"
#include "model/quicktime/QtSampleDescription.h"
#include "model/quicktime/QtSampleTables.h"

namespace {

constexpr const char* kSeekFailed = "seekg failed for atom start";
constexpr const char* kReadFailed = "failed to read data from file";

uint32_t BigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

uint64_t BigEndian64(const uint8_t* bytes)
{
    return (uint64_t(BigEndian32(bytes)) << 32) | BigEndian32(bytes + 4);
}

bool Printable(uint32_t type)
{
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const uint32_t byte = (type >> shift) & 0xFF;
        if (byte < 0x20 || byte > 0x7E)
            return false;
    }
    return true;
}

// Exactly count bytes from the stream's position.
bool ReadExact(CIpeByteStream& stream, uint8_t* buffer, int64_t count)
{
    stream.read(buffer, count, false);
    return !stream.fail() && stream.gcount() == count;
}

struct DataClass
{
    uint32_t type;
    const char* className;
};

// The atoms read whole as soon as their parent is read.
constexpr DataClass kDataClasses[] = {
    {QtType("cslg"), "CZtLumriQTCompShiftLeastGreatest"}, {QtType("ctts"), "CZtLumriQTCompTimeToSample"},
    {QtType("sdtp"), "CZtLumriQTSampleDependency"},       {QtType("stps"), "CZtLumriQTPartialSyncSample"},
    {QtType("stss"), "CZtLumriQTSyncSample"},
};

} // namespace

CZtLumriQTFileElement::CZtLumriQTFileElement() : CMediaFileElement(nullptr, 0, 0), m_type(kFileType) {}

CZtLumriQTFileElement::CZtLumriQTFileElement(CMediaFileElement* parent, uint64_t startOffset, uint32_t type)
    : CMediaFileElement(parent, startOffset, 0), m_type(type)
{
}

CZtLumriQTFileElement::~CZtLumriQTFileElement()
{
    DeleteChildren();
}

void CZtLumriQTFileElement::AddChild(CMediaFileElement* child)
{
    CMediaFileElement::AddChild(child);
    if (auto* atom = dynamic_cast<CZtLumriQTFileElement*>(child))
        m_childrenByType[atom->GetType()] = atom;
}

void CZtLumriQTFileElement::RemoveChild(CMediaFileElement* child)
{
    CMediaFileElement::RemoveChild(child);
    for (auto it = m_childrenByType.begin(); it != m_childrenByType.end(); ++it)
        if (it->second == child)
        {
            m_childrenByType.erase(it);
            break;
        }
}

void CZtLumriQTFileElement::DeleteChildren()
{
    m_childrenByType.clear();
    CMediaFileElement::DeleteChildren();
}

std::string CZtLumriQTFileElement::GetHeaderText()
{
    const auto self = reinterpret_cast<uintptr_t>(this);
    const auto parent = reinterpret_cast<uintptr_t>(m_parent);
    return (boost::format("CZtLumriQTFileElement(%08x[P=%08x]) - ") % self % parent).str();
}

std::string CZtLumriQTFileElement::GetSummaryText()
{
    return GetTypeText() + (boost::format(" O(%d), L(%d)") % m_startOffset % GetSize()).str();
}

std::string CZtLumriQTFileElement::GetClassName() { return "CZtLumriQTFileElement"; }

bool CZtLumriQTFileElement::IsDataElement() { return false; }

bool CZtLumriQTFileElement::IsSelfContained() { return false; }

bool CZtLumriQTFileElement::ParseOnRead() { return false; }

bool CZtLumriQTFileElement::AfterRead() { return true; }

uint64_t CZtLumriQTFileElement::GetSize() { return m_size; }

void CZtLumriQTFileElement::SetSize(uint64_t size) { m_size = size; }

std::string CZtLumriQTFileElement::GetTypeText() const
{
    if (Printable(m_type))
    {
        std::string text(4, ' ');
        for (int i = 0; i < 4; ++i)
            text[i] = static_cast<char>((m_type >> (24 - 8 * i)) & 0xFF);
        return text;
    }
    const uint32_t reversed = ((m_type & 0xFF) << 24) | ((m_type & 0xFF00) << 8) | ((m_type >> 8) & 0xFF00) |
                              (m_type >> 24);
    return (boost::format("%04x") % reversed).str();
}

CZtLumriQTFileElement* CZtLumriQTFileElement::CreateElement(CMediaFileElement* parent, uint64_t startOffset,
                                                            uint32_t type)
{
    for (const DataClass& data : kDataClasses)
        if (data.type == type)
            return new CZtLumriQTDataAtom(parent, startOffset, type, data.className);
    switch (type)
    {
    case QtType("ftyp"): return new CQtFileTypeBox(parent, startOffset, type);
    case QtType("mvhd"): return new CQtMovieHeaderBox(parent, startOffset, type);
    case QtType("tkhd"): return new CQtTrackHeaderBox(parent, startOffset, type);
    case QtType("mdhd"): return new CQtMediaHeader(parent, startOffset, type);
    case QtType("hdlr"): return new CQtHandlerRefBox(parent, startOffset, type);
    case QtType("elst"): return new CQtEditListAtom(parent, startOffset, type);
    case QtType("xml "): return new CQtMetaXMLBox(parent, startOffset, type);
    case QtType("mfhd"): return new CQtMovieFragmentHeaderBox(parent, startOffset, type);
    case QtType("trex"): return new CQtTrackExtendBox(parent, startOffset, type);
    case QtType("tfhd"): return new CQtTrackFragmentHeaderBox(parent, startOffset, type);
    case QtType("trun"): return new CQtTrackFragmentRunBox(parent, startOffset, type);
    case QtType("stts"): return new CZtLumriQTTimeToSam(parent, startOffset, type);
    case QtType("stsc"): return new CZtLumriQTSampleToChunk(parent, startOffset, type);
    case QtType("stsz"): return new CZtLumriQTSampleSize(parent, startOffset, type);
    case QtType("stco"): return new CZtLumriQTChunkOffset(parent, startOffset, type);
    case QtType("co64"): return new CZtLumriQTChunkOffset64(parent, startOffset, type);
    case QtType("mdat"): return new CZtLumriQTMovieData(parent, startOffset, type);
    case QtType("stsd"): return new CZtLumriQTSampleDesc(parent, startOffset, type);
    default: break;
    }
    if (type == QtType("trak"))
        return new CZtLumriQTTrack(parent, startOffset, type);
    if (type == QtType("stbl"))
        return new CZtLumriQTSampleTable(parent, startOffset, type);
    return new CZtLumriQTFileElement(parent, startOffset, type);
}

CZtLumriQTFileElement* CZtLumriQTFileElement::FindChild(CZtLumriQTFileElement* element, uint32_t type)
{
    if (!element)
        return nullptr;
    element->GetChildren();
    auto it = element->m_childrenByType.find(type);
    return it == element->m_childrenByType.end() ? nullptr : it->second;
}

int CZtLumriQTFileElement::GetChildrenOfType(std::list<CZtLumriQTFileElement*>& list, uint32_t type)
{
    list.clear();
    for (CMediaFileElement* child : GetChildren())
    {
        auto* atom = dynamic_cast<CZtLumriQTFileElement*>(child);
        if (atom && atom->GetType() == type)
            list.push_back(atom);
    }
    return static_cast<int>(list.size());
}

uint32_t CZtLumriQTDataAtom::EntriesHeld(uint64_t entryBytes) const
{
    const uint64_t held = m_data.size() > 16 ? (m_data.size() - 16) / entryBytes : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(DataU32(12), held));
}

bool CZtLumriQTFileElement::DataHas(uint64_t offset, uint64_t count) const
{
    return offset <= m_data.size() && count <= m_data.size() - offset;
}

uint8_t CZtLumriQTFileElement::DataU8(uint64_t offset) const
{
    return DataHas(offset, 1) ? static_cast<uint8_t>(m_data[offset]) : 0;
}

uint16_t CZtLumriQTFileElement::DataU16(uint64_t offset) const
{
    return DataHas(offset, 2) ? static_cast<uint16_t>((DataU8(offset) << 8) | DataU8(offset + 1)) : 0;
}

uint32_t CZtLumriQTFileElement::DataU32(uint64_t offset) const
{
    return DataHas(offset, 4) ? BigEndian32(reinterpret_cast<const uint8_t*>(m_data.data()) + offset) : 0;
}

uint64_t CZtLumriQTFileElement::DataU64(uint64_t offset) const
{
    return DataHas(offset, 8) ? BigEndian64(reinterpret_cast<const uint8_t*>(m_data.data()) + offset) : 0;
}

CMediaFileElement::ElementList& CZtLumriQTFileElement::ReadOwnBytes(const std::shared_ptr<CIpeByteStream>& stream)
{
    if (!stream || !m_data.empty() || !m_children.empty() || IsExpanded())
        return m_children;
    m_reportText.clear();
    stream->clear();
    // Header boxes are small; one claiming more is refused rather than held.
    if (GetSize() > kMaxBoxBytes)
    {
        AddReport(kReadFailed);
        return m_children;
    }
    ReadBytesInto(*stream, *this, m_startOffset, GetSize());
    return m_children;
}

bool CZtLumriQTFileElement::ReadBytesInto(CIpeByteStream& stream, CZtLumriQTFileElement& reporter, uint64_t offset,
                                          uint64_t count)
{
    stream.seekg(static_cast<int64_t>(offset));
    if (stream.fail())
    {
        reporter.AddReport(kSeekFailed);
        return false;
    }
    std::string bytes(count, '\0');
    if (count && !ReadExact(stream, reinterpret_cast<uint8_t*>(&bytes[0]), static_cast<int64_t>(count)))
    {
        reporter.AddReport(kReadFailed);
        return false;
    }
    m_data = std::move(bytes);
    return true;
}

CMediaFileElement::ElementList& CZtLumriQTFileElement::ReadChildren(const std::shared_ptr<CIpeByteStream>& streamPtr)
{
    if (!streamPtr)
        return m_children;
    if (!m_data.empty() || !m_children.empty() || IsExpanded())
        return m_children;
    CIpeByteStream& stream = *streamPtr;
    const bool root = m_type == kFileType && !m_parent;
    if (root)
    {
        // The root covers the stream; a stream of unknown size has no atoms.
        const int64_t streamSize = stream.getStreamSize();
        m_size = streamSize > 0 ? static_cast<uint64_t>(streamSize) : 0;
    }
    m_reportText.clear();
    stream.clear();
    uint64_t position = m_payloadOffset;
    const uint64_t end = m_startOffset + m_size;
    int moofs = 0;
    int mdats = 0;
    while (position < end)
    {
        stream.seekg(static_cast<int64_t>(position));
        if (stream.fail())
            AddReport(kSeekFailed);
        uint8_t header[8];
        if (!ReadExact(stream, header, 8))
        {
            AddReport(kReadFailed);
            break;
        }
        uint64_t size = BigEndian32(header);
        uint32_t type = BigEndian32(header + 4);
        uint64_t headerLength = 8;
        if (!Printable(type))
        {
            type = 0;
            size = 0;
        }
        else if (size == 0)
        {
            size = end - position;
        }
        else if (size == 1)
        {
            uint8_t large[8];
            if (!ReadExact(stream, large, 8))
            {
                AddReport(kReadFailed);
                break;
            }
            size = BigEndian64(large);
            headerLength = 16;
        }
        // A child must hold its header and end within this atom.
        if (size < headerLength || size > end - position)
        {
            if (m_children.empty())
            {
                AddReport("Cannot identify children");
                ReadBytesInto(stream, *this, m_startOffset, std::min(m_size, kMaxBlockBytes));
            }
            else
            {
                CZtLumriQTFileElement* broken = new CZtLumriQTFileElement(this, position, type);
                broken->SetPayloadOffset(position);
                broken->SetSize(end - position);
                AddChild(broken);
                broken->AddReport("Child length error");
                broken->ReadBytesInto(stream, *this, position, std::min(end - position, kMaxBlockBytes));
            }
            break;
        }
        if (root)
        {
            moofs += type == QtType("moof");
            mdats += type == QtType("mdat");
        }
        CZtLumriQTFileElement* child = CreateElement(this, position, type);
        child->SetPayloadOffset(position + headerLength);
        child->SetSize(size);
        AddChild(child);
        position += size;
        if (child->ParseOnRead())
        {
            if (child->IsDataElement())
            {
                if (!child->ReadBytesInto(stream, *this, child->GetStartOffset(), size))
                    break;
            }
            else
            {
                child->ReadChildren(streamPtr);
            }
            child->AfterRead();
        }
        // A fragmented file's later fragments are found by the file parser.
        if (moofs > 0 && mdats > 0)
            break;
    }
    return m_children;
}

bool CZtLumriQTFileElement::IsQuickTimeStream(CIpeByteStream& stream)
{
    const int64_t remembered = stream.tellg();
    bool answer = false;
    stream.seekg(0);
    uint64_t offset = 0;
    while (!stream.fail())
    {
        uint8_t header[8];
        if (!ReadExact(stream, header, 8))
            break;
        const uint64_t size = BigEndian32(header);
        if (BigEndian32(header + 4) == QtType("moov"))
        {
            answer = true;
            break;
        }
        if (size == 0)
            break;
        uint64_t step = size;
        if (size == 1)
        {
            uint8_t large[8];
            if (!ReadExact(stream, large, 8))
                break;
            step = BigEndian64(large);
            if (step < 1)
                break;
        }
        if (step > static_cast<uint64_t>(INT64_MAX) - offset)
            break;
        offset += step;
        stream.seekg(static_cast<int64_t>(offset));
    }
    stream.clear();
    stream.seekg(remembered);
    return answer;
}
