#include "decoders/Mpeg2SequenceHeader.h"

#include <cmath>

#include "model/ReadBitStream.h"

HRESULT Mpeg2AspectRatio(uint32_t code, uint32_t a, uint32_t b, uint32_t* numerator, uint32_t* denominator)
{
    uint32_t n = 0, d = 0;
    auto special = [&](uint32_t& sn, uint32_t& sd) {
        const bool wide = a == 720 || a == 704;
        if (wide && b >= 480 && b <= 486)
            sn = 10, sd = 11;
        else if (wide && b == 576)
            sn = 59, sd = 54;
        else if (a == 352 && b == 240)
            sn = 10, sd = 11;
        else if (a == 352 && b == 288)
            sn = 59, sd = 54;
        else if (a == 352 && b == 480)
            sn = 20, sd = 11;
        else if (a == 352 && b == 576)
            sn = 118, sd = 54;
        else
            return false;
        return true;
    };
    switch (code)
    {
    case 1: n = 1, d = 1; break;
    case 2:
        if (!special(n, d))
            n = 4 * b, d = 3 * a;
        break;
    case 3:
        if (special(n, d))
            n *= 4, d *= 3;
        else
            n = 16 * b, d = 9 * a;
        break;
    case 4: n = 221 * b, d = 100 * a; break;
    default:
        if (numerator)
            *numerator = 0;
        if (denominator)
            *denominator = 0;
        return KU_E_FAIL;
    }
    if (numerator)
        *numerator = n;
    if (denominator)
        *denominator = d;
    return KU_S_OK;
}

HRESULT Mpeg2FrameRate(uint32_t code, uint64_t* numerator, uint32_t* denominator)
{
    static const uint32_t rates[9][2] = {{0, 0},       {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001},
                                         {30, 1},      {50, 1},       {60000, 1001}, {60, 1}};
    if (code < 1 || code > 8)
        return KU_E_FAIL;
    if (numerator)
        *numerator = rates[code][0];
    if (denominator)
        *denominator = rates[code][1];
    return KU_S_OK;
}

HRESULT Mpeg2SequenceHeader::Parse(const uint8_t* data, uint32_t length)
{
    MemoryReadBitStream bits;
    HRESULT hr = bits.Attach(data, length);
    if (hr < 0)
        return hr;
    uint32_t v = 0;
    auto read = [&](uint32_t n) {
        hr = bits.ReadBits(&v, n);
        return hr >= 0;
    };
    uint32_t code = 0;
    if (bits.ReadUInt32BE(&code) < 0 || code != 0x000001B3)
        return KU_E_FAIL;
    if (!read(12))
        return hr;
    width = v;
    if (!read(12))
        return hr;
    height = v;
    if (!read(4))
        return hr;
    if (Mpeg2AspectRatio(v, width, height, &aspectNumerator, &aspectDenominator) < 0)
        return KU_E_FAIL;
    if (!read(4))
        return hr;
    if (Mpeg2FrameRate(v, &frameRateNumerator, &frameRateDenominator) < 0)
        return KU_E_FAIL;
    frameRate = static_cast<double>(frameRateNumerator) / frameRateDenominator;
    frameDuration = static_cast<int64_t>(uint64_t(frameRateDenominator) * 9000000 / frameRateNumerator);
    if (!read(18))
        return hr;
    const uint32_t bitRateValue = v;
    if ((hr = bits.SkipBits(12)) < 0)
        return hr;
    if (!read(1))
        return hr;
    if (v && (hr = bits.SkipBytes(64)) < 0)
        return hr;
    if (!read(1))
        return hr;
    if (v && (hr = bits.SkipBytes(64)) < 0)
        return hr;
    // The extension follows without stuffing, at a byte boundary.
    bits.ByteAlign();
    if (bits.ReadUInt32BE(&code) < 0 || code != 0x000001B5)
        return KU_E_FAIL;
    if (!read(4) || v != 1)
        return hr < 0 ? hr : KU_E_FAIL;
    if (!read(4))
        return hr;
    profile = v;
    if (!read(4))
        return hr;
    level = v;
    if (!read(1))
        return hr;
    progressive = static_cast<uint8_t>(v);
    if (!read(2))
        return hr;
    if (v != 0)
        chromaFormat = static_cast<int32_t>(v);
    if ((hr = bits.SkipBits(4)) < 0)
        return hr;
    if (!read(12))
        return hr;
    bitRate = (static_cast<int64_t>(bitRateValue) + static_cast<int64_t>(v) * (1 << 18)) * 400;
    if ((hr = bits.SkipBits(10)) < 0)
        return hr;
    if (!read(2))
        return hr;
    const uint32_t n = v;
    if (!read(5))
        return hr;
    frameRate *= static_cast<double>(n + 1) / (v + 1);
    codecKind = 1;
    return KU_S_OK;
}

int32_t FrameRateToFraction(double rate, uint32_t* numerator, uint32_t* denominator)
{
    if (!numerator || !denominator)
        return -2;
    const auto n = static_cast<uint32_t>(rate + 0.5);
    if (std::fabs(n - rate) < 0.0001)
    {
        *numerator = n;
        *denominator = 1;
        return 0;
    }
    const uint32_t m = static_cast<uint32_t>(rate * 1.001 + 0.5) * 1000;
    if (std::fabs(m - rate * 1001) < 10)
    {
        *numerator = m;
        *denominator = 1001;
        return 0;
    }
    *numerator = static_cast<uint32_t>(rate * 10000 + 0.5);
    *denominator = 10000;
    return 0;
}
