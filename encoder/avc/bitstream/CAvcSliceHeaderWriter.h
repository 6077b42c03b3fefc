// Opens a coded slice NAL unit: NAL header and slice_header(), leaving the
// bit writer attached for the slice data.
#pragma once

#include "AvcBitstreamRecords.h"
#include "CAvcBitWriter.h"

namespace tvcore {

class CAvcSliceHeaderWriter {
public:
    virtual ~CAvcSliceHeaderWriter() = default;
    uint32_t Write(CAvcBitWriter* writer, uint8_t* output, int32_t capacity, const NalHeaderInfo* header,
                   const AvcSequenceParams* sps, const AvcPictureParams* pps, const AvcSliceHeaderParams* slice,
                   int32_t* outBits);

private:
    void WriteModification(const AvcSliceHeaderParams& s, const uint8_t* commands);
    void WriteWeights(const AvcSliceHeaderParams& s, int list, int count, int chroma);
    CAvcBitWriter* writer_ = nullptr;
};

} // namespace tvcore
