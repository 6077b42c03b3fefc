#include "constants/EncoderTables.h"

namespace {

const std::map<uint16_t, int32_t> g_dnxhdFrameSizes = {
    {1235, 0xE0000}, {1237, 0x94000}, {1238, 0xE0000}, {1241, 0xE0000},  {1242, 0x94000},
    {1243, 0xE0000}, {1244, 0x94000}, {1250, 0x70000}, {1251, 0x70000},  {1252, 0x4A000},
    {1253, 0x2E000}, {1256, 0x1C0000}, {1258, 0x34000}, {1259, 0x66000}, {1260, 0x66000},
};

const std::map<int32_t, Mpeg2DataRate> g_mpeg2DataRates = {
    {29, {30000000, 150000}},  {30, {40000000, 200000}},  {31, {50000000, 250000}},  {32, {25000000, 2097152}},
    {33, {17500000, 2097152}}, {34, {35000000, 3145728}}, {35, {12500000, 1048576}}, {36, {8750000, 1048576}},
    {37, {17500000, 2097152}}, {38, {35000000, 3145728}}, {39, {50000000, 4194304}}, {40, {50000000, 4194304}},
    {41, {35000000, 3145728}}, {42, {25000000, 2097152}}, {43, {35000000, 3145728}}, {46, {25000000, 2097152}},
};

const XavcDefaultTail g_xavcTails[kXavcDefaultRecords] = {};
const ZeltDefaultTail g_zeltTail;

} // namespace

const std::map<uint16_t, int32_t>& DnxhdFrameSizes()
{
    return g_dnxhdFrameSizes;
}

int32_t DnxhdFrameSize(uint32_t compressionId)
{
    // Ids are compared as 16-bit values.
    const auto found = g_dnxhdFrameSizes.find(static_cast<uint16_t>(compressionId));
    return found == g_dnxhdFrameSizes.end() ? 0 : found->second;
}

const std::map<int32_t, Mpeg2DataRate>& Mpeg2DataRates()
{
    return g_mpeg2DataRates;
}

bool FindMpeg2DataRate(int32_t choice, Mpeg2DataRate& rate)
{
    const auto found = g_mpeg2DataRates.find(choice);
    if (found == g_mpeg2DataRates.end())
        return false;
    rate = found->second;
    return true;
}

const XavcDefaultTail* XavcDefaultTails()
{
    return g_xavcTails;
}

int XavcDefaultRecordIndex(int32_t pixelType)
{
    switch (pixelType) {
    case 0x1002:
        return 0;
    case 0x2000:
        return 1;
    case 0x1001:
        return 2;
    case 0x2007:
        return 3;
    default:
        return -1;
    }
}

const ZeltDefaultTail& ZeltDefaultTailRecord()
{
    return g_zeltTail;
}
