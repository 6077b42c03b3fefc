// Keys of the MXF structure and the parsers of its fixed records.
#pragma once

#include "ZarkitTypes.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace zarkit {

namespace keys {
// Byte 13 gives the partition kind, byte 14 its status.
extern const KLVKey partitionPrefix;   // first 13 bytes
extern const KLVKey primerPack;
extern const KLVKey randomIndexPack;
extern const KLVKey indexTableSegment;
extern const KLVKey fillItem;          // first 12 bytes, byte 7 free
extern const KLVKey headerSetPrefix;   // local sets of the structural model, first 13 bytes
extern const KLVKey essenceElementPrefix; // generic container essence, first 12 bytes
extern const KLVKey systemItemPrefix;  // generic container system items, first 12 bytes (byte 5 free)
extern const KLVKey genericStreamDataPrefix;
}

bool isPartitionKey(const KLVKey &k);
bool isFillKey(const KLVKey &k);
bool isIndexSegmentKey(const KLVKey &k);
bool isEssenceElementKey(const KLVKey &k);
bool isSystemItemKey(const KLVKey &k);
bool isLocalSetKey(const KLVKey &k);

PartitionPack parsePartitionPack(const KLVKey &key, const uint8_t *value, size_t size);
using PrimerMap = std::unordered_map<uint16_t, KLVKey>;
PrimerMap parsePrimerPack(const uint8_t *value, size_t size);
std::vector<RandomIndexEntry> parseRandomIndexPack(const uint8_t *value, size_t size);
IndexTableSegment parseIndexTableSegment(const uint8_t *value, size_t size, uint64_t fileOffset);
MXFSDTICPSystemMetadata parseSystemMetadataPack(const uint8_t *value, size_t size);
std::vector<MXFMetadataItem> parseCompactMetadataSet(const uint8_t *value, size_t size);

// Calls `item` for each local item (2-byte tag, 2-byte length) of a set's
// value, every length checked against the value.
void forEachLocalItem(const uint8_t *value, size_t size, const char *what,
                      const std::function<void(uint16_t tag, const uint8_t *data, size_t length)> &item);

} // namespace zarkit
