#include "SliceDataWriterState.h"

#include <algorithm>
#include <cstring>

#include "AlignedBlock.h"
#include "MpxQpConversions.h"

namespace tvcore {

SliceDataWriterState::~SliceDataWriterState() { ReleaseShared(); }

uint32_t SliceDataWriterState::CreateShared()
{
    ReleaseShared();
    refIdxStaging = static_cast<int16_t*>(AlignedAlloc(8 * sizeof(int16_t)));
    mbInfoCtx = AlignedNew<CHmlMbInfoCtx>();
    mbInfoBuffer = AlignedNew<CHmlMbInfoBuffer>();
    uint32_t s = 0;
    if (!refIdxStaging || !mbInfoCtx || !mbInfoBuffer)
        s |= kStatusAllocFailed;
    else
        std::memset(refIdxStaging, 0, 8 * sizeof(int16_t));
    return s;
}

void SliceDataWriterState::ReleaseShared()
{
    if (mbInfoBuffer)
        mbInfoBuffer->Release();
    AlignedDelete(mbInfoBuffer);
    AlignedFree(refIdxStaging);
    AlignedDelete(mbInfoCtx);
    mbInfoBuffer = nullptr;
    refIdxStaging = nullptr;
    mbInfoCtx = nullptr;
}

int SliceDataWriterState::RawMbBits(const AvcSequenceParams& sps)
{
    const int depthY = 8 + sps.bit_depth_luma_minus8, depthC = 8 + sps.bit_depth_chroma_minus8;
    static const int kChromaSamples[4] = {0, 64, 128, 256};
    const int c = sps.separate_colour_plane_flag ? 0 : std::min<int>(sps.chroma_format_idc, 3);
    return 256 * depthY + 2 * kChromaSamples[c] * depthC;
}

int SliceDataWriterState::TakeSliceValues(const AvcSequenceParams& sps, const AvcPictureParams& pps,
                                          const AvcSliceHeaderParams& sh)
{
    sliceType = uint8_t(sh.SliceTypeMod5());
    fieldPic = sh.field_pic_flag;
    mbaff = sps.mb_adaptive_frame_field_flag && !sh.field_pic_flag;
    if (mbInfoCtx)
        mbInfoCtx->mbaff = uint32_t(mbaff);
    constrainedIntraPred = pps.constrained_intra_pred_flag;
    direct8x8Inference = sps.direct_8x8_inference_flag;
    cabacMode = pps.entropy_coding_mode_flag;
    bitDepthLumaMinus8 = sps.bit_depth_luma_minus8;
    qpBdOffsetY = 6 * sps.bit_depth_luma_minus8;
    transform8x8Mode = pps.transform_8x8_mode_flag;
    numRefIdxL0ActiveMinus1 = pps.num_ref_idx_l0_default_active_minus1;
    numRefIdxL1ActiveMinus1 = pps.num_ref_idx_l1_default_active_minus1;
    if (sh.num_ref_idx_active_override_flag) {
        numRefIdxL0ActiveMinus1 = sh.num_ref_idx_l0_active_minus1;
        if (sliceType == 1)
            numRefIdxL1ActiveMinus1 = sh.num_ref_idx_l1_active_minus1;
    }
    if (sliceType == 3 || sliceType == 4)
        return 26 + pps.pic_init_qs_minus26 + sh.slice_qs_delta;
    return 26 + pps.pic_init_qp_minus26 + sh.slice_qp_delta;
}

void SliceDataWriterState::AccumulateStats(const MbCodingRecord& mb)
{
    int q = (sliceType == 2 || sliceType == 4) ? mb.statsQpIntra : mb.statsQpInter;
    q = std::min(q, 51);
    qpSum += q;
    qpStepSum += kQpStepTable[std::clamp(q + qpBdOffsetY, 0, 87)];
}

void SliceDataWriterState::DecideSkip(MbCodingRecord& mb, int column)
{
    if (sliceType == 0) {
        const int zero = AvcPSkipMvIsZero(mvPredictor);
        mvPredictor.PredictP(mvdCandidates, mb, mb.mbKind, column);
        const AvcMvEntry& m = mb.motion[0][0];
        if (mb.mbKind == kMbP16x16 && mb.cbp == 0 && m.refIdx == 0) {
            const bool skip = zero ? (m.mvx == 0 && m.mvy == 0)
                                   : (mvdCandidates[0].mvx == 0 && mvdCandidates[0].mvy == 0);
            if (skip) {
                mb.mbKind = kMbSkip;
                mb.transform8x8Flag = 0;
            }
        }
    } else if (sliceType == 1) {
        mvPredictor.PredictB(mvdCandidates, mb, mb.mbKind, column);
        if (mb.mbKind == kMbDirect && mb.cbp == 0) {
            mb.mbKind = kMbSkip;
            mb.transform8x8Flag = 0;
        }
    }
}

int SliceDataWriterState::NextQpDelta(const MbCodingRecord& mb)
{
    const int h = qpBdOffsetY / 2;
    const int period = 52 + qpBdOffsetY;
    int d = mb.qp - qpPrev;
    if (d > 25 + h)
        d -= period;
    else if (d < -(26 + h))
        d += period;
    qpPrev = mb.qp;
    return d;
}

bool SliceDataWriterState::CheckMbSize(MbCodingRecord& mb, int32_t bits)
{
    if (mbBitLimit <= 0 || bits <= mbBitLimit)
        return true;
    if (abortOnOverflow) {
        status |= kStatusMbOverflowAbort;
        return false;
    }
    if (qpRaiseValue == 0) {
        status |= kStatusMbOverflow;
        return true;
    }
    int q = mb.reencodeQp;
    if (q == 51) {
        status |= kStatusMbOverflow;
    } else {
        const double r = MpxQpToStepRatio(q, 51, bitDepthLumaMinus8);
        const int n = MpxStepRatioToQp(double(bits) * r / double(mbBitLimit), 51, bitDepthLumaMinus8);
        q = n > q ? std::min(n, 51) : q + 1;
        mb.reencodeQp = int8_t(q);
    }
    qpRaised = 1;
    return true;
}

void SliceDataWriterState::MarkP8x8Ref0(MbCodingRecord& mb) const
{
    if (sliceType != 0 || mb.mbKind != kMbInter)
        return;
    for (int q = 0; q < 4; ++q)
        if (mb.subMbTypes[q] != 0x40)
            return;
    static const int kFirst[4] = {0, 2, 8, 10};
    for (int q = 0; q < 4; ++q)
        if (mb.motion[0][kFirst[q]].refIdx != 0)
            return;
    mb.mbKind = kMbDirect;
}

int SliceDataWriterState::PredictedMode(uint8_t left, uint8_t top)
{
    if ((left | top) & 0x10)
        return 2;
    return std::min(left & 15, top & 15);
}

void SliceDataWriterState::SetMbFieldFlag(int x, int y, int flag)
{
    const int partner = (y & 1) ? y - 1 : y + 1;
    for (int row : {y, partner}) {
        mbInfoBuffer->SideEntry(x & 1, row & 1)->fieldFlag = flag;
        mbInfoBuffer->EntryAt(x, row)->fieldFlag = flag;
    }
    if (x == 0)
        return;
    MbInfo* top = mbInfoBuffer->SideEntry((x + 1) & 1, 0);
    MbInfo* bottom = mbInfoBuffer->SideEntry((x + 1) & 1, 1);
    const int d = mbInfoBuffer->SideEntry((x + 1) & 1, y & 1)->fieldFlag;
    if (d == flag)
        return;
    if (d)
        HmlMbInfoPairToFrame(*top, *bottom, chromaArrayType, sliceType);
    else
        HmlMbInfoPairToField(*top, *bottom, chromaArrayType, sliceType);
}

void SliceDataWriterState::SetEdgeModes(uint8_t value)
{
    std::memset(mbInfoCtx->side->intraModes, value, 4);
    std::memset(mbInfoCtx->current->intraModes, value, 4);
}

} // namespace tvcore
