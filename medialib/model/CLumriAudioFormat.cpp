#include "CLumriAudioFormat.h"

#include <algorithm>
#include <cstring>

#include <boost/format.hpp>

namespace {

void StoreBytes(std::unique_ptr<uint8_t[]>& array, uint32_t& stored, const uint8_t* data,
                uint32_t length)
{
    array.reset();
    stored = 0;
    if (!data || length == 0)
        return;
    array.reset(new uint8_t[length]);
    std::memcpy(array.get(), data, length);
    stored = length;
}

uint32_t CopyBytesOut(const uint8_t* stored, uint32_t storedLength, uint8_t* buffer,
                      const uint32_t* length)
{
    if (buffer && length && stored)
        std::memcpy(buffer, stored, std::min(*length, storedLength));
    return storedLength;
}

bool SameBytes(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength)
{
    if (aLength != bLength)
        return false;
    return aLength == 0 || (a && b && std::memcmp(a, b, aLength) == 0);
}

} // namespace

// ---- plain format ----

CLumriAudioFormat::CLumriAudioFormat(const CLumriAudioFormat& other) : LumriAudioFormat()
{
    version = other.GetVersion();
    structureSize = other.GetStructureSize();
    flags = other.GetFlags();
    fourCC = other.GetFourCC();
    sampleCount = other.GetSampleCount();
    channelCount = other.GetChannelCount();
    bitsPerSample = other.GetBitsPerSample();
    samplesPerPack = other.GetSamplesPerPack();
    bytesPerPack = other.GetBytesPerPack();
    samplesPerSecond = other.GetSamplesPerSecond();
    firstSampleBitOffset = other.GetFirstSampleBitOffset();
    sampleBitPitch = other.GetSampleBitPitch();
    subSampleBitPitch = other.GetSubSampleBitPitch();
    startOffset = other.GetStartOffset();
    avgBitRate = other.GetAvgBitRate();
    maxBitRate = other.GetMaxBitRate();
    audioIsValid_ = other.GetAudioIsValid();
    StoreCodecData(other.GetAudioCodecData(), other.GetAudioCodecDataLength());
    StoreAuxData(other.GetAudioAuxData(), other.GetAudioAuxDataLength());
}

CLumriAudioFormat& CLumriAudioFormat::operator=(const CLumriAudioFormat& other)
{
    if (this == &other)
        return *this;
    version = other.version;
    structureSize = other.structureSize;
    audioIsValid_ = other.GetAudioIsValid();
    flags = other.GetFlags();
    SetFourCC(other.GetFourCC());
    // The stored count, not a view's answer.
    SetSampleCount(other.sampleCount);
    SetBitsPerSample(other.GetBitsPerSample());
    SetSamplesPerPack(other.GetSamplesPerPack());
    SetBytesPerPack(other.GetBytesPerPack());
    SetSamplesPerSecond(other.GetSamplesPerSecond());
    SetChannelCount(other.GetChannelCount());
    SetAudioCodecData(other.GetAudioCodecData(), other.GetAudioCodecDataLength());
    SetAudioAuxData(other.GetAudioAuxData(), other.GetAudioAuxDataLength());
    SetFirstSampleBitOffset(other.GetFirstSampleBitOffset());
    SetSampleBitPitch(other.GetSampleBitPitch());
    SetSubSampleBitPitch(other.GetSubSampleBitPitch());
    SetStartOffset(other.GetStartOffset());
    SetAvgBitRate(other.GetAvgBitRate());
    SetMaxBitRate(other.GetMaxBitRate());
    return *this;
}

void CLumriAudioFormat::CopyToOutputFormat(CLumriAudioFormat& out) const
{
    out = *this;
}

bool CLumriAudioFormat::IsEqual(const CLumriAudioFormat* other) const
{
    if (!other)
        return false;
    return version == other->version && structureSize == other->structureSize &&
           flags == other->flags &&
           SameBytes(codecData_.get(), codecDataLength_, other->codecData_.get(),
                     other->codecDataLength_) &&
           SameBytes(auxData_.get(), auxDataLength_, other->auxData_.get(), other->auxDataLength_);
}

void CLumriAudioFormat::StoreCodecData(const uint8_t* data, uint32_t length)
{
    StoreBytes(codecData_, codecDataLength_, data, length);
}

void CLumriAudioFormat::StoreAuxData(const uint8_t* data, uint32_t length)
{
    StoreBytes(auxData_, auxDataLength_, data, length);
}

uint32_t CLumriAudioFormat::GetAudioCodecData(uint8_t* buffer, uint32_t* length) const
{
    return CopyBytesOut(codecData_.get(), codecDataLength_, buffer, length);
}
const uint8_t* CLumriAudioFormat::GetAudioCodecData() const { return codecData_.get(); }
uint32_t CLumriAudioFormat::GetAudioCodecDataLength() const { return codecDataLength_; }
void CLumriAudioFormat::SetAudioCodecData(const uint8_t* data, uint32_t length)
{
    StoreCodecData(data, length);
}

uint32_t CLumriAudioFormat::GetAudioAuxData(uint8_t* buffer, uint32_t* length) const
{
    return CopyBytesOut(auxData_.get(), auxDataLength_, buffer, length);
}
const uint8_t* CLumriAudioFormat::GetAudioAuxData() const { return auxData_.get(); }
uint32_t CLumriAudioFormat::GetAudioAuxDataLength() const { return auxDataLength_; }
void CLumriAudioFormat::SetAudioAuxData(const uint8_t* data, uint32_t length)
{
    StoreAuxData(data, length);
}

float CLumriAudioFormat::GetDuration() const
{
    const uint32_t rate = GetSamplesPerSecond();
    if (rate == 0)
        return 0.0f;
    const uint64_t samples =
        GetSampleCount() - static_cast<uint64_t>(static_cast<int64_t>(GetStartOffset()));
    return static_cast<float>(static_cast<double>(samples) / rate);
}

std::string CLumriAudioFormat::GetInternalCodecString() const
{
    switch (GetAudioCodecFlag()) {
    case kCodecNone: return "Unknown";
    case kCodecPcm: return "PCM";
    case kCodecMuLaw: return "muLAW";
    case kCodecALaw: return "ALAW";
    case kCodecAc3: return "AC3";
    case kCodecTwos: return "TWOS";
    case kCodecSowt: return "SOWT";
    case kCodecM2t: return "M2T";
    case kCodecDv: return "DV";
    case kCodecAac: return "AAC";
    case kCodecFloat: return "FLOAT";
    default: return "invalid";
    }
}

std::string CLumriAudioFormat::GetCodecString() const
{
    switch (GetAudioCodecFlag()) {
    case kCodecPcm:
    case kCodecTwos:
    case kCodecSowt:
    case kCodecDv: return "PCM";
    case kCodecMuLaw: return "muLAW";
    case kCodecALaw: return "ALAW";
    case kCodecAc3: return "AC3";
    case kCodecM2t: return "M2T";
    case kCodecAac: return "AAC";
    case kCodecFloat: return "PCM (FLOAT)";
    default: return " ";
    }
}

std::string CLumriAudioFormat::toString() const
{
    std::string s = (boost::format("%-16s: %15s\r\n") % "Format/Codec" % GetInternalCodecString()).str();
    const std::pair<const char*, uint64_t> numbers[] = {
        {"Channel Count", GetChannelCount()},      {"Bits/Sample", GetBitsPerSample()},
        {"Samples/Pack", GetSamplesPerPack()},     {"Bytes/Pack", GetBytesPerPack()},
        {"Samples/Sec", GetSamplesPerSecond()},    {"1st Bit Offset", GetFirstSampleBitOffset()},
        {"Bit Pitch", GetSampleBitPitch()},        {"SampleCount", GetSampleCount()}};
    for (const auto& n : numbers)
        s += (boost::format("%-16s: %15d\r\n") % n.first % n.second).str();
    s += (boost::format("%-16s: %15.2f\r\n") % "Duration (sec)" % GetDuration()).str();
    // Boost.Format prints an integer whole even under a floating directive.
    s += (boost::format("%-16s: %15.2f\r\n") % "Max Bitrate" % GetMaxBitRate()).str();
    s += (boost::format("%-16s: %15.2f\r\n") % "Avg Bitrate" % GetAvgBitRate()).str();
    return s;
}

std::string CLumriAudioFormat::toCsvTitleString()
{
    std::string s;
    for (const char* title : {"Fmt/Codec", "Channels", "Bits/Samp", "Samp/Pack", "Bytes/Pack",
                              "Samp/Sec", "FirstOff", "BitPitch", "Samples", "Sec"})
        s += (boost::format(", %s") % title).str();
    return s;
}

std::string CLumriAudioFormat::toCsvEmptyString()
{
    std::string s;
    for (int i = 0; i < 10; ++i)
        s += (boost::format(", %s") % " ").str();
    return s;
}

std::string CLumriAudioFormat::toCsvString() const
{
    std::string s = (boost::format(", %s") % GetInternalCodecString()).str();
    for (uint64_t v : {uint64_t(GetChannelCount()), uint64_t(GetBitsPerSample()),
                       uint64_t(GetSamplesPerPack()), uint64_t(GetBytesPerPack()),
                       uint64_t(GetSamplesPerSecond()), uint64_t(GetFirstSampleBitOffset()),
                       uint64_t(GetSampleBitPitch()), GetSampleCount()})
        s += (boost::format(", %d") % v).str();
    s += (boost::format(", %1.2f") % GetDuration()).str();
    return s;
}

// ---- overrides view ----

CLumriAudioFormatOverrides::CLumriAudioFormatOverrides(CLumriAudioFormat* delegate, uint64_t mask)
    : delegate_(delegate), mask_(mask)
{
}

CLumriAudioFormatOverrides::CLumriAudioFormatOverrides(const CLumriAudioFormatOverrides& other)
    : CLumriAudioFormat(CLumriAudioFormat()), delegate_(other.delegate_), mask_(other.mask_)
{
}

CLumriAudioFormatOverrides&
CLumriAudioFormatOverrides::operator=(const CLumriAudioFormatOverrides& other)
{
    if (this == &other)
        return *this;
    delegate_ = other.delegate_;
    mask_ = other.mask_;
    const uint64_t m = mask_;
    if (m & kSampleType) _setSampleTypeFlag(other.GetSampleTypeFlag());
    if (m & kAudioCodec) _setAudioCodecFlag(other.GetAudioCodecFlag());
    if (m & kSampleCount) _setSampleCount(other.GetSampleCount());
    if (m & kChannelCount) _setChannelCount(other.GetChannelCount());
    if (m & kBitsPerSample) _setBitsPerSample(other.GetBitsPerSample());
    if (m & kSamplesPerSecond) _setSamplesPerSecond(other.GetSamplesPerSecond());
    if (m & kSamplesPerPack) _setSamplesPerPack(other.GetSamplesPerPack());
    if (m & kBytesPerPack) _setBytesPerPack(other.GetBytesPerPack());
    if (m & kFirstSampleBitOffset) _setFirstSampleBitOffset(other.GetFirstSampleBitOffset());
    if (m & kSampleBitPitch) _setSampleBitPitch(other.GetSampleBitPitch());
    if (m & kSubSampleBitPitch) _setSubSampleBitPitch(other.GetSubSampleBitPitch());
    if (m & kStartOffset) _setStartOffset(other.GetStartOffset());
    if (m & kAvgBitRate) _setAvgBitRate(other.GetAvgBitRate());
    if (m & kMaxBitRate) _setMaxBitRate(other.GetMaxBitRate());
    if (m & kCodecData) StoreCodecData(other.GetAudioCodecData(), other.GetAudioCodecDataLength());
    if (m & kAuxData) StoreAuxData(other.GetAudioAuxData(), other.GetAudioAuxDataLength());
    return *this;
}

void CLumriAudioFormatOverrides::CopyToOutputFormat(CLumriAudioFormat& out) const
{
    if (delegate_)
        out = *delegate_;
    else
        CLumriAudioFormat::CopyToOutputFormat(out);
}

bool CLumriAudioFormatOverrides::IsEqual(const CLumriAudioFormat* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    return GetSampleTypeFlag() == other->GetSampleTypeFlag() &&
           GetAudioCodecFlag() == other->GetAudioCodecFlag() &&
           GetChannelCount() == other->GetChannelCount() &&
           GetBitsPerSample() == other->GetBitsPerSample() &&
           GetSamplesPerSecond() == other->GetSamplesPerSecond() &&
           GetSamplesPerPack() == other->GetSamplesPerPack() &&
           GetBytesPerPack() == other->GetBytesPerPack() &&
           GetSampleBitPitch() == other->GetSampleBitPitch() &&
           SameBytes(GetAudioCodecData(), GetAudioCodecDataLength(), other->GetAudioCodecData(),
                     other->GetAudioCodecDataLength()) &&
           SameBytes(GetAudioAuxData(), GetAudioAuxDataLength(), other->GetAudioAuxData(),
                     other->GetAudioAuxDataLength());
}

uint32_t CLumriAudioFormatOverrides::GetAudioCodecData(uint8_t* buffer, uint32_t* length) const
{
    return Own(kCodecData) ? CLumriAudioFormat::GetAudioCodecData(buffer, length)
                           : delegate_->GetAudioCodecData(buffer, length);
}
const uint8_t* CLumriAudioFormatOverrides::GetAudioCodecData() const
{
    return Own(kCodecData) ? CLumriAudioFormat::GetAudioCodecData() : delegate_->GetAudioCodecData();
}
uint32_t CLumriAudioFormatOverrides::GetAudioCodecDataLength() const
{
    return Own(kCodecData) ? CLumriAudioFormat::GetAudioCodecDataLength()
                           : delegate_->GetAudioCodecDataLength();
}
void CLumriAudioFormatOverrides::SetAudioCodecData(const uint8_t* data, uint32_t length)
{
    if (Own(kCodecData))
        StoreCodecData(data, length);
    else
        delegate_->SetAudioCodecData(data, length);
}
uint32_t CLumriAudioFormatOverrides::GetAudioAuxData(uint8_t* buffer, uint32_t* length) const
{
    return Own(kAuxData) ? CLumriAudioFormat::GetAudioAuxData(buffer, length)
                         : delegate_->GetAudioAuxData(buffer, length);
}
const uint8_t* CLumriAudioFormatOverrides::GetAudioAuxData() const
{
    return Own(kAuxData) ? CLumriAudioFormat::GetAudioAuxData() : delegate_->GetAudioAuxData();
}
uint32_t CLumriAudioFormatOverrides::GetAudioAuxDataLength() const
{
    return Own(kAuxData) ? CLumriAudioFormat::GetAudioAuxDataLength()
                         : delegate_->GetAudioAuxDataLength();
}
void CLumriAudioFormatOverrides::SetAudioAuxData(const uint8_t* data, uint32_t length)
{
    if (Own(kAuxData))
        StoreAuxData(data, length);
    else
        delegate_->SetAudioAuxData(data, length);
}

// The validity flag, FourCC and block align always come from the viewed
// format (the view's own values when it has none).
bool CLumriAudioFormatOverrides::GetAudioIsValid() const
{
    return delegate_ ? delegate_->GetAudioIsValid() : CLumriAudioFormat::GetAudioIsValid();
}
uint32_t CLumriAudioFormatOverrides::GetFourCC() const
{
    return delegate_ ? delegate_->GetFourCC() : CLumriAudioFormat::GetFourCC();
}
uint32_t CLumriAudioFormatOverrides::GetBlockAlign() const
{
    return delegate_ ? delegate_->GetBlockAlign() : CLumriAudioFormat::GetBlockAlign();
}

#define KU_OVERRIDE_GETTER(Type, Name, Bit)                                                      \
    Type CLumriAudioFormatOverrides::Name() const                                                \
    {                                                                                            \
        return Own(Bit) ? CLumriAudioFormat::Name() : delegate_->Name();                         \
    }
#define KU_OVERRIDE_SETTER(Type, Name, Bit)                                                      \
    void CLumriAudioFormatOverrides::Name(Type v)                                                \
    {                                                                                            \
        if (Own(Bit))                                                                            \
            CLumriAudioFormat::Name(v);                                                          \
    }

KU_OVERRIDE_GETTER(uint64_t, GetFlags, kFlags)
KU_OVERRIDE_GETTER(uint64_t, GetSampleTypeFlag, kSampleType)
KU_OVERRIDE_GETTER(uint64_t, GetAudioCodecFlag, kAudioCodec)
KU_OVERRIDE_GETTER(uint64_t, GetSampleCount, kSampleCount)
KU_OVERRIDE_GETTER(uint32_t, GetChannelCount, kChannelCount)
KU_OVERRIDE_GETTER(uint32_t, GetBitsPerSample, kBitsPerSample)
KU_OVERRIDE_GETTER(uint32_t, GetSamplesPerSecond, kSamplesPerSecond)
KU_OVERRIDE_GETTER(uint32_t, GetSamplesPerPack, kSamplesPerPack)
KU_OVERRIDE_GETTER(uint32_t, GetBytesPerPack, kBytesPerPack)
KU_OVERRIDE_GETTER(uint32_t, GetFirstSampleBitOffset, kFirstSampleBitOffset)
KU_OVERRIDE_GETTER(uint32_t, GetSampleBitPitch, kSampleBitPitch)
KU_OVERRIDE_GETTER(uint32_t, GetAvgBitRate, kAvgBitRate)
KU_OVERRIDE_GETTER(uint32_t, GetMaxBitRate, kMaxBitRate)

KU_OVERRIDE_SETTER(uint64_t, SetSampleTypeFlag, kSampleType)
KU_OVERRIDE_SETTER(uint64_t, SetAudioCodecFlag, kAudioCodec)
KU_OVERRIDE_SETTER(uint64_t, SetSampleCount, kSampleCount)
KU_OVERRIDE_SETTER(uint32_t, SetChannelCount, kChannelCount)
KU_OVERRIDE_SETTER(uint32_t, SetBitsPerSample, kBitsPerSample)
KU_OVERRIDE_SETTER(uint32_t, SetSamplesPerPack, kSamplesPerPack)
KU_OVERRIDE_SETTER(uint32_t, SetBytesPerPack, kBytesPerPack)
KU_OVERRIDE_SETTER(uint32_t, SetSamplesPerSecond, kSamplesPerSecond)
KU_OVERRIDE_SETTER(uint32_t, SetFirstSampleBitOffset, kFirstSampleBitOffset)
KU_OVERRIDE_SETTER(uint32_t, SetSampleBitPitch, kSampleBitPitch)

#undef KU_OVERRIDE_GETTER
#undef KU_OVERRIDE_SETTER
