#include "model/riff/AviStreams.h"

#include <algorithm>
#include <string>

#include "CLumriAudioFormat.h"
#include "CLumriVideoFormat.h"
#include "model/riff/RiffElements.h"

namespace {

constexpr uint32_t Big(const char (&t)[5])
{
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint8_t(t[3]);
}

uint32_t Swap(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

void SetLowFlags(CLumriVideoFormat& format, uint32_t bits)
{
    format.SetFlags(static_cast<uint32_t>((format.GetFlags() & ~uint64_t(0x1FFFF)) | bits));
}

void SetSizes(CLumriVideoFormat& format, uint32_t width, uint32_t height)
{
    format.SetContentSizeX(width);
    format.SetContentSizeY(height);
    format.SetScreenSizeX(width);
    format.SetScreenSizeY(height);
    format.SetSourceSizeX(width);
    format.SetSourceSizeY(height);
    format.SetDestinationSizeX(width);
    format.SetDestinationSizeY(height);
}

double Rate(const CLumriVideoFormat& format)
{
    return format.GetFPSDenominator() ? double(format.GetFPSNumerator()) / format.GetFPSDenominator() : 0;
}

} // namespace

uint32_t DVAudioBitsPerSample(uint32_t word)
{
    const uint32_t qu = (word >> 24) & 7;
    return qu == 2 ? 20 : qu == 1 ? 12 : 16;
}

uint32_t DVAudioSampleRate(uint32_t word)
{
    const uint32_t smp = (word >> 27) & 7;
    return smp == 2 ? 32000 : smp == 1 ? 44100 : 48000;
}

uint32_t DVAudioSamplesPerFrame(uint32_t word)
{
    const uint32_t size = word & 0x3F;
    return size == 20 ? 1600 : size == 22 ? 1602 : size == 24 ? 1920 : 0;
}

bool IsDVAudioStereo(uint32_t first, uint32_t second)
{
    return ((first >> 8) & 0xF) == 0 && ((second >> 8) & 0xF) == 1;
}

void VideoFormatFromFourCC(uint32_t f, uint32_t bitCount, CLumriVideoFormat& format)
{
    if (f == 0 && bitCount != 0)
    {
        SetLowFlags(format, 0x500B);
        if (bitCount == 24 || bitCount == 32)
        {
            format.SetFourCC(bitCount == 24 ? 0x42475233 : 0x42475241);
            format.SetBitDepth(8);
        }
        // The row stride in pixels (rows are padded to 32 bits).
        if (bitCount >= 8)
        {
            const uint64_t strideBytes = (uint64_t(format.GetContentSizeX()) * bitCount + 31) / 32 * 4;
            format.SetContentSizeX(static_cast<uint32_t>(strideBytes / (bitCount / 8)));
        }
    }
    else if (f == Big("DV25") || f == Big("dv25"))
    {
        SetLowFlags(format, 0x1082A);
        format.SetScreenAspectX(4);
        format.SetScreenAspectY(3);
        format.SetAvgBitRate(25000000);
        format.SetMaxBitRate(25000000);
        format.SetBitDepth(8);
    }
    else if (f == Big("DVSD") || f == Big("dvsd") || f == Big("dsvd") || f == Big("DVCP") || f == Big("dvcp") ||
             f == Big("DVC ") || f == Big("dvc "))
    {
        const bool sixty = Rate(format) > 26;
        SetLowFlags(format, sixty ? 0x1082A : 0xC82A);
        SetSizes(format, 720, sixty ? 480 : 576);
        format.SetScreenAspectX(4);
        format.SetScreenAspectY(3);
        format.SetAvgBitRate(25000000);
        format.SetMaxBitRate(25000000);
        format.SetBitDepth(8);
    }
    else if (f == Big("DVHD") || f == Big("dvhd"))
    {
        format.SetCodec(CLumriVideoFormat::kCodecHdv25);
        format.SetBitDepth(8);
    }
    else if (f == Big("I420") || f == Big("IYUV") || f == Big("NV12") || f == Big("YV12"))
    {
        SetLowFlags(format, 0xC80B);
        format.SetBitDepth(8);
    }
    else if (f == Big("UYVY") || f == Big("YUYV") || f == Big("V210") || f == Big("v210"))
    {
        SetLowFlags(format, 0x880B);
        format.SetBitDepth(f == Big("V210") || f == Big("v210") ? 10 : 8);
    }
    else if (f != 0)
    {
        format.SetCodec(CLumriVideoFormat::kCodecUnknown);
    }
    if (format.GetFourCC() == 0)
        format.SetFourCC(f);
}

void CZtLumriSTRHElement::FillVideoFormat(CLumriVideoFormat& format)
{
    CZtLumriSTRHElement& strh = *this;
    strh.GetChildren();
    format.SetFPSNumerator(strh.DataU32(32));
    format.SetFPSDenominator(strh.DataU32(28));
    format.SetScan(CLumriVideoFormat::kScanUpperFirst);
    SetSizes(format, static_cast<uint32_t>(int16_t(strh.DataU16(60))), static_cast<uint32_t>(int16_t(strh.DataU16(62))));
    VideoFormatFromFourCC(Swap(strh.DataU32(12)), 0, format);
}

void CZtLumriSTRFElement::FillVideoFormat(CLumriVideoFormat& format)
{
    CZtLumriSTRFElement& strf = *this;
    strf.GetChildren();
    const uint32_t width = strf.DataU32(4);
    const uint32_t height = strf.DataU32(8);
    SetSizes(format, width, height);
    if (format.GetBitDepth() == 0)
        format.SetBitDepth(8);
    if (format.GetCodec() == 0)
        VideoFormatFromFourCC(Swap(strf.DataU32(16)), strf.DataU16(14), format);
    if (format.GetScreenAspectX() == 0 || format.GetScreenAspectY() == 0)
    {
        if (height == 480 || height == 486 || height == 576)
        {
            format.SetScreenAspectX(4);
            format.SetScreenAspectY(3);
        }
        else if (height == 1080)
        {
            format.SetScreenAspectX(16);
            format.SetScreenAspectY(9);
            format.SetPixelAspectRatio(1, 1);
        }
        else
        {
            format.SetScreenAspectX(width);
            format.SetScreenAspectY(height);
        }
    }
}

void CZtLumriSTRFElement::FillAudioFormat(CLumriAudioFormat& format, uint32_t streamType)
{
    CZtLumriSTRFElement& strf = *this;
    strf.GetChildren();
    if (streamType == RiffId("auds"))
    {
        const uint16_t tag = strf.DataU16(0);
        if (tag == 1)
        {
            format.SetAudioCodecFlag(CLumriAudioFormat::kCodecPcm);
            format.SetSampleTypeFlag(0x200);
        }
        else
        {
            format.SetAudioCodecFlag(CLumriAudioFormat::kCodecNone);
            format.SetFourCC(tag);
        }
        format.SetChannelCount(strf.DataU16(2));
        format.SetBitsPerSample(strf.DataU16(14));
        format.SetSamplesPerPack(strf.DataU16(2));
        format.SetBytesPerPack(strf.DataU16(12));
        format.SetSamplesPerSecond(strf.DataU32(4));
        format.SetSampleBitPitch(uint32_t(strf.DataU16(14)) * strf.DataU16(2));
    }
    else if (streamType == RiffId("iavs"))
    {
        const uint32_t source = strf.DataU32(0);
        format.SetAudioCodecFlag(CLumriAudioFormat::kCodecDv);
        format.SetSampleTypeFlag(0x200);
        format.SetSamplesPerSecond(DVAudioSampleRate(source));
        format.SetBitsPerSample(DVAudioBitsPerSample(source));
        if (IsDVAudioStereo(source, strf.DataU32(8)))
        {
            const std::string& dvinfo = strf.GetData();
            format.SetAudioCodecData(reinterpret_cast<const uint8_t*>(dvinfo.data()),
                                     static_cast<uint32_t>(std::min<size_t>(dvinfo.size(), 32)));
            format.SetChannelCount(2);
            format.SetSamplesPerPack(2);
            format.SetBytesPerPack(4);
        }
        else
        {
            format.SetAudioCodecFlag(CLumriAudioFormat::kCodecNone);
            format.SetChannelCount(0);
            format.SetSamplesPerPack(1);
            format.SetBytesPerPack(2);
        }
        format.SetSampleBitPitch(format.GetBitsPerSample() * format.GetChannelCount());
    }
}
