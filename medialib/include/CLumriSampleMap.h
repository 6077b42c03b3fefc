// Sample maps: where the audio samples of a stream lie. A fixed map is one
// formula (equal packets at a constant pitch), a variable map one entry per
// stored packet. Answers come in a CLumriPacketIndex.
#pragma once

#include "ModelApi.h"

#include <cstdint>
#include <memory>
#include <string>

#include <boost/thread/mutex.hpp>

class CLumriAudioFormat;

constexpr uint32_t kPacketNotFound = 0xFFFFFFFFu;

class KU_MODEL_API CLumriPacketIndex
{
public:
    CLumriPacketIndex() = default;
    CLumriPacketIndex(int64_t sampleNumber, int64_t packetStart, int64_t sampleCount,
                      int64_t packetSize, int32_t /*unused*/ = 0)
        : sampleNumber_(sampleNumber), packetStart_(packetStart), sampleCount_(sampleCount),
          packetSize_(packetSize)
    {
    }
    CLumriPacketIndex(const CLumriPacketIndex&) = default;
    CLumriPacketIndex& operator=(const CLumriPacketIndex&) = default;
    virtual ~CLumriPacketIndex() = default;

    int64_t GetSampleNumber() const { return sampleNumber_; }
    void SetSampleNumber(int64_t v) { sampleNumber_ = v; }
    int64_t GetPacketStart() const { return packetStart_; }
    void SetPacketStart(int64_t v) { packetStart_ = v; }
    int64_t GetSampleCount() const { return sampleCount_; }
    void SetSampleCount(int64_t v) { sampleCount_ = v; }
    int64_t GetPacketSize() const { return packetSize_; }
    void SetPacketSize(int64_t v) { packetSize_ = v; }
    int64_t GetStartSample() const { return startSample_; }
    void SetStartSample(int64_t v) { startSample_ = v; }
    int64_t GetEndSample() const { return endSample_; }
    void SetEndSample(int64_t v) { endSample_ = v; }

    static void Test() {}

private:
    int64_t sampleNumber_ = 0;
    int64_t packetStart_ = 0;
    int64_t sampleCount_ = 0;
    int64_t packetSize_ = 0;
    int64_t startSample_ = 0;
    int64_t endSample_ = 0;
};

class KU_MODEL_API CLumriSampleMap
{
public:
    CLumriSampleMap() = default;
    // A copy starts fresh: its own mutex and context 0.
    CLumriSampleMap(const CLumriSampleMap&) {}
    CLumriSampleMap& operator=(const CLumriSampleMap&) { return *this; }
    virtual ~CLumriSampleMap() = default;

    virtual bool IsEqual(const CLumriSampleMap* other) const;
    virtual void Reset();
    virtual uint32_t GetEntryCount() const;
    virtual int64_t GetSampleCount() const;
    virtual uint32_t GetLargestEntrySamples() const;
    virtual uint32_t GetAverageEntrySize() const;
    virtual void AddSamplePacket(int64_t firstSample, int64_t packetStart, int64_t sampleCount,
                                 int64_t packetSize);
    virtual void Grow(uint64_t capacity);
    virtual void GrowBy(uint32_t extra);
    virtual uint32_t GetPacketIndexForSample(int64_t sample) const;
    virtual bool GetFirstPacketForSamples(const CLumriAudioFormat& format, int64_t first,
                                          int64_t end, CLumriPacketIndex& packet) const;
    virtual bool GetPacketForIndex(uint64_t index, CLumriPacketIndex& packet) const;

    std::string toString() const;

    uint64_t GetRefineClassInstance() const { return refineClassInstance_; }
    void SetRefineClassInstance(uint64_t context) { refineClassInstance_ = context; }

protected:
    boost::mutex mutex_;

private:
    uint64_t refineClassInstance_ = 0;
};

class KU_MODEL_API CLumriFixedSamplePacketSizeMap : public CLumriSampleMap
{
public:
    CLumriFixedSamplePacketSizeMap() = default;
    CLumriFixedSamplePacketSizeMap(int64_t firstPacketStart, int64_t secondValue,
                                   int64_t samplesPerPacket, int64_t packetPitch,
                                   int64_t packetCount);
    CLumriFixedSamplePacketSizeMap(const CLumriFixedSamplePacketSizeMap& other);
    CLumriFixedSamplePacketSizeMap& operator=(const CLumriFixedSamplePacketSizeMap& other);

    bool IsEqual(const CLumriSampleMap*) const override { return false; }
    void Reset() override { packetCount_ = 0; }
    uint32_t GetEntryCount() const override { return 1; }
    int64_t GetSampleCount() const override { return packetCount_ * samplesPerPacket_; }
    uint32_t GetLargestEntrySamples() const override
    {
        return static_cast<uint32_t>(samplesPerPacket_);
    }
    uint32_t GetAverageEntrySize() const override
    {
        return static_cast<uint32_t>(samplesPerPacket_);
    }
    void AddSamplePacket(int64_t, int64_t, int64_t, int64_t) override {}
    bool GetFirstPacketForSamples(const CLumriAudioFormat& format, int64_t first, int64_t end,
                                  CLumriPacketIndex& packet) const override;

    void UpdatePacketCount(int64_t count) { packetCount_ = count; }

private:
    int64_t firstPacketStart_ = 0;
    int64_t secondValue_ = 0;
    int64_t samplesPerPacket_ = 0;
    int64_t packetPitch_ = 0;
    int64_t packetCount_ = 0;
};

class KU_MODEL_API CLumriVariableSamplePacketSizeMap : public CLumriSampleMap
{
public:
    CLumriVariableSamplePacketSizeMap() = default;
    explicit CLumriVariableSamplePacketSizeMap(uint32_t capacity);
    CLumriVariableSamplePacketSizeMap(const CLumriVariableSamplePacketSizeMap& other);
    CLumriVariableSamplePacketSizeMap& operator=(const CLumriVariableSamplePacketSizeMap& other);

    bool IsEqual(const CLumriSampleMap* other) const override;
    void Reset() override { entryCount_ = 0; }
    uint32_t GetEntryCount() const override { return entryCount_; }
    int64_t GetSampleCount() const override;
    uint32_t GetLargestEntrySamples() const override { return largestEntrySamples_; }
    uint32_t GetAverageEntrySize() const override;
    void GrowBy(uint32_t extra) override { Grow(capacity_ + extra); }
    uint32_t GetPacketIndexForSample(int64_t sample) const override;
    bool GetFirstPacketForSamples(const CLumriAudioFormat& format, int64_t first, int64_t end,
                                  CLumriPacketIndex& packet) const override;
    bool GetPacketForIndex(uint64_t index, CLumriPacketIndex& packet) const override;

    // The four-argument form and the wide Grow keep the base behaviour.
    using CLumriSampleMap::AddSamplePacket;
    using CLumriSampleMap::Grow;
    void AddSamplePacket(int64_t firstSample, int64_t packetStart, int64_t sampleCount,
                         int64_t packetSize, int64_t flag62, int64_t flag63);
    // Extends the packet that ends where the run begins (in samples and
    // bytes) unless `separate`; otherwise adds a packet.
    void AddSamples(int64_t firstSample, int64_t packetStart, int64_t sampleCount,
                    int64_t packetSize, bool separate);
    void Grow(uint32_t capacity);
    uint32_t GetCapacity() const { return capacity_; }

private:
    struct Entry
    {
        int64_t firstSample;
        int64_t sampleCount;
        int64_t packetStart;
        uint64_t sizeAndFlags;   // low 62 bits size, bits 62 and 63 flags
    };
    static constexpr uint64_t kSizeMask = (uint64_t(1) << 62) - 1;

    uint32_t FindPacket(int64_t sample) const;
    void CopyFrom(const CLumriVariableSamplePacketSizeMap& other);

    uint32_t capacity_ = 0;
    uint32_t entryCount_ = 0;
    uint32_t largestEntrySamples_ = 0;
    uint64_t totalBytes_ = 0;
    std::unique_ptr<Entry[]> entries_;
};

class KU_MODEL_API CLumriSampleMapIterator
{
public:
    CLumriSampleMapIterator(const CLumriAudioFormat* format, const CLumriSampleMap* map)
        : format_(format), map_(map)
    {
    }
    CLumriSampleMapIterator(const CLumriSampleMapIterator&) = default;
    CLumriSampleMapIterator& operator=(const CLumriSampleMapIterator&) = default;
    virtual ~CLumriSampleMapIterator() = default;

    void Init(uint64_t first, uint64_t end);
    bool MoreSamples();
    bool GetNextPacket(CLumriPacketIndex& out);

private:
    enum State : int32_t { kNotStarted = 0, kReady = 1, kPacketWaiting = 2, kDone = 3 };

    const CLumriAudioFormat* format_;
    const CLumriSampleMap* map_;
    uint64_t nextSample_ = 0;
    uint64_t endSample_ = 0;
    CLumriPacketIndex current_;
    int32_t state_ = kNotStarted;
};
