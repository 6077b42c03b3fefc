// slice_data() of CABAC slices: mb_skip_flag, MBAFF field flags, the
// macroblock layer through the CABAC coder, end_of_slice_flag, and the end of
// the slice with its cabac_zero_words; skip conversion, the per-macroblock bit
// limit and the QP statistics. The counting twin runs the same code over the
// counting coders.
#pragma once

#include "CAvcCabacWriter.h"
#include "CAvcCabacWriter_BCE.h"
#include "CAvcCavlcWriter.h"
#include "CAvcCavlcWriter_BCE.h"
#include "SliceDataWriterState.h"

namespace tvcore {

template <class Cabac, class Cavlc>
class CabacSliceDataWriterT : public SliceDataWriterState {
public:
    ~CabacSliceDataWriterT() override;
    uint32_t Init(int cpuLevel, const AvcSequenceParams& sps);
    void Release();
    uint32_t WriteSliceData(CAvcBitWriter* bitWriter, const AvcSequenceParams* sps, const AvcPictureParams* pps,
                            const AvcSliceHeaderParams* sliceHeader, MbCodingRecord* records,
                            MacroblockCoefficients* coefficients, const CabacSliceTables* sliceTables,
                            MbInfo* mbInfoRows, int qpRaiseValue, int qpRaiseAllowed, int abortOnOverflow,
                            int allSkip, int firstMb, int endMb, int beginSlice, int endSlice, int pictureWidth,
                            int noQpStats, int32_t* outBits);
    void WriteMacroblocks(int allSkip, int beginSlice, int endSlice, int noQpStats);

    Cabac* cabacWriter = nullptr;
    Cavlc* cavlcWriter = nullptr;

private:
    int32_t Position() const { return cabacWriter->BitPosition(); }
    void PrepareSkippedMb(int x, int y, MbCodingRecord& mb);
    void WriteMacroblockLayer(int x, int y, MbCodingRecord& mb, MacroblockCoefficients& coeff);
    void WriteMbType(const MbCodingRecord& mb);
    void WriteMbQpDelta(const MbCodingRecord& mb);
    void WriteSubMbMvd(int list, int quadrant, bool listTest);
    void WriteInterPrediction(const MbCodingRecord& mb);
    void WriteLumaResidual(const MbCodingRecord& mb, MacroblockCoefficients& coeff, int transform8x8);
    void WriteChromaResidual(const MbCodingRecord& mb, const MacroblockCoefficients& coeff);
    void WriteIntraModes(const MbCodingRecord& mb, int transform8x8);
};

class CAvcCabacSliceDataWriter : public CabacSliceDataWriterT<CAvcCabacWriter, CAvcCavlcWriter> {};
class CAvcCabacSliceDataWriter_BCE : public CabacSliceDataWriterT<CAvcCabacWriter_BCE, CAvcCavlcWriter_BCE> {};

} // namespace tvcore
