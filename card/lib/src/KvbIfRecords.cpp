#include "KvbIfRecords.h"

namespace KvbIf {
namespace {

constexpr ResourceRecord Row(uint32_t id, uint8_t index, uint8_t type, uint8_t port, uint8_t direction,
                             uint8_t dataType, uint8_t byte12, uint8_t byte14, const char* name)
{
    ResourceRecord r{id, 0, index, type, port, direction, dataType, {0, 0}, byte12, 0, byte14, 0, {}};
    for (size_t i = 0; name[i] != 0 && i < sizeof r.name - 1; ++i)
        r.name[i] = name[i];
    return r;
}

constexpr uint32_t Q = kBoardQtx60;
constexpr ResourceRecord kQtx60Table[] = {
    Row(Q, 0, 2, 0, 0, 1, 1, 0, "QTX60_SYSTEM"),
    Row(Q, 1, 4, 0, 0, 2, 1, 0, "QTX60_VSYNC"),
    Row(Q, 2, 8, 1, 7, 4, 1, 0, "QTX60_SDI_IO1"),
    Row(Q, 3, 8, 2, 7, 4, 1, 0, "QTX60_SDI_IO2"),
    Row(Q, 4, 8, 4, 7, 4, 1, 0, "QTX60_SDI_IO3"),
    Row(Q, 5, 8, 8, 3, 4, 1, 0, "QTX60_SDI_IO4"),
    Row(Q, 6, 0x20, 1, 2, 0x24, 0, 1, "QTX60_DATA1"),
    Row(Q, 7, 0x20, 2, 2, 0x24, 0, 1, "QTX60_DATA2"),
    Row(Q, 8, 0x20, 4, 2, 0x24, 0, 1, "QTX60_DATA3"),
    Row(Q, 9, 0x20, 8, 2, 0x24, 0, 1, "QTX60_DATA4"),
    Row(Q, 10, 0x10, 1, 0x30, 0x20, 3, 0, "QTX60_TESK_1"),
    Row(Q, 11, 0x10, 2, 0x30, 0x20, 3, 0, "QTX60_TESK_2"),
    Row(Q, 12, 0x10, 4, 0x30, 0x20, 3, 0, "QTX60_TESK_3"),
    Row(Q, 13, 0x10, 8, 0x30, 0x20, 3, 0, "QTX60_TESK_4"),
    Row(Q, 14, 0x40, 1, 0x0B, 0x20, 1, 0, "QTX60_RS422_IF_1"),
    Row(Q, 15, 0x40, 2, 0x0B, 0x20, 1, 0, "QTX60_RS422_IF_2"),
    Row(Q, 16, 0x40, 4, 0x0B, 0x20, 1, 0, "QTX60_RS422_IF_3"),
    Row(Q, 17, 0x40, 8, 0x0B, 0x20, 1, 0, "QTX60_RS422_IF_4"),
};

constexpr uint32_t K = kBoardKvb810;
constexpr ResourceRecord kKvb810Table[] = {
    Row(K, 0, 2, 0, 0, 1, 1, 0, "VMX214_SYSTEM"),
    Row(K, 1, 4, 0, 0, 2, 1, 0, "VMX214_VSYNC"),
    Row(K, 2, 8, 1, 1, 4, 1, 0, "VMX214_SDI_INPUT"),
    Row(K, 3, 8, 2, 2, 4, 1, 0, "VMX214_SDI_OUTPUT"),
    Row(K, 4, 0x10, 1, 0x30, 0x20, 3, 0, "VMX214_TESK_1"),
    Row(K, 5, 0x10, 2, 0x30, 0x20, 3, 0, "VMX214_TESK_2"),
};

// Decimal value of the BCD digits in bits [shift, shift + 4 * digits).
uint32_t Digits(uint32_t word, int shift, int digits)
{
    uint32_t value = 0, scale = 1;
    for (int d = 0; d < digits; ++d, scale *= 10)
        value += ((word >> (shift + 4 * d)) & 0xF) * scale;
    return value;
}

} // namespace

const ResourceRecord* ResourceTable(uint32_t boardId, size_t* count)
{
    const ResourceRecord* table = nullptr;
    size_t n = 0;
    if (boardId == kBoardQtx60) {
        table = kQtx60Table;
        n = sizeof kQtx60Table / sizeof kQtx60Table[0];
    } else if (boardId == kBoardKvb810) {
        table = kKvb810Table;
        n = sizeof kKvb810Table / sizeof kKvb810Table[0];
    }
    if (count)
        *count = n;
    return table;
}

uint32_t CopyResourceList(uint32_t boardId, int slot, ResourceRecord* list, int* count)
{
    if (!count)
        return kLibBadArgument;
    size_t n = 0;
    const ResourceRecord* table = ResourceTable(boardId, &n);
    const int rows = static_cast<int>(n);
    if (!table || !list || *count < rows) {
        *count = rows;
        return kLibBadArgument;
    }
    *count = rows;
    for (int i = 0; i < rows; ++i) {
        list[i] = table[i];
        list[i].slotNumber = static_cast<uint8_t>(slot);
    }
    return 0;
}

bool ResourceIndex(uint8_t portNumber, int* index)
{
    for (int n = 0; n <= 6; ++n)
        if (portNumber == (1u << n)) {
            if (index)
                *index = n;
            return true;
        }
    return false;
}

uint32_t BcdBytesToBinary(uint32_t word)
{
    uint32_t out = 0;
    for (int b = 0; b < 4; ++b)
        out |= (Digits(word, 8 * b, 2) & 0xFF) << (8 * b);
    return out;
}

uint32_t BcdGroupsToBinary(uint32_t word)
{
    return Digits(word, 0, 3) | (Digits(word, 12, 3) << 12) | ((Digits(word, 24, 2) & 0xFF) << 24);
}

void ConvertVersionRecord(VersionRecord& r)
{
    r.normalVersion = BcdBytesToBinary(r.normalVersion);
    r.backupVersion = BcdBytesToBinary(r.backupVersion);
    for (uint32_t& w : r.componentVersions)
        w = BcdBytesToBinary(w);
    for (uint32_t& w : r.backupComponentVersions)
        w = BcdBytesToBinary(w);
    for (uint32_t& w : r.programVersions)
        w = BcdGroupsToBinary(w);
    const bool backupRunning = (r.info & 0xFF) != 0;
    for (uint32_t& w : r.programVersions4k)
        w = backupRunning ? 0 : BcdGroupsToBinary(w);
}

} // namespace KvbIf
