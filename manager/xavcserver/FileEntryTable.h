// One file of a server as the file list delivers it: 432 raw bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace XAVCServer {

struct FileEntryTable {
    static constexpr std::size_t kSize = 432;
    std::array<uint8_t, kSize> bytes{};

    // Field offsets (big-endian unless noted).
    static constexpr std::size_t kFileId = 2;          // 2
    static constexpr std::size_t kFlagWord = 4;        // 4, little-endian
    static constexpr std::size_t kFormatWord = 20;     // 4, little-endian
    static constexpr std::size_t kFrameRateCode = 24;  // 1
    static constexpr std::size_t kSpeedFactor = 28;    // 1
    static constexpr std::size_t kCreationDate = 44;   // 4, BCD yyyymmdd, UTC
    static constexpr std::size_t kCreationTime = 48;   // 4, BCD hhmmsscc, UTC
    static constexpr std::size_t kStartTimecode = 60;  // 4, SMPTE BCD
    static constexpr std::size_t kValidStartOffset = 64;
    static constexpr std::size_t kLength = 68;
    static constexpr std::size_t kParentId = 76;       // 2
    static constexpr std::size_t kInOffset = 80;
    static constexpr std::size_t kOutOffset = 84;
    static constexpr std::size_t kClipId = 88;         // 4 characters
    static constexpr std::size_t kLinkedFileId = 94;   // 2
    static constexpr std::size_t kStcBase = 96;
    static constexpr std::size_t kIdentity = 132;      // 16
    static constexpr std::size_t kMaterialId = 156;    // 16
    static constexpr std::size_t kFileName = 175;      // 55, NUL-terminated
    static constexpr std::size_t kFileNameSize = 55;
    static constexpr std::size_t kClipName = 236;      // 32 UTF-16BE units
    static constexpr std::size_t kSecondTimecode = 300;
    static constexpr std::size_t kPlayablePorts = 428; // 4

    uint32_t be32(std::size_t at) const {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
               (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
    }
    uint16_t be16(std::size_t at) const { return uint16_t((bytes[at] << 8) | bytes[at + 1]); }
    uint32_t le32(std::size_t at) const {
        return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) |
               (uint32_t(bytes[at + 2]) << 16) | (uint32_t(bytes[at + 3]) << 24);
    }
    std::string FileName() const {
        const char* p = reinterpret_cast<const char*>(bytes.data() + kFileName);
        std::size_t n = 0;
        while (n < kFileNameSize && p[n] != 0) ++n;
        return std::string(p, n);
    }
};

static_assert(sizeof(FileEntryTable) == FileEntryTable::kSize, "file record is 432 bytes");

} // namespace XAVCServer
