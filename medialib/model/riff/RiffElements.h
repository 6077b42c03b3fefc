// AVI and WAV files as trees of RIFF chunks. Two element families with
// their own child readers: the AVI family (CZtLumriRIFFFileElement and its
// chunk classes, read partly at once) and the WAV family
// (CZtLumriWavFileElement, read only when asked). Chunk headers are parsed
// from a buffered window; an unreadable header turns its parent into a
// block of its first bytes, so the display shows where the file broke.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "CMediaFileElement.h"

class CLumriAudioFormat;
class CLumriVariableFrameSizeMap;
class CLumriVariableSamplePacketSizeMap;
class CLumriVideoFormat;

class CIpeByteStream;

// A FourCC as its four bytes read little-endian ("LIST" is 0x5453494C).
constexpr uint32_t RiffId(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | (uint32_t(uint8_t(text[1])) << 8) | (uint32_t(uint8_t(text[2])) << 16) |
           (uint32_t(uint8_t(text[3])) << 24);
}

// The four characters when all are printable, else "%04x" of the value.
std::string RiffFourCCText(uint32_t fourcc);

struct RiffIndexEntry
{
    uint32_t chunkId = 0;
    uint32_t flags = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// The fields of a "fmt " chunk (WAVEFORMAT).
struct RiffFormat
{
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;

    // From a chunk's payload; bits per sample only for PCM.
    void Parse(const std::string& payload);
    std::string Text() const;
};

// ---------------------------------------------------------------------------
// AVI family

class CZtLumriRIFFFileElement : public CMediaFileElement
{
public:
    static constexpr uint32_t kWindow = 32768;
    static constexpr uint32_t kMaxBlockBytes = 4096;

    CZtLumriRIFFFileElement();
    CZtLumriRIFFFileElement(CMediaFileElement* parent, uint64_t startOffset, uint32_t fourcc, uint32_t length,
                            uint64_t payloadOffset, uint64_t dataSize);

    std::string GetSummaryText() override;
    std::string GetClassName() override { return "CZtLumriRIFFFileElement"; }
    bool IsDataElement() override { return false; }
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override;
    bool IsSelfContained() override { return false; }
    virtual bool ParseOnRead() { return false; }
    // The stream type of the "strl" list holding this element.
    virtual bool IsVideoStream();
    virtual bool IsAudioStream();
    virtual bool IsInterleavedStream();
    bool HasData() const { return !m_data.empty(); }
    // Index elements: a first estimate of their entries, and the frames or
    // packets of their stream appended to a map (the others add nothing).
    virtual uint64_t GetIndexEntryCount() { return 0; }
    virtual void FillFrameMap(CLumriVariableFrameSizeMap& map, CLumriVideoFormat& format);
    virtual void FillSampleMap(CLumriVariableSamplePacketSizeMap& map, CLumriAudioFormat& format);

    uint32_t GetFourCC() const { return m_fourcc; }
    uint32_t GetLength() const { return m_length; }
    uint64_t GetDataSize() const { return m_dataSize; }
    std::string GetFourCCText() const { return RiffFourCCText(m_fourcc); }

    // The first child whose FourCC, or list type for a "LIST", is the value.
    CZtLumriRIFFFileElement* FindChild(uint32_t fourcc);
    bool Matches(uint32_t fourcc) const;
    int GetChildrenOfType(std::list<CZtLumriRIFFFileElement*>& list, uint32_t fourcc);
    static CZtLumriRIFFFileElement* CreateElement(CMediaFileElement* parent, uint64_t startOffset, uint32_t fourcc,
                                                  uint32_t length, uint32_t listType);

    // Little-endian values of the data; 0 where it does not reach.
    uint16_t DataU16(uint64_t offset) const;
    uint32_t DataU32(uint64_t offset) const;
    uint64_t DataU64(uint64_t offset) const;

protected:
    // The list type of a "LIST", the form type of the root.
    virtual uint32_t ListType() const { return m_rootFormType; }
    // Reads bytes into the data: whole (header included) or the payload.
    ElementList& Load(const std::shared_ptr<CIpeByteStream>& stream, bool whole);
    // The stream type ("vids", "auds", "iavs") of the enclosing "strl".
    uint32_t StreamType();

    uint32_t m_fourcc = 0;
    uint32_t m_length = 0;
    uint64_t m_dataSize = 0;
    // The root's form type ("AVI ").
    uint32_t m_rootFormType = 0;
};

class CZtLumriRIFFListElement : public CZtLumriRIFFFileElement
{
public:
    CZtLumriRIFFListElement(CMediaFileElement* parent, uint64_t startOffset, uint32_t fourcc, uint32_t length,
                            uint64_t payloadOffset, uint64_t dataSize, uint32_t listType)
        : CZtLumriRIFFFileElement(parent, startOffset, fourcc, length, payloadOffset, dataSize), m_listType(listType)
    {
    }
    std::string GetClassName() override { return "CZtLumriRIFFListElement"; }

protected:
    uint32_t ListType() const override { return m_listType; }

private:
    uint32_t m_listType;
};

// Chunk classes that are read with their parent, as whole chunk or payload.
class CZtLumriRIFFChunk : public CZtLumriRIFFFileElement
{
public:
    enum class Content { Whole, Payload, Children };
    CZtLumriRIFFChunk(CMediaFileElement* parent, uint64_t startOffset, uint32_t fourcc, uint32_t length,
                      const char* className, Content content, bool atOnce)
        : CZtLumriRIFFFileElement(parent, startOffset, fourcc, length, startOffset + 8, length),
          m_className(className), m_content(content), m_atOnce(atOnce)
    {
    }
    std::string GetClassName() override { return m_className; }
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override;
    bool ParseOnRead() override { return m_atOnce; }
    virtual bool IsSpecialisedElement() { return true; }

private:
    const char* m_className;
    Content m_content;
    bool m_atOnce;
};

class CZtLumriAVIHElement : public CZtLumriRIFFChunk
{
public:
    CZtLumriAVIHElement(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length)
        : CZtLumriRIFFChunk(parent, start, fourcc, length, "CZtLumriAVIHElement", Content::Whole, true)
    {
    }
    std::string GetDataText() override;
};

class CZtLumriSTRHElement : public CZtLumriRIFFChunk
{
public:
    CZtLumriSTRHElement(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length)
        : CZtLumriRIFFChunk(parent, start, fourcc, length, "CZtLumriSTRHElement", Content::Whole, true)
    {
    }
    std::string GetDataText() override;
    uint32_t GetStreamType() const { return DataU32(8); }
    // Frame rate, frame rectangle and the handler's codec settings.
    void FillVideoFormat(CLumriVideoFormat& format);
};

class CZtLumriSTRFElement : public CZtLumriRIFFChunk
{
public:
    CZtLumriSTRFElement(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length)
        : CZtLumriRIFFChunk(parent, start, fourcc, length, "CZtLumriSTRFElement", Content::Payload, true)
    {
    }
    std::string GetDataText() override;
    // From the BITMAPINFOHEADER; from the WAVEFORMATEX ("auds") or the
    // DVINFO ("iavs").
    void FillVideoFormat(CLumriVideoFormat& format);
    void FillAudioFormat(CLumriAudioFormat& format, uint32_t streamType);
};

// "indx" (super index) and "ix00".."ix09" (standard index).
class CZtLumriINDXElement : public CZtLumriRIFFChunk
{
public:
    CZtLumriINDXElement(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length,
                        const char* className = "CZtLumriINDXElement")
        : CZtLumriRIFFChunk(parent, start, fourcc, length, className, Content::Whole, true)
    {
    }
    std::string GetDataText() override;
    // The entries' standard indexes, each read as a child.
    uint64_t GetIndexEntryCount() override;
    void FillFrameMap(CLumriVariableFrameSizeMap& map, CLumriVideoFormat& format) override;
    void FillSampleMap(CLumriVariableSamplePacketSizeMap& map, CLumriAudioFormat& format) override;

protected:
    std::string HeadLines() const;
    std::string SixteenByteEntries() const;
    // The element for super-index entry i, added as a child; null past the
    // entries.
    CZtLumriRIFFFileElement* EntryElement(uint32_t i);
};

// One super-index entry: the chunk at its offset, read as its one child.
class CZtLumriIndexWrapperElement : public CZtLumriRIFFChunk
{
public:
    CZtLumriIndexWrapperElement(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length)
        : CZtLumriRIFFChunk(parent, start, fourcc, length, "CZtLumriIndexWrapperElement", Content::Children, true)
    {
        m_payloadOffset = start;
    }
    std::string GetDataText() override { return std::string(); }
    uint64_t GetIndexEntryCount() override;
    void FillFrameMap(CLumriVariableFrameSizeMap& map, CLumriVideoFormat& format) override;
    void FillSampleMap(CLumriVariableSamplePacketSizeMap& map, CLumriAudioFormat& format) override;
};

class CZtLumriIX00Element : public CZtLumriINDXElement
{
public:
    CZtLumriIX00Element(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length)
        : CZtLumriINDXElement(parent, start, fourcc, length, "CZtLumriIX00Element")
    {
    }
    std::string GetDataText() override;
    uint64_t GetIndexEntryCount() override;
    void FillFrameMap(CLumriVariableFrameSizeMap& map, CLumriVideoFormat& format) override;
    void FillSampleMap(CLumriVariableSamplePacketSizeMap& map, CLumriAudioFormat& format) override;

private:
    // Entries in use that lie wholly within the data.
    uint32_t EntriesHeld();
};

class CZtLumriIdx1Element : public CZtLumriRIFFChunk
{
public:
    CZtLumriIdx1Element(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length)
        : CZtLumriRIFFChunk(parent, start, fourcc, length, "CZtLumriIdx1Element", Content::Payload, false),
          m_entryCount(length / 16)
    {
    }
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override;
    std::string GetDataText() override;
    uint32_t GetEntryCount() const { return m_entryCount; }
    uint64_t GetIndexEntryCount() override { return m_entryCount; }
    void FillFrameMap(CLumriVariableFrameSizeMap& map, CLumriVideoFormat& format) override;
    void FillSampleMap(CLumriVariableSamplePacketSizeMap& map, CLumriAudioFormat& format) override;
    const std::vector<RiffIndexEntry>& GetEntries() const { return m_entries; }

private:
    // Where the entries' offsets count from: the "movi" list type for
    // relative offsets, the file start for absolute ones.
    uint64_t Base();

    uint32_t m_entryCount;
    std::vector<RiffIndexEntry> m_entries;
};

class CZtLumriRIFFFmtElement : public CZtLumriRIFFChunk
{
public:
    CZtLumriRIFFFmtElement(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length)
        : CZtLumriRIFFChunk(parent, start, fourcc, length, "CZtLumriRIFFFmtElement", Content::Payload, false)
    {
    }
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override;
    std::string GetDataText() override { return GetReportText() + m_format.Text(); }
    const RiffFormat& GetFormat() const { return m_format; }

private:
    RiffFormat m_format;
};

class CZtLumriXMLElement : public CZtLumriRIFFChunk
{
public:
    CZtLumriXMLElement(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length)
        : CZtLumriRIFFChunk(parent, start, fourcc, length, "CZtLumriXMLElement", Content::Whole, true)
    {
    }
    std::string GetDataText() override;
    std::string GetXMLText() const;
};

// ---------------------------------------------------------------------------
// WAV family

class CZtLumriWavFileElement : public CMediaFileElement
{
public:
    static constexpr uint32_t kWindow = 65536;

    CZtLumriWavFileElement();
    CZtLumriWavFileElement(CMediaFileElement* parent, uint64_t startOffset, uint32_t fourcc, uint32_t length,
                           uint64_t payloadOffset);

    std::string GetSummaryText() override;
    std::string GetClassName() override { return "CZtLumriWavFileElement"; }
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override;
    bool IsSelfContained() override { return false; }

    uint32_t GetFourCC() const { return m_fourcc; }
    uint32_t GetLength() const { return m_length; }
    CZtLumriWavFileElement* FindChild(uint32_t fourcc);
    static CZtLumriWavFileElement* CreateElement(CMediaFileElement* parent, uint64_t startOffset, uint32_t fourcc,
                                                 uint32_t length, uint32_t listType);

protected:
    virtual uint32_t ListType() const { return m_rootFormType; }
    // Reads the payload into the data once.
    ElementList& LoadPayload(const std::shared_ptr<CIpeByteStream>& stream);

    uint32_t m_fourcc = 0;
    uint32_t m_length = 0;
    uint32_t m_rootFormType = 0;
};

class CZtLumriWavListElement : public CZtLumriWavFileElement
{
public:
    CZtLumriWavListElement(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length,
                           uint32_t listType)
        : CZtLumriWavFileElement(parent, start, fourcc, length, start + 12), m_listType(listType)
    {
    }
    std::string GetClassName() override { return "CZtLumriWavListElement"; }

protected:
    uint32_t ListType() const override { return m_listType; }

private:
    uint32_t m_listType;
};

class CZtLumriWavFmtElement : public CZtLumriWavFileElement
{
public:
    CZtLumriWavFmtElement(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length)
        : CZtLumriWavFileElement(parent, start, fourcc, length, start + 8)
    {
    }
    std::string GetClassName() override { return "CZtLumriWavFmtElement"; }
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override;
    std::string GetDataText() override { return GetReportText() + m_format.Text(); }
    const RiffFormat& GetFormat() const { return m_format; }

private:
    RiffFormat m_format;
};

class CZtLumriWavIdx1Element : public CZtLumriWavFileElement
{
public:
    CZtLumriWavIdx1Element(CMediaFileElement* parent, uint64_t start, uint32_t fourcc, uint32_t length)
        : CZtLumriWavFileElement(parent, start, fourcc, length, start + 8), m_entryCount(length / 16)
    {
    }
    std::string GetClassName() override { return "CZtLumriWavIdx1Element"; }
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override;
    std::string GetDataText() override;
    const std::vector<RiffIndexEntry>& GetEntries() const { return m_entries; }

private:
    uint32_t m_entryCount;
    std::vector<RiffIndexEntry> m_entries;
};
