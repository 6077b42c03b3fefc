// SEI NAL units, one message each: the payload size is computed ahead from
// the values and code lengths so that the message header comes first.
#pragma once

#include "AvcBitstreamRecords.h"
#include "CAvcBitWriter.h"

namespace tvcore {

class CAvcSeiWriter {
public:
    uint32_t WritePicTiming(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                            const AvcSequenceParams* sps, const PicTimingRecord* r, int32_t* bits);
    uint32_t WriteBufferingPeriod(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                                  const AvcSequenceParams* sps, const BufferingPeriodRecord* r, int32_t* bits);
    uint32_t WritePanScanRect(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                              const AvcSequenceParams* sps, const PanScanRecord* r, int32_t* bits);
    uint32_t WriteUserDataUnregistered(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                                       const AvcSequenceParams* sps, const UserDataRecord* r, int32_t* bits);
    uint32_t WriteRecoveryPoint(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                                const AvcSequenceParams* sps, const RecoveryPointRecord* r, int32_t* bits);
    uint32_t WriteFillerPayload(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                                const AvcSequenceParams* sps, const FillerRecord* r, int32_t* bits);
    uint32_t WriteFramePacking(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                               const AvcSequenceParams* sps, const FramePackingRecord* r, int32_t* bits);

private:
    // Attach and NAL header; then the message header for the payload size.
    bool Begin(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo& h);
    void MessageHeader(int payloadType, int payloadBits);
    uint32_t End(int32_t* bits, bool message = true);
    CAvcBitWriter* writer_ = nullptr;
};

} // namespace tvcore
