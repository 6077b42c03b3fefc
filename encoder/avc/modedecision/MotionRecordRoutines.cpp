#include "MotionRecordRoutines.h"

namespace tvcore {

namespace {
void Fill(MpxMvRecord* dst, const MpxMvRecord* src, int height, int slots)
{
    if (height <= 0)
        return;
    const MpxMvRecord r = *src;
    for (int row = 0; row < (height + 3) / 4; ++row)
        for (int k = 0; k < slots; ++k)
            dst[4 * row + k] = r;
}
inline int32_t Whole(int32_t v) { return v < 0 ? -(-v >> 2) : v >> 2; }
inline int32_t Low16(int32_t v) { return int32_t(int16_t(uint16_t(v))); }
} // namespace

void MpxFillMvRecords16(MpxMvRecord* d, const MpxMvRecord* s, int h) { Fill(d, s, h, 4); }
void MpxFillMvRecords8(MpxMvRecord* d, const MpxMvRecord* s, int h) { Fill(d, s, h, 2); }
void MpxFillMvRecords4(MpxMvRecord* d, const MpxMvRecord* s, int h) { Fill(d, s, h, 1); }

int MpxAddMvCandidate(MpxMvRecord* list, int32_t* count, const MpxMvRecord* v, int32_t refIdx, int32_t tag)
{
    const int32_t x = Whole(v->x), y = Whole(v->y), r = Low16(refIdx);
    for (int i = 0; i < *count; ++i)
        if (list[i].x == x && list[i].y == y && list[i].refIdx == r)
            return 0;
    list[*count] = MpxMvRecord{x, y, r, Low16(tag)};
    ++*count;
    return 1;
}

void MpxPairFieldEnergy(int64_t* frame, int64_t* field, const uint16_t* s, int stride)
{
    int64_t fr = 0, fi = 0;
    for (int g = 0; g < 8; ++g)
        for (int c = 0; c < 16; ++c) {
            const int64_t r0 = s[(4 * g) * stride + c], r1 = s[(4 * g + 1) * stride + c];
            const int64_t r2 = s[(4 * g + 2) * stride + c], r3 = s[(4 * g + 3) * stride + c];
            fr += (r0 - r1) * (r0 - r1) + (r1 - r2) * (r1 - r2);
            fi += (r0 - r2) * (r0 - r2) + (r1 - r3) * (r1 - r3);
        }
    *frame = fr;
    *field = fi;
}

} // namespace tvcore
