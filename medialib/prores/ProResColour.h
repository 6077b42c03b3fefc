// Y'CbCr to R'G'B' coefficients of the colour matrices, and the rounding
// scope that makes the float conversions round to nearest-even whatever
// mode the caller runs in.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>

struct ProResRgbCoefficients
{
    float kY;
    float kRCr;
    float kGCb;
    float kGCr;
    float kBCb;
};

// maxCode: 255, 1023 or 65535; lumaSpan and chromaSpan: the luma and chroma
// ranges on the input scale (219 x 32 and 224 x 32 for 13-bit samples,
// 219 x 256 and 224 x 256 for 16-bit words).
inline ProResRgbCoefficients ProResCoefficientsFor(int32_t matrix, double maxCode, double lumaSpan,
                                                   double chromaSpan)
{
    double kr = 0.299, kb = 0.114;
    if (matrix == 1) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (matrix == 9) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double kg = 1.0 - kr - kb;
    const double c = maxCode / chromaSpan;
    ProResRgbCoefficients k;
    k.kY = static_cast<float>(maxCode / lumaSpan);
    k.kRCr = static_cast<float>(2.0 * (1.0 - kr) * c);
    k.kGCb = static_cast<float>(-2.0 * (1.0 - kb) * kb / kg * c);
    k.kGCr = static_cast<float>(-2.0 * (1.0 - kr) * kr / kg * c);
    k.kBCb = static_cast<float>(2.0 * (1.0 - kb) * c);
    return k;
}

class ProResRoundingScope
{
public:
    ProResRoundingScope() : m_saved(std::fegetround())
    {
        if (m_saved != FE_TONEAREST)
            std::fesetround(FE_TONEAREST);
    }
    ~ProResRoundingScope()
    {
        if (m_saved != FE_TONEAREST)
            std::fesetround(m_saved);
    }
    ProResRoundingScope(const ProResRoundingScope&) = delete;
    ProResRoundingScope& operator=(const ProResRoundingScope&) = delete;

private:
    int m_saved;
};

// Nearest integer (ties to even under the scope), far values held in range.
inline int32_t ProResRoundToInt(float v)
{
    if (!(v > -1.0e9f))
        return -1000000000;
    if (v > 1.0e9f)
        return 1000000000;
    return static_cast<int32_t>(std::nearbyint(v));
}

inline int32_t ProResClamp(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : (v > high ? high : v);
}

inline int32_t ProResSaturate16(int32_t v)
{
    return ProResClamp(v, -32768, 32767);
}
