// Records passed to and from the server object.
#pragma once

#include <cstddef>
#include <cstdint>

namespace XAVCServer {

// Total system status as TotalSystemStatusSense fills it (1024 bytes).
namespace TotalSystemStatus {
constexpr std::size_t kSize = 1024;
constexpr std::size_t kHeadSize = 29;          // bytes 0..28 as the server sent them
constexpr std::size_t kErrorUpdateCounter = 15;
constexpr std::size_t kTotalErrors = 16;
constexpr std::size_t kStorageExec = 22;        // 22 and 23: A0 01 = in progress
constexpr std::size_t kPortRecords = 32;        // eight port records from here
constexpr std::size_t kPortRecordSize = 124;
constexpr int kPortCount = 8;
// Inside one port record:
constexpr std::size_t kPortType = 0;            // 32-bit word, little-endian (the state byte)
constexpr std::size_t kPortField13 = 4;         // 13 bytes: first timecode at 5..8, second at 13..16
constexpr std::size_t kPosition = 20;           // 4
constexpr std::size_t kSpeed = 24;              // 3
constexpr std::size_t kPortField16 = 27;        // 16 bytes: state bits at 28 and 29, flag at 36
constexpr std::size_t kOwnerSerial = 44;        // 4
constexpr std::size_t kNameFlag = 48;           // 0xFF: no file loaded
constexpr std::size_t kName = 49;               // NUL-terminated, at most 63 characters
constexpr std::size_t kNameSize = 64;
constexpr std::size_t kTrailWord = 113;         // 4
constexpr std::size_t kTrailFlag = 117;         // 1: bit 0 a flag
} // namespace TotalSystemStatus

// Share-play gen-lock set-up.
struct GenLockRecord {
    int32_t controlMode = 0;
    int32_t roleType = 0;
    int32_t ptpDomain1 = 0;
    int32_t ptpDomain2 = 0;
    uint8_t masterIp1[4] = {0, 0, 0, 0};
    uint8_t masterIp2[4] = {0, 0, 0, 0};
    uint8_t reserved[7] = {0, 0, 0, 0, 0, 0, 0};
};

// One end of a server-to-server transfer.
struct TransferEndpoint {
    uint8_t modelCode = 0;
    char host[16] = {0};
    char fileName[64] = {0};
    uint8_t partial = 0;        // source only: partial transfer
    int32_t range[4] = {0, 0, 0, 0};  // source only, with partial set
};

struct TransferIds {
    int32_t id = 0;
    int32_t receiveSession = 0;
    int32_t sendSession = 0;
};

// One 24-byte set-information entry.
struct SetInfoEntry {
    uint8_t bytes[24] = {0};
};

// Program/preview speed control: status, then 23-bit magnitude and sign.
struct SpeedCtrl {
    uint8_t bytes[4] = {0, 0, 0, 0};
};

// status byte and a signed speed in the unit where 1000 is normal play.
SpeedCtrl MakeSpeedCtrl(uint8_t status, int32_t speed);

// Take effect: type, and the time already in its two wire bytes (BCD of
// each low byte, lowest first); the caller converts.
struct TakeEffect {
    uint8_t type = 0;
    uint32_t time = 0;
};

} // namespace XAVCServer
