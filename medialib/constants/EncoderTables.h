// Constant tables the encoder front-ends consult: the frame size of each
// DNxHD compression id, the bit rate and buffer of each MPEG-2 data-rate
// choice, and the default tails of the XAVC and Zelt parameter records.
#pragma once

#include <cstdint>
#include <map>

struct Mpeg2DataRate
{
    int32_t bitRate;
    int32_t bufferBytes;
};

// The MPEG-2 encoder module's data-rate choice has no row.
constexpr int32_t KU_E_NO_DATA_RATE = static_cast<int32_t>(0x8004E1DC);

const std::map<uint16_t, int32_t>& DnxhdFrameSizes();
// Bytes of one compressed frame; 0 for an id without a row.
int32_t DnxhdFrameSize(uint32_t compressionId);
const std::map<int32_t, Mpeg2DataRate>& Mpeg2DataRates();
// The row of a choice; false (rate untouched) when it has none.
bool FindMpeg2DataRate(int32_t choice, Mpeg2DataRate& rate);

// The trailing 40 bytes of the XAVC encoder's 104-byte default records.
struct XavcDefaultTail
{
    int64_t size = 40;
    int64_t unset = -1;
    int32_t auto1 = -2;
    int32_t auto2 = -2;
    int32_t auto3 = -2;
    int32_t auto4 = -2;
    int32_t level = -1000;
};
constexpr int kXavcDefaultRecords = 6;
const XavcDefaultTail* XavcDefaultTails();
// The record of the four used ones that belongs to a pixel type (0x1002,
// 0x2000, 0x1001, 0x2007); -1 for any other.
int XavcDefaultRecordIndex(int32_t pixelType);

struct ZeltDefaultTail
{
    const char* text = "";
    int64_t values[4] = {0, 0, 0, 0};
};
// The ten leading integers of the Zelt encoder's default record.
constexpr int32_t kZeltDefaultLeading[10] = {8, 0, 10, -1, 1, 1, 0, 0, 0, 11};
const ZeltDefaultTail& ZeltDefaultTailRecord();
