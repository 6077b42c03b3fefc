#include "CNewCabacContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "AlignedBlock.h"
#include "CabacTables.h"

namespace tvcore {

namespace {

// Properties of the type codes 0..8.
const uint8_t kSkipInc[9] = {1, 1, 1, 1, 0, 1, 1, 1, 0};
const uint8_t kITypeInc[9] = {1, 0, 1, 1, 1, 1, 1, 1, 0};
const uint8_t kBTypeInc[9] = {1, 1, 1, 1, 0, 1, 0, 1, 0};
const uint8_t kIntra[9] = {1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kIpcm[9] = {0, 0, 0, 1, 0, 0, 0, 0, 0};
const uint8_t kCoded[9] = {1, 1, 1, 1, 0, 1, 1, 1, 0};

const uint8_t kBlkColumn[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
const uint8_t kBlkRow[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
const uint8_t kRasterTo8x8[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};

bool Motion(int sliceType) { return sliceType != 2 && sliceType != 4; }

void SetGroupCoded(CabacEdgeGroup& g, uint8_t v)
{
    std::memset(g.cbp8x8, v, 2);
    std::memset(g.lumaCbf, v, 4);
    std::memset(g.cbCbf, v, 4);
    std::memset(g.crCbf, v, 4);
}

void ClearGroupMotion(CabacEdgeGroup& g)
{
    std::memset(g.refIdx, 0, sizeof g.refIdx);
    std::memset(g.mvdX, 0, sizeof g.mvdX);
    std::memset(g.mvdY, 0, sizeof g.mvdY);
}

void ScaleMvdY(CabacEdgeGroup& g, bool doubleIt)
{
    for (auto& list : g.mvdY)
        for (uint8_t& v : list)
            v = doubleIt ? uint8_t(std::min(2 * v, 255)) : uint8_t(v / 2);
}

} // namespace

CNewCabacContext::CNewCabacContext() { sig8x8Inc = kSigCoeffFlagOffset8x8[0]; }

CNewCabacContext::~CNewCabacContext()
{
    mbaff = 0;
    AlignedFree(slots_);
}

void CNewCabacContext::SetUnavailable(CabacNeighbourEntry& e, bool motion)
{
    for (CabacEdgeGroup* g : {&e.left, &e.top}) {
        std::memset(g->cbp8x8, 1, 2);
        std::memset(g->lumaCbf, 2, 4);
        std::memset(g->cbCbf, 2, 4);
        std::memset(g->crCbf, 2, 4);
        if (motion)
            ClearGroupMotion(*g);
    }
    e.predFlags = 0;
    e.mbTypeCode = 8;
    e.cbp = 0;
    e.cbDcCbf = e.crDcCbf = e.lumaDcCbf = 2;
    e.chromaPredNonZero = 0;
    e.transform8x8 = 0;
    e.pairFieldFlag = 8;
}

uint32_t CNewCabacContext::Allocate(int w, int h, int chroma)
{
    const int needed = w + (h + 1) / 2 + 1;
    if (w + (h + 1) / 2 >= capacity_) {
        AlignedFree(slots_);
        slots_ = static_cast<CabacNeighbourEntry*>(AlignedAlloc(sizeof(CabacNeighbourEntry) * 2 * size_t(needed)));
        capacity_ = slots_ ? needed : 0;
        if (!slots_) {
            status |= kStatusAllocFailed;
            return status;
        }
    }
    width = w;
    height = h;
    chromaFormat = uint8_t(chroma);
    sliceType = 0;
    for (int i = 0; i < 2 * needed; ++i)
        SetUnavailable(slots_[i], true);
    slot_ = 0;
    currentField = 0;
    mbaff = 0;
    qpDeltaInc = lastQpDelta = 0;
    return status;
}

void CNewCabacContext::ResetForSlice(int mbaffFlag, int type)
{
    sliceType = uint8_t(type);
    const int n = width + (height + 1) / 2 + 1;
    if (slots_)
        for (int i = 0; i < 2 * n; ++i)
            SetUnavailable(slots_[i], Motion(type));
    slot_ = 0;
    currentField = 0;
    qpDeltaInc = lastQpDelta = 0;
    mbaff = mbaffFlag;
}

uint32_t CNewCabacContext::BeginMb(int mbX, int mbY)
{
    x = mbX;
    y = mbY;
    qpDeltaInc = lastQpDelta != 0;
    lastQpDelta = 0;
    if ((y & 1) == 0)
        InferFieldDecodingFlag();
    SelectNeighbours();
    return status;
}

void CNewCabacContext::InferFieldDecodingFlag()
{
    const int s = Slot();
    CabacNeighbourEntry* pair = Entry(s, 0);
    const uint8_t left = Entry(s - 1, 0)->pairFieldFlag;
    const uint8_t above = Entry(s + 1, 0)->pairFieldFlag;
    pair->pairFieldFlag = left != 8 ? left : above != 8 ? above : 0;
    currentField = pair->pairFieldFlag & 1;
}

void CNewCabacContext::SelectNeighbours()
{
    const int s = Slot();
    const int h = y & 1;
    slot_ = s;
    cur_ = Entry(s, h);
    if (!mbaff) {
        a_ = Entry(s - 1, h);
        b_ = h ? Entry(s, 0) : Entry(s + 1, 1);
        cur_->left = a_->left;
        cur_->top = b_->top;
        return;
    }
    const int curField = Entry(s, 0)->pairFieldFlag & 1;
    currentField = curField;
    const int leftField = Entry(s - 1, 0)->pairFieldFlag == 1;
    const int aboveField = Entry(s + 1, 0)->pairFieldFlag == 1;
    // Left neighbour entry: the bottom macroblock of the left pair only when
    // both pairs are of one kind and the current macroblock is the bottom one.
    const int aEntry = (h && curField == leftField) ? 1 : 0;
    a_ = Entry(s - 1, aEntry);
    if (!curField)
        b_ = h ? Entry(s, 0) : Entry(s + 1, 1);
    else
        b_ = (!h && aboveField) ? Entry(s + 1, 0) : Entry(s + 1, 1);
    if (!curField && h)
        cur_->top = Entry(s, 0)->top;
}

void CNewCabacContext::SetFieldDecodingFlag(int flag)
{
    const int s = Slot();
    currentField = flag;
    CabacNeighbourEntry* ct = Entry(s, 0);
    CabacNeighbourEntry* cb = Entry(s, 1);
    ct->pairFieldFlag = uint8_t(flag);
    const CabacNeighbourEntry* ta = Entry(s - 1, 0);
    const CabacNeighbourEntry* ba = Entry(s - 1, 1);
    const CabacNeighbourEntry* tb = Entry(s + 1, 0);
    const CabacNeighbourEntry* bb = Entry(s + 1, 1);
    const bool motion = Motion(sliceType);
    const bool chroma = chromaFormat == 1 || chromaFormat == 2;
    const int leftField = ta->pairFieldFlag == 1;
    const int aboveField = tb->pairFieldFlag == 1;
    // Left groups.
    if (leftField == flag || ta->pairFieldFlag == 8) {
        ct->left = ta->left;
        cb->left = ba->left;
    } else if (flag) {
        // Current field pair beside a frame pair: rows of the top and bottom frame macroblocks.
        CabacEdgeGroup g = ct->left;
        g.cbp8x8[0] = ta->left.cbp8x8[0];
        g.cbp8x8[1] = ba->left.cbp8x8[0];
        const uint8_t rowsSrc[4] = {0, 2, 0, 2};
        const CabacNeighbourEntry* srcOf[4] = {ta, ta, ba, ba};
        for (int i = 0; i < 4; ++i) {
            g.lumaCbf[i] = srcOf[i]->left.lumaCbf[rowsSrc[i]];
            if (motion)
                for (int l = 0; l < 2; ++l) {
                    g.mvdX[l][i] = srcOf[i]->left.mvdX[l][rowsSrc[i]];
                    g.mvdY[l][i] = uint8_t(srcOf[i]->left.mvdY[l][rowsSrc[i]] / 2);
                }
        }
        if (motion)
            for (int l = 0; l < 2; ++l) {
                g.refIdx[l][0] = ta->left.refIdx[l][0];
                g.refIdx[l][1] = ba->left.refIdx[l][0];
            }
        if (chroma) {
            if (chromaFormat == 1) {
                g.cbCbf[0] = ta->left.cbCbf[0];
                g.cbCbf[1] = ba->left.cbCbf[0];
                g.crCbf[0] = ta->left.crCbf[0];
                g.crCbf[1] = ba->left.crCbf[0];
            } else {
                const uint8_t cb[4] = {ta->left.cbCbf[0], ta->left.cbCbf[2], ba->left.cbCbf[0], ba->left.cbCbf[2]};
                const uint8_t cr[4] = {ta->left.crCbf[0], ta->left.crCbf[2], ba->left.crCbf[0], ba->left.crCbf[2]};
                std::memcpy(g.cbCbf, cb, 4);
                std::memcpy(g.crCbf, cr, 4);
            }
        }
        ct->left = g;
        cb->left = g;
    } else {
        // Current frame pair beside a field pair: everything from its top field macroblock.
        CabacEdgeGroup gt = ct->left, gb = cb->left;
        const CabacEdgeGroup& t = ta->left;
        gt.cbp8x8[0] = gt.cbp8x8[1] = t.cbp8x8[0];
        gb.cbp8x8[0] = gb.cbp8x8[1] = t.cbp8x8[1];
        const uint8_t topRows[4] = {0, 0, 1, 1}, bottomRows[4] = {2, 2, 3, 3};
        for (int i = 0; i < 4; ++i) {
            gt.lumaCbf[i] = t.lumaCbf[topRows[i]];
            gb.lumaCbf[i] = t.lumaCbf[bottomRows[i]];
            if (motion)
                for (int l = 0; l < 2; ++l) {
                    gt.mvdX[l][i] = t.mvdX[l][topRows[i]];
                    gb.mvdX[l][i] = t.mvdX[l][bottomRows[i]];
                    gt.mvdY[l][i] = uint8_t(std::min(2 * t.mvdY[l][topRows[i]], 255));
                    gb.mvdY[l][i] = uint8_t(std::min(2 * t.mvdY[l][bottomRows[i]], 255));
                }
        }
        if (motion)
            for (int l = 0; l < 2; ++l) {
                gt.refIdx[l][0] = gt.refIdx[l][1] = t.refIdx[l][0];
                gb.refIdx[l][0] = gb.refIdx[l][1] = t.refIdx[l][1];
            }
        if (chroma) {
            if (chromaFormat == 1) {
                gt.cbCbf[0] = gt.cbCbf[1] = t.cbCbf[0];
                gb.cbCbf[0] = gb.cbCbf[1] = t.cbCbf[1];
                gt.crCbf[0] = gt.crCbf[1] = t.crCbf[0];
                gb.crCbf[0] = gb.crCbf[1] = t.crCbf[1];
            } else {
                for (int i = 0; i < 4; ++i) {
                    gt.cbCbf[i] = t.cbCbf[topRows[i]];
                    gb.cbCbf[i] = t.cbCbf[bottomRows[i]];
                    gt.crCbf[i] = t.crCbf[topRows[i]];
                    gb.crCbf[i] = t.crCbf[bottomRows[i]];
                }
            }
        }
        ct->left = gt;
        cb->left = gb;
    }
    // Top groups.
    if (!flag) {
        ct->top = bb->top;
        if (aboveField && motion)
            ScaleMvdY(ct->top, true);
    } else if (aboveField) {
        ct->top = tb->top;
        cb->top = bb->top;
    } else {
        ct->top = bb->top;
        cb->top = bb->top;
        if (motion) {
            ScaleMvdY(ct->top, false);
            ScaleMvdY(cb->top, false);
        }
    }
    if (y & 1) {
        // The top macroblock was skipped.
        for (CabacEdgeGroup* g : {&ct->left, &ct->top}) {
            SetGroupCoded(*g, 0);
            if (motion)
                ClearGroupMotion(*g);
        }
        ct->cbDcCbf = ct->crDcCbf = ct->lumaDcCbf = 0;
    }
    SelectNeighbours();
}

int CNewCabacContext::Stored(uint8_t v) const { return (v & 1) | ((v >> 1) & kIntra[cur_->mbTypeCode]); }

int CNewCabacContext::NeighbourCtxIncA() const { return kSkipInc[a_->mbTypeCode] + kSkipInc[b_->mbTypeCode]; }
int CNewCabacContext::NeighbourCtxIncB() const { return kITypeInc[a_->mbTypeCode] + kITypeInc[b_->mbTypeCode]; }
int CNewCabacContext::NeighbourCtxIncC() const { return kBTypeInc[a_->mbTypeCode] + kBTypeInc[b_->mbTypeCode]; }

int CNewCabacContext::FieldDecodingFlagCtxInc() const
{
    const int s = Slot();
    return (Entry(s - 1, 0)->pairFieldFlag == 1) + (Entry(s + 1, 0)->pairFieldFlag == 1);
}

int CNewCabacContext::CbpLumaCondTermA(int b8) const { return 1 - cur_->left.cbp8x8[kBlkRow[b8]]; }
int CNewCabacContext::CbpLumaCondTermB(int b8) const { return 1 - cur_->top.cbp8x8[kBlkColumn[b8]]; }

int CNewCabacContext::CbpChromaCtxInc0() const
{
    auto t = [](const CabacNeighbourEntry* n) {
        return kIpcm[n->mbTypeCode] | (kCoded[n->mbTypeCode] & (((n->cbp >> 4) & 3) != 0));
    };
    return t(a_) + 2 * t(b_);
}

int CNewCabacContext::CbpChromaCtxInc1() const
{
    auto t = [](const CabacNeighbourEntry* n) {
        return kIpcm[n->mbTypeCode] | (kCoded[n->mbTypeCode] & (((n->cbp >> 4) & 3) == 2));
    };
    return t(a_) + 2 * t(b_) + 4;
}

int CNewCabacContext::RefIdxCtxInc(int list, int b8) const
{
    int a = cur_->left.refIdx[list][kBlkRow[b8]];
    int b = cur_->top.refIdx[list][kBlkColumn[b8]];
    if (mbaff && !currentField) {
        a >>= 1;
        b >>= 1;
    }
    return (a > 0) + 2 * (b > 0);
}

void CNewCabacContext::MvdCtxInc(int* out, int list, int r) const
{
    const int sx = cur_->left.mvdX[list][r >> 2] + cur_->top.mvdX[list][r & 3];
    const int sy = cur_->left.mvdY[list][r >> 2] + cur_->top.mvdY[list][r & 3];
    out[0] = sx < 3 ? 0 : sx <= 32 ? 1 : 2;
    out[1] = sy < 3 ? 0 : sy <= 32 ? 1 : 2;
}

int CNewCabacContext::IntraChromaPredModeCtxInc() const { return a_->chromaPredNonZero + b_->chromaPredNonZero; }
int CNewCabacContext::Transform8x8FlagCtxInc() const { return a_->transform8x8 + b_->transform8x8; }
int CNewCabacContext::LumaDcCbfCtxInc() const { return Stored(a_->lumaDcCbf) + 2 * Stored(b_->lumaDcCbf); }

int CNewCabacContext::Luma4x4CbfCtxInc(int blk) const
{
    return Stored(cur_->left.lumaCbf[kBlkRow[blk]]) + 2 * Stored(cur_->top.lumaCbf[kBlkColumn[blk]]);
}

int CNewCabacContext::ChromaDcCbfCtxInc(int component) const
{
    return component ? Stored(a_->crDcCbf) + 2 * Stored(b_->crDcCbf)
                     : Stored(a_->cbDcCbf) + 2 * Stored(b_->cbDcCbf);
}

int CNewCabacContext::ChromaAcCbfCtxInc(int component, int blk) const
{
    const CabacEdgeGroup& l = cur_->left;
    const CabacEdgeGroup& t = cur_->top;
    const uint8_t* left = component ? l.crCbf : l.cbCbf;
    const uint8_t* top = component ? t.crCbf : t.cbCbf;
    return Stored(left[kBlkRow[blk]]) + 2 * Stored(top[kBlkColumn[blk]]);
}

void CNewCabacContext::SetMbType(int code)
{
    CabacNeighbourEntry& c = *cur_;
    c.mbTypeCode = uint8_t(code);
    c.lumaDcCbf = c.chromaPredNonZero = c.transform8x8 = 0;
    if (code == 2)
        c.lumaDcCbf = 1;
    if (code == 3 || code == 4) {
        const uint8_t v = code == 3 ? 1 : 0;
        SetGroupCoded(c.left, v);
        SetGroupCoded(c.top, v);
        c.cbDcCbf = c.crDcCbf = c.lumaDcCbf = v;
    }
    if ((code <= 4 || code == 6) && Motion(sliceType)) {
        ClearGroupMotion(c.left);
        ClearGroupMotion(c.top);
    }
}

void CNewCabacContext::SetCbp(int cbp)
{
    CabacNeighbourEntry& c = *cur_;
    c.cbp = uint8_t(cbp);
    c.left.cbp8x8[0] = (cbp >> 1) & 1;
    c.left.cbp8x8[1] = (cbp >> 3) & 1;
    c.top.cbp8x8[0] = (cbp >> 2) & 1;
    c.top.cbp8x8[1] = (cbp >> 3) & 1;
    if (((cbp >> 4) & 3) == 0)
        c.cbDcCbf = c.crDcCbf = 0;
    if (!(cbp & 0x20)) {
        for (CabacEdgeGroup* g : {&c.left, &c.top}) {
            std::memset(g->cbCbf, 0, 4);
            std::memset(g->crCbf, 0, 4);
        }
    }
}

void CNewCabacContext::SetLuma4x4Cbf(int blk, int flag)
{
    cur_->left.lumaCbf[kBlkRow[blk]] = uint8_t(flag);
    cur_->top.lumaCbf[kBlkColumn[blk]] = uint8_t(flag);
}

void CNewCabacContext::SetChromaAcCbf(int blk, int component, int flag)
{
    (component ? cur_->left.crCbf : cur_->left.cbCbf)[kBlkRow[blk]] = uint8_t(flag);
    (component ? cur_->top.crCbf : cur_->top.cbCbf)[kBlkColumn[blk]] = uint8_t(flag);
}

void CNewCabacContext::ClearLuma8x8Cbf(int b8)
{
    const int r = 2 * (b8 >> 1), c = 2 * (b8 & 1);
    cur_->left.lumaCbf[r] = cur_->left.lumaCbf[r + 1] = 0;
    cur_->top.lumaCbf[c] = cur_->top.lumaCbf[c + 1] = 0;
}

void CNewCabacContext::ClearLumaCbf()
{
    std::memset(cur_->left.lumaCbf, 0, 4);
    std::memset(cur_->top.lumaCbf, 0, 4);
}

void CNewCabacContext::SetPartitionPredFlags(int f0, int f1, int f2, int f3)
{
    cur_->predFlags = uint16_t(f0 | f1 << 4 | f2 << 8 | f3 << 12);
}

void CNewCabacContext::SetRefIdx(int b8, int list, int16_t refIdx)
{
    int v = refIdx;
    if (mbaff && !currentField)
        v *= 2;
    const uint8_t stored = ((cur_->predFlags >> (4 * b8)) >> list) & 1 ? uint8_t(v) : 0;
    cur_->left.refIdx[list][kBlkRow[b8]] = stored;
    cur_->top.refIdx[list][kBlkColumn[b8]] = stored;
}

void CNewCabacContext::SetRefIdxAll(int list, int16_t refIdx)
{
    for (int b8 = 0; b8 < 4; ++b8)
        SetRefIdx(b8, list, refIdx);
}

void CNewCabacContext::ClearRefIdx(int list)
{
    std::memset(cur_->left.refIdx[list], 0, 2);
    std::memset(cur_->top.refIdx[list], 0, 2);
}

void CNewCabacContext::SetMvd(int r, int list, int w, int h, int mvdX, int mvdY)
{
    const bool used = ((cur_->predFlags >> (4 * kRasterTo8x8[r])) >> list) & 1;
    const uint8_t ax = used ? uint8_t(std::min(std::abs(int(int16_t(mvdX))), 33)) : 0;
    const uint8_t ay = used ? uint8_t(std::min(std::abs(int(int16_t(mvdY))), 66)) : 0;
    for (int i = 0; i < w / 4; ++i) {
        cur_->top.mvdX[list][(r & 3) + i] = ax;
        cur_->top.mvdY[list][(r & 3) + i] = ay;
    }
    for (int i = 0; i < h / 4; ++i) {
        cur_->left.mvdX[list][(r >> 2) + i] = ax;
        cur_->left.mvdY[list][(r >> 2) + i] = ay;
    }
}

void CNewCabacContext::ClearMvd(int r, int list, int w, int h)
{
    for (int i = 0; i < w / 4; ++i)
        cur_->top.mvdX[list][(r & 3) + i] = cur_->top.mvdY[list][(r & 3) + i] = 0;
    for (int i = 0; i < h / 4; ++i)
        cur_->left.mvdX[list][(r >> 2) + i] = cur_->left.mvdY[list][(r >> 2) + i] = 0;
}

} // namespace tvcore
