// Value types and records of the MXF kit: keys and labels, rationals, UMIDs,
// time stamps, partition packs, index table segments, system metadata packs,
// and the one exception type that every failure of the kit raises.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarkit {

// A 16-byte SMPTE key or label. Two keys are equal when bytes 0-6 and 8-15
// are: byte 7, the registry version byte, never counts.
struct KLVKey {
    std::array<uint8_t, 16> bytes{};

    KLVKey() = default;
    explicit KLVKey(const uint8_t *p);
    KLVKey(std::initializer_list<uint8_t> b);

    uint8_t operator[](size_t i) const { return bytes[i]; }
    uint8_t &operator[](size_t i) { return bytes[i]; }
    const uint8_t *data() const { return bytes.data(); }

    // Every element of a file is classified with these: inline, and done at
    // the first byte that differs.
    // Equal on bytes [0, n) but byte 7.
    bool startsWith(const KLVKey &prefix, size_t n) const
    {
        n = n < 16 ? n : 16;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // Two masked word compares; byte i is bits 8i to 8i + 7.
        uint64_t a[2], b[2];
        std::memcpy(a, bytes.data(), 16);
        std::memcpy(b, prefix.bytes.data(), 16);
        const uint64_t low = (n >= 8 ? ~0ull : n ? ~0ull >> (64 - 8 * n) : 0) & ~(0xFFull << 56);
        const uint64_t high = n <= 8 ? 0 : n >= 16 ? ~0ull : ~0ull >> (64 - 8 * (n - 8));
        return ((a[0] ^ b[0]) & low) == 0 && ((a[1] ^ b[1]) & high) == 0;
#else
        for (size_t i = 0; i < n; ++i)
            if (i != 7 && bytes[i] != prefix.bytes[i])
                return false;
        return true;
#endif
    }
    // Equal on every byte but byte 7.
    bool operator==(const KLVKey &o) const { return startsWith(o, 16); }
    bool operator!=(const KLVKey &o) const { return !(*this == o); }
    // Equal on the bytes that are not zero in `pattern` (byte 7 never counts).
    bool matches(const KLVKey &pattern) const
    {
        for (size_t i = 0; i < 16; ++i)
            if (i != 7 && pattern.bytes[i] != 0 && bytes[i] != pattern.bytes[i])
                return false;
        return true;
    }
    bool isZero() const;
    // "06.0E.2B.34...." in upper-case hexadecimal.
    std::string toString() const;
};

struct MXFRational {
    int32_t numerator = 0;
    int32_t denominator = 0;
};

// Date and time as stored: year, month, day, hour, minute, second and
// quarter milliseconds.
struct MXFTimestamp {
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, quarterMilliseconds = 0;
};

struct MXFVersionType {
    uint16_t major = 0, minor = 0, patch = 0, build = 0, release = 0;
};

using Binary16 = std::array<uint8_t, 16>;

// Basic (32 bytes) or extended (64 bytes) unique material identifier.
struct UMID {
    enum LengthKind { Basic = 0, Extended = 1 };
    LengthKind kind = Basic;
    std::array<uint8_t, 64> bytes{};
    size_t size() const { return kind == Extended ? 64 : 32; }
    // Upper-case hexadecimal of the bytes, no separators.
    std::string toString() const;
};

// Every failure of the kit: a malformed or truncated file, a read error, a
// misuse of a reader. `what()` says what was wrong and, for file faults, at
// which byte offset.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string &message) : std::runtime_error(message) {}
};

enum class PartitionKind : uint8_t { Unknown = 0, Header = 2, Body = 3, Footer = 4 };

struct PartitionPack {
    KLVKey key;                     // the pack's own key (kind and status in bytes 13, 14)
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    uint32_t kagSize = 0;
    uint64_t thisPartition = 0;
    uint64_t previousPartition = 0;
    uint64_t footerPartition = 0;
    uint64_t headerByteCount = 0;
    uint64_t indexByteCount = 0;
    uint32_t indexSID = 0;
    uint64_t bodyOffset = 0;
    uint32_t bodySID = 0;
    KLVKey operationalPattern;
    std::vector<KLVKey> essenceContainers;

    PartitionKind kind() const;
    // Closed: header metadata final. Complete: durations known.
    bool isClosed() const { return key[14] == 0x02 || key[14] == 0x04; }
    bool isComplete() const { return key[14] == 0x03 || key[14] == 0x04; }
    // Generic stream partitions (a body kind) carry data streams, not essence.
    bool isGenericStream() const { return key[13] == 0x03 && key[14] == 0x11; }
};

struct RandomIndexEntry {
    uint32_t bodySID = 0;
    uint64_t byteOffset = 0;
};

struct DeltaEntry {
    int8_t posTableIndex = 0;
    uint8_t slice = 0;
    uint32_t elementDelta = 0;
};

struct IndexEntry {
    int8_t temporalOffset = 0;
    int8_t keyFrameOffset = 0;
    uint8_t flags = 0;
    uint64_t streamOffset = 0;
    std::vector<uint32_t> sliceOffset;
    std::vector<MXFRational> posTable;
};

struct IndexTableSegment {
    uint64_t fileOffset = 0;        // offset of the segment's key in the file
    Binary16 instanceUID{};
    MXFRational indexEditRate;
    int64_t indexStartPosition = 0;
    int64_t indexDuration = 0;
    uint32_t editUnitByteCount = 0;
    uint32_t indexSID = 0;
    uint32_t bodySID = 0;
    uint8_t sliceCount = 0;
    uint8_t posTableCount = 0;
    std::vector<DeltaEntry> deltaEntries;
    std::vector<IndexEntry> indexEntries;
};

// The system metadata pack of a system item (fixed layout, 57 bytes).
struct MXFSDTICPSystemMetadata {
    uint8_t systemMetadataBitmap = 0;
    uint8_t contentPackageRate = 0;
    uint8_t contentPackageType = 0;
    uint16_t channelHandle = 0;
    uint16_t continuityCount = 0;
    KLVKey smpteLabel;
    std::array<uint8_t, 17> creationDateTimeStamp{};
    std::array<uint8_t, 17> userDateTimeStamp{};
};

// One item of a system item's metadata set: tag and bytes as stored.
struct MXFMetadataItem {
    uint32_t tag = 0;
    std::vector<uint8_t> value;
};

} // namespace zarkit
