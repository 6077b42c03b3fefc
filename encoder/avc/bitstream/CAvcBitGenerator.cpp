#include "CAvcBitGenerator.h"

#include <new>

#include "AlignedBlock.h"

namespace tvcore {

CAvcBitGenerator::~CAvcBitGenerator()
{
    if (bitWriter)
        bitWriter->Finish();
    delete writerReference;
    AlignedDelete(bitWriter);
}

uint32_t CAvcBitGenerator::CreateBitWriter()
{
    delete writerReference;
    AlignedDelete(bitWriter);
    writerReference = new (std::nothrow) CAvcWriterReference;
    bitWriter = AlignedNew<CAvcBitWriter>();
    if (!writerReference || !bitWriter) {
        status |= kStatusAllocFailed;
        return status;
    }
    status |= bitWriter->Initialize();
    return status;
}

void CAvcBitGenerator::SetOutput(const BitGeneratorSetup& s, int continueFlag)
{
    output = s.output;
    capacity = s.capacity;
    qpRaiseValue = s.qpRaiseValue;
    qpRaiseAllowed = s.qpRaiseAllowed;
    abortOnOverflow = s.abortOnOverflow;
    startCodeOutput = s.startCodeOutput;
    pictureWidth = s.pictureWidth;
    noQpStats = s.noQpStats;
    sequenceScalingMatrix = s.sequenceScalingMatrix;
    longStartCodes = s.longStartCodes;
    firstUnit = continueFlag ? 0 : 1;
    startCodeTotal = 0;
}

uint32_t CAvcBitGenerator::AdvanceOutput(int32_t bits)
{
    const uint32_t bytes = uint32_t(bits) / 8;
    if (int64_t(capacity) - int64_t(bytes) > 0) {
        output += bytes;
        capacity -= int32_t(bytes);
        return 0;
    }
    return 1;
}

uint32_t CAvcBitGenerator::Generate(int, const NalHeaderInfo*) { return 0; }

uint32_t CAvcBitGenerator::Output(int kind, const NalHeaderInfo* header, int32_t* nonVclBits, int32_t* vclBits)
{
    if (!header || !nonVclBits || !vclBits)
        return kStatusNullArgument;
    *nonVclBits = *vclBits = 0;
    lastHeader = *header;
    uint32_t result = 0;
    if (beginFlag) {
        const bool isLong = kind == kNalSps || kind == kNalPps || longStartCodes || firstUnit;
        if (isLong)
            firstUnit = 0;
        if (!startCodeOutput || kind == kNalZeroStuffing) {
            startCodeTotal += isLong ? 32 : 24;
            lastNonVclBits = 0;
        } else {
            if (!bitWriter)
                return kStatusNullArgument;
            writerReference->writer = bitWriter;
            CAvcBitWriter& w = *bitWriter;
            w.Attach(output, capacity, 0, 0, CMpxEpBitWriter::kNoEmulationPrevention);
            if (isLong)
                w.WriteBits(0, 8);
            w.WriteBits(1, 24);
            w.Flush();
            result = w.status;
            const int32_t bits = w.SizeInBits();
            result |= AdvanceOutput(bits);
            lastNonVclBits = bits;
            startCodeTotal += bits;
        }
    }
    if (result >= 256)
        return result;
    if (endFlag)
        *nonVclBits += lastNonVclBits;
    result |= Generate(kind, header);
    if (result >= 256)
        return result;
    if (kind == kNalSlice || kind == kNalSliceAllSkip)
        *vclBits += lastVclBits;
    else
        *nonVclBits += lastNonVclBits;
    return result;
}

CAvcNonVclBitGenerator::~CAvcNonVclBitGenerator() { Release(); }

uint32_t CAvcNonVclBitGenerator::Init()
{
    if (CreateBitWriter())
        return status;
    Release();
    spsWriter = new (std::nothrow) CAvcSequenceParameterSetWriter;
    ppsReference = new (std::nothrow) CAvcWriterReference;
    seiReference = new (std::nothrow) CAvcWriterReference;
    delimiterReference = new (std::nothrow) CAvcWriterReference;
    endReference = new (std::nothrow) CAvcWriterReference;
    if (!spsWriter || !ppsReference || !seiReference || !delimiterReference || !endReference)
        status |= kStatusAllocFailed;
    return status;
}

void CAvcNonVclBitGenerator::Release()
{
    delete spsWriter;
    delete ppsReference;
    delete seiReference;
    delete delimiterReference;
    delete endReference;
    spsWriter = nullptr;
    ppsReference = seiReference = delimiterReference = endReference = nullptr;
}

void CAvcNonVclBitGenerator::Configure(const BitGeneratorSetup& s, int continueFlag)
{
    SetOutput(s, continueFlag);
    sequence = s.sequence;
    picture = s.picture;
    picTiming = s.picTiming;
    bufferingPeriod = s.bufferingPeriod;
    panScan = s.panScan;
    for (int i = 0; i < 7; ++i)
        userData[i] = s.userData[i];
    recoveryPoint = s.recoveryPoint;
    delimiter = s.delimiter;
    filler = s.filler;
    framePacking = s.framePacking;
    lastNonVclBits = 0;
}

uint32_t CAvcNonVclBitGenerator::Generate(int kind, const NalHeaderInfo* header)
{
    CAvcBitWriter* w = bitWriter;
    int32_t bits = 0;
    uint32_t r = 0;
    switch (kind) {
    case kNalSps:
        r = spsWriter ? spsWriter->Write(w, output, capacity, sequenceScalingMatrix, header, sequence, &bits)
                      : kStatusNullArgument;
        break;
    case kNalPps:
        r = ppsWriter.Write(w, output, capacity, header, picture, sequence ? sequence->profile_idc : 0, &bits);
        break;
    case kNalSeiPicTiming: r = seiWriter.WritePicTiming(w, output, capacity, header, sequence, picTiming, &bits); break;
    case kNalSeiBufferingPeriod:
        r = seiWriter.WriteBufferingPeriod(w, output, capacity, header, sequence, bufferingPeriod, &bits);
        break;
    case kNalSeiPanScan: r = seiWriter.WritePanScanRect(w, output, capacity, header, sequence, panScan, &bits); break;
    case kNalSeiRecoveryPoint:
        r = seiWriter.WriteRecoveryPoint(w, output, capacity, header, sequence, recoveryPoint, &bits);
        break;
    case kNalSeiFiller: r = seiWriter.WriteFillerPayload(w, output, capacity, header, sequence, filler, &bits); break;
    case kNalSeiFramePacking:
        r = seiWriter.WriteFramePacking(w, output, capacity, header, sequence, framePacking, &bits);
        break;
    case kNalAccessUnitDelimiter:
    case kNalEndOfSequence:
    case kNalEndOfStream:
    case kNalFillerData:
    case kNalZeroStuffing: {
        if (!w || (kind != kNalZeroStuffing && !header))
            return kStatusNullArgument;
        if ((kind == kNalAccessUnitDelimiter && !delimiter) ||
            ((kind == kNalFillerData || kind == kNalZeroStuffing) && !filler))
            return kStatusNullArgument;
        if (kind == kNalZeroStuffing) {
            w->Attach(output, capacity, 0, 0, CMpxEpBitWriter::kNoEmulationPrevention);
            for (int i = 0; i < filler->count; ++i)
                w->WriteBits(0, 8);
        } else {
            w->Attach(output, capacity, 0, 0, 0);
            w->WriteNalHeader(*header);
            if (kind == kNalAccessUnitDelimiter) {
                w->WriteBits(delimiter[1] & 3, 3);
                w->WriteTrailingBits();
            } else if (kind == kNalFillerData) {
                for (int i = 0; i < filler->count; ++i)
                    w->WriteBits(0xFF, 8);
                w->WriteTrailingBits();
            }
        }
        w->Flush();
        bits = w->SizeInBits();
        r = w->status;
        break;
    }
    default:
        if (kind >= kNalSeiUserDataFirst && kind <= kNalSeiUserDataLast) {
            r = seiWriter.WriteUserDataUnregistered(w, output, capacity, header, sequence,
                                                    userData[kind - kNalSeiUserDataFirst], &bits);
            break;
        }
        return kStatusKindUnknown;
    }
    if (r >= 256)
        return r;
    r |= AdvanceOutput(bits);
    lastNonVclBits = bits;
    return r;
}

template <class D>
SliceBitGeneratorT<D>::~SliceBitGeneratorT()
{
    Release();
}

template <class D>
uint32_t SliceBitGeneratorT<D>::Init(int cpuLevel, const AvcSequenceParams& configuration)
{
    status |= CreateBitWriter();
    if (status)
        return status;
    delete sliceHeaderWriter;
    sliceHeaderWriter = new (std::nothrow) CAvcSliceHeaderWriter;
    if (!sliceHeaderWriter)
        status |= kStatusAllocFailed;
    if (sliceDataWriter) {
        sliceDataWriter->Release();
        AlignedDelete(sliceDataWriter);
    }
    sliceDataWriter = AlignedNew<D>();
    if (!sliceDataWriter)
        status |= kStatusAllocFailed;
    if (status)
        return status;
    status |= sliceDataWriter->Init(cpuLevel, configuration);
    return status;
}

template <class D>
void SliceBitGeneratorT<D>::Release()
{
    if (sliceDataWriter) {
        sliceDataWriter->Release();
        AlignedDelete(sliceDataWriter);
        sliceDataWriter = nullptr;
    }
    delete sliceHeaderWriter;
    sliceHeaderWriter = nullptr;
}

template <class D>
void SliceBitGeneratorT<D>::Configure(const BitGeneratorSetup& s, int begin, int end)
{
    if (begin == 1) {
        SetOutput(s, 1);
        sequence = s.sequence;
        picture = s.picture;
        sliceHeader = s.sliceHeader;
        mbRecords = s.mbRecords;
        coeffRecords = s.coeffRecords;
        sliceTables = s.sliceTables;
        mbInfoRows = s.mbInfoRows;
        lastVclBits = 0;
    }
    firstMb = s.firstMb;
    endMb = s.endMb;
    beginFlag = begin;
    endFlag = end;
}

template <class D>
uint32_t SliceBitGeneratorT<D>::Generate(int kind, const NalHeaderInfo* header)
{
    if (kind != kNalSlice && kind != kNalSliceAllSkip)
        return kind == kNalRefused ? kStatusKindRefused : kStatusKindUnknown;
    if (!sliceDataWriter || !sliceHeaderWriter)
        return kStatusNullArgument;
    uint32_t result = 0;
    if (beginFlag) {
        int32_t headerBits = 0;
        result = sliceHeaderWriter->Write(bitWriter, output, capacity, header, sequence, picture, sliceHeader,
                                          &headerBits);
        if (result >= 256)
            return result;
    }
    int32_t bits = 0;
    result |= sliceDataWriter->WriteSliceData(bitWriter, sequence, picture, sliceHeader, mbRecords, coeffRecords,
                                              sliceTables, mbInfoRows, qpRaiseValue, qpRaiseAllowed,
                                              abortOnOverflow, kind == kNalSliceAllSkip, firstMb, endMb, beginFlag,
                                              endFlag, pictureWidth, noQpStats, &bits);
    if (result >= 256 || !endFlag)
        return result;
    result |= AdvanceOutput(bits);
    lastVclBits = bits;
    return result;
}

template class SliceBitGeneratorT<CAvcCabacSliceDataWriter>;
template class SliceBitGeneratorT<CAvcCavlcSliceDataWriter>;
template class SliceBitGeneratorT<CAvcCabacSliceDataWriter_BCE>;
template class SliceBitGeneratorT<CAvcCavlcSliceDataWriter_BCE>;

} // namespace tvcore
