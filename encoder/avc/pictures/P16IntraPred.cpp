#include "P16IntraPred.h"

#include <initializer_list>

#include "P16ReconKernels.h"

namespace tvcore {

namespace {

inline uint16_t Avg2(int a, int b) { return uint16_t((a + b + 1) >> 1); }
inline uint16_t Avg3(int a, int b, int c) { return uint16_t((a + 2 * b + c + 2) >> 2); }

// The directional modes 3..8 of an n x n block (n = 4 or 8) from reference
// arrays: top[0..2n-1] and left[0..n-1], each with the corner at index -1.
void Directional(uint16_t* dst, int pitch, int n, int mode, const uint16_t* T, const uint16_t* L)
{
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int v = 0;
            switch (mode) {
            case 3:
                v = (x == n - 1 && y == n - 1) ? (T[2 * n - 2] + 3 * T[2 * n - 1] + 2) >> 2
                                               : Avg3(T[x + y], T[x + y + 1], T[x + y + 2]);
                break;
            case 4:
                if (x > y)
                    v = Avg3(T[x - y - 2], T[x - y - 1], T[x - y]);
                else if (x < y)
                    v = Avg3(L[y - x - 2], L[y - x - 1], L[y - x]);
                else
                    v = Avg3(T[0], T[-1], L[0]);
                break;
            case 5: {
                const int z = 2 * x - y;
                if (z >= 0 && !(z & 1))
                    v = Avg2(T[x - (y >> 1) - 1], T[x - (y >> 1)]);
                else if (z >= 0)
                    v = Avg3(T[x - (y >> 1) - 2], T[x - (y >> 1) - 1], T[x - (y >> 1)]);
                else if (z == -1)
                    v = Avg3(L[0], L[-1], T[0]);
                else
                    v = Avg3(L[y - 2 * x - 1], L[y - 2 * x - 2], L[y - 2 * x - 3]);
                break;
            }
            case 6: {
                const int z = 2 * y - x;
                if (z >= 0 && !(z & 1))
                    v = Avg2(L[y - (x >> 1) - 1], L[y - (x >> 1)]);
                else if (z >= 0)
                    v = Avg3(L[y - (x >> 1) - 2], L[y - (x >> 1) - 1], L[y - (x >> 1)]);
                else if (z == -1)
                    v = Avg3(L[0], L[-1], T[0]);
                else
                    v = Avg3(T[x - 2 * y - 1], T[x - 2 * y - 2], T[x - 2 * y - 3]);
                break;
            }
            case 7:
                v = (y & 1) ? Avg3(T[x + (y >> 1)], T[x + (y >> 1) + 1], T[x + (y >> 1) + 2])
                            : Avg2(T[x + (y >> 1)], T[x + (y >> 1) + 1]);
                break;
            default: {
                const int z = x + 2 * y, last = 2 * n - 3;
                if (z > last)
                    v = L[n - 1];
                else if (z == last)
                    v = (L[n - 2] + 3 * L[n - 1] + 2) >> 2;
                else if (z & 1)
                    v = Avg3(L[y + (x >> 1)], L[y + (x >> 1) + 1], L[y + (x >> 1) + 2]);
                else
                    v = Avg2(L[y + (x >> 1)], L[y + (x >> 1) + 1]);
                break;
            }
            }
            dst[y * pitch + x] = uint16_t(v);
        }
}

void Fill(uint16_t* dst, int pitch, int w, int h, int step, uint16_t v)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dst[y * pitch + x * step] = v;
}

} // namespace

void AvcPredIntra16x16VerticalP16(uint16_t* b, int pitch)
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            b[y * pitch + x] = b[-pitch + x];
}

void AvcPredIntra16x16HorizontalP16(uint16_t* b, int pitch)
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            b[y * pitch + x] = b[y * pitch - 1];
}

void AvcPredIntra16x16DcP16(uint16_t* b, int pitch, uint32_t availability, int s)
{
    int top = 0, left = 0, v;
    if (availability == 0 || availability == 64)
        for (int i = 0; i < 16; ++i)
            top += b[-pitch + i];
    if (availability == 0 || availability == 128)
        for (int i = 0; i < 16; ++i)
            left += b[i * pitch - 1];
    if (availability == 0)
        v = (top + left + 16) >> 5;
    else if (availability == 64)
        v = (top + 8) >> 4;
    else if (availability == 128)
        v = (left + 8) >> 4;
    else
        v = 1 << (s + 7);
    Fill(b, pitch, 16, 16, 1, uint16_t(v));
}

void AvcPredIntra16x16PlaneP16(uint16_t* b, int pitch, int s)
{
    const uint16_t* t = b - pitch;
    int H = 0, V = 0;
    for (int i = 0; i < 8; ++i) {
        H += (i + 1) * (t[8 + i] - t[6 - i]);
        V += (i + 1) * (b[(8 + i) * pitch - 1] - b[(6 - i) * pitch - 1]);
    }
    const int bb = (5 * H + 32) >> 6, c = (5 * V + 32) >> 6;
    const int a = 16 * (b[15 * pitch - 1] + t[15]);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            b[y * pitch + x] = AvcClipP16((a + bb * (x - 7) + c * (y - 7) + 16) >> 5, s);
}

void AvcPredIntra16x16P16(uint16_t* b, int pitch, uint32_t mode, uint32_t availability, int s)
{
    switch (mode & 3) {
    case 0: AvcPredIntra16x16VerticalP16(b, pitch); break;
    case 1: AvcPredIntra16x16HorizontalP16(b, pitch); break;
    case 2: AvcPredIntra16x16DcP16(b, pitch, availability, s); break;
    default: AvcPredIntra16x16PlaneP16(b, pitch, s); break;
    }
}

void AvcPredIntraChromaHorizontalP16(uint16_t* b, int pitch, int rows)
{
    for (int y = 0; y < rows; ++y)
        Fill(b + y * pitch, pitch, 8, 1, 2, b[y * pitch - 2]);
}

void AvcPredIntraChromaVerticalP16(uint16_t* b, int pitch, int rows)
{
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 8; ++x)
            b[y * pitch + 2 * x] = b[-pitch + 2 * x];
}

void AvcPredIntraChromaPlaneP16(uint16_t* b, int pitch, int rows, int s)
{
    const int yCF = rows == 16 ? 4 : 0;
    auto top = [&](int x) { return int(b[-pitch + 2 * x]); }; // x = -1 is the corner
    auto left = [&](int y) { return int(b[y * pitch - 2]); };
    int H = 0, V = 0;
    for (int i = 0; i < 4; ++i)
        H += (i + 1) * (top(4 + i) - top(2 - i));
    for (int i = 0; i < 4 + yCF; ++i)
        V += (i + 1) * (left(4 + yCF + i) - left(2 + yCF - i));
    const int bb = (34 * H + 32) >> 6;
    const int c = ((rows == 16 ? 5 : 34) * V + 32) >> 6;
    const int a = 16 * (left(rows - 1) + top(7));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 8; ++x)
            b[y * pitch + 2 * x] = AvcClipP16((a + bb * (x - 3) + c * (y - 3 - yCF) + 16) >> 5, s);
}

void AvcPredIntraChromaDcP16(uint16_t* b, int pitch, int rows, uint32_t code, int s)
{
    const bool topOk = !(code & 4);
    const int dflt = 1 << (s + 7);
    for (int by = 0; by < rows / 4; ++by)
        for (int bx = 0; bx < 2; ++bx) {
            const bool upperHalf = 4 * by < rows / 2;
            const bool leftOk = !(code & (upperHalf ? 2 : 1));
            // Unavailable neighbours may belong to another slice that a
            // different worker is still coding: never touch them.
            int sumT = 0, sumL = 0;
            if (topOk)
                for (int i = 0; i < 4; ++i)
                    sumT += b[-pitch + 2 * (4 * bx + i)];
            if (leftOk)
                for (int i = 0; i < 4; ++i)
                    sumL += b[(4 * by + i) * pitch - 2];
            const int both = (sumT + sumL + 4) >> 3, vt = (sumT + 2) >> 2, vl = (sumL + 2) >> 2;
            int v;
            if (bx == 0 && by > 0)
                v = leftOk ? vl : topOk ? vt : dflt;
            else if (bx == 1 && by == 0)
                v = topOk ? vt : leftOk ? vl : dflt;
            else
                v = leftOk && topOk ? both : topOk ? vt : leftOk ? vl : dflt;
            Fill(b + 4 * by * pitch + 8 * bx, pitch, 4, 4, 2, uint16_t(v));
        }
}

void AvcPredIntraChromaP16(uint16_t* cb, uint16_t* cr, int pitch, uint32_t modeWord, int rows, int s)
{
    const uint32_t code = (modeWord >> 21) & 7;
    for (uint16_t* b : {cb, cr}) {
        switch (modeWord & 3) {
        case 0: AvcPredIntraChromaDcP16(b, pitch, rows, code, s); break;
        case 1: AvcPredIntraChromaHorizontalP16(b, pitch, rows); break;
        case 2: AvcPredIntraChromaVerticalP16(b, pitch, rows); break;
        default: AvcPredIntraChromaPlaneP16(b, pitch, rows, s); break;
        }
    }
}

void AvcPredIntra4x4P16(uint16_t* b, int pitch, uint32_t m, int s)
{
    const int mode = int(m & 15);
    if (mode > 8)
        return;
    uint16_t topArr[9], leftArr[5];
    uint16_t* T = topArr + 1;
    uint16_t* L = leftArr + 1;
    const bool haveTop = !(m & kIntraNoTop), haveLeft = !(m & kIntraNoLeft);
    // Only DC carries the availability bits; every other mode reads exactly
    // the neighbours it predicts from. Reading more would touch samples of a
    // slice that another worker may still be coding.
    const bool needTop = mode == 2 ? haveTop : mode != 1 && mode != 8;
    const bool needLeft = mode == 2 ? haveLeft : mode != 0 && mode != 3 && mode != 7;
    if (needTop) {
        for (int i = 0; i < 4; ++i)
            T[i] = b[-pitch + i];
        // Top right only for the two modes that predict from it.
        if (mode == 3 || mode == 7)
            for (int i = 4; i < 8; ++i)
                T[i] = (m & kIntraNoTopRight) ? T[3] : b[-pitch + i];
    }
    if (needLeft)
        for (int i = 0; i < 4; ++i)
            L[i] = b[i * pitch - 1];
    if (mode == 4 || mode == 5 || mode == 6)
        T[-1] = L[-1] = b[-pitch - 1];
    switch (mode) {
    case 0:
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                b[y * pitch + x] = T[x];
        return;
    case 1:
        for (int y = 0; y < 4; ++y)
            Fill(b + y * pitch, pitch, 4, 1, 1, L[y]);
        return;
    case 2: {
        int v;
        if (haveTop && haveLeft)
            v = (T[0] + T[1] + T[2] + T[3] + L[0] + L[1] + L[2] + L[3] + 4) >> 3;
        else if (haveTop)
            v = (T[0] + T[1] + T[2] + T[3] + 2) >> 2;
        else if (haveLeft)
            v = (L[0] + L[1] + L[2] + L[3] + 2) >> 2;
        else
            v = 1 << (s + 7);
        Fill(b, pitch, 4, 4, 1, uint16_t(v));
        return;
    }
    default: Directional(b, pitch, 4, mode, T, L); return;
    }
}

void AvcPredIntra4x4QuadP16(uint16_t* q, int pitch, const uint32_t* modes, int s)
{
    for (int k = 0; k < 4; ++k)
        AvcPredIntra4x4P16(q + 4 * (k >> 1) * pitch + 4 * (k & 1), pitch, modes[k], s);
}

void AvcPredReconstruct4x4QuadP16(uint16_t* q, int pitch, const int32_t* coeffs, const uint32_t* patterns,
                                  const uint32_t* modes, int s)
{
    for (int k = 0; k < 4; ++k) {
        uint16_t* b = q + 4 * (k >> 1) * pitch + 4 * (k & 1);
        AvcPredIntra4x4P16(b, pitch, modes[k], s);
        if (patterns[k])
            AvcReconstruct4x4P16(coeffs + 16 * k, b, pitch, patterns[k], s);
    }
}

void AvcFilterIntra8x8TopP16(uint16_t* out, const uint16_t* b, int pitch, uint32_t m)
{
    const uint16_t* t = b - pitch;
    const bool cornerOk = !(m & kIntraNoTopLeft), trOk = !(m & kIntraNoTopRight);
    int p[17];
    for (int i = 0; i < 16; ++i)
        p[i] = (i >= 8 && !trOk) ? t[7] : t[i];
    out[0] = uint16_t(cornerOk ? (t[-1] + 2 * p[0] + p[1] + 2) >> 2 : (3 * p[0] + p[1] + 2) >> 2);
    for (int x = 1; x < 15; ++x)
        out[x] = Avg3(p[x - 1], p[x], p[x + 1]);
    out[15] = uint16_t((p[14] + 3 * p[15] + 2) >> 2);
    if (!trOk) {
        out[7] = uint16_t((p[6] + 3 * p[7] + 2) >> 2);
        for (int x = 8; x < 16; ++x)
            out[x] = uint16_t(p[7]);
    }
}

void AvcFilterIntra8x8LeftP16(uint16_t* out, const uint16_t* b, int pitch, uint32_t m)
{
    const bool cornerOk = !(m & kIntraNoTopLeft);
    int l[8];
    for (int y = 0; y < 8; ++y)
        l[y] = b[y * pitch - 1];
    const int c = cornerOk ? b[-pitch - 1] : 0;
    if (cornerOk)
        out[-1] = uint16_t((m & kIntraNoTop) ? (3 * c + l[0] + 2) >> 2 : (b[-pitch] + 2 * c + l[0] + 2) >> 2);
    out[0] = uint16_t(cornerOk ? (c + 2 * l[0] + l[1] + 2) >> 2 : (3 * l[0] + l[1] + 2) >> 2);
    for (int y = 1; y < 7; ++y)
        out[y] = Avg3(l[y - 1], l[y], l[y + 1]);
    out[7] = uint16_t((l[6] + 3 * l[7] + 2) >> 2);
}

void AvcPredIntra8x8VerticalP16(uint16_t* d, int pitch, const uint16_t* top)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            d[y * pitch + x] = top[x];
}

void AvcPredIntra8x8HorizontalP16(uint16_t* d, int pitch, const uint16_t* left)
{
    for (int y = 0; y < 8; ++y)
        Fill(d + y * pitch, pitch, 8, 1, 1, left[y]);
}

void AvcPredIntra8x8DiagDownLeftP16(uint16_t* d, int pitch, const uint16_t* top) { Directional(d, pitch, 8, 3, top, nullptr); }
void AvcPredIntra8x8VerticalLeftP16(uint16_t* d, int pitch, const uint16_t* top) { Directional(d, pitch, 8, 7, top, nullptr); }
void AvcPredIntra8x8DiagDownRightP16(uint16_t* d, int pitch, const uint16_t* top, const uint16_t* left)
{
    Directional(d, pitch, 8, 4, top, left);
}
void AvcPredIntra8x8VerticalRightP16(uint16_t* d, int pitch, const uint16_t* top, const uint16_t* left)
{
    Directional(d, pitch, 8, 5, top, left);
}
void AvcPredIntra8x8HorizontalDownP16(uint16_t* d, int pitch, const uint16_t* top, const uint16_t* left)
{
    Directional(d, pitch, 8, 6, top, left);
}
void AvcPredIntra8x8HorizontalUpP16(uint16_t* d, int pitch, const uint16_t* left) { Directional(d, pitch, 8, 8, nullptr, left); }

void AvcPredIntra8x8P16(uint16_t* b, int pitch, uint32_t m, int s)
{
    const int mode = int(m & 15);
    if (mode > 8)
        return;
    uint16_t topArr[17] = {}, leftArr[9] = {};
    uint16_t* T = topArr + 1;
    uint16_t* L = leftArr + 1;
    const bool needTop = mode != 1 && mode != 8 && !(mode == 2 && (m & kIntraNoTop));
    const bool needLeft = mode == 1 || mode == 4 || mode == 5 || mode == 6 || mode == 8 ||
                          (mode == 2 && !(m & kIntraNoLeft));
    if (needTop)
        AvcFilterIntra8x8TopP16(T, b, pitch, m);
    if (needLeft)
        AvcFilterIntra8x8LeftP16(L, b, pitch, m);
    T[-1] = L[-1];
    switch (mode) {
    case 0: AvcPredIntra8x8VerticalP16(b, pitch, T); return;
    case 1: AvcPredIntra8x8HorizontalP16(b, pitch, L); return;
    case 2: {
        int st = 0, sl = 0;
        for (int i = 0; i < 8; ++i) {
            st += T[i];
            sl += L[i];
        }
        int v;
        if (!(m & (kIntraNoLeft | kIntraNoTop)))
            v = (st + sl + 8) >> 4;
        else if (!(m & kIntraNoTop))
            v = (st + 4) >> 3;
        else if (!(m & kIntraNoLeft))
            v = (sl + 4) >> 3;
        else
            v = 1 << (s + 7);
        Fill(b, pitch, 8, 8, 1, uint16_t(v));
        return;
    }
    default: Directional(b, pitch, 8, mode, T, L); return;
    }
}

} // namespace tvcore
