// The counting twin of the CAVLC writer: the same elements and blocks, each
// adding its exact code length to a count that is folded into the bit
// writer's position instead of being written.
#pragma once

#include "CAvcCavlcWriter.h"

namespace tvcore {

class CAvcCavlcWriter_BCE : public CVBNObject {
public:
    ~CAvcCavlcWriter_BCE() override = default;
    uint32_t Status() const { return status; }
    uint32_t GetStatus() const { return status; }
    void Release() {}
    void SetFieldCoding(int flag) { fieldScan4x4 = fieldScan8x8 = flag != 0; }
    void SetLevelLimit(int profileIdc, int bitDepth);
    // Moves the count into the bit writer's position; returns its bit position.
    int Flush();
    int FlushCount() { return Flush(); }

    void CountUe(uint32_t value);
    void CountSe(int32_t value);
    void CountBits(int n) { count += n; }
    void CountMbTypeP(const MbCodingRecord& mb);
    void CountMbTypeB(const MbCodingRecord& mb);
    void CountSubMbTypesP(const uint8_t* codes);
    void CountSubMbTypesB(const uint8_t* codes);
    void CountMvd(const AvcMvEntry& entry);
    void CountRefIdx16x16(int list, int flags, const int16_t* refIdx, int range);
    void CountRefIdx16x8(int list, int flags, const int16_t* refIdx, int range);
    void CountRefIdx8x16(int list, int flags, const int16_t* refIdx, int range);
    void CountRefIdx8x8(int list, const uint8_t* codes, const int16_t* refIdx, int range);

    virtual void CountLuma8x8(const int32_t* coeffs, uint8_t* left, uint8_t* top);
    virtual void CountBlock(const int32_t* coeffs, int start, int maxNumCoeff, int nA, int nB);
    virtual void CountChromaDc2x2(const int32_t* coeffs);
    virtual void CountBlockAt(const int32_t* coeffs, int start, int maxNumCoeff, uint8_t* left, uint8_t* top);
    virtual void CountChromaDc2x4(const int32_t* coeffs);

    int32_t widthInMbs = 0, heightInMbs = 0;
    int32_t fieldScan4x4 = 0, fieldScan8x8 = 0;
    CavlcBlockDescription block{};
    int32_t count = 0;
    CAvcBitWriter* output = nullptr;
    CAvcBitWriter* position = nullptr;
    int32_t maxLevelPrefix = 15 + 16;

private:
    void CountTe(uint32_t value, int range);
    void Count(int nC, int maxNumCoeff);
    void Describe4x4(const int32_t* coeffs, int start);
};

} // namespace tvcore
