#include "decoders/Ac3Tables.h"

#include <cmath>

namespace ac3 {
namespace {

// Words per syncframe at 48 and 32 kHz for each pair of frame size codes;
// 44.1 kHz frames hold 1536 x rate / 44100 / 16 words, rounded down for the
// even code and up for the odd one.
const uint16_t kRates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

// Hearing threshold in bit-allocation units, for bands 0..49, per fscod.
const uint16_t kHth[3][50] = {
    {1232, 1232, 1088, 1024, 992, 960, 944, 944, 928, 928, 928, 928, 928, 912, 912, 912, 896,
     896,  880,  880,  864,  864, 848, 848, 832, 832, 816, 800, 784, 768, 752, 752, 752, 752,
     768,  784,  832,  912,  992, 1056, 1120, 1168, 1184, 1120, 1088, 1088, 1312, 2048, 2112, 2112},
    {1264, 1264, 1120, 1040, 992, 976, 960, 944, 944, 928, 928, 928, 928, 928, 912, 912, 912,
     896,  896,  896,  880,  880, 864, 864, 848, 848, 832, 832, 800, 784, 768, 752, 752, 752,
     752,  768,  800,  848,  912, 992, 1056, 1104, 1184, 1168, 1120, 1088, 1152, 1584, 2112, 2112},
    {1408, 1408, 1200, 1104, 1056, 1008, 992, 976, 960, 944, 944, 944, 928, 928, 928, 928, 928,
     928,  928,  928,  912,  912, 912, 912, 896, 896, 896, 880, 864, 848, 832, 816, 800, 784,
     768,  752,  752,  752,  768, 784, 816, 848, 960, 1040, 1136, 1184, 1120, 1088, 1104, 1248},
};

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

Tables Build()
{
    Tables t{};
    // Adding two powers whose levels differ by 2i units (128 units per 6 dB).
    for (int i = 0; i < 256; ++i)
    {
        const double unit = 6.0 / 128.0;
        const double db = 10.0 * std::log10(1.0 + std::pow(10.0, -(2.0 * i * unit) / 10.0));
        t.latab[i] = static_cast<int>(std::floor(db / unit));
    }
    for (int f = 0; f < 3; ++f)
        for (int b = 0; b < 50; ++b)
            t.hth[f][b] = kHth[f][b];
    // Bands: 28 of one bin, then widths 3, 6, 12 and 24.
    int bin = 0;
    for (int b = 0; b < 50; ++b)
    {
        int width = b < 28 ? 1 : b < 35 ? 3 : b < 41 ? 6 : b < 45 ? 12 : 24;
        t.bndtab[b] = static_cast<uint8_t>(bin);
        t.bndsz[b] = static_cast<uint8_t>(width);
        for (int k = 0; k < width && bin < 256; ++k)
            t.masktab[bin++] = static_cast<uint8_t>(b);
    }
    for (; bin < 256; ++bin)
        t.masktab[bin] = 49;
    const uint8_t bap[64] = {0,  1,  1,  1,  1,  1,  2,  2,  3,  3,  3,  4,  4,  5,  5,  6,  6,  6,  6,  7,  7,  7,
                             7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12, 13,
                             13, 13, 13, 14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15, 15};
    for (int i = 0; i < 64; ++i)
        t.baptab[i] = bap[i];
    const int slowdec[4] = {15, 17, 19, 21}, fastdec[4] = {63, 83, 103, 123};
    const int slowgain[4] = {1344, 1240, 1144, 1040}, dbpb[4] = {0, 1792, 2304, 2816};
    const int floors[8] = {752, 688, 624, 560, 496, 368, 240, -2048};
    for (int i = 0; i < 4; ++i)
    {
        t.slowdec[i] = slowdec[i];
        t.fastdec[i] = fastdec[i];
        t.slowgain[i] = slowgain[i];
        t.dbpbtab[i] = dbpb[i];
    }
    for (int i = 0; i < 8; ++i)
    {
        t.floortab[i] = floors[i];
        t.fastgain[i] = 128 * (i + 1);
    }
    // Kaiser-Bessel derived window, alpha 5, 512 points (first half).
    const double alpha = 5.0 * M_PI;
    double cumulative[257] = {};
    for (int n = 0; n <= 256; ++n)
    {
        const double r = 2.0 * n / 256.0 - 1.0;
        cumulative[n] = (n ? cumulative[n - 1] : 0.0) + BesselI0(alpha * std::sqrt(std::max(0.0, 1.0 - r * r)));
    }
    for (int n = 0; n < 256; ++n)
        t.window[n] = std::sqrt(cumulative[n] / cumulative[256]);
    return t;
}

} // namespace

uint32_t BitRateKbps(uint32_t frmsizecod)
{
    return frmsizecod < 38 ? kRates[frmsizecod / 2] : 0;
}

uint32_t FrameWords(uint32_t frmsizecod, uint32_t fscod)
{
    if (frmsizecod >= 38 || fscod > 2)
        return 0;
    const uint32_t rate = kRates[frmsizecod / 2];
    if (fscod == 0)
        return rate * 2;
    if (fscod == 2)
        return rate * 3;
    // 44.1 kHz: 1536 samples at the nominal rate, rounded down, plus one word for odd codes.
    return rate * 1000 * 1536 / 44100 / 16 + (frmsizecod & 1);
}

uint16_t Crc16(uint16_t crc, const uint8_t* data, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i)
    {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

const Tables& GetTables()
{
    static const Tables tables = Build();
    return tables;
}

} // namespace ac3
