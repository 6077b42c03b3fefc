// The handler interfaces that a reader calls while it reads a file. Every
// notification has a default that does nothing; a handler overrides those it
// needs. Notifications arrive on the thread that called the reader, in file
// order, before that call returns. An exception thrown by a handler ends the
// reader call and reaches its caller unchanged.
#pragma once

#include "ZarkitTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zarkit {

class MetadataRoot;

class MXFStructureHandler {
public:
    virtual ~MXFStructureHandler() = default;
    // (1) The reader's context; meaningful to the reader only.
    virtual void setContext(void *context) { (void)context; }
    // (2) A structure pass begins.
    virtual void startStructure() {}
    // (3) A structure pass ends, with the number of partitions known so far.
    virtual void endStructure(int partitionCount) { (void)partitionCount; }
    // (4) A partition pack. `essenceOffset` is the distance from the pack's
    // ThisPartition to the first byte after the pack and its fill, so that
    // thisPartition + headerByteCount + indexByteCount + essenceOffset is the
    // file offset of the partition's essence.
    virtual void partitionPack(const KLVKey &key, const PartitionPack &pack, uint64_t essenceOffset)
    {
        (void)key, (void)pack, (void)essenceOffset;
    }
    // (5) The key of a partition pack, just before its pack.
    virtual void partitionKey(const KLVKey &key) { (void)key; }
    // (6) The random index pack at the end of the file.
    virtual void randomIndexPack(const std::vector<RandomIndexEntry> &entries) { (void)entries; }
};

class MXFMetadataModelHandler {
public:
    virtual ~MXFMetadataModelHandler() = default;
    // (1) Header metadata of a partition is about to be read.
    virtual void startHeaderMetadata(const PartitionPack &pack) { (void)pack; }
    // (2) A set was read (before references are resolved).
    virtual void metadataSet(const std::shared_ptr<MetadataRoot> &set) { (void)set; }
    // (3) A header metadata instance is complete: its roots, the Preface first.
    virtual void headerMetadata(const std::vector<std::shared_ptr<MetadataRoot>> &roots) { (void)roots; }
    // (4) Non-real-time metadata text found in a generic stream partition or
    // behind the sets of a header metadata area.
    virtual void nrtMetadata(const uint8_t *data, size_t length) { (void)data, (void)length; }
};

// The kit's own metadata handler base; the program's handler derives from it.
class ZarkitMetadataHandler : public MXFMetadataModelHandler {};

class MXFIndexHandler {
public:
    virtual ~MXFIndexHandler() = default;
    // (1) An index pass begins.
    virtual void startIndex() {}
    // (2) An index pass ends.
    virtual void endIndex() {}
    // (3) One index table segment, in file order.
    virtual void indexTableSegment(const IndexTableSegment &segment) { (void)segment; }
};

class MXFGCStructureHandler {
public:
    virtual ~MXFGCStructureHandler() = default;
    // (1) Reading of essence begins.
    virtual void startEssence() {}
    // (2) Reading of essence ends.
    virtual void endEssence() {}
    // (3) A content package (frame-wrapped edit unit) begins at `offset`.
    virtual void startContentPackage(uint32_t bodySID, uint64_t offset) { (void)bodySID, (void)offset; }
    // (4) The content package ends.
    virtual void endContentPackage() {}
    // (5) A body partition's essence begins.
    virtual void startBody(uint32_t bodySID, uint64_t offset) { (void)bodySID, (void)offset; }
    // (6) Every essence element key met, with its value's offset and length.
    virtual void element(const KLVKey &key, uint64_t valueOffset, uint64_t length)
    {
        (void)key, (void)valueOffset, (void)length;
    }
    // (7) A system item element.
    virtual void systemItem(const KLVKey &key, uint64_t valueOffset, uint64_t length)
    {
        (void)key, (void)valueOffset, (void)length;
    }
    // (8) A fill item inside the essence.
    virtual void fill(uint64_t offset, uint64_t length) { (void)offset, (void)length; }
    // (9) A key that is neither essence, system item nor fill.
    virtual void unknownElement(const KLVKey &key, uint64_t offset) { (void)key, (void)offset; }
    // (10) A body partition's essence ends.
    virtual void endBody(uint32_t bodySID) { (void)bodySID; }
};

class MXFGCEssenceHandler {
public:
    virtual ~MXFGCEssenceHandler() = default;
    // (1) Whether the bytes of an element with this key are wanted.
    virtual bool acceptElement(const KLVKey &key) { (void)key; return false; }
    // (2)-(5) The bytes of a wanted element, by item type (key byte 12).
    virtual void pictureElement(const KLVKey &key, const uint8_t *data, size_t length) { (void)key, (void)data, (void)length; }
    virtual void soundElement(const KLVKey &key, const uint8_t *data, size_t length) { (void)key, (void)data, (void)length; }
    virtual void dataElement(const KLVKey &key, const uint8_t *data, size_t length) { (void)key, (void)data, (void)length; }
    virtual void compoundElement(const KLVKey &key, const uint8_t *data, size_t length) { (void)key, (void)data, (void)length; }
    // (6) A wanted element of any other item type.
    virtual void otherElement(const KLVKey &key, const uint8_t *data, size_t length) { (void)key, (void)data, (void)length; }
};

class MXFSDTICPSystemHandler {
public:
    virtual ~MXFSDTICPSystemHandler() = default;
    // (1) The system metadata pack of a system item.
    virtual void systemMetadataPack(const MXFSDTICPSystemMetadata &pack) { (void)pack; }
    // (2) The package metadata set's items.
    virtual void packageMetadata(const std::vector<MXFMetadataItem> &items) { (void)items; }
    // (3) The picture metadata set's items.
    virtual void pictureMetadata(const std::vector<MXFMetadataItem> &items) { (void)items; }
    // (4) The sound metadata set's items.
    virtual void soundMetadata(const std::vector<MXFMetadataItem> &items) { (void)items; }
    // (5) The data metadata set's items.
    virtual void dataMetadata(const std::vector<MXFMetadataItem> &items) { (void)items; }
    // (6) A control element of the system item, as stored.
    virtual void controlElement(const KLVKey &key, const uint8_t *data, size_t length) { (void)key, (void)data, (void)length; }
};

// Reports of the kit. The reader calls fatalError just before it throws.
class ErrorHandler {
public:
    virtual ~ErrorHandler() = default;
    virtual void info(const Binary16 &id, const std::string &message) { (void)id, (void)message; }
    virtual void notice(const Binary16 &id, const std::string &message) { (void)id, (void)message; }
    virtual void debug(const Binary16 &id, const std::string &message) { (void)id, (void)message; }
    virtual void warning(const Binary16 &id, const std::string &message) = 0;
    virtual void error(const Binary16 &id, const std::string &message) = 0;
    virtual void fatalError(const Binary16 &id, const std::string &message) = 0;
};

} // namespace zarkit
