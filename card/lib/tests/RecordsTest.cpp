// Resource tables of the two board types and the version record's BCD
// conversion, checked byte for byte.
#include "KvbIfRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace KvbIf;

std::string Hex(const void* data, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(data)[i]);
        s += b;
    }
    return s;
}

TEST(CardRecords, ResourceTablesOfBothBoards)
{
    size_t n = 99;
    EXPECT_EQ(ResourceTable(0x1234, &n), nullptr);
    EXPECT_EQ(n, 0u);

    const ResourceRecord* q = ResourceTable(kBoardQtx60, &n);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(n, 18u);
    // The first 16 bytes of rows as the controller receives them.
    struct Case { size_t row; const char* bytes; const char* name; };
    for (const Case c : {Case{0, "c0900000000002000001000001000000", "QTX60_SYSTEM"},
                         Case{5, "c0900000000508080304000001000000", "QTX60_SDI_IO4"},
                         Case{9, "c0900000000920080224000000000100", "QTX60_DATA4"},
                         Case{12, "c0900000000c10043020000003000000", "QTX60_TESK_3"},
                         Case{17, "c0900000001140080b20000001000000", "QTX60_RS422_IF_4"}}) {
        EXPECT_EQ(Hex(&q[c.row], 16), c.bytes) << c.row;
        EXPECT_STREQ(q[c.row].name, c.name);
    }
    const ResourceRecord* k = ResourceTable(kBoardKvb810, &n);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(n, 6u);
    EXPECT_EQ(Hex(&k[2], 16), "91900000000208010104000001000000");
    EXPECT_STREQ(k[3].name, "VMX214_SDI_OUTPUT");
    EXPECT_EQ(k[5].portNumber, 2);
    for (const ResourceRecord* table : {q, k}) {
        const size_t rows = table == q ? 18 : 6;
        for (size_t i = 0; i < rows; ++i) {
            EXPECT_EQ(table[i].index, i);
            EXPECT_EQ(table[i].slotNumber, 0);
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(&table[i]);
            EXPECT_EQ(raw[10] | raw[11] | raw[13] | raw[15], 0) << i;
            // Names are NUL-padded to the end of the field.
            const size_t len = std::strlen(table[i].name);
            for (size_t j = len; j < sizeof table[i].name; ++j)
                EXPECT_EQ(table[i].name[j], 0) << i;
        }
    }
}

TEST(CardRecords, BcdConversions)
{
    struct Case { uint32_t in, bytes, groups; };
    for (const Case c : {Case{0x12, 12, 12}, Case{0x01020304, 0x01020304, 0x01000000 | (20 << 12) | 304},
                         Case{0x99999999, 0x63636363, 0x63000000 | (999 << 12) | 999},
                         Case{0x00123456, 0x000C2238, (123 << 12) | 456}, Case{0, 0, 0}}) {
        EXPECT_EQ(BcdBytesToBinary(c.in), c.bytes) << std::hex << c.in;
        EXPECT_EQ(BcdGroupsToBinary(c.in), c.groups) << std::hex << c.in;
    }
}

TEST(CardRecords, VersionRecordConvertedInPlace)
{
    for (uint32_t info : {0u, 0x0201u}) {
        VersionRecord r;
        std::memset(&r, 0, sizeof r);
        r.boardId = kBoardQtx60;
        r.normalVersion = 0x01120300;
        r.backupVersion = 0x00000012;
        r.serial = 0x12;
        r.info = info;
        r.componentVersions[2] = 0x00451020;
        r.programVersions[0] = 0x00002105;
        r.backupComponentVersions[1] = 0x99;
        r.programVersions4k[5] = 0x00001010;
        r.buildDates[0] = 0x07E90C11;
        r.stateCharacters[0] = 'N';
        ConvertVersionRecord(r);
        EXPECT_EQ(r.normalVersion, 0x010C0300u);
        EXPECT_EQ(r.backupVersion, 12u);
        EXPECT_EQ(r.componentVersions[2], 0x002D0A14u);
        EXPECT_EQ(r.programVersions[0], (2u << 12) | 105u);
        EXPECT_EQ(r.backupComponentVersions[1], 99u);
        EXPECT_EQ(r.programVersions4k[5], info & 0xFF ? 0u : (1u << 12) | 10u) << "4K words while backup runs";
        EXPECT_EQ(r.serial, 0x12u) << "board words pass through";
        EXPECT_EQ(r.buildDates[0], 0x07E90C11u);
        EXPECT_EQ(r.stateCharacters[0], 'N');
    }
}

} // namespace

namespace {

TEST(CardRecords, ResourceListFitsTheCallersRoom)
{
    using namespace KvbIf;
    int count = 0;
    EXPECT_EQ(CopyResourceList(kBoardQtx60, 3, nullptr, &count), kLibBadArgument);
    EXPECT_EQ(count, 18) << "a null list tells the table size";
    ResourceRecord list[19];
    std::memset(list, 0xAB, sizeof list);
    count = 17;
    EXPECT_EQ(CopyResourceList(kBoardQtx60, 3, list, &count), kLibBadArgument);
    EXPECT_EQ(count, 18);
    EXPECT_EQ(list[0].deviceId, 0xABABABABu) << "nothing copied without room";
    count = 19;
    EXPECT_EQ(CopyResourceList(kBoardQtx60, 3, list, &count), 0u);
    EXPECT_EQ(count, 18);
    EXPECT_EQ(list[17].slotNumber, 3);
    EXPECT_STREQ(list[17].name, "QTX60_RS422_IF_4");
    EXPECT_EQ(list[18].deviceId, 0xABABABABu) << "nothing written past the table";
    count = 6;
    EXPECT_EQ(CopyResourceList(kBoardKvb810, 1, list, &count), 0u);
    EXPECT_EQ(list[5].slotNumber, 1);
    EXPECT_EQ(CopyResourceList(kBoardQtx60, 0, list, nullptr), kLibBadArgument);
    count = 50;
    EXPECT_EQ(CopyResourceList(0x1111, 0, list, &count), kLibBadArgument);
    EXPECT_EQ(count, 0);
}

TEST(CardRecords, ResourceIndexOnlyFromASingleBit)
{
    struct Case { uint8_t port; bool ok; int index; };
    for (const Case c : {Case{1, true, 0}, Case{8, true, 3}, Case{0x40, true, 6}, Case{0, false, -1},
                         Case{3, false, -1}, Case{0x80, false, -1}, Case{0x21, false, -1}}) {
        int index = -1;
        EXPECT_EQ(ResourceIndex(c.port, &index), c.ok) << int(c.port);
        EXPECT_EQ(index, c.index) << int(c.port);
    }
}

} // namespace
