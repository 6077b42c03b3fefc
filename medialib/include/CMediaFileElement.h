// A node of the tree a container parser reads a media file into. The root
// is the parser object itself (a CMediaFile as well); below it hang the
// file's atoms, chunks or partitions. Children are read lazily, one level
// per GetChildren, through the root file's byte stream, and every node
// offers the same display texts for the structure view.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "ModelApi.h"

class CIpeByteStream;
class CMediaFile;

class KU_MODEL_API CMediaFileElement
{
public:
    using ElementList = std::list<CMediaFileElement*>;

    CMediaFileElement();
    CMediaFileElement(CMediaFileElement* parent, const uint64_t& startOffset, uint16_t flags);
    // Frees the data, deletes the children and unlinks from the parent.
    virtual ~CMediaFileElement();
    CMediaFileElement(const CMediaFileElement&) = delete;
    CMediaFileElement& operator=(const CMediaFileElement&) = delete;

    // Unlinks the first entry holding child; the child is not deleted.
    virtual void RemoveChild(CMediaFileElement* child);
    virtual void AddChild(CMediaFileElement* child);
    // Deletes the children, last first.
    virtual void DeleteChildren();
    virtual std::string GetHeaderText();
    virtual std::string GetSummaryText();
    // Hex dump of the data, at most 2048 bytes of it.
    virtual std::string GetDataText();
    virtual std::string GetClassName();
    virtual bool IsExpanded();
    virtual void ReservedOperation();
    // True in classes whose bytes are read whole.
    virtual bool IsDataElement();
    // Reads this element's children from stream; the base reads nothing.
    virtual ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream);
    // Fills out with the children after the last self-contained one up to
    // child; answers child's entry, or the end of the children when child
    // is not one of them.
    virtual ElementList::iterator CollectChildrenBefore(ElementList& out, CMediaFileElement* child);
    virtual CMediaFileElement* FindSelfContained(CMediaFileElement* element);
    virtual bool IsSelfContained();
    virtual int ReservedValue();

    // The children, read from the file on the first call.
    ElementList& GetChildren();
    // Drops the children unless the root file is still parsing.
    void Collapse();
    std::string GetDisplayData();
    std::string GetReportText() const;
    void AddReport(std::string text);

    CMediaFileElement* GetParent() const { return m_parent; }
    uint64_t GetStartOffset() const { return m_startOffset; }
    uint64_t GetPayloadOffset() const { return m_payloadOffset; }
    void SetPayloadOffset(uint64_t offset) { m_payloadOffset = offset; }
    std::string& GetData() { return m_data; }
    const std::string& GetData() const { return m_data; }
    uint16_t GetFlags() const { return m_flags; }

    CMediaFileElement* GetRootElement();
    // Null when the top of the tree is not a media file.
    CMediaFile* GetRootFile();
    // Read through the root file; false without one.
    bool ReadAt(uint8_t* buffer, int64_t& position, uint64_t& size, bool bypassCache);
    bool Read(uint8_t* buffer, uint64_t& size, bool bypassCache);

protected:
    CMediaFileElement* m_parent = nullptr;
    ElementList m_children;
    uint64_t m_startOffset = 0;
    uint64_t m_payloadOffset = 0;
    std::string m_data;
    std::string m_reportText;
    uint16_t m_flags = 0;
};
