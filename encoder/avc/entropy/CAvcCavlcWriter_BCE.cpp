#include "CAvcCavlcWriter_BCE.h"

#include "AvcMbRecord.h"
#include "AvcScans.h"

namespace tvcore {

void CAvcCavlcWriter_BCE::SetLevelLimit(int profileIdc, int bitDepth)
{
    maxLevelPrefix = (profileIdc == 66 || profileIdc == 77 || profileIdc == 88) ? 15 : 11 + bitDepth;
}

int CAvcCavlcWriter_BCE::Flush()
{
    if (position)
        position->AdvanceUnstored(count);
    count = 0;
    return position ? position->bitPosition : 0;
}

void CAvcCavlcWriter_BCE::CountUe(uint32_t value) { count += UeLength(value); }

void CAvcCavlcWriter_BCE::CountSe(int32_t value) { count += SeLength(value); }

void CAvcCavlcWriter_BCE::CountTe(uint32_t value, int range) { count += range == 1 ? 1 : UeLength(value); }

void CAvcCavlcWriter_BCE::CountMbTypeP(const MbCodingRecord& mb)
{
    const int t = CavlcMbTypeP(mb);
    if (t >= 0)
        CountUe(uint32_t(t));
}

void CAvcCavlcWriter_BCE::CountMbTypeB(const MbCodingRecord& mb)
{
    const int t = CavlcMbTypeB(mb);
    if (t >= 0)
        CountUe(uint32_t(t));
}

void CAvcCavlcWriter_BCE::CountSubMbTypesP(const uint8_t* codes)
{
    for (int i = 0; i < 4; ++i) {
        const int t = CavlcSubMbTypeP(codes[i]);
        if (t >= 0)
            CountUe(uint32_t(t));
    }
}

void CAvcCavlcWriter_BCE::CountSubMbTypesB(const uint8_t* codes)
{
    for (int i = 0; i < 4; ++i) {
        const int t = CavlcSubMbTypeB(codes[i]);
        if (t >= 0)
            CountUe(uint32_t(t));
    }
}

void CAvcCavlcWriter_BCE::CountMvd(const AvcMvEntry& e)
{
    CountSe(int16_t(e.mvx));
    CountSe(int16_t(e.mvy));
}

void CAvcCavlcWriter_BCE::CountRefIdx16x16(int, int flags, const int16_t* refIdx, int range)
{
    if (range > 0 && (flags & 1))
        CountTe(uint32_t(refIdx[0]), range);
}

void CAvcCavlcWriter_BCE::CountRefIdx16x8(int, int flags, const int16_t* refIdx, int range)
{
    if (range <= 0)
        return;
    if (flags & 1)
        CountTe(uint32_t(refIdx[0]), range);
    if (flags & 4)
        CountTe(uint32_t(refIdx[2]), range);
}

void CAvcCavlcWriter_BCE::CountRefIdx8x16(int, int flags, const int16_t* refIdx, int range)
{
    if (range <= 0)
        return;
    if (flags & 1)
        CountTe(uint32_t(refIdx[0]), range);
    if (flags & 4)
        CountTe(uint32_t(refIdx[1]), range);
}

void CAvcCavlcWriter_BCE::CountRefIdx8x8(int list, const uint8_t* codes, const int16_t* refIdx, int range)
{
    if (range <= 0)
        return;
    for (int i = 0; i < 4; ++i)
        if (codes[i] & (0x40 << list))
            CountTe(uint32_t(refIdx[i]), range);
}

void CAvcCavlcWriter_BCE::Count(int nC, int maxNumCoeff)
{
    bool outOfRange = false;
    const int bits = CavlcResidualBits(block, nC, maxNumCoeff, maxLevelPrefix, &outOfRange);
    if (outOfRange) {
        status |= kStatusLevelOutOfRange;
        return;
    }
    count += bits;
}

void CAvcCavlcWriter_BCE::Describe4x4(const int32_t* coeffs, int start)
{
    const uint8_t* scan = fieldScan4x4 ? kFieldScan4x4 : kZigzag4x4;
    int32_t scanned[16];
    int n = 0;
    for (int i = start; i < 16; ++i)
        scanned[n++] = coeffs[scan[i]];
    CavlcDescribeBlock(scanned, n, block);
}

void CAvcCavlcWriter_BCE::CountLuma8x8(const int32_t* coeffs, uint8_t* left, uint8_t* top)
{
    uint8_t* lefts[4] = {&left[0], &left[0], &left[1], &left[1]};
    uint8_t* tops[4] = {&top[0], &top[1], &top[0], &top[1]};
    for (int sb = 0; sb < 4; ++sb) {
        const uint8_t* index = CavlcInterleave8x8(fieldScan8x8, sb);
        int32_t scanned[16];
        for (int k = 0; k < 16; ++k)
            scanned[k] = coeffs[index[k]];
        CavlcDescribeBlock(scanned, 16, block);
        Count(CavlcNc(*lefts[sb], *tops[sb]), 16);
        *lefts[sb] = *tops[sb] = uint8_t(block.totalCoeff);
    }
}

void CAvcCavlcWriter_BCE::CountBlock(const int32_t* coeffs, int start, int maxNumCoeff, int nA, int nB)
{
    Describe4x4(coeffs, start);
    Count(CavlcNc(nA, nB), maxNumCoeff);
}

void CAvcCavlcWriter_BCE::CountChromaDc2x2(const int32_t* coeffs)
{
    CavlcDescribeBlock(coeffs, 4, block);
    Count(-1, 4);
}

void CAvcCavlcWriter_BCE::CountBlockAt(const int32_t* coeffs, int start, int maxNumCoeff, uint8_t* left,
                                       uint8_t* top)
{
    Describe4x4(coeffs, start);
    Count(CavlcNc(*left, *top), maxNumCoeff);
    *left = *top = uint8_t(block.totalCoeff);
}

void CAvcCavlcWriter_BCE::CountChromaDc2x4(const int32_t* coeffs)
{
    int32_t scanned[8];
    for (int i = 0; i < 8; ++i)
        scanned[i] = coeffs[kChromaDc422Scan[i]];
    CavlcDescribeBlock(scanned, 8, block);
    Count(-2, 8);
}

} // namespace tvcore
