#include "ModeCostTerms.h"

#include <algorithm>
#include <cstdlib>

namespace tvcore {

void AvcModeToolFlags(AvcToolRecord& r, uint32_t f, int profile, int level, int preset)
{
    const bool baseline = profile == 66 || profile == 77;
    if (baseline)
        f &= ~(kToolIntra8x8 | kToolTransform8x8);
    if (level > 30)
        f &= ~kToolSub4x4;
    if (!(f & (kToolIntra16x16 | kToolIntra4x4 | kToolIntra8x8)))
        f |= baseline ? kToolIntra4x4 : kToolIntra8x8;
    f |= kToolInter;
    if (!(f & (kToolList0 | kToolList1)))
        f |= kToolList0;
    if (!(f & (kToolTransform4x4 | kToolTransform8x8)))
        f |= baseline ? kToolTransform4x4 : kToolTransform8x8;
    r = AvcToolRecord{};
    r.word[0] = f;
    r.word[6] = uint32_t(preset);
    switch (preset) {
    case 1:
        r.word[0] = (f & ~uint32_t(0x1 | 0x4 | 0x10 | 0x20 | 0x40 | 0x100 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x40000)) |
                    kToolIntra4x4 | kToolTransform4x4;
        r.word[7] = 32;
        r.word[8] = 736;
        r.word[9] = 8;
        break;
    case 2:
        r.word[0] = 6;
        r.word[7] = 32;
        r.word[8] = 544;
        r.word[9] = 8;
        break;
    case 3: r.word[0] = (f & ~uint32_t(0x1 | 0x2 | 0x20000)) | kToolIntra8x8 | kToolTransform8x8; break;
    default: break;
    }
}

int AvcModeLambda(int qp)
{
    static const uint8_t kHigh[36] = {2,  2,  2,  2,  3,  3,  3,  4,  4,  4,  5,  6,  6,  7,  8,  9,  10, 11,
                                      13, 14, 16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91};
    return qp < 16 ? 1 : kHigh[std::min(qp, 51) - 16];
}

int AvcUeBits(uint32_t k)
{
    int n = 0;
    for (uint64_t v = uint64_t(k) + 1; v > 1; v >>= 1)
        ++n;
    return 2 * n + 1;
}

int AvcSeBits(int d) { return AvcUeBits(d > 0 ? uint32_t(2 * d - 1) : uint32_t(-2 * d)); }

int CAvcModeDecision_BASE::MvCost(const AvcMeVector& v, int px, int py) const
{
    return AvcSeBits(v.x - px) + AvcSeBits(v.y - py) + (v.refIdx >= 1 ? 2 : 0);
}

int CAvcModeDecision_BASE::WeightedMvCost(const AvcMeVector& v, int px, int py, int distortion) const
{
    return distortion + AvcModeLambda(qp) * MvCost(v, px, py);
}

int CAvcModeDecision_BASE::CandidateCost(const AvcMeVector& v, int px, int py, int distortion) const
{
    return distortion + AvcModeLambda(qp) * (AvcSeBits(v.x - px) + AvcSeBits(v.y - py));
}

int CAvcModeDecision_BASE::SubMbRate(int list, int subType, const AvcMeVector* v, const int* p) const
{
    static const int kCodes[2][16] = {{0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                      {1, 4, 5, 10, 2, 6, 7, 11, 3, 8, 9, 12, 0, 0, 0, 0}};
    static const int kVectors[4] = {1, 2, 2, 4};
    int bits = 0;
    for (int i = 0; i < kVectors[subType & 3]; ++i)
        bits += AvcSeBits(v[i].x - p[2 * i]) + AvcSeBits(v[i].y - p[2 * i + 1]);
    if (v[0].refIdx >= 1)
        bits += 2;
    return bits + AvcUeBits(uint32_t(kCodes[sliceType == 1][list * 4 + (subType & 3)]));
}

int CAvcModeDecision_BASE::SubMbCost(int list, int subType, const AvcMeVector* v, const int* p, int distortion) const
{
    return distortion + AvcModeLambda(qp) * SubMbRate(list, subType, v, p);
}

int CAvcModeDecision_BASE::DirectSubMbTypeBits() const { return AvcUeBits(0); }

void CAvcModeDecision_BASE::InitCandidates(AvcMeVector* list, int* count, const AvcMeVector& v, int refIdx, int refId)
{
    auto whole = [](int c) { return c < 0 ? -(-c / 4) : c / 4; };
    list[0] = AvcMeVector{whole(v.x), whole(v.y), refIdx, refId};
    *count = 1;
}

} // namespace tvcore
