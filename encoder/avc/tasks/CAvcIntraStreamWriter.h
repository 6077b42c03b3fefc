// Access units of an intra-only stream: every picture an IDR access unit of
// delimiter, sequence and picture parameter sets and its slices. The
// parameter sets come from the access-unit writer, each slice from a slice
// writer of its own (one per copy of the slice-writer unit), written from
// the records the intra picture coder filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "AvcBitstreamRecords.h"
#include "AvcMbRecord.h"
#include "CAvcCabacCtxTable.h"
#include "MacroblockCoefficients.h"

namespace tvcore {

class CAvcNonVclBitGenerator;
class CAvcCabacVclBitGenerator;
class CAvcCavlcVclBitGenerator;
struct MbInfo;

class CAvcIntraStreamWriter {
public:
    CAvcIntraStreamWriter();
    ~CAvcIntraStreamWriter();
    CAvcIntraStreamWriter(const CAvcIntraStreamWriter&) = delete;
    CAvcIntraStreamWriter& operator=(const CAvcIntraStreamWriter&) = delete;

    uint32_t Init(const AvcSequenceParams& sps, const AvcPictureParams& pps);

    // Delimiter, SPS and PPS into out (capacity bytes); bytes receives their
    // length. kStatusBufferFull when they do not fit; 0x100 or above: unusable.
    uint32_t WriteParameterSets(uint8_t* out, size_t capacity, size_t* bytes);

    const AvcSequenceParams& Sequence() const { return sps_; }
    const AvcPictureParams& Picture() const { return pps_; }

private:
    AvcSequenceParams sps_;
    AvcPictureParams pps_;
    std::unique_ptr<CAvcNonVclBitGenerator> nonVcl_;
};

// One slice NAL unit at a time; the entropy coder follows
// pps.entropy_coding_mode_flag. Owns its coder and neighbour rows, so that
// slices of one picture can be written side by side by separate writers.
class CAvcIntraSliceWriter {
public:
    CAvcIntraSliceWriter();
    ~CAvcIntraSliceWriter();
    CAvcIntraSliceWriter(const CAvcIntraSliceWriter&) = delete;
    CAvcIntraSliceWriter& operator=(const CAvcIntraSliceWriter&) = delete;

    uint32_t Init(int cpuLevel, const AvcSequenceParams& sps, const AvcPictureParams& pps, int widthMbs,
                  int heightMbs);

    // The I slice of macroblocks [firstMb, endMb) into out (capacity bytes,
    // at most INT32_MAX / 8); bits receives what the coder counted, which
    // may exceed what it stored when the slice does not fit. The records
    // are changed by the slice writers.
    uint32_t WriteSlice(uint8_t* out, size_t capacity, int64_t* bits, int firstMb, int endMb, int sliceQp,
                        bool deblocking, int idrPicId, MbCodingRecord* mbs, MacroblockCoefficients* coeffs);

private:
    AvcSequenceParams sps_;
    AvcPictureParams pps_;
    int widthMbs_ = 0, heightMbs_ = 0;
    std::vector<int8_t> initTable_;
    CabacSliceTables tables_{};
    std::vector<MbInfo> rows_;
    std::unique_ptr<CAvcCabacVclBitGenerator> cabac_;
    std::unique_ptr<CAvcCavlcVclBitGenerator> cavlc_;
};

} // namespace tvcore
