// QuickTime and MP4 files as trees of atoms. Every atom is a
// CZtLumriQTFileElement; the root is the file object's element part, of type
// "FILE", covering the whole byte stream. Generic atoms read their children
// when first asked; the known box classes are read with their parent.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "CMediaFileElement.h"

class CIpeByteStream;

// A four-character code as a big-endian integer ("moov" is 0x6D6F6F76).
constexpr uint32_t QtType(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

class CZtLumriQTFileElement : public CMediaFileElement
{
public:
    static constexpr uint32_t kFileType = QtType("FILE");
    // Largest byte block kept for an atom that cannot be read as children.
    static constexpr uint64_t kMaxBlockBytes = 2621440;
    // Largest header box read whole.
    static constexpr uint64_t kMaxBoxBytes = 64 * 1024 * 1024;

    // The root: type "FILE", start and payload offset 0.
    CZtLumriQTFileElement();
    // The caller sets the payload offset and the size.
    CZtLumriQTFileElement(CMediaFileElement* parent, uint64_t startOffset, uint32_t type);
    ~CZtLumriQTFileElement() override;

    // Also records the child as the last of its type.
    void AddChild(CMediaFileElement* child) override;
    void RemoveChild(CMediaFileElement* child) override;
    void DeleteChildren() override;
    std::string GetHeaderText() override;
    std::string GetSummaryText() override;
    std::string GetClassName() override;
    bool IsDataElement() override;
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override;
    bool IsSelfContained() override;
    // True for the box classes read together with their parent.
    virtual bool ParseOnRead();
    // Called once an atom read with its parent is complete.
    virtual bool AfterRead();
    virtual uint64_t GetSize();
    virtual void SetSize(uint64_t size);

    uint32_t GetType() const { return m_type; }
    std::string GetTypeText() const;

    // A new element of the class the type calls for, not yet added.
    static CZtLumriQTFileElement* CreateElement(CMediaFileElement* parent, uint64_t startOffset, uint32_t type);
    // The last child of that type, reading the children first; null for a
    // null element, so that chains need no tests in between.
    static CZtLumriQTFileElement* FindChild(CZtLumriQTFileElement* element, uint32_t type);
    // Empties list, then the children of that type in file order; their count.
    int GetChildrenOfType(std::list<CZtLumriQTFileElement*>& list, uint32_t type);
    // True when a "moov" atom stands among the stream's top-level atoms; the
    // stream's position is kept.
    static bool IsQuickTimeStream(CIpeByteStream& stream);

    // Big-endian values of the stored atom, offsets from its first header
    // byte; 0 where the bytes do not reach.
    uint8_t DataU8(uint64_t offset) const;
    uint16_t DataU16(uint64_t offset) const;
    uint32_t DataU32(uint64_t offset) const;
    uint64_t DataU64(uint64_t offset) const;
    // True when the data holds `count` bytes from `offset`.
    bool DataHas(uint64_t offset, uint64_t count) const;

protected:
    // Reads the whole atom, header included, into the data (the own reader of
    // the box classes). A failed read leaves the data empty with a report.
    ElementList& ReadOwnBytes(const std::shared_ptr<CIpeByteStream>& stream);
    // Reads `count` bytes at `offset` into the element's data, reporting a
    // failed seek or read on `reporter`. False on failure.
    bool ReadBytesInto(CIpeByteStream& stream, CZtLumriQTFileElement& reporter, uint64_t offset, uint64_t count);

    uint64_t m_size = 0;
    uint32_t m_type = 0;
    std::map<uint32_t, CZtLumriQTFileElement*> m_childrenByType;
};

// Atoms whose content is read whole, header included, as soon as their
// parent is read: the sample tables and the media and track headers. Their
// fields are read from the data by the sample-table and header code.
class CZtLumriQTDataAtom : public CZtLumriQTFileElement
{
public:
    CZtLumriQTDataAtom(CMediaFileElement* parent, uint64_t startOffset, uint32_t type, const char* className)
        : CZtLumriQTFileElement(parent, startOffset, type), m_className(className)
    {
    }
    std::string GetClassName() override { return m_className; }
    bool IsDataElement() override { return true; }
    bool ParseOnRead() override { return true; }
    // The entry count at 12, limited to the entries of entryBytes that the
    // bytes from 16 hold.
    uint32_t EntriesHeld(uint64_t entryBytes) const;

private:
    const char* m_className;
};

// "stbl": its children are read with it.
class CZtLumriQTSampleTable : public CZtLumriQTFileElement
{
public:
    using CZtLumriQTFileElement::CZtLumriQTFileElement;
    std::string GetClassName() override { return "CZtLumriQTSampleTable"; }
    bool ParseOnRead() override { return true; }
};

class CQtMediaHeader;
class CQtTrackHeaderBox;
class CQtEditListAtom;
class CZtLumriQTTimeToSam;
class CZtLumriQTSampleSize;
class CZtLumriQTChunkOffset;

// "trak": its children are read with it. Reaches its tables by their path
// (none when a link is missing) and caches its sample count.
class CZtLumriQTTrack : public CZtLumriQTFileElement
{
public:
    using CZtLumriQTFileElement::CZtLumriQTFileElement;
    std::string GetClassName() override { return "CZtLumriQTTrack"; }
    bool ParseOnRead() override { return true; }

    CQtMediaHeader* GetMediaHeader();
    CQtTrackHeaderBox* GetTrackHeader();
    CQtEditListAtom* GetEditList();
    CZtLumriQTFileElement* GetSampleTable();
    CZtLumriQTFileElement* GetSampleDesc();
    CZtLumriQTTimeToSam* GetTimeToSample();
    CZtLumriQTFileElement* GetSampleToChunk();
    CZtLumriQTSampleSize* GetSampleSizes();
    // "co64" when the table has one, else "stco".
    CZtLumriQTChunkOffset* GetChunkOffsets();
    CZtLumriQTFileElement* GetSyncSamples();
    CZtLumriQTFileElement* GetPartialSyncSamples();
    CZtLumriQTFileElement* GetSampleDependencies();
    // The bytes of a table from its atom's first byte; null when missing or empty.
    const std::string* GetSampleDescData();
    const std::string* GetTimeToSampleData();
    const std::string* GetSampleToChunkData();
    const std::string* GetSampleSizeData();
    const std::string* GetChunkOffsetData();
    const std::string* GetSyncSampleData();
    const std::string* GetPartialSyncSampleData();
    const std::string* GetSampleDependencyData();

    bool IsVideoTrack() { return HandlerIs(QtType("vide")); }
    bool IsSoundTrack() { return HandlerIs(QtType("soun")); }
    bool IsMetaTrack() { return HandlerIs(QtType("meta")); }
    bool IsTimecodeTrack() { return HandlerIs(QtType("tmcd")); }
    // Sum of the time-to-sample counts, computed once.
    int32_t GetSampleCount();
    // The codec configuration: the whole stsd for AVC and HEVC, else an
    // esds's decoder-specific information. Without a destination its length
    // goes into `length`; with one it is copied when `length` is enough.
    bool GetCodecConfig(uint32_t& length, uint8_t* destination);

private:
    bool HandlerIs(uint32_t subtype);
    CZtLumriQTFileElement* Table(uint32_t type, bool load);
    static const std::string* DataOf(CZtLumriQTFileElement* element);

    int32_t m_sampleCount = -1;
};
