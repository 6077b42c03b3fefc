#include "CAvcCavlcWriter.h"

#include <cstdlib>

#include "AvcMbRecord.h"
#include "AvcScans.h"
#include "CavlcTables.h"

namespace tvcore {

namespace {

struct Interleave {
    uint8_t index[2][4][16];
    constexpr Interleave() : index()
    {
        for (int sb = 0; sb < 4; ++sb)
            for (int k = 0; k < 16; ++k) {
                index[0][sb][k] = kZigzag8x8[4 * k + sb];
                index[1][sb][k] = kFieldScan8x8[4 * k + sb];
            }
    }
};
constexpr Interleave kInterleave{};

struct LevelCode {
    int prefix;
    int suffixLength;
    uint64_t suffix;
};

LevelCode EncodeLevel(uint64_t levelCode, int s)
{
    uint64_t base;
    if (s == 0) {
        if (levelCode < 14)
            return {int(levelCode), 0, 0};
        if (levelCode < 30)
            return {14, 4, levelCode - 14};
        base = 30;
    } else {
        if (levelCode < (uint64_t(15) << s))
            return {int(levelCode >> s), s, levelCode & ((uint64_t(1) << s) - 1)};
        base = uint64_t(15) << s;
    }
    const uint64_t e = levelCode - base;
    if (e < 4096)
        return {15, 12, e};
    int p = 16;
    while (e >= (uint64_t(1) << (p - 2)) - 4096)
        ++p;
    return {p, p - 3, e - ((uint64_t(1) << (p - 3)) - 4096)};
}

uint64_t Magnitude(int32_t v) { return v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v); }

// Walks the levels of a block, calling emit(code) per level; returns false
// when a level needs a longer prefix than the limit.
template <class Emit>
bool ForEachLevel(const CavlcBlockDescription& d, int maxLevelPrefix, Emit emit)
{
    int s = (d.totalCoeff > 10 && d.trailingOnes < 3) ? 1 : 0;
    for (int i = 0; i < d.numLevels; ++i) {
        const int32_t level = d.levels[i];
        const uint64_t mag = Magnitude(level);
        uint64_t levelCode = level > 0 ? 2 * mag - 2 : 2 * mag - 1;
        if (i == 0 && d.trailingOnes < 3)
            levelCode -= 2;
        const LevelCode code = EncodeLevel(levelCode, s);
        if (code.prefix > maxLevelPrefix)
            return false;
        emit(code);
        if (s == 0)
            s = 1;
        if (s < 6 && mag > (uint64_t(3) << (s - 1)))
            ++s;
    }
    return true;
}

uint16_t TotalZerosEntry(int nC, int totalCoeff, int totalZeros)
{
    if (nC == -1)
        return kTotalZeros2x2[totalCoeff - 1][totalZeros];
    if (nC == -2)
        return kTotalZeros2x4[totalCoeff - 1][totalZeros];
    return kTotalZeros4x4[totalCoeff - 1][totalZeros];
}

uint16_t CoeffTokenEntry(int nC, int trailingOnes, int totalCoeff)
{
    const int row = nC < 0 ? nC + 2 : 2 + (nC > 8 ? 8 : nC);
    return kCoeffTokenTable[row][trailingOnes][totalCoeff];
}

} // namespace

const uint8_t* CavlcInterleave8x8(int field, int subBlock) { return kInterleave.index[field ? 1 : 0][subBlock]; }

void CavlcDescribeBlock(const int32_t* scanned, int count, CavlcBlockDescription& d)
{
    d.numLevels = d.numRuns = d.totalZeros = d.trailingOnesSigns = d.trailingOnes = d.totalCoeff = 0;
    int last = count - 1;
    while (last >= 0 && scanned[last] == 0)
        --last;
    if (last < 0)
        return;
    bool trailing = true;
    int previous = -1; // position of the coefficient met before, above
    for (int i = last; i >= 0; --i) {
        const int32_t v = scanned[i];
        if (v == 0)
            continue;
        if (previous >= 0)
            d.runs[d.numRuns++] = previous - i - 1;
        previous = i;
        if (trailing && (v == 1 || v == -1) && d.trailingOnes < 3) {
            d.trailingOnesSigns = (d.trailingOnesSigns << 1) | (v < 0 ? 1 : 0);
            ++d.trailingOnes;
        } else {
            trailing = false;
            d.levels[d.numLevels++] = v;
        }
    }
    if (previous > 0)
        d.runs[d.numRuns++] = previous;
    d.totalCoeff = d.trailingOnes + d.numLevels;
    d.totalZeros = last + 1 - d.totalCoeff;
}

int CavlcResidualBits(const CavlcBlockDescription& d, int nC, int maxNumCoeff, int maxLevelPrefix, bool* outOfRange)
{
    int bits = CodeLength(CoeffTokenEntry(nC, d.trailingOnes, d.totalCoeff)) + d.trailingOnes;
    if (d.totalCoeff == 0)
        return bits;
    const bool ok = ForEachLevel(d, maxLevelPrefix, [&](const LevelCode& c) { bits += c.prefix + 1 + c.suffixLength; });
    if (!ok && outOfRange)
        *outOfRange = true;
    if (d.totalCoeff < maxNumCoeff)
        bits += CodeLength(TotalZerosEntry(nC, d.totalCoeff, d.totalZeros));
    int zerosLeft = d.totalZeros;
    for (int i = 0; i < d.totalCoeff - 1 && zerosLeft > 0; ++i) {
        bits += CodeLength(kRunBefore[zerosLeft - 1][d.runs[i]]);
        zerosLeft -= d.runs[i];
    }
    return bits;
}

int CavlcMbTypeP(const MbCodingRecord& mb)
{
    switch (mb.mbKind) {
    case kMbINxN: return 5;
    case kMbI16x16: return 6 + (mb.intraModes[1] & 15) + 4 * ((mb.cbp >> 4) & 3) + ((mb.cbp & 15) ? 12 : 0);
    case kMbIPCM: return 30;
    case kMbP16x16: return 0;
    case kMbP16x8: return 1;
    case kMbP8x16: return 2;
    case kMbInter: return 3;
    case kMbDirect: return 4;
    default: return -1;
    }
}

int CavlcMbTypeB(const MbCodingRecord& mb)
{
    switch (mb.mbKind) {
    case kMbINxN: return 23;
    case kMbI16x16: return 24 + (mb.intraModes[1] & 15) + 4 * ((mb.cbp >> 4) & 3) + ((mb.cbp & 15) ? 12 : 0);
    case kMbIPCM: return 48;
    case kMbDirect: return 0;
    case kMbInter: return 22;
    case 0x78: return 1;
    case 0xB8: return 2;
    case 0xF8: return 3;
    case 0x168: return 4;
    case 0x158: return 5;
    case 0x2A8: return 6;
    case 0x298: return 7;
    case 0x268: return 8;
    case 0x258: return 9;
    case 0x1A8: return 10;
    case 0x198: return 11;
    case 0x368: return 12;
    case 0x358: return 13;
    case 0x3A8: return 14;
    case 0x398: return 15;
    case 0x1E8: return 16;
    case 0x1D8: return 17;
    case 0x2E8: return 18;
    case 0x2D8: return 19;
    case 0x3E8: return 20;
    case 0x3D8: return 21;
    default: return -1;
    }
}

int CavlcSubMbTypeP(uint8_t code)
{
    return code >= 0x40 && code <= 0x43 ? code - 0x40 : -1;
}

int CavlcSubMbTypeB(uint8_t code)
{
    switch (code) {
    case 0x04: return 0;
    case 0x40: return 1;
    case 0x80: return 2;
    case 0xC0: return 3;
    case 0x41: return 4;
    case 0x42: return 5;
    case 0x81: return 6;
    case 0x82: return 7;
    case 0xC1: return 8;
    case 0xC2: return 9;
    case 0x43: return 10;
    case 0x83: return 11;
    case 0xC3: return 12;
    default: return -1;
    }
}

void CAvcCavlcWriter::SetLevelLimit(int profileIdc, int bitDepth)
{
    maxLevelPrefix = (profileIdc == 66 || profileIdc == 77 || profileIdc == 88) ? 15 : 11 + bitDepth;
}

void CAvcCavlcWriter::PutBits(uint32_t value, int length)
{
    if (length <= 0)
        return;
    if (pendingCount + length > 32) {
        if (pendingCount > 0 && output)
            output->WriteBits(pendingBits, pendingCount);
        pendingBits = value;
        pendingCount = length;
        return;
    }
    pendingBits = uint32_t((uint64_t(pendingBits) << length) | value);
    pendingCount += length;
}

void CAvcCavlcWriter::FlushBits()
{
    if (pendingCount > 0 && output)
        output->WriteBits(pendingBits, pendingCount);
    pendingBits = 0;
    pendingCount = 0;
}

void CAvcCavlcWriter::WriteUe(uint32_t value)
{
    const int length = UeLength(value);
    const uint64_t code = uint64_t(value) + 1;
    if (length > 32) {
        PutBits(0, length - 32);
        PutBits(uint32_t(code), 32);
    } else {
        PutBits(uint32_t(code), length);
    }
}

void CAvcCavlcWriter::WriteSe(int32_t value)
{
    WriteUe(value > 0 ? 2u * uint32_t(value) - 1 : 2u * uint32_t(-int64_t(value)));
}

void CAvcCavlcWriter::WriteTe(uint32_t value, int range)
{
    if (range == 1)
        PutBits(value ? 0 : 1, 1);
    else
        WriteUe(value);
}

void CAvcCavlcWriter::WriteMbTypeP(const MbCodingRecord& mb)
{
    const int t = CavlcMbTypeP(mb);
    if (t >= 0)
        WriteUe(uint32_t(t));
}

void CAvcCavlcWriter::WriteMbTypeB(const MbCodingRecord& mb)
{
    const int t = CavlcMbTypeB(mb);
    if (t >= 0)
        WriteUe(uint32_t(t));
}

void CAvcCavlcWriter::WriteSubMbTypesP(const uint8_t* codes)
{
    for (int i = 0; i < 4; ++i) {
        const int t = CavlcSubMbTypeP(codes[i]);
        if (t >= 0)
            WriteUe(uint32_t(t));
    }
}

void CAvcCavlcWriter::WriteSubMbTypesB(const uint8_t* codes)
{
    for (int i = 0; i < 4; ++i) {
        const int t = CavlcSubMbTypeB(codes[i]);
        if (t >= 0)
            WriteUe(uint32_t(t));
    }
}

void CAvcCavlcWriter::WriteMvd(const AvcMvEntry& e)
{
    WriteSe(int16_t(e.mvx));
    WriteSe(int16_t(e.mvy));
}

void CAvcCavlcWriter::WriteRefIdx(int, int flags, const int16_t* refIdx, int range)
{
    if (range > 0 && (flags & 1))
        WriteTe(uint32_t(refIdx[0]), range);
}

void CAvcCavlcWriter::WriteRefIdx16x8(int, int flags, const int16_t* refIdx, int range)
{
    if (range <= 0)
        return;
    if (flags & 1)
        WriteTe(uint32_t(refIdx[0]), range);
    if (flags & 4)
        WriteTe(uint32_t(refIdx[2]), range);
}

void CAvcCavlcWriter::WriteRefIdx8x16(int, int flags, const int16_t* refIdx, int range)
{
    if (range <= 0)
        return;
    if (flags & 1)
        WriteTe(uint32_t(refIdx[0]), range);
    if (flags & 4)
        WriteTe(uint32_t(refIdx[1]), range);
}

void CAvcCavlcWriter::WriteRefIdx8x8(int list, const uint8_t* codes, const int16_t* refIdx, int range)
{
    if (range <= 0)
        return;
    for (int i = 0; i < 4; ++i)
        if (codes[i] & (0x40 << list))
            WriteTe(uint32_t(refIdx[i]), range);
}

void CAvcCavlcWriter::WriteResidualBlock(int nC, int maxNumCoeff)
{
    const CavlcBlockDescription& d = block;
    if (!ForEachLevel(d, maxLevelPrefix, [](const LevelCode&) {})) {
        // No code of the profile carries the level: nothing is written and
        // the slice writer abandons the slice.
        status |= kStatusLevelOutOfRange;
        return;
    }
    const uint16_t token = CoeffTokenEntry(nC, d.trailingOnes, d.totalCoeff);
    PutBits(CodeValue(token), CodeLength(token));
    if (d.trailingOnes > 0)
        PutBits(uint32_t(d.trailingOnesSigns), d.trailingOnes);
    if (d.totalCoeff == 0)
        return;
    ForEachLevel(d, maxLevelPrefix, [&](const LevelCode& c) {
        const int length = c.prefix + 1 + c.suffixLength;
        if (length <= 32) {
            PutBits(uint32_t((uint64_t(1) << c.suffixLength) | c.suffix), length);
            return;
        }
        int zeros = c.prefix;
        while (zeros > 31) {
            PutBits(0, 31);
            zeros -= 31;
        }
        PutBits(1, zeros + 1);
        PutBits(uint32_t(c.suffix), c.suffixLength);
    });
    if (d.totalCoeff < maxNumCoeff) {
        const uint16_t tz = TotalZerosEntry(nC, d.totalCoeff, d.totalZeros);
        PutBits(CodeValue(tz), CodeLength(tz));
    }
    int zerosLeft = d.totalZeros;
    for (int i = 0; i < d.totalCoeff - 1 && zerosLeft > 0; ++i) {
        const uint16_t rb = kRunBefore[zerosLeft - 1][d.runs[i]];
        PutBits(CodeValue(rb), CodeLength(rb));
        zerosLeft -= d.runs[i];
    }
}

void CAvcCavlcWriter::Describe4x4(const int32_t* coeffs, int start)
{
    const uint8_t* scan = fieldScan4x4 ? kFieldScan4x4 : kZigzag4x4;
    int32_t scanned[16];
    int n = 0;
    for (int i = start; i < 16; ++i)
        scanned[n++] = coeffs[scan[i]];
    CavlcDescribeBlock(scanned, n, block);
}

void CAvcCavlcWriter::WriteLuma8x8SubBlock(const int32_t* coeffs, int subBlock, int maxNumCoeff, uint8_t* left,
                                           uint8_t* top)
{
    const uint8_t* index = CavlcInterleave8x8(fieldScan8x8, subBlock);
    int32_t scanned[16];
    for (int k = 0; k < 16; ++k)
        scanned[k] = coeffs[index[k]];
    CavlcDescribeBlock(scanned, 16, block);
    WriteResidualBlock(CavlcNc(*left, *top), maxNumCoeff);
    *left = *top = uint8_t(block.totalCoeff);
}

void CAvcCavlcWriter::WriteLuma8x8Block(const int32_t* coeffs, uint8_t* left, uint8_t* top)
{
    WriteLuma8x8SubBlock(coeffs, 0, 16, &left[0], &top[0]);
    WriteLuma8x8SubBlock(coeffs, 1, 16, &left[0], &top[1]);
    WriteLuma8x8SubBlock(coeffs, 2, 16, &left[1], &top[0]);
    WriteLuma8x8SubBlock(coeffs, 3, 16, &left[1], &top[1]);
}

void CAvcCavlcWriter::WriteLumaDcBlock(const int32_t* coeffs, int start, int maxNumCoeff, int nA, int nB)
{
    Describe4x4(coeffs, start);
    WriteResidualBlock(CavlcNc(nA, nB), maxNumCoeff);
}

void CAvcCavlcWriter::WriteChromaDcBlock(const int32_t* coeffs)
{
    CavlcDescribeBlock(coeffs, 4, block);
    WriteResidualBlock(-1, 4);
}

void CAvcCavlcWriter::WriteBlock4x4(const int32_t* coeffs, int start, int maxNumCoeff, uint8_t* left, uint8_t* top)
{
    Describe4x4(coeffs, start);
    WriteResidualBlock(CavlcNc(*left, *top), maxNumCoeff);
    *left = *top = uint8_t(block.totalCoeff);
}

void CAvcCavlcWriter::WriteChromaDcBlock422(const int32_t* coeffs)
{
    int32_t scanned[8];
    for (int i = 0; i < 8; ++i)
        scanned[i] = coeffs[kChromaDc422Scan[i]];
    CavlcDescribeBlock(scanned, 8, block);
    WriteResidualBlock(-2, 8);
}

} // namespace tvcore
