#include "IntraInPlace8x8.h"

#include "P16IntraPred.h"

namespace tvcore {

namespace {
template <int M>
void Mode16(uint16_t* b, int stride, uint32_t f, uint32_t s)
{
    AvcPredIntra8x8P16(b, stride, (f & ~15u) | uint32_t(M), int(s));
}
} // namespace

const AvcIntraInPlaceKernel16 AvcIntraInPlaceKernelTable16[32] = {
    Mode16<0>, Mode16<1>, Mode16<2>, Mode16<3>, Mode16<4>, Mode16<5>, Mode16<6>, Mode16<7>, Mode16<8>};

void AvcIntra8x8PredictInPlace16C(uint16_t* block, int stride, uint32_t f, uint32_t s)
{
    AvcPredIntra8x8P16(block, stride, f, int(s));
}

void AvcIntra8x8PredictInPlace16(uint16_t* block, int stride, uint32_t f, uint32_t s)
{
    AvcIntraInPlaceKernelTable16[f & 15](block, stride, f, s);
}

void AvcIntra8x8PredictInPlace8(uint8_t* block, int stride, uint32_t f)
{
    // The 16-bit routine on a widened copy of the block and its neighbours.
    constexpr int P = 24;
    uint16_t w[P * 9] = {};
    uint16_t* b = w + P + 1;
    for (int x = -1; x < 16; ++x)
        b[-P + x] = block[-stride + x];
    for (int y = 0; y < 8; ++y)
        b[y * P - 1] = block[y * stride - 1];
    AvcPredIntra8x8P16(b, P, f, 0);
    if ((f & 15) > 8)
        return;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            block[y * stride + x] = uint8_t(b[y * P + x]);
}

} // namespace tvcore
