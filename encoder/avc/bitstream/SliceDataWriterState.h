// What the CABAC and CAVLC slice data writers and their counting twins hold
// alike: the per-slice values, the neighbour stores, the motion-vector
// predictor, the per-macroblock bit limit and the QP statistics.
#pragma once

#include <cstdint>

#include "AvcBitstreamRecords.h"
#include "AvcMvPredictor.h"
#include "CAvcBitWriter.h"
#include "CHmlMbInfo.h"
#include "MacroblockCoefficients.h"

namespace tvcore {

class SliceDataWriterState {
public:
    virtual ~SliceDataWriterState();

    // Statistic sums the task reads after the picture's slices.
    int32_t qpSum = 0, qpStepSum = 0;
    uint32_t status = 0;

    AvcMvEntry mvdCandidates[32] = {};
    AvcMvPredictor mvPredictor;
    int16_t* refIdxStaging = nullptr; // list 0 quadrants 0-3, then list 1
    CHmlMbInfoBuffer* mbInfoBuffer = nullptr;
    CHmlMbInfoCtx* mbInfoCtx = nullptr;
    MbCodingRecord* currentMb = nullptr;
    MacroblockCoefficients* currentCoeff = nullptr;
    MbCodingRecord* mbRecords = nullptr;
    MacroblockCoefficients* coeffRecords = nullptr;
    int32_t qpPrev = 0;
    int32_t transform8x8Mode = 0, transform8x8Allowed = 0;
    int32_t qpBdOffsetY = 0;
    uint8_t chromaArrayType = 1;
    int32_t bitDepthLumaMinus8 = 0;
    uint16_t firstMb = 0;
    uint8_t sliceType = 0;
    uint8_t fieldPic = 0, constrainedIntraPred = 0, direct8x8Inference = 0;
    int32_t numRefIdxL0ActiveMinus1 = 0, numRefIdxL1ActiveMinus1 = 0;
    uint8_t abortOnOverflow = 0;
    int32_t qpRaiseValue = 0;
    int32_t mbBitLimit = -1;
    uint8_t maxBitsPerMbDenom = 1;
    int32_t qpRaised = 0, lastBitPos = 0;
    int32_t rawMbBits = 0;
    CAvcBitWriter* bitWriter = nullptr;
    int32_t widthInMbs = 0, frameHeightInMbs = 0;
    int32_t cabacMode = 0;
    int32_t endMb = 0;
    int32_t mbaff = 0;
    int32_t pendingSkip = 0, prevSkipped = 0; // CAVLC skip run carried between calls
    int32_t zeroWords = 0;                    // cabac_zero_words that ended the last slice

protected:
    uint32_t CreateShared();
    void ReleaseShared();
    // The slice values every writer takes at a new slice; returns SliceQP.
    int TakeSliceValues(const AvcSequenceParams& sps, const AvcPictureParams& pps, const AvcSliceHeaderParams& sh);
    static int RawMbBits(const AvcSequenceParams& sps);
    void AccumulateStats(const MbCodingRecord& mb);
    // Motion prediction and skip conversion of one macroblock.
    void DecideSkip(MbCodingRecord& mb, int column);
    // mb_qp_delta of the current macroblock; QP_Y,PRED follows.
    int NextQpDelta(const MbCodingRecord& mb);
    // The per-macroblock bit limit; false when the slice is abandoned.
    bool CheckMbSize(MbCodingRecord& mb, int32_t bits);
    // P_8x8 with four 8x8 list 0 partitions of reference 0 becomes P_8x8ref0.
    void MarkP8x8Ref0(MbCodingRecord& mb) const;
    // The intra prediction mode predicted from the running edge modes.
    static int PredictedMode(uint8_t left, uint8_t top);
    // MBAFF: the pair's field flag into its entries; the left pair's right
    // edges re-organised when its kind differs.
    void SetMbFieldFlag(int x, int y, int flag);
    void SetEdgeModes(uint8_t value);
};

} // namespace tvcore
