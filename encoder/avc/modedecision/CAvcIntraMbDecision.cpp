#include "CAvcIntraMbDecision.h"

#include <new>

#include "CVBNObject.h"

namespace tvcore {

uint32_t CAvcIntraMbDecision::Create(int w, int h, int cpuLevel, int mbaff)
{
    switch (cpuLevel) {
    case 0: case 1: case 7: case 8: case 9: case 10: case 11: case 13:
        predictor.reset(new (std::nothrow) CAvcIntraModePredictor());
        if (!predictor)
            return kStatusAllocFailed;
        break;
    default: break;
    }
    store.reset(new (std::nothrow) CAvcIntraNeighbourStore());
    if (!store || store->Alloc(w, h, mbaff))
        return kStatusAllocFailed;
    return 0;
}

void CAvcIntraMbDecision::SetPicture(int w, int, uint32_t requested, int p, int profile, int level, int bd, int kind)
{
    if (predictor)
        predictor->Init(store.get(), kind == 1 ? 0 : 1);
    AvcModeToolFlags(tools, requested, profile, level, kind == 1 ? 1 : kind == 2 ? 2 : 0);
    mbWidth = w;
    bitDepthOffset = bd;
    preset = p;
    setUp = 1;
}

void CAvcIntraMbDecision::StartSlice(int firstMb, int sliceType, int constrained, int field)
{
    if (store) {
        store->SetSliceFlags(constrained, field);
        store->StartSlice(firstMb);
    }
    sliceTypeShort = int16_t(sliceType);
    tools.word[5] = uint32_t(sliceType);
    constrainedIntra = int16_t(constrained);
    bits = distortion = transform8x8 = 0;
    mbKind = 2;
    const bool i = sliceType == 2;
    switchB = switchD = 0;
    switchE = 1;
    switch (preset) {
    case 1: limit4x4 = limit8x8 = 0; break;
    case 9: limit4x4 = limit8x8 = 1; break;
    case 10: limit4x4 = limit8x8 = switchB = switchD = 1; break;
    case 15: limit4x4 = limit8x8 = switchB = switchD = 1; switchE = i; break;
    case 16: limit4x4 = limit8x8 = switchB = switchD = 1; switchE = 0; break;
    default: limit4x4 = !i; limit8x8 = 0; break;
    }
    intraSlice = i;
}

void CAvcIntraMbDecision::DecideMb(int x, int y, int q, const frames::CMpxFrame& src, const frames::CMpxFrame& ref,
                                   const AvcToolRecord* overrideTools, int t8)
{
    const AvcToolRecord& from = overrideTools ? *overrideTools : tools;
    for (int w : {0, 5, 6, 7, 8, 9})
        mbSettings.word[w] = from.word[w];
    mbX = x;
    mbY = y;
    qp = q;
    bestCost = 0x7FFFFFF;
    uint32_t flags = mbSettings.word[0];
    flags &= t8 ? ~uint32_t(0x1C03) : ~uint32_t(0x4);
    store->Position(x, y);
    const int lambda = AvcModeLambda(q);
    CAvcIntraModePredictor16bit::MbSettings st;
    st.extraFlags4x4 = mbSettings.word[7];
    st.extraFlags8x8 = mbSettings.word[8];
    if (flags & kToolIntra16x16) {
        const uint32_t f = (store->Available(store->topOffset) ? 0 : 0x80) |
                           (store->Available(store->leftOffset) ? 0 : 0x40) |
                           (store->Available(store->topLeftOffset) ? 0 : 0x200);
        mbSettings.word[1] = f;
        const int32_t c16 = int32_t(predictor->SearchMb16x16(x, y, ref, src, f, bitDepthOffset));
        const int32_t cost = c16 + 512;
        if (cost < bestCost) {
            bestCost = cost;
            mbKind = 2;
            bits = 0;
            distortion = c16;
            transform8x8 = 0;
        }
    }
    if (flags & kToolIntra4x4) {
        int64_t cost = 0x7FFFFFF + 1024;
        int32_t c4 = 0, b4 = 0;
        if (bestCost >= 32 * lambda) {
            store->BlockFlags4x4();
            c4 = int32_t(predictor->EstimateMb4x4(x, y, src, st, q, limit4x4, bitDepthOffset));
            b4 = predictor->bits4x4;
            cost = int64_t(b4 + 32) * lambda + c4 + 1024;
        }
        if (cost < bestCost) {
            bestCost = int32_t(cost);
            mbKind = 1;
            bits = b4 + 32;
            distortion = c4;
            transform8x8 = 0;
        }
    }
    if (flags & kToolIntra8x8) {
        store->BlockFlags8x8();
        const int32_t c8 = int32_t(predictor->EstimateMb8x8(x, y, src, st, q, limit8x8, bitDepthOffset));
        const int32_t b8 = predictor->bits8x8;
        const int64_t cost = int64_t(b8 + 32) * lambda + c8;
        if (cost < bestCost) {
            bestCost = int32_t(cost);
            mbKind = 1;
            bits = b8 + 32;
            distortion = c8;
            transform8x8 = 1;
        }
    }
    mbSettings.word[2] = st.currentBlockFlags;
}

void CAvcIntraMbDecision::SkipMb(int x, int y) { store->Position(x, y); }

void CAvcIntraMbDecision::StoreMb(int kindCode, int t8)
{
    const CAvcIntraModePredictor& m = *predictor;
    store->StoreMb(kindCode, t8, m.modes4x4, m.modes8x8);
}

} // namespace tvcore
