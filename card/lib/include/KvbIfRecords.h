// The records the library hands its callers: one resource of a board, and
// the board's version information.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KvbIf {

constexpr uint32_t kBoardKvb810 = 0x9091;
constexpr uint32_t kBoardQtx60 = 0x90C0;

enum ResourceType : uint8_t
{
    kResourceSystem = 2,
    kResourceVsync = 4,
    kResourceSdi = 8,
    kResourceCodec = 0x10,
    kResourceData = 0x20,
    kResourceRs422 = 0x40,
};

#pragma pack(push, 1)
struct ResourceRecord
{
    uint32_t deviceId;
    uint8_t slotNumber;
    uint8_t index;
    uint8_t resourceType;
    uint8_t portNumber;
    uint8_t direction;
    uint8_t dataType;
    uint8_t reserved10[2];
    uint8_t byte12;
    uint8_t reserved13;
    uint8_t byte14;
    uint8_t reserved15;
    char name[32];
};

struct VersionRecord
{
    uint32_t boardId;
    uint32_t normalVersion;
    uint32_t backupVersion;
    uint32_t driverVersion;
    uint32_t apiVersion;
    uint32_t serial;
    uint32_t boardNo;
    uint32_t info;
    uint32_t temperatures;
    uint32_t cpuTemperature;
    uint32_t componentVersions[3];
    uint32_t programVersions[6];
    uint32_t backupComponentVersions[2];
    uint32_t programVersions4k[6];
    uint32_t buildDates[34];
    char stateCharacters[20];
};
// Ancillary data slots of an SDI port as ConfigMeta reads them back.
struct MetaConfigEntry
{
    uint8_t horizontal;   // non-zero: horizontal ancillary data, zero: vertical
    uint8_t did;
    uint8_t sdid;
    uint8_t reserved;
    uint16_t line1;       // line of the first field or frame
    uint16_t line2;       // line of the second field
};

struct MetaConfigRecord
{
    uint8_t mode;
    uint8_t reserved[3];
    uint32_t exist;       // bit j: slot j holds an entry
    MetaConfigEntry entries[12];
};
#pragma pack(pop)
static_assert(sizeof(MetaConfigRecord) == 104, "meta configuration layout");
static_assert(sizeof(ResourceRecord) == 48, "resource record layout");
static_assert(sizeof(VersionRecord) == 264, "version record layout");
static_assert(offsetof(VersionRecord, programVersions) == 52, "version record layout");
static_assert(offsetof(VersionRecord, programVersions4k) == 84, "version record layout");
static_assert(offsetof(VersionRecord, stateCharacters) == 244, "version record layout");

// The fixed resource table of a board type (slot 0); null and 0 for an
// unknown board id.
const ResourceRecord* ResourceTable(uint32_t boardId, size_t* count);

constexpr uint32_t kLibBadArgument = 0xC0000001;

// The board's resource list for the caller's room: with no list or too little
// room only *count (the table size) is set and kLibBadArgument returned;
// otherwise the table is copied with every slotNumber set to slot.
uint32_t CopyResourceList(uint32_t boardId, int slot, ResourceRecord* list, int* count);

// The index of a port or chip resource: n when portNumber is the single bit
// 1 << n (n 0 to 6); false for any other byte.
bool ResourceIndex(uint8_t portNumber, int* index);

// Turns the BCD version words of a QTX-60 into binary in place; the 4K
// program words read 0 while the backup firmware runs.
void ConvertVersionRecord(VersionRecord& record);

// BCD helpers: every byte as two digits; nibbles 0-2, 3-5 and 6-7 as groups.
uint32_t BcdBytesToBinary(uint32_t word);
uint32_t BcdGroupsToBinary(uint32_t word);

} // namespace KvbIf
