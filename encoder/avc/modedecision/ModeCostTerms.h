// Cost terms of mode decision: the lambda table, Exp-Golomb bit lengths of
// vector differences and codes, the rate and cost of vectors and
// sub-macroblocks, and the tool flags a picture may use.
#pragma once

#include <cstdint>

namespace tvcore {

// Tool record: word 0 tool flags, word 6 preset, words 7 and 8 the extra
// 4x4 and 8x8 block flags of the intra search, word 9 a further preset word.
struct AvcToolRecord {
    uint32_t word[10] = {};
};

enum : uint32_t {
    kToolIntra16x16 = 0x1, kToolIntra4x4 = 0x2, kToolIntra8x8 = 0x4, kToolInter = 0x8,
    kToolSub4x4 = 0x1000, kToolList0 = 0x4000, kToolList1 = 0x8000,
    kToolTransform4x4 = 0x20000, kToolTransform8x8 = 0x40000,
};

void AvcModeToolFlags(AvcToolRecord& record, uint32_t requested, int profileIdc, int levelIdc, int preset);

int AvcModeLambda(int qp);       // QP 0..51
int AvcSeBits(int d);            // se(v) length, |d| <= 2048
int AvcUeBits(uint32_t k);       // ue(v) length

struct AvcMeVector {
    int32_t x = 0, y = 0, refIdx = 0, refId = 0;
};

// The cost routines of the mode decision (the decision itself comes with
// the inter tasks): they read the object's QP and slice type.
class CAvcModeDecision_BASE {
public:
    int MvCost(const AvcMeVector& v, int px, int py) const;
    int WeightedMvCost(const AvcMeVector& v, int px, int py, int distortion) const;
    int CandidateCost(const AvcMeVector& v, int px, int py, int distortion) const;
    // sliceType 0 P, 1 B; list 0, 1 or 2 (both); subType 0 8x8 .. 3 4x4.
    int SubMbRate(int list, int subType, const AvcMeVector* vectors, const int* predictorsXY) const;
    int SubMbCost(int list, int subType, const AvcMeVector* vectors, const int* predictorsXY, int distortion) const;
    int DirectSubMbTypeBits() const;
    static void InitCandidates(AvcMeVector* list, int* count, const AvcMeVector& v, int refIdx, int refId);

    AvcToolRecord tools;
    int qp = 26;
    int sliceType = 0;
};

} // namespace tvcore
