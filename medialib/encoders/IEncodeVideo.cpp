#include "encoders/IEncodeVideo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

HRESULT IEncodeVideo::GetOutputBufferRequirements(uint32_t& size, uint32_t& alignment, uint32_t& count)
{
    count = 2;
    return GetOutputBufferSize(size, alignment);
}

HRESULT IEncodeVideo::GetEncodedFrame(EncodedFrame& frame)
{
    frame.extraData = 0;
    frame.extraSize = 0;
    int size = 0;
    int type = 0;
    const HRESULT hr = GetEncodedFrameData(frame.data, size, type);
    frame.size = static_cast<uint32_t>(size);
    frame.pictureType = static_cast<uint32_t>(type);
    return hr;
}

const char* IEncodeVideo::GetPresetPrefix()
{
    return "";
}

HRESULT IEncodeVideo::GetPresetGrammar(const EncoderSettings&, std::string&)
{
    return KU_E_NOTIMPL;
}

HRESULT IEncodeVideo::GetPresetName(const EncoderSettings&, std::string&)
{
    return KU_E_NOTIMPL;
}

HRESULT IEncodeVideo::FindPresetByName(const std::string&, EncoderSettings&, int&)
{
    return KU_E_NOTIMPL;
}

std::string FrameRateLabel(double framesPerSecond, bool interlaced)
{
    const double rate = interlaced ? framesPerSecond * 2 : framesPerSecond;
    char text[64];
    // Whole when it prints the same with two decimals as without.
    const double rounded = std::round(rate * 100) / 100;
    if (std::fabs(rounded - std::round(rounded)) < 1e-9)
        std::snprintf(text, sizeof text, "%2.0f", rounded);
    else
        std::snprintf(text, sizeof text, "%2.2f", rate);
    return std::string(text) + (interlaced ? "i" : "p");
}

bool ParseFrameRateLabel(const std::string& label, double& framesPerSecond, bool& interlaced)
{
    if (label.size() < 2)
        return false;
    const char last = label.back();
    if (last != 'i' && last != 'p')
        return false;
    const std::string number = label.substr(0, label.size() - 1);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || *end != '\0')
        return false;
    interlaced = last == 'i';
    framesPerSecond = interlaced ? value / 2 : value;
    return true;
}
