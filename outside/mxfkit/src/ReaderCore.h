// The state and file access shared by the readers: bounded reads of the
// input stream, partitions located, header metadata, index segment places.
#pragma once

#include "ZarkitHandlers.h"
#include "ZarkitHeaderMetadata.h"
#include "ZarkitReader.h"

#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace zarkit {

// Largest value the kit reads into memory at once (header metadata, an index
// table segment, an essence element handed to a handler).
constexpr uint64_t kMaxValueInMemory = 256ull << 20;
// How far into a file the header partition is looked for (run-in).
constexpr uint64_t kMaxRunIn = 65536;

struct Klv {
    KLVKey key;
    uint64_t offset = 0;
    uint8_t lengthSize = 0;
    uint64_t length = 0;
    uint64_t valueOffset() const { return offset + 16 + lengthSize; }
    uint64_t end() const { return valueOffset() + length; }
};

class ReaderCore {
public:
    ReaderCore(std::shared_ptr<std::istream> input, ZarkitValidationMode mode);

    std::shared_ptr<MXFStructureHandler> structure;
    std::shared_ptr<MXFMetadataModelHandler> metadata;
    std::shared_ptr<MXFIndexHandler> index;
    std::shared_ptr<MXFGCStructureHandler> gcStructure;
    std::shared_ptr<MXFGCEssenceHandler> essence;
    std::shared_ptr<MXFSDTICPSystemHandler> system;
    std::shared_ptr<ErrorHandler> errors;
    // Sinks a random reader hands to other readers; owned here so that a
    // sink lives as long as the state it feeds.
    std::unique_ptr<MXFStructureHandler> structureSink;
    std::unique_ptr<MXFIndexHandler> indexSink;

    // --- file access ---
    void refreshSize();
    uint64_t size() const { return m_size; }
    [[noreturn]] void fail(const std::string &message);
    void readExact(uint64_t offset, uint8_t *dst, size_t n);
    // The element at `offset`. false when the file ends inside its key,
    // length or value (and `complete` is false); with `complete` true that is
    // an error.
    bool readKlv(uint64_t offset, Klv *out, bool complete);
    std::vector<uint8_t> readValue(const Klv &klv, const char *what);
    void readValue(const Klv &klv, const char *what, std::vector<uint8_t> &out);

    // --- structure ---
    uint64_t findHeaderPartition();
    // Reads the partition at `offset`. false when the file is still being
    // written and the partition's header metadata and index are not all there
    // yet (with `complete` false).
    bool readPartition(uint64_t offset, PartitionInfo *out, bool complete);
    void readHeader();
    void locate(int start);
    void walk(bool reportNew);
    void reportStructure(size_t from);
    void scanIndexRegion(const PartitionInfo &p);
    void addPartition(const PartitionInfo &p);
    void addIndexLocation(uint64_t offset);
    void readGenericStream(const PartitionInfo &p, uint64_t end);

    void readIndex(uint32_t indexSID, bool all);
    void readEssence(uint32_t bodySID, int64_t fromOffset);
    void sequentialRead();

    // One essence-area element to the generic-container, essence and system
    // handlers.
    void dispatchElement(const Klv &klv, uint32_t bodySID, KLVKey *firstKey, bool *inPackage);

    // True while the file is followed element by element (it had no footer
    // when it was located).
    bool walking() const { return m_walking; }

    std::vector<PartitionInfo> partitions;
    std::vector<std::shared_ptr<MetadataRoot>> roots;
    bool headerRead = false;
    bool closedFile = false;       // a footer partition was found
    std::vector<RandomIndexEntry> rip;
    bool haveRip = false;

private:
    void readHeaderMetadata(const PartitionInfo &p);
    uint64_t partitionEnd(size_t i) const;

    std::shared_ptr<std::istream> m_in;
    ZarkitValidationMode m_mode;
    uint64_t m_size = 0;
    uint64_t m_runIn = 0;
    bool m_runInKnown = false;
    size_t m_reported = 0;        // partitions reported to the structure handler
    bool m_contextGiven = false;
    uint64_t m_walkPos = 0;       // where a walk of an open file goes on
    bool m_walking = false;
    struct IndexLocation {
        uint64_t offset;
        bool reported;
    };
    std::vector<IndexLocation> m_indexLocations;
    // A small window of the file, for keys and lengths.
    std::vector<uint8_t> m_window;
    std::vector<uint8_t> m_element;
    uint64_t m_windowOffset = 0;
    uint64_t m_lastLength = 0;
};

} // namespace zarkit
