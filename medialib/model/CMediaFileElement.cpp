#include "CMediaFileElement.h"

#include <algorithm>
#include <unordered_set>

#include <boost/format.hpp>

#include "CMediaFile.h"

namespace {

constexpr size_t kDumpLimit = 2048;
constexpr size_t kDumpRow = 16;

} // namespace

CMediaFileElement::CMediaFileElement() = default;

CMediaFileElement::CMediaFileElement(CMediaFileElement* parent, const uint64_t& startOffset, uint16_t flags)
    : m_parent(parent), m_startOffset(startOffset), m_flags(flags)
{
}

CMediaFileElement::~CMediaFileElement()
{
    m_data.clear();
    DeleteChildren();
    if (m_parent)
        m_parent->RemoveChild(this);
}

void CMediaFileElement::RemoveChild(CMediaFileElement* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
}

void CMediaFileElement::AddChild(CMediaFileElement* child)
{
    m_children.push_back(child);
}

void CMediaFileElement::DeleteChildren()
{
    // The list is taken first, so a child's own unlinking finds nothing to
    // search, empty entries are skipped and a child listed twice is deleted
    // once. A destructor that links new children is taken on the next round.
    std::unordered_set<CMediaFileElement*> deleted;
    while (!m_children.empty()) {
        ElementList doomed;
        doomed.swap(m_children);
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
            CMediaFileElement* child = *it;
            if (child && deleted.insert(child).second)
                delete child;
        }
    }
}

std::string CMediaFileElement::GetHeaderText()
{
    const auto self = reinterpret_cast<uintptr_t>(this);
    const auto parent = reinterpret_cast<uintptr_t>(m_parent);
    return (boost::format("%s(%08x[P=%08x]) - ") % GetClassName() % self % parent).str();
}

std::string CMediaFileElement::GetSummaryText()
{
    return (boost::format(" (%d)") % m_startOffset).str();
}

std::string CMediaFileElement::GetDataText()
{
    const std::string data = m_data;
    const size_t n = data.size();
    if (n == 0)
        return std::string();
    std::string text = (boost::format("Length: %d") % n).str();
    if (n > kDumpLimit)
        text += " - Truncated (2048)";
    text += "\r\n";
    const size_t shown = std::min(n, kDumpLimit);
    static const char kHex[] = "0123456789abcdef";
    for (size_t row = 0; row * kDumpRow < shown; ++row) {
        const size_t begin = row * kDumpRow;
        const size_t end = std::min(shown, begin + kDumpRow);
        std::string hex;
        std::string chars;
        for (size_t i = begin; i < end; ++i) {
            const auto byte = static_cast<uint8_t>(data[i]);
            if (i != begin)
                hex += ' ';
            hex += kHex[byte >> 4];
            hex += kHex[byte & 15];
            chars += (byte >= 0x20 && byte <= 0x7E) ? static_cast<char>(byte) : '.';
        }
        text += (boost::format("%8x : %-48s  |%-16s|\r\n") % begin % hex % chars).str();
    }
    return text;
}

std::string CMediaFileElement::GetClassName()
{
    return "CMediaFileElement";
}

bool CMediaFileElement::IsExpanded()
{
    return false;
}

void CMediaFileElement::ReservedOperation()
{
}

bool CMediaFileElement::IsDataElement()
{
    return false;
}

CMediaFileElement::ElementList& CMediaFileElement::ReadChildren(const std::shared_ptr<CIpeByteStream>&)
{
    return m_children;
}

CMediaFileElement::ElementList::iterator CMediaFileElement::CollectChildrenBefore(ElementList& out, CMediaFileElement* child)
{
    out.clear();
    CMediaFileElement* selfContained = FindSelfContained(child);
    if (selfContained == child)
        return std::find(m_children.begin(), m_children.end(), child);
    auto it = std::find(m_children.begin(), m_children.end(), selfContained);
    it = (it == m_children.end()) ? m_children.begin() : std::next(it);
    for (; it != m_children.end(); ++it) {
        if (*it == child)
            return it;
        out.push_back(*it);
    }
    return m_children.end();
}

CMediaFileElement* CMediaFileElement::FindSelfContained(CMediaFileElement* element)
{
    if (!element)
        return nullptr;
    if (element->IsSelfContained())
        return element;
    element->GetChildren();
    return nullptr;
}

bool CMediaFileElement::IsSelfContained()
{
    return true;
}

int CMediaFileElement::ReservedValue()
{
    return 0;
}

CMediaFileElement::ElementList& CMediaFileElement::GetChildren()
{
    if (!m_data.empty() || !m_children.empty() || IsExpanded())
        return m_children;
    CMediaFile* file = GetRootFile();
    if (!file)
        return m_children;
    return ReadChildren(file->GetByteStream());
}

void CMediaFileElement::Collapse()
{
    CMediaFile* file = GetRootFile();
    if (file && file->IsParsing())
        return;
    DeleteChildren();
}

std::string CMediaFileElement::GetDisplayData()
{
    return "Data for node: " + GetSummaryText() + ".\r\n" + GetReportText() + GetDataText();
}

std::string CMediaFileElement::GetReportText() const
{
    if (m_reportText.empty())
        return std::string();
    return "ERROR REPORT:  " + m_reportText;
}

void CMediaFileElement::AddReport(std::string text)
{
    m_reportText += text;
    m_reportText += "\r\n";
}

CMediaFileElement* CMediaFileElement::GetRootElement()
{
    CMediaFileElement* element = this;
    while (element->m_parent)
        element = element->m_parent;
    return element;
}

CMediaFile* CMediaFileElement::GetRootFile()
{
    return dynamic_cast<CMediaFile*>(GetRootElement());
}

bool CMediaFileElement::ReadAt(uint8_t* buffer, int64_t& position, uint64_t& size, bool bypassCache)
{
    CMediaFile* file = GetRootFile();
    return file && file->ReadAt(buffer, position, size, bypassCache);
}

bool CMediaFileElement::Read(uint8_t* buffer, uint64_t& size, bool bypassCache)
{
    CMediaFile* file = GetRootFile();
    return file && file->Read(buffer, size, bypassCache);
}
