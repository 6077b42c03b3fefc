#include "P16ReconKernels.h"

namespace tvcore {

namespace {

inline void Step4(int32_t d0, int32_t d1, int32_t d2, int32_t d3, int32_t* t)
{
    const int32_t e = d0 + d2, f = d0 - d2, g = (d1 >> 1) - d3, h = d1 + (d3 >> 1);
    t[0] = e + h;
    t[1] = f + g;
    t[2] = f - g;
    t[3] = e - h;
}

inline void Step8(const int32_t* d, int stride, int32_t* out)
{
    const int32_t d0 = d[0], d1 = d[stride], d2 = d[2 * stride], d3 = d[3 * stride];
    const int32_t d4 = d[4 * stride], d5 = d[5 * stride], d6 = d[6 * stride], d7 = d[7 * stride];
    const int32_t a0 = d0 + d4, a4 = d0 - d4, a2 = (d2 >> 1) - d6, a6 = d2 + (d6 >> 1);
    const int32_t b0 = a0 + a6, b2 = a4 + a2, b4 = a4 - a2, b6 = a0 - a6;
    const int32_t a1 = d5 - d3 - d7 - (d7 >> 1);
    const int32_t a3 = d1 + d7 - d3 - (d3 >> 1);
    const int32_t a5 = d7 - d1 + d5 + (d5 >> 1);
    const int32_t a7 = d3 + d5 + d1 + (d1 >> 1);
    const int32_t b1 = a1 + (a7 >> 2), b7 = a7 - (a1 >> 2), b3 = a3 + (a5 >> 2), b5 = (a3 >> 2) - a5;
    out[0] = b0 + b7;
    out[1] = b2 + b5;
    out[2] = b4 + b3;
    out[3] = b6 + b1;
    out[4] = b6 - b1;
    out[5] = b4 - b3;
    out[6] = b2 - b5;
    out[7] = b0 - b7;
}

// The masked 4x4 reconstruction shared by luma (step 1) and one chroma
// component (step 2).
void Reconstruct4x4Masked(const int32_t* c, uint16_t* block, int pitch, int step, uint32_t p, int s)
{
    if ((p & 0xFFFE) == 0) {
        const int32_t v = (c[0] + 32) >> 6;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                uint16_t& o = block[y * pitch + x * step];
                o = AvcClipP16(o + v, s);
            }
        return;
    }
    if ((p & 0xFFF0) == 0) {
        int32_t t[4];
        Step4(c[0], c[1], c[2], c[3], t);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                uint16_t& o = block[y * pitch + x * step];
                o = AvcClipP16(o + ((t[x] + 32) >> 6), s);
            }
        return;
    }
    if ((p & 0xEEEE) == 0) {
        int32_t t[4];
        Step4(c[0], c[4], c[8], c[12], t);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                uint16_t& o = block[y * pitch + x * step];
                o = AvcClipP16(o + ((t[y] + 32) >> 6), s);
            }
        return;
    }
    int32_t r[16];
    AvcInvTransform4x4P16(c, r);
    AvcAddResidual4x4P16(r, block, pitch, step, s);
}

void Add8x8Rows(const int32_t* t, uint16_t* block, int pitch, int s, bool byRow)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint16_t& o = block[y * pitch + x];
            o = AvcClipP16((64 * int32_t(o) + (byRow ? t[x] : t[y]) + 32) >> 6, s);
        }
}

} // namespace

void AvcInvTransform4x4P16(const int32_t* c, int32_t* out)
{
    int32_t rows[16];
    for (int r = 0; r < 4; ++r)
        Step4(c[4 * r], c[4 * r + 1], c[4 * r + 2], c[4 * r + 3], rows + 4 * r);
    for (int col = 0; col < 4; ++col) {
        int32_t t[4];
        Step4(rows[col], rows[4 + col], rows[8 + col], rows[12 + col], t);
        for (int y = 0; y < 4; ++y)
            out[4 * col + y] = (t[y] + 32) >> 6;
    }
}

void AvcAddResidual4x4P16(const int32_t* r, uint16_t* block, int pitch, int step, int s)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint16_t& o = block[y * pitch + x * step];
            o = AvcClipP16(o + r[4 * x + y], s);
        }
}

void AvcAddDc4x4P16(int32_t dc, uint16_t* block, int pitch, int s)
{
    const int32_t v = (dc + 32) >> 6;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            block[y * pitch + x] = AvcClipP16(block[y * pitch + x] + v, s);
}

void AvcAddDcBlocks16x16P16(const int32_t* dc, uint16_t* block, int pitch, int s)
{
    for (int i = 0; i < 16; ++i)
        if (dc[i] != 0)
            AvcAddDc4x4P16(dc[i], block + 4 * (i / 4) * pitch + 4 * (i % 4), pitch, s);
}

void AvcReconstruct4x4P16(const int32_t* c, uint16_t* block, int pitch, uint32_t pattern, int s)
{
    Reconstruct4x4Masked(c, block, pitch, 1, pattern, s);
}

void AvcReconstruct4x4ColumnP16(const int32_t* c, uint16_t* block, int pitch, int s)
{
    int32_t t[4];
    Step4(c[0], c[4], c[8], c[12], t);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            block[y * pitch + x] = AvcClipP16(block[y * pitch + x] + ((t[y] + 32) >> 6), s);
}

void AvcReconstruct8x8As4x4P16(const int32_t* c, uint16_t* block, int pitch, const uint32_t* patterns, int s)
{
    for (int k = 0; k < 4; ++k)
        if (patterns[k])
            Reconstruct4x4Masked(c + 16 * k, block + 4 * (k >> 1) * pitch + 4 * (k & 1), pitch, 1, patterns[k], s);
}

void AvcInvTransform8x8P16(const int32_t* c, int32_t* out)
{
    int32_t rows[64];
    for (int r = 0; r < 8; ++r)
        Step8(c + 8 * r, 1, rows + 8 * r);
    for (int col = 0; col < 8; ++col) {
        int32_t t[8];
        Step8(rows + col, 8, t);
        for (int y = 0; y < 8; ++y)
            out[8 * y + col] = (t[y] + 32) >> 6;
    }
}

void AvcAddResidual8x8P16(const int32_t* r, uint16_t* block, int pitch, int s)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            block[y * pitch + x] = AvcClipP16(block[y * pitch + x] + r[8 * y + x], s);
}

void AvcReconstruct8x8FullP16(const int32_t* c, uint16_t* block, int pitch, uint32_t, int s)
{
    int32_t r[64];
    AvcInvTransform8x8P16(c, r);
    AvcAddResidual8x8P16(r, block, pitch, s);
}

void AvcReconstruct8x8RowP16(const int32_t* c, uint16_t* block, int pitch, int s)
{
    int32_t t[8];
    Step8(c, 1, t);
    Add8x8Rows(t, block, pitch, s, true);
}

void AvcReconstruct8x8ColumnP16(const int32_t* c, uint16_t* block, int pitch, int s)
{
    int32_t t[8];
    Step8(c, 8, t);
    Add8x8Rows(t, block, pitch, s, false);
}

void AvcAddDc8x8P16(int32_t dc, uint16_t* block, int pitch, int s)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint16_t& o = block[y * pitch + x];
            o = AvcClipP16((64 * int32_t(o) + dc + 32) >> 6, s);
        }
}

void AvcReconstruct8x8P16(const int32_t* c, uint16_t* block, int pitch, uint32_t p, int s)
{
    if (p == 1)
        AvcAddDc8x8P16(c[0], block, pitch, s);
    else if ((p & ~0xFE07u) == 0)
        AvcReconstruct8x8RowP16(c, block, pitch, s);
    else if ((p & 0xEDB601B6u) == 0)
        AvcReconstruct8x8ColumnP16(c, block, pitch, s);
    else
        AvcReconstruct8x8FullP16(c, block, pitch, p, s);
}

void AvcReconstructChroma4x4P16(const int32_t* c, uint16_t* block, int pitch, uint32_t pattern, int s)
{
    Reconstruct4x4Masked(c, block, pitch, 2, pattern, s);
}

void AvcReconstructChromaPair4x4P16(const int32_t* c, uint16_t* cbBlock, int pitch, uint32_t pattern, int s)
{
    Reconstruct4x4Masked(c, cbBlock, pitch, 2, pattern, s);
    Reconstruct4x4Masked(c + 64, cbBlock + 1, pitch, 2, pattern, s);
}

void AvcAddDcChroma4x4P16(int32_t dc, uint16_t* block, int pitch, int s)
{
    const int32_t v = (dc + 32) >> 6;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            block[y * pitch + 2 * x] = AvcClipP16(block[y * pitch + 2 * x] + v, s);
}

void AvcAddDcChromaPair4x4P16(int32_t dcCb, int32_t dcCr, uint16_t* cbBlock, int pitch, int s)
{
    AvcAddDcChroma4x4P16(dcCb, cbBlock, pitch, s);
    AvcAddDcChroma4x4P16(dcCr, cbBlock + 1, pitch, s);
}

void AvcResidual16x16P16(int32_t* out, const uint16_t* src, const uint16_t* pred, int pitch)
{
    for (int b = 0; b < 16; ++b) {
        const int x = 8 * ((b >> 2) & 1) + 4 * (b & 1), y = 8 * (b >> 3) + 4 * ((b >> 1) & 1);
        AvcResidual4x4P16(out + 16 * b, src + y * pitch + x, pred + y * pitch + x, pitch);
    }
}

void AvcResidual4x4P16(int32_t* out, const uint16_t* src, const uint16_t* pred, int pitch)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            out[4 * y + x] = int32_t(int16_t(src[y * pitch + x])) - int32_t(int16_t(pred[y * pitch + x]));
}

void AvcResidual8x8P16(int32_t* out, const uint16_t* src, const uint16_t* pred, int pitch)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out[8 * y + x] = int32_t(int16_t(src[y * pitch + x])) - int32_t(int16_t(pred[y * pitch + x]));
}

void AvcResidualChroma4x4P16(int32_t* out, const uint16_t* src, const uint16_t* pred, int pitch)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            out[4 * y + x] = int32_t(int16_t(src[y * pitch + 2 * x])) - int32_t(int16_t(pred[y * pitch + 2 * x]));
}

} // namespace tvcore
