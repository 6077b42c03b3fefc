// The CAVLC syntax writer: Exp-Golomb and CAVLC codes of one macroblock's
// elements, packed into a 32-bit accumulator that goes to the bit writer in
// whole words.
#pragma once

#include <cstdint>

#include "CAvcBitWriter.h"
#include "CVBNObject.h"

namespace tvcore {

struct MbCodingRecord;
struct AvcMvEntry;

// One residual block as the coder writes it.
struct CavlcBlockDescription {
    int32_t levels[16];
    int32_t runs[16];
    int32_t numLevels, numRuns, totalZeros, trailingOnesSigns, trailingOnes, totalCoeff;
};

// Coefficients gathered in scan order, analysed into a block description.
void CavlcDescribeBlock(const int32_t* scanned, int count, CavlcBlockDescription& d);
// nC from two neighbour counts (64 = not available).
inline int CavlcNc(int a, int b)
{
    const int s = a + b;
    return s < 64 ? (s + 1) >> 1 : s & 31;
}

// Status bit of a level that no level code of the profile can carry.
constexpr uint32_t kStatusLevelOutOfRange = kStatusMbOverflowAbort;

class CAvcCavlcWriter : public CVBNObject {
public:
    ~CAvcCavlcWriter() override = default;
    void Release() {}
    uint32_t GetStatus() const { return status; }
    void SetFieldCoding(int flag) { fieldScan4x4 = fieldScan8x8 = flag != 0; }
    // The longest level_prefix the profile allows, for the slice's profile and depth.
    void SetLevelLimit(int profileIdc, int bitDepth);

    void FlushBits();
    void WriteUe(uint32_t value);
    void WriteSe(int32_t value);
    void WriteTe(uint32_t value, int range);
    void PutBits(uint32_t value, int length);
    void WriteMbTypeP(const MbCodingRecord& mb);
    void WriteMbTypeB(const MbCodingRecord& mb);
    void WriteSubMbTypesP(const uint8_t* codes);
    void WriteSubMbTypesB(const uint8_t* codes);
    void WriteMvd(const AvcMvEntry& entry);
    void WriteRefIdx(int list, int flags, const int16_t* refIdx, int range);
    void WriteRefIdx16x8(int list, int flags, const int16_t* refIdx, int range);
    void WriteRefIdx8x16(int list, int flags, const int16_t* refIdx, int range);
    void WriteRefIdx8x8(int list, const uint8_t* codes, const int16_t* refIdx, int range);
    void WriteResidualBlock(int nC, int maxNumCoeff);

    // Residual slots; counts are the neighbours' TotalCoeff bytes.
    virtual void WriteLuma8x8Block(const int32_t* coeffs, uint8_t* left, uint8_t* top);
    virtual void WriteLumaDcBlock(const int32_t* coeffs, int start, int maxNumCoeff, int nA, int nB);
    virtual void WriteChromaDcBlock(const int32_t* coeffs);
    virtual void WriteBlock4x4(const int32_t* coeffs, int start, int maxNumCoeff, uint8_t* left, uint8_t* top);
    virtual void WriteChromaDcBlock422(const int32_t* coeffs);

    int32_t widthInMbs = 0, heightInMbs = 0;
    int32_t fieldScan4x4 = 0, fieldScan8x8 = 0;
    CavlcBlockDescription block{};
    uint32_t pendingBits = 0;
    int32_t pendingCount = 0;
    CAvcBitWriter* output = nullptr;
    CAvcBitWriter* position = nullptr;
    int32_t maxLevelPrefix = 15 + 16;

protected:
    void WriteLuma8x8SubBlock(const int32_t* coeffs, int subBlock, int maxNumCoeff, uint8_t* left, uint8_t* top);
    // Gathers a 4x4 block from the start index and describes it.
    void Describe4x4(const int32_t* coeffs, int start);
};

// Code lengths shared with the counting twin.
int CavlcResidualBits(const CavlcBlockDescription& d, int nC, int maxNumCoeff, int maxLevelPrefix, bool* outOfRange);
int CavlcMbTypeP(const MbCodingRecord& mb);  // -1: nothing written
int CavlcMbTypeB(const MbCodingRecord& mb);
int CavlcSubMbTypeP(uint8_t code);
int CavlcSubMbTypeB(uint8_t code);
// Interleaved 8x8 scan positions of a CAVLC 8x8 sub-block.
const uint8_t* CavlcInterleave8x8(int field, int subBlock);

} // namespace tvcore
