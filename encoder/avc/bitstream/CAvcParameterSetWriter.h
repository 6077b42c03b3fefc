// Writers of the sequence and picture parameter sets: one bit writer cycle
// each, every value from the records.
#pragma once

#include "AvcParameterSetRecords.h"
#include "CAvcBitWriter.h"

namespace tvcore {

class CAvcSequenceParameterSetWriter {
public:
    virtual ~CAvcSequenceParameterSetWriter() = default;
    // scalingMatrixSwitch: the generator's setting; the sequence lists are
    // written only when it is 1.
    uint32_t Write(CAvcBitWriter* writer, uint8_t* output, int32_t capacity, int scalingMatrixSwitch,
                   const NalHeaderInfo* header, const AvcSequenceParams* sps, int32_t* outBits);

private:
    void WriteVui(const AvcSequenceParams& sps);
    void WriteHrd(const HrdParams& hrd);
    CAvcBitWriter* writer_ = nullptr;
};

class CAvcPictureParameterSetWriter {
public:
    // A record with slice groups is refused (nothing written): the set would
    // announce syntax that is not there.
    uint32_t Write(CAvcBitWriter* writer, uint8_t* output, int32_t capacity, const NalHeaderInfo* header,
                   const AvcPictureParams* pps, uint8_t profileIdc, int32_t* outBits);

private:
    CAvcBitWriter* writer_ = nullptr;
};

} // namespace tvcore
