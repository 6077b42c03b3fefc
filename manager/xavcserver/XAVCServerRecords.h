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
// Inside one port record (TotalSystemStatusSense lays each variable-length
// port record of the reply out at these offsets; "wire n" is byte n of that
// port's record in the joined reply frames):
constexpr std::size_t kPortType = 0;            // wire 0: port type (1 encoder, 2 decoder), read as a
                                                // 32-bit little-endian word whose upper bytes stay 0
constexpr std::size_t kPortField13 = 4;         // wire 1..13 copied to 4..16
constexpr std::size_t kFirstTimecode = 5;       // wire 2..5: BCD, frames first (6, 7, 7, 6 bits)
constexpr std::size_t kSecondTimecode = 13;     // wire 10..13: the same layout
constexpr std::size_t kPosition = 20;           // wire 14..17: 32-bit little-endian frames
constexpr std::size_t kSpeed = 24;              // wire 18..20: 23-bit magnitude, sign in bit 7 of the last
constexpr std::size_t kPortField16 = 27;        // wire 21..36 copied to 27..42
constexpr std::size_t kStateBitsA = 28;         // wire 22: bit 0 stopped, 1 recording, 5 playing
constexpr std::size_t kStateBitsB = 29;         // wire 23: bit 0 playing, 3 variable, 4 shuttle, 5 jog
constexpr std::size_t kBusyFlag = 36;           // wire 30: bit 7 the port is busy (cue-up not settled)
constexpr std::size_t kOwnerSerial = 44;        // wire 37..40: serial of the file's server; -1 this one
constexpr std::size_t kNameFlag = 48;           // wire 41: 0xFF no file loaded
constexpr std::size_t kName = 49;               // the NUL-terminated name after it, at most 63 characters
constexpr std::size_t kNameSize = 64;
constexpr std::size_t kTrailWord = 113;         // the 32-bit value after the name
constexpr std::size_t kTrailFlag = 117;         // the byte after it: bit 0 a flag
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
