// The boxes that describe a movie and its fragments: file type, movie,
// track and media headers, handler, edit list, XML metadata and the
// fragment boxes. Each keeps its atom as stored, header included, and
// decodes its fields from those bytes when asked; reads past the bytes give 0.
#pragma once

#include <cstdint>
#include <string>

#include "model/quicktime/QtAtom.h"

// Boxes that read their own bytes as soon as their parent is read.
class CQtBox : public CZtLumriQTFileElement
{
public:
    using CZtLumriQTFileElement::CZtLumriQTFileElement;
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override { return ReadOwnBytes(stream); }
    bool ParseOnRead() override { return true; }

protected:
    // Version 0 or the 64-bit layout.
    bool Wide() const { return DataU8(8) != 0; }
};

class CQtFileTypeBox : public CQtBox
{
public:
    using CQtBox::CQtBox;
    std::string GetDataText() override;
    std::string GetClassName() override { return "CQtFileTypeBox"; }
    bool IsXavcFile();
};

class CQtMovieHeaderBox : public CQtBox
{
public:
    using CQtBox::CQtBox;
    std::string GetDataText() override;
    std::string GetClassName() override { return "CQtMovieHeaderBox"; }
    uint32_t GetTimeScale() const { return DataU32(Wide() ? 28 : 20); }
    uint64_t GetDuration() const { return Wide() ? DataU64(32) : DataU32(24); }
};

// Read whole by the child reader with its parent.
class CQtTrackHeaderBox : public CZtLumriQTFileElement
{
public:
    using CZtLumriQTFileElement::CZtLumriQTFileElement;
    std::string GetDataText() override;
    std::string GetClassName() override { return "CQtTrackHeaderBox"; }
    bool IsDataElement() override { return true; }
    bool ParseOnRead() override { return true; }
    uint32_t GetTrackID() const { return DataU32(DataU8(8) ? 28 : 20); }
};

// Read whole by the child reader with its parent.
class CQtMediaHeader : public CZtLumriQTFileElement
{
public:
    using CZtLumriQTFileElement::CZtLumriQTFileElement;
    std::string GetDataText() override;
    std::string GetClassName() override { return "CQtMediaHeader"; }
    bool IsDataElement() override { return true; }
    bool ParseOnRead() override { return true; }
    uint32_t GetTimeScale() const { return DataU32(DataU8(8) ? 28 : 20); }
    uint64_t GetDuration() const { return DataU8(8) ? DataU64(32) : DataU32(24); }
};

class CQtHandlerRefBox : public CQtBox
{
public:
    using CQtBox::CQtBox;
    std::string GetDataText() override;
    std::string GetClassName() override { return "CQtHandlerRefBox"; }
    // "vide", "soun", "meta", "tmcd"; 0 when empty.
    uint32_t GetHandlerType() const { return DataU32(16); }
};

class CQtEditListAtom : public CQtBox
{
public:
    using CQtBox::CQtBox;
    std::string GetDataText() override;
    std::string GetClassName() override { return "CQtEditListAtom"; }
    uint32_t GetEntryCount() const { return DataU32(12); }
    uint64_t GetFirstSegmentDuration() const;
    int64_t GetFirstMediaTime() const;
};

class CQtMetaXMLBox : public CQtBox
{
public:
    using CQtBox::CQtBox;
    std::string GetDataText() override;
    std::string GetClassName() override { return "CQtMetaXMLBox"; }
    std::string GetXmlText() const;
};

class CQtMovieFragmentHeaderBox : public CQtBox
{
public:
    using CQtBox::CQtBox;
    std::string GetDataText() override;
    std::string GetClassName() override { return "CQtMovieFragmentHeaderBox"; }
    uint32_t GetSequenceNumber() const { return DataU32(12); }
};

class CQtTrackExtendBox : public CQtBox
{
public:
    using CQtBox::CQtBox;
    std::string GetDataText() override;
    std::string GetClassName() override { return "CQtTrackExtendBox"; }
    uint32_t GetTrackID() const { return DataU32(12); }
    uint32_t GetDefaultSampleDescriptionIndex() const { return DataU32(16); }
    uint32_t GetDefaultSampleDuration() const { return DataU32(20); }
    uint32_t GetDefaultSampleSize() const { return DataU32(24); }
    uint32_t GetDefaultSampleFlags() const { return DataU32(28); }
};

class CQtTrackFragmentHeaderBox : public CQtBox
{
public:
    using CQtBox::CQtBox;
    std::string GetDataText() override;
    std::string GetClassName() override { return "CQtTrackFragmentHeaderBox"; }
    uint32_t GetTrackID() const { return DataU32(12); }
    // Decodes the fields that tf_flags selects, once.
    void ParseOptionalFields();
    // False when the field is absent or stored as 0.
    bool GetBaseDataOffset(uint64_t& value);
    bool GetSampleDescriptionIndex(uint32_t& value);
    bool GetDefaultSampleDuration(uint32_t& value);
    bool GetDefaultSampleSize(uint32_t& value);
    bool GetDefaultSampleFlags(uint32_t& value);

private:
    uint64_t m_baseDataOffset = 0;
    uint32_t m_sampleDescriptionIndex = 0;
    uint32_t m_defaultDuration = 0;
    uint32_t m_defaultSize = 0;
    uint32_t m_defaultFlags = 0;
    bool m_parsed = false;
};

// One sample of a track fragment run, in host byte order.
struct QtTrackRunSample
{
    uint32_t duration = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
    uint32_t compositionOffset = 0;
};

class CQtTrackFragmentRunBox : public CQtBox
{
public:
    using CQtBox::CQtBox;
    std::string GetDataText() override;
    std::string GetClassName() override { return "CQtTrackFragmentRunBox"; }
    uint32_t GetSampleCount();
    // Prepares the iterator from the run, its fragment's header and its
    // track's extends box (either may be null: zero defaults).
    void StartSamples(CQtTrackFragmentHeaderBox* header, CQtTrackExtendBox* extend);
    bool GetDataOffset(uint64_t& offset) const;
    bool GetFirstSample(QtTrackRunSample& sample);
    bool GetNextSample(QtTrackRunSample& sample);

private:
    // A field stored per sample (offset into the data, moving by stride
    // bytes) or a default value.
    struct Cursor
    {
        bool stored = false;
        uint64_t offset = 0;
        uint32_t value = 0;
        uint64_t stride = 0;
    };
    uint32_t Read(const Cursor& cursor) const { return cursor.stored ? DataU32(cursor.offset) : cursor.value; }
    bool RecordInside() const;
    void Advance();

    uint32_t m_sampleCount = 0;
    uint64_t m_dataOffset = 0;
    uint32_t m_firstSampleFlags = 0;
    uint32_t m_delivered = 0;
    Cursor m_duration;
    Cursor m_size;
    Cursor m_flags;
    Cursor m_composition;
    uint64_t m_recordBytes = 0;
    uint64_t m_recordStart = 0;
};

// The number of set bits among tr_flags 0x000100 to 0x008000.
int QtTrackRunWords(uint32_t trFlags);
