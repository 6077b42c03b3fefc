// The bit generators the pipeline tasks call: one Output call produces one
// NAL unit of a kind with its start code at the generator's output position
// and reports the bits that went into the stream.
#pragma once

#include <cstdint>

#include "AvcBitstreamRecords.h"
#include "CAvcBitWriter.h"
#include "CAvcCabacSliceDataWriter.h"
#include "CAvcCavlcSliceDataWriter.h"
#include "CAvcParameterSetWriter.h"
#include "CAvcSeiWriter.h"
#include "CAvcSliceHeaderWriter.h"

namespace tvcore {

// Holds the bit writer a group of units is written through.
struct CAvcWriterReference {
    CAvcBitWriter* writer = nullptr;
};

class CAvcBitGenerator : public CVBNObject {
public:
    ~CAvcBitGenerator() override;

    uint32_t Output(int kind, const NalHeaderInfo* header, int32_t* nonVclBits, int32_t* vclBits);
    virtual uint32_t Generate(int kind, const NalHeaderInfo* header);
    uint32_t AdvanceOutput(int32_t bits);
    void SetOutput(const BitGeneratorSetup& setup, int continueFlag);
    uint32_t CreateBitWriter();

    CAvcWriterReference* writerReference = nullptr;
    CAvcBitWriter* bitWriter = nullptr;
    uint8_t* output = nullptr;
    int32_t capacity = 0;
    int32_t qpRaiseValue = 0, qpRaiseAllowed = 0, abortOnOverflow = 0;
    int32_t firstUnit = 1;
    int32_t startCodeOutput = 1;
    int32_t startCodeTotal = 0;
    int32_t pictureWidth = 0, noQpStats = 0;
    int32_t sequenceScalingMatrix = 1;
    int32_t longStartCodes = 0;
    NalHeaderInfo lastHeader{};
    const AvcSequenceParams* sequence = nullptr;
    const AvcPictureParams* picture = nullptr;
    int32_t lastNonVclBits = 0;
    int32_t lastVclBits = 0;
    int32_t beginFlag = 1, endFlag = 1;
};

class CAvcNonVclBitGenerator : public CAvcBitGenerator {
public:
    ~CAvcNonVclBitGenerator() override;
    uint32_t Init();
    void Configure(const BitGeneratorSetup& setup, int continueFlag);
    void Release();
    uint32_t Generate(int kind, const NalHeaderInfo* header) override;

    CAvcSequenceParameterSetWriter* spsWriter = nullptr;
    CAvcWriterReference* ppsReference = nullptr;
    CAvcWriterReference* seiReference = nullptr;
    CAvcWriterReference* delimiterReference = nullptr;
    CAvcWriterReference* endReference = nullptr;
    CAvcPictureParameterSetWriter ppsWriter;
    CAvcSeiWriter seiWriter;
    const PicTimingRecord* picTiming = nullptr;
    const BufferingPeriodRecord* bufferingPeriod = nullptr;
    const PanScanRecord* panScan = nullptr;
    const UserDataRecord* userData[7] = {};
    const RecoveryPointRecord* recoveryPoint = nullptr;
    const uint8_t* delimiter = nullptr;
    const FillerRecord* filler = nullptr;
    const FramePackingRecord* framePacking = nullptr;
};

// The four slice generators differ only in their slice data writer.
template <class SliceDataWriter>
class SliceBitGeneratorT : public CAvcBitGenerator {
public:
    ~SliceBitGeneratorT() override;
    uint32_t Init(int cpuLevel, const AvcSequenceParams& configuration);
    void Configure(const BitGeneratorSetup& setup, int begin, int end);
    void Release();
    uint32_t Generate(int kind, const NalHeaderInfo* header) override;

    CAvcSliceHeaderWriter* sliceHeaderWriter = nullptr;
    const AvcSliceHeaderParams* sliceHeader = nullptr;
    int32_t firstMb = 0, endMb = 0;
    MbCodingRecord* mbRecords = nullptr;
    MacroblockCoefficients* coeffRecords = nullptr;
    const CabacSliceTables* sliceTables = nullptr;
    MbInfo* mbInfoRows = nullptr;
    SliceDataWriter* sliceDataWriter = nullptr;
};

class CAvcCabacVclBitGenerator : public SliceBitGeneratorT<CAvcCabacSliceDataWriter> {};
class CAvcCavlcVclBitGenerator : public SliceBitGeneratorT<CAvcCavlcSliceDataWriter> {};
class CAvcCabacVclBitGenerator_BCE : public SliceBitGeneratorT<CAvcCabacSliceDataWriter_BCE> {};
class CAvcCavlcVclBitGenerator_BCE : public SliceBitGeneratorT<CAvcCavlcSliceDataWriter_BCE> {};

} // namespace tvcore
