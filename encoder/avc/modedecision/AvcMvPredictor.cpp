#include "AvcMvPredictor.h"

#include <algorithm>

namespace tvcore {

namespace {

const AvcMvEntry kNotAvailable{0, 0, -5, -1};
const AvcMvEntry kNotUsed{0, 0, -1, -1};

int Median3(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

bool UsesList(int mbKind, int partition, int list) { return (mbKind >> (6 + 2 * partition + list)) & 1; }

} // namespace

void AvcMvStore::Clear(int width)
{
    widthInMbs = width > 0 && width <= 256 ? width : 256;
    for (int list = 0; list < 2; ++list) {
        for (AvcMvEntry& e : store[list])
            e = kNotAvailable;
        for (auto& row : cache[list])
            for (AvcMvEntry& e : row)
                e = kNotAvailable;
    }
    result = AvcMvEntry{};
}

int AvcPSkipMvIsZero(const AvcMvStore& s)
{
    const AvcMvEntry& a = s.cache[0][1][0];
    const AvcMvEntry& b = s.cache[0][0][1];
    if (a.refIdx == -5 || b.refIdx == -5)
        return 1;
    if (a.refIdx == 0 && a.mvx == 0 && a.mvy == 0)
        return 1;
    if (b.refIdx == 0 && b.mvx == 0 && b.mvy == 0)
        return 1;
    return 0;
}

AvcMvEntry AvcMvPredictor::SelectByRefIdx(const AvcMvEntry& a, const AvcMvEntry& b, const AvcMvEntry& c, int refIdx)
{
    const int matches = (a.refIdx == refIdx) + (b.refIdx == refIdx) + (c.refIdx == refIdx);
    AvcMvEntry r{0, 0, refIdx, 0};
    if (matches == 1) {
        const AvcMvEntry& m = a.refIdx == refIdx ? a : b.refIdx == refIdx ? b : c;
        r.mvx = m.mvx;
        r.mvy = m.mvy;
    } else {
        r.mvx = int16_t(Median3(a.mvx, b.mvx, c.mvx));
        r.mvy = int16_t(Median3(a.mvy, b.mvy, c.mvy));
    }
    return r;
}

const AvcMvEntry& AvcMvPredictor::Median(const AvcMvEntry& a, const AvcMvEntry& b, const AvcMvEntry& c, int refIdx)
{
    result = SelectByRefIdx(a, b, c, refIdx);
    return result;
}

const AvcMvEntry& AvcMvPredictor::Common(const AvcMvEntry& a, const AvcMvEntry& b, const AvcMvEntry& c,
                                         const AvcMvEntry& d, int refIdx)
{
    const AvcMvEntry& cc = c.refIdx == -5 ? d : c;
    if (b.refIdx == -5 && cc.refIdx == -5) {
        result = AvcMvEntry{a.mvx, a.mvy, refIdx, 0};
        return result;
    }
    return Median(a, b, cc, refIdx);
}

const AvcMvEntry& AvcMvPredictor::Predict16x16(int l, int ref)
{
    auto& k = cache[l];
    return Common(k[1][0], k[0][1], k[0][5], k[0][0], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictUpper16x8(int l, int ref)
{
    auto& k = cache[l];
    if (k[0][1].refIdx == ref) {
        result = AvcMvEntry{k[0][1].mvx, k[0][1].mvy, ref, 0};
        return result;
    }
    return Common(k[1][0], k[0][1], k[0][5], k[0][0], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictLower16x8(int l, int ref)
{
    auto& k = cache[l];
    if (k[3][0].refIdx == ref) {
        result = AvcMvEntry{k[3][0].mvx, k[3][0].mvy, ref, 0};
        return result;
    }
    return Common(k[3][0], k[2][1], kNotAvailable, k[2][0], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictLeft8x16(int l, int ref)
{
    auto& k = cache[l];
    if (k[1][0].refIdx == ref) {
        result = AvcMvEntry{k[1][0].mvx, k[1][0].mvy, ref, 0};
        return result;
    }
    return Common(k[1][0], k[0][1], k[0][3], k[0][0], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictRight8x16(int l, int ref)
{
    auto& k = cache[l];
    const AvcMvEntry& cc = k[0][5].refIdx == -5 ? k[0][2] : k[0][5];
    if (cc.refIdx == ref) {
        result = AvcMvEntry{cc.mvx, cc.mvy, ref, 0};
        return result;
    }
    return Common(k[1][2], k[0][3], k[0][5], k[0][2], ref);
}

const AvcMvEntry& AvcMvPredictor::Predict8x8(int l, int r, int c, int ref)
{
    auto& k = cache[l];
    return Common(k[r][c - 1], k[r - 1][c], k[r - 1][c + 2], k[r - 1][c - 1], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictFirst4Wide(int l, int r, int c, int ref)
{
    auto& k = cache[l];
    return Common(k[r][c - 1], k[r - 1][c], k[r - 1][c + 1], k[r - 1][c - 1], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictLower8x4(int l, int r, int c, int ref)
{
    auto& k = cache[l];
    return Common(k[r + 1][c - 1], k[r][c], kNotAvailable, k[r][c - 1], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictRight4Wide(int l, int r, int c, int ref)
{
    auto& k = cache[l];
    return Common(k[r][c], k[r - 1][c + 1], k[r - 1][c + 2], k[r - 1][c], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictBlock2(int l, int r, int c, int ref)
{
    auto& k = cache[l];
    return Median(k[r + 1][c - 1], k[r][c], k[r][c + 1], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictBlock3(int l, int r, int c, int ref)
{
    auto& k = cache[l];
    return Median(k[r + 1][c], k[r][c + 1], k[r][c], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictLower8x4GivenB(int l, int r, int c, const AvcMvEntry& b, int ref)
{
    auto& k = cache[l];
    return Common(k[r + 1][c - 1], b, kNotAvailable, k[r][c - 1], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictRight4WideGivenA(int l, int r, int c, const AvcMvEntry& a, int ref)
{
    auto& k = cache[l];
    return Common(a, k[r - 1][c + 1], k[r - 1][c + 2], k[r - 1][c], ref);
}

const AvcMvEntry& AvcMvPredictor::PredictBlock2GivenBC(int l, int r, int c, const AvcMvEntry& b,
                                                       const AvcMvEntry& cc, int ref)
{
    auto& k = cache[l];
    return Median(k[r + 1][c - 1], b, cc, ref);
}

const AvcMvEntry& AvcMvPredictor::PredictGiven(const AvcMvEntry& a, const AvcMvEntry& b, const AvcMvEntry& c,
                                               int ref)
{
    return Median(a, b, c, ref);
}

const AvcMvEntry& AvcMvPredictor::PredictPSkip()
{
    if (AvcPSkipMvIsZero(*this)) {
        result = AvcMvEntry{0, 0, 0, 0};
        return result;
    }
    return Predict16x16(0, 0);
}

const AvcMvEntry& AvcMvPredictor::PredictDirect(int l)
{
    auto& k = cache[l];
    const AvcMvEntry& a = k[1][0];
    const AvcMvEntry& b = k[0][1];
    const AvcMvEntry& cc = k[0][5].refIdx == -5 ? k[0][0] : k[0][5];
    if (b.refIdx == -5 && cc.refIdx == -5) {
        result = a;
        return result;
    }
    const uint32_t ref = std::min({uint32_t(a.refIdx), uint32_t(b.refIdx), uint32_t(cc.refIdx)});
    const int refIdx = int16_t(ref);
    result = SelectByRefIdx(a, b, cc, refIdx);
    return result;
}

void AvcMvPredictor::Fill(int l, int r0, int c0, int rows, int cols, const AvcMvEntry& e)
{
    for (int r = r0; r < r0 + rows; ++r)
        for (int c = c0; c < c0 + cols; ++c)
            cache[l][r][c] = e;
}

void AvcMvPredictor::Output(AvcMvEntry* out, int l, int block, const AvcMvEntry& mv)
{
    AvcMvEntry& o = out[16 * l + block];
    o.mvx = mv.mvx - result.mvx;
    o.mvy = mv.mvy - result.mvy;
    o.refIdx = mv.refIdx;
    o.aux = mv.aux;
}

void AvcMvPredictor::PredictSubMb(int l, AvcMvEntry* out, const MbCodingRecord& mb, int b8, int shape)
{
    const int r = 1 + 2 * (b8 >> 1), c = 1 + 2 * (b8 & 1);
    const int blk = 8 * (b8 >> 1) + 2 * (b8 & 1);
    const AvcMvEntry* m = mb.motion[l];
    switch (shape) {
    case 0:
        Predict8x8(l, r, c, m[blk].refIdx);
        Output(out, l, blk, m[blk]);
        Fill(l, r, c, 2, 2, m[blk]);
        break;
    case 1:
        Predict8x8(l, r, c, m[blk].refIdx);
        Output(out, l, blk, m[blk]);
        Fill(l, r, c, 1, 2, m[blk]);
        PredictLower8x4(l, r, c, m[blk + 4].refIdx);
        Output(out, l, blk + 4, m[blk + 4]);
        Fill(l, r + 1, c, 1, 2, m[blk + 4]);
        break;
    case 2:
        PredictFirst4Wide(l, r, c, m[blk].refIdx);
        Output(out, l, blk, m[blk]);
        Fill(l, r, c, 2, 1, m[blk]);
        PredictRight4Wide(l, r, c, m[blk + 1].refIdx);
        Output(out, l, blk + 1, m[blk + 1]);
        Fill(l, r, c + 1, 2, 1, m[blk + 1]);
        break;
    case 3:
        PredictFirst4Wide(l, r, c, m[blk].refIdx);
        Output(out, l, blk, m[blk]);
        cache[l][r][c] = m[blk];
        PredictRight4Wide(l, r, c, m[blk + 1].refIdx);
        Output(out, l, blk + 1, m[blk + 1]);
        cache[l][r][c + 1] = m[blk + 1];
        PredictBlock2(l, r, c, m[blk + 4].refIdx);
        Output(out, l, blk + 4, m[blk + 4]);
        cache[l][r + 1][c] = m[blk + 4];
        PredictBlock3(l, r, c, m[blk + 5].refIdx);
        Output(out, l, blk + 5, m[blk + 5]);
        cache[l][r + 1][c + 1] = m[blk + 5];
        break;
    default:
        break;
    }
}

void AvcMvPredictor::BeginRow(int)
{
    for (int l = 0; l < 2; ++l) {
        cache[l][0][0] = kNotAvailable;
        for (int i = 1; i <= 5; ++i)
            cache[l][0][i] = store[l][i];
        for (int r = 1; r <= 4; ++r)
            cache[l][r][0] = kNotAvailable;
        cache[l][2][5] = kNotAvailable;
    }
}

void AvcMvPredictor::NextMacroblock(int l, int x, bool notPredicted)
{
    auto& k = cache[l];
    for (int i = 0; i < 6; ++i)
        k[0][i] = store[l][4 * x + 4 + i];
    for (int r = 1; r <= 4; ++r)
        k[r][0] = notPredicted ? kNotUsed : k[r][4];
    for (int i = 0; i < 4; ++i)
        store[l][4 * x + 1 + i] = notPredicted ? kNotUsed : k[4][1 + i];
    k[2][5] = kNotAvailable;
    if (x + 1 >= widthInMbs) {
        // The next macroblock opens a row: its neighbours come from the store.
        k[0][0] = kNotAvailable;
        for (int i = 1; i <= 5; ++i)
            k[0][i] = store[l][i];
        for (int r = 1; r <= 4; ++r)
            k[r][0] = kNotAvailable;
    }
}

void AvcMvPredictor::PredictList(int l, AvcMvEntry* out, const MbCodingRecord& mb, int kind, bool bSlice)
{
    const AvcMvEntry* m = mb.motion[l];
    if (bSlice && (kind & 0x1000)) {
        // B_Skip, B_Direct_16x16: the direct motion enters the cache.
        if (m[0].refIdx < 0) {
            Fill(l, 1, 1, 4, 4, kNotUsed);
        } else {
            for (int b8 = 0; b8 < 4; ++b8)
                PredictSubMb(l, out, mb, b8, 3);
        }
        return;
    }
    const int shape = (kind >> 4) & 3;
    switch (shape) {
    case 3:
        if (UsesList(kind, 0, l)) {
            Predict16x16(l, m[0].refIdx);
            Output(out, l, 0, m[0]);
            Fill(l, 1, 1, 4, 4, m[0]);
        } else {
            Fill(l, 1, 1, 4, 4, kNotUsed);
        }
        break;
    case 2:
        if (UsesList(kind, 0, l)) {
            PredictUpper16x8(l, m[0].refIdx);
            Output(out, l, 0, m[0]);
            Fill(l, 1, 1, 2, 4, m[0]);
        } else {
            Fill(l, 1, 1, 2, 4, kNotUsed);
        }
        if (UsesList(kind, 1, l)) {
            PredictLower16x8(l, m[8].refIdx);
            Output(out, l, 8, m[8]);
            Fill(l, 3, 1, 2, 4, m[8]);
        } else {
            Fill(l, 3, 1, 2, 4, kNotUsed);
        }
        break;
    case 1:
        if (UsesList(kind, 0, l)) {
            PredictLeft8x16(l, m[0].refIdx);
            Output(out, l, 0, m[0]);
            Fill(l, 1, 1, 4, 2, m[0]);
        } else {
            Fill(l, 1, 1, 4, 2, kNotUsed);
        }
        if (UsesList(kind, 1, l)) {
            PredictRight8x16(l, m[2].refIdx);
            Output(out, l, 2, m[2]);
            Fill(l, 1, 3, 4, 2, m[2]);
        } else {
            Fill(l, 1, 3, 4, 2, kNotUsed);
        }
        break;
    default:
        for (int b8 = 0; b8 < 4; ++b8) {
            const uint8_t code = mb.subMbTypes[b8];
            const int r = 1 + 2 * (b8 >> 1), c = 1 + 2 * (b8 & 1);
            const int blk = 8 * (b8 >> 1) + 2 * (b8 & 1);
            if (!bSlice) {
                PredictSubMb(l, out, mb, b8, code & 7);
            } else if ((code & 7) == 4) {
                if (m[blk].refIdx < 0)
                    Fill(l, r, c, 2, 2, kNotUsed);
                else
                    PredictSubMb(l, out, mb, b8, 3);
            } else if (!(code & (0x40 << l))) {
                Fill(l, r, c, 2, 2, kNotUsed);
            } else {
                PredictSubMb(l, out, mb, b8, code & 7);
            }
        }
        break;
    }
}

void AvcMvPredictor::PredictP(AvcMvEntry* out, const MbCodingRecord& mb, int kind, int column)
{
    if (column == 0)
        BeginRow(column);
    const bool inter = (kind & 8) != 0;
    if (inter)
        PredictList(0, out, mb, kind, false);
    NextMacroblock(0, column, !inter);
}

void AvcMvPredictor::PredictB(AvcMvEntry* out, const MbCodingRecord& mb, int kind, int column)
{
    if (column == 0)
        BeginRow(column);
    const bool inter = (kind & 8) != 0;
    for (int l = 0; l < 2; ++l) {
        if (inter)
            PredictList(l, out, mb, kind, true);
        NextMacroblock(l, column, !inter);
    }
}

} // namespace tvcore
