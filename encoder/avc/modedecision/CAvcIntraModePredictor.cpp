#include "CAvcIntraModePredictor.h"

namespace tvcore {

namespace {
// Sample (x, y) of an 8-bit plane whose start holds sample (ox, oy).
inline uint8_t At(const void* plane, int pitch, int ox, int oy, int x, int y)
{
    return static_cast<const uint8_t*>(plane)[int64_t(y - oy) * pitch + (x - ox)];
}
} // namespace

uint32_t CAvcIntraModePredictor::Init(CAvcIntraNeighbourStore* store, int rule) { return core_.Init(store, rule); }

void CAvcIntraModePredictor::WidenLuma(int mbX, int mbY, const frames::CMpxFrame& ref, const frames::CMpxFrame& src)
{
    const int x0 = 16 * mbX, y0 = 16 * mbY;
    const int ox = int(src.m_nTag[0]), oy = int(src.m_nTag[1]);
    const int rx = int(ref.m_nTag[0]), ry = int(ref.m_nTag[1]);
    uint16_t* mb = MbAt();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            mb[y * kPitch + x] = At(src.m_pLuma, src.m_nLumaPitch, ox, oy, x0 + x, y0 + y);
    // Neighbours lie in the picture's margins when they are unavailable;
    // the search reads only what the flags allow.
    for (int x = -1; x < 24; ++x)
        mb[-kPitch + x] = At(ref.m_pLuma, ref.m_nLumaPitch, rx, ry, x0 + x, y0 - 1);
    for (int y = 0; y < 16; ++y)
        mb[y * kPitch - 1] = At(ref.m_pLuma, ref.m_nLumaPitch, rx, ry, x0 - 1, y0 + y);
}

uint32_t CAvcIntraModePredictor::SearchMb16x16(int mbX, int mbY, const frames::CMpxFrame& ref,
                                               const frames::CMpxFrame& src, uint32_t flags, int bd)
{
    WidenLuma(mbX, mbY, ref, src);
    uint16_t* mb = MbAt();
    return core_.Search16x16(mb, mb - kPitch, mb - 1, mb - kPitch - 1, kPitch, flags, bd);
}

uint32_t CAvcIntraModePredictor::SearchMb4x4(int mbX, int mbY, const frames::CMpxFrame& ref,
                                             const frames::CMpxFrame& src, MbSettings& st, int qp, int limit, int bd)
{
    WidenLuma(mbX, mbY, ref, src);
    uint16_t* mb = MbAt();
    return core_.Search4x4Blocks(mb, mb - kPitch, mb - 1, mb - kPitch - 1, 16, kPitch, st, qp, limit, bd);
}

uint32_t CAvcIntraModePredictor::EstimateMb4x4(int mbX, int mbY, const frames::CMpxFrame& pic, MbSettings& st, int qp,
                                               int limit, int bd)
{
    return SearchMb4x4(mbX, mbY, pic, pic, st, qp, limit, bd);
}

uint32_t CAvcIntraModePredictor::EstimateMb8x8(int mbX, int mbY, const frames::CMpxFrame& pic, MbSettings& st, int qp,
                                               int limit, int bd)
{
    WidenLuma(mbX, mbY, pic, pic);
    uint16_t* mb = MbAt();
    return core_.Search8x8Blocks(mb, mb - kPitch, mb - 1, mb - kPitch - 1, 16, kPitch, st, qp, limit, bd);
}

uint32_t CAvcIntraModePredictor::SearchMbChroma(int mbX, int mbY, const frames::CMpxFrame& ref,
                                                const frames::CMpxFrame& src, uint32_t flags, int bd)
{
    // Planar 8x8 Cb and Cr widened into interleaved rows (Cb even, Cr odd).
    const int x0 = 8 * mbX, y0 = 8 * mbY;
    const int ox = int(src.m_nTag[2]), oy = int(src.m_nTag[3]);
    const int rx = int(ref.m_nTag[2]), ry = int(ref.m_nTag[3]);
    uint16_t* mb = MbAt();
    for (int y = -1; y < 8; ++y)
        for (int x = -1; x < 8; ++x) {
            const bool inside = x >= 0 && y >= 0;
            const frames::CMpxFrame& p = inside ? src : ref;
            const int px = inside ? ox : rx, py = inside ? oy : ry;
            mb[y * kPitch + 2 * x] = At(p.m_pCb, p.m_nChromaPitch, px, py, x0 + x, y0 + y);
            mb[y * kPitch + 2 * x + 1] = At(p.m_pCr, p.m_nChromaPitch, px, py, x0 + x, y0 + y);
        }
    return core_.SearchChroma(mb, mb - kPitch, mb - 2, mb - kPitch - 2, kPitch, flags, bd);
}

void CAvcIntraModePredictor::WidenMb(const uint8_t* src, const uint8_t* topEdge, const uint8_t* leftEdge,
                                     const uint8_t* topLeft, int stride, int trOffset)
{
    uint16_t* mb = MbAt();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            mb[y * kPitch + x] = src[y * stride + x];
        mb[y * kPitch - 1] = leftEdge[y * stride];
    }
    for (int x = 0; x < 16; ++x)
        mb[-kPitch + x] = topEdge[x];
    for (int k = 0; k < 8; ++k)
        mb[-kPitch + 16 + k] = topEdge[trOffset + k];
    mb[-kPitch - 1] = *topLeft;
}

uint32_t CAvcIntraModePredictor::Search4x4Block(int b, const uint8_t* src, const uint8_t* top, const uint8_t* left,
                                                const uint8_t* topLeft, int trOffset, int stride, uint32_t flags,
                                                int qp, int limit, int bd)
{
    // A 4x4 window: block, 8 top samples (or the top-right ones at the
    // offset for block 5), left column and corner.
    uint16_t w[5 * 16] = {};
    uint16_t* blk = w + 16 + 1;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            blk[y * 16 + x] = src[y * stride + x];
        blk[y * 16 - 1] = left[y * stride];
    }
    for (int x = 0; x < 8; ++x)
        blk[-16 + x] = (x >= 4 && b == 5) ? top[trOffset - 12 + (x - 4)] : top[x];
    blk[-17] = *topLeft;
    return core_.Search4x4Block(b, blk, blk - 16, blk - 1, blk - 17, 16, 16, flags & ~0x10u, qp, limit, bd);
}

uint32_t CAvcIntraModePredictor::Search4x4Blocks(const uint8_t* src, const uint8_t* topEdge, const uint8_t* leftEdge,
                                                 const uint8_t* topLeft, int trOffset, int stride, MbSettings& st,
                                                 int qp, int limit, int bd)
{
    WidenMb(src, topEdge, leftEdge, topLeft, stride, trOffset);
    uint16_t* mb = MbAt();
    return core_.Search4x4Blocks(mb, mb - kPitch, mb - 1, mb - kPitch - 1, 16, kPitch, st, qp, limit, bd);
}

uint32_t CAvcIntraModePredictor::Search16x16(const uint8_t* src, const uint8_t* top, const uint8_t* left,
                                             const uint8_t* topLeft, int stride, uint32_t flags, int bd)
{
    WidenMb(src, top, left, topLeft, stride, 16);
    uint16_t* mb = MbAt();
    return core_.Search16x16(mb, mb - kPitch, mb - 1, mb - kPitch - 1, kPitch, flags, bd);
}

uint32_t CAvcIntraModePredictor::Search8x8Blocks(const uint8_t* src, const uint8_t* topEdge, const uint8_t* leftEdge,
                                                 const uint8_t* topLeft, int trOffset, int stride, MbSettings& st,
                                                 int qp, int limit, int bd)
{
    WidenMb(src, topEdge, leftEdge, topLeft, stride, trOffset);
    uint16_t* mb = MbAt();
    return core_.Search8x8Blocks(mb, mb - kPitch, mb - 1, mb - kPitch - 1, 16, kPitch, st, qp, limit, bd);
}

} // namespace tvcore
