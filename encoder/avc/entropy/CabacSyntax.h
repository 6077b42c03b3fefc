// The CABAC binarisations and context selections of the macroblock-level
// syntax elements and the residual blocks, shared by the writing coder and
// its counting twin so that both code the same bins with the same contexts.
// W provides EncodeDecision, EncodeBypass, EncodeTerminate, contextModel,
// scan4x4 and scan8x8.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "AvcMbRecord.h"
#include "AvcScans.h"
#include "CabacTables.h"

namespace tvcore {
namespace cabac {

// Bins of an I_16x16 mb_type after the terminate bin: luma, chroma and
// prediction mode, with the contexts of the table the caller gives
// ({b2, b3, b4 when b3 is 1, b4 when b3 is 0, b5 when b3 is 1, b5 when b3 is 0, b6}).
template <class W>
void I16x16Bins(W& w, const MbCodingRecord& mb, const int* ctx)
{
    const int predMode = mb.intraModes[1] & 3;
    const int chroma = (mb.cbp >> 4) & 3;
    w.EncodeDecision((mb.cbp & 15) != 0, ctx[0]);
    w.EncodeDecision(chroma != 0, ctx[1]);
    if (chroma != 0) {
        w.EncodeDecision(chroma == 2, ctx[2]);
        w.EncodeDecision((predMode >> 1) & 1, ctx[4]);
        w.EncodeDecision(predMode & 1, ctx[6]);
    } else {
        w.EncodeDecision((predMode >> 1) & 1, ctx[3]);
        w.EncodeDecision(predMode & 1, ctx[5]);
    }
}

// mb_type of an intra macroblock in an I slice (ctxIdxOffset 3).
template <class W>
void MbTypeISlice(W& w, const MbCodingRecord& mb)
{
    auto& c = w.contextModel;
    const int first = 3 + c.NeighbourCtxIncB();
    int code;
    if (mb.mbKind == kMbINxN) {
        w.EncodeDecision(0, first);
        code = 1;
    } else if (mb.mbKind == kMbI16x16) {
        w.EncodeDecision(1, first);
        w.EncodeTerminate(0);
        static const int kCtx[7] = {6, 7, 8, 9, 9, 10, 10};
        I16x16Bins(w, mb, kCtx);
        c.SetCbp(mb.cbp);
        code = 2;
    } else {
        w.EncodeDecision(1, first);
        w.EncodeTerminate(1);
        code = 3;
    }
    c.SetMbType(code);
    c.SetCurrentMbField(0);
}

// The suffix of an intra mb_type in P (17) and B (32) slices.
template <class W>
void MbTypeIntraSuffix(W& w, int s, int kind, const MbCodingRecord& mb)
{
    auto& c = w.contextModel;
    if (kind == kMbINxN) {
        w.EncodeDecision(0, s);
        c.SetMbType(1);
    } else if (kind == kMbI16x16) {
        w.EncodeDecision(1, s);
        w.EncodeTerminate(0);
        const int ctx[7] = {s + 1, s + 2, s + 2, s + 3, s + 3, s + 3, s + 3};
        I16x16Bins(w, mb, ctx);
        c.SetCbp(mb.cbp);
        c.SetMbType(2);
    } else {
        w.EncodeDecision(1, s);
        w.EncodeTerminate(1);
        c.SetMbType(3);
    }
    c.SetCurrentMbField(0);
}

template <class W>
void SubMbTypesP(W& w, const uint8_t* codes)
{
    for (int i = 0; i < 4; ++i) {
        switch (codes[i]) {
        case 0x40: w.EncodeDecision(1, 21); break;
        case 0x41: w.EncodeDecision(0, 21); w.EncodeDecision(0, 22); break;
        case 0x42: w.EncodeDecision(0, 21); w.EncodeDecision(1, 22); w.EncodeDecision(1, 23); break;
        case 0x43: w.EncodeDecision(0, 21); w.EncodeDecision(1, 22); w.EncodeDecision(0, 23); break;
        default: break;
        }
    }
}

inline int SubMbTypeB(uint8_t code)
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
    default: return 0;
    }
}

template <class W>
void SubMbTypesB(W& w, const uint8_t* codes)
{
    // Table 9-38 bin strings (value, length) of B sub_mb_type 0..12.
    static const uint8_t kBits[13][2] = {{0, 1},     {0b100, 3},   {0b101, 3},   {0b11000, 5}, {0b11001, 5},
                                         {0b11010, 5}, {0b11011, 5}, {0b111000, 6}, {0b111001, 6}, {0b111010, 6},
                                         {0b111011, 6}, {0b11110, 5}, {0b11111, 5}};
    static const uint8_t kUse[13] = {4, 1, 2, 3, 1, 1, 2, 2, 3, 3, 1, 2, 3};
    int use[4];
    for (int i = 0; i < 4; ++i) {
        const int t = SubMbTypeB(codes[i]);
        const int value = kBits[t][0], length = kBits[t][1];
        int b1 = 0;
        for (int k = 0; k < length; ++k) {
            const int bin = (value >> (length - 1 - k)) & 1;
            const int ctx = k == 0 ? 36 : k == 1 ? 37 : k == 2 ? (b1 ? 38 : 39) : 39;
            if (k == 1)
                b1 = bin;
            w.EncodeDecision(bin, ctx);
        }
        use[i] = kUse[t];
    }
    w.contextModel.SetPartitionPredFlags(use[0], use[1], use[2], use[3]);
}

template <class W>
void RefIdxValue(W& w, int list, int b8, int value)
{
    w.EncodeDecision(value > 0, 54 + w.contextModel.RefIdxCtxInc(list, b8));
    if (value <= 0)
        return;
    w.EncodeDecision(value > 1, 58);
    for (int k = 2; k <= value; ++k)
        w.EncodeDecision(k < value, 59);
}

template <class W>
void RefIdx16x16(W& w, int list, int mask, const int16_t* ref, int max)
{
    auto& c = w.contextModel;
    if (max <= 0) {
        c.ClearRefIdx(list);
        return;
    }
    if (mask & 1)
        RefIdxValue(w, list, 0, ref[0]);
    c.SetRefIdxAll(list, ref[0]);
}

template <class W>
void RefIdx16x8(W& w, int list, int mask, const int16_t* ref, int max)
{
    auto& c = w.contextModel;
    if (max <= 0) {
        c.ClearRefIdx(list);
        return;
    }
    if (mask & 1)
        RefIdxValue(w, list, 0, ref[0]);
    c.SetRefIdx(0, list, ref[0]);
    c.SetRefIdx(1, list, ref[0]);
    if (mask & 4)
        RefIdxValue(w, list, 2, ref[2]);
    c.SetRefIdx(2, list, ref[2]);
    c.SetRefIdx(3, list, ref[2]);
}

template <class W>
void RefIdx8x16(W& w, int list, int mask, const int16_t* ref, int max)
{
    auto& c = w.contextModel;
    if (max <= 0) {
        c.ClearRefIdx(list);
        return;
    }
    if (mask & 1)
        RefIdxValue(w, list, 0, ref[0]);
    c.SetRefIdx(0, list, ref[0]);
    c.SetRefIdx(2, list, ref[0]);
    if (mask & 4)
        RefIdxValue(w, list, 1, ref[1]);
    c.SetRefIdx(1, list, ref[1]);
    c.SetRefIdx(3, list, ref[1]);
}

template <class W>
void RefIdx8x8(W& w, int list, const uint8_t* codes, const int16_t* ref, int max)
{
    auto& c = w.contextModel;
    if (max <= 0) {
        c.ClearRefIdx(list);
        return;
    }
    for (int k = 0; k < 4; ++k) {
        if (codes[k] & (0x40 << list))
            RefIdxValue(w, list, k, ref[k]);
        c.SetRefIdx(k, list, ref[k]);
    }
}

template <class W>
void MvdComponent(W& w, int value, int offset, int inc)
{
    const int a = std::abs(value);
    const int prefix = std::min(a, 9);
    for (int k = 0; k < prefix; ++k)
        w.EncodeDecision(1, offset + (k == 0 ? inc : k < 4 ? k + 2 : 6));
    if (a < 9) {
        w.EncodeDecision(0, offset + (prefix == 0 ? inc : prefix < 4 ? prefix + 2 : 6));
    } else {
        // Exp-Golomb of order 3 in bypass bins.
        uint32_t s = uint32_t(a - 9);
        int k = 3;
        while (s >= (1u << k)) {
            w.EncodeBypass(1);
            s -= 1u << k;
            ++k;
        }
        w.EncodeBypass(0);
        while (k--)
            w.EncodeBypass((s >> k) & 1);
    }
    if (value != 0)
        w.EncodeBypass(value < 0);
}

template <class W>
void Mvd(W& w, int mvdX, int mvdY, int list, int blk, int width, int height)
{
    auto& c = w.contextModel;
    const int x = int16_t(mvdX), y = int16_t(mvdY);
    int inc[2];
    c.MvdCtxInc(inc, list, blk);
    MvdComponent(w, x, 40, inc[0]);
    MvdComponent(w, y, 47, inc[1]);
    c.SetMvd(blk, list, width, height, x, y);
}

template <class W>
void IntraPredMode(W& w, int predicted, int mode)
{
    w.EncodeDecision(mode == predicted, 68);
    if (mode == predicted)
        return;
    const int rem = mode > predicted ? mode - 1 : mode;
    for (int k = 0; k < 3; ++k)
        w.EncodeDecision((rem >> k) & 1, 69);
}

template <class W>
void IntraChromaPredMode(W& w, int mode)
{
    auto& c = w.contextModel;
    w.EncodeDecision(mode > 0, 64 + c.IntraChromaPredModeCtxInc());
    if (mode > 0) {
        w.EncodeDecision(mode > 1, 67);
        if (mode > 1)
            w.EncodeDecision(mode > 2, 67);
    }
    c.SetIntraChromaPredMode(mode);
}

template <class W>
void CodedBlockPattern(W& w, int cbp, int chromaArrayType)
{
    auto& c = w.contextModel;
    const int b0 = cbp & 1, b1 = (cbp >> 1) & 1, b2 = (cbp >> 2) & 1, b3 = (cbp >> 3) & 1;
    w.EncodeDecision(b0, 73 + c.CbpLumaCondTermA(0) + 2 * c.CbpLumaCondTermB(0));
    w.EncodeDecision(b1, 73 + (1 - b0) + 2 * c.CbpLumaCondTermB(1));
    w.EncodeDecision(b2, 73 + c.CbpLumaCondTermA(2) + 2 * (1 - b0));
    w.EncodeDecision(b3, 73 + (1 - b2) + 2 * (1 - b1));
    if (chromaArrayType != 0 && chromaArrayType != 3) {
        const int chroma = (cbp >> 4) & 3;
        w.EncodeDecision(chroma != 0, 77 + c.CbpChromaCtxInc0());
        if (chroma != 0)
            w.EncodeDecision(chroma == 2, 77 + c.CbpChromaCtxInc1());
    }
    c.SetCbp(cbp);
}

template <class W>
void MbQpDelta(W& w, int delta)
{
    auto& c = w.contextModel;
    const int k = delta > 0 ? 2 * delta - 1 : -2 * delta;
    w.EncodeDecision(k > 0, 60 + c.qpDeltaInc);
    if (k > 0) {
        w.EncodeDecision(k > 1, 62);
        for (int i = 2; i <= k; ++i)
            w.EncodeDecision(i < k, 63);
    }
    c.lastQpDelta = delta;
}

template <class W>
void Transform8x8Flag(W& w, int flag)
{
    auto& c = w.contextModel;
    w.EncodeDecision(flag != 0, 399 + c.Transform8x8FlagCtxInc());
    c.SetTransform8x8Flag(flag != 0);
}

// Significance map of a block; fills levels in reverse scan order.
template <class W, class SigInc, class LastInc>
void SignificanceMap(W& w, const int32_t* scanned, int count, int maxNumCoeff, int sigBase, int lastBase,
                     SigInc sigInc, LastInc lastInc, int32_t* levels)
{
    int remaining = count, wr = count, i = 0;
    for (; i < maxNumCoeff - 1 && remaining > 0; ++i) {
        if (scanned[i] != 0) {
            w.EncodeDecision(1, sigBase + sigInc(i));
            levels[--wr] = scanned[i];
            w.EncodeDecision(remaining == 1, lastBase + lastInc(i));
            --remaining;
        } else {
            w.EncodeDecision(0, sigBase + sigInc(i));
        }
    }
    if (remaining == 1)
        levels[0] = scanned[i];
}

template <class W>
void Levels(W& w, const int32_t* levels, int count, int levelBase, int cap)
{
    int numGt1 = 0, numEq1 = 0;
    for (int n = 0; n < std::max(count, 1); ++n) {
        const int32_t v = levels[n];
        const uint32_t a = v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
        const int inc0 = numGt1 > 0 ? 0 : std::min(numEq1 + 1, 4);
        const int incN = 5 + std::min(numGt1, cap);
        w.EncodeDecision(a > 1, levelBase + inc0);
        if (a > 1) {
            if (a <= 14) {
                for (uint32_t k = 2; k < a; ++k)
                    w.EncodeDecision(1, levelBase + incN);
                w.EncodeDecision(0, levelBase + incN);
            } else {
                for (int k = 0; k < 13; ++k)
                    w.EncodeDecision(1, levelBase + incN);
                uint32_t s = a - 15;
                int k = 0;
                while (s >= (1u << k)) {
                    w.EncodeBypass(1);
                    s -= 1u << k;
                    ++k;
                }
                w.EncodeBypass(0);
                while (k--)
                    w.EncodeBypass((s >> k) & 1);
            }
        }
        w.EncodeBypass(v < 0);
        if (a > 1)
            ++numGt1;
        else
            ++numEq1;
    }
}

inline int Gather(const int32_t* coeffs, const uint8_t* scan, int start, int n, int32_t* out)
{
    int count = 0;
    for (int i = 0; i < n; ++i) {
        out[i] = coeffs[scan[start + i]];
        count += out[i] != 0;
    }
    return count;
}

template <class W>
void Block4x4(W& w, const int32_t* coeffs, int start, int sigCat, int levelCat)
{
    const auto& c = w.contextModel;
    int32_t scanned[16], levels[16] = {};
    const int n = 16 - start;
    const int count = Gather(coeffs, w.scan4x4 ? kFieldScan4x4 : kZigzag4x4, start, n, scanned);
    auto inc = [](int i) { return i; };
    SignificanceMap(w, scanned, count, n, c.sigOffset + sigCat, c.lastOffset + sigCat, inc, inc, levels);
    Levels(w, levels, count, 227 + levelCat, 4);
}

template <class W>
void LumaDc(W& w, const int32_t* coeffs)
{
    auto& c = w.contextModel;
    int32_t scanned[16], levels[16] = {};
    const int count = Gather(coeffs, w.scan4x4 ? kFieldScan4x4 : kZigzag4x4, 0, 16, scanned);
    const int flag = count > 0;
    w.EncodeDecision(flag, 85 + c.LumaDcCbfCtxInc());
    c.SetLumaDcCbf(flag);
    if (!flag)
        return;
    auto inc = [](int i) { return i; };
    SignificanceMap(w, scanned, count, 16, c.sigOffset, c.lastOffset, inc, inc, levels);
    Levels(w, levels, count, 227, 4);
}

template <class W>
void ChromaDc(W& w, const int32_t* coeffs, int iCbCr)
{
    auto& c = w.contextModel;
    int32_t levels[4] = {};
    int count = 0;
    for (int i = 0; i < 4; ++i)
        count += coeffs[i] != 0;
    const int flag = count > 0;
    w.EncodeDecision(flag, 97 + c.ChromaDcCbfCtxInc(iCbCr));
    c.SetChromaDcCbf(iCbCr, flag);
    if (!flag)
        return;
    auto inc = [](int i) { return std::min(i, 2); };
    SignificanceMap(w, coeffs, count, 4, c.sigOffset + 44, c.lastOffset + 44, inc, inc, levels);
    Levels(w, levels, count, 227 + 30, 3);
}

template <class W>
void ChromaDc422(W& w, const int32_t* coeffs, int iCbCr)
{
    auto& c = w.contextModel;
    int32_t scanned[8], levels[8] = {};
    const int count = Gather(coeffs, kChromaDc422Scan, 0, 8, scanned);
    const int flag = count > 0;
    w.EncodeDecision(flag, 97 + c.ChromaDcCbfCtxInc(iCbCr));
    c.SetChromaDcCbf(iCbCr, flag);
    if (!flag)
        return;
    auto inc = [](int i) { return std::min(i / 2, 2); };
    SignificanceMap(w, scanned, count, 8, c.sigOffset + 44, c.lastOffset + 44, inc, inc, levels);
    Levels(w, levels, count, 227 + 30, 3);
}

template <class W>
void Luma8x8(W& w, const int32_t* coeffs, int quadrant)
{
    auto& c = w.contextModel;
    for (int k = 0; k < 4; ++k)
        c.SetLuma4x4Cbf(4 * quadrant + k, 1);
    int32_t scanned[64], levels[64] = {};
    const int count = Gather(coeffs, w.scan8x8 ? kFieldScan8x8 : kZigzag8x8, 0, 64, scanned);
    const uint8_t* sig = c.sig8x8Inc;
    auto sigInc = [sig](int i) { return int(sig[i]); };
    auto lastInc = [](int i) { return int(kLastCoeffFlagOffset8x8[i]); };
    SignificanceMap(w, scanned, count, 64, c.sig8x8Offset, c.last8x8Offset, sigInc, lastInc, levels);
    Levels(w, levels, count, 426, 4);
}

template <class W>
void Luma4x4Quad(W& w, const int32_t* coeffs, const uint32_t* nonzero, int acOnly, int quadrant)
{
    auto& c = w.contextModel;
    for (int k = 0; k < 4; ++k) {
        const int blk = 4 * quadrant + k;
        const uint32_t word = acOnly ? nonzero[k] & ~1u : nonzero[k];
        const int flag = word != 0;
        w.EncodeDecision(flag, 93 - 4 * acOnly + c.Luma4x4CbfCtxInc(blk));
        c.SetLuma4x4Cbf(blk, flag);
        if (flag)
            Block4x4(w, coeffs + 16 * k, acOnly, acOnly ? 15 : 29, acOnly ? 10 : 20);
    }
}

template <class W>
void ChromaAcQuad(W& w, const int32_t* coeffs, const uint32_t* nonzero, int blockSet)
{
    auto& c = w.contextModel;
    const int iCbCr = blockSet & 1;
    const int base = blockSet < 4 ? 0 : 8;
    for (int k = 0; k < 4; ++k) {
        const int flag = (nonzero[k] & ~1u) != 0;
        w.EncodeDecision(flag, 101 + c.ChromaAcCbfCtxInc(iCbCr, base + k));
        c.SetChromaAcCbf(base + k, iCbCr, flag);
        if (flag)
            Block4x4(w, coeffs + 16 * k, 1, 47, 39);
    }
}

} // namespace cabac
} // namespace tvcore
