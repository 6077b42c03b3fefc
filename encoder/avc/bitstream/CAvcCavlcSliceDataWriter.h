// slice_data() of CAVLC slices: skip runs, MBAFF field flags, the macroblock
// layer through the CAVLC coder, the per-macroblock bit limit and the QP
// statistics. The counting twin runs the same code over the counting coder.
#pragma once

#include "CAvcCabacWriter.h"
#include "CAvcCabacWriter_BCE.h"
#include "CAvcCavlcWriter.h"
#include "CAvcCavlcWriter_BCE.h"
#include "SliceDataWriterState.h"

namespace tvcore {

template <class Coder, class CabacCoder>
class CavlcSliceDataWriterT : public SliceDataWriterState {
public:
    ~CavlcSliceDataWriterT() override;
    uint32_t Init(int cpuLevel, const AvcSequenceParams& sps);
    void Release();
    uint32_t WriteSliceData(CAvcBitWriter* bitWriter, const AvcSequenceParams* sps, const AvcPictureParams* pps,
                            const AvcSliceHeaderParams* sliceHeader, MbCodingRecord* records,
                            MacroblockCoefficients* coefficients, const CabacSliceTables* sliceTables,
                            MbInfo* mbInfoRows, int qpRaiseValue, int qpRaiseAllowed, int abortOnOverflow,
                            int allSkip, int firstMb, int endMb, int beginSlice, int endSlice, int pictureWidth,
                            int noQpStats, int32_t* outBits);
    void WriteMacroblocks(int allSkip, int endSlice, int noQpStats);

    Coder* cavlcWriter = nullptr;
    CabacCoder* cabacWriter = nullptr;

private:
    int32_t Position() const;
    void PrepareSkippedMb(int x, int y, MbCodingRecord& mb);
    void WriteMacroblockLayer(int x, int y, MbCodingRecord& mb, MacroblockCoefficients& coeff);
    void WriteMbQpDelta(const MbCodingRecord& mb);
    void WriteSubMbMvd(int list, int quadrant);
    void WriteInterPrediction(MbCodingRecord& mb);
    void WriteLumaResidual(const MbCodingRecord& mb, MacroblockCoefficients& coeff, int transform8x8);
    void WriteChromaResidual(const MbCodingRecord& mb, const MacroblockCoefficients& coeff);
    void WriteIntraModes(const MbCodingRecord& mb, int transform8x8);
    void WriteCbp(int cbp, bool intra);

    int profileIdc_ = 0;
};

class CAvcCavlcSliceDataWriter : public CavlcSliceDataWriterT<CAvcCavlcWriter, CAvcCabacWriter> {};
class CAvcCavlcSliceDataWriter_BCE : public CavlcSliceDataWriterT<CAvcCavlcWriter_BCE, CAvcCabacWriter_BCE> {};

// coded_block_pattern to codeNum of me(v), intra and inter, for
// ChromaArrayType 1 and 2 (48 values) and for 0 and 3 (16 values).
int CbpCodeNum(int cbp, bool intra, int chromaArrayType);

} // namespace tvcore
