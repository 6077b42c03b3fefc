// The description of one audio stream: codec, channel layout, the geometry
// of its samples inside the stored packets, counts and rates; and
// (CLumriAudioFormatOverrides) a view of another format in which chosen
// fields take the view's own values.
#pragma once

#include "ModelApi.h"

#include <cstdint>
#include <memory>
#include <string>

struct LumriAudioFormat
{
    uint32_t version = 5;
    uint32_t structureSize = 80;
    uint64_t flags = 0;
    uint32_t fourCC = 0x2D2D2D2D;   // "----"
    uint64_t sampleCount = 0;
    uint32_t channelCount = 0;
    uint32_t bitsPerSample = 0;
    uint32_t samplesPerPack = 0;
    uint32_t bytesPerPack = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t firstSampleBitOffset = 0;
    uint32_t sampleBitPitch = 0;
    uint32_t subSampleBitPitch = 0;
    int32_t startOffset = 0;
    uint32_t avgBitRate = 0;
    uint32_t maxBitRate = 0;
};

class KU_MODEL_API CLumriAudioFormat : protected LumriAudioFormat
{
public:
    static constexpr uint64_t kSampleTypeMask = 0xF00;
    static constexpr uint64_t kAudioCodecMask = 0x1F000;
    enum AudioCodec : uint64_t {
        kCodecNone = 0,
        kCodecPcm = 0x1000,
        kCodecMuLaw = 0x2000,
        kCodecALaw = 0x3000,
        kCodecAc3 = 0x4000,
        kCodecTwos = 0x5000,
        kCodecSowt = 0x6000,
        kCodecM2t = 0x7000,
        kCodecDv = 0x8000,
        kCodecAac = 0xA000,
        kCodecFloat = 0xB000,
    };

    CLumriAudioFormat() = default;
    CLumriAudioFormat(const CLumriAudioFormat& other);
    CLumriAudioFormat& operator=(const CLumriAudioFormat& other);
    virtual ~CLumriAudioFormat() = default;

    virtual void CopyToOutputFormat(CLumriAudioFormat& out) const;
    virtual bool IsEqual(const CLumriAudioFormat* other) const;
    virtual uint32_t GetAudioCodecData(uint8_t* buffer, uint32_t* length) const;
    virtual const uint8_t* GetAudioCodecData() const;
    virtual uint32_t GetAudioCodecDataLength() const;
    virtual void SetAudioCodecData(const uint8_t* data, uint32_t length);
    virtual uint32_t GetAudioAuxData(uint8_t* buffer, uint32_t* length) const;
    virtual const uint8_t* GetAudioAuxData() const;
    virtual uint32_t GetAudioAuxDataLength() const;
    virtual void SetAudioAuxData(const uint8_t* data, uint32_t length);
    virtual uint32_t GetVersion() const { return version; }
    virtual uint32_t GetStructureSize() const { return structureSize; }
    virtual bool GetAudioIsValid() const { return audioIsValid_; }
    virtual uint64_t GetFlags() const { return flags; }
    virtual uint64_t GetSampleTypeFlag() const { return flags & kSampleTypeMask; }
    virtual uint64_t GetAudioCodecFlag() const { return flags & kAudioCodecMask; }
    virtual uint32_t GetFourCC() const { return fourCC; }
    virtual uint64_t GetSampleCount() const { return sampleCount; }
    virtual uint32_t GetChannelCount() const { return channelCount; }
    virtual uint32_t GetBitsPerSample() const { return bitsPerSample; }
    virtual uint32_t GetSamplesPerSecond() const { return samplesPerSecond; }
    virtual uint32_t GetSamplesPerPack() const { return samplesPerPack; }
    virtual uint32_t GetBytesPerPack() const { return bytesPerPack; }
    virtual uint32_t GetFirstSampleBitOffset() const { return firstSampleBitOffset; }
    virtual uint32_t GetSampleBitPitch() const { return sampleBitPitch; }
    virtual uint32_t GetSubSampleBitPitch() const { return subSampleBitPitch; }
    virtual int32_t GetStartOffset() const { return startOffset; }
    virtual uint32_t GetAvgBitRate() const { return avgBitRate; }
    virtual uint32_t GetMaxBitRate() const { return maxBitRate; }
    virtual uint32_t GetBlockAlign() const { return sampleBitPitch / 8; }
    virtual void SetSampleTypeFlag(uint64_t v) { _setSampleTypeFlag(v); }
    virtual void SetAudioCodecFlag(uint64_t v) { _setAudioCodecFlag(v); }
    virtual void SetFourCC(uint32_t v) { fourCC = v; }
    virtual void SetAudioIsValid(bool v) { audioIsValid_ = v; }
    virtual void SetSampleCount(uint64_t v) { sampleCount = v; }
    virtual void SetChannelCount(uint32_t v) { channelCount = v; }
    virtual void SetBitsPerSample(uint32_t v) { bitsPerSample = v; }
    virtual void SetSamplesPerPack(uint32_t v) { samplesPerPack = v; }
    virtual void SetBytesPerPack(uint32_t v) { bytesPerPack = v; }
    virtual void SetSamplesPerSecond(uint32_t v) { samplesPerSecond = v; }
    virtual void SetFirstSampleBitOffset(uint32_t v) { firstSampleBitOffset = v; }
    virtual void SetSampleBitPitch(uint32_t v) { sampleBitPitch = v; }
    virtual void SetSubSampleBitPitch(uint32_t v) { subSampleBitPitch = v; }
    virtual void SetStartOffset(int32_t v) { startOffset = v; }
    virtual void SetAvgBitRate(uint32_t v) { avgBitRate = v; }
    virtual void SetMaxBitRate(uint32_t v) { maxBitRate = v; }

    float GetDuration() const;
    std::string GetCodecString() const;
    std::string GetInternalCodecString() const;
    std::string toString() const;
    std::string toCsvString() const;
    static std::string toCsvTitleString();
    static std::string toCsvEmptyString();

protected:
    void _setVersion(uint32_t v) { version = v; }
    void _setStructureSize(uint32_t v) { structureSize = v; }
    void _setFlags(uint64_t v) { flags = v; }
    void _setAudioCodecFlag(uint64_t v) { flags = (flags & ~kAudioCodecMask) | (v & kAudioCodecMask); }
    void _setSampleTypeFlag(uint64_t v) { flags = (flags & ~kSampleTypeMask) | (v & kSampleTypeMask); }
    void _setFourCC(uint32_t v) { fourCC = v; }
    void _setAudioIsValid(bool v) { audioIsValid_ = v; }
    void _setSampleCount(uint64_t v) { sampleCount = v; }
    void _setChannelCount(uint32_t v) { channelCount = v; }
    void _setBitsPerSample(uint32_t v) { bitsPerSample = v; }
    void _setSamplesPerPack(uint32_t v) { samplesPerPack = v; }
    void _setBytesPerPack(uint32_t v) { bytesPerPack = v; }
    void _setSamplesPerSecond(uint32_t v) { samplesPerSecond = v; }
    void _setFirstSampleBitOffset(uint32_t v) { firstSampleBitOffset = v; }
    void _setSampleBitPitch(uint32_t v) { sampleBitPitch = v; }
    void _setSubSampleBitPitch(uint32_t v) { subSampleBitPitch = v; }
    void _setStartOffset(int32_t v) { startOffset = v; }
    void _setAvgBitRate(uint32_t v) { avgBitRate = v; }
    void _setMaxBitRate(uint32_t v) { maxBitRate = v; }

    // The bytes this object stores itself, whatever a view answers.
    void StoreCodecData(const uint8_t* data, uint32_t length);
    void StoreAuxData(const uint8_t* data, uint32_t length);

private:
    bool audioIsValid_ = true;
    std::unique_ptr<uint8_t[]> codecData_;
    uint32_t codecDataLength_ = 0;
    std::unique_ptr<uint8_t[]> auxData_;
    uint32_t auxDataLength_ = 0;
};

class KU_MODEL_API CLumriAudioFormatOverrides : public CLumriAudioFormat
{
public:
    enum OverrideBits : uint64_t {
        kCodecData = 0x1,
        kFlags = 0x2,
        kSampleType = 0x10,
        kAudioCodec = 0x20,
        kSampleCount = 0x40,
        kChannelCount = 0x80,
        kBitsPerSample = 0x100,
        kSamplesPerPack = 0x200,
        kBytesPerPack = 0x400,
        kSamplesPerSecond = 0x800,
        kFirstSampleBitOffset = 0x1000,
        kSampleBitPitch = 0x2000,
        kSubSampleBitPitch = 0x4000,
        kStartOffset = 0x8000,
        kAvgBitRate = 0x10000,
        kMaxBitRate = 0x20000,
        kAuxData = 0x40000,
    };
    // One channel of an interleaved stream presented as a stream of its own.
    static constexpr uint64_t kSingleChannelMask = kChannelCount | kSamplesPerPack |
                                                   kFirstSampleBitOffset;

    CLumriAudioFormatOverrides() = default;
    CLumriAudioFormatOverrides(CLumriAudioFormat* delegate, uint64_t mask);
    CLumriAudioFormatOverrides(const CLumriAudioFormatOverrides& other);
    CLumriAudioFormatOverrides& operator=(const CLumriAudioFormatOverrides& other);

    CLumriAudioFormat* GetDelegate() const { return delegate_; }
    uint64_t GetOverrideMask() const { return mask_; }

    void CopyToOutputFormat(CLumriAudioFormat& out) const override;
    bool IsEqual(const CLumriAudioFormat* other) const override;
    uint32_t GetAudioCodecData(uint8_t* buffer, uint32_t* length) const override;
    const uint8_t* GetAudioCodecData() const override;
    uint32_t GetAudioCodecDataLength() const override;
    void SetAudioCodecData(const uint8_t* data, uint32_t length) override;
    uint32_t GetAudioAuxData(uint8_t* buffer, uint32_t* length) const override;
    const uint8_t* GetAudioAuxData() const override;
    uint32_t GetAudioAuxDataLength() const override;
    void SetAudioAuxData(const uint8_t* data, uint32_t length) override;
    bool GetAudioIsValid() const override;
    uint64_t GetFlags() const override;
    uint64_t GetSampleTypeFlag() const override;
    uint64_t GetAudioCodecFlag() const override;
    uint32_t GetFourCC() const override;
    uint64_t GetSampleCount() const override;
    uint32_t GetChannelCount() const override;
    uint32_t GetBitsPerSample() const override;
    uint32_t GetSamplesPerSecond() const override;
    uint32_t GetSamplesPerPack() const override;
    uint32_t GetBytesPerPack() const override;
    uint32_t GetFirstSampleBitOffset() const override;
    uint32_t GetSampleBitPitch() const override;
    uint32_t GetAvgBitRate() const override;
    uint32_t GetMaxBitRate() const override;
    uint32_t GetBlockAlign() const override;
    void SetSampleTypeFlag(uint64_t v) override;
    void SetAudioCodecFlag(uint64_t v) override;
    void SetSampleCount(uint64_t v) override;
    void SetChannelCount(uint32_t v) override;
    void SetBitsPerSample(uint32_t v) override;
    void SetSamplesPerPack(uint32_t v) override;
    void SetBytesPerPack(uint32_t v) override;
    void SetSamplesPerSecond(uint32_t v) override;
    void SetFirstSampleBitOffset(uint32_t v) override;
    void SetSampleBitPitch(uint32_t v) override;

protected:
    void SetDelegate(CLumriAudioFormat* delegate) { delegate_ = delegate; }
    void SetOverrideMask(uint64_t mask) { mask_ = mask; }

private:
    bool Own(uint64_t bit) const { return (mask_ & bit) != 0 || delegate_ == nullptr; }

    CLumriAudioFormat* delegate_ = nullptr;   // not owned
    uint64_t mask_ = 0;
};
