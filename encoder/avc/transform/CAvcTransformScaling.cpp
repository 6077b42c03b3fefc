#include "CAvcTransformScaling.h"

#include <algorithm>
#include <cstring>

#include "AlignedBlock.h"

namespace tvcore {

namespace {

constexpr int kWorkBytes = 2272;
const int kMf[6][3] = {{13107, 5243, 8066}, {11916, 4660, 7490}, {10082, 4194, 6554},
                       {9362, 3647, 5825},  {8192, 3355, 5243},  {7282, 2893, 4559}};
const int kV[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
// Luma block number of each raster cell of the 4x4 block grid.
const int kCellBlock[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
const int kChromaQp[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
const int kHadamard[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};

inline int Class4(int k) { return ((k >> 2) & 1) == 0 && (k & 1) == 0 ? 0 : ((k >> 2) & 1) && (k & 1) ? 1 : 2; }
inline int Mf(int m, int k) { return kMf[m][Class4(k)]; }
inline int V(int m, int k) { return kV[m][Class4(k)]; }
inline uint16_t Get16(const uint8_t* p, int i)
{
    uint16_t v;
    std::memcpy(&v, p + 2 * i, 2);
    return v;
}
inline int32_t Get32(const uint8_t* p, int i)
{
    int32_t v;
    std::memcpy(&v, p + 4 * i, 4);
    return v;
}
inline int32_t Signed(int32_t x, int64_t magnitude) { return int32_t(x > 0 ? magnitude : -magnitude); }

// Adaptive-rounding tables by luma qP'.
int MinMagnitude(int q) { return q >= 16 && q <= 22 ? q - 9 : 6; }
int OffsetFraction(int q)
{
    static const int k17[6] = {278, 268, 259, 249, 221, 201};
    if (q >= 5 && q <= 7)
        return (q == 5) ? 230 : (q == 6) ? 248 : 268;
    if (q >= 8 && q <= 16)
        return 288;
    if (q >= 17 && q <= 22)
        return k17[q - 17];
    return -1;
}

void Transform1d4(int32_t x0, int32_t x1, int32_t x2, int32_t x3, int32_t* t)
{
    const int32_t s0 = x0 + x3, s1 = x1 + x2, d0 = x0 - x3, d1 = x1 - x2;
    t[0] = s0 + s1;
    t[1] = 2 * d0 + d1;
    t[2] = s0 - s1;
    t[3] = d0 - 2 * d1;
}

// One pass of the forward 8x8 butterfly; scaled multiplies the first-stage
// sums and differences by 8.
void Transform1d8(const int32_t* p, int32_t* y, bool scaled)
{
    const int f = scaled ? 8 : 1;
    const int32_t a0 = f * (p[0] + p[7]), a1 = f * (p[1] + p[6]), a2 = f * (p[2] + p[5]), a3 = f * (p[3] + p[4]);
    const int32_t a4 = f * (p[0] - p[7]), a5 = f * (p[1] - p[6]), a6 = f * (p[2] - p[5]), a7 = f * (p[3] - p[4]);
    const int32_t b0 = a0 + a3, b1 = a1 + a2, b2 = a0 - a3, b3 = a1 - a2;
    const int32_t b4 = a5 + a6 + ((a4 >> 1) + a4), b5 = a4 - a7 - ((a6 >> 1) + a6);
    const int32_t b6 = a4 + a7 - ((a5 >> 1) + a5), b7 = a5 - a6 + ((a7 >> 1) + a7);
    y[0] = b0 + b1;
    y[1] = b4 + (b7 >> 2);
    y[2] = b2 + (b3 >> 1);
    y[3] = b5 + (b6 >> 2);
    y[4] = b0 - b1;
    y[5] = b6 - (b5 >> 2);
    y[6] = (b2 >> 1) - b3;
    y[7] = (b4 >> 2) - b7;
}

} // namespace

int AdjustRoundingOffset(int q, int width, int height, int k, int64_t a, int64_t level, int qbits, int32_t o,
                         int32_t* result)
{
    *result = o;
    if (level > 0 || q < 0 || q > 51 || a < MinMagnitude(q))
        return 0;
    bool low;
    if (width * height == 16)
        low = k == 1 || k == 4 || k == 5 || k == 6 || k == 9 || k == 10;
    else
        low = k != 0 && (k / 8) <= 4 && (k % 8) <= 4;
    if (!low || o == 16)
        return 0;
    const int f = OffsetFraction(q);
    if (f >= 0)
        *result = int32_t(int64_t(f) << (qbits - 9));
    return *result != o;
}

CAvcTransformScaling::~CAvcTransformScaling() { AlignedFree(work_); }

uint32_t CAvcTransformScaling::Create(int profile, const CAvcQuantMatrixTables* t, const CMpxRoundingControl* r)
{
    rounding = r;
    AlignedFree(work_);
    work_ = AlignedAlloc(kWorkBytes);
    if (!work_)
        status |= kStatusAllocFailed;
    if (status)
        return status;
    std::memset(work_, 0, kWorkBytes);
    coeffs_ = nullptr;
    dequant = static_cast<int32_t*>(work_);
    dequantLumaDc = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(work_) + 2048);
    dequantChromaDc = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(work_) + 2112);
    profileIdc = profile;
    tables = HasMatrices() ? t : nullptr;
    current.qp = 51;
    interFlag = 0;
    return status;
}

bool CAvcTransformScaling::HasMatrices() const
{
    return profileIdc == 44 || profileIdc == 100 || profileIdc == 110 || profileIdc == 122 || profileIdc == 244;
}

void CAvcTransformScaling::Attach(MacroblockCoefficients* c) { coeffs_ = c; }

int32_t* CAvcTransformScaling::Levels(int b) const
{
    if (b < 16)
        return coeffs_->lumaCoeffs + 16 * b;
    int32_t* groups[4] = {coeffs_->cbAcCoeffs, coeffs_->crAcCoeffs, coeffs_->cbAcLowerCoeffs, coeffs_->crAcLowerCoeffs};
    return groups[(b - 16) / 4] + 16 * ((b - 16) % 4);
}

uint32_t* CAvcTransformScaling::Mask(int b) const
{
    return b < 16 ? coeffs_->lumaNonzeroWords + b : coeffs_->chromaAcNonzeroWords + (b - 16);
}

void CAvcTransformScaling::SetSliceParams(int8_t offset, int mode)
{
    chromaQpIndexOffset = offset;
    roundingMode = mode;
}

void CAvcTransformScaling::SetMacroblockQp(int16_t s, int16_t p, int qpY, int vqp, int sliceType, int intra, int bdY,
                                           int bdC)
{
    lumaBitDepth = bdY / 6 + 8;
    luma.qp = qpY + bdY;
    const int qpi = std::clamp(qpY + chromaQpIndexOffset, -bdC, 51);
    chroma.qp = (qpi < 30 ? qpi : kChromaQp[qpi - 30]) + bdC;
    virtualQpFlag = vqp > 51;
    const bool iSlice = sliceType == 2;
    const int m = roundingMode >= 16 ? roundingMode - 16 : roundingMode;
    if (virtualQpFlag) {
        lumaVirtual.qp = vqp + bdY;
        chromaVirtual.qp = std::clamp(vqp, -bdC, 101) - 12 + bdC;
        for (VirtualQuantSet* v : {&lumaVirtual, &chromaVirtual}) {
            v->qpMod6 = v->qp % 6;
            v->qbits = v->qp / 6 + 15;
            const uint64_t t = uint64_t(1) << v->qbits;
            switch (m) {
            case 0: v->acOffset = v->dcOffset = iSlice ? t / 3 : t / 6; break;
            case 1: v->acOffset = v->dcOffset = iSlice ? t / 6 : t / 12; break;
            case 2:
                v->acOffset = iSlice ? 3 * t / 16 : 3 * t / 8;
                v->dcOffset = iSlice ? 3 * t / 8 : 5 * t / 16;
                break;
            case 3:
            case 4: v->acOffset = v->dcOffset = t / 32; break;
            default: break;
            }
        }
    }
    if (HasMatrices()) {
        sequenceMatrixMode = s;
        pictureMatrixMode = p;
    }
    intraFlag = uint8_t(intra);
    for (QuantSet* q : {&luma, &chroma}) {
        q->qpMod6 = q->qp % 6;
        q->qbits = q->qp / 6 + 15;
        const int32_t t = int32_t(1) << q->qbits;
        bool known = true;
        switch (m) {
        case 0: q->acOffset = q->dcOffset = iSlice ? t / 3 : t / 6; break;
        case 1: q->acOffset = q->dcOffset = iSlice ? t / 6 : t / 12; break;
        case 2:
            q->acOffset = iSlice ? t / 8 : t / 4;
            q->dcOffset = iSlice ? t / 4 : (3 * t) / 16;
            break;
        case 3:
        case 4: q->acOffset = q->dcOffset = t / 32; break;
        default: known = false; break;
        }
        if (known)
            interFlag = iSlice ? 0 : 1;
    }
}

void CAvcTransformScaling::SelectLuma()
{
    current = luma;
    if (virtualQpFlag)
        currentVirtual = lumaVirtual;
    if (!tables)
        return;
    const int s = sequenceMatrixMode, p = pictureMatrixMode;
    const bool inter = !intraFlag;
    auto T = [&](int mode) { return tables->Block(mode, current.qp, inter); };
    auto M = [&](int mode) { return mode < 0 ? 0 : int(tables->mask[mode + 1]); };
    const uint8_t* y;
    const uint8_t* cb;
    const uint8_t* cr;
    const uint8_t* e8;
    if (s == -1 && p == -1) {
        const uint8_t* b = T(1);
        y = cb = cr = e8 = b;
        y = b ? b + AvcQuantSetLayout::k4x4Y : nullptr;
        cb = b ? b + AvcQuantSetLayout::k4x4Cb : nullptr;
        cr = b ? b + AvcQuantSetLayout::k4x4Cr : nullptr;
    } else if (p == -1) {
        const uint8_t* b = T(s) ? T(s) : T(1);
        e8 = b;
        y = b ? b + AvcQuantSetLayout::k4x4Y : nullptr;
        cb = b ? b + AvcQuantSetLayout::k4x4Cb : nullptr;
        cr = b ? b + AvcQuantSetLayout::k4x4Cr : nullptr;
    } else {
        const int sh = inter ? 4 : 0;
        const uint8_t* tp = T(p) ? T(p) : T(1);
        const uint8_t* ts = s >= 0 ? T(s) : nullptr;
        if (!tp) {
            for (auto& e : currentEntry_)
                e = nullptr;
            return;
        }
        const bool useS = !(M(p) & (1 << sh)) && (M(s) & (1 << sh)) && ts;
        y = (useS ? ts : tp) + AvcQuantSetLayout::k4x4Y;
        cb = (M(p) & (2 << sh)) ? tp + AvcQuantSetLayout::k4x4Cb : y;
        cr = (M(p) & (4 << sh)) ? tp + AvcQuantSetLayout::k4x4Cr : cb;
        e8 = ((M(p) & (8 << sh)) || !(M(s) & (8 << sh)) || !ts) ? tp : ts;
    }
    currentEntry_[0] = y;
    currentEntry_[1] = cb;
    currentEntry_[2] = cr;
    currentEntry_[3] = e8;
}

void CAvcTransformScaling::SelectChroma()
{
    const QuantSet keepLuma = luma;
    luma = chroma;
    const VirtualQuantSet keepVirtual = lumaVirtual;
    lumaVirtual = chromaVirtual;
    SelectLuma();
    luma = keepLuma;
    lumaVirtual = keepVirtual;
}

int CAvcTransformScaling::ChosenMode(int list) const
{
    static const uint8_t kChainBits[8] = {0x01, 0x03, 0x07, 0x10, 0x30, 0x70, 0x08, 0x80};
    static const uint8_t kRoot[8] = {0x01, 0x01, 0x01, 0x10, 0x10, 0x10, 0x08, 0x80};
    const int s = sequenceMatrixMode, p = pictureMatrixMode;
    if (p == -1)
        return s;
    const int mp = tables->mask[p + 1];
    const int ms = s < 0 ? 0 : tables->mask[s + 1];
    if (!(mp & kChainBits[list]) && (ms & kRoot[list]))
        return s;
    return p;
}

int CAvcTransformScaling::IsFlat(int list) const
{
    if (!tables || !HasMatrices())
        return 1;
    if (sequenceMatrixMode == -1 && pictureMatrixMode == -1)
        return 1;
    const int mode = ChosenMode(list);
    if (mode < -1 || mode > 127)
        return 1;
    // A mode without tables (undefined, or a custom mode without an entry)
    // quantises flat, as nothing is transmitted for it.
    if (!tables->Block(mode, current.qp, (list >= 3 && list <= 5) || list == 7))
        return 1;
    return tables->flat[mode + 1][list] != 0;
}

const uint8_t* CAvcTransformScaling::Entry(int list) const { return currentEntry_[list % 3]; }

void CAvcTransformScaling::FillOffsets4x4(int32_t* o) const
{
    for (int k = 0; k < 16; ++k)
        o[k] = current.acOffset;
    if (rounding)
        rounding->FillOffsets(4, 4, o, current.acOffset, current.dcOffset, roundingMode, roundingSliceKind, 0);
}

void CAvcTransformScaling::FillOffsets4x4Virtual(int64_t* o) const
{
    for (int k = 0; k < 16; ++k)
        o[k] = int64_t(currentVirtual.acOffset);
    if (rounding)
        rounding->FillOffsets64(4, 4, o, int64_t(currentVirtual.acOffset), int64_t(currentVirtual.dcOffset),
                                roundingMode, roundingSliceKind, 0);
}

bool CAvcTransformScaling::VirtualZero(int64_t a, int64_t w, uint64_t offset, int shift) const
{
    if (!virtualQpFlag)
        return false;
    if (shift >= 64)
        return true;
    return ((uint64_t(a) * uint64_t(w) + offset) >> shift) == 0;
}

// ---- Forward transforms ----

void CAvcTransformScaling::Forward4x4(const int32_t* r, int block, uint32_t)
{
    int32_t t[16];
    for (int j = 0; j < 4; ++j) {
        int32_t v[4];
        Transform1d4(r[j], r[4 + j], r[8 + j], r[12 + j], v);
        for (int u = 0; u < 4; ++u)
            t[4 * u + j] = v[u];
    }
    int32_t* out = Levels(block);
    for (int u = 0; u < 4; ++u)
        Transform1d4(t[4 * u], t[4 * u + 1], t[4 * u + 2], t[4 * u + 3], out + 4 * u);
    *Mask(block) = 0xFFFF;
}

void CAvcTransformScaling::ForwardLuma4x4(const int32_t* r, uint32_t word)
{
    for (int b = 0; b < 16; ++b)
        Forward4x4(r + 16 * b, b, word);
}

void CAvcTransformScaling::ForwardChroma420(const int32_t* r)
{
    for (int i = 0; i < 8; ++i)
        Forward4x4(r + 16 * i, 16 + i, 1);
}

void CAvcTransformScaling::ForwardChroma422(const int32_t* r)
{
    for (int i = 0; i < 16; ++i)
        Forward4x4(r + 16 * i, 16 + i, 0);
}

void CAvcTransformScaling::ForwardLumaDc()
{
    int32_t* d = coeffs_->lumaDcCoeffs;
    int32_t x[16], f[16];
    for (int cell = 0; cell < 16; ++cell)
        x[cell] = d[kCellBlock[cell]];
    for (int u = 0; u < 4; ++u)
        for (int v = 0; v < 4; ++v) {
            int32_t acc = 0;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    acc += kHadamard[u][r] * x[4 * r + c] * kHadamard[c][v];
            f[4 * u + v] = acc >> 1;
        }
    std::memcpy(d, f, sizeof f);
}

void CAvcTransformScaling::ForwardChromaDc420()
{
    ForwardChromaDc2x2(0);
    ForwardChromaDc2x2(1);
}

void CAvcTransformScaling::ForwardChromaDc2x2(int component)
{
    int32_t* c = ChromaDcLevels(component);
    const int32_t c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
    c[0] = c0 + c1 + c2 + c3;
    c[1] = c0 - c1 + c2 - c3;
    c[2] = c0 + c1 - c2 - c3;
    c[3] = c0 - c1 - c2 + c3;
}

void CAvcTransformScaling::ForwardChromaDc2x4(int component)
{
    int32_t* c = ChromaDcLevels(component);
    int32_t out[8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j) {
            int32_t acc = 0;
            for (int r = 0; r < 4; ++r)
                acc += kHadamard[i][r] * (c[2 * r] + (j ? -c[2 * r + 1] : c[2 * r + 1]));
            out[2 * i + j] = acc;
        }
    std::memcpy(c, out, sizeof out);
}

void CAvcTransformScaling::Forward8x8(const int32_t* r, int b, uint32_t)
{
    int32_t work[8][8];
    for (int row = 0; row < 8; ++row) {
        int32_t p[8], y[8];
        for (int i = 0; i < 8; ++i)
            p[i] = 8 * r[8 * row + i];
        Transform1d8(p, y, false);
        for (int k = 0; k < 8; ++k)
            work[k][row] = y[k];
    }
    int32_t* out = coeffs_->lumaCoeffs + 64 * b;
    for (int k = 0; k < 8; ++k) {
        int32_t z[8];
        Transform1d8(work[k], z, true);
        for (int j = 0; j < 8; ++j)
            out[8 * j + k] = z[j] >= 0 ? (z[j] + 32) >> 6 : -((32 - z[j]) >> 6);
    }
}

void CAvcTransformScaling::ForwardLuma8x8(const int32_t* r, uint32_t word)
{
    for (int b = 0; b < 4; ++b)
        Forward8x8(r + 64 * b, b, word);
}

// ---- DC quantisation ----

int CAvcTransformScaling::QuantLumaDc()
{
    if (!HasMatrices())
        return QuantLumaDcFlatClipped();
    if (IsFlat(0))
        return QuantLumaDcFlat();
    return QuantLumaDcScaled(0);
}

int CAvcTransformScaling::QuantChromaDc2x2(int c, int intra)
{
    if (!HasMatrices())
        return QuantChromaDc2x2FlatClipped(c);
    const int list = 1 + c + (intra ? 0 : 3);
    return IsFlat(list) ? QuantChromaDc2x2Flat(c) : QuantChromaDc2x2Scaled(c, list);
}

int CAvcTransformScaling::QuantChromaDc2x4(int c, int intra)
{
    if (!HasMatrices())
        return QuantChromaDc2x4Flat(c);
    const int list = 1 + c + (intra ? 0 : 3);
    return IsFlat(list) ? QuantChromaDc2x4Flat(c) : QuantChromaDc2x4Scaled(c, list);
}

namespace {
template <class F>
int QuantDcValues(int32_t* x, int n, F levelOf)
{
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t a = x[i] < 0 ? -int64_t(x[i]) : x[i];
        const int64_t L = levelOf(a);
        x[i] = Signed(x[i], L);
        count += L != 0;
    }
    return count;
}
} // namespace

int CAvcTransformScaling::QuantLumaDcFlatClipped()
{
    int32_t o = 2 * current.acOffset;
    if (rounding)
        rounding->FillOffsets(4, 4, &o, 2 * current.acOffset, current.dcOffset, roundingMode, roundingSliceKind, 1);
    const int mf = Mf(current.qpMod6, 0), sh = current.qbits + 1;
    return QuantDcValues(coeffs_->lumaDcCoeffs, 16,
                         [&](int64_t a) { return std::min<int64_t>((a * mf + o) >> sh, 2047); });
}

int CAvcTransformScaling::QuantChromaDc2x2FlatClipped(int c)
{
    const int mf = Mf(current.qpMod6, 0), sh = current.qbits + 1;
    const int64_t o = 2 * int64_t(current.acOffset);
    return QuantDcValues(ChromaDcLevels(c), 4, [&](int64_t a) { return std::min<int64_t>((a * mf + o) >> sh, 2047); });
}

int CAvcTransformScaling::QuantLumaDcFlat()
{
    int32_t o = 2 * current.acOffset;
    if (rounding)
        rounding->FillOffsets(4, 4, &o, 2 * current.acOffset, current.dcOffset, roundingMode, roundingSliceKind, 1);
    int64_t O = int64_t(2 * currentVirtual.acOffset);
    if (virtualQpFlag && rounding)
        rounding->FillOffsets64(4, 4, &O, int64_t(2 * currentVirtual.acOffset), int64_t(currentVirtual.dcOffset),
                                roundingMode, roundingSliceKind, 1);
    const int mf = Mf(current.qpMod6, 0), sh = current.qbits + 1;
    const int vmf = Mf(currentVirtual.qpMod6, 0);
    return QuantDcValues(coeffs_->lumaDcCoeffs, 16, [&](int64_t a) -> int64_t {
        if (VirtualZero(a, vmf, uint64_t(O), currentVirtual.qbits + 1))
            return 0;
        return (a * mf + o) >> sh;
    });
}

int CAvcTransformScaling::QuantChromaDc2x2Flat(int c)
{
    const int mf = Mf(current.qpMod6, 0), sh = current.qbits + 1;
    const int vmf = Mf(currentVirtual.qpMod6, 0);
    const int64_t o = 2 * int64_t(current.acOffset);
    return QuantDcValues(ChromaDcLevels(c), 4, [&](int64_t a) -> int64_t {
        if (VirtualZero(a, vmf, 2 * currentVirtual.acOffset, currentVirtual.qbits + 1))
            return 0;
        return (a * mf + o) >> sh;
    });
}

int CAvcTransformScaling::QuantChromaDc2x4Flat(int c)
{
    const int q3 = current.qp + 3;
    const int mf = Mf(q3 % 6, 0), sh = q3 / 6 + 16;
    const int64_t base = int64_t(1) << (q3 / 6 + 15);
    const int64_t f = 2 * (interFlag ? base / 6 : base / 3);
    const int vmf = Mf(currentVirtual.qpMod6, 0);
    return QuantDcValues(ChromaDcLevels(c), 8, [&](int64_t a) -> int64_t {
        if (VirtualZero(a, vmf, 2 * currentVirtual.acOffset, currentVirtual.qbits + 1))
            return 0;
        return (a * mf + f) >> sh;
    });
}

int CAvcTransformScaling::QuantLumaDcScaled(int list)
{
    const int w0 = Get16(Entry(list) + 32, 0);
    int64_t o;
    int sh;
    if (roundingMode != 0) {
        int32_t o32 = 2 * current.acOffset;
        if (rounding)
            rounding->FillOffsets(4, 4, &o32, 2 * current.acOffset, current.dcOffset, roundingMode, roundingSliceKind, 1);
        o = o32;
        sh = current.qbits + 1;
    } else {
        o = 2 * int64_t(Mode0Offset4x4(current.qp));
        sh = current.qp / 6 + 16;
    }
    uint64_t O;
    int vsh;
    if (roundingMode != 0) {
        int64_t O64 = int64_t(2 * currentVirtual.acOffset);
        if (rounding && virtualQpFlag)
            rounding->FillOffsets64(4, 4, &O64, int64_t(2 * currentVirtual.acOffset), int64_t(currentVirtual.dcOffset),
                                    roundingMode, roundingSliceKind, 1);
        O = uint64_t(O64);
        vsh = currentVirtual.qbits + 1;
    } else {
        O = 2 * (uint64_t(interFlag ? 5472 : 10912) << (currentVirtual.qp / 6));
        vsh = currentVirtual.qp / 6 + 16;
    }
    return QuantDcValues(coeffs_->lumaDcCoeffs, 16, [&](int64_t a) -> int64_t {
        if (VirtualZero(a, w0, O, vsh))
            return 0;
        return (w0 * a + o) >> sh;
    });
}

int CAvcTransformScaling::QuantChromaDc2x2Scaled(int c, int list)
{
    const int w0 = Get16(Entry(list) + 32, 0);
    const bool m0 = roundingMode == 0;
    const int64_t o = m0 ? 2 * int64_t(Mode0Offset4x4(current.qp)) : current.dcOffset;
    const int sh = m0 ? current.qp / 6 + 16 : current.qbits + 1;
    const uint64_t O = m0 ? 2 * (uint64_t(interFlag ? 5472 : 10912) << (currentVirtual.qp / 6)) : currentVirtual.dcOffset;
    const int vsh = m0 ? currentVirtual.qp / 6 + 16 : currentVirtual.qbits + 1;
    return QuantDcValues(ChromaDcLevels(c), 4, [&](int64_t a) -> int64_t {
        if (VirtualZero(a, w0, O, vsh))
            return 0;
        return (w0 * a + o) >> sh;
    });
}

int CAvcTransformScaling::QuantChromaDc2x4Scaled(int c, int list)
{
    const uint8_t* e = Entry(list);
    const int w0 = Get16(e + 32, 0);
    const int w3 = Get16(e + AvcQuantSetLayout::kChromaDcPair, 1);
    const int d = (current.qp + 3) / 6 - current.qp / 6;
    const bool m0 = roundingMode == 0;
    const int64_t o = m0 ? 2 * int64_t(Mode0Offset4x4(current.qp + 3)) : int64_t(current.dcOffset) << d;
    const int sh = m0 ? (current.qp + 3) / 6 + 16 : current.qbits + 1 + d;
    const uint64_t O = m0 ? 2 * (uint64_t(interFlag ? 5472 : 10912) << (currentVirtual.qp / 6)) : currentVirtual.dcOffset;
    const int vsh = m0 ? currentVirtual.qp / 6 + 16 : currentVirtual.qbits + 1;
    return QuantDcValues(ChromaDcLevels(c), 8, [&](int64_t a) -> int64_t {
        if (VirtualZero(a, w0, O, vsh))
            return 0;
        return (w3 * a + o) >> sh;
    });
}

// ---- 4x4 and 8x8 quantisation ----

uint32_t CAvcTransformScaling::Quant4x4Flat(int block, uint32_t* mask)
{
    if (*mask == 0)
        return 0;
    int32_t o[16];
    int64_t O[16] = {};
    FillOffsets4x4(o);
    if (virtualQpFlag)
        FillOffsets4x4Virtual(O);
    const bool adaptive = roundingMode >= 16 && roundingMode <= 20 && !virtualQpFlag;
    int32_t* x = Levels(block);
    const int m = current.qpMod6, B = current.qbits;
    uint32_t newMask = 0, count = 0, big = 0;
    for (int r = 0; r < 4; ++r) {
        if (!((*mask >> (4 * r)) & 15)) {
            for (int c = 0; c < 4; ++c)
                x[4 * r + c] = 0;
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            const int k = 4 * r + c;
            const int64_t a = x[k] < 0 ? -int64_t(x[k]) : x[k];
            int64_t L;
            if (VirtualZero(a, Mf(currentVirtual.qpMod6, k), uint64_t(O[k]), currentVirtual.qbits)) {
                L = 0;
            } else {
                L = (a * Mf(m, k) + o[k]) >> B;
                int32_t n;
                if (adaptive && AdjustRoundingOffset(luma.qp, 4, 4, k, a, L, B, o[k], &n))
                    L = (a * Mf(m, k) + n) >> B;
            }
            x[k] = int32_t(int16_t(Signed(x[k], L)));
            if (x[k]) {
                newMask |= 1u << k;
                ++count;
                big |= x[k] > 1 || x[k] < -1;
            }
        }
    }
    *mask = newMask;
    return count | (big ? 0xFF00 : 0);
}

uint32_t CAvcTransformScaling::QuantAc4x4Flat(int block, uint32_t* mask)
{
    if (*mask == 0)
        return 0;
    int32_t o[16];
    int64_t O[16] = {};
    FillOffsets4x4(o);
    if (virtualQpFlag)
        FillOffsets4x4Virtual(O);
    const bool adaptive = roundingMode >= 16 && roundingMode <= 20 && !virtualQpFlag;
    int32_t* x = Levels(block);
    const int m = current.qpMod6, B = current.qbits;
    uint32_t newMask = 1, count = 0, big = 0;
    for (int r = 0; r < 4; ++r) {
        const int first = r == 0 ? 1 : 0;
        if (!((*mask >> (4 * r)) & 15)) {
            for (int c = first; c < 4; ++c)
                x[4 * r + c] = 0;
            continue;
        }
        for (int c = first; c < 4; ++c) {
            const int k = 4 * r + c;
            const int64_t a = x[k] < 0 ? -int64_t(x[k]) : x[k];
            int64_t L;
            if (VirtualZero(a, Mf(currentVirtual.qpMod6, k), uint64_t(O[k]), currentVirtual.qbits)) {
                L = 0;
            } else {
                L = (a * Mf(m, k) + o[k]) >> B;
                int32_t n;
                if (adaptive && AdjustRoundingOffset(luma.qp, 4, 4, k, a, L, B, o[k], &n))
                    L = (a * Mf(m, k) + n) >> B;
            }
            x[k] = Signed(x[k], L);
            if (x[k]) {
                newMask |= 1u << k;
                ++count;
                big |= x[k] > 1 || x[k] < -1;
            }
        }
    }
    *mask = newMask;
    return count | (big ? 0xFF00 : 0);
}

uint32_t CAvcTransformScaling::Quant4x4Scaled(int block, uint32_t* mask, int list, int first)
{
    if (*mask == 0)
        return 0;
    const uint8_t* w = Entry(list) + AvcQuantSetLayout::k4x4Multiplier;
    int32_t o[16];
    int B;
    if (roundingMode != 0) {
        FillOffsets4x4(o);
        B = current.qbits;
    } else {
        for (int32_t& v : o)
            v = Mode0Offset4x4(current.qp);
        B = current.qp / 6 + 15;
    }
    int64_t O[16] = {};
    int VB = currentVirtual.qbits;
    if (virtualQpFlag) {
        if (roundingMode != 0) {
            FillOffsets4x4Virtual(O);
        } else {
            for (int64_t& v : O)
                v = int64_t(interFlag ? 5472 : 10912) << (currentVirtual.qp / 6);
            VB = currentVirtual.qp / 6 + 15;
        }
    }
    const bool adaptive = roundingMode >= 16 && roundingMode <= 20 && !virtualQpFlag;
    int32_t* x = Levels(block);
    uint32_t newMask = first == 1 ? (*mask & 1) : 0, count = 0;
    for (int k = first; k < 16; ++k) {
        if (!((*mask >> k) & 1)) {
            x[k] = 0;
            continue;
        }
        const int64_t wk = Get16(w, k);
        const int64_t a = x[k] < 0 ? -int64_t(x[k]) : x[k];
        int64_t L;
        if (VirtualZero(a, wk, uint64_t(O[k]), VB)) {
            L = 0;
        } else {
            L = (a * wk + o[k]) >> B;
            int32_t n;
            if (adaptive && AdjustRoundingOffset(luma.qp, 4, 4, k, a, L, B, o[k], &n))
                L = (a * wk + n) >> B;
        }
        x[k] = Signed(x[k], L);
        if (x[k]) {
            newMask |= 1u << k;
            ++count;
        }
    }
    *mask = newMask;
    return count;
}

int CAvcTransformScaling::Quant8x8(int b, uint32_t)
{
    if (*Mask(4 * b) == 0)
        return 0;
    const uint8_t* e = currentEntry_[3];
    int32_t o[64];
    int S;
    if (roundingMode != 0) {
        for (int32_t& v : o)
            v = 2 * current.acOffset;
        if (rounding)
            rounding->FillOffsets(8, 8, o, 2 * current.acOffset, 2 * current.dcOffset, roundingMode, roundingSliceKind, 0);
        S = current.qbits + 1;
    } else {
        for (int32_t& v : o)
            v = (interFlag ? 10944 : 21824) * (1 << (current.qp / 6));
        S = current.qp / 6 + 16;
    }
    int64_t O[64] = {};
    int VS = currentVirtual.qbits + 1;
    if (virtualQpFlag) {
        if (roundingMode != 0) {
            for (int64_t& v : O)
                v = int64_t(2 * currentVirtual.acOffset);
            if (rounding)
                rounding->FillOffsets64(8, 8, O, int64_t(2 * currentVirtual.acOffset),
                                        int64_t(2 * currentVirtual.dcOffset), roundingMode, roundingSliceKind, 0);
        } else {
            for (int64_t& v : O)
                v = int64_t(interFlag ? 10944 : 21824) << (currentVirtual.qp / 6);
            VS = currentVirtual.qp / 6 + 16;
        }
    }
    const bool adaptive = roundingMode >= 16 && roundingMode <= 20;
    int32_t* x = coeffs_->lumaCoeffs + 64 * b;
    int count = 0;
    for (int r = 0; r < 8; ++r) {
        uint8_t rowMask = 0;
        for (int c = 0; c < 8; ++c) {
            const int k = 8 * r + c;
            const int64_t w = Get16(e + AvcQuantSetLayout::k8x8Multiplier, k);
            const int64_t g = Get32(e + AvcQuantSetLayout::k8x8Ceiling, k);
            const int64_t a = std::min<int64_t>(x[k] < 0 ? -int64_t(x[k]) : x[k], g);
            int64_t L = (a * w + o[k]) >> S;
            int32_t n;
            if (adaptive && AdjustRoundingOffset(current.qp, 8, 8, k, a, L, S, o[k], &n))
                L = (a * w + n) >> S;
            if (VirtualZero(a, w, uint64_t(O[k]), VS))
                L = 0;
            x[k] = Signed(x[k], L);
            if (x[k]) {
                rowMask |= uint8_t(1 << c);
                ++count;
            }
        }
        rowMasks8x8[8 * b + r] = rowMask;
    }
    return count;
}

void CAvcTransformScaling::QuantLuma8x8(int16_t* results, uint32_t word)
{
    for (int b = 0; b < 4; ++b)
        results[b] = int16_t(Quant8x8(b, word));
}

uint32_t CAvcTransformScaling::QuantLumaAc4x4(int block, int, int flat, int list)
{
    if (flat)
        return QuantAc4x4Flat(block, Mask(block));
    return Quant4x4Scaled(block, Mask(block), list, 1) | 0xFF00;
}

uint32_t CAvcTransformScaling::QuantLuma4x4(int block, int, int flat, int list)
{
    if (flat)
        return Quant4x4Flat(block, Mask(block));
    return Quant4x4Scaled(block, Mask(block), list, 0) | 0xFF00;
}

void CAvcTransformScaling::QuantLuma4x4All(uint16_t* results, int intra)
{
    const int list = intra ? 0 : 3;
    const int flat = IsFlat(list);
    for (int b = 0; b < 16; ++b)
        results[b] = uint16_t(QuantLuma4x4(b, 0, flat, list));
}

void CAvcTransformScaling::QuantChromaAc420(int f, int c, int intra, uint16_t* results)
{
    const int list = 1 + c + (intra ? 0 : 3);
    const int flat = IsFlat(list);
    for (int i = 0; i < 4; ++i)
        results[i] = uint16_t(flat ? QuantAc4x4Flat(f + i, Mask(f + i))
                                   : Quant4x4Scaled(f + i, Mask(f + i), list, 1) | 0xFF00);
}

void CAvcTransformScaling::QuantChromaAc422(int c, int intra, uint16_t* results)
{
    const int list = 1 + c + (intra ? 0 : 3);
    const int flat = IsFlat(list);
    uint16_t* out = results + 8 * (c != 0);
    const int blocks[8] = {16 + 4 * c, 17 + 4 * c, 18 + 4 * c, 19 + 4 * c, 24 + 4 * c, 25 + 4 * c, 26 + 4 * c, 27 + 4 * c};
    for (int i = 0; i < 8; ++i) {
        const int b = blocks[i];
        out[i] = uint16_t(flat ? QuantAc4x4Flat(b, Mask(b)) : Quant4x4Scaled(b, Mask(b), list, 1) | 0xFF00);
    }
}

void CAvcTransformScaling::GatherLumaDc()
{
    for (int i = 0; i < 16; ++i)
        coeffs_->lumaDcCoeffs[i] = Levels(i)[0];
}

void CAvcTransformScaling::GatherChromaDc420(int c)
{
    for (int j = 0; j < 4; ++j)
        ChromaDcLevels(c)[j] = Levels(16 + 4 * c + j)[0];
}

void CAvcTransformScaling::GatherChromaDc422(int c)
{
    for (int j = 0; j < 4; ++j) {
        ChromaDcLevels(c)[j] = Levels(16 + 4 * c + j)[0];
        ChromaDcLevels(c)[4 + j] = Levels(24 + 4 * c + j)[0];
    }
}

// ---- Dequantisation ----

void CAvcTransformScaling::InverseLumaDc()
{
    const int32_t* d = coeffs_->lumaDcCoeffs;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            int32_t acc = 0;
            for (int u = 0; u < 4; ++u)
                for (int v = 0; v < 4; ++v)
                    acc += kHadamard[r][u] * d[4 * u + v] * kHadamard[v][c];
            dequantLumaDc[kCellBlock[4 * r + c]] = acc;
        }
}

void CAvcTransformScaling::DequantLumaDc()
{
    if (IsFlat(0))
        DequantLumaDcFlat();
    else
        DequantLumaDcScaled(0);
}

void CAvcTransformScaling::DequantLumaDcFlat()
{
    const int p6 = current.qp / 6, v = V(current.qpMod6, 0);
    for (int i = 0; i < 16; ++i) {
        const int64_t f = dequantLumaDc[i];
        dequantLumaDc[i] = int32_t(p6 < 2 ? (f * v + (1 << (1 - p6))) >> (2 - p6) : (f * v) * (int64_t(1) << (p6 - 2)));
    }
}

void CAvcTransformScaling::DequantLumaDcScaled(int list)
{
    const int p6 = current.qp / 6;
    const int64_t ls = Get16(Entry(list), 0);
    for (int i = 0; i < 16; ++i) {
        const int64_t f = dequantLumaDc[i];
        dequantLumaDc[i] = int32_t(current.qp < 36 ? (f * ls + (1 << (5 - p6))) >> (6 - p6)
                                                   : (f * ls) * (int64_t(1) << (p6 - 6)));
    }
}

void CAvcTransformScaling::InverseChromaDc2x2(int c)
{
    const int32_t* d = ChromaDcLevels(c);
    int32_t* f = dequantChromaDc + 4 * c;
    f[0] = d[0] + d[1] + d[2] + d[3];
    f[1] = d[0] - d[1] + d[2] - d[3];
    f[2] = d[0] + d[1] - d[2] - d[3];
    f[3] = d[0] - d[1] - d[2] + d[3];
}

void CAvcTransformScaling::InverseChromaDc2x4(int c)
{
    const int32_t* d = ChromaDcLevels(c);
    int32_t* f = dequantChromaDc + 8 * c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j) {
            int32_t acc = 0;
            for (int r = 0; r < 4; ++r)
                acc += kHadamard[i][r] * (d[2 * r] + (j ? -d[2 * r + 1] : d[2 * r + 1]));
            f[2 * i + j] = acc;
        }
}

void CAvcTransformScaling::DequantChromaDc2x2(int c, int intra)
{
    const int list = 1 + c + (intra ? 0 : 3);
    if (!HasMatrices() || IsFlat(list))
        DequantChromaDc2x2Flat(16 + 4 * c);
    else
        DequantChromaDc2x2Scaled(16 + 4 * c, list);
}

void CAvcTransformScaling::DequantChromaDc2x2Flat(int n)
{
    const int c = (n - 16) / 4, p6 = current.qp / 6;
    const int64_t ls = 16 * V(current.qpMod6, 0);
    for (int i = 0; i < 4; ++i) {
        int32_t& f = dequantChromaDc[4 * c + i];
        f = int32_t(((int64_t(f) * ls) * (int64_t(1) << p6)) >> 5);
    }
}

void CAvcTransformScaling::DequantChromaDc2x2Scaled(int n, int list)
{
    const int c = (n - 16) / 4, p6 = current.qp / 6;
    const int64_t ls = Get16(Entry(list), 0);
    for (int i = 0; i < 4; ++i) {
        int32_t& f = dequantChromaDc[4 * c + i];
        f = int32_t(((int64_t(f) * ls) * (int64_t(1) << p6)) >> 5);
    }
}

namespace {
void Dequant422Dc(int32_t* f, int q3, int64_t ls)
{
    const int p3 = q3 / 6;
    for (int i = 0; i < 8; ++i) {
        const int64_t v = f[i];
        f[i] = int32_t(q3 >= 36 ? (v * ls) * (int64_t(1) << (p3 - 6)) : (v * ls + (1 << (5 - p3))) >> (6 - p3));
    }
}
} // namespace

void CAvcTransformScaling::DequantChromaDc2x4(int c, int intra)
{
    const int list = 1 + c + (intra ? 0 : 3);
    if (!HasMatrices() || IsFlat(list))
        DequantChromaDc2x4Flat(c);
    else
        DequantChromaDc2x4Scaled(c, list);
}

void CAvcTransformScaling::DequantChromaDc2x4Flat(int c)
{
    const int q3 = current.qp + 3;
    Dequant422Dc(dequantChromaDc + 8 * c, q3, 16 * V(q3 % 6, 0));
}

void CAvcTransformScaling::DequantChromaDc2x4Scaled(int c, int list)
{
    Dequant422Dc(dequantChromaDc + 8 * c, current.qp + 3, Get16(Entry(list) + AvcQuantSetLayout::kChromaDcPair, 0));
}

void CAvcTransformScaling::Dequant4x4Flat(int block, uint32_t* mask)
{
    if (*mask == 0)
        return;
    const int32_t* x = Levels(block);
    int32_t* d = dequant + 16 * block;
    const int p6 = current.qp / 6;
    for (int k = 0; k < 16; ++k) {
        if ((*mask >> k) & 1) {
            const int64_t a = x[k] < 0 ? -int64_t(x[k]) : x[k];
            d[k] = Signed(x[k], (V(current.qpMod6, k) * a) << p6);
            if (d[k] == 0)
                *mask &= ~(1u << k);
        } else {
            d[k] = 0;
        }
    }
}

void CAvcTransformScaling::DequantAc4x4Flat(int block, uint32_t* mask)
{
    if (*mask == 0)
        return;
    const int32_t* x = Levels(block);
    int32_t* d = dequant + 16 * block;
    const int p6 = current.qp / 6;
    for (int k = 1; k < 16; ++k) {
        if ((*mask >> k) & 1) {
            const int64_t a = x[k] < 0 ? -int64_t(x[k]) : x[k];
            d[k] = Signed(x[k], (V(current.qpMod6, k) * a) << p6);
            if (d[k] == 0)
                *mask &= ~(1u << k);
        } else {
            d[k] = 0;
        }
    }
}

void CAvcTransformScaling::Dequant4x4Scaled(int block, uint32_t* mask, int list, int first)
{
    if (*mask == 0)
        return;
    const uint8_t* ls = Entry(list) + AvcQuantSetLayout::k4x4LevelScale;
    const int32_t* x = Levels(block);
    int32_t* d = dequant + 16 * block;
    const int p6 = current.qp / 6;
    for (int k = first; k < 16; ++k) {
        const int64_t v = int64_t(x[k]) * Get16(ls, k);
        d[k] = int32_t(current.qp >= 24 ? v * (int64_t(1) << (p6 - 4)) : (v + (1 << (3 - p6))) >> (4 - p6));
    }
}

void CAvcTransformScaling::Dequant8x8(int b, uint32_t)
{
    if (*Mask(4 * b) == 0)
        return;
    const uint8_t* ls = currentEntry_[3] + AvcQuantSetLayout::k8x8LevelScale;
    const int32_t* x = coeffs_->lumaCoeffs + 64 * b;
    int32_t* d = dequant + 64 * b;
    std::memset(d, 0, 64 * sizeof(int32_t));
    const int p6 = current.qp / 6;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            if (!((rowMasks8x8[8 * b + r] >> c) & 1))
                continue;
            const int k = 8 * r + c;
            const int64_t v = int64_t(Get16(ls, k)) * x[k];
            d[k] = int32_t(current.qp < 36 ? (v + (1 << (5 - p6))) >> (6 - p6) : v * (int64_t(1) << (p6 - 6)));
        }
}

void CAvcTransformScaling::DequantLuma8x8(uint32_t word)
{
    for (int b = 0; b < 4; ++b)
        Dequant8x8(b, word);
}

void CAvcTransformScaling::DequantChromaAc420(int n, int c, int intra)
{
    const int list = 1 + c + (intra ? 0 : 3);
    const int flat = IsFlat(list);
    for (int i = 0; i < 4; ++i) {
        if (flat)
            DequantAc4x4Flat(n + i, Mask(n + i));
        else
            Dequant4x4Scaled(n + i, Mask(n + i), list, 1);
    }
}

void CAvcTransformScaling::DequantChromaAc422(int c, int intra)
{
    DequantChromaAc420(16 + 4 * c, c, intra);
    DequantChromaAc420(24 + 4 * c, c, intra);
}

void CAvcTransformScaling::DequantLumaAcAll(int, int flat, int list)
{
    for (int b = 0; b < 16; ++b) {
        if (flat)
            DequantAc4x4Flat(b, Mask(b));
        else
            Dequant4x4Scaled(b, Mask(b), list, 1);
    }
}

void CAvcTransformScaling::DequantLuma4x4(int b, int, int flat, int list)
{
    if (flat)
        Dequant4x4Flat(b, Mask(b));
    else
        Dequant4x4Scaled(b, Mask(b), list, 0);
}

void CAvcTransformScaling::DequantLuma4x4All(int intra)
{
    const int list = intra ? 0 : 3;
    const int flat = IsFlat(list);
    for (int b = 0; b < 16; ++b)
        DequantLuma4x4(b, 0, flat, list);
}

} // namespace tvcore
