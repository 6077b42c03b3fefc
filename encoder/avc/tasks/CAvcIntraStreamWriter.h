// Access units of an intra-only stream: every picture an IDR access unit of
// delimiter, sequence and picture parameter sets and its slices, written
// from the records the intra picture coder filled.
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

    // The entropy coder follows pps.entropy_coding_mode_flag.
    uint32_t Init(int cpuLevel, const AvcSequenceParams& sps, const AvcPictureParams& pps, int widthMbs,
                  int heightMbs);

    // One IDR access unit into out (capacity bytes); bytes receives its
    // length. The records are changed by the slice writers. A status of
    // 0x100 or above means the unit is unusable (too small a buffer among them).
    uint32_t WriteIdrPicture(uint8_t* out, size_t capacity, size_t* bytes, const std::vector<int>& sliceFirstMbs,
                             int sliceQp, bool deblocking, int idrPicId, MbCodingRecord* mbs,
                             MacroblockCoefficients* coeffs);

    const AvcSequenceParams& Sequence() const { return sps_; }
    const AvcPictureParams& Picture() const { return pps_; }

private:
    AvcSequenceParams sps_;
    AvcPictureParams pps_;
    int widthMbs_ = 0, heightMbs_ = 0;
    std::vector<int8_t> initTable_;
    CabacSliceTables tables_{};
    std::vector<MbInfo> rows_;
    std::unique_ptr<CAvcNonVclBitGenerator> nonVcl_;
    std::unique_ptr<CAvcCabacVclBitGenerator> cabac_;
    std::unique_ptr<CAvcCavlcVclBitGenerator> cavlc_;
};

} // namespace tvcore
