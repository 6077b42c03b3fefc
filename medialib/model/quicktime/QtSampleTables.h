// The sample tables of a track and the movie-data atom: per-table classes
// with the arithmetic they hold (sample counts, durations, chunk offsets,
// the size check of the sample sizes) and their dump texts, and the track's
// lookups of its tables. Every read stays within the table's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/quicktime/QtAtom.h"

class CZtLumriQTTimeToSam : public CZtLumriQTDataAtom
{
public:
    CZtLumriQTTimeToSam(CMediaFileElement* parent, uint64_t startOffset, uint32_t type)
        : CZtLumriQTDataAtom(parent, startOffset, type, "CZtLumriQTTimeToSam")
    {
    }
    std::string GetDataText() override;
    // The delta of the most samples by a running choice in file order;
    // `varies` is set when the table holds more than one delta.
    int32_t GetDefaultSampleDuration(bool& varies) const;
    int32_t GetMostCommonDuration() const;
    // One duration per sample; false (and an empty list) when the table
    // claims more samples than kMaxSamples.
    bool GetSampleDurations(std::vector<uint32_t>& durations, int64_t& total, double& average) const;
    // Sum of the entries' sample counts (32-bit wrap-around).
    uint32_t SumOfSampleCounts() const;

    static constexpr uint64_t kMaxSamples = uint64_t(1) << 26;
};

class CZtLumriQTSampleToChunk : public CZtLumriQTDataAtom
{
public:
    CZtLumriQTSampleToChunk(CMediaFileElement* parent, uint64_t startOffset, uint32_t type)
        : CZtLumriQTDataAtom(parent, startOffset, type, "CZtLumriQTSampleToChunk")
    {
    }
    std::string GetDataText() override;
};

class CZtLumriQTSampleSize : public CZtLumriQTDataAtom
{
public:
    CZtLumriQTSampleSize(CMediaFileElement* parent, uint64_t startOffset, uint32_t type)
        : CZtLumriQTDataAtom(parent, startOffset, type, "CZtLumriQTSampleSize")
    {
    }
    std::string GetDataText() override;
    // Checks that the atom holds the sizes it claims; a report when not.
    bool AfterRead() override;
    uint32_t GetUniformSize() const { return DataU32(12); }
    uint32_t GetSampleCount() const { return DataU32(16); }
    // The sizes listed: the count at 16, limited to the 4-byte entries that
    // the bytes from 20 hold (this table has one field more than the others
    // before its entries).
    uint32_t SizesHeld() const;
    // The size of sample i (0-based); 0 past the bytes.
    uint32_t GetSampleSizeAt(uint64_t index) const;
};

class CZtLumriQTChunkOffset : public CZtLumriQTDataAtom
{
public:
    CZtLumriQTChunkOffset(CMediaFileElement* parent, uint64_t startOffset, uint32_t type,
                          const char* className = "CZtLumriQTChunkOffset")
        : CZtLumriQTDataAtom(parent, startOffset, type, className)
    {
    }
    std::string GetDataText() override;
    // Offset of a 1-based chunk; 0 outside the entries.
    virtual uint64_t GetChunkOffset(int32_t index) const;
};

class CZtLumriQTChunkOffset64 : public CZtLumriQTChunkOffset
{
public:
    CZtLumriQTChunkOffset64(CMediaFileElement* parent, uint64_t startOffset, uint32_t type)
        : CZtLumriQTChunkOffset(parent, startOffset, type, "CZtLumriQTChunkOffset64")
    {
    }
    std::string GetDataText() override;
    uint64_t GetChunkOffset(int32_t index) const override;
};

// "mdat": made into one display child per video frame and audio packet of
// the file when first asked for its children.
class CZtLumriQTMovieData : public CZtLumriQTFileElement
{
public:
    using CZtLumriQTFileElement::CZtLumriQTFileElement;
    std::string GetClassName() override { return "CZtLumriQTMovieData"; }
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override;
};

// One video frame ("LMRV") or audio packet ("IPEA") inside the movie data;
// asking for its children loads its bytes.
class CZtLumriQTVideoSample : public CZtLumriQTFileElement
{
public:
    static constexpr uint32_t kType = QtType("LMRV");
    CZtLumriQTVideoSample(CMediaFileElement* parent, uint64_t start, uint64_t size);
    std::string GetClassName() override { return "CZtLumriQTVideoSample"; }
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override { return ReadOwnBytes(stream); }
    // False for an MPEG-4 video object plane, true otherwise.
    bool IsSelfContained() override;
};

class CZtIPEQTAudioSample : public CZtLumriQTFileElement
{
public:
    static constexpr uint32_t kType = QtType("IPEA");
    CZtIPEQTAudioSample(CMediaFileElement* parent, uint64_t start, uint64_t size);
    std::string GetClassName() override { return "CZtIPEQTAudioData"; }
    ElementList& ReadChildren(const std::shared_ptr<CIpeByteStream>& stream) override { return ReadOwnBytes(stream); }
};
